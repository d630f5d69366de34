#include "platform/posix/real_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "pc/utf8_terminal.h"
#include "platform/posix/real_signals.h"
#include "pc/telnet_framing.h"
#include "platform/posix/telnet_library.h"

namespace platform {

namespace {

constexpr size_t kInputCap = 4096;       // beyond this the kernel holds what comes
constexpr size_t kReadChunk = 1024;      // a read takes this much at most: keys come few at a time
constexpr size_t kOutputCap = 64 * 1024;  // gathered output written early past this
// The output buffer's size while the caller takes what is written: what is
// gathered goes out before it would have to grow, so a screen is a write or
// two, and the buffer leaves no trail of freed smaller ones in the heap.
constexpr size_t kOutputStart = 2048 - 32;
// While more than this waits for a caller who has stopped reading, what
// they send stays with the kernel: their echo cannot grow the backlog.
constexpr size_t kReadGate = 16 * 1024;
constexpr int kStallSeconds = 60;        // a line that takes nothing this long is dead
// How long after a read that took all there was the door may go on with
// what it took without asking again (see RealLine::Settled).
constexpr double kSettledFor = 0.005;

bool NonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

double Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Raw for the caller: bytes pass both ways untouched, nothing is echoed,
// no key makes a signal.
void Raw(termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                 IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

speed_t SpeedCode(int32_t bps) {
  switch (bps) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    default: return B0;
  }
}

}  // namespace

// ---------------------------------------------------------------- shared

void RealLine::Reset() {
  in_.clear();
  inPos_ = 0;
  emptiedAt_ = -1;
  out_.clear();
  stalledFrom_ = -1;
  ended_ = writeFailed_ = false;
  lossNoted_ = false;
}

void RealLine::Attach(int inFd, int outFd) {
  inFd_ = inFd;
  outFd_ = outFd;
  open_ = true;
  emptiedAt_ = -1;
  readsWait_ = !NonBlocking(inFd);
  writesWait_ = outFd == inFd ? readsWait_ : !NonBlocking(outFd);
  if (!started_) {  // once a call: the telnet offers, say
    started_ = true;
    std::string first;
    for (size_t i = 0; i < codecs_.size(); ++i) {
      std::string own;
      codecs_[i]->Start(&own);
      first += Encoded(own, i + 1);
    }
    out_.insert(0, first);
  }
}

std::string RealLine::Encoded(std::string_view bytes, size_t layer) {
  std::string cur(bytes), next;
  for (size_t i = layer; i < codecs_.size(); ++i) {
    next.clear();
    codecs_[i]->Encode(cur, &next);
    cur.swap(next);
  }
  return cur;
}

void RealLine::TakeIn(std::string_view wire) {
  if (codecs_.empty()) {
    in_.append(wire);
    return;
  }
  // Inwards from the wire; an answer a layer makes goes out through the
  // layers beyond it, ahead of what the door sends next.
  std::string cur(wire), next;
  for (size_t i = codecs_.size(); i-- > 0;) {
    next.clear();
    std::string reply;
    codecs_[i]->Decode(cur, &next, &reply);
    if (!reply.empty() && !writeFailed_) out_ += Encoded(reply, i + 1);
    cur.swap(next);
  }
  in_.append(cur);
  // What the layers took out (an rlogin login, its password) is not left in
  // memory given back.
  explicit_bzero(cur.data(), cur.capacity());
  explicit_bzero(next.data(), next.capacity());
  // A caller asking and asking (telnet options) is answered as it asks,
  // not from a backlog.
  if (out_.size() > kOutputCap) Drain();
}

void RealLine::Detach() {
  Drain();
  open_ = false;
  inFd_ = outFd_ = -1;
}

void RealLine::NoteLoss() {
  if (lossNoted_) return;
  lossNoted_ = true;
  event_ = true;
}

void RealLine::ReleaseTaken() {
  // Bytes the door has taken are let go, so that a flood it ignores costs no
  // memory; a buffer's worth at a time keeps the move cheap.
  if (inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  } else if (inPos_ >= kInputCap) {
    in_.erase(0, inPos_);
    inPos_ = 0;
  }
}

// The door is working through what the wait brought: a read took all there
// was, the door has been taking those bytes since, and has written nothing
// yet. Whatever came since is read after the next wait, which writes what
// the door made of the bytes it had first and then polls, and so is seen
// before the caller could see anything of the door's answer; a key costs
// the wait, one read and one write. A door that only asks, or is busy for
// longer than a moment, is answered by a read.
bool RealLine::Settled() const {
  return emptiedAt_ >= 0 && takenSince_ && Monotonic() - emptiedAt_ < kSettledFor;
}

void RealLine::Refill(bool fresh) {
  if (!open_ || inFd_ < 0 || ended_) return;
  ReleaseTaken();
  if (in_.size() - inPos_ >= kInputCap || Backlogged()) return;
  // Bytes in hand answer any question but the wait's.
  if (!fresh && (HasBuffered() || Settled())) return;
  if (readsWait_) {
    pollfd p{inFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (p.revents & POLLNVAL) {
      ended_ = true;
      return;
    }
  }
  // On the stack, not the heap: the platform hands back the stack below a
  // wait, but a heap page once written stays the door's for the whole call.
  char wire[kReadChunk];
  ssize_t n = read(inFd_, wire, kReadChunk);
  emptiedAt_ = -1;
  takenSince_ = false;
  if (n > 0) {
    if (static_cast<size_t>(n) < kReadChunk) emptiedAt_ = Monotonic();  // took all there was
    TakeIn(std::string_view(wire, static_cast<size_t>(n)));
    explicit_bzero(wire, static_cast<size_t>(n));
  } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    emptiedAt_ = Monotonic();
  } else if (n == 0 || errno != EINTR) {
    ended_ = true;  // end of stream, EIO of a hung-up tty, ECONNRESET, a closed descriptor
  }
}

int RealLine::WatchFd() const {
  if (!open_ || ended_ || in_.size() - inPos_ >= kInputCap || out_.size() > kReadGate) return -1;
  return inFd_;
}

bool RealLine::Backlogged() {
  if (out_.size() <= kReadGate) return false;
  Push();
  return out_.size() > kReadGate;
}

void RealLine::Pump() {
  if (!open_) return;
  Refill(true);
  if (!HasBuffered() && !Present()) NoteLoss();
}

void RealLine::Flush() {
  if (!open_) return;
  in_.clear();
  inPos_ = 0;
  emptiedAt_ = -1;
  if (isatty(inFd_)) {
    tcflush(inFd_, TCIFLUSH);
    return;
  }
  for (int i = 0; i < 16 && !ended_; ++i) {  // what has come so far, not a flood
    Refill(true);
    if (in_.empty()) break;
    in_.clear();
    inPos_ = 0;
  }
}

bool RealLine::DataWaiting() {
  if (!open_) return false;
  Refill();
  if (HasBuffered()) return true;
  if (!Present()) NoteLoss();
  return false;
}

int RealLine::ReadByte() {
  if (!open_) return 0;
  if (!HasBuffered()) Refill();
  if (!HasBuffered()) return 0;
  takenSince_ = true;
  return static_cast<uint8_t>(in_[inPos_++]);
}

void RealLine::SendString(std::string_view bytes) {
  if (!open_ || outFd_ < 0) return;
  if (writeFailed_) {
    NoteLoss();
    return;
  }
  std::string encoded;
  if (!codecs_.empty()) {
    encoded = Encoded(bytes);
    bytes = encoded;
  }
  if (!out_.empty() && out_.size() + bytes.size() > out_.capacity()) Push();
  if (out_.capacity() < kOutputStart) out_.reserve(kOutputStart);
  out_.append(bytes);
  if (out_.size() > kOutputCap) Drain();
}

void RealLine::Push() {
  if (out_.empty()) return;
  emptiedAt_ = -1;  // the door answers: what came meanwhile is asked for again
  if (!open_ || outFd_ < 0 || writeFailed_) {
    out_.clear();
    stalledFrom_ = -1;
    return;
  }
  // A descriptor the line could not make non-blocking for good is made so
  // while we write.
  int flags = writesWait_ ? fcntl(outFd_, F_GETFL) : -1;
  bool toggled = flags >= 0 && !(flags & O_NONBLOCK) &&
                 fcntl(outFd_, F_SETFL, flags | O_NONBLOCK) == 0;
  size_t pos = 0;
  bool lost = false;
  while (pos < out_.size()) {
    ssize_t n = write(outFd_, out_.data() + pos, out_.size() - pos);
    if (n > 0) {
      pos += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      lost = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));  // EPIPE, EIO, ECONNRESET
      break;
    }
  }
  if (toggled) fcntl(outFd_, F_SETFL, flags);
  out_.erase(0, pos);
  double now = Monotonic();
  if (pos > 0 || stalledFrom_ < 0) stalledFrom_ = now;
  // A line that takes nothing for this long is dead.
  if (!out_.empty() && now - stalledFrom_ >= kStallSeconds) lost = true;
  if (lost) {
    out_.clear();
    writeFailed_ = true;
    NoteLoss();
  }
  if (out_.empty()) stalledFrom_ = -1;
}

