// Whole calls of the reelvault program: the caller on a pseudo-terminal
// (--line stdio), no sysop's screen, the door's clock running ten times as
// fast so that its waits and its minutes pass quickly.
#include <regex>

#include "e2e/e2e_support.h"
#include "support/record.h"

namespace {

using namespace e2e;

// GoogleTest builds a new fixture object for each test, so each call runs in a BBS directory of
// its own and may change or delete files there freely.
class DoorCall : public ::testing::Test {
 protected:
  // A skip or a fatal failure here keeps the test body from running, so the bodies use the
  // directory without checking it again.
  void SetUp() override {
    if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    MakeRemote(dir.path / "DOOR.SYS");
  }
  // Drive C: is mapped to the scratch directory, so a DOS path in the configuration such as
  // C:\PCB\PCBOARD.SYS means PCB/PCBOARD.SYS below it.
  std::vector<std::string> Args(const std::string& cfg = "REELVAULT.CFG") const {
    return {"--line", "stdio", "--console", "none", "--drive", "C=" + dir.path.string(), cfg};
  }
  // A function that returns a value cannot use ASSERT, so a wrong line count is only noted. The
  // list is then padded to at least `count` lines, which keeps a caller's index below that count
  // valid.
  std::vector<std::string> DropLines(const std::string& name, size_t count) const {
    bool crlf = false;
    std::vector<std::string> lines = CrLfLines(ReadFile(dir.path / name), &crlf);
    EXPECT_TRUE(crlf) << name << " has a line without CR LF";
    EXPECT_EQ(lines.size(), count) << name;
    lines.resize(std::max(lines.size(), count));
    return lines;
  }

  // From the title screen, menu 3: volume 1's CHESS.TXT asked for and the
  // request sent.
  static void RequestChessRestore(PtyDoor& door) {
  // ASSERT returns from this helper alone, not from the test that called it. Callers therefore
  // wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on with a door that never reached the
  // prompt.
  ASSERT_TRUE(door.AnswerProbe()) << door.Out();
  ASSERT_TRUE(door.Await("Enter your selection ")) << door.Out();
  door.Send("3");
  ASSERT_TRUE(door.Await(" of Files or <Q>uit >")) << door.Out();
  door.Send("1\r");
  ASSERT_TRUE(door.Await(" (Y/N)> ")) << door.Out();
  door.Send("Y");
  ASSERT_TRUE(door.Await("or enter Filename ")) << door.Out();
  door.Send("CHESS.TXT\r");
  ASSERT_TRUE(door.Await("or enter Filename ")) << door.Out();
  door.Send("R\r");
  }

