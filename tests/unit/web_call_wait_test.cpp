// Serving a browser before the door starts, on the virtual clock: the page
// and its files are answered as they are asked for, the call starts when
// the page's WebSocket opens, and a connection that goes quiet, is no HTTP
// or is hung up ends the wait with the door never started.
#include <gtest/gtest.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>
#include <wslay/wslay.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "platform/web_call_wait.h"

namespace {

using platform::WebWait;

// Filled by position, so the functions must stay in the order of WebSocketLibrary's members.
const pc::WebSocketLibrary kLibrary = {
    &wslay_event_context_server_init, &wslay_event_context_free,
    &wslay_event_config_set_max_recv_msg_length, &wslay_event_recv, &wslay_event_send,
    &wslay_event_queue_msg, &wslay_event_queue_close, &wslay_event_set_error,
    &wslay_event_want_read, &wslay_event_want_write, &wslay_event_get_status_code_sent,
    &nettle_sha1_init, &nettle_sha1_update, &nettle_sha1_digest, &nettle_base64_encode_raw};

// The simulated line with the framing on it, as the real line has it.
class FramedLine : public platform::SerialPort {
 public:
  // Keeps references only, so the line and the framing have to outlive it; the tests declare both
  // before it.
  FramedLine(platform::SimLine& raw, pc::LineCodec& framing) : raw_(raw), framing_(framing) {}
  // Open, Close and IsOpen leave the raw line alone, because the tests open the simulated line
  // themselves before they wrap it.
  bool Open(int, int, int, int, int32_t, int, std::string*) override { return true; }
  void Close() override {}
  bool IsOpen() const override { return true; }
  // Drops the decoded keys only; bytes still on the raw line stay there.
  void Flush() override { in_.clear(); }
  // The work happens here: all bytes on the wire go through the framing, its answer goes straight
  // back and the door's part is queued. A page request is therefore answered by this call and
  // still gives false, since it holds nothing for the door.
  bool DataWaiting() override {
    std::string wire;
    while (raw_.DataWaiting()) wire.push_back(static_cast<char>(raw_.ReadByte()));
    std::string door, reply;
    framing_.Decode(wire, &door, &reply);
    raw_.SendString(reply);
    in_.insert(in_.end(), door.begin(), door.end());
    return !in_.empty();
  }
  // Hands out decoded bytes and does not look at the wire, so DataWaiting has to be called first.
  // The cast keeps bytes from 0x80 up positive, and an empty queue reads as 0.
  int ReadByte() override {
    if (in_.empty()) return 0;
    int b = static_cast<unsigned char>(in_.front());
    in_.pop_front();
    return b;
  }
  // Sends the bytes as given: nothing is framed on the way out.
  void SendString(std::string_view bytes) override { raw_.SendString(bytes); }
  void Drain() override { raw_.Drain(); }
  bool CarrierLost() override { return raw_.CarrierLost(); }
  bool TakeCarrierEvent() override { return raw_.TakeCarrierEvent(); }

