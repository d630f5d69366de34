// A local login: no drop file read and none written. The sysop names the
// caller (--local NAME); the rest is what a local call at the BBS gets.
#include "kestrel/numbers.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using droptable::MinuteOfDay;
using droptable::TimeNowHhmm;

constexpr int16_t kMinutes = 60;
constexpr int32_t kSecurityLevel = 10;

void Read(CallerRecordData& R, ConsoleStateData& console) {
  const std::string name = Trimmed(R.UserName);
  const size_t blank = name.find(' ');
  R.UserName = name;
  R.FirstName = name.substr(0, blank);
  R.LastName = blank == std::string::npos ? "" : Trimmed(name.substr(blank + 1));
  R.BaudRate = "LOCAL";
  R.PortRate = "LOCAL";
  R.ComPort = 0;
  R.NodeNumber = 1;
  R.UseColour = -1;
  R.SecurityLevel = kSecurityLevel;
  R.StartMinutesLeft = kMinutes;
  R.MinutesLeft = kMinutes;
  R.TimeAllowed = kMinutes;
  R.PrinterOn = 0;
  R.PageBell = 0;
  R.CallerAlarm = 0;
  R.SysopNextFlag = " ";
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.TimesOn = 1;
  R.LastDateOn = "01-01-80";
  console.LocalDisplay = -1;
}

bool NamesNothing(std::string_view) { return false; }

}  // namespace

// Not in the list of formats: chosen by the option, never by a file's name.
extern const DropFormat kLocalLoginFormat = {"a local login", NamesNothing, Read, nullptr};

}  // namespace kestrel
