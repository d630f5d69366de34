// Program entry: the values the framework shows, start-up, the door's own
// options, the ANSI probe, then the title screen and the menu.
#include <string>

#include "kestrel/call.h"
#include "kestrel/numbers.h"
#include "reelvault/archive.h"
#include "reelvault/version.h"

namespace reelvault {

namespace {

bool FlagIs(const std::string& value, const char* letter) {
  return kestrel::UpperCase(value) == letter;
}

}  // namespace

bool ArchiveOptionsData::LogRestoresOn() const { return FlagIs(logRestores, "Y"); }
bool ArchiveOptionsData::AskVolumeOn() const { return !FlagIs(askVolume, "N"); }
bool ArchiveOptionsData::WholeVolumeOn() const { return FlagIs(wholeVolume, "Y"); }
bool ArchiveOptionsData::WildcardsAllowed() const { return FlagIs(allowWildcards, "Y"); }

ArchiveOptionsData ReadArchiveOptions(kestrel::Call& call) {
  ArchiveOptionsData o;
  o.logRestores = call.ConfigItem();
  o.askVolume = call.ConfigItem();
  o.wholeVolume = call.ConfigItem();
  std::string count = call.ConfigItem();
  o.fileCount = kestrel::ToInt16(kestrel::NumberIn(count), call.ConfigLineNumber());
  o.allowWildcards = call.ConfigItem();
  return o;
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
  door.files = {"HELP.INF", "VOLUME", "POST.MSG", kRestoreScript};
  door.check = CheckArchiveSetup;
  door.node.fileName = "REELNODE.CFG";
  door.node.doorConfig = "REELVAULT.CFG";
  door.node.layout = kestrel::StartDoorLayout(5);  // start-up's four lines, the door's items
  return door;
}

void RunArchiveDoor(kestrel::Call& call) {
  // The door's texts keep its one colour stretch each and its colour table.
  call.markup = kestrel::Markup::OnePair;
  call.ProgramTitle = "Reelvault";
  call.ProgramVersion = std::string(" Ver ") + kVersion;
  call.ConsoleState.KeyboardTimeout = 240;
  call.StartDoor();
  Visit visit{call, ReadArchiveOptions(call), ""};
  call.ConfigClose();
  visit.PortArgument = MakePortArgument(call.CallerRecord);
  call.DetectAnsi();
  DrawTitleScreen(call);
  RunMainMenu(visit);
}

}  // namespace reelvault