 private:
  platform::SimLine& raw_;
  pc::LineCodec& framing_;
  // Decoded bytes the door has not read yet. They outlast the wait, so keys that came with the
  // handshake are still there afterwards.
  std::deque<char> in_;
};

const std::string kPage = "GET / HTTP/1.1\r\nHost: bbs\r\n\r\n";
const std::string kHandshake =
    "GET /call HTTP/1.1\r\nHost: bbs\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
// "2" in a masked text frame.
const std::string kKey2 = std::string("\x81\x81\0\0\0\0", 6) + "2";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(WebCallWait, TheCallStartsWithTheWebSocketAndNotBefore) {
  struct Arrival {
    // Seconds after the line was opened, like the other times in a row.
    double at;
    std::string bytes;
  };
  // The 20 seconds run from the last answered request: a page at 0.2 ends the wait at 20.2, and
  // pages at 0.2 and 15 keep it alive until the handshake at 30. Half a request restarts nothing,
  // so the stalled one ends at 20 and its rest at 30 comes too late. After a page has been served,
  // silence or a hang-up counts as Served rather than TimedOut or HungUp.
  struct {
    const char* name;
    std::vector<Arrival> arrivals;
    double hangUpAt;  // 0: never
    WebWait outcome;
    double endsAt;
    int answers;  // HTTP responses the browser got
  } rows[] = {
      {"the page, then its socket", {{0.2, kPage}, {1.5, kHandshake}}, 0, WebWait::Call, 1.5, 2},
      {"its socket on a connection of its own", {{0.1, kHandshake}}, 0, WebWait::Call, 0.1, 1},
      {"the page, then the browser keeps the connection idle", {{0.2, kPage}}, 0, WebWait::Served, 20.2, 1},
      {"each request restarts the time", {{0.2, kPage}, {15, kPage}, {30, kHandshake}}, 0, WebWait::Call, 30, 3},
      {"the page, Connection: close", {{0.3, "GET / HTTP/1.1\r\nHost: bbs\r\nConnection: close\r\n\r\n"}}, 0,
       WebWait::Served, 0.3, 1},
      {"nothing at all", {}, 0, WebWait::TimedOut, 20, 0},
      {"a request that stalls", {{0.5, "GET / HT"}, {30, "TP/1.1\r\n\r\n"}}, 0, WebWait::TimedOut, 20, 0},
      {"a telnet client", {{0.3, "\xff\xfd\x18"}}, 0, WebWait::Refused, 0.3, 1},
      {"hung up before asking", {{0.1, "GET /"}}, 2.5, WebWait::HungUp, 2.5, 0},
      {"hung up after the page", {{0.1, kPage}}, 2.5, WebWait::Served, 2.5, 1},
  };
  for (const auto& r : rows) {
    platform::SimPlatform sim;
    sim.line.Adopt();
    std::string why;
    ASSERT_TRUE(sim.line.Open(1, 0, 8, 0, 0, 0, &why));
    const double start = sim.clock.Now();
    // Everything is queued in advance with its time; the virtual clock brings it in as the waits
    // below move on.
    for (const Arrival& a : r.arrivals) sim.line.Type(a.bytes, start + a.at);
    if (r.hangUpAt > 0) sim.line.DropCarrierAt(start + r.hangUpAt);
    pc::WebSocketFraming framing(kLibrary, pc::WebSite{"Reelvault", {}, {}});
    FramedLine line(sim.line, framing);
    int waits = 0;
    // The callback is how time passes: it moves the clock to the given deadline, or stops earlier
    // when input arrives.
    WebWait outcome = platform::AwaitWebCall(sim.clock, line, framing, 20, [&](double deadline) {
      ++waits;
      sim.WaitUntil(deadline, platform::Platform::WakeOn::Input);
    });
    EXPECT_EQ(outcome, r.outcome) << r.name;
    EXPECT_NEAR(sim.clock.Now() - start, r.endsAt, 1e-6) << r.name;
    // The trailing space makes this match status lines and not the end of a request line. The 101
    // answer to the handshake counts as well.
    EXPECT_EQ(Count(sim.line.Sent(), "HTTP/1.1 "), r.answers) << r.name << "\n" << sim.line.Sent();
    // Allows one wait for each arrival and two more, for a hang-up or the deadline. A loop that
    // polled would go past this.
    EXPECT_LE(waits, static_cast<int>(r.arrivals.size()) + 2) << r.name << ": it never spins";
  }
}

TEST(WebCallWait, KeysSentWithTheHandshakeStayForTheDoor) {
  platform::SimPlatform sim;
  sim.line.Adopt();
  std::string why;
  ASSERT_TRUE(sim.line.Open(1, 0, 8, 0, 0, 0, &why));
  // Typed as one piece, so the key's frame reaches the framing in the same read as the handshake.
  sim.line.Type(kHandshake + kKey2, sim.clock.Now() + 1);
  pc::WebSocketFraming framing(kLibrary, pc::WebSite{"Reelvault", {}, {}});
  FramedLine line(sim.line, framing);
  ASSERT_EQ(platform::AwaitWebCall(sim.clock, line, framing, 20, [&](double d) { sim.WaitUntil(d); }),
            WebWait::Call);
  // Nothing new is on the wire by now: the key was decoded during the wait and must still be
  // reported.
  ASSERT_TRUE(line.DataWaiting());
  EXPECT_EQ(line.ReadByte(), '2');
  EXPECT_FALSE(line.DataWaiting());
}

}  // namespace
