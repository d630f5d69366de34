// Telnet framing of the caller's line: what the client negotiates never
// reaches the door, the door's 0xFF reaches the client as one byte, and
// Enter is one CR however the client sends it.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/options.h"
#include "platform/posix/real_line.h"
#include "pc/telnet_framing.h"
#include "platform/posix/telnet_library.h"

namespace {

using pc::TelnetFraming;

// Telnet's bytes, by name.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb',
               SB = '\xfa', SE = '\xf0', NOP = '\xf1', AYT = '\xf6', BRK = '\xf3', IP = '\xf4',
               GA = '\xf9';
constexpr char BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34,
               NEW_ENVIRON = 39;

// The installed libtelnet, loaded as the door loads it.
const pc::TelnetLibrary& Telnet() {
  std::string why;
  const pc::TelnetLibrary* library = platform::LoadTelnetLibrary(&why);
  if (library == nullptr) throw std::runtime_error(why);
  return *library;
}

std::string Cmd(char verb, char option) { return std::string{IAC, verb, option}; }

struct Decoded {
  std::string in, reply;
};

Decoded Feed(TelnetFraming& t, const std::vector<std::string>& chunks) {
  Decoded d;
  for (const std::string& c : chunks) t.Decode(c, &d.in, &d.reply);
  return d;
}

std::string Started(TelnetFraming& t) {
  std::string out;
  t.Start(&out);
  return out;
}

TEST(TelnetFraming, OffersEchoAndSuppressGoAheadAndAnswersTheClient) {
  TelnetFraming t{Telnet()};
  EXPECT_EQ(Started(t), Cmd(WILL, ECHO_) + Cmd(WILL, SGA));

  // What a client says after the offers, and what the door answers.
  struct {
    std::string client, answer;
  } rows[] = {
      {Cmd(DO, ECHO_) + Cmd(DO, SGA), ""},  // agreed to: nothing more to say
      {Cmd(WILL, SGA), Cmd(DO, SGA)},
      {Cmd(WILL, ECHO_), Cmd(DONT, ECHO_)},  // the client must not echo as well
      {Cmd(WILL, TTYPE) + Cmd(WILL, NAWS) + Cmd(WILL, NEW_ENVIRON),
       Cmd(DONT, TTYPE) + Cmd(DONT, NAWS) + Cmd(DONT, NEW_ENVIRON)},
      {Cmd(DO, LINEMODE), Cmd(WONT, LINEMODE)},
      {Cmd(DO, BINARY) + Cmd(WILL, BINARY), Cmd(WILL, BINARY) + Cmd(DO, BINARY)},
  };
  for (const auto& r : rows) {
    Decoded d = Feed(t, {r.client});
    EXPECT_EQ(d.reply, r.answer) << testing::PrintToString(r.client);
    EXPECT_EQ(d.in, "");
  }
}

TEST(TelnetFraming, CommandsAndSubnegotiationsNeverReachTheDoor) {
  struct {
    std::vector<std::string> chunks;
    std::string door;
  } rows[] = {
      {{"1" + Cmd(DO, TTYPE) + "2"}, "12"},
      {{"a\xff", "\xfd\x18", "b"}, "ab"},  // a command split across reads
      {{"x", std::string{IAC}, std::string{DO}, std::string{NAWS}, "y"}, "xy"},
      {{std::string{IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE} + "3"}, "3"},
      {{std::string{IAC, SB, TTYPE, 0} + "xterm", std::string{IAC, SE} + "4"}, "4"},
      {{std::string{IAC, NOP, IAC, AYT, IAC, BRK, IAC, IP, IAC, GA} + "5"}, "5"},
      {{std::string{'6', IAC, IAC, '7'}}, "6\xff" "7"},  // a doubled 0xFF is the byte
      {{"8\xff", "\xff" "9"}, "8\xff" "9"},
  };
  for (const auto& r : rows) {
    TelnetFraming t{Telnet()};
    Decoded d = Feed(t, r.chunks);
    EXPECT_EQ(d.in, r.door) << testing::PrintToString(r.chunks);
  }
}

TEST(TelnetFraming, EnterIsOneCrHoweverItComes) {
  struct {
    std::vector<std::string> chunks;
    std::string door;
  } rows[] = {
      {{"a\r\nb"}, "a\rb"},
      {{std::string("a\r\0b", 4)}, "a\rb"},
      {{"a\r", "\nb"}, "a\rb"},  // split between reads
      {{"a\r", std::string("\0", 1), "b"}, "a\rb"},
      {{"a\rb"}, "a\rb"},            // a lone CR is Enter too
      {{"a\nb"}, "a\nb"},            // a lone LF stays what it is
      {{"\r\r\n\n"}, "\r\r\n"},      // CR, CR LF, then a lone LF
      {{"\r" + Cmd(DO, TTYPE), "\n"}, "\r"},
      {{std::string("\0x", 2)}, std::string("\0x", 2)},  // NUL elsewhere is a byte
  };
  for (const auto& r : rows) {
    TelnetFraming t{Telnet()};
    EXPECT_EQ(Feed(t, r.chunks).in, r.door) << testing::PrintToString(r.chunks);
  }
}

TEST(TelnetFraming, OutputDoublesOnly0xFF) {
  TelnetFraming t{Telnet()};
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string out;
  t.Encode(all, &out);
  EXPECT_EQ(out, all.substr(0, 255) + "\xff\xff");
  out.clear();
  t.Encode("\x1b[1;33m\xdb\xff\r\n", &out);
  EXPECT_EQ(out, "\x1b[1;33m\xdb\xff\xff\r\n");
}

// Random client traffic: data mixed with every kind of command, cut at
// random places. The door gets the data and only the data.
TEST(TelnetFraming, RandomTrafficYieldsExactlyTheData) {
  std::mt19937 rng(20261223);
  for (int round = 0; round < 200; ++round) {
    std::string wire, data;
    for (int item = 0; item < 60; ++item) {
      int kind = static_cast<int>(rng() % 6);
      char b = static_cast<char>(rng() % 256);
      if (b == '\r') b = 'r';  // Enter has its own test
      if (kind == 0) wire += Cmd(static_cast<char>(WILL + rng() % 4), static_cast<char>(rng() % 50));
      else if (kind == 1) wire += std::string{IAC, static_cast<char>(NOP + rng() % 9)};
      else if (kind == 2) wire += std::string{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE};
      else if (b == IAC) wire += std::string{IAC, IAC}, data += IAC;
      else wire += b, data += b;
    }
    std::vector<std::string> chunks;
    for (size_t pos = 0; pos < wire.size();) {
      size_t n = 1 + rng() % 7;
      chunks.push_back(wire.substr(pos, n));
      pos += n;
    }
    TelnetFraming t{Telnet()};
    Started(t);
    ASSERT_EQ(Feed(t, chunks).in, data) << "round " << round;
  }
}

// The layers on a real line: a StreamLine over a socket pair, as the door
// reads and writes it.
struct SocketLine {
  int door = -1, client = -1;
  std::unique_ptr<platform::RealLine> line;

