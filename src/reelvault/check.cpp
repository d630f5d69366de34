// --check: the door's items, and the restore script as the door will run it.
#include <string>

#include "kestrel/call.h"
#include "kestrel/check.h"
#include "kestrel/numbers.h"
#include "platform/files.h"
#include "reelvault/archive.h"

namespace reelvault {

namespace {

// A batch file copied from a DOS door directory: the door hands it to a
// POSIX shell unless COMSPEC names an interpreter of its own.
void CheckScriptIsNotDosBatch(kestrel::Call& call, const std::string& script) {
  platform::Dos& dos = call.Platform().System();
  if (dos.GetEnv("COMSPEC")) return;
  if (platform::FileMissing(dos.Disk(), dos.HostPath(script))) return;
  platform::TextReader reader(dos.Disk(), dos.HostPath(script));
  std::string line;
  while (reader.ReadLine(line)) {
    std::string first = kestrel::UpperCase(kestrel::Trimmed(line));
    if (first.empty()) continue;
    if (first.rfind("@ECHO", 0) == 0 || first.rfind("ECHO OFF", 0) == 0)
      kestrel::ReportSetupProblem(script, reader.LineNumber(),
                                  "a DOS batch file, but the door runs it with /bin/sh: "
                                  "write it as a shell script (or set COMSPEC)");
    return;
  }
  kestrel::ReportSetupProblem(script, 0, "empty: the door runs it for every restore");
}

}  // namespace

void CheckArchiveSetup(kestrel::Call& call) {
  const ArchiveOptionsData options = ReadArchiveOptions(call);
  const int line = call.ConfigLineNumber();
  call.ConfigClose();
  if (options.fileCount < 1 && !(options.AskVolumeOn() && options.WholeVolumeOn()))
    kestrel::ReportSetupProblem(
        "", line,
        "the fourth item, how many file names the door asks for, is " +
            std::to_string(options.fileCount) + ": a caller could ask for nothing (1 to 7)");
  CheckScriptIsNotDosBatch(call, kRestoreScript);
}

}  // namespace reelvault
