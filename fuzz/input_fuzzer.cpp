// Caller bytes through the whole door: a remote call on COM1 in the example
// installation, from the ANSI probe through the menu, help, catalogue
// viewer and restore dialogue to the exit. Input: one byte for the carrier
// (0 keeps it, n drops it after 2n seconds), then records of a gap (half
// seconds), a length and that many caller bytes.
//
// Whatever arrives: the call ends in order with exit code 0, the drop file
// is the BBS's or a complete write-back, and nothing runs but the restore
// script with the port, a volume and names as the dialogue accepts them.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reelvault/archive.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR names the example installation"
#endif

namespace {

using Args = std::vector<std::string>;
std::string g_doorSys;

size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++n;
  return n;
}

void Install() {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(fs::path(EXAMPLES_DIR) / "bbs"))
    if (e.is_regular_file())
      fs::copy_file(e.path(), fs::path(fuzzsupport::ScratchDir()) / e.path().filename(),
                    fs::copy_options::overwrite_existing);
  g_doorSys = fuzzsupport::Read(fuzzsupport::PathOf("DOOR.SYS"));
  g_doorSys.replace(0, g_doorSys.find("\r\n"), "COM1:");  // a remote call on a port
  fuzzsupport::Write("REELVAULT.CFG", "DOOR.SYS\r\nTAPE BBS\r\nJOHN\r\nSMITH\r\nY,Y,N,7,Y\r\n");
}

bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 31 || c > 126) return false;
  return true;
}

// The restore script, as the dialogue may start it.
void CheckRun(const Args& args) {
  using fuzzsupport::Require;
  Require(args.size() >= 3 && args.size() <= 3 + reelvault::kNameSlots);
  Require(args[0] == "REEL_41.BAT" && args[1] == "1");
  Require(!args[2].empty() && args[2].size() <= 5);
  for (size_t i = 2; i < args.size(); ++i) {
    Require(Printable(args[i]));
    Require(args[i].find_first_of("<>|") == std::string::npos);
    Require(args[i].size() <= 12);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8 * 1024) return -1;
  fuzzsupport::Write("DOOR.SYS", g_doorSys);
  fuzzsupport::Remove("log.inf");
  fuzzsupport::Session s;
  s.sim->dos.tail = "REELVAULT.CFG";
  int runs = 0;
  s.sim->dos.onRun = [&](const Args& args) {
    ++runs;
    CheckRun(args);
    return 0;
  };

  size_t at = 0;
  double t = s.sim->clock.Now();
  if (size > 0 && data[at++] != 0) s.sim->line.DropCarrierAt(t + 2.0 * data[0]);
  while (at + 2 <= size) {
    t += 0.5 * data[at++];
    size_t want = data[at++];
    size_t n = std::min(want, size - at);
    s.sim->line.Type(std::string(reinterpret_cast<const char*>(data + at), n), t);
    at += n;
  }

  fuzzsupport::Require(!s.Run(reelvault::RunArchiveDoor));
  fuzzsupport::Require(s.exitCode == 0);
  fuzzsupport::Require(runs <= 1);
  fuzzsupport::Require(!s.sim->line.IsOpen());
  const std::string back = fuzzsupport::Read(fuzzsupport::PathOf("DOOR.SYS"));
  fuzzsupport::Require(back == g_doorSys || LineCount(back) == 52);
  return 0;
}
