// The whole program from its configuration file: the door's own options,
// and a local call in the example installation from menu to restore.
#include <gtest/gtest.h>

#include <filesystem>

#include "kestrel/door.h"
#include "platform/options.h"
#include "reelvault_fixture.h"

namespace {

using reelvaulttest::ArchiveTest;
using Args = std::vector<std::string>;

const std::string kFramework = "DOOR.SYS\r\nTAPE BBS\r\nJOHN\r\nSMITH\r\n";

class EntryTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    // Cleared after the base SetUp, which has just filled these with a ready-made set. The values
    // checked after a run must then come from the run: the base sets the timeout to 240 too, so
    // without the 0 that check would prove nothing.
    reelvault::ArchiveOptions = {};
    kestrel::ProgramTitle.clear();
    kestrel::ProgramVersion.clear();
    kestrel::ConsoleState.KeyboardTimeout = 0;
    sim.dos.tail = "REELVAULT.CFG";
  }
  // The example installation's files, copied into the scratch directory.
  void InstallExample() {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(fs::path(EXAMPLES_DIR) / "bbs"))
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), fs::path(dir) / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
  }
  // The sysop's keyboard is the caller's on a local call.
  void Keys(const std::string& keys) {
    // typed_ is advanced before each press and kept between calls, so a second call carries on
    // where the first stopped: six keys take 0.5 to 3.0, and the next comes at 3.5.
    for (char c : keys) PressChar(c, typed_ += 0.5);
  }
  int RunDoor() {
    int code = kestrel::RunDoor(reelvault::RunArchiveDoor);
    sim.line.Drain();
    return code;
  }
};

// The program's name, version (the project's) and usage text are its own;
// the platform adds its options.
TEST(ReelvaultProgram, NameVersionAndUsage) {
  kestrel::DoorProgram door = reelvault::Program();
  platform::ProgramInfo info{door.name, door.version, door.about, door.configExample};
  EXPECT_EQ(platform::ParseArguments({"--version"}, info).exitMessage, "reelvault 4.1\n");
  std::string help = platform::ParseArguments({"--help"}, info).exitMessage;
  // rfind with position 0 can match only at the very start, so this tests a prefix and leaves the
  // rest of the help free to vary.
  EXPECT_EQ(help.rfind("Usage: reelvault [OPTION]... CONFIG\n"
                       "  or:  reelvault --line rlogin|rlogin-fd:N --server SERVER-CONFIG\n"
                       "  or:  reelvault --spy SOCKET|DIR\n"
                       "A BBS door: callers browse the catalogues of archived tape volumes and ask\n"
                       "for files to be restored.\n\n"
                       "CONFIG is the path of the door's configuration file, as a DOS path\n"
                       "(C:\\BBS\\REEL.CFG) or a host path;",
                       0),
            0u)
      << help;
  EXPECT_NE(help.find("--line stdio"), std::string::npos);
  EXPECT_TRUE(door.filesDir.empty()) << "its files are in the working directory";
}

