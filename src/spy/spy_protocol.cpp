/*
 * Turns the spy's messages into framed bytes and back, and paces what goes out. Encode builds a
 * payload and Frame puts type and length before it; at the other end Decoder gathers bytes and
 * Parse takes each whole frame apart with a Reader, in the same field order, so a change to one
 * side needs the same change in the other. Outbox holds encoded bytes until its user reports them
 * written. Snapshot and Show carry a PC screen into a message and out again.
 */
#include "spy/spy_protocol.h"

#include <algorithm>
#include <type_traits>

namespace spy {

namespace {

constexpr std::size_t kCells = pc::PcScreen::kRows * pc::PcScreen::kCols;
// Two bytes for each cell, then cursor row, cursor column and visibility.
constexpr std::size_t kScreenPayload = kCells * 2 + 3;
// With its two length bytes and Info's eight bytes of fixed fields, the longest text makes a
// payload of 4106 bytes, within kMaxPayload (4160).
constexpr std::size_t kMaxText = 4096;

enum Type : uint8_t {
  kInfo = 'I',
  kScreen = 'S',
  kRefused = 'R',
  kRunShell = 'X',
  kKey = 'K',
  kShellEnded = 'E',
};

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

void Put32(std::string& s, int32_t v) {
  // -1 goes out as FF FF FF FF, and I32 gives -1 back.
  uint32_t u = static_cast<uint32_t>(v);
  Put16(s, u >> 16);
  Put16(s, u & 0xFFFF);
}

// Longer texts than any door has are cut, so a message always fits.
void PutText(std::string& s, const std::string& text) {
  std::size_t n = std::min(text.size(), kMaxText);
  Put16(s, static_cast<unsigned>(n));
  s.append(text, 0, n);
}

// Reads a payload front to back; any read past its end marks it bad.
class Reader {
 public:
  explicit Reader(std::string_view p) : p_(p) {}
  unsigned U8() {
    // A failed read gives 0 and leaves the position alone, and bad_ is never cleared, so Parse can
    // read all its fields and ask Whole just once.
    if (at_ + 1 > p_.size()) return bad_ = true, 0;
    return static_cast<uint8_t>(p_[at_++]);
  }
  unsigned U16() {
    // A statement of its own: the operands of | have no fixed order, so the low byte could be read
    // first.
    unsigned hi = U8();
    return (hi << 8) | U8();
  }
  int32_t I32() {
    uint32_t hi = U16();
    return static_cast<int32_t>((hi << 16) | U16());
  }
  std::string Text() {
    unsigned n = U16();
    if (bad_ || at_ + n > p_.size()) return bad_ = true, std::string();
    std::string s(p_.substr(at_, n));
    at_ += n;
    return s;
  }
  // Everything read, nothing left over.
  bool Whole() const { return !bad_ && at_ == p_.size(); }

