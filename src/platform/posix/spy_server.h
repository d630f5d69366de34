// The door's side of the sysop's spy: its PC screen and the sysop's
// keyboard served on a Unix-domain socket, to one spy at a time.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "pc/keys.h"
#include "platform/keyboard.h"
#include "pc/screen.h"
#include "spy/spy_protocol.h"

namespace platform {

class SpyServer {
 public:
  // Listens on `path` for spies of the door's user (or root); `owner`, when
  // given, is the user id whose spies are let in instead of the door's.
  // Nothing, and *why, when the socket's directory may be written by anyone
  // else, the path is another door's or no socket, or it cannot be made.
  static std::unique_ptr<SpyServer> Open(const std::string& path, const pc::PcScreen& screen,
                                         std::string* why, long owner = -1);
  ~SpyServer();  // hangs up and removes the socket
  SpyServer(const SpyServer&) = delete;
  SpyServer& operator=(const SpyServer&) = delete;

  // For a wait: the descriptors, and what to wait for on the spy's; `keys`
  // is whether keys are wanted now. Then what poll reported.
  int ListenFd() const { return listen_; }
  int ClientFd() const { return client_; }
  short ClientEvents(bool keys) const;
  void OnListen();
  void OnClient(short revents);
  // The newest screen to the spy, as far as it takes it without waiting.
  void Publish();
  // Who is on the line, for the Info a spy gets when it attaches.
  void SetCall(const spy::CallSummary& call) { call_ = call; }

  bool Attached() const { return client_ >= 0; }
  bool HasKeys() const { return !keys_.empty(); }
  std::optional<pc::PcKey> NextKey();  // never blocks

  // Has the spy run the sysop's shell on its own terminal, starting in
  // `directory`, and waits for it to end as a shell is waited for (the
  // door stops meanwhile), or for the spy to go, or SIGTERM.
  // Returns the shell's exit status, or -1 and *why when the spy could not
  // start it.
  int RunShell(const std::string& directory, std::string* why);

  void Close();

 private:
  explicit SpyServer(const pc::PcScreen& screen) : screen_(screen) {}
  void Detach();
  void Read();
  void Flush();
  void Take(spy::Message m);

  const pc::PcScreen& screen_;
  std::string path_;
  unsigned long long ino_ = 0, dev_ = 0;  // the socket file we made
  unsigned long owner_ = 0;               // whose spies may attach, besides root
  int listen_ = -1;
  int client_ = -1;
  spy::Decoder in_;
  spy::Outbox out_;
  pc::KeyQueue keys_;
  spy::CallSummary call_;
  std::optional<spy::ShellEnded> shellEnded_;
};

// The sysop's keyboard: the terminal's keys first, then the spy's. It
// remembers which of them pressed F5 last, as the shell belongs there.
class SysopKeyboard : public Keyboard {
 public:
  SysopKeyboard(Keyboard& local, SpyServer* spy) : local_(local), spy_(spy) {}
  // Kept keys first, then what was typed since.
  std::optional<pc::PcKey> Poll() override;
  bool ShellKeyFromSpy() const { return shellFromSpy_; }
  // What was typed since, without the kept keys...
  std::optional<pc::PcKey> PollTyped();
  // ...and a key kept for a later Poll (taken while a program had the keyboard).
  void Keep(const pc::PcKey& key) { kept_.push_back(key); }
  bool HasKept() const { return !kept_.empty(); }

 private:
  Keyboard& local_;
  SpyServer* spy_;
  bool shellFromSpy_ = false;
  pc::KeyQueue kept_;
};

}  // namespace platform
