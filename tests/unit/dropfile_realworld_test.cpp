// Drop files as BBS packages write them: real ones from public repositories
// and ones modelled on the packages in use today (COM0 for telnet calls,
// fast speeds, four-digit years, "unlimited" numbers, trailing blanks,
// extra lines, LF line ends). Each starts the door and comes back with the
// BBS's own lines, or is refused with its format's error.
#include <filesystem>
#include <map>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"

using namespace kestrel;
using namespace droptest;

namespace {

using Changes = std::map<int, std::string>;

struct Sample {
  const char* name;
  std::string bytes;     // the file as the BBS wrote it
  std::string dropName;  // the name the drop file goes by
  bool trimmed;          // the format keeps its lines trimmed (DOOR.SYS)
  size_t linesBack;      // how many lines the writer gives back
  Changes changes;       // lines the write-back changes, by the format's rules
  std::string baud;
  int port;
};

class RealWorldTest : public DropFileTest {
 protected:
  // Reads the sample, runs the accounting as start-up does and writes it
  // back; the result must be the BBS's lines with only the changes listed.
  void ExpectRoundTrip(const Sample& s) {
    SCOPED_TRACE(s.name);
    Fresh();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Drop(s.dropName, s.bytes);
    bool chosen = false;
    ASSERT_EQ(Run([&] { chosen = ReadDropFile(); }).Describe(), "returned");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(call->CallerRecord.BaudRate, s.baud);
    EXPECT_EQ(call->CallerRecord.ComPort, s.port);
    call->ConsoleState.LocalCall = call->CallerRecord.BaudRate == "LOCAL" ? 1 : 0;
    StartedNow();
    call->RunTimeAccounting();
    ASSERT_TRUE(WriteDropFile());

    std::vector<std::string> want = SplitLines(s.bytes);
    want.resize(s.linesBack);
    if (s.trimmed)
      for (auto& l : want) l = TrimBlanks(l);
    for (const auto& [n, text] : s.changes) want[n - 1] = text;
    std::vector<std::string> got = WrittenLines(s.dropName);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  }
};

TEST_F(RealWorldTest, DoorSysFromRepositories) {
  // Mystic: 32768 files a day is "unlimited" and goes back as written; an
  // empty conference number goes back as a number.
  ExpectRoundTrip({"Mystic", RealWorld("sample-dextercf-demoscene/DOOR.SYS"), "DOOR.SYS", true,
                   52, {{17, "03-19-26"}, {24, "0"}}, "38400", 1});
  EXPECT_EQ(call->CallerRecord.MaxFilesDaily, 32767);
  ExpectRoundTrip({"1994 door", RealWorld("sample-castellotti-cycon-odyssey/DOOR.SYS"),
                   "DOOR.SYS", true, 52, {{17, "11-23-94"}}, "LOCAL", 0});
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 32756);
  // A door's test file with 55 lines: the flag words and empty lines where
  // numbers belong go back as numbers, a word on the error-correction line
  // as "N".
  ExpectRoundTrip({"55 lines", RealWorld("sample-stevet11-space-ace/DOOR.SYS"), "DOOR.SYS", true,
                   52,
                   {{24, "0"}, {38, "N"}, {41, "0"}, {42, "0"}, {46, "0"}, {47, "0"}, {48, "0"},
                    {49, "0"}},
                   "LOCAL", 0});
}

TEST_F(RealWorldTest, AHandMadeDoorSysOf36LinesIsRefused) {
  Drop("DOOR.SYS", RealWorld("sample-ademko-EDandD/DOOR.SYS"));
  EXPECT_EQ(Run(ReadDoorSys).Describe(), "error 62 in line 37");
}

TEST_F(RealWorldTest, DorinfoAndChainFromRepositories) {
  ExpectRoundTrip({"Jezebel", RealWorld("sample-UnaClocker-Jezebel/DORINFO1.DEF"),
                   "DORINFO1.DEF", false, 12, {{11, " 10"}, {12, " 60"}}, "38400", 2});
  // Sonic BBS writes the port with a colon: still COM2.
  ExpectRoundTrip({"Sonic", RealWorld("sample-igor-loncarevic-sonic_bbs/dorinfo1.def"),
                   "dorinfo1.def", false, 12, {{11, " 0"}, {12, " 19"}}, "2400", 2});
  EXPECT_EQ(call->CallerRecord.UserName, "anubis ");
  ExpectRoundTrip({"door kit, local", RealWorld("sample-SynchronetBBS-sbbs-odoors/DORINFO1.DEF"),
                   "DORINFO1.DEF", false, 12, {{11, " 10"}, {12, " 60"}}, "LOCAL", 1});
  ExpectRoundTrip({"WWIV 4", RealWorld("sample-Reynolds-Beta-Dominion/CHAIN.TXT"), "CHAIN.TXT",
                   false, 30,
                   {{1, " 31"}, {10, " 23"}, {11, " 90"}, {12, " 0"}, {13, " 0"}, {16, " 2220"},
                    {21, " 1"}, {24, " 81497"}, {25, " 0"}, {26, " 0"}, {27, " 0"}, {28, " 0"},
                    {29, " 0"}},
                   "2400", 1});
}

