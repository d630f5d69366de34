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
  // The division comes before the narrowing to 16 bits: 43200 seconds would not fit, but 720
  // minutes does. Part minutes are dropped, so 3599 seconds gives 59.
  return ToInt16(ToInt32(NumberIn(in.text), in.line) / 60, in.line);
}

void ReadFullName(CallerRecordData& R, const LineIn& in) {
  R.UserName = Trimmed(in.text);
  // A one-word name leaves FirstName as it was.
  if (HasBlank(R.UserName)) R.FirstName = FirstWord(R.UserName);
}

void ReadSpeed(CallerRecordData& R, const LineIn& in) {
  R.ChainBaudText = in.text;
  // "KB" anywhere in the line means a local call. ChainBaudText keeps the original wording for
  // WriteSpeed.
  R.BaudRate = in.text.find("KB") != std::string::npos ? "LOCAL" : Trimmed(in.text);
}

bool CalledLocal(const CallerRecordData& R) { return R.BaudRate == "LOCAL"; }

// The speed of a call the BBS called local goes back as the BBS wrote it,
// whatever line carried the call.
std::string WriteSpeed(const CallerRecordData& R) {
  return CalledLocal(R) ? R.ChainBaudText : R.BaudRate;
}

// Read and WriteRows both walk this table. Each SpecialRow is handled by number in ReadSpecial and
// WriteSpecial, so a new one needs a case in both.
constexpr Row kRows[] = {
    Int16Row(1, &Rec::UserRecord, Fit::Used, Form::SignBlank),
    TextRow(2, &Rec::AliasName),
    SpecialRow(3),  // the full name
    TextRow(4, &Rec::CallSign),
    TextRow(5, &Rec::UserAge),
    TextRow(6, &Rec::UserSex),
    TextRow(7, &Rec::UserGold),
    TrimmedRow(8, &Rec::LastDateOn),
    TextRow(9, &Rec::ScreenWidth),
    Int16Row(10, &Rec::PageLength, Fit::Carried, Form::SignBlank),
    Int32Row(11, &Rec::SecurityLevel, Fit::Used, Form::SignBlank),
    Int16Row(12, &Rec::CoSysop, Fit::Carried, Form::SignBlank),
    Int16Row(13, &Rec::IsSysop, Fit::Carried, Form::SignBlank),
    SpecialRow(14),  // ANSI
    SpecialRow(15),  // remote
    SpecialRow(16),  // seconds left
    TextRow(17, &Rec::GfilesPath),
    TextRow(18, &Rec::DataPath),
    TextRow(19, &Rec::ChainLogFile),
    SpecialRow(20),  // the speed
    SpecialRow(21),  // the port
    // The longer form, read only as a whole.
    TextRow(22, &Rec::SystemName),
    TextRow(23, &Rec::ChainSysopName),
    Int32Row(24, &Rec::LogonSeconds, Fit::Carried, Form::SignBlank),
    SpecialRow(25),  // seconds used
    RealRow(26, &Rec::TotalKUp, Fit::Carried, Form::SignBlank),
    Int16Row(27, &Rec::Uploads, Fit::Used, Form::SignBlank),
    RealRow(28, &Rec::TotalKDown, Fit::Carried, Form::SignBlank),
    Int16Row(29, &Rec::Downloads, Fit::Used, Form::SignBlank),
    TextRow(30, &Rec::ParityText),
};
// Read looks for the end of the file at row 22 alone, so the rows must keep their order.
static_assert(InLineOrder(kRows));

void ReadSpecial(CallerRecordData& R, ConsoleStateData&, const LineIn& in) {
  switch (in.line) {
    case 3: ReadFullName(R, in); break;
    case 14:
      // A "1" anywhere turns colour on; without one, UseColour keeps its earlier value rather than
      // being cleared.
      if (in.text.find('1') != std::string::npos) R.UseColour = -1;
      break;
    case 15: break;
    case 16: R.StartMinutesLeft = MinutesOfSeconds(in); break;
    case 20: ReadSpeed(R, in); break;
    case 21:
      R.ComPortText = in.text;
      R.ComPort = ToInt16(NumberIn(in.text), in.line);
      break;
    case 25: R.MinutesUsed = MinutesOfSeconds(in); break;
  }
}

std::string WriteSpecial(const CallerRecordData& R, const ConsoleStateData&, int line) {
  switch (line) {
    case 3: return R.UserName;
    case 14: return R.UseColour == -1 ? "1" : "0";
    case 15: return CalledLocal(R) ? "0" : "1";
    // Seconds need more than 16 bits: 600 minutes is 36000, above the limit of 32767.
    case 16: return SignBlank(static_cast<int32_t>(R.MinutesLeft) * 60);
    case 20: return WriteSpeed(R);
    case 21: return SignBlank(R.ComPort);
    // Only whole minutes were kept, so 3599 seconds read and left unchanged goes back as 3540.
    case 25: return SignBlank(static_cast<int32_t>(R.MinutesUsed) * 60);
  }
  return "";
}

Fields Over(CallerRecordData& R, ConsoleStateData& console) {
  return {R, console, ReadSpecial, WriteSpecial};
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.ChainFormat = 1;
  platform::TextReader in = OpenDropFile(R);
  const Fields fields = Over(R, console);
  std::string line;
  for (const Row& row : kRows) {
    if (row.line == kShortForm + 1 && in.AtEnd()) break;
    ReadRow(row, in, line, fields);
  }
  console.LocalDisplay = -1;
  // No row of this format carries a node number, so node 1 is assumed.
  R.NodeNumber = 1;
  R.LogonMinute = MinuteOfDay(TimeNowHhmm(), 0);
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  ReplaceDropFile(R, WriteRows(kRows, Over(R, console)));
}

}  // namespace

extern const DropFormat kChainTxtFormat = {
    "CHAIN.TXT", [](std::string_view path) { return droptable::PathEndsIn(path, "CHAIN.TXT"); },
    Read, Write};

}  // namespace kestrel
