// A door on the kit whose failure escapes its error trap: std::terminate
// says on standard error what it can, then the door aborts, as the C++
// runtime's own handler would have it.
#include <sys/resource.h>

#include "e2e/e2e_support.h"

namespace {

using namespace e2e;

struct Ending {
  int signal = 0;  // the signal that ended it, 0 for an exit
  std::string errors;
};

Ending RunFailingDoor(const std::string& how) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(err[1], 2);
    setenv("FAILING_DOOR", how.c_str(), 1);
    // No core file left behind by the abort.
    struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    execl(FAILING_DOOR_BIN, FAILING_DOOR_BIN, "--console", "none", "DOOR.CFG",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  Ending e;
  e.errors = ReadToEnd(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return e;
}

TEST(Terminate, SaysWhatItCanThenAborts) {
  struct Case {
    const char* how;
    std::vector<std::string> lines;  // what standard error holds, each a prefix of its line
  };
  const Case cases[] = {
      {"noexcept",
       {"terminate called after throwing an instance of '", "  what():  the door's own failure"}},
      {"escape", {"terminate called after throwing "}},
      {"terminate", {"terminate called without an active exception"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Ending e = RunFailingDoor(c.how);
    EXPECT_EQ(e.signal, SIGABRT) << e.errors;
    std::istringstream in(e.errors);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    ASSERT_EQ(got.size(), c.lines.size()) << e.errors;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].rfind(c.lines[i], 0), 0u) << e.errors;
  }
}

}  // namespace
