// DOOR.SYS: 52 lines, each kept trimmed, rewritten whole at exit.
#include <iterator>

#include "kestrel/caller.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;
// Read fetches exactly this many lines, and the table is checked against it at compile time.
constexpr int kLines = 52;

std::string YesNo(bool yes) { return yes ? "Y" : "N"; }

// The table serves both directions. Rows marked special are dispatched by line number, so each
// needs a case in ReadSpecial and another in WriteSpecial, or its value is lost one way.
constexpr Row kRows[] = {
    SpecialRow(1),  // the port
    SpecialRow(2),  // the caller's speed
    Int16Row(3, &Rec::DataBits, Fit::Carried),
    Int16Row(4, &Rec::NodeNumber, Fit::Used),
    TextRow(5, &Rec::PortRate),
    FlagRow(6, &ConsoleStateData::LocalDisplay),
    FlagRow(7, &Rec::PrinterOn),
    FlagRow(8, &Rec::PageBell),
    FlagRow(9, &Rec::CallerAlarm),
    TextRow(10, &Rec::UserName),
    TextRow(11, &Rec::City),
    TextRow(12, &Rec::HomePhone),
    TextRow(13, &Rec::DataPhone),
    TextRow(14, &Rec::Password),
    Int32Row(15, &Rec::SecurityLevel, Fit::Used),
    Int16Row(16, &Rec::TimesOn, Fit::Used),
    SpecialRow(17),  // the last date on
    TextRow(18, &Rec::SecondsLeftText),
    SpecialRow(19),  // minutes left
    SpecialRow(20),  // graphics
    Int16Row(21, &Rec::PageLength, Fit::Carried),
    TextRow(22, &Rec::ExpertMode),
    TextRow(23, &Rec::Conferences),
    Int16Row(24, &Rec::ConferenceNumber, Fit::Carried),
    TextRow(25, &Rec::ExpireDate),
    SpecialRow(26),  // the user record
    TextRow(27, &Rec::Protocol),
    Int16Row(28, &Rec::Uploads, Fit::Used),
    Int16Row(29, &Rec::Downloads, Fit::Used),
    RealRow(30, &Rec::DailyKTotal, Fit::Carried),
    RealRow(31, &Rec::DailyKLimit, Fit::Carried),
    TextRow(32, &Rec::BirthDate),
    TextRow(33, &Rec::MainDir),
    TextRow(34, &Rec::GenDir),
    TextRow(35, &Rec::SysopName),
    TextRow(36, &Rec::AliasName),
    TextRow(37, &Rec::EventTime),
    SpecialRow(38),  // error correction
    TextRow(39, &Rec::AnsiNgText),
    TextRow(40, &Rec::LockingText),
    Int16Row(41, &Rec::DefaultColor, Fit::Carried),
    Int16Row(42, &Rec::TimeCredits, Fit::Carried),
    TextRow(43, &Rec::LastScanDate),
    SpecialRow(44),  // the logon time
    TextRow(45, &Rec::LastCallTime),
    Int16Row(46, &Rec::MaxFilesDaily, Fit::Carried),
    Int16Row(47, &Rec::FilesToday, Fit::Carried),
    RealRow(48, &Rec::TotalKUp, Fit::Carried),
    RealRow(49, &Rec::TotalKDown, Fit::Carried),
    TextRow(50, &Rec::UserComment),
    Int16Row(51, &Rec::DoorsOpened, Fit::Carried),
    Int16Row(52, &Rec::MessagesLeft, Fit::Carried),
};
// Read pairs the stored lines with the rows one by one, without looking up numbers. A missing or
// misplaced row would shift every later field, so this stops the build instead.
static_assert(std::size(kRows) == kLines && InLineOrder(kRows));

// Only the four exact port texts name a port; anything else is a local call.
void ReadPort(CallerRecordData& R, const LineIn& in) {
  R.ComPortText = in.text;
  R.ComPort = 0;
  // "COM2:" gives port 2; "COM2" without the colon, or "COM5:", leaves 0 and so a local call.
  for (int16_t n = 1; n <= 4; ++n)
    if (in.text == "COM" + std::to_string(n) + ":") R.ComPort = n;
  if (R.ComPort == 0) R.BaudRate = "LOCAL";
}

