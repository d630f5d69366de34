// CHAIN.TXT: 21 lines, or 30 in the longer form; always rewritten with 30.
#include "kestrel/caller.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;
constexpr int kShortForm = 21;

std::string SignBlank(double v) { return AsDecimalSignBlank(v); }

// Seconds in the file, whole minutes in the record.
int16_t MinutesOfSeconds(const LineIn& in) {
  return ToInt16(ToInt32(NumberIn(in.text), in.line) / 60, in.line);
}

void ReadFullName(CallerRecordData& R, const LineIn& in) {
  R.UserName = Trimmed(in.text);
  if (HasBlank(R.UserName)) R.FirstName = FirstWord(R.UserName);
}

void ReadSpeed(CallerRecordData& R, const LineIn& in) {
  R.ChainBaudText = in.text;
  R.BaudRate = in.text.find("KB") != std::string::npos ? "LOCAL" : Trimmed(in.text);
}

bool CalledLocal(const CallerRecordData& R) { return R.BaudRate == "LOCAL"; }

// The speed of a call the BBS called local goes back as the BBS wrote it,
// whatever line carried the call.
std::string WriteSpeed(const CallerRecordData& R) {
  return CalledLocal(R) ? R.ChainBaudText : R.BaudRate;
}

// The rows over one record.
Table ChainTable(CallerRecordData& R) {
  return {
      Int16Row(1, R.UserRecord, Fit::Used, Form::SignBlank),
      TextRow(2, R.AliasName),
      SpecialRow(3, On(R, ReadFullName), [&] { return R.UserName; }),
      TextRow(4, R.CallSign),
      TextRow(5, R.UserAge),
      TextRow(6, R.UserSex),
      TextRow(7, R.UserGold),
      TrimmedRow(8, R.LastDateOn),
      TextRow(9, R.ScreenWidth),
      Int16Row(10, R.PageLength, Fit::Carried, Form::SignBlank),
      Int32Row(11, R.SecurityLevel, Fit::Used, Form::SignBlank),
      Int16Row(12, R.CoSysop, Fit::Carried, Form::SignBlank),
      Int16Row(13, R.IsSysop, Fit::Carried, Form::SignBlank),
      SpecialRow(
          14,
          [&](const LineIn& in) {
            if (in.text.find('1') != std::string::npos) R.UseColour = -1;
          },
          [&] { return std::string(R.UseColour == -1 ? "1" : "0"); }),
      SpecialRow(
          15, [](const LineIn&) {}, [&] { return std::string(CalledLocal(R) ? "0" : "1"); }),
      SpecialRow(
          16, [&](const LineIn& in) { R.StartMinutesLeft = MinutesOfSeconds(in); },
          [&] { return SignBlank(static_cast<int32_t>(R.MinutesLeft) * 60); }),
      TextRow(17, R.GfilesPath),
      TextRow(18, R.DataPath),
      TextRow(19, R.ChainLogFile),
      SpecialRow(20, On(R, ReadSpeed), [&] { return WriteSpeed(R); }),
      SpecialRow(
          21,
          [&](const LineIn& in) {
            R.ComPortText = in.text;
            R.ComPort = ToInt16(NumberIn(in.text), in.line);
          },
          [&] { return SignBlank(R.ComPort); }),
      // The longer form, read only as a whole.
      TextRow(22, R.SystemName),
      TextRow(23, R.ChainSysopName),
      Int32Row(24, R.LogonSeconds, Fit::Carried, Form::SignBlank),
      SpecialRow(
          25, [&](const LineIn& in) { R.MinutesUsed = MinutesOfSeconds(in); },
          [&] { return SignBlank(static_cast<int32_t>(R.MinutesUsed) * 60); }),
      RealRow(26, R.TotalKUp, Fit::Carried, Form::SignBlank),
      Int16Row(27, R.Uploads, Fit::Used, Form::SignBlank),
      RealRow(28, R.TotalKDown, Fit::Carried, Form::SignBlank),
      Int16Row(29, R.Downloads, Fit::Used, Form::SignBlank),
      TextRow(30, R.ParityText),
  };
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.ChainFormat = 1;
  platform::TextReader in = OpenDropFile(R);
  for (const Row& row : ChainTable(R)) {
    if (row.line == kShortForm + 1 && in.AtEnd()) break;
    ReadRow(row, in, R.KeptNumberTexts);
  }
  console.LocalDisplay = -1;
  R.NodeNumber = 1;
  R.LogonMinute = MinuteOfDay(TimeNowHhmm(), 0);
}

void Write(CallerRecordData& R, ConsoleStateData&) {
  ReplaceDropFile(R, WriteRows(ChainTable(R), R.KeptNumberTexts));
}

}  // namespace

extern const DropFormat kChainTxtFormat = {
    "CHAIN.TXT", [](std::string_view path) { return droptable::PathEndsIn(path, "CHAIN.TXT"); },
    Read, Write};

}  // namespace kestrel
