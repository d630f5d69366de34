// The caller's line on Linux: the standard streams, a descriptor the BBS
// passed on, or a serial device; telnet framing and a UTF-8 terminal are
// layers between the door and the wire.
#pragma once
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/line_codec.h"
#include "pc/utf8_terminal.h"
#include "platform/options.h"
#include "platform/serial.h"

namespace platform {

// What the two kinds of line share: a received-byte buffer filled by reads
// that never block, output gathered until Drain, the carrier-lost event.
// The descriptors are non-blocking for as long as the line is the door's,
// so that each key costs the wait, one read and one write.
class RealLine : public SerialPort {
 public:
  ~RealLine() override = default;

  bool IsOpen() const override { return open_; }
  void Flush() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void SendString(std::string_view bytes) override;
  void Drain() override;
  bool CarrierLost() override;
  bool TakeCarrierEvent() override;
  LineTerminal Terminal() override;
  void UseUtf8() override;

  // For the platform's wait: the descriptor to watch for caller bytes (-1
  // when there is nothing to watch), whether bytes are already buffered, and
  // taking in what the watched descriptor has after poll() said so.
  int WatchFd() const;
  bool HasBuffered() const { return inPos_ < in_.size(); }
  void Pump();
  // Output for the wait, which never blocks on it: Push writes what the
  // kernel takes now; while some is left, OutputFd is the descriptor to
  // watch for room (-1 when nothing waits), Writable serves what poll()
  // said of it, and StallLeft is how long the line may go on taking
  // nothing before it counts as lost.
  void Push();
  int OutputFd() const;
  void Writable(short revents);
  double StallLeft() const;
  // The line has been found lost and the door not told yet.
  bool LossPending() const { return event_; }
  // The process ends: output written, the terminal's settings put back.
  virtual void Release() = 0;
  // Seconds between carrier checks a wait must make itself, 0 when a lost
  // carrier wakes the wait on its own.
  virtual double CarrierCheckInterval() const { return 0; }
  // A layer on the wire's side of those already there.
  void AddCodec(std::unique_ptr<pc::LineCodec> codec) { codecs_.push_back(std::move(codec)); }
  // What the caller's terminal shows, as the options say; with Auto, `codec`
  // (one of the layers) is turned on once the door finds a UTF-8 terminal.
  void SetCharset(LineTerminal::Charset charset, pc::Utf8Terminal* codec = nullptr) {
    charset_ = charset;
    autoUtf8_ = codec;
  }
  // The descriptors the caller's bytes travel on, for telling them apart
  // from the sysop's terminal.
  virtual std::vector<int> CallerFds() const { return {}; }

 protected:
  virtual bool CarrierPresent() = 0;
  void Reset();  // forget what an earlier open left: bytes, end of stream
  void Attach(int inFd, int outFd);
  void Detach();  // written out, then closed; the state stays for a re-open
  void NoteLoss();
  bool Ended() const { return ended_; }

  bool open_ = false;

 private:
  // One read of what the kernel holds; see `Settled` for when none is made.
  // `fresh`: the wait's poll has just said bytes came.
  void Refill(bool fresh = false);
  // A caller who can no longer be written to is gone too, whatever the
  // line's own signs say: the idle re-check must not bring them back.
  bool Present() { return !writeFailed_ && CarrierPresent(); }
  bool Settled() const;
  bool Backlogged();
  void ReleaseTaken();
  void TakeIn(std::string_view wire);
  // `bytes` as they leave the layers from `layer` outwards.
  std::string Encoded(std::string_view bytes, size_t layer = 0);

  std::vector<std::unique_ptr<pc::LineCodec>> codecs_;  // the door's side first
  LineTerminal::Charset charset_ = LineTerminal::Charset::Cp437;
  pc::Utf8Terminal* autoUtf8_ = nullptr;
  bool started_ = false;                            // what the layers send first is out
  int inFd_ = -1, outFd_ = -1;
  std::string in_;
  size_t inPos_ = 0;
  double emptiedAt_ = -1;         // when a read last took all there was (monotonic s), -1: not since a write
  bool takenSince_ = false;       // the door has taken bytes since that read
  bool readsWait_ = false;        // a descriptor that blocks: poll before reading
  bool writesWait_ = false;       // and make it non-blocking while writing
  std::string out_;
  double stalledFrom_ = -1;   // when the line last took output while some waits (monotonic s)
  bool ended_ = false;        // end of stream or a read error: nothing more will come
  bool writeFailed_ = false;  // the far end is gone for writes
  bool lossNoted_ = false;    // the event is raised once per loss
  bool event_ = false;
};

// The caller on descriptors the process was given: standard input and
// output (a telnet server's socket, a pipe, a terminal) or one the BBS
// passed on. Close and Open only re-test the carrier: the descriptors stay.
class StreamLine : public RealLine {
 public:
  StreamLine(int inFd, int outFd) : streamIn_(inFd), streamOut_(outFd) {}
  ~StreamLine() override;
  bool Open(int port, int irq, int dataBits, int parity, int32_t speed, int handshake,
            std::string* why) override;
  void Close() override;
  void Release() override;
  std::vector<int> CallerFds() const override { return {streamIn_, streamOut_}; }

 protected:
  bool CarrierPresent() override;

 private:
  void MakeRaw(int fd, int* slot, termios* saved, bool* raw);
  int streamIn_, streamOut_;
  bool prepared_ = false;
  int flagsIn_ = -1, flagsOut_ = -1;  // as the BBS left them, put back at Release
  int slotIn_ = -1, slotOut_ = -1;
  termios savedIn_{}, savedOut_{};
  bool rawIn_ = false, rawOut_ = false;
};

// A serial device (a modem's port, a pty): opened on Open, its settings
// put back on Close.
class DeviceLine : public RealLine {
 public:
  explicit DeviceLine(const Options& options) : options_(options) {}
  ~DeviceLine() override;
  bool Open(int port, int irq, int dataBits, int parity, int32_t speed, int handshake,
            std::string* why) override;
  void Close() override;
  void Release() override { Close(); }
  double CarrierCheckInterval() const override;
  std::vector<int> CallerFds() const override { return {fd_}; }

 protected:
  bool CarrierPresent() override;

 private:
  Options options_;
  int fd_ = -1;
  bool isTty_ = false;
  bool modemLines_ = false;  // DCD can be read; else the carrier is the stream itself
  bool localLine_ = false;   // CLOCAL: the kernel does not hang up when DCD drops
  termios restore_{};
  int slot_ = -1;
};

// The line the options name, with its layers.
std::unique_ptr<RealLine> MakeRealLine(const Options& options);
// The descriptor a drop file names (DOOR32.SYS), with the options' layers
// and telnet framing when asked.
std::unique_ptr<RealLine> MakeInheritedLine(int fd, bool telnet, const Options& options);

}  // namespace platform