// Taken as a date where it is one, so "1/5/95" is not cut into "1/-/9-95";
// other texts by the character positions of MM/DD/YY.
void ReadLastDate(CallerRecordData& R, const LineIn& in) {
  std::string date = CalendarDate(in.text);
  R.LastDateOn = !date.empty() ? date
                               : Left(in.text, 2) + "-" + Mid(in.text, 4, 2) + "-" +
                                     Right(in.text, 2);
}

void ReadSpecial(CallerRecordData& R, ConsoleStateData&, const LineIn& in) {
  switch (in.line) {
    case 1: ReadPort(R, in); break;
    case 2:
      R.DoorBaudText = in.text;
      if (R.ComPort != 0) R.BaudRate = in.text;
      break;
    case 17: ReadLastDate(R, in); break;
    // This sets the starting allowance; WriteSpecial returns MinutesLeft, the current one, on the
    // same line.
    case 19: R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); break;
    case 20:
      R.GraphicsText = in.text;
      // Only "GR" in capitals turns colour on. Other texts turn it off, yet go back unchanged
      // through GraphicsText.
      R.UseColour = in.text == "GR" ? -1 : 0;
      break;
    case 26:
      R.UserRecord = ToInt16(NumberIn(in.text), in.line);
      R.IsSysop = R.UserRecord == 1 ? 1 : 0;
      break;
    // Yes is 1 here, and WriteSpecial tests for exactly 1, so the two must change together. A text
    // other than "Y" goes back as "N".
    case 38: R.ErrorCorrected = in.text == "Y" ? 1 : 0; break;
    case 44:
      R.LogonTime = in.text;
      R.LogonMinute = MinuteOfDay(in.text, in.line);
      break;
  }
}

std::string WriteSpecial(const CallerRecordData& R, const ConsoleStateData&, int line) {
  switch (line) {
    case 1: return R.ComPortText;
    case 2: return R.DoorBaudText;
    case 17: return R.LastDateOn;
    case 19: return AsDecimal(R.MinutesLeft);
    case 20: return R.GraphicsText;
    case 26: return AsDecimal(R.UserRecord);
    case 38: return YesNo(R.ErrorCorrected == 1);
    case 44: return R.LogonTime;
  }
  // A number without a case gives an empty line, which keeps the lines after it in their places.
  return "";
}

Fields Over(CallerRecordData& R, ConsoleStateData& console) {
  return {R, console, ReadSpecial, WriteSpecial};
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.DoorSysFormat = 1;
  platform::TextReader in = OpenDropFile(R);
  // The size is checked before the first line is asked for.
  if (in.Size() < 12) SizeCheckEnd(R.DropFilePath, 3, false);
  // All 52 lines first: a short file fails before any field is touched.
  LinesAhead lines(in.Size(), kLines);
  std::string line;
  for (int i = 0; i < kLines; ++i) {
    NextLine(in, line);
    // Trimming here is what lets the exact comparisons in ReadSpecial work: "GR " with a trailing
    // blank still counts as "GR".
    lines.Add(TrimmedView(line));
  }
  // From here on the record is changed, with all the lines already in hand.
  const Fields fields = Over(R, console);
  for (const Row& row : kRows) {
    // Lines come back in the order they were added, so each row must take exactly one, even if its
    // value is not wanted.
    lines.Next(line);
    // The third value tells the reader whether more lines follow: true for rows 1 to 51, false for
    // row 52.
    ReadRow(row, LineIn{line, row.line, row.line < kLines, R.KeptNumberTexts}, fields);
  }
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  // The lines are built from the record as it stands now, so changes made during the call reach
  // the file.
  ReplaceDropFile(R, WriteRows(kRows, Over(R, console)));
}

}  // namespace

extern const DropFormat kDoorSysFormat = {
    "DOOR.SYS", [](std::string_view path) { return droptable::PathEndsIn(path, "DOOR.SYS"); }, Read, Write};

}  // namespace kestrel
