// TRIBBS.SYS: 18 lines, and in later TriBBS versions the caller's alias
// (19) and RIP (20); rewritten whole at exit, always with all 20.
#include <iterator>

#include "kestrel/caller.h"
#include "kestrel_private/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;
constexpr int kLines = 18;
constexpr int kAllLines = 20;

bool Yes(const std::string& text) { return UpperCase(Trimmed(text)) == "Y"; }

void ReadUserRecord(CallerRecordData& R, const LineIn& in) {
  R.UserRecord = ToInt16(NumberIn(in.text), in.line);
  R.IsSysop = R.UserRecord == 1 ? 1 : 0;
}

void ReadName(CallerRecordData& R, const LineIn& in) {
  R.UserName = Trimmed(in.text);
  if (HasBlank(R.UserName)) R.FirstName = FirstWord(R.UserName);
}

void ReadAnsi(CallerRecordData& R, ConsoleStateData& console, const LineIn& in) {
  R.GraphicsText = in.text;
  bool ansi = Yes(in.text);
  R.UseColour = ansi ? -1 : 0;
  console.AnsiCaller = ansi ? -1 : 0;
}

void ReadPort(CallerRecordData& R, const LineIn& in) {
  R.ComPortText = in.text;
  R.ComPort = ToInt16(NumberIn(in.text), in.line);
}

// The caller's speed, 0 for a local call.
void ReadSpeed(CallerRecordData& R, const LineIn& in) {
  R.DoorBaudText = in.text;
  R.BaudRate = NumberIn(in.text) == 0 ? "LOCAL" : Trimmed(in.text);
}

// Lines 15 and 20 have no field: they go back as read, or as the letter
// given where the file had no such line.
constexpr Row kRows[] = {
    SpecialRow(1),  // the user record
    SpecialRow(2),  // the name
    TextRow(3, &Rec::Password),
    Int32Row(4, &Rec::SecurityLevel, Fit::Used),
    TextRow(5, &Rec::ExpertMode),
    SpecialRow(6),  // ANSI
    SpecialRow(7),  // minutes left
    TextRow(8, &Rec::HomePhone),
    TextRow(9, &Rec::City),
    TextRow(10, &Rec::BirthDate),
    Int16Row(11, &Rec::NodeNumber, Fit::Used),
    SpecialRow(12),  // the port
    SpecialRow(13),  // the speed
    TextRow(14, &Rec::PortRate),
    KeptRow(15, 'Y'),
    SpecialRow(16),  // error correction
    TextRow(17, &Rec::SystemName),
    TextRow(18, &Rec::SysopName),
    TextRow(19, &Rec::AliasName),
    KeptRow(20, 'N'),
};
static_assert(std::size(kRows) == kAllLines && InLineOrder(kRows));

void ReadSpecial(CallerRecordData& R, ConsoleStateData& console, const LineIn& in) {
  switch (in.line) {
    case 1: ReadUserRecord(R, in); break;
    case 2: ReadName(R, in); break;
    case 6: ReadAnsi(R, console, in); break;
    case 7: R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); break;
    case 12: ReadPort(R, in); break;
    case 13: ReadSpeed(R, in); break;
    case 16:
      R.ErrorCorrectText = in.text;
      R.ErrorCorrected = Yes(in.text) ? 1 : 0;
      break;
  }
}

std::string WriteSpecial(const CallerRecordData& R, const ConsoleStateData&, int line) {
  switch (line) {
    case 1: return AsDecimal(R.UserRecord);
    case 2: return R.UserName;
    case 6: return R.GraphicsText;
    case 7: return AsDecimal(R.MinutesLeft);
    case 12: return R.ComPortText;
    // The speed goes back as the BBS wrote it, whatever line carried the call.
    case 13: return R.DoorBaudText;
    case 16: return R.ErrorCorrectText;
  }
  return "";
}

Fields Over(CallerRecordData& R, ConsoleStateData& console) {
  return {R, console, ReadSpecial, WriteSpecial};
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  platform::TextReader in = OpenDropFile(R);
  // The 18 lines first: a short file fails before any field is touched.
  LinesAhead lines(in.Size(), kAllLines);
  std::string line;
  for (int i = 0; i < kLines; ++i) {
    NextLine(in, line);
    lines.Add(line);
  }
  for (int i = kLines; i < kAllLines; ++i) {
    if (!in.ReadLine(line)) break;
    lines.Add(line);
  }
  const Fields fields = Over(R, console);
  for (const Row& row : kRows) {
    if (row.line > lines.Count()) break;
    lines.Next(line);
    ReadRow(row, LineIn{line, row.line, row.line < lines.Count(), R.KeptNumberTexts}, fields);
  }
  // What the file does not say, as the other readers without it fill it.
  console.LocalDisplay = -1;
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.LastDateOn = Host().Time().Local().MmDdYy();
  R.TimesOn = 1;
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  ReplaceDropFile(R, WriteRows(kRows, Over(R, console)));
}

}  // namespace

extern const DropFormat kTriBbsFormat = {
    "TRIBBS.SYS", [](std::string_view path) { return droptable::PathEndsIn(path, "TRIBBS.SYS"); },
    Read, Write};

}  // namespace kestrel
