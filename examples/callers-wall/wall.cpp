// Callers' Wall: a greeting, the wall's last ten lines, a line of the
// caller's own, and back to the BBS. The wall is WALL.TXT in the node's
// working directory, one line a caller.
#include "wall.h"

namespace wall {

using namespace kestrel;

DoorProgram Program() {
  return {.name = "callers-wall", .version = "1.0", .about = "A wall callers write on.\n",
          .run = Run};
}

void Run(Call& call) {
  call.ProgramTitle = "Callers' Wall";
  call.ProgramVersion = " Ver 1.0";
  call.StartDoor();
  call.ConfigClose();
  call.DetectAnsi();
  for (;;) {
    call.ClearScreen();
    call.DrawBox({.top = 1, .left = 15, .bottom = 3, .right = 65, .style = Border::Double,
                  .frameFg = 14, .frameBg = 1, .fillFg = 15, .fillBg = 1, .title = "Callers' Wall"});
    call.MarkupPrint("Welcome, {" + call.CallerRecord.UserName + "{, to @" + call.BbsName + "@!",
                     {.fg = 15, .bg = 1, .row = 2, .centre = true});
    call.MarkupPrint("", {.row = 5, .col = 1});
    std::vector<std::string> lines = call.TextFileLines("WALL.TXT");
    for (size_t i = lines.size() > 10 ? lines.size() - 10 : 0; i < lines.size(); ++i)
      call.MarkupPrint(lines[i], {.col = 3, .newLine = true, .raw = true});  // as typed
    call.MarkupPrint("{W{ Write on the wall   {Q{ Back to the BBS   Your choice? ",
                     {.row = 17, .col = 3});
    Answer key = call.InputLine({.maxLen = 1, .timeLimit = 60, .limitFromLastKey = true});
    if (key.TimedOut() || UpperCase(key.text) == "Q") call.ExitDoor();
    if (UpperCase(key.text) != "W") continue;
    call.MarkupPrint("Your line: ", {.fg = 10, .row = 19, .col = 3});
    std::string line = Trimmed(call.InputLine({.maxLen = 60, .echoFg = 14}).text);
    if (!line.empty()) call.AppendLine("WALL.TXT", call.CallerRecord.UserName + ": " + line);
  }
}

}  // namespace wall