  ScratchDir dir{"call"};
};

// The minutes are told by bracketing the call: it starts before fake second 60 and ends before
// 120, so exactly one minute boundary lies inside and 60 becomes 59. At tenfold speed the wait
// takes about six real seconds.
TEST_F(DoorCall, TitleScreenThenLeavingWritesTheMinutesLeftBack) {
  PtyDoor door(dir.path, Args());
  ASSERT_TRUE(door.AnswerProbe()) << door.Out();
  ASSERT_TRUE(door.StartedInFirstMinute()) << "the door took too long to start to tell its minutes";
  // The menu prompt, as an ANSI colour caller gets it.
  ASSERT_TRUE(door.Await("\x1b[20;23f\x1b[1;33;40mEnter your selection \x1b[1;32;40m1,2,3 or 4"
                         "\x1b[0m\x1b[1;33;40m ? "))
      << door.Out();
  const std::string& out = door.Out();
  EXPECT_NE(out.find("\x1b[1;37;40m\x1b[2J"), std::string::npos);
  // The bar starts at row 5, column 9 and is 26 + 8 + 27 = 61 cells wide, so it ends in column 69.
  EXPECT_NE(out.find("\x1b[5;9f\x1b[0;34;46m" + std::string(26, ' ') + " Ver 4.1" +
                     std::string(27, ' ')),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[18;21f\x1b[1;34;40m   \x1b[1;33;40m(4)\x1b[0m\x1b[1;34;40m Quit back "
                     "to the bbs         "),
            std::string::npos);
  // Inside the frame, from column 23.
  EXPECT_EQ(door.Screen().Row(20).rfind("\u2502" + std::string(21, ' ') + "Enter your selection 1,2,3 or 4 ? ", 0), 0u)
      << door.Screen().Row(20);

  ASSERT_TRUE(door.AwaitFakeSecond(61));  // one minute boundary passed
  door.Send("4");
  EXPECT_TRUE(door.Await("Looking for the bbs??"));
  EXPECT_TRUE(door.Await(" Found It, "));
  EXPECT_TRUE(door.Await("Thank you for using "));
  EXPECT_EQ(door.Exit(), 0);
  // Checked before the drop file is read: a second boundary would leave 58, and a slow machine
  // should fail with this message rather than with a wrong count.
  ASSERT_TRUE(door.EndedBefore(120)) << "the call took too long to tell its minutes";

  std::vector<std::string> lines = DropLines("DOOR.SYS", 52);
  EXPECT_EQ(lines[0], "COM1:");
  EXPECT_EQ(lines[17], "3600") << "seconds left stay as the BBS wrote them";
  EXPECT_EQ(lines[18], "59") << "60 minutes at the start, one passed";
  EXPECT_EQ(lines[9], "JOHN SMITH");
}

// A local login: a whole call while the drop file the configuration names
// is not there, and none written at the end.
TEST_F(DoorCall, LocalLoginRunsAWholeCallWithNoDropFile) {
  // The fixture has already laid a drop file, so it must go before the door starts. Its absence at
  // the end then shows that the call did not write one.
  fs::remove(dir.path / "DOOR.SYS");
  PtyDoor door(dir.path, {"--local", "JANE DOE", "--line", "stdio", "--console", "none",
                          "REELVAULT.CFG"});
  ASSERT_TRUE(door.AnswerProbe()) << door.Out();
  ASSERT_TRUE(door.AwaitScreen("Enter your selection 1,2,3 or 4 ?")) << door.Out();
  door.Send("4");
  EXPECT_TRUE(door.Await("Thank you for using "));
  EXPECT_EQ(door.Exit(), 0);
  EXPECT_FALSE(fs::exists(dir.path / "DOOR.SYS"));
  EXPECT_FALSE(fs::exists(dir.path / "KESTREL.ERR")) << ReadFile(dir.path / "KESTREL.ERR");
}

TEST_F(DoorCall, LostCarrierWritesTheDropFileBack) {
  PtyDoor door(dir.path, Args());
  ASSERT_TRUE(door.AnswerProbe()) << door.Out();
  ASSERT_TRUE(door.Await("Enter your selection ")) << door.Out();
  door.HangUp();
  EXPECT_EQ(door.Exit(), 0);
  // Unlike the menu test, the whole call must fit before the first minute boundary, so the 60
  // minutes come back unreduced. The end is known only once the door has exited, hence the check
  // after Exit.
  ASSERT_TRUE(door.StartedInFirstMinute() && door.EndedBefore(60)) << "too slow to tell its minutes";
  std::vector<std::string> lines = DropLines("DOOR.SYS", 52);
  EXPECT_EQ(lines[18], "60");
  EXPECT_EQ(lines[9], "JOHN SMITH");
  EXPECT_EQ(lines[51], "0");
}

TEST_F(DoorCall, MissingConfigurationFileIsLoggedAndNoDropFileTouched) {
  std::string before = ReadFile(dir.path / "DOOR.SYS");
  // The time stamp is kept besides the contents because rewriting the file with the same bytes
  // would pass a comparison of contents alone.
  auto stamp = fs::last_write_time(dir.path / "DOOR.SYS");
  PtyDoor door(dir.path, Args("NOSUCH.CFG"));
  EXPECT_EQ(door.Exit(), 0);
  EXPECT_EQ(door.Out(), "") << "nothing goes to the caller";

  bool crlf = false;
  std::vector<std::string> log = CrLfLines(ReadFile(dir.path / "KESTREL.ERR"), &crlf);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(crlf);
  // The minute may be 00 or 01, which gives the door 120 fake seconds, about 12 real ones, to
  // start and fail.
  EXPECT_TRUE(std::regex_match(
      log[0], std::regex("Kestrel: ERROR #  53  in Line 0  ON 12-23-2026 AT 10:0[01]:[0-5][0-9]")))
      << log[0];
  EXPECT_EQ(ReadFile(dir.path / "DOOR.SYS"), before);
  EXPECT_EQ(fs::last_write_time(dir.path / "DOOR.SYS"), stamp);
}

// The caller's terminal is the door's controlling terminal, as when a BBS
// runs a native door: the restore script has a session of its own and
// cannot reach that terminal (a program prompting on /dev/tty would take
// the caller's keys).
TEST_F(DoorCall, RestoreScriptCannotReachTheCallersTerminal) {
  // If /dev/tty cannot be opened, the shell does not run the echo and $? is not 0. Field 6 of
  // /proc/PID/stat is the session id; cutting at spaces works because the shell's name, field 2,
  // holds none.
  WriteFile(dir.path / "REEL_41.BAT",
            "echo FROM-THE-SCRIPT >/dev/tty 2>/dev/null; echo $? > tty.status\n"
            "cut -d' ' -f6 /proc/$$/stat > session\n");
  PtyDoor door(dir.path, Args());
  ASSERT_NO_FATAL_FAILURE(RequestChessRestore(door));
  EXPECT_TRUE(door.Await("Looking for the bbs??")) << door.Out();
  // A session's id is the pid of its leader, so this pid can be compared directly with the session
  // number the script wrote.
  const pid_t doorSession = door.Pid();  // forkpty made it a session's leader
  EXPECT_EQ(door.Exit(), 0);

  EXPECT_EQ(door.Out().find("FROM-THE-SCRIPT"), std::string::npos) << "the script reached the caller";
  EXPECT_NE(ReadFile(dir.path / "tty.status"), "0\n") << "the script opened a /dev/tty";
  std::string session = ReadFile(dir.path / "session");
  // This proves that the script ran at all, without which the checks above would say little. It
  // also guards std::stol, which throws on an empty string.
  ASSERT_FALSE(session.empty());
  EXPECT_NE(std::stol(session), static_cast<long>(doorSession));
}

// A catalogue of 256 MiB with no line end: shown a page of pieces at a
// time, in little memory, and the call goes on.
TEST_F(DoorCall, ACatalogueWithNoLineEndIsShownInLittleMemory) {
  {
    // The temporary stream creates the empty file and closes it at once; resize_file needs a file
    // that exists.
    std::ofstream(dir.path / "99");
  }
  fs::resize_file(dir.path / "99", std::uintmax_t{256} << 20);  // a hole: no disk is used
  PtyDoor door(dir.path, Args());
  ASSERT_TRUE(door.AnswerProbe()) << door.Out();
  ASSERT_TRUE(door.Await("Enter your selection ")) << door.Out();
  door.Send("2");
  ASSERT_TRUE(door.Await(" Number To View? or < Q > to Quit? >")) << door.Out();
  door.Send("99\r");
  ASSERT_TRUE(door.Await("to Exit")) << "no page prompt";
  // VmHWM is the highest resident size so far, so memory taken and given back before the prompt
  // counts too. It has to be read while the door still runs.
  long peak = ProcStatusKb(door.Pid(), "VmHWM");
  // Without a lower bound, a reading of 0 would pass the limit below.
  ASSERT_GT(peak, 0);
  // 32 * 1024 kB is 32 MiB, an eighth of the catalogue, so a door holding the whole file in memory
  // cannot pass.
  EXPECT_LT(peak, 32 * 1024) << "peak " << peak << " kB";
  door.Send("E");
  ASSERT_TRUE(door.Await("to Continue"));
  door.Send("\r");
  ASSERT_TRUE(door.Await(" Number To View? or < Q > to Quit? >"));
  door.Send("q\r");
  ASSERT_TRUE(door.Await("Enter your selection "));
  door.Send("4");
  EXPECT_EQ(door.Exit(), 0);
  EXPECT_FALSE(fs::exists(dir.path / "KESTREL.ERR"));
  EXPECT_EQ(DropLines("DOOR.SYS", 52)[9], "JOHN SMITH");
}

// Menu 3 to the end: the request is logged, the example's script restores
// the file from its tape archive, the call ends.
TEST_F(DoorCall, RestoreRunsTheScriptAndLogsTheRequest) {
  PtyDoor door(dir.path, Args());
  ASSERT_NO_FATAL_FAILURE(RequestChessRestore(door));
  EXPECT_TRUE(door.Await("Your restore request is on its way.")) << door.Out();
  EXPECT_TRUE(door.Await("Looking for the bbs??")) << door.Out();
  EXPECT_EQ(door.Exit(), 0);

  EXPECT_EQ(ReadFile(dir.path / "download" / "CHESS.TXT"),
            ReadFile(fs::path(EXAMPLES_DIR) / "bbs" / "tapes" / "src" / "VOL1" / "CHESS.TXT"));
  // Only the file asked for may come out of the archive, not its neighbours.
  EXPECT_FALSE(fs::exists(dir.path / "download" / "TETRIS.DOC"));
  bool crlf = false;
  std::vector<std::string> log = CrLfLines(ReadFile(dir.path / "log.inf"), &crlf);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(crlf);
  EXPECT_TRUE(std::regex_match(
      log[0], std::regex("JOHN SMITH Restored CHESS\\.TXT  vol# 1 on 12-23-2026 10:0[01]:[0-5][0-9]")))
      << log[0];
  EXPECT_EQ(door.Out().find("REEL_41"), std::string::npos) << "the script's words reached the caller";
}

// ---------------------------------------------------------------- the formats written back

using testsupport::Record;

// Reads a little-endian signed 16-bit number: bytes 2C 00 give 44. The casts to uint8_t stop a
// byte of 0x80 or more from spreading its sign over the high byte. The value for a short file lies
// outside the 16-bit range, so it can never equal an expected number.
int Int16At(const std::string& bytes, size_t at) {
  if (bytes.size() < at + 2) return -99999;
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                              static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// A PCBoard node: PCBOARD.SYS (a remote caller at 2400 with 45 minutes),
// PCBOARD.DAT naming the user file, the user file with record 17.
void LayPcboard(const fs::path& dir) {
  // The files must agree with each other: the 17 at offset 23 selects the user record filled
  // below, and 590 is the minute of the day for the 09:50 at offset 56. The 45 at offset 109 is
  // what the checks expect back as 44.
  fs::create_directories(dir / "PCB");
  Record sys(128);
  sys.Chars(0, 2, "-1").Chars(2, 2, " 0").Chars(4, 2, " 0").Chars(6, 2, " 0");
  sys.Chars(8, 1, " ").Chars(9, 2, " 0").Chars(11, 1, "Y").Chars(12, 1, " ");
  sys.Chars(13, 5, "19200").Chars(18, 5, " 2400").Int16(23, 17).Chars(25, 15, "JOHN");
  sys.Chars(40, 12, "SECRET").Int16(52, 590).Int16(54, 10).Chars(56, 5, "09:50");
  sys.Int16(61, 60).Int16(63, 2048).Chars(84, 25, "JOHN DOE").Int16(109, 45).Byte(111, 1);
  sys.Chars(125, 1, "1");
  WriteFile(dir / "PCB" / "PCBOARD.SYS", sys.bytes);
  std::vector<std::string> dat;
  for (int i = 1; i <= 90; ++i) dat.push_back(i == 29 ? "C:\\PCB\\USERS" : "LINE " + std::to_string(i));
  WriteFile(dir / "PCB" / "PCBOARD.DAT", JoinCrLf(dat));
  std::string users;
  // Records count from 1 and are 400 bytes long, so record 17 starts at byte 6400. The blank ones
  // before it are needed to put it there.
  for (int i = 1; i <= 20; ++i) {
    Record r(400);
    if (i == 17) {
      r.Chars(25, 24, "SPRINGFIELD, IL").Chars(87, 6, "950115").Byte(107, 110).Int16(108, 42);
      r.Byte(110, 23).Int16(183, 30).Chars(185, 6, "991231");
    }
    users += r.bytes;
  }
  WriteFile(dir / "PCB" / "USERS", users);
}

void LayUsersSys(const fs::path& dir) {
  // The PCBoard files are laid as well because this format's check expects the minutes in
  // PCBOARD.SYS to be updated along with USERS.SYS. Byte 39 starts at 0, so the 1 found later must
  // come from the door.
  LayPcboard(dir);
  Record r(258);
  r.Byte(39, 0).Chars(40, 26, "JOHN DOE", '\0').Chars(66, 25, "SPRINGFIELD", '\0');
  r.Chars(91, 13, "SECRET", '\0').Int16(145, 100).Int16(147, 42).Byte(149, 23);
  r.Int16(220, 30);
  WriteFile(dir / "PCB" / "USERS.SYS", r.bytes);
}

// Overwriting is needed for DOOR.SYS, which the fixture has already laid with 60 minutes; without
// the option copy_file fails on an existing file.
void LayFixture(const fs::path& dir, const std::string& name) {
  fs::copy_file(fs::path(FIXTURES_DIR) / "dropfiles" / name, dir / name,
                fs::copy_options::overwrite_existing);
}

// One row of the table: `lay` puts the files in place before the door starts, and `check` reads
// them after it has ended.
struct Format {
  const char* name;
  const char* dropPath;  // line 1 of the configuration
  std::function<void(const fs::path&)> lay;
  bool leaves;  // ends with menu 4, else the caller hangs up; both write the file back
  std::function<void(const fs::path&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Format.
// Without it a failing row is printed as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// Does the work of DropLines for the table's checks, which are plain lambdas with no fixture to
// call.
std::vector<std::string> Lines(const fs::path& file, size_t count) {
  bool crlf = false;
  std::vector<std::string> lines = CrLfLines(ReadFile(file), &crlf);
  EXPECT_TRUE(crlf) << file;
  EXPECT_EQ(lines.size(), count) << file;
  lines.resize(std::max(lines.size(), count));
  return lines;
}

// Every call starts with 45 minutes left (59 for CHAIN.TXT) and lasts one
// minute boundary, so each file comes back with one minute less.
const Format kFormats[] = {
    {"PcboardSys", "C:\\PCB\\PCBOARD.SYS", LayPcboard, true,
     [](const fs::path& dir) {
       std::string sys = ReadFile(dir / "PCB" / "PCBOARD.SYS");
       EXPECT_EQ(sys.size(), 128u);
       EXPECT_EQ(Int16At(sys, 109), 44);
       EXPECT_EQ(sys.substr(84, 8), "JOHN DOE");
     }},
    {"UsersSys", "C:\\PCB\\USERS.SYS", LayUsersSys, false,
     [](const fs::path& dir) {
       EXPECT_EQ(Int16At(ReadFile(dir / "PCB" / "PCBOARD.SYS"), 109), 44);
       std::string users = ReadFile(dir / "PCB" / "USERS.SYS");
       ASSERT_EQ(users.size(), 258u);
       EXPECT_EQ(users[39], 1) << "the updated marker";
       EXPECT_EQ(Int16At(users, 220), 31) << "30 minutes earlier today and one in the door";
     }},
    {"DoorSys", "C:\\DOOR.SYS", [](const fs::path& d) { LayFixture(d, "DOOR.SYS"); }, false,
     [](const fs::path& dir) {
       std::vector<std::string> l = Lines(dir / "DOOR.SYS", 52);
       EXPECT_EQ(l[18], "44");
       // The seconds stay at 45 * 60 = 2700, as the BBS wrote them. CHAIN.TXT differs: its 59
       // minutes are kept as 3540 seconds and come back as 3480.
       EXPECT_EQ(l[17], "2700");
     }},
    {"CallinfoBbs", "C:\\CALLINFO.BBS", [](const fs::path& d) { LayFixture(d, "CALLINFO.BBS"); },
     true, [](const fs::path& dir) { EXPECT_EQ(Lines(dir / "CALLINFO.BBS", 36)[4], "44"); }},
    {"ChainTxt", "C:\\CHAIN.TXT", [](const fs::path& d) { LayFixture(d, "CHAIN.TXT"); }, false,
     [](const fs::path& dir) { EXPECT_EQ(Lines(dir / "CHAIN.TXT", 30)[15], " 3480"); }},
    {"Dorinfo1Def", "C:\\DORINFO1.DEF", [](const fs::path& d) { LayFixture(d, "DORINFO1.DEF"); },
     true, [](const fs::path& dir) { EXPECT_EQ(Lines(dir / "DORINFO1.DEF", 12)[11], " 44"); }},
    {"SfdoorsDat", "C:\\SFDOORS.DAT", [](const fs::path& d) { LayFixture(d, "SFDOORS.DAT"); },
     false, [](const fs::path& dir) { EXPECT_EQ(Lines(dir / "SFDOORS.DAT", 32)[6], "44"); }},
    {"ExitinfoBbs", "C:\\EXITINFO.BBS", [](const fs::path& d) { LayFixture(d, "EXITINFO.BBS"); },
     true,
     [](const fs::path& dir) {
       std::string exitInfo = ReadFile(dir / "EXITINFO.BBS");
       // A changed size would mean that the fixed offsets below no longer point at the same
       // fields.
       ASSERT_EQ(exitInfo.size(), 2363u);
       EXPECT_EQ(Int16At(exitInfo, 1293), 44) << "the minutes left";
       EXPECT_EQ(Int16At(exitInfo, 241 + 480), 31) << "30 minutes before, one in the door";
     }},
    {"TribbsSys", "C:\\TRIBBS.SYS", [](const fs::path& d) { LayFixture(d, "TRIBBS.SYS"); }, false,
     [](const fs::path& dir) { EXPECT_EQ(Lines(dir / "TRIBBS.SYS", 20)[6], "44"); }},
};

// DoorCall is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class DropFormat : public DoorCall, public ::testing::WithParamInterface<Format> {};

TEST_P(DropFormat, CallComesBackWithTheMinutesLeft) {
  const Format& f = GetParam();
  // The files are laid first and the configuration is then pointed at them, both before the door
  // starts and reads them.
  f.lay(dir.path);
  NameDropFile(dir.path / "REELVAULT.CFG", f.dropPath);

  PtyDoor door(dir.path, Args());
  ASSERT_TRUE(door.AnswerProbe()) << door.Out();
  ASSERT_TRUE(door.StartedInFirstMinute()) << "the door took too long to start to tell its minutes";
  ASSERT_TRUE(door.Await("Enter your selection ")) << door.Out();
  ASSERT_TRUE(door.AwaitFakeSecond(61));
  // With the minute boundary passed, the call goes through the help screen and back to the menu,
  // so rows that hang up and rows that leave both end from the same prompt.
  door.Send("1");
  ASSERT_TRUE(door.Await("How to use the ")) << door.Out();
  ASSERT_TRUE(door.Await("Press <")) << door.Out();
  door.Send("\r");
  ASSERT_TRUE(door.Await("Enter your selection ")) << door.Out();
  if (f.leaves) {
    door.Send("4");
    EXPECT_TRUE(door.Await("Thank you for using ")) << door.Out();
  } else {
    door.HangUp();
  }
  EXPECT_EQ(door.Exit(), 0);
  ASSERT_TRUE(door.EndedBefore(120)) << "the call took too long to tell its minutes";
  f.check(dir.path);
}

// The row's name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DropFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& i) { return i.param.name; });

}  // namespace
