// DOOR32.SYS: 11 lines, read only. The BBS keeps its own records of the
// call, so nothing is written back.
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
constexpr int kLines = 11;

int16_t Used16(const LineIn& in) { return ToInt16(NumberIn(in.text), in.line); }

void ReadSpeed(CallerRecordData& R, const LineIn& in) {
  R.BaudRate = R.Door32CommType == 0 ? "LOCAL" : Trimmed(in.text);
}

void ReadRealName(CallerRecordData& R, const LineIn& in) {
  R.UserName = Trimmed(in.text);
  if (HasBlank(R.UserName)) R.FirstName = FirstWord(R.UserName);
}

void ReadUserRecord(CallerRecordData& R, const LineIn& in) {
  R.UserRecord = Used16(in);
  R.IsSysop = R.UserRecord == 1 ? 1 : 0;
}

// 0 is plain ASCII; ANSI, AVATAR, RIP and the rest all understand ANSI colour.
void ReadEmulation(CallerRecordData& R, ConsoleStateData& console, const LineIn& in) {
  R.GraphicsText = in.text;
  bool ansi = Used16(in) >= 1;
  R.UseColour = ansi ? -1 : 0;
  console.AnsiCaller = ansi ? -1 : 0;
}

constexpr Row kRows[] = {
    Int16Row(1, &Rec::Door32CommType, Fit::Used),
    SpecialRow(2),  // the handle
    SpecialRow(3),  // the speed
    TextRow(4, &Rec::Door32Software),
    SpecialRow(5),  // the user record
    SpecialRow(6),  // the real name
    TrimmedRow(7, &Rec::AliasName),
    Int32Row(8, &Rec::SecurityLevel, Fit::Used),
    Int16Row(9, &Rec::StartMinutesLeft, Fit::Used),
    SpecialRow(10),  // the emulation
    Int16Row(11, &Rec::NodeNumber, Fit::Used),
};
static_assert(std::size(kRows) == kLines && InLineOrder(kRows));

void ReadSpecial(CallerRecordData& R, ConsoleStateData& console, const LineIn& in) {
  switch (in.line) {
    case 2:
      R.ComPortText = in.text;
      R.Door32Handle = ToInt32(NumberIn(in.text), in.line);
      break;
    case 3: ReadSpeed(R, in); break;
    case 5: ReadUserRecord(R, in); break;
    case 6: ReadRealName(R, in); break;
    case 10: ReadEmulation(R, console, in); break;
  }
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  platform::TextReader in = OpenDropFile(R);
  const Fields fields{R, console, ReadSpecial, nullptr};  // never written
  std::string line;
  for (const Row& row : kRows) ReadRow(row, in, line, fields);
  // What the file does not say, as the other readers without it fill it.
  console.LocalDisplay = -1;
  R.ComPort = 0;
  R.PortRate = R.BaudRate;
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.LastDateOn = Host().Time().Local().MmDdYy();
  R.TimesOn = 1;
}

}  // namespace

extern const DropFormat kDoor32SysFormat = {
    "DOOR32.SYS", [](std::string_view path) { return droptable::PathEndsIn(path, "DOOR32.SYS"); },
    Read, nullptr};

}  // namespace kestrel
