// The end of every visit: the restore log, the sysop's notice, the restore
// script, and the short show of looking for the BBS.
#include <string>
#include <vector>

#include "kestrel/caller.h"
#include "kestrel/console.h"
#include "kestrel/door.h"
#include "kestrel/host.h"
#include "kestrel/textfile.h"
#include "platform/files.h"
#include "reelvault/archive.h"

namespace reelvault {

namespace {

std::string NamesPart(const RestoreRequest& request) {
  if (request.allFiles) return " *.*";
  std::string part;
  for (const std::string& name : request.names)
    if (!name.empty()) part += " " + name;
  if (!part.empty()) part += " ";
  return part;
}

std::string VolumePart(const RestoreRequest& request) {
  return AskVolumeOn() ? " " + request.volume : "";
}

}  // namespace

std::string RestoreLogLine(const RestoreRequest& request, const pc::DateTime& now) {
  return kestrel::CallerRecord.UserName + " Restored" + NamesPart(request) + " vol#" +
         VolumePart(request) + " on " + now.MmDdYyyy() + " " + now.Hhmmss() + "\r\n";
}

// One argument each, so that no character a caller typed can become a
// further command, a redirection or a split of one name into two.
std::vector<std::string> RestoreArguments(const RestoreRequest& request) {
  std::vector<std::string> args{kRestoreScript, PortArgument};
  if (AskVolumeOn()) args.push_back(request.volume);
  if (request.allFiles) {
    args.push_back("*.*");
  } else {
    for (const std::string& name : request.names)
      if (!name.empty()) args.push_back(name);
  }
  return args;
}

void HandOffRestore(const RestoreRequest& request) {
  platform::Platform& host = kestrel::Host();
  if (LogRestoresOn()) {
    platform::AppendFile(host.System().Disk(), host.System().HostPath("log.inf"),
                         RestoreLogLine(request, host.Time().Local()));
  }
  kestrel::NewLines(3);
  kestrel::ShowTextFile("POST.MSG", 0);

  // The notice stays on the caller's screen while the script runs.
  host.Line().Drain();
  std::string why;
  int status = host.System().RunInterpreter(RestoreArguments(request), &why);
  if (status < 0) host.SysopNote("restore script not started: " + why);
  LeaveToBbs();
}

void LeaveToBbs() {
  struct Step {
    int row, col;
    const char* text;
    int fg, blink, wait;
  };
  static const Step kSteps[] = {
      {15, 40, "Looking for the bbs??", 2, 0, 6},  {9, 20, "Looking for the bbs??", 4, 0, 5},
      {20, 60, "Looking for the bbs??", 7, 0, 5},  {3, 10, "Looking for the bbs??", 3, 0, 5},
      {3, 60, "Looking for the bbs??", 4, 0, 5},   {20, 10, "Looking for the bbs??", 9, 0, 5},
      {9, 61, " Found It, `I Think??`", 4, 1, 9},
  };
  kestrel::ClearScreen();
  for (const Step& s : kSteps) {
    kestrel::MarkupPrint(s.text, s.fg, 0, s.blink, 0, s.row, s.col, 0, 0, 0);
    kestrel::Delay(s.wait);
  }
  kestrel::ExitDoor("y");
}

}  // namespace reelvault