TEST_F(EntryTest, ExampleInstallationLocalCallBrowsesAndRestores) {
  InstallExample();
  Keys("2" "1\r" "\r" "q\r");                // volume 1's catalogue, then back
  Keys("3" "1\r" "y" "tetris.doc\r" "R\r");  // a restore from volume 1
  std::string noticeShown;
  // The hook takes its copy while the script is being run, because later output may change the
  // row.
  sim.dos.onRun = [&](const Args&) {
    noticeShown = ScreenRow(2);
    return 0;
  };
  ASSERT_EQ(RunDoor(), 0);

  EXPECT_EQ(kestrel::ProgramTitle, "Reelvault");
  EXPECT_EQ(kestrel::ProgramVersion, " Ver 4.1");
  EXPECT_EQ(kestrel::ConsoleState.KeyboardTimeout, 240);
  EXPECT_EQ(reelvault::PortArgument, "0");
  ASSERT_EQ(sim.dos.runs.size(), 1u);
  EXPECT_EQ(sim.dos.runs[0], (Args{"REEL_41.BAT", "0", "1", "tetris.doc"}));
  const std::string log = ReadFile("log.inf");
  EXPECT_EQ(log.rfind("JOHN SMITH Restored tetris.doc  vol# 1 on ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // POST.MSG on the PC screen while the script runs.
  EXPECT_NE(noticeShown.find("Your restore request is on its way."), std::string::npos)
      << noticeShown;
  EXPECT_TRUE(Sent().empty());  // a local call sends nothing
}

struct OptionCase {
  const char* name;
  std::string items;  // the configuration file after its four lines
  reelvault::ArchiveOptionsData want;
  bool log, askVolume, whole, wildcards;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionCases : public EntryTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionCases, ReadAs) {
  const OptionCase& c = GetParam();
  // Copied first: the copy overwrites, and would put the example's configuration back over the one
  // written next.
  InstallExample();
  WriteFile("REELVAULT.CFG", kFramework + c.items);
  Keys("4");
  ASSERT_EQ(RunDoor(), 0);
  const reelvault::ArchiveOptionsData& got = reelvault::ArchiveOptions;
  EXPECT_EQ(got.logRestores, c.want.logRestores);
  EXPECT_EQ(got.askVolume, c.want.askVolume);
  EXPECT_EQ(got.wholeVolume, c.want.wholeVolume);
  EXPECT_EQ(got.fileCount, c.want.fileCount);
  EXPECT_EQ(got.allowWildcards, c.want.allowWildcards);
  EXPECT_EQ(reelvault::LogRestoresOn(), c.log);
  EXPECT_EQ(reelvault::AskVolumeOn(), c.askVolume);
  EXPECT_EQ(reelvault::WholeVolumeOn(), c.whole);
  EXPECT_EQ(reelvault::WildcardsAllowed(), c.wildcards);
}

// In these cases a lone Y or y turns an option on, while "yes" leaves wildcards off. An empty
// field leaves the volume question on and the other three off. Commas and line ends both part the
// items, so Y,N then N,7 then Y is five of them, and the quoted "Y,N" is one item that does not
// count as a yes.
INSTANTIATE_TEST_SUITE_P(
    Entry, OptionCases,
    ::testing::Values(
        OptionCase{"OneLine", "Y,N,Y,3,Y\r\n", {"Y", "N", "Y", 3, "Y"}, true, false, true, true},
        OptionCase{"LineEachAnyCase", "y\r\nn\r\nNO\r\n 5\r\nyes\r\n", {"y", "n", "NO", 5, "yes"},
                   true, false, false, false},
        OptionCase{"QuotesAndBlanks", "  \"Y\", \"n\" ,N , 7 ,\"y\"\r\n", {"Y", "n", "N", 7, "y"},
                   true, false, false, true},
        OptionCase{"EmptyFieldsGiveDefaults", ",,,2,\r\n", {"", "", "", 2, ""}, false, true, false,
                   false},
        OptionCase{"SplitOverLines", "Y,N\r\nN,7\r\nY", {"Y", "N", "N", 7, "Y"}, true, false, false,
                   true},
        OptionCase{"QuotedComma", "\"Y,N\",Y,Y,1,N\r\n", {"Y,N", "Y", "Y", 1, "N"}, false, true,
                   true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryTest, TooFewItemsEndInTheErrorTrap) {
  InstallExample();
  WriteFile("REELVAULT.CFG", kFramework + "Y,N\r\n");
  ASSERT_EQ(RunDoor(), 0);
  EXPECT_EQ(ReadFile("KESTREL.ERR").rfind("Kestrel: ERROR #  62  in Line 6  ON ", 0), 0u)
      << ReadFile("KESTREL.ERR");
  EXPECT_TRUE(sim.dos.runs.empty());
}

TEST_F(EntryTest, FileCountTooLargeIsAnOverflow) {
  InstallExample();
  // 40000 is above 32767, the most a signed 16-bit count can hold.
  WriteFile("REELVAULT.CFG", kFramework + "Y,Y,N,40000,N\r\n");
  ASSERT_EQ(RunDoor(), 0);
  EXPECT_EQ(ReadFile("KESTREL.ERR").rfind("Kestrel: ERROR #  6  in Line 5  ON ", 0), 0u)
      << ReadFile("KESTREL.ERR");
}

}  // namespace
