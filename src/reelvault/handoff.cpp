// The end of every visit: the restore log, the sysop's notice, the restore
// script, and the short show of looking for the BBS.
#include <string>
#include <vector>

#include "kestrel/call.h"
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

std::string VolumePart(const Visit& visit, const RestoreRequest& request) {
  return visit.ArchiveOptions.AskVolumeOn() ? " " + request.volume : "";
}

}  // namespace

std::string RestoreLogLine(const Visit& visit, const RestoreRequest& request,
                           const pc::DateTime& now) {
  return visit.call.CallerRecord.UserName + " Restored" + NamesPart(request) + " vol#" +
         VolumePart(visit, request) + " on " + now.MmDdYyyy() + " " + now.Hhmmss() + "\r\n";
}

// One argument each, so that no character a caller typed can become a
// further command, a redirection or a split of one name into two.
std::vector<std::string> RestoreArguments(const Visit& visit, const RestoreRequest& request) {
  std::vector<std::string> args{kRestoreScript, visit.PortArgument};
  if (visit.ArchiveOptions.AskVolumeOn()) args.push_back(request.volume);
  if (request.allFiles) {
    args.push_back("*.*");
  } else {
    for (const std::string& name : request.names)
      if (!name.empty()) args.push_back(name);
  }
  return args;
}

void HandOffRestore(Visit& visit, const RestoreRequest& request) {
  kestrel::Call& call = visit.call;
  platform::Platform& host = call.Platform();
  if (visit.ArchiveOptions.LogRestoresOn()) {
    platform::AppendFile(host.System().Disk(), host.System().HostPath("log.inf"),
                         RestoreLogLine(visit, request, host.Time().Local()));
  }
  call.NewLines(3);
  call.ShowTextFile("POST.MSG");

  // The notice stays on the caller's screen while the script runs.
  host.Line().Drain();
  std::string why;
  int status = host.System().RunInterpreter(RestoreArguments(visit, request), &why);
  if (status < 0) host.SysopNote("restore script not started: " + why);
  LeaveToBbs(call);
}

void LeaveToBbs(kestrel::Call& call) {
  struct Step {
    int row, col;
    char text[23];
    int fg, blink, wait;
  };
  static constexpr Step kSteps[] = {
      {15, 40, "Looking for the bbs??", 2, 0, 6},  {9, 20, "Looking for the bbs??", 4, 0, 5},
      {20, 60, "Looking for the bbs??", 7, 0, 5},  {3, 10, "Looking for the bbs??", 3, 0, 5},
      {3, 60, "Looking for the bbs??", 4, 0, 5},   {20, 10, "Looking for the bbs??", 9, 0, 5},
      {9, 61, " Found It, `I Think??`", 4, 1, 9},
  };
  call.ClearScreen();
  for (const Step& s : kSteps) {
    call.MarkupPrint(s.text, {.fg = s.fg, .blink = s.blink != 0, .row = s.row, .col = s.col});
    call.Delay(s.wait);
  }
  call.ExitDoor(kestrel::Farewell::Show);
}

}  // namespace reelvault
