// DOOR32.SYS: 11 lines, read only. The BBS keeps its own records of the
// call, so nothing is written back.
#include "kestrel/caller.h"
#include "kestrel_private/dropfile_table.h"
#include "kestrel_private/getsys.h"
#include "kestrel/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"

namespace kestrel {

namespace {

using namespace droptable;
CallerRecordData& R = CallerRecord;

int16_t Used16(const LineIn& in) { return ToInt16(NumberIn(in.text), in.line); }

void ReadSpeed(const LineIn& in) {
  R.BaudRate = R.Door32CommType == 0 ? "LOCAL" : Trimmed(in.text);
}

void ReadRealName(const LineIn& in) {
  R.UserName = Trimmed(in.text);
  if (HasBlank(R.UserName)) R.FirstName = FirstWord(R.UserName);
}

void ReadUserRecord(const LineIn& in) {
  R.UserRecord = Used16(in);
  R.IsSysop = R.UserRecord == 1 ? 1 : 0;
}

// 0 is plain ASCII; ANSI, AVATAR, RIP and the rest all understand ANSI colour.
void ReadEmulation(const LineIn& in) {
  R.GraphicsText = in.text;
  bool ansi = Used16(in) >= 1;
  R.UseColour = ansi ? -1 : 0;
  ConsoleState.AnsiCaller = ansi ? -1 : 0;
}

const std::vector<std::function<void(const LineIn&)>>& Door32Lines() {
  static const std::vector<std::function<void(const LineIn&)>> lines = {
      [](const LineIn& in) { R.Door32CommType = Used16(in); },
      [](const LineIn& in) {
        R.ComPortText = in.text;
        R.Door32Handle = ToInt32(NumberIn(in.text), in.line);
      },
      ReadSpeed,
      [](const LineIn& in) { R.Door32Software = in.text; },
      ReadUserRecord,
      ReadRealName,
      [](const LineIn& in) { R.AliasName = Trimmed(in.text); },
      [](const LineIn& in) { R.SecurityLevel = ToInt32(NumberIn(in.text), in.line); },
      [](const LineIn& in) { R.StartMinutesLeft = Used16(in); },
      ReadEmulation,
      [](const LineIn& in) { R.NodeNumber = Used16(in); },
  };
  return lines;
}

}  // namespace

void ReadDoor32Sys() {
  R.Door32Format = 1;
  platform::TextReader in = OpenDropFile();
  int line = 0;
  for (const auto& convert : Door32Lines()) {
    std::string text = NextLine(in);
    convert(LineIn{text, ++line, !in.AtEnd()});
  }
  // What the file does not say, as the other readers without it fill it.
  ConsoleState.LocalDisplay = -1;
  R.ComPort = 0;
  R.PortRate = R.BaudRate;
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.LastDateOn = Host().Time().Local().MmDdYy();
  R.TimesOn = 1;
}

}  // namespace kestrel