int RealLine::OutputFd() const {
  return out_.empty() || !open_ || writeFailed_ ? -1 : outFd_;
}

void RealLine::Writable(short revents) {
  if ((revents & (POLLERR | POLLHUP | POLLNVAL)) && !(revents & POLLOUT)) {
    out_.clear();
    stalledFrom_ = -1;
    writeFailed_ = true;
    NoteLoss();
    return;
  }
  Push();
}

double RealLine::StallLeft() const {
  if (out_.empty() || stalledFrom_ < 0) return -1;
  double left = stalledFrom_ + kStallSeconds - Monotonic();
  return left > 0 ? left : 0;
}

void RealLine::Drain() {
  for (;;) {
    Push();
    if (out_.empty()) return;
    if (signals::Terminates() > 0) {  // asked to go: no waiting on a slow caller
      out_.clear();
      stalledFrom_ = -1;
      return;
    }
    // A hang-up is a lost carrier, however long ago it came.
    if (signals::Hangups() > 0) {
      Writable(POLLHUP);
      return;
    }
    pollfd p{outFd_, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(StallLeft() * 1000) + 1);
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) {
      Writable(p.revents);
      return;
    }
  }
}

bool RealLine::CarrierLost() {
  if (!open_) return false;
  Refill();
  if (Present()) return false;
  NoteLoss();
  return true;
}

