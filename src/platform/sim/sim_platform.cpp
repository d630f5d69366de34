/*
 * Runs a door against a simulated clock, keyboard, line and DOS. Keys and line bytes wait in
 * queues sorted by arrival time and become visible once the clock reaches them. Nothing here moves
 * the clock but WaitUntil, which sends the pending output and then jumps to the earliest thing
 * that may end the wait. A door that polls without waiting therefore sees no new input.
 */
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {
// Infinity loses every std::min, so an empty queue never decides when a wait ends.
constexpr double kNever = std::numeric_limits<double>::infinity();
}

std::optional<pc::PcKey> SimKeyboard::Poll() {
  if (queue_.empty() || queue_.front().first > clock_.Now()) return std::nullopt;
  pc::PcKey k = queue_.front().second;
  queue_.pop_front();
  return k;
}

void SimKeyboard::Press(pc::PcKey k, double at) {
  // upper_bound places a key after those due at the same time, so equal times keep the order of
  // the calls.
  auto pos = std::upper_bound(queue_.begin(), queue_.end(), at,
                              [](double t, const auto& e) { return t < e.first; });
  queue_.insert(pos, {at, k});
}

double SimKeyboard::NextArrival() const { return queue_.empty() ? kNever : queue_.front().first; }

bool SimLine::Open(int port, int irq, int dataBits, int parity, int32_t speed, int handshake,
                   std::string* why) {
  ++opens_;
  last_ = {port, irq, dataBits, parity, speed, handshake};
  if (!failOpen_.empty()) {
    if (why) *why = failOpen_;
    return false;
  }
  // Port 0 succeeds but leaves the line closed, unless a line was adopted before.
  open_ = port != 0 || adopted_;
  return true;
}

void SimLine::Close() {
  // Output still pending is delivered before the line counts as closed.
  Drain();
  ++closes_;
  open_ = false;
}

void SimLine::Arrive() {
  const bool utf8 = terminal.charset == LineTerminal::Charset::Utf8;
  while (!scheduled_.empty() && scheduled_.front().first <= clock_.Now()) {
    if (utf8) {
      std::string in, reply;
      const char b = static_cast<char>(scheduled_.front().second);
      // Bytes are decoded one at a time as they fall due, so a character whose bytes arrive at
      // different times may add nothing to `in` yet.
      utf8_.Decode(std::string_view(&b, 1), &in, &reply);
      received_.insert(received_.end(), in.begin(), in.end());
    } else {
      received_.push_back(scheduled_.front().second);
    }
    scheduled_.pop_front();
  }
}

void SimLine::UseUtf8() {
  if (terminal.charset == LineTerminal::Charset::Auto) terminal.charset = LineTerminal::Charset::Utf8;
}

void SimLine::Flush() {
  Arrive();
  received_.clear();
}

bool SimLine::DataWaiting() {
  if (!Carrier()) {
    // Bytes received earlier are no longer announced once carrier is gone, though ReadByte still
    // hands them out.
    eventPending_ = open_;
    return false;
  }
  Arrive();
  return !received_.empty();
}

int SimLine::ReadByte() {
  Arrive();
  if (received_.empty()) return 0;
  int b = received_.front();
  received_.pop_front();
  return b;
}

void SimLine::SendString(std::string_view bytes) {
  if (!open_) return;
  if (!Carrier()) {
    eventPending_ = true;
    return;
  }
  if (terminal.charset == LineTerminal::Charset::Utf8) utf8_.Encode(bytes, &pending_);
  else pending_.append(bytes);
}

void SimLine::Drain() {
  if (pending_.empty()) return;
  ++writes_;
  std::string out;
  // Emptied before Receive runs, so anything the far end's reaction queues waits for the next
  // Drain and is not lost or sent twice.
  out.swap(pending_);
  sent_ += out;
  if (far_) far_->Receive(out);
}

bool SimLine::CarrierLost() { return open_ && !Carrier(); }

bool SimLine::TakeCarrierEvent() {
  bool e = eventPending_;
  eventPending_ = false;
  return e;
}

void SimLine::Type(const std::string& bytes, double at) {
  for (unsigned char b : bytes) {
    // Inserting after equal times keeps the bytes of one call in order.
    auto pos = std::upper_bound(scheduled_.begin(), scheduled_.end(), at,
                                [](double t, const auto& e) { return t < e.first; });
    scheduled_.insert(pos, {at, b});
  }
}

double SimLine::NextArrival() const {
  double t = scheduled_.empty() ? kNever : scheduled_.front().first;
  // A coming carrier drop ends a wait as input does. Once past it is left out, or each later wait
  // would end at once.
  if (open_ && dropAt_ > clock_.Now()) t = std::min(t, dropAt_);
  return t;
}

std::string SimDos::HostPath(const std::string& dosPath) {
  // The host's directories read here, not through `files`: a path's
  // resolving is not among the door's file calls the tests count and fail.
  auto namesIn = [](const std::string& dir, std::vector<std::string>* names) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // increment(ec) reports an error instead of throwing; a directory that cannot be read to its
    // end gives false.
    for (; !ec && it != end; it.increment(ec)) names->push_back(it->path().filename().string());
    return !ec;
  };
  return ResolveDosPath(dosPath, drives, cwd, namesIn);
}

std::optional<std::string> SimDos::GetEnv(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

int SimDos::RunInterpreter(const std::vector<std::string>& args, std::string*) {
  runs.push_back(args);
  return onRun ? onRun(args) : 0;
}

void SimPlatform::WaitUntil(double deadline, WakeOn wake) {
  ++waits;
  line.Drain();
  // A signal ends one wait early, as on the real platform; later waits run
  // to their deadline, so a loop that ignores the signal ends at once
  // instead of spinning.
  double next = deadline;
  if (!hangupWoke_) next = std::min(next, hangupAt);
  if (!terminateWoke_) next = std::min(next, terminateAt);
  // Keys end any wait but Nothing; line bytes and a carrier drop end only an Input wait.
  if (wake != WakeOn::Nothing) next = std::min(next, keys.NextArrival());
  if (wake == WakeOn::Input) next = std::min(next, line.NextArrival());
  // With the clock at 10, a deadline of 30 and stopAt 20, a key due at 12 moves the clock to 12;
  // without it next is 30, so the clock stops at 20 and Stopped is thrown.
  if (next > stopAt) {
    clock.Set(std::max(clock.Now(), stopAt));
    throw Stopped{};
  }
  // A wait with nothing to end it would hang the test forever.
  if (!std::isfinite(next)) throw std::logic_error("wait with no deadline and no input due");
  // Something already due lies in the past and ends the wait without turning the clock back.
  if (next > clock.Now()) clock.Set(next);
  hangupWoke_ = hangupWoke_ || clock.Now() >= hangupAt;
  terminateWoke_ = terminateWoke_ || clock.Now() >= terminateAt;
}

bool SimPlatform::TakeHangup() {
  // Follows the clock alone, so the hangup is reported once even if another event ended the wait.
  if (hangupTaken_ || clock.Now() < hangupAt) return false;
  hangupTaken_ = true;
  return true;
}

bool SimPlatform::AdoptLine(int fd, bool telnet, std::string* why) {
  adoptions.push_back({fd, telnet});
  // Declines without touching *why, unlike a failed adoption; the attempt is recorded in both
  // cases.
  if (keepOwnLine) return false;
  if (!adoptFailure.empty()) {
    if (why) *why = adoptFailure;
    return false;
  }
  line.Adopt();
  return true;
}

}  // namespace platform
