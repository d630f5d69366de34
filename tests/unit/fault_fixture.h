// Shared by the fault-injection tests: the example installation as a remote
// call on COM1, a platform whose line can lose the carrier at a chosen send,
// and a look at every file of the door's directory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kestrel/door.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/host.h"
#include "reelvault/archive.h"
#include "reelvault_fixture.h"

namespace faulttest {

using Args = std::vector<std::string>;

// The simulated platform with a line that counts sends and drops the
// carrier just before the chosen one goes out.
class CountingLine : public platform::SerialPort {
 public:
  explicit CountingLine(platform::SimPlatform& sim) : sim_(sim) {}
  bool Open(int port, int irq, int dataBits, int parity, int32_t speed, int handshake,
            std::string* why) override {
    return sim_.line.Open(port, irq, dataBits, parity, speed, handshake, why);
  }
  void Close() override { sim_.line.Close(); }
  bool IsOpen() const override { return sim_.line.IsOpen(); }
  void Flush() override { sim_.line.Flush(); }
  bool DataWaiting() override { return sim_.line.DataWaiting(); }
  int ReadByte() override { return sim_.line.ReadByte(); }
  void SendString(std::string_view bytes) override {
    if (sim_.line.IsOpen() && ++sends == dropAtSend) {
      sim_.line.Drain();  // what was gathered before the loss still goes
      sentAtDrop = sim_.line.Sent().size();
      sim_.line.DropCarrierAt(sim_.clock.Now());
    }
    sim_.line.SendString(bytes);
  }
  void Drain() override { sim_.line.Drain(); }
  bool CarrierLost() override { return sim_.line.CarrierLost(); }
  bool TakeCarrierEvent() override { return sim_.line.TakeCarrierEvent(); }

  int sends = 0;
  int dropAtSend = 0;  // 0: never
  size_t sentAtDrop = 0;

 private:
  platform::SimPlatform& sim_;
};

class CountingPlatform : public platform::Platform {
 public:
  explicit CountingPlatform(platform::SimPlatform& sim) : sim_(sim), line(sim) {}
  pc::PcScreen& Screen() override { return sim_.Screen(); }
  platform::Keyboard& Keys() override { return sim_.Keys(); }
  platform::Clock& Time() override { return sim_.Time(); }
  platform::SerialPort& Line() override { return line; }
  platform::Dos& System() override { return sim_.System(); }
  void WaitUntil(double deadline, WakeOn wake) override { sim_.WaitUntil(deadline, wake); }
  bool TakeHangup() override { return sim_.TakeHangup(); }
  bool TerminateRequested() override { return sim_.TerminateRequested(); }
  bool HasSysopConsole() override { return sim_.HasSysopConsole(); }
  void SysopNote(const std::string& text) override { sim_.SysopNote(text); }

 private:
  platform::SimPlatform& sim_;

 public:
  CountingLine line;
};

class FaultTest : public reelvaulttest::ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    call->ProgramTitle.clear();
    call->ProgramVersion.clear();
    call->ConsoleState.KeyboardTimeout = 0;
    sim.dos.tail = "REELVAULT.CFG";
    typed_ = 0;
    InstallRemoteExample();
  }

  // The example installation, its DOOR.SYS a remote call on COM1, and the
  // restore log on.
  void InstallRemoteExample() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(fs::path(EXAMPLES_DIR) / "bbs"))
      if (e.is_regular_file())
        fs::copy_file(e.path(), fs::path(dir) / e.path().filename(),
                      fs::copy_options::overwrite_existing);
    std::string door = ReadFile("DOOR.SYS");
    door.replace(0, door.find("\r\n"), "COM1:");
    WriteFile("DOOR.SYS", door);
    WriteFile("REELVAULT.CFG", "DOOR.SYS\r\nTAPE BBS\r\nJOHN\r\nSMITH\r\nY,Y,N,7,N\r\n");
    bbsDoorSys = door;
  }

  // The caller's bytes, one answer a second, after the ANSI probe's wait
  // (which takes whatever comes during it).
  void Script(const std::vector<std::string>& answers) {
    if (typed_ < 3) typed_ = 3;
    for (const std::string& a : answers) Type(a, ++typed_);
  }
  // A whole call: the probe answered, help, a catalogue, a restore.
  void WholeCall() {
    Script({"1", "\r", "2", "1\r", "\r", "q\r", "3", "1\r", "y", "tetris.doc\r", "r\r"});
  }

  int RunCall(platform::Platform* on = nullptr) {
    int code;
    if (on) {
      kestrel::Call other(*on);
      code = kestrel::RunDoor(other, reelvault::RunArchiveDoor);
    } else {
      code = kestrel::RunDoor(*call, reelvault::RunArchiveDoor);
    }
    sim.line.Drain();
    return code;
  }

  // Every file of the directory, by name, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file()) all[e.path().filename().string()] = ReadFile(e.path().filename().string());
    return all;
  }

  // The lines of a CR LF text file.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", start)) {
      out.push_back(text.substr(start, p - start));
      start = p + 2;
    }
    if (start < text.size()) out.push_back(text.substr(start) + "<no line end>");
    return out;
  }

  // A DOOR.SYS the exit wrote: all 52 lines, the BBS's caller still in it.
  void ExpectWrittenBack(const std::string& doorSys) const {
    std::vector<std::string> lines = Lines(doorSys);
    ASSERT_EQ(lines.size(), 52u) << kestrel::testkit::Visible(doorSys);
    std::vector<std::string> bbs = Lines(bbsDoorSys);
    for (int n : {1, 2, 10, 11, 14, 20})
      EXPECT_EQ(lines[n - 1], bbs[n - 1]) << "line " << n;
  }

  std::string bbsDoorSys;
};

}  // namespace faulttest