TEST_F(RealWorldTest, FilesModelledOnPackagesInUseToday) {
  ExpectRoundTrip({"Synchronet DOOR.SYS", Fixture("synchronet-DOOR.SYS"), "DOOR.SYS", true, 52,
                   {{17, "01-05-95"}}, "LOCAL", 0});
  // LF line ends, four-digit years, "unlimited" figures, 55 lines.
  ExpectRoundTrip({"ENiGMA DOOR.SYS", Fixture("enigma-DOOR.SYS"), "DOOR.SYS", true, 52,
                   {{17, "12-31-94"}}, "57600", 1});
  EXPECT_EQ(call->CallerRecord.LastDateOn, "12-31-94");
  ExpectRoundTrip({"WWIV 5 CHAIN.TXT", Fixture("wwiv-CHAIN.TXT"), "CHAIN.TXT", false, 30,
                   {{1, " 2"}, {10, " 25"}, {11, " 255"}, {12, " 1"}, {13, " 1"}, {15, "0"},
                    {16, " 3600"}, {21, " 0"}, {24, " 49300"}, {25, " 0"}, {26, " 0"},
                    {27, " 0"}, {28, " 0"}, {29, " 0"}},
                   "LOCAL", 0});
  ExpectRoundTrip({"RemoteAccess DORINFO1.DEF", Fixture("remoteaccess-DORINFO1.DEF"),
                   "DORINFO1.DEF", false, 13, {{11, " 100"}, {12, " 120"}}, "19200", 1});
  ExpectRoundTrip({"telnet DORINFO1.DEF", Fixture("telnet-DORINFO1.DEF"), "DORINFO1.DEF", false,
                   12, {{1, "Telnet BBS"}, {11, " 50"}, {12, " 60"}}, "LOCAL", 1});
}

// The whole way through the door: start-up reads the file named in the
// configuration, the exit writes it back.
class WholeCallTest : public DropFileTest {
 protected:
  int Call(const std::string& dropName, const std::string& bytes) {
    Drop(dropName, bytes);
    WriteFile("REEL.CFG", call->CallerRecord.DropFilePath + "\r\nTEST BBS\r\nSAM\r\nSYSOP\r\n");
    sim.dos.tail = "C:\\REEL.CFG";
    call->ProgramTitle = "Reelvault";
    call->ProgramVersion = " Ver 4.1";
    return RunDoor(*call, [&](kestrel::Call&) {
      call->StartDoor();
      call->ExitDoor(kestrel::Farewell::None);
    });
  }
};

TEST_F(WholeCallTest, MysticDoorSysStartsARemoteCallAndComesBack) {
  const std::string bytes = RealWorld("sample-dextercf-demoscene/DOOR.SYS");
  EXPECT_EQ(Call("DOOR.SYS", bytes), 0);
  EXPECT_EQ(call->ConsoleState.LocalCall, 0);
  EXPECT_EQ(sim.line.LastOpen().port, 1);
  std::vector<std::string> want = SplitLines(bytes);
  want[16] = "03-19-26";
  want[23] = "0";
  EXPECT_EQ(WrittenLines("DOOR.SYS"), want);
}

TEST_F(WholeCallTest, TelnetDorinfoIsALocalCallAndKeepsItsPortText) {
  EXPECT_EQ(Call("DORINFO1.DEF", Fixture("telnet-DORINFO1.DEF")), 0);
  EXPECT_EQ(call->ConsoleState.LocalCall, 1);
  EXPECT_EQ(sim.line.Opens(), 0);
  EXPECT_EQ(WrittenLines("DORINFO1.DEF")[3], "COM0:");
}

TEST_F(WholeCallTest, Door32IsReadAndLeftAsTheBbsWroteIt) {
  EXPECT_EQ(Call("DOOR32.SYS", Fixture("DOOR32.SYS")), 0);
  EXPECT_EQ(ReadFile("DOOR32.SYS"), Fixture("DOOR32.SYS"));
  EXPECT_FALSE(ScreenShows("Error writing"));
}

TEST_F(WholeCallTest, AShortFileEndsTheDoorThroughTheErrorReport) {
  const std::string bytes = RealWorld("sample-ademko-EDandD/DOOR.SYS");
  EXPECT_EQ(Call("DOOR.SYS", bytes), 0);
  EXPECT_TRUE(ScreenShows("Input Past End"));
  EXPECT_NE(ReadFile("KESTREL.ERR").find("ERROR #  62  in Line 37"), std::string::npos);
  EXPECT_EQ(ReadFile("DOOR.SYS"), bytes);
}

}  // namespace
