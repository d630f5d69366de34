// The echo door the bench measures on the installed kit, as the peer kits'
// echo doors are measured: the drop file read, the ANSI probe, then every
// line the caller types said back until Q.
#include <kestrel/kestrel.h>
#include <kestrel/main.h>

namespace {

void Run(kestrel::Call& call) {
  using namespace kestrel;
  call.ProgramTitle = "Echo Door";
  call.StartDoor();
  call.ConfigClose();
  call.DetectAnsi();
  call.ClearScreen();
  for (;;) {
    call.MarkupPrint("Say something (Q quits) ? ", {.fg = 10});
    std::string said = call.InputLine({.maxLen = 60}).text;
    if (UpperCase(said) == "Q") call.ExitDoor();
    call.MarkupPrint("You said: " + said, {.fg = 14, .newLine = true});
  }
}

}  // namespace

int main(int argc, char** argv) {
  kestrel::DoorProgram door;
  door.name = "echo-door";
  door.version = "1.0";
  door.about = "Says back every line the caller types, until Q.\n";
  door.run = Run;
  return kestrel::DoorMain(argc, argv, door);
}