  explicit SocketLine(platform::Options::Charset charset = platform::Options::Charset::Cp437) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    client = sv[1];
    fcntl(client, F_SETFL, O_NONBLOCK);
    platform::Options o;
    o.callerCharset = charset;
    line = platform::MakeInheritedLine(door, /*telnet=*/true, o);
    std::string why;
    EXPECT_TRUE(line->Open(0, 0, 8, 0, 0, 2, &why)) << why;
  }
  ~SocketLine() {
    line.reset();
    close(door);
    close(client);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Received() {  // what the client has been sent so far
    line->Drain();
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = read(client, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
  }
  std::string Read() {  // what the door reads now
    std::string got;
    while (line->DataWaiting()) got.push_back(static_cast<char>(line->ReadByte()));
    return got;
  }
};

TEST(TelnetLine, NegotiatesOnceAndKeepsTheProtocolOffTheDoorsBytes) {
  SocketLine s;
  EXPECT_EQ(s.Received(), Cmd(WILL, ECHO_) + Cmd(WILL, SGA));
  s.Send(Cmd(DO, ECHO_) + Cmd(DO, SGA) + Cmd(WILL, NAWS) + "2" +
         std::string{IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE} + "\r\n");
  EXPECT_EQ(s.Read(), "2\r");
  EXPECT_EQ(s.Received(), Cmd(DONT, NAWS));  // the answer goes out at the next write

  s.line->SendString("\xff menu\r\n");
  EXPECT_EQ(s.Received(), "\xff\xff menu\r\n");

  // The idle re-check closes and opens the line: no second offer.
  s.line->Close();
  std::string why;
  ASSERT_TRUE(s.line->Open(0, 0, 8, 0, 0, 2, &why)) << why;
  s.line->SendString("x");
  EXPECT_EQ(s.Received(), "x");

  // The client hanging up is a lost carrier.
  shutdown(s.client, SHUT_WR);
  EXPECT_EQ(s.Read(), "");
  EXPECT_TRUE(s.line->CarrierLost());
  EXPECT_TRUE(s.line->TakeCarrierEvent());
}

TEST(TelnetLine, Utf8TerminalSitsBetweenTheDoorAndTheFraming) {
  SocketLine s(platform::Options::Charset::Utf8);
  s.Received();
  // U+00E9 cut by a telnet command: the framing goes first, then the UTF-8.
  s.Send(std::string{'\xc3', IAC, NOP, '\xa9'} + "\x1b[A");
  EXPECT_EQ(s.Read(), "\x82\x1b[A");
  // CP437 0x98 and 0xFF leave as UTF-8 (no 0xFF on the wire to double).
  s.line->SendString("\x1b[0m\x98\xff\xc9\r\n");
  EXPECT_EQ(s.Received(), "\x1b[0m\xc3\xbf\xc2\xa0\xe2\x95\x94\r\n");
}

TEST(InheritedLine, ABadDescriptorIsNamed) {
  platform::Options o;
  auto line = platform::MakeInheritedLine(987, false, o);
  std::string why;
  EXPECT_FALSE(line->Open(0, 0, 8, 0, 0, 2, &why));
  EXPECT_EQ(why, "descriptor 987: Bad file descriptor");
}

}  // namespace
