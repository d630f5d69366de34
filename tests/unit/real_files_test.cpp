// The door's file operations on the real backend, as the kernel sees them:
// fsync, rename, mkdtemp, unlink and unlinkat are wrapped here (this program's own definitions
// come before the C library's), so a flush that is left out shows even where
// the simulated DOS cannot see it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/posix/real_files.h"

namespace {

namespace fs = std::filesystem;

struct Event {
  std::string call;
  std::string path;  // what the descriptor names, or the rename's source
  std::string to;    // the rename's target
  std::string text;  // the file's bytes when it was flushed
  unsigned dirMode = 0;  // the mode of its directory then
};
std::vector<Event> g_events;
bool g_recording = false;
bool g_refuseMkdir = false;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  if (g_recording) {
    char buf[PATH_MAX] = {};
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    Event e{"fsync", n > 0 ? std::string(buf, static_cast<size_t>(n)) : "?", "", "", 0};
    struct stat st {};
    if (fs::is_regular_file(e.path)) {
      e.text = Slurp(e.path);
      if (stat(fs::path(e.path).parent_path().c_str(), &st) == 0) e.dirMode = st.st_mode & 07777;
    }
    g_events.push_back(e);
  }
  return Real<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
  if (g_recording) g_events.push_back({"rename", from, to, "", 0});
  return Real<int (*)(const char*, const char*)>("rename")(from, to);
}

// Run once, before the first removal of a file: what another user does
// meanwhile.
std::function<void()> g_beforeRemoval;
void BeforeRemoval() {
  if (auto hook = std::exchange(g_beforeRemoval, nullptr)) hook();
}

extern "C" int unlink(const char* path) {
  BeforeRemoval();
  return Real<int (*)(const char*)>("unlink")(path);
}

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
  BeforeRemoval();
  return Real<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

extern "C" char* mkdtemp(char* name) {
  if (g_recording && g_refuseMkdir) {
    errno = EACCES;
    return nullptr;
  }
  return Real<char* (*)(char*)>("mkdtemp")(name);
}

namespace {

class RealFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kestrel-files-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    dir = fs::canonical(dir).string();
    std::ofstream(dir + "/DOOR.SYS", std::ios::binary) << "the BBS's text\r\n";
    fs::permissions(dir + "/DOOR.SYS", fs::perms(0640));
    g_events.clear();
  }
  void TearDown() override {
    g_recording = g_refuseMkdir = false;
    g_beforeRemoval = nullptr;
    fs::remove_all(dir);
  }
  void Replace(const std::string& path, const std::string& bytes) {
    g_recording = true;
    platform::ReplaceFile(files, path, bytes);
    g_recording = false;
  }
  int IndexOf(const std::string& call, const std::string& path) const {
    for (size_t i = 0; i < g_events.size(); ++i)
      if (g_events[i].call == call && g_events[i].path == path) return static_cast<int>(i);
    return -1;
  }

  platform::RealFiles files;
  std::string dir;
};

