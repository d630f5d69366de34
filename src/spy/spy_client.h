// The --spy program's own logic, apart from the socket and the terminal it
// runs on: what a door's greeting means, the list of doors, and a watching
// session that shows the door's screens and carries the sysop's keys.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keys.h"
#include "pc/screen.h"
#include "spy/spy_protocol.h"

namespace spy {

inline constexpr uint8_t kDetachKey = 0x1D;  // Ctrl+]

// "node 3, JOHN DOE" (UTF-8), or "the door" before the door told its node.
std::string Describe(const CallSummary& call);

// What a door said on connecting: who is on the line, and whether it takes
// us (then its first screen) or why not.
struct Greeting {
  std::optional<Info> info;
  std::optional<ScreenImage> screen;
  std::string refused;  // why not, or what went wrong
};
// `first` and `second` are the first two messages, nothing where none came.
// `program` names the spy's program in the version mismatch.
Greeting ReadGreeting(const std::optional<Message>& first, const std::optional<Message>& second,
                      const std::string& program);
// Whether the greeting needs a second message at all (the first was an Info).
bool GreetingGoesOn(const std::optional<Message>& first);

// One line of the list of doors.
struct ListedDoor {
  std::string path;
  std::string name;  // the socket's file name
  CallSummary call;
  bool watched = false;  // another sysop is attached
  bool late = false;     // connected, but no answer yet
};
// Sorts by node, then name, and draws the numbered table (UTF-8, one line
// each, a heading first).
std::string DoorTable(std::vector<ListedDoor>& doors);
// The door chosen by an answer to "Attach to which door"; nothing for an
// answer that names none.
std::optional<std::size_t> PickedDoor(const std::string& answer, std::size_t count);

// Watching one door: its screen as last sent, and what goes back to it.
class Session {
 public:
  explicit Session(const ScreenImage& first) { Show(first, screen_); }
  const pc::PcScreen& Screen() const { return screen_; }

  // A key of the sysop's: false for the detach key, which is not sent.
  bool Key(const pc::PcKey& key);
  void Feed(std::string_view bytes) { in_.Feed(bytes); }
  // The next message the program must act on (RunShell, Refused); screens
  // are shown on the way. Nothing when more bytes are needed.
  std::optional<Message> Next();
  bool Broken() const { return in_.Broken(); }
  void ShellEnded(const spy::ShellEnded& ended) { out_ += Encode(ended); }

  // Bytes for the door, taken by the program as the socket accepts them.
  std::string& Outgoing() { return out_; }

 private:
  pc::PcScreen screen_;
  Decoder in_;
  std::string out_;
};

}  // namespace spy