bool RealLine::TakeCarrierEvent() {
  bool e = event_;
  event_ = false;
  return e;
}

// ---------------------------------------------------------------- streams

StreamLine::~StreamLine() { Release(); }

void StreamLine::Release() {
  Close();
  if (rawIn_) tcsetattr(streamIn_, TCSANOW, &savedIn_);
  if (rawOut_) tcsetattr(streamOut_, TCSANOW, &savedOut_);
  if (flagsIn_ >= 0) fcntl(streamIn_, F_SETFL, flagsIn_);
  if (flagsOut_ >= 0) fcntl(streamOut_, F_SETFL, flagsOut_);
  rawIn_ = rawOut_ = false;
  flagsIn_ = flagsOut_ = -1;
  signals::Forget(slotIn_);
  signals::Forget(slotOut_);
  slotIn_ = slotOut_ = -1;
}

void StreamLine::MakeRaw(int fd, int* slot, termios* saved, bool* raw) {
  if (tcgetattr(fd, saved) != 0) return;
  termios t = *saved;
  Raw(t);
  *slot = signals::SaveTerminal(fd, saved, fcntl(fd, F_GETFL));
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    signals::Forget(*slot);
    *slot = -1;
    return;
  }
  *raw = true;
}

bool StreamLine::Open(int, int, int, int, int32_t, int, std::string* why) {
  if (fcntl(streamIn_, F_GETFL) < 0 || fcntl(streamOut_, F_GETFL) < 0) {
    std::string name = streamIn_ == 0 && streamOut_ == 1
                           ? std::string("standard input/output")
                           : "descriptor " + std::to_string(streamIn_);
    if (why) *why = name + ": " + std::strerror(EBADF);
    return false;
  }
  if (!prepared_) {
    prepared_ = true;
    if (isatty(streamIn_)) MakeRaw(streamIn_, &slotIn_, &savedIn_, &rawIn_);
    if (isatty(streamOut_) && !SameFile(streamIn_, streamOut_))
      MakeRaw(streamOut_, &slotOut_, &savedOut_, &rawOut_);
    // Non-blocking for the whole call (a read takes what is there, a write
    // what the kernel takes, no switching around each), put back at Release
    // and by the safety net however the door ends: the BBS may share the
    // descriptors and expects them as it left them.
    flagsIn_ = fcntl(streamIn_, F_GETFL);
    flagsOut_ = fcntl(streamOut_, F_GETFL);
    if (!rawIn_ && streamIn_ != streamOut_)
      slotIn_ = signals::SaveTerminal(streamIn_, nullptr, flagsIn_);
    if (!rawOut_ && !(rawIn_ && streamOut_ == streamIn_))
      slotOut_ = signals::SaveTerminal(streamOut_, nullptr, flagsOut_);
    if (flagsIn_ >= 0) fcntl(streamIn_, F_SETFL, flagsIn_ | O_NONBLOCK);
    if (flagsOut_ >= 0) fcntl(streamOut_, F_SETFL, flagsOut_ | O_NONBLOCK);
    // A descriptor beyond the standard streams would reach the programs the
    // door starts, which must never hold the caller's line.
    for (int fd : {streamIn_, streamOut_})
      if (fd > 2) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    Reset();
  }
  // Opened again after the idle re-check's close: the same streams, and
  // what was seen before (bytes, an end of stream) still counts.
  Attach(streamIn_, streamOut_);
  return true;
}