 private:
  std::string_view p_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

std::string Frame(Type type, const std::string& payload) {
  std::string s;
  s.reserve(kHeader + payload.size());
  s += static_cast<char>(type);
  Put16(s, static_cast<unsigned>(payload.size()));
  s += payload;
  return s;
}

std::optional<Message> Parse(uint8_t type, std::string_view payload) {
  Reader r(payload);
  std::optional<Message> m;
  switch (type) {
    case kInfo: {
      Info info;
      info.version = static_cast<uint8_t>(r.U8());
      info.call.node = static_cast<int>(r.U16());
      bool known = r.U8() != 0;
      // Read even when not known, since Encode sends a 0 in its place; skipping it would start
      // Text four bytes early.
      int32_t minutes = r.I32();
      if (known) info.call.minutesLeft = minutes;
      info.call.caller = r.Text();
      m = info;
      break;
    }
    case kScreen: {
      if (payload.size() != kScreenPayload) return std::nullopt;
      ScreenImage image;
      for (std::size_t i = 0; i < kCells; ++i) {
        image.cells[i].ch = static_cast<uint8_t>(r.U8());
        image.cells[i].attr = static_cast<uint8_t>(r.U8());
      }
      image.cursorRow = static_cast<int>(r.U8());
      image.cursorCol = static_cast<int>(r.U8());
      image.cursorVisible = r.U8() != 0;
      if (image.cursorRow < 1 || image.cursorRow > pc::PcScreen::kRows || image.cursorCol < 1 ||
          image.cursorCol > pc::PcScreen::kCols)
        return std::nullopt;
      m = image;
      break;
    }
    case kRefused: m = Refused{r.Text()}; break;
    case kRunShell: m = RunShell{r.Text()}; break;
    case kKey: {
      pc::PcKey k;
      k.ascii = static_cast<uint8_t>(r.U8());
      k.scan = static_cast<uint8_t>(r.U8());
      k.flags = static_cast<uint8_t>(r.U8());
      m = k;
      break;
    }
    case kShellEnded: {
      ShellEnded e;
      e.status = r.I32();
      e.why = r.Text();
      m = e;
      break;
    }
    default: return std::nullopt;
  }
  // Refuses extra bytes as well as missing ones: a key of two or four bytes fails, three pass.
  if (!r.Whole()) return std::nullopt;
  return m;
}

}  // namespace

std::string Encode(const Message& message) {
  return std::visit(
      [](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        std::string p;
        if constexpr (std::is_same_v<T, Info>) {
          p += static_cast<char>(m.version);
          // The node gets two bytes: 70000 goes out as 65535, and -1 as 0.
          Put16(p, static_cast<unsigned>(std::clamp(m.call.node, 0, 0xFFFF)));
          p += static_cast<char>(m.call.minutesLeft ? 1 : 0);
          Put32(p, m.call.minutesLeft.value_or(0));
          PutText(p, m.call.caller);
          return Frame(kInfo, p);
        } else if constexpr (std::is_same_v<T, ScreenImage>) {
          p.reserve(kScreenPayload);
          for (const pc::Cell& c : m.cells) {
            p += static_cast<char>(c.ch);
            p += static_cast<char>(c.attr);
          }
          // Parse refuses a cursor off the screen, which would break the receiver's stream, so it
          // is brought into range here.
          p += static_cast<char>(std::clamp(m.cursorRow, 1, pc::PcScreen::kRows));
          p += static_cast<char>(std::clamp(m.cursorCol, 1, pc::PcScreen::kCols));
          p += static_cast<char>(m.cursorVisible ? 1 : 0);
          return Frame(kScreen, p);
        } else if constexpr (std::is_same_v<T, Refused>) {
          PutText(p, m.reason);
          return Frame(kRefused, p);
        } else if constexpr (std::is_same_v<T, RunShell>) {
          // A directory too long to send is no directory: the spy's own.
          PutText(p, m.directory.size() <= kMaxText ? m.directory : std::string());
          return Frame(kRunShell, p);
        } else if constexpr (std::is_same_v<T, pc::PcKey>) {
          p += static_cast<char>(m.ascii);
          p += static_cast<char>(m.scan);
          p += static_cast<char>(m.flags);
          return Frame(kKey, p);
        } else {
          // ShellEnded is what remains; a new alternative of Message would land here too unless it
          // gets a branch above.
          Put32(p, m.status);
          PutText(p, m.why);
          return Frame(kShellEnded, p);
        }
      },
      message);
}

void Decoder::Feed(std::string_view bytes) {
  if (broken_) return;
  if (at_ > 0 && at_ == buf_.size()) {
    buf_.clear();
    at_ = 0;
  }
  buf_.append(bytes);
}

std::optional<Message> Decoder::Next() {
  if (broken_ || Buffered() < kHeader) return std::nullopt;
  const auto* b = reinterpret_cast<const uint8_t*>(buf_.data() + at_);
  // High byte first: 0F A3 is 15 * 256 + 163 = 4003. Read as signed chars, A3 would come out
  // negative.
  std::size_t length = (static_cast<std::size_t>(b[1]) << 8) | b[2];
  // Tested before waiting for the payload, so an impossible length ends the stream at once.
  if (length > kMaxPayload) {
    broken_ = true;
    return std::nullopt;
  }
  if (Buffered() < kHeader + length) return std::nullopt;
  auto m = Parse(b[0], std::string_view(buf_).substr(at_ + kHeader, length));
  if (!m) {
    // Frames carry no marker to find the next one by, so nothing after a bad one is read.
    broken_ = true;
    return std::nullopt;
  }
  at_ += kHeader + length;
  // Keep only the unread tail, so the buffer stays one message long.
  if (at_ == buf_.size()) {
    buf_.clear();
    at_ = 0;
  } else if (at_ >= kHeader + kMaxPayload) {
    // Erasing moves the tail to the front, so it waits until 4163 bytes or more are read instead
    // of being done after each small message.
    buf_.erase(0, at_);
    at_ = 0;
  }
  return m;
}

ScreenImage Snapshot(const pc::PcScreen& screen) {
  ScreenImage image;
  image.cells = screen.Cells();
  image.cursorRow = screen.CursorRow();
  image.cursorCol = screen.CursorCol();
  image.cursorVisible = screen.CursorVisible();
  return image;
}

void Show(const ScreenImage& image, pc::PcScreen& screen) {
  for (int r = 1; r <= pc::PcScreen::kRows; ++r)
    for (int c = 1; c <= pc::PcScreen::kCols; ++c) {
      const pc::Cell& cell = image.cells[(r - 1) * pc::PcScreen::kCols + (c - 1)];
      // Cells that already match are left alone. The image is stored row by row: row 2, column 1
      // is index kCols.
      if (screen.Read(r, c) != cell) screen.WriteCell(r, c, cell.ch, cell.attr);
    }
  screen.Locate(image.cursorRow, image.cursorCol);
  screen.ShowCursor(image.cursorVisible);
}

// Goes behind a screen already queued; screenEnd_ stays right because bytes are only added at the
// end.
void Outbox::Add(const Message& control) { out_ += Encode(control); }

void Outbox::OfferScreen(const pc::PcScreen& screen) {
  // With a screen ending at offset 4000 and 1500 bytes sent, the offer is dropped. version_ and
  // redraw_ stay as they were, so a later offer still finds the change; the screen must therefore
  // be offered again.
  if (sent_ < screenEnd_ || (!redraw_ && screen.Version() == version_)) return;
  out_ += Encode(Snapshot(screen));
  screenEnd_ = out_.size();
  version_ = screen.Version();
  redraw_ = false;
}

void Outbox::Written(std::size_t n) {
  sent_ = std::min(out_.size(), sent_ + n);
  // sent_ and screenEnd_ are offsets into out_, so written bytes stay in place until all are out
  // and the three are reset together.
  if (Empty()) {
    out_.clear();
    sent_ = screenEnd_ = 0;
  }
}

}  // namespace spy
