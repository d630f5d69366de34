// TRIBBS.SYS: 18 lines, and in later TriBBS versions the caller's alias
// (19) and RIP (20); rewritten whole at exit, always with all 20.
#include "kestrel/caller.h"
#include "kestrel/host.h"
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

// A line the record has no field for goes back as it was read; `absent`
// where the file had no such line.
Row KeptRow(int line, const std::string& absent) {
  return Row{line, [](const LineIn& in) { in.kept[in.line] = in.text; },
             [line, absent](const KeptTexts& kept) {
               auto text = kept.find(line);
               return text == kept.end() ? absent : text->second;
             }};
}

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

// The rows over one record.
Table TriBbsTable(CallerRecordData& R, ConsoleStateData& console) {
  return {
      SpecialRow(1, On(R, ReadUserRecord), [&] { return AsDecimal(R.UserRecord); }),
      SpecialRow(2, On(R, ReadName), [&] { return R.UserName; }),
      TextRow(3, R.Password),
      Int32Row(4, R.SecurityLevel, Fit::Used),
      TextRow(5, R.ExpertMode),
      SpecialRow(
          6, [&](const LineIn& in) { ReadAnsi(R, console, in); }, [&] { return R.GraphicsText; }),
      SpecialRow(
          7, [&](const LineIn& in) { R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); },
          [&] { return AsDecimal(R.MinutesLeft); }),
      TextRow(8, R.HomePhone),
      TextRow(9, R.City),
      TextRow(10, R.BirthDate),
      Int16Row(11, R.NodeNumber, Fit::Used),
      SpecialRow(12, On(R, ReadPort), [&] { return R.ComPortText; }),
      // The speed goes back as the BBS wrote it, whatever line carried the call.
      SpecialRow(13, On(R, ReadSpeed), [&] { return R.DoorBaudText; }),
      TextRow(14, R.PortRate),
      KeptRow(15, "Y"),
      SpecialRow(
          16,
          [&](const LineIn& in) {
            R.ErrorCorrectText = in.text;
            R.ErrorCorrected = Yes(in.text) ? 1 : 0;
          },
          [&] { return R.ErrorCorrectText; }),
      TextRow(17, R.SystemName),
      TextRow(18, R.SysopName),
      TextRow(19, R.AliasName),
      KeptRow(20, "N"),
  };
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  platform::TextReader in = OpenDropFile(R);
  // The 18 lines first: a short file fails before any field is touched.
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(NextLine(in));
  for (int i = kLines; i < kAllLines; ++i) {
    std::string line;
    if (!in.ReadLine(line)) break;
    lines.push_back(line);
  }
  for (const Row& row : TriBbsTable(R, console)) {
    if (row.line > static_cast<int>(lines.size())) break;
    row.read(LineIn{lines[row.line - 1], row.line, row.line < static_cast<int>(lines.size()),
                    R.KeptNumberTexts});
  }
  // What the file does not say, as the other readers without it fill it.
  console.LocalDisplay = -1;
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.LastDateOn = Host().Time().Local().MmDdYy();
  R.TimesOn = 1;
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  ReplaceDropFile(R, WriteRows(TriBbsTable(R, console), R.KeptNumberTexts));
}

}  // namespace

extern const DropFormat kTriBbsFormat = {
    "TRIBBS.SYS", [](std::string_view path) { return droptable::PathEndsIn(path, "TRIBBS.SYS"); },
    Read, Write};

}  // namespace kestrel