void StreamLine::Close() {
  if (open_) Detach();
}

bool StreamLine::CarrierPresent() {
  if (signals::Hangups() > 0) return false;
  return !(Ended() && !HasBuffered());
}

// ---------------------------------------------------------------- device

DeviceLine::~DeviceLine() { Close(); }

bool DeviceLine::Open(int port, int, int dataBits, int parity, int32_t speed, int handshake,
                      std::string* why) {
  if (open_) Close();
  std::string device = options_.lineDevice;
  if (options_.line == Options::LineKind::Com) {
    if (port == 0) return true;  // no port: the line stays closed
    device = options_.ComDevice(port);
    if (device.empty()) {
      if (why) *why = "COM" + std::to_string(port) + ": no such port";
      return false;
    }
  }
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = device + ": " + std::strerror(errno);
    return false;
  }
  termios original{};
  isTty_ = tcgetattr(fd, &original) == 0;
  modemLines_ = false;
  if (isTty_) {
    int lines = 0;
    modemLines_ = ioctl(fd, TIOCMGET, &lines) == 0;
    termios t = original;
    Raw(t);
    if (speed != 0) {  // else speed, data bits and parity stay as the BBS set them
      speed_t code = SpeedCode(speed);
      if (code != B0) cfsetspeed(&t, code);
      t.c_cflag &= ~CSIZE;
      t.c_cflag |= dataBits == 7 ? CS7 : dataBits == 6 ? CS6 : dataBits == 5 ? CS5 : CS8;
      t.c_cflag &= ~(PARENB | PARODD);
      if (parity == 1) t.c_cflag |= PARENB | PARODD;
      if (parity == 2) t.c_cflag |= PARENB;
    }
    // The close must never hang up the modem: the caller goes back to the BBS.
    t.c_cflag &= ~HUPCL;
    // CLOCAL stays as the BBS set it: turned off, a lost carrier would hang
    // up the BBS's own descriptor of the port as well.
    localLine_ = (t.c_cflag & CLOCAL) != 0;
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF);
    if (handshake == 2 || handshake == 3) t.c_cflag |= CRTSCTS;
    if (handshake == 1 || handshake == 3) t.c_iflag |= IXON | IXOFF;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
      if (why) *why = device + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (modemLines_) {
      int raise = TIOCM_DTR | TIOCM_RTS;
      ioctl(fd, TIOCMBIS, &raise);
    }
    restore_ = original;
    restore_.c_cflag &= ~HUPCL;
    slot_ = signals::SaveTerminal(fd, &restore_, -1);
  }
  fd_ = fd;
  Reset();
  Attach(fd, fd);
  return true;
}

