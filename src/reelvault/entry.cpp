// Program entry: the values the framework shows, start-up, the door's own
// options, the ANSI probe, then the title screen and the menu.
#include <string>

#include "kestrel/call.h"
#include "kestrel/numbers.h"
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

void ReadArchiveOptions(kestrel::Call& call) {
  ArchiveOptions.logRestores = call.ConfigItem();
  ArchiveOptions.askVolume = call.ConfigItem();
  ArchiveOptions.wholeVolume = call.ConfigItem();
  std::string count = call.ConfigItem();
  ArchiveOptions.fileCount = kestrel::ToInt16(kestrel::NumberIn(count), call.ConfigLineNumber());
  ArchiveOptions.allowWildcards = call.ConfigItem();
}

std::string MakePortArgument(const kestrel::CallerRecordData& caller) {
  if (caller.BaudRate == "LOCAL") return "0";
  // The decimal form without its sign position.
  return kestrel::AsDecimalSignBlank(caller.ComPort).substr(1);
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
  return door;
}

void RunArchiveDoor(kestrel::Call& call) {
  // The door's texts keep its one colour stretch each and its colour table.
  call.markup = kestrel::Markup::OnePair;
  call.ProgramTitle = "Reelvault";
  call.ProgramVersion = std::string(" Ver ") + kVersion;
  call.ConsoleState.KeyboardTimeout = 240;
  call.StartDoor();
  ReadArchiveOptions(call);
  call.ConfigClose();
  PortArgument = MakePortArgument(call.CallerRecord);
  call.DetectAnsi();
  DrawTitleScreen(call);
  RunMainMenu(call);
}

}  // namespace reelvault
