// The simulated platform for tests: a virtual clock whose waits advance it
// at once, a key queue, an in-memory caller line and a recording DOS whose
// files are a scratch directory's.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/utf8_terminal.h"
#include "platform/dospath.h"
#include "platform/platform.h"
#include "platform/sim/sim_files.h"

namespace platform {

class SimClock : public Clock {
 public:
  double Now() override { return now_; }
  pc::DateTime Local() override { return pc::CivilFromSeconds(now_); }
  void Set(double t) { now_ = t; }
  void SetLocal(int year, int month, int day, int hour, int minute, int second) {
    now_ = pc::SecondsFromCivil(year, month, day, hour, minute, second);
  }
  void Advance(double s) { now_ += s; }

 private:
  double now_ = pc::SecondsFromCivil(1995, 1, 15, 10, 0, 0);
};

class SimKeyboard : public Keyboard {
 public:
  explicit SimKeyboard(SimClock& c) : clock_(c) {}
  std::optional<pc::PcKey> Poll() override;
  void Press(pc::PcKey k, double at);  // at: clock time when it arrives
  double NextArrival() const;      // infinity when none is scheduled
  bool Empty() const { return queue_.empty(); }

 private:
  SimClock& clock_;
  std::deque<std::pair<double, pc::PcKey>> queue_;
};

// The far end of the line: receives what the door sends.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  virtual void Receive(const std::string& bytes) = 0;
};

class SimLine : public SerialPort {
 public:
  explicit SimLine(SimClock& c) : clock_(c) {}
  bool Open(int port, int irq, int dataBits, int parity, int32_t speed, int handshake,
            std::string* why) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void Flush() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void SendString(std::string_view bytes) override;
  void Drain() override;
  bool CarrierLost() override;
  bool TakeCarrierEvent() override;
  LineTerminal Terminal() override { return terminal; }
  void UseUtf8() override;

  // Test side.
  // What the line reports of the caller's terminal; with Utf8 from the
  // start, or after UseUtf8, the wire carries UTF-8 both ways.
  LineTerminal terminal;
  void Type(const std::string& bytes, double at);  // caller bytes arriving at `at`
  void DropCarrierAt(double at) { dropAt_ = at; }
  double NextArrival() const;
  const std::string& Sent() const { return sent_; }  // everything the far end got
  void ClearSent() {
    Drain();
    sent_.clear();
  }
  void SetFarEnd(FarEnd* f) { far_ = f; }
  void FailOpen(const std::string& why) { failOpen_ = why; }
  // A descriptor passed on by the BBS: port 0 opens it too.
  // A stream or descriptor line: it opens whatever port number is asked for.
  void Adopt() { adopted_ = true; }
  int Opens() const { return opens_; }
  int Closes() const { return closes_; }
  int Writes() const { return writes_; }
  struct OpenArgs { int port, irq, dataBits, parity; int32_t speed; int handshake; };
  const OpenArgs& LastOpen() const { return last_; }

 private:
  bool Carrier() const { return clock_.Now() < dropAt_; }
  void Arrive();
  SimClock& clock_;
  FarEnd* far_ = nullptr;
  bool open_ = false;
  bool adopted_ = false;
  bool eventPending_ = false;
  double dropAt_ = 1e300;
  std::deque<std::pair<double, uint8_t>> scheduled_;
  std::deque<uint8_t> received_;
  std::string pending_, sent_, failOpen_;
  int opens_ = 0, closes_ = 0, writes_ = 0;
  OpenArgs last_{};
  pc::Utf8Terminal utf8_;
};

class SimDos : public Dos {
 public:
  int MajorVersion() override { return version; }
  std::string CommandTail() override { return tail; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  std::string HostPath(const std::string& dosPath) override;
  Files& Disk() override { return files; }
  int RunInterpreter(const std::vector<std::string>& args, std::string* why) override;

  int version = 6;
  std::string tail;
  std::string cwd = "/";
  DriveMap drives;
  SimFiles files;
  std::map<std::string, std::string> env;
  std::vector<std::vector<std::string>> runs;  // every interpreter start, as given
  std::function<int(const std::vector<std::string>&)> onRun;  // optional behaviour
};

class SimPlatform : public Platform {
 public:
  // Thrown by the first wait that would pass stopAt, the clock set there.
  struct Stopped {};

  SimPlatform() : keys(clock), line(clock) {}
  pc::PcScreen& Screen() override { return screen; }
  Keyboard& Keys() override { return keys; }
  Clock& Time() override { return clock; }
  SerialPort& Line() override { return line; }
  Dos& System() override { return dos; }
  void WaitUntil(double deadline, WakeOn wake = WakeOn::Input) override;
  void SysopNote(const std::string& text) override { notes.push_back(text); }
  void ShowCall(const CallSummary& c) override { call = c; }
  bool TakeHangup() override;
  bool TerminateRequested() override { return terminateAt <= clock.Now(); }
  bool HasSysopConsole() override { return sysopConsole; }
  bool CallerLineNamed() override { return callerLineNamed; }
  bool AdoptLine(int fd, bool telnet, std::string* why) override;

  SimClock clock;
  pc::PcScreen screen;
  SimKeyboard keys;
  SimLine line;
  SimDos dos;
  bool sysopConsole = true;
  bool callerLineNamed = false;
  double hangupAt = 1e300, terminateAt = 1e300;
  double stopAt = 1e300;
  int waits = 0;
  std::vector<std::string> notes;
  CallSummary call;  // what the framework last told of the call
  struct Adoption { int fd; bool telnet; };
  std::vector<Adoption> adoptions;  // every AdoptLine, as asked
  bool keepOwnLine = false;         // as a sysop's --line: AdoptLine declines
  std::string adoptFailure;         // AdoptLine fails with this

 private:
  bool hangupTaken_ = false;
  bool hangupWoke_ = false, terminateWoke_ = false;  // the signal has ended a wait
};

}  // namespace platform
