// One drop-file format per target (DROP_NAME names the file, which picks the
// reader). The input is the file as a BBS might have written it; the binary
// PCBoard formats take the first 128 bytes as PCBOARD.SYS and the rest as
// the file under test. A file the reader accepts is written back and
// read again, until it stays as written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "kestrel/caller.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"

#ifndef DROP_NAME
#error "DROP_NAME names the drop file of the target"
#endif

namespace {

using fuzzsupport::Session;

const std::string kName = DROP_NAME;
constexpr size_t kPcbSysSize = 128;

bool Pcboard() { return kName == "PCBOARD.SYS"; }
bool UsersSys() { return kName == "USERS.SYS"; }

std::string PcbDat() {
  std::string out;
  for (int i = 1; i <= 90; ++i) out += (i == 29 ? std::string("C:\\USERS") : "LINE " + std::to_string(i)) + "\r\n";
  return out;
}

// Lays out the files for one input.
void Lay(const std::string& input) {
  using fuzzsupport::Write;
  if (Pcboard() || UsersSys()) {
    Write("PCBOARD.DAT", PcbDat());
    std::string pcb = input.substr(0, kPcbSysSize);
    std::string rest = input.size() > kPcbSysSize ? input.substr(kPcbSysSize) : "";
    Write("PCBOARD.SYS", pcb);
    if (Pcboard()) {
      Write("USERS", rest);
    } else {
      Write("USERS.SYS", rest);
      Write("USERS", std::string(400 * 4, ' '));
    }
    return;
  }
  Write(kName, input);
}

// Reads and writes back; the written file, or nothing when either step
// ended the program.
bool RoundTrip(std::string* written) {
  Session s;
  kestrel::CallerRecord.DropFilePath = "C:\\" + kName;
  bool chosen = false;
  if (!s.Run([&] { chosen = kestrel::ReadDropFile(kestrel::CallerRecord, kestrel::ConsoleState); }))
    return false;
  fuzzsupport::Require(chosen);
  kestrel::ConsoleState.LocalCall = kestrel::CallerRecord.BaudRate == "LOCAL" ? 1 : 0;
  if (!s.Run([] { kestrel::WriteDropFile(kestrel::CallerRecord, kestrel::ConsoleState); }))
    return false;
  *written = fuzzsupport::Read(fuzzsupport::PathOf(kName));
  if (UsersSys()) *written += fuzzsupport::Read(fuzzsupport::PathOf("PCBOARD.SYS"));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return -1;  // drop files are small; keep the runs fast
  const std::string input(reinterpret_cast<const char*>(data), size);
  Lay(input);
  std::string written;
  if (!RoundTrip(&written)) return 0;
  // What the door wrote, the door reads again. A line cut by character
  // positions (DOOR.SYS's last date) may change on a few writes until it has
  // its full length; after that the file must come back as it went out.
  for (int pass = 0; pass < 4; ++pass) {
    std::string again;
    fuzzsupport::Require(RoundTrip(&again));
    if (again == written) return 0;
    if (std::getenv("FUZZ_SHOW"))
      std::fprintf(stderr, "write:\n%s\nwritten again:\n%s\n", written.c_str(), again.c_str());
    written = again;
  }
  fuzzsupport::Require(false);
  return 0;
}
