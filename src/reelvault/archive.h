// The archive door: title screen and menu, help, catalogue viewer, restore
// request and the hand-off to the sysop's restore script.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/call.h"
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

  bool LogRestoresOn() const;
  bool AskVolumeOn() const;
  bool WholeVolumeOn() const;
  bool WildcardsAllowed() const;
};

// One caller's visit of the archive: the call, and what the door keeps of
// its own for it.
struct Visit {
  kestrel::Call& call;
  ArchiveOptionsData ArchiveOptions;
  // First argument of the restore script: the COM port, "0" for a local call.
  std::string PortArgument;
};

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
// The whole program on a call.
void RunArchiveDoor(kestrel::Call& call);

// Reads the five items from the still open configuration file.
ArchiveOptionsData ReadArchiveOptions(kestrel::Call& call);
// --check: the items and the restore script (kestrel/check.h).
void CheckArchiveSetup(kestrel::Call& call);
std::string MakePortArgument(const kestrel::CallerRecordData& caller);

void DrawTitleScreen(kestrel::Call& call);
[[noreturn]] void RunMainMenu(Visit& visit);

void ShowHelp(kestrel::Call& call);
void ViewCatalogue(kestrel::Call& call);
// The file a catalogue answer names; empty (no file) for anything that is
// not a plain name in the working directory.
std::string CatalogueFileName(const std::string& answer);

// Returns only when the caller quits with Q.
void RequestRestore(Visit& visit);

[[noreturn]] void HandOffRestore(Visit& visit, const RestoreRequest& request);
[[noreturn]] void LeaveToBbs(kestrel::Call& call);

// The restore log line, line end included.
std::string RestoreLogLine(const Visit& visit, const RestoreRequest& request,
                           const pc::DateTime& now);
// The restore script and its arguments, one argument each.
std::vector<std::string> RestoreArguments(const Visit& visit, const RestoreRequest& request);

}  // namespace reelvault
