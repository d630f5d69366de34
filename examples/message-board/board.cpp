// Message Board: the title art (TITLE.ANS or TITLE.ASC), a lightbar menu,
// the messages read a screen at a time, and a new one written in the
// editor. Messages are BOARD.TXT in the node's working directory: a
// "From NAME" line, the message's lines, then a line of its own "---".
#include "board.h"

namespace board {

using namespace kestrel;

DoorProgram Program() {
  return {.name = "message-board", .version = "1.0", .about = "A message board for callers.\n",
          .logFile = "BOARD.LOG", .run = Run};
}

namespace {

void Write(Call& call) {
  call.ClearScreen();
  call.MarkupPrint("Your message: Ctrl+Z or /S saves, Ctrl+C or /A aborts.",
                   {.fg = 10, .newLine = true});
  EditResult m = call.EditLines({.width = 72, .maxLines = 10, .timeLimit = 300});
  if (!m.Saved() || m.lines.empty()) {
    call.MarkupPrint("Nothing saved.", {.fg = 12, .newLine = true});
    call.Log("message dropped");
  } else {
    call.AppendLine("BOARD.TXT", "From " + call.CallerRecord.UserName);
    for (const std::string& line : m.lines) call.AppendLine("BOARD.TXT", line);
    call.AppendLine("BOARD.TXT", "---");
    call.MarkupPrint("Saved.", {.fg = 10, .newLine = true});
    call.Log("message of " + std::to_string(m.lines.size()) + " lines saved");
  }
  call.PressEnter();
}

}  // namespace

void Run(Call& call) {
  call.ProgramTitle = "Message Board";
  call.ProgramVersion = " Ver 1.0";
  call.StartDoor();
  call.ConfigClose();
  call.DetectAnsi();
  call.ShowArt("TITLE", Pause::AtEnd);
  for (;;) {
    call.ClearScreen();
    call.MarkupPrint("Message Board", {.fg = 14, .row = 2, .centre = true});
    call.MarkupPrint("", {.row = 5, .col = 30});
    MenuChoice c = call.LightbarMenu({.items = {{"Read messages", 'R'}, {"Write a message", 'W'},
                                                {"Quit", 'Q'}},
                                      .width = 20, .timeLimit = 120, .limitFromLastKey = true});
    if (c.TimedOut() || c.key == 'Q') call.ExitDoor();
    if (c.key == 'R') call.ShowTextFile("BOARD.TXT", Pause::AtEnd);
    if (c.key == 'W') Write(call);
  }
}

}  // namespace board
