// SFDOORS.DAT: 32 lines.
#include "kestrel/caller.h"
#include "kestrel/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;

void ReadSpeed(CallerRecordData& R, const LineIn& in) {
  R.BaudRate = NumberIn(in.text) == 0 ? "LOCAL" : in.text;
}

void ReadAnsi(CallerRecordData& R, ConsoleStateData& console, const LineIn& in) {
  R.SfAnsiText = in.text;
  if (UpperCase(Trimmed(in.text)) == "TRUE") {
    console.AnsiCaller = -1;
    R.UseColour = -1;
  }
}

// Seconds since midnight; the logon time shown is hours and minutes
// without leading zeros (9:0 for nine o'clock).
void ReadLogonSeconds(CallerRecordData& R, const LineIn& in) {
  R.LogonSeconds = ToInt32(NumberIn(in.text), in.line);
  R.LogonTime = std::to_string(R.LogonSeconds / 3600) + ":" +
                std::to_string(R.LogonSeconds % 3600 / 60);
}

// The rows over one record.
Table SfDoorsTable(CallerRecordData& R, ConsoleStateData& console) {
  return {
      Int16Row(1, R.UserRecord, Fit::Used),
      TrimmedRow(2, R.UserName),
      TrimmedRow(3, R.Password),
      TrimmedRow(4, R.FirstName),
      SpecialRow(5, On(R, ReadSpeed),
                 [&] { return R.BaudRate == "LOCAL" ? std::string("0") : R.BaudRate; }),
      SpecialRow(
          6,
          [&](const LineIn& in) {
            R.ComPortText = in.text;
            R.ComPort = ToInt16(NumberIn(in.text), in.line);
          },
          [&] { return R.ComPortText; }),
      SpecialRow(
          7, [&](const LineIn& in) { R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); },
          [&] { return AsDecimal(R.MinutesLeft); }),
      Int32Row(8, R.SfLine8, Fit::Carried),
      TextRow(9, R.SfLine9),
      SpecialRow(
          10, [&](const LineIn& in) { ReadAnsi(R, console, in); }, [&] { return R.SfAnsiText; }),
      Int32Row(11, R.SecurityLevel, Fit::Used),
      Int16Row(12, R.Uploads, Fit::Used),
      Int16Row(13, R.Downloads, Fit::Used),
      Int16Row(14, R.TimeAllowed, Fit::Carried),
      SpecialRow(15, On(R, ReadLogonSeconds), [&] { return AsDecimal(R.LogonSeconds); }),
      Int32Row(16, R.SfLine16, Fit::Carried),
      TextRow(17, R.SfLine17),
      TextRow(18, R.SfLine18),
      TextRow(19, R.SfLine19),
      TextRow(20, R.SfLine20),
      SpecialRow(
          21,
          [&](const LineIn& in) {
            if (UpperCase(in.text) == "TRUE") R.ErrorCorrected = 1;
          },
          [&] { return std::string(R.ErrorCorrected == 1 ? "TRUE" : "FALSE"); }),
      TextRow(22, R.SfLine22),
      TextRow(23, R.SfLine23),
      Int16Row(24, R.NodeNumber, Fit::Used),
      Int16Row(25, R.SfLine25, Fit::Carried),
      Int16Row(26, R.SfLine26, Fit::Carried),
      RealRow(27, R.SfLine27, Fit::Carried),
      RealRow(28, R.DailyKTotal, Fit::Carried),
      RealRow(29, R.TotalKUp, Fit::Carried),
      RealRow(30, R.TotalKDown, Fit::Carried),
      TextRow(31, R.HomePhone),
      TextRow(32, R.City),
  };
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.SfDoorsFormat = 1;
  console.LocalDisplay = -1;
  R.LastDateOn = Host().Time().Local().MmDdYy();
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.TimesOn = 1;
  platform::TextReader in = OpenDropFile(R);
  for (const Row& row : SfDoorsTable(R, console)) ReadRow(row, in, R.KeptNumberTexts);
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  ReplaceDropFile(R, WriteRows(SfDoorsTable(R, console), R.KeptNumberTexts));
}

}  // namespace

extern const DropFormat kSfDoorsFormat = {
    "SFDOORS.DAT", [](std::string_view path) { return droptable::PathEndsIn(path, "SFDOORS.DAT"); },
    Read, Write};

}  // namespace kestrel
