// Program entry: the values the framework shows, start-up, the door's own
// options, the ANSI probe, then the title screen and the menu.
#include <string>

#include "kestrel/caller.h"
#include "kestrel/console.h"
#include "kestrel/door.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "reelvault/archive.h"
#include "reelvault/version.h"

namespace reelvault {

ArchiveOptionsData ArchiveOptions;
std::string PortArgument;

namespace {

bool FlagIs(const std::string& value, const char* letter) {
  return kestrel::UpperCase(value) == letter;
}

}  // namespace

bool LogRestoresOn() { return FlagIs(ArchiveOptions.logRestores, "Y"); }
bool AskVolumeOn() { return !FlagIs(ArchiveOptions.askVolume, "N"); }
bool WholeVolumeOn() { return FlagIs(ArchiveOptions.wholeVolume, "Y"); }
bool WildcardsAllowed() { return FlagIs(ArchiveOptions.allowWildcards, "Y"); }

void ReadArchiveOptions() {
  ArchiveOptions.logRestores = kestrel::ConfigItem();
  ArchiveOptions.askVolume = kestrel::ConfigItem();
  ArchiveOptions.wholeVolume = kestrel::ConfigItem();
  std::string count = kestrel::ConfigItem();
  ArchiveOptions.fileCount =
      kestrel::ToInt16(kestrel::NumberIn(count), kestrel::ConfigLineNumber());
  ArchiveOptions.allowWildcards = kestrel::ConfigItem();
}

std::string MakePortArgument() {
  if (kestrel::CallerRecord.BaudRate == "LOCAL") return "0";
  // The decimal form without its sign position.
  return kestrel::AsDecimalSignBlank(kestrel::CallerRecord.ComPort).substr(1);
}

kestrel::DoorProgram Program() {
  kestrel::DoorProgram door;
  door.name = "reelvault";
  door.version = kVersion;
  door.about =
      "A BBS door: callers browse the catalogues of archived tape volumes and ask\n"
      "for files to be restored.\n";
  door.configExample = "C:\\BBS\\REEL.CFG";
  door.run = RunArchiveDoor;
  door.files = {"HELP.INF", "VOLUME", "POST.MSG", kRestoreScript};
  door.check = CheckArchiveSetup;
  door.node.fileName = "REELNODE.CFG";
  door.node.doorConfig = "REELVAULT.CFG";
  door.node.layout = kestrel::StartDoorLayout(5);  // start-up's four lines, the door's items
  return door;
}

void RunArchiveDoor() {
  kestrel::ProgramTitle = "Reelvault";
  kestrel::ProgramVersion = std::string(" Ver ") + kVersion;
  kestrel::ConsoleState.KeyboardTimeout = 240;
  kestrel::StartDoor();
  ReadArchiveOptions();
  kestrel::ConfigClose();
  PortArgument = MakePortArgument();
  kestrel::DetectAnsi();
  DrawTitleScreen();
  RunMainMenu();
}

}  // namespace reelvault
