// CALLINFO.BBS: 30 lines and up to 6 more; always rewritten with 36.
#include "kestrel/caller.h"
#include "kestrel/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;
constexpr int kFixedLines = 30;

struct SpeedCode {
  const char* code;
  const char* speed;
};
constexpr SpeedCode kSpeedCodes[] = {{"0", "2400"}, {"1", "300"},   {"2", "1200"},
                                     {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"}};

void ReadSpeedCode(CallerRecordData& R, const LineIn& in) {
  R.CallInfoSpeedText = in.text;
  R.BaudRate = in.text;
  for (const SpeedCode& c : kSpeedCodes)
    if (in.text == c.code) R.BaudRate = c.speed;
}

// A speed without a code goes back as the BBS wrote it.
std::string WriteSpeedCode(const CallerRecordData& R) {
  for (const SpeedCode& c : kSpeedCodes)
    if (R.BaudRate == c.speed) return c.code;
  return R.CallInfoSpeedText;
}

void ReadColour(CallerRecordData& R, const LineIn& in) {
  R.GraphicsText = in.text;
  R.UseColour = Trimmed(in.text) == "COLOR" ? -1 : 0;
}

void ReadUserRecord(CallerRecordData& R, const LineIn& in) {
  R.UserRecord = ToInt16(NumberIn(in.text), in.line);
  R.IsSysop = R.UserRecord == 1 ? 1 : 0;
}

void ReadLogon(CallerRecordData& R, const LineIn& in) {
  R.LogonText = in.text;
  R.LogonTime = Left(in.text, 5);
  R.LogonMinute = MinuteOfDay(R.LogonTime, in.line);
}

void ReadLastDate(CallerRecordData& R, const LineIn& in) {
  R.LastDateText = in.text;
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
    if (in.text == name || in.text == name + ":") R.ComPort = n;
  }
  if (R.ComPort == 0) R.BaudRate = "LOCAL";
}

void ReadConnection(CallerRecordData& R, const LineIn& in) {
  R.ErrorCorrectText = in.text;
  if (in.more && in.text.find("MNP") != std::string::npos) R.ErrorCorrected = -1;
}

std::string StampNow() {
  pc::DateTime t = Host().Time().Local();
  std::string date = t.MmDdYy();
  return Left(date, 2) + "/" + Mid(date, 4, 2) + "/" + Right(date, 2) + " " + t.Hhmm();
}

// The rows over one record.
Table CallInfoTable(CallerRecordData& R) {
  return {
      TextRow(1, R.UserName),
      SpecialRow(2, On(R, ReadSpeedCode), [&] { return WriteSpeedCode(R); }),
      TextRow(3, R.City),
      Int32Row(4, R.SecurityLevel, Fit::Used),
      SpecialRow(
          5, [&](const LineIn& in) { R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); },
          [&] { return AsDecimal(R.MinutesLeft); }),
      SpecialRow(6, On(R, ReadColour), [&] { return R.GraphicsText; }),
      TextRow(7, R.Password),
      SpecialRow(8, On(R, ReadUserRecord), [&] { return AsDecimal(R.UserRecord); }),
      Int16Row(9, R.MinutesUsed, Fit::Used),
      TextRow(10, R.CallInfoLine10),
      SpecialRow(11, On(R, ReadLogon), [&] { return R.LogonText; }),
      TextRow(12, R.Conferences),
      Int16Row(13, R.FilesToday, Fit::Carried),
      RealRow(14, R.DailyKLimit, Fit::Carried),
      RealRow(15, R.DailyKTotal, Fit::Carried),
      RealRow(16, R.CallInfoLine16, Fit::Carried),
      TextRow(17, R.HomePhone),
      SpecialRow(18, On(R, ReadLastDate), [&] { return R.LastDateText; }),
      TextRow(19, R.ExpertMode),
      TextRow(20, R.Protocol),
      TextRow(21, R.LastScanDate),
      Int16Row(22, R.TimesOn, Fit::Used),
      Int16Row(23, R.PageLength, Fit::Carried),
      TextRow(24, R.CallInfoLine24),
      Int16Row(25, R.Uploads, Fit::Used),
      Int16Row(26, R.Downloads, Fit::Used),
      TextRow(27, R.CallInfoLine27),
      SpecialRow(28, On(R, ReadLocalMarker), [&] { return R.LocalText; }),
      SpecialRow(29, On(R, ReadPort), [&] { return R.ComPortText; }),
      SpecialRow(
          30,
          [&](const LineIn& in) {
            R.BirthDate = in.text;
            R.NodeNumber = 1;
          },
          [&] { return R.BirthDate; }),
      // Optional from here on.
      TextRow(31, R.PortRate),
      TextRow(32, R.CallInfoLine32),
      SpecialRow(33, On(R, ReadConnection), [&] { return R.ErrorCorrectText; }),
      SpecialRow(
          34, [&](const LineIn& in) { R.CallInfoStamp = in.text; }, StampNow),
      Int16Row(35, R.NodeNumber, Fit::Used),
      TextRow(36, R.CallInfoLine36),
  };
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.CallInfoFormat = 1;
  platform::TextReader in = OpenDropFile(R);
  if (in.Size() < 12) SizeCheckEnd(R.DropFilePath, 3, true);
  for (const Row& row : CallInfoTable(R)) {
    if (row.line > kFixedLines && in.AtEnd()) break;
    ReadRow(row, in, R.KeptNumberTexts);
  }
  console.LocalDisplay = -1;
}

void Write(CallerRecordData& R, ConsoleStateData&) {
  ReplaceDropFile(R, WriteRows(CallInfoTable(R), R.KeptNumberTexts));
}

}  // namespace

extern const DropFormat kCallInfoFormat = {
    "CALLINFO.BBS",
    [](std::string_view path) { return droptable::PathEndsIn(path, "CALLINFO.BBS"); }, Read, Write};

}  // namespace kestrel
