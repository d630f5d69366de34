// DOOR32.SYS: 11 lines, read only. The BBS keeps its own records of the
// call, so nothing is written back.
#include "kestrel/caller.h"
#include "kestrel/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;
using Line = std::function<void(const LineIn&)>;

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

// The lines in order, over one record.
std::vector<Line> Door32Lines(CallerRecordData& R, ConsoleStateData& console) {
  return {
      [&](const LineIn& in) { R.Door32CommType = Used16(in); },
      [&](const LineIn& in) {
        R.ComPortText = in.text;
        R.Door32Handle = ToInt32(NumberIn(in.text), in.line);
      },
      On(R, ReadSpeed),
      [&](const LineIn& in) { R.Door32Software = in.text; },
      On(R, ReadUserRecord),
      On(R, ReadRealName),
      [&](const LineIn& in) { R.AliasName = Trimmed(in.text); },
      [&](const LineIn& in) { R.SecurityLevel = ToInt32(NumberIn(in.text), in.line); },
      [&](const LineIn& in) { R.StartMinutesLeft = Used16(in); },
      [&](const LineIn& in) { ReadEmulation(R, console, in); },
      [&](const LineIn& in) { R.NodeNumber = Used16(in); },
  };
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  platform::TextReader in = OpenDropFile(R);
  int line = 0;
  for (const Line& convert : Door32Lines(R, console)) {
    std::string text = NextLine(in);
    convert(LineIn{text, ++line, !in.AtEnd(), R.KeptNumberTexts});
  }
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
