// CALLINFO.BBS: 30 lines and up to 6 more; always rewritten with 36.
#include "kestrel/caller.h"
#include "kestrel_private/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;
// Lines up to this one must be read; only past it may the file end early.
constexpr int kFixedLines = 30;

// Arrays, not pointers: the table needs no relocation at load.
struct SpeedCode {
  // The sizes include the closing zero: one digit for the code, five characters for the speed,
  // which "19200" and "LOCAL" fill exactly.
  char code[2];
  char speed[6];
};
constexpr SpeedCode kSpeedCodes[] = {{"0", "2400"}, {"1", "300"},   {"2", "1200"},
                                     {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"}};

void ReadSpeedCode(CallerRecordData& R, const LineIn& in) {
  R.CallInfoSpeedText = in.text;
  // The text itself is the default: "3" becomes "9600" below, while "14400" matches no code and
  // stays as the speed.
  R.BaudRate = in.text;
  for (const SpeedCode& c : kSpeedCodes)
    if (in.text == c.code) R.BaudRate = c.speed;
}

// A speed without a code goes back as the BBS wrote it.
std::string WriteSpeedCode(const CallerRecordData& R) {
  // The search runs on the current speed, so "9600" goes back as "3".
  for (const SpeedCode& c : kSpeedCodes)
    if (R.BaudRate == c.speed) return c.code;
  return R.CallInfoSpeedText;
}

void ReadColour(CallerRecordData& R, const LineIn& in) {
  R.GraphicsText = in.text;
  // The match is on capitals only, after trimming. The untrimmed text is kept apart because
  // WriteSpecial returns it unchanged.
  R.UseColour = Trimmed(in.text) == "COLOR" ? -1 : 0;
}

void ReadUserRecord(CallerRecordData& R, const LineIn& in) {
  R.UserRecord = ToInt16(NumberIn(in.text), in.line);
  R.IsSysop = R.UserRecord == 1 ? 1 : 0;
}

void ReadLogon(CallerRecordData& R, const LineIn& in) {
  R.LogonText = in.text;
  // The record works with the first five characters, but the whole line is kept for writing back.
  R.LogonTime = Left(in.text, 5);
  R.LogonMinute = MinuteOfDay(R.LogonTime, in.line);
}

void ReadLastDate(CallerRecordData& R, const LineIn& in) {
  R.LastDateText = in.text;
  // "01/05/95" becomes "01-05-95" in the record; the slashes survive in LastDateText, which is
  // what gets written.
  std::string date = Left(in.text, 8);
  for (char& c : date)
    if (c == '/') c = '-';
  R.LastDateOn = date;
}

void ReadLocalMarker(CallerRecordData& R, const LineIn& in) {
  R.LocalText = in.text;
  if (UpperCase(Trimmed(in.text)) == "LOCAL") R.BaudRate = "LOCAL";
}

void ReadPort(CallerRecordData& R, const LineIn& in) {
  R.ComPortText = in.text;
  R.ComPort = 0;
  for (int16_t n = 1; n <= 4; ++n) {
    std::string name = "COM" + std::to_string(n);
    // The text is compared untrimmed, so "COM2" and "COM2:" give port 2, but a trailing blank
    // gives port 0.
    if (in.text == name || in.text == name + ":") R.ComPort = n;
  }
  if (R.ComPort == 0) R.BaudRate = "LOCAL";
}

void ReadConnection(CallerRecordData& R, const LineIn& in) {
  R.ErrorCorrectText = in.text;
  // Both conditions are needed; otherwise ErrorCorrected keeps the value it had.
  if (in.more && in.text.find("MNP") != std::string::npos) R.ErrorCorrected = -1;
}

std::string StampNow() {
  pc::DateTime t = Host().Time().Local();
  std::string date = t.MmDdYy();
  // Mid counts from 1, so "01-05-95" yields "01", "05" and "95", joined as "01/05/95" before the
  // time.
  return Left(date, 2) + "/" + Mid(date, 4, 2) + "/" + Right(date, 2) + " " + t.Hhmm();
}

// One table drives both reading and writing. A SpecialRow needs a case in ReadSpecial and in
// WriteSpecial: without the first its text is dropped, without the second the line goes out blank.
constexpr Row kRows[] = {
    TextRow(1, &Rec::UserName),
    SpecialRow(2),  // the speed code
    TextRow(3, &Rec::City),
    Int32Row(4, &Rec::SecurityLevel, Fit::Used),
    SpecialRow(5),  // minutes left
    SpecialRow(6),  // colour
    TextRow(7, &Rec::Password),
    SpecialRow(8),  // the user record
    Int16Row(9, &Rec::MinutesUsed, Fit::Used),
    TextRow(10, &Rec::CallInfoLine10),
    SpecialRow(11),  // the logon time
    TextRow(12, &Rec::Conferences),
    Int16Row(13, &Rec::FilesToday, Fit::Carried),
    RealRow(14, &Rec::DailyKLimit, Fit::Carried),
    RealRow(15, &Rec::DailyKTotal, Fit::Carried),
    RealRow(16, &Rec::CallInfoLine16, Fit::Carried),
    TextRow(17, &Rec::HomePhone),
    SpecialRow(18),  // the last date on
    TextRow(19, &Rec::ExpertMode),
    TextRow(20, &Rec::Protocol),
    TextRow(21, &Rec::LastScanDate),
    Int16Row(22, &Rec::TimesOn, Fit::Used),
    Int16Row(23, &Rec::PageLength, Fit::Carried),
    TextRow(24, &Rec::CallInfoLine24),
    Int16Row(25, &Rec::Uploads, Fit::Used),
    Int16Row(26, &Rec::Downloads, Fit::Used),
    TextRow(27, &Rec::CallInfoLine27),
    SpecialRow(28),  // the local marker
    SpecialRow(29),  // the port
    SpecialRow(30),  // the birth date
    // Optional from here on.
    TextRow(31, &Rec::PortRate),
    TextRow(32, &Rec::CallInfoLine32),
    SpecialRow(33),  // the connection
    SpecialRow(34),  // the time stamp
    Int16Row(35, &Rec::NodeNumber, Fit::Used),
    TextRow(36, &Rec::CallInfoLine36),
};
// Read stops at the first optional row it finds missing, which is right only while the rows stand
// in line order.
static_assert(InLineOrder(kRows));

void ReadSpecial(CallerRecordData& R, ConsoleStateData&, const LineIn& in) {
  switch (in.line) {
    case 2: ReadSpeedCode(R, in); break;
    case 5: R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); break;
    case 6: ReadColour(R, in); break;
    case 8: ReadUserRecord(R, in); break;
    case 11: ReadLogon(R, in); break;
    case 18: ReadLastDate(R, in); break;
    case 28: ReadLocalMarker(R, in); break;
    case 29: ReadPort(R, in); break;
    case 30:
      R.BirthDate = in.text;
      R.NodeNumber = 1;
      break;
    case 33: ReadConnection(R, in); break;
    case 34: R.CallInfoStamp = in.text; break;
  }
}

std::string WriteSpecial(const CallerRecordData& R, const ConsoleStateData&, int line) {
  switch (line) {
    case 2: return WriteSpeedCode(R);
    // Reading fills StartMinutesLeft, but the file gets MinutesLeft, the current figure.
    case 5: return AsDecimal(R.MinutesLeft);
    case 6: return R.GraphicsText;
    case 8: return AsDecimal(R.UserRecord);
    case 11: return R.LogonText;
    case 18: return R.LastDateText;
    case 28: return R.LocalText;
    case 29: return R.ComPortText;
    case 30: return R.BirthDate;
    case 33: return R.ErrorCorrectText;
    // The stamp is made afresh at each writing; the one read into CallInfoStamp is not returned.
    case 34: return StampNow();
  }
  return "";
}

Fields Over(CallerRecordData& R, ConsoleStateData& console) {
  return {R, console, ReadSpecial, WriteSpecial};
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.CallInfoFormat = 1;
  platform::TextReader in = OpenDropFile(R);
  if (in.Size() < 12) SizeCheckEnd(R.DropFilePath, 3, true);
  const Fields fields = Over(R, console);
  std::string line;
  for (const Row& row : kRows) {
    // A 30-line file ends the loop quietly at row 31, and one of 33 lines at row 34. A missing
    // line among the first 30 is not excused here and goes on to ReadRow.
    if (row.line > kFixedLines && in.AtEnd()) break;
    ReadRow(row, in, line, fields);
  }
  console.LocalDisplay = -1;
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  // The whole table is written, so a file that came with 30 lines gains the last six from the
  // record.
  ReplaceDropFile(R, WriteRows(kRows, Over(R, console)));
}

}  // namespace

extern const DropFormat kCallInfoFormat = {
    "CALLINFO.BBS",
    [](std::string_view path) { return droptable::PathEndsIn(path, "CALLINFO.BBS"); }, Read, Write};

}  // namespace kestrel
