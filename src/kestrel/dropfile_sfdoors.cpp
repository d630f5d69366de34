// SFDOORS.DAT: 32 lines.
#include "kestrel/caller.h"
#include "kestrel_private/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;

// Fills the caller's record from a text file of fixed lines and writes the same lines back at
// exit. The table ties each plain line to one field, while the special lines go through
// ReadSpecial and WriteSpecial, which switch on the line number. Read sets its defaults first and
// then walks the table, so the file's logon time replaces the clock's. A new special line needs a
// case in both switches, or its text is dropped on reading and written back empty.
void ReadSpeed(CallerRecordData& R, const LineIn& in) {
  R.BaudRate = NumberIn(in.text) == 0 ? "LOCAL" : in.text;
}

void ReadAnsi(CallerRecordData& R, ConsoleStateData& console, const LineIn& in) {
  // The text is kept as it came, since WriteSpecial returns it unchanged. Anything but TRUE leaves
  // both flags below as they were.
  R.SfAnsiText = in.text;
  if (UpperCase(Trimmed(in.text)) == "TRUE") {
    console.AnsiCaller = -1;
    R.UseColour = -1;
  }
}

// Seconds since midnight; the logon time shown is hours and minutes
// without leading zeros (9:0 for nine o'clock).
void ReadLogonSeconds(CallerRecordData& R, const LineIn& in) {
  // 34500 seconds give "9:35": 9 full hours, then 2100 seconds or 35 minutes.
  R.LogonSeconds = ToInt32(NumberIn(in.text), in.line);
  R.LogonTime = std::to_string(R.LogonSeconds / 3600) + ":" +
                std::to_string(R.LogonSeconds % 3600 / 60);
}

constexpr Row kRows[] = {
    Int16Row(1, &Rec::UserRecord, Fit::Used),
    TrimmedRow(2, &Rec::UserName),
    TrimmedRow(3, &Rec::Password),
    TrimmedRow(4, &Rec::FirstName),
    SpecialRow(5),  // the speed
    SpecialRow(6),  // the port
    SpecialRow(7),  // minutes left
    Int32Row(8, &Rec::SfLine8, Fit::Carried),
    TextRow(9, &Rec::SfLine9),
    SpecialRow(10),  // ANSI
    Int32Row(11, &Rec::SecurityLevel, Fit::Used),
    Int16Row(12, &Rec::Uploads, Fit::Used),
    Int16Row(13, &Rec::Downloads, Fit::Used),
    Int16Row(14, &Rec::TimeAllowed, Fit::Carried),
    SpecialRow(15),  // the logon time in seconds
    Int32Row(16, &Rec::SfLine16, Fit::Carried),
    TextRow(17, &Rec::SfLine17),
    TextRow(18, &Rec::SfLine18),
    TextRow(19, &Rec::SfLine19),
    TextRow(20, &Rec::SfLine20),
    SpecialRow(21),  // error correction
    TextRow(22, &Rec::SfLine22),
    TextRow(23, &Rec::SfLine23),
    Int16Row(24, &Rec::NodeNumber, Fit::Used),
    Int16Row(25, &Rec::SfLine25, Fit::Carried),
    Int16Row(26, &Rec::SfLine26, Fit::Carried),
    RealRow(27, &Rec::SfLine27, Fit::Carried),
    RealRow(28, &Rec::DailyKTotal, Fit::Carried),
    RealRow(29, &Rec::TotalKUp, Fit::Carried),
    RealRow(30, &Rec::TotalKDown, Fit::Carried),
    TextRow(31, &Rec::HomePhone),
    TextRow(32, &Rec::City),
};
// Read takes the rows in table order from a file read front to back, so the table must follow the
// line numbers; a misplaced row stops the build.
static_assert(InLineOrder(kRows));

void ReadSpecial(CallerRecordData& R, ConsoleStateData& console, const LineIn& in) {
  switch (in.line) {
    case 5: ReadSpeed(R, in); break;
    case 6:
      R.ComPortText = in.text;
      R.ComPort = ToInt16(NumberIn(in.text), in.line);
      break;
    case 7: R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); break;
    case 10: ReadAnsi(R, console, in); break;
    case 15: ReadLogonSeconds(R, in); break;
    case 21:
      if (UpperCase(in.text) == "TRUE") R.ErrorCorrected = 1;
      break;
  }
}

std::string WriteSpecial(const CallerRecordData& R, const ConsoleStateData&, int line) {
  switch (line) {
    // Undoes ReadSpeed, which stores a speed of 0 as "LOCAL".
    case 5: return R.BaudRate == "LOCAL" ? std::string("0") : R.BaudRate;
    case 6: return R.ComPortText;
    case 7: return AsDecimal(R.MinutesLeft);
    case 10: return R.SfAnsiText;
    case 15: return AsDecimal(R.LogonSeconds);
    case 21: return R.ErrorCorrected == 1 ? "TRUE" : "FALSE";
  }
  return "";
}

Fields Over(CallerRecordData& R, ConsoleStateData& console) {
  return {R, console, ReadSpecial, WriteSpecial};
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.SfDoorsFormat = 1;
  console.LocalDisplay = -1;
  R.LastDateOn = Host().Time().Local().MmDdYy();
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.TimesOn = 1;
  platform::TextReader in = OpenDropFile(R);
  const Fields fields = Over(R, console);
  std::string line;
  for (const Row& row : kRows) ReadRow(row, in, line, fields);
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  // The whole text is built before ReplaceDropFile is called, so an error while building it comes
  // before the file is touched.
  ReplaceDropFile(R, WriteRows(kRows, Over(R, console)));
}

}  // namespace

extern const DropFormat kSfDoorsFormat = {
    "SFDOORS.DAT", [](std::string_view path) { return droptable::PathEndsIn(path, "SFDOORS.DAT"); },
    Read, Write};

}  // namespace kestrel
