// DOOR.SYS: 52 lines, each kept trimmed, rewritten whole at exit.
#include <vector>

#include "kestrel/caller.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;
constexpr int kLines = 52;

std::string YesNo(bool yes) { return yes ? "Y" : "N"; }

Row FlagRow(int line, int16_t& field) {
  return SpecialRow(
      line, [&field](const LineIn& in) { field = in.text == "Y" ? -1 : 0; },
      [&field]() { return YesNo(field == -1); });
}

// Only the four exact port texts name a port; anything else is a local call.
void ReadPort(CallerRecordData& R, const LineIn& in) {
  R.ComPortText = in.text;
  R.ComPort = 0;
  for (int16_t n = 1; n <= 4; ++n)
    if (in.text == "COM" + std::to_string(n) + ":") R.ComPort = n;
  if (R.ComPort == 0) R.BaudRate = "LOCAL";
}

void ReadSpeed(CallerRecordData& R, const LineIn& in) {
  R.DoorBaudText = in.text;
  if (R.ComPort != 0) R.BaudRate = in.text;
}

// Taken as a date where it is one, so "1/5/95" is not cut into "1/-/9-95";
// other texts by the character positions of MM/DD/YY.
void ReadLastDate(CallerRecordData& R, const LineIn& in) {
  std::string date = CalendarDate(in.text);
  R.LastDateOn = !date.empty() ? date
                               : Left(in.text, 2) + "-" + Mid(in.text, 4, 2) + "-" +
                                     Right(in.text, 2);
}

void ReadGraphics(CallerRecordData& R, const LineIn& in) {
  R.GraphicsText = in.text;
  R.UseColour = in.text == "GR" ? -1 : 0;
}

void ReadUserRecord(CallerRecordData& R, const LineIn& in) {
  R.UserRecord = ToInt16(NumberIn(in.text), in.line);
  R.IsSysop = R.UserRecord == 1 ? 1 : 0;
}

void ReadLogonTime(CallerRecordData& R, const LineIn& in) {
  R.LogonTime = in.text;
  R.LogonMinute = MinuteOfDay(in.text, in.line);
}

// The rows over one record.
Table DoorSysTable(CallerRecordData& R, ConsoleStateData& console) {
  return {
      SpecialRow(1, On(R, ReadPort), [&] { return R.ComPortText; }),
      SpecialRow(2, On(R, ReadSpeed), [&] { return R.DoorBaudText; }),
      Int16Row(3, R.DataBits, Fit::Carried),
      Int16Row(4, R.NodeNumber, Fit::Used),
      TextRow(5, R.PortRate),
      FlagRow(6, console.LocalDisplay),
      FlagRow(7, R.PrinterOn),
      FlagRow(8, R.PageBell),
      FlagRow(9, R.CallerAlarm),
      TextRow(10, R.UserName),
      TextRow(11, R.City),
      TextRow(12, R.HomePhone),
      TextRow(13, R.DataPhone),
      TextRow(14, R.Password),
      Int32Row(15, R.SecurityLevel, Fit::Used),
      Int16Row(16, R.TimesOn, Fit::Used),
      SpecialRow(17, On(R, ReadLastDate), [&] { return R.LastDateOn; }),
      TextRow(18, R.SecondsLeftText),
      SpecialRow(
          19, [&](const LineIn& in) { R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); },
          [&] { return AsDecimal(R.MinutesLeft); }),
      SpecialRow(20, On(R, ReadGraphics), [&] { return R.GraphicsText; }),
      Int16Row(21, R.PageLength, Fit::Carried),
      TextRow(22, R.ExpertMode),
      TextRow(23, R.Conferences),
      Int16Row(24, R.ConferenceNumber, Fit::Carried),
      TextRow(25, R.ExpireDate),
      SpecialRow(26, On(R, ReadUserRecord), [&] { return AsDecimal(R.UserRecord); }),
      TextRow(27, R.Protocol),
      Int16Row(28, R.Uploads, Fit::Used),
      Int16Row(29, R.Downloads, Fit::Used),
      RealRow(30, R.DailyKTotal, Fit::Carried),
      RealRow(31, R.DailyKLimit, Fit::Carried),
      TextRow(32, R.BirthDate),
      TextRow(33, R.MainDir),
      TextRow(34, R.GenDir),
      TextRow(35, R.SysopName),
      TextRow(36, R.AliasName),
      TextRow(37, R.EventTime),
      SpecialRow(
          38, [&](const LineIn& in) { R.ErrorCorrected = in.text == "Y" ? 1 : 0; },
          [&] { return YesNo(R.ErrorCorrected == 1); }),
      TextRow(39, R.AnsiNgText),
      TextRow(40, R.LockingText),
      Int16Row(41, R.DefaultColor, Fit::Carried),
      Int16Row(42, R.TimeCredits, Fit::Carried),
      TextRow(43, R.LastScanDate),
      SpecialRow(44, On(R, ReadLogonTime), [&] { return R.LogonTime; }),
      TextRow(45, R.LastCallTime),
      Int16Row(46, R.MaxFilesDaily, Fit::Carried),
      Int16Row(47, R.FilesToday, Fit::Carried),
      RealRow(48, R.TotalKUp, Fit::Carried),
      RealRow(49, R.TotalKDown, Fit::Carried),
      TextRow(50, R.UserComment),
      Int16Row(51, R.DoorsOpened, Fit::Carried),
      Int16Row(52, R.MessagesLeft, Fit::Carried),
  };
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.DoorSysFormat = 1;
  platform::TextReader in = OpenDropFile(R);
  if (in.Size() < 12) SizeCheckEnd(R.DropFilePath, 3, false);
  // All 52 lines first: a short file fails before any field is touched.
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(Trimmed(NextLine(in)));
  for (const Row& row : DoorSysTable(R, console))
    row.read(LineIn{lines[row.line - 1], row.line, row.line < kLines, R.KeptNumberTexts});
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  ReplaceDropFile(R, WriteRows(DoorSysTable(R, console), R.KeptNumberTexts));
}

}  // namespace

extern const DropFormat kDoorSysFormat = {
    "DOOR.SYS", [](std::string_view path) { return droptable::PathEndsIn(path, "DOOR.SYS"); }, Read, Write};

}  // namespace kestrel
