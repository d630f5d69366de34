// The sysop's spy: the messages between a door that serves its console on a
// socket and the spy program that shows it elsewhere. Bytes only; the
// sockets are in spy_server and spy_client.
//
// A message is a type byte, a payload length (two bytes, high first) and
// the payload. The door speaks first: Info, then Screen whenever its PC
// screen changed (or Refused, and the door hangs up).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pc/keys.h"
#include "pc/screen.h"
#include "pc/call_summary.h"

namespace spy {

inline constexpr uint8_t kVersion = 1;
inline constexpr std::size_t kHeader = 3;
inline constexpr std::size_t kMaxPayload = 4096 + 64;

using pc::CallSummary;

// door -> spy
struct Info {
  uint8_t version = kVersion;
  CallSummary call;
  bool operator==(const Info&) const = default;
};
struct ScreenImage {
  std::array<pc::Cell, pc::PcScreen::kRows * pc::PcScreen::kCols> cells{};
  int cursorRow = 1, cursorCol = 1;
  bool cursorVisible = true;
  bool operator==(const ScreenImage&) const = default;
};
struct Refused {
  std::string reason;
  bool operator==(const Refused&) const = default;
};
// Run the sysop's shell on your terminal, starting in `directory` (the
// door's), and say when it has ended.
struct RunShell {
  std::string directory;
  bool operator==(const RunShell&) const = default;
};
// spy -> door; a key is a PcKey.
struct ShellEnded {
  int status = 0;   // -1: not started
  std::string why;  // when not started
  bool operator==(const ShellEnded&) const = default;
};

using Message = std::variant<Info, ScreenImage, Refused, RunShell, pc::PcKey, ShellEnded>;

std::string Encode(const Message& message);

// Whole messages out of a byte stream that arrives in pieces of any size.
class Decoder {
 public:
  void Feed(std::string_view bytes);
  // The next whole message; nothing while more bytes are needed, or once
  // the stream is broken.
  std::optional<Message> Next();
  // A message no peer of ours sends (unknown type, wrong length or
  // contents): the connection is dropped.
  bool Broken() const { return broken_; }
  std::size_t Buffered() const { return buf_.size() - at_; }

 private:
  std::string buf_;
  std::size_t at_ = 0;
  bool broken_ = false;
};

ScreenImage Snapshot(const pc::PcScreen& screen);
// The image on a PC screen of the spy's own: cells, cursor and its visibility.
void Show(const ScreenImage& image, pc::PcScreen& screen);

// What the door has yet to write to its spy: control messages (few and
// small) and at most one screen. A spy that reads slowly gets the newest
// screen once it has taken the last one, never a backlog.
class Outbox {
 public:
  void Add(const Message& control);
  // Queues the screen when no screen is still waiting to be written and it
  // changed since the last one queued (or a redraw is due).
  void OfferScreen(const pc::PcScreen& screen);
  void Redraw() { redraw_ = true; }
  std::string_view Pending() const { return std::string_view(out_).substr(sent_); }
  void Written(std::size_t n);
  bool Empty() const { return sent_ == out_.size(); }

 private:
  std::string out_;
  std::size_t sent_ = 0;
  std::size_t screenEnd_ = 0;  // a screen is waiting while sent_ is short of this
  uint64_t version_ = 0;
  bool redraw_ = true;
};

}  // namespace spy
