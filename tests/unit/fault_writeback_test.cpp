// The drop file's write-back, broken at every step: the process killed
// before each file call of the replacement, or that call failing, on the
// simulated DOS. The BBS then finds its own file or the door's complete one,
// never a mix or a cut file; a failure takes the error trap and leaves no
// stray file behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/door.h"
#include "kestrel/host.h"
#include "kestrel/testkit/door_test.h"

namespace {

using platform::FileCall;

const FileCall kSteps[] = {FileCall::Create, FileCall::Write, FileCall::SetMode,
                           FileCall::Flush,  FileCall::Close, FileCall::Rename};

struct Format {
  const char* fixture;  // in the drop-file fixtures
  const char* name;     // as the configuration names it
};
const Format kFormats[] = {{"DOOR.SYS", "DOOR.SYS"},         {"CALLINFO.BBS", "CALLINFO.BBS"},
                           {"CHAIN.TXT", "CHAIN.TXT"},       {"DORINFO1.DEF", "DORINFO1.DEF"},
                           {"SFDOORS.DAT", "SFDOORS.DAT"}};

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/dropfiles/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class WriteBackFault : public kestrel::testkit::DoorTest {
 protected:
  void Lay(const Format& f) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e);
    WriteFile("DOOR.CFG", std::string(f.name) + "\r\nTape BBS\r\nJohn\r\nSmith\r\n");
    WriteFile(f.name, Fixture(f.fixture));
    sim.dos.tail = "DOOR.CFG";
  }
  // Start-up and the exit without a farewell, as a lost carrier ends a call;
  // from the exit on, `fault` is asked before each call on the replace's
  // temporary file.
  int Call(const Format& f, std::function<int(FileCall)> fault = nullptr) {
    kestrel::ResetDoorState();
    sim.dos.files.Reset();
    const std::string temporary = "/." + std::string(f.name) + ".";
    int code = kestrel::RunDoor([&] {
      kestrel::StartDoor();
      if (fault)
        sim.dos.files.before = [&](FileCall call, const std::string& path) {
          return path.find(temporary) != std::string::npos ? fault(call) : 0;
        };
      kestrel::ExitDoor("N");
    });
    sim.dos.files.before = nullptr;
    return code;
  }
  // Files in the directory besides the drop file and the configuration.
  std::vector<std::string> Others(const Format& f) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n != f.name && n != "DOOR.CFG" && n != "KESTREL.ERR") names.push_back(n);
    }
    return names;
  }
  // The door's complete write-back of the fixture.
  std::string Written(const Format& f) {
    Lay(f);
    EXPECT_EQ(Call(f), 0);
    return ReadFile(f.name);
  }
};

TEST_F(WriteBackFault, KilledBeforeEachStepTheBbsFindsItsOwnFile) {
  for (const Format& f : kFormats) {
    const std::string bbs = Fixture(f.fixture);
    // Not killed, the door's complete file replaces the BBS's.
    ASSERT_NE(Written(f), bbs) << f.name << ": the exit changes nothing to tell apart";
    for (FileCall step : kSteps) {
      SCOPED_TRACE(std::string(f.name) + ", killed before " + platform::NameOf(step));
      Lay(f);
      std::fflush(nullptr);
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        Call(f, [step](FileCall call) {
          if (call == step) ::kill(::getpid(), SIGKILL);
          return 0;
        });
        ::_exit(3);  // not killed: the step never came
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      EXPECT_EQ(ReadFile(f.name), bbs);
    }
  }
}

TEST_F(WriteBackFault, AFailingStepKeepsTheBbsFileAndEndsInTheErrorTrap) {
  struct Failure {
    int err;
    const char* number;  // as KESTREL.ERR writes it
    const char* text;    // as the PC screen shows it
  };
  const Failure kFailures[] = {{ENOSPC, "#  61 ", "Disk full  Aborting......."},
                               {EIO, "#  57 ", "Device I/O Error  Aborting......."},
                               {EROFS, "#  70 ", "Permission denied  Aborting......."}};
  for (const Format& f : kFormats) {
    const std::string bbs = Fixture(f.fixture);
    for (FileCall step : kSteps) {
      for (const Failure& fail : kFailures) {
        SCOPED_TRACE(std::string(f.name) + ", " + platform::NameOf(step) + " fails with " +
                     std::strerror(fail.err));
        Lay(f);
        sim.screen.Clear();
        EXPECT_EQ(Call(f, [&](FileCall call) { return call == step ? fail.err : 0; }), 0);
        EXPECT_EQ(ReadFile(f.name), bbs);
        EXPECT_TRUE(Others(f).empty()) << "left behind: " << Others(f)[0];
        std::string err = ReadFile("KESTREL.ERR");
        EXPECT_EQ(err.rfind(std::string("Kestrel: ERROR ") + fail.number, 0), 0u) << err;
        bool shown = false;
        for (int r = 1; r <= 25; ++r) shown |= ScreenRow(r).find(fail.text) != std::string::npos;
        EXPECT_TRUE(shown) << fail.text;
      }
    }
  }
}

}  // namespace
