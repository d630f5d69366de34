// What a call maps: with no console, the program, the C library and the
// loader alone; a telnet line adds libtelnet (and its zlib) when it is
// opened. Read from /proc/PID/maps of the real door at its menu. A library
// that cannot be loaded is named with the package to install.
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/line_fixture.h"

namespace {

using namespace linetest;

// A sanitized build maps its runtimes (and the shared C++ runtime) from the start.
bool SanitizerRuntime(const std::string& name) {
  for (const char* lib : {"libasan.so", "libubsan.so", "libstdc++.so", "libm.so", "libgcc_s.so"})
    if (name.rfind(lib, 0) == 0) return DOOR_SANITIZED;
  return false;
}

struct MapsCase {
  const char* name;
  std::vector<std::string> line;
  std::vector<std::string> loaded;  // besides the program, the C library and the loader
};

class CallMaps : public ::testing::TestWithParam<MapsCase> {};

TEST_P(CallMaps, OnlyWhatTheCallUses) {
  const MapsCase& c = GetParam();
  ScratchDir dir{"maps"};
  ASSERT_FALSE(dir.path.empty());
  CopyExampleBbs(dir.path);
  MakeRemote(dir.path / "DOOR.SYS");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::vector<std::string> args = c.line;
  args.insert(args.end(), {"--console", "none", "REELVAULT.CFG"});
  // Not under libfaketime, which would be one more library mapped.
  Door door(dir.path, args, {{sv[1], 0}, {sv[1], 1}}, {"TZ=UTC", "LANG=C", "SHELL=/bin/sh"});
  close(sv[1]);

  std::string got;
  bool answered = false;
  bool atMenu = WaitFor([&] {
    char buf[4096];
    ssize_t n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (!answered && got.find("\x1b[6n") != std::string::npos) {
      answered = send(sv[0], "\x1b[25;80R", 8, MSG_NOSIGNAL) == 8;
    }
    return got.find("Enter your selection") != std::string::npos;
  });
  ASSERT_TRUE(atMenu) << got << door.Errors();

  for (const std::string& name : MappedBeyond(door.Pid(), REELVAULT_BIN, c.loaded))
    EXPECT_TRUE(SanitizerRuntime(name)) << name << " is mapped";
  std::set<std::string> mapped = MappedNames(door.Pid(), REELVAULT_BIN);
  for (const std::string& lib : c.loaded) {
    bool found = false;
    for (const std::string& name : mapped) found = found || IsLibrary(name, lib);
    EXPECT_TRUE(found) << lib << " is not mapped";
  }

  close(sv[0]);  // the caller hangs up
  EXPECT_EQ(door.Exit(), 0) << door.Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CallMaps,
    ::testing::Values(MapsCase{"StandardStreams", {"--line", "stdio"}, {}},
                      MapsCase{"Telnet", {"--line", "telnet"}, {"libtelnet.so.2", "libz.so.1"}}),
    [](const ::testing::TestParamInfo<MapsCase>& info) { return std::string(info.param.name); });

// The file a soname is loaded from here, empty when it is not installed.
std::string LibraryFile(const char* soname, const char* symbol) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  Dl_info info{};
  if (lib == nullptr || dladdr(dlsym(lib, symbol), &info) == 0 || !info.dli_fname) return "";
  return fs::canonical(info.dli_fname).string();
}

struct MissingCase {
  const char* name;
  const char* soname;
  const char* symbol;  // one of its functions, to find its file
  std::vector<std::string> options;
  std::string message;
};

class MissingLibrary : public ::testing::TestWithParam<MissingCase> {};

// The library's file replaced by an empty one in a mount namespace of the
// door's own, as on a system where its package is not installed.
TEST_P(MissingLibrary, TheDoorEndsNamingThePackage) {
  const MissingCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "hiding a library takes a mount namespace (root)";
  std::string file = LibraryFile(c.soname, c.symbol);
  ASSERT_FALSE(file.empty()) << c.soname;
  ScratchDir dir{"missing"};
  ASSERT_FALSE(dir.path.empty());
  CopyExampleBbs(dir.path);
  MakeRemote(dir.path / "DOOR.SYS");
  std::string door = std::string(REELVAULT_BIN) + " --line " + c.options[0] + " --console " +
                     c.options[1] + " REELVAULT.CFG";
  Output o = RunProgram({"unshare", "-m", "sh", "-c",
                         "mount --bind /dev/null '" + file + "' || exit 99; cd '" +
                             dir.path.string() + "' && TERM=xterm exec " + door + " 2>&1"});
  if (o.status == 99) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(o.status, 1) << o.text;
  EXPECT_NE(o.text.find(c.message), std::string::npos) << o.text;
  EXPECT_EQ(o.text.find("Enter your selection"), std::string::npos) << o.text;
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, MissingLibrary,
    ::testing::Values(
        MissingCase{"Telnet", "libtelnet.so.2", "telnet_init", {"telnet", "none"},
                    "reelvault: telnet line: libtelnet.so.2 cannot be loaded (Debian package "
                    "libtelnet2): "},
        MissingCase{"Ncurses", "libncursesw.so.6", "newterm", {"stdio", "/dev/null"},
                    "libncursesw.so.6 cannot be loaded (Debian package libncursesw6): "},
        MissingCase{"Tinfo", "libtinfo.so.6", "tigetstr", {"stdio", "/dev/null"},
                    "libtinfo.so.6 cannot be loaded (Debian package libtinfo6): "}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

}  // namespace