void DeviceLine::Close() {
  if (!open_) return;
  Detach();
  if (isTty_) {
    tcsetattr(fd_, TCSANOW, &restore_);  // fails harmlessly on a hung-up port
    signals::Forget(slot_);
    slot_ = -1;
  }
  close(fd_);
  fd_ = -1;
}

double DeviceLine::CarrierCheckInterval() const {
  // DCD dropping on a CLOCAL port wakes nothing; look once a second.
  return open_ && modemLines_ && localLine_ ? 1.0 : 0;
}

bool DeviceLine::CarrierPresent() {
  if (Ended() && !HasBuffered()) return false;
  if (!modemLines_) return true;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return false;
  return (lines & TIOCM_CAR) != 0;
}

LineTerminal RealLine::Terminal() {
  LineTerminal t;
  t.charset = charset_;
  for (const auto& codec : codecs_)
    if (codec->Window(&t.rows, &t.columns)) break;
  return t;
}

void RealLine::UseUtf8() {
  if (charset_ != LineTerminal::Charset::Auto || !autoUtf8_) return;
  autoUtf8_->TurnOn();
  charset_ = LineTerminal::Charset::Utf8;
}

namespace {

std::unique_ptr<RealLine> WithLayers(std::unique_ptr<RealLine> line, bool telnet,
                                     const Options& options) {
  if (options.callerCharset == Options::Charset::Utf8) {
    line->AddCodec(std::make_unique<pc::Utf8Terminal>());
    line->SetCharset(LineTerminal::Charset::Utf8);
  } else if (options.callerCharset == Options::Charset::Auto) {
    auto codec = std::make_unique<pc::Utf8Terminal>(false);
    line->SetCharset(LineTerminal::Charset::Auto, codec.get());
    line->AddCodec(std::move(codec));
  }
  if (telnet) {
    std::string why;
    const pc::TelnetLibrary* library = LoadTelnetLibrary(&why);
    if (library == nullptr) throw std::runtime_error("telnet line: " + why);
    line->AddCodec(std::make_unique<pc::TelnetFraming>(*library));
  }
  return line;
}

}  // namespace

std::unique_ptr<RealLine> MakeRealLine(const Options& options) {
  switch (options.line) {
    case Options::LineKind::Stdio:
      return WithLayers(std::make_unique<StreamLine>(0, 1), options.lineTelnet, options);
    case Options::LineKind::Fd:
      return MakeInheritedLine(options.lineFd, options.lineTelnet, options);
    case Options::LineKind::Com:
    case Options::LineKind::Device:
      break;
  }
  return WithLayers(std::make_unique<DeviceLine>(options), false, options);
}

std::unique_ptr<RealLine> MakeInheritedLine(int fd, bool telnet, const Options& options) {
  return WithLayers(std::make_unique<StreamLine>(fd, fd), telnet, options);
}

}  // namespace platform
