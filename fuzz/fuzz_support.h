// What every fuzz target shares: a scratch directory as the door's drive C:
// and current directory, and a fresh simulated platform and door state for
// each input, so that one input never leaks into the next.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kestrel/call.h"
#include "kestrel/door.h"
#include "platform/sim/sim_platform.h"

namespace fuzzsupport {

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "reelvault-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}

inline std::string PathOf(const std::string& name) { return ScratchDir() + "/" + name; }

inline void Write(const std::string& name, const std::string& bytes) {
  std::ofstream(PathOf(name), std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void Remove(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(PathOf(name), ec);
}

// A fresh platform and a fresh call for one input.
struct Session {
  Session() {
    sim = std::make_unique<platform::SimPlatform>();
    sim->dos.cwd = ScratchDir();
    sim->dos.drives['C'] = ScratchDir();
    call = std::make_unique<kestrel::Call>(*sim);
    Remove("KESTREL.ERR");  // the error trap appends to it
  }
  ~Session() { call.reset(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the body as the program does; true when it returned normally.
  bool Run(const std::function<void(kestrel::Call&)>& body) {
    bool done = false;
    exitCode = kestrel::RunDoor(*call, [&](kestrel::Call& c) {
      body(c);
      done = true;
    });
    return done;
  }

  std::unique_ptr<platform::SimPlatform> sim;
  std::unique_ptr<kestrel::Call> call;
  int exitCode = 0;
};

// A property the code must keep; a violation is a crash for the fuzzer.
inline void Require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace fuzzsupport
