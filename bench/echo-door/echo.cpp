// The echo door the bench measures on the installed kit, as the peer kits'
// echo doors are measured: the drop file read, the ANSI probe, then every
// line the caller types said back until Q.
#include <kestrel/kestrel.h>
#include <kestrel/main.h>

namespace {

void Run() {
  using namespace kestrel;
  ProgramTitle = "Echo Door";
  StartDoor();
  ConfigClose();
  DetectAnsi();
  ClearScreen();
  for (;;) {
    MarkupPrint("Say something (Q quits) ? ", 10, 0, 0, 0, 0, 0, 0, 0, 0);
    InputLine(60, 0, 15, 0);
    std::string said = ConsoleState.LastAnswer;
    if (UpperCase(said) == "Q") ExitDoor("Y");
    MarkupPrint("You said: " + said, 14, 0, 0, 0, 0, 0, 1, 0, 0);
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