TEST_F(RealFilesTest, TheNewTextIsOnTheDiskBeforeTheRenameAndTheDirectoryAfterIt) {
  Replace(dir + "/DOOR.SYS", "the door's text\r\n");
  EXPECT_EQ(Slurp(dir + "/DOOR.SYS"), "the door's text\r\n");
  EXPECT_EQ(fs::status(dir + "/DOOR.SYS").permissions(), fs::perms(0640));
  int renamed = -1;
  for (size_t i = 0; i < g_events.size(); ++i)
    if (g_events[i].call == "rename" && g_events[i].to == dir + "/DOOR.SYS") renamed = static_cast<int>(i);
  ASSERT_GE(renamed, 0) << "no rename onto the drop file";
  const std::string temp = g_events[renamed].path;
  int flushed = IndexOf("fsync", temp);
  ASSERT_GE(flushed, 0) << "the new text was never flushed";
  EXPECT_LT(flushed, renamed);
  EXPECT_EQ(g_events[flushed].text, "the door's text\r\n");
  // Nobody but the door's user can reach it while it is written.
  EXPECT_EQ(g_events[flushed].dirMode, 0700u);
  EXPECT_GT(IndexOf("fsync", dir), renamed) << "the directory was not flushed after the rename";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

TEST_F(RealFilesTest, WhereNothingCanBeMadeBesideItTheFileIsRewrittenInPlaceAndFlushed) {
  g_refuseMkdir = true;
  Replace(dir + "/DOOR.SYS", "a longer text of the door's\r\n");
  EXPECT_EQ(Slurp(dir + "/DOOR.SYS"), "a longer text of the door's\r\n");
  int flushed = IndexOf("fsync", dir + "/DOOR.SYS");
  ASSERT_GE(flushed, 0) << "the rewritten file was never flushed";
  EXPECT_EQ(g_events[flushed].text, "a longer text of the door's\r\n");
  for (const Event& e : g_events) EXPECT_NE(e.call, "rename");

  Replace(dir + "/DOOR.SYS", "short\r\n");
  EXPECT_EQ(Slurp(dir + "/DOOR.SYS"), "short\r\n");
}

TEST_F(RealFilesTest, ALinkIsFollowedAndKept) {
  fs::create_directory(dir + "/node1");
  fs::rename(dir + "/DOOR.SYS", dir + "/node1/DOOR.SYS");
  fs::create_symlink("node1/DOOR.SYS", dir + "/DOOR.SYS");
  Replace(dir + "/DOOR.SYS", "the door's text\r\n");
  EXPECT_TRUE(fs::is_symlink(dir + "/DOOR.SYS"));
  EXPECT_EQ(Slurp(dir + "/node1/DOOR.SYS"), "the door's text\r\n");
  EXPECT_GE(IndexOf("fsync", dir + "/node1"), 0);
}

// Pid of a process that has ended.
pid_t DeadPid() {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  return dead;
}

// Another user plants what looks like a dead door's leftovers and, once
// the clean-up has looked inside, swaps it for a link to a directory of the
// door user's: nothing there is removed.
TEST_F(RealFilesTest, ALeftoverSwappedForALinkDuringTheCleanUpLeadsItNowhere) {
  const std::string planted = dir + "/.DOOR.SYS.kestrel-" + std::to_string(DeadPid());
  fs::create_directory(planted);
  std::ofstream(planted + "/keep") << "planted";
  fs::create_directory(dir + "/elsewhere");
  std::ofstream(dir + "/elsewhere/keep") << "not the door's";
  g_beforeRemoval = [&] {
    fs::rename(planted, dir + "/moved");
    fs::create_directory_symlink(dir + "/elsewhere", planted);
  };
  platform::RemoveStaleReplacements(files, dir + "/DOOR.SYS");
  EXPECT_EQ(Slurp(dir + "/elsewhere/keep"), "not the door's");
}

// Names taken beforehand, as a pid's own would be: the work directory's
// name is none of them, and the write-back goes on.
TEST_F(RealFilesTest, WorkDirectoriesMadeBeforehandDoNotStopTheReplace) {
  for (const std::string& suffix : {std::string(), std::string("-")}) {
    const std::string taken = dir + "/.DOOR.SYS.kestrel-" + std::to_string(getpid()) + suffix;
    fs::create_directories(taken + "/not/empty");  // which no clean-up of ours removes
    fs::permissions(taken, fs::perms(0555));
  }
  Replace(dir + "/DOOR.SYS", "the door's text\r\n");
  EXPECT_EQ(Slurp(dir + "/DOOR.SYS"), "the door's text\r\n");
}

TEST_F(RealFilesTest, AStaleReplacementOfADeadDoorIsRemovedAndALiveOnesKept) {
  // A process that has ended, and this one.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  for (pid_t pid : {dead, getpid()}) {
    for (const char* unforeseen : {"", "-x7Qz2A"}) {  // as older doors and these name them
      std::string work = dir + "/.DOOR.SYS.kestrel-" + std::to_string(pid) + unforeseen;
      fs::create_directory(work);
      std::ofstream(work + "/DOOR.SYS") << "half a record";
    }
  }
  // One planted as a link to somewhere else: the link goes, not what it names.
  fs::create_directory(dir + "/elsewhere");
  std::ofstream(dir + "/elsewhere/keep") << "not the door's";
  fs::create_directory_symlink(dir + "/elsewhere", dir + "/.DOOR.SYS.kestrel-999999999");
  platform::RemoveStaleReplacements(files, dir + "/DOOR.SYS");
  EXPECT_FALSE(fs::exists(dir + "/.DOOR.SYS.kestrel-" + std::to_string(dead)));
  EXPECT_FALSE(fs::exists(dir + "/.DOOR.SYS.kestrel-" + std::to_string(dead) + "-x7Qz2A"));
  EXPECT_TRUE(fs::exists(dir + "/.DOOR.SYS.kestrel-" + std::to_string(getpid())));
  EXPECT_TRUE(fs::exists(dir + "/.DOOR.SYS.kestrel-" + std::to_string(getpid()) + "-x7Qz2A"));
  EXPECT_FALSE(fs::is_symlink(dir + "/.DOOR.SYS.kestrel-999999999"));
  EXPECT_EQ(Slurp(dir + "/elsewhere/keep"), "not the door's");
}

}  // namespace
