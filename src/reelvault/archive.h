// The archive door: title screen and menu, help, catalogue viewer, restore
// request and the hand-off to the sysop's restore script.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/program.h"
#include "platform/clock.h"

namespace reelvault {

// The door's own items of the configuration file, after the framework's
// four lines. Flags keep the text as read; the helpers below judge them.
struct ArchiveOptionsData {
  std::string logRestores;     // "Y": every request goes to log.inf
  std::string askVolume;       // "N": no volume question
  std::string wholeVolume;     // "Y": the confirmed volume is restored whole
  int16_t fileCount = 0;       // how many names are asked for
  std::string allowWildcards;  // "Y": names may hold ? and *
};
extern ArchiveOptionsData ArchiveOptions;

bool LogRestoresOn();
bool AskVolumeOn();
bool WholeVolumeOn();
bool WildcardsAllowed();

// First argument of the restore script: the COM port, "0" for a local call.
extern std::string PortArgument;

constexpr int kNameSlots = 7;

struct RestoreRequest {
  std::string volume;  // empty when the volume is not asked
  std::array<std::string, kNameSlots> names;
  bool allFiles = false;
};

// The restore script, in the working directory.
inline constexpr char kRestoreScript[] = "REEL_41.BAT";

// The program: its name, version and usage text, and its main line.
kestrel::DoorProgram Program();
// The whole program once the platform is installed.
void RunArchiveDoor();

// Reads the five items from the still open configuration file.
void ReadArchiveOptions();
// --check: the items and the restore script (kestrel/check.h).
void CheckArchiveSetup();
std::string MakePortArgument();

void DrawTitleScreen();
[[noreturn]] void RunMainMenu();

void ShowHelp();
void ViewCatalogue();
// The file a catalogue answer names; empty (no file) for anything that is
// not a plain name in the working directory.
std::string CatalogueFileName(const std::string& answer);

// Returns only when the caller quits with Q.
void RequestRestore();

[[noreturn]] void HandOffRestore(const RestoreRequest& request);
[[noreturn]] void LeaveToBbs();

// The restore log line, line end included.
std::string RestoreLogLine(const RestoreRequest& request, const pc::DateTime& now);
// The restore script and its arguments, one argument each.
std::vector<std::string> RestoreArguments(const RestoreRequest& request);

}  // namespace reelvault
