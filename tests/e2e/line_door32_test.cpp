// A call under DOOR32.SYS: the BBS passes the caller's line on as an open
// descriptor, the number in the file's second line, and the door is started
// without --line. Comm type 2 is a telnet socket, 1 a serial descriptor.
#include <pty.h>

#include "e2e/line_fixture.h"

namespace {

using namespace linetest;

constexpr int kHandle = 7;  // the descriptor the BBS names

std::string Door32Sys(int comm) {
  return JoinCrLf({std::to_string(comm), std::to_string(kHandle), "38400", "Test BBS 1.0", "5",
                   "John Smith", "johnny", "30", "60", "1", "1"});
}

struct Door32Call : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    CopyExampleBbs(dir.path);
    NameDropFile(dir.path / "REELVAULT.CFG", "DOOR32.SYS");
  }
  std::unique_ptr<Door> Start(int comm, int handle) {
    WriteFile(dir.path / "DOOR32.SYS", Door32Sys(comm));
    Age(dir.path / "DOOR32.SYS");
    stamp = fs::last_write_time(dir.path / "DOOR32.SYS");
    return std::make_unique<Door>(
        dir.path,
        std::vector<std::string>{"--console", "none", "--drive", "C=" + dir.path.string(),
                                 "REELVAULT.CFG"},
        std::vector<std::pair<int, int>>{{handle, kHandle}});
  }
  // Title, menu and a catalogue, as the caller at `fd` sees them.
  void Browse(int fd, const std::string& enter) {
    ASSERT_TRUE(ReadUntil(fd, &got, "\x1b[6n", mark)) << got;
    WriteAll(fd, "\x1b[1;1R");
    ASSERT_TRUE(ReadUntil(fd, &got, "Enter your selection ", mark)) << got;
    mark = got.size();
    WriteAll(fd, "2");
    ASSERT_TRUE(ReadUntil(fd, &got, " Number To View? or < Q > to Quit? >", mark)) << got;
    mark = got.size();
    WriteAll(fd, "1" + enter);
    ASSERT_TRUE(ReadUntil(fd, &got, "4 files, 234 bytes", mark)) << got.substr(mark);
  }
  // Read only: the BBS's file stays as it wrote it.
  void ExpectDropFileUntouched() {
    EXPECT_EQ(ReadFile(dir.path / "DOOR32.SYS"), Door32Sys(comm));
    EXPECT_EQ(fs::last_write_time(dir.path / "DOOR32.SYS"), stamp);
  }

  ScratchDir dir{"door32"};
  fs::file_time_type stamp;
  std::string got;
  size_t mark = 0;
  int comm = 0;
};

TEST_F(Door32Call, CommType2IsATelnetSocket) {
  comm = 2;
  Listener net;
  int client = net.Connect();
  ASSERT_GE(client, 0);
  int socket = net.Accept();
  ASSERT_GE(socket, 0);
  auto door = Start(comm, socket);
  close(socket);

  // The door's offers come first; a client's answers and offers of its own.
  const std::string offers = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SGA
  ASSERT_TRUE(ReadUntil(client, &got, offers)) << testing::PrintToString(got) << door->Errors();
  EXPECT_EQ(got.find(offers), 0u);
  WriteAll(client, "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f");  // DO ECHO, DO SGA, WILL NAWS
  ASSERT_TRUE(ReadUntil(client, &got, "\xff\xfe\x1f")) << "no DONT NAWS";
  Browse(client, "\r\n");
  EXPECT_EQ(got.find("\xff", offers.size()), got.find("\xff\xfe\x1f")) << "a stray IAC";

  close(client);  // the caller hangs up
  EXPECT_EQ(door->Exit(), 0) << door->Errors();
  ExpectDropFileUntouched();
  EXPECT_EQ(door->Errors(), "");
}

TEST_F(Door32Call, CommType1IsASerialDescriptor) {
  comm = 1;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  auto door = Start(comm, slave);
  close(slave);
  Browse(master, "\r");
  EXPECT_EQ(got.find("\xff\xfb"), std::string::npos) << "telnet on a serial line";

  close(master);  // the line hangs up
  EXPECT_EQ(door->Exit(), 0) << door->Errors();
  ExpectDropFileUntouched();
}

}  // namespace
