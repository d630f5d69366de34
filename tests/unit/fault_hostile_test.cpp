// Hostile caller input at every prompt of the door: every byte value,
// telnet commands, escape sequences, shell metacharacters, very long lines
// and line noise at full speed. The call always ends in order (exit code 0,
// the drop file written back whole, the line released, no run-time error),
// and nothing runs but the restore script with the names as typed.
#include <random>

#include "fault_fixture.h"

namespace {

using faulttest::Args;
using faulttest::FaultTest;

struct Prompt {
  const char* name;
  std::vector<std::string> leadIn;  // the answers that reach it
  std::vector<std::string> finish;  // what completes a restore from there
};
void PrintTo(const Prompt& p, std::ostream* os) { *os << p.name; }

const Prompt kPrompts[] = {
    {"main menu", {}, {}},
    {"help's pause", {"1"}, {}},
    {"catalogue's volume", {"2"}, {}},
    {"catalogue's pause", {"2", "1\r"}, {}},
    {"restore's volume", {"3"}, {"y", "a.doc\r", "r\r"}},
    {"restore's confirmation", {"3", "1\r"}, {"a.doc\r", "r\r"}},
    {"restore's file name", {"3", "1\r", "y"}, {"r\r"}},
};

std::string Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

class HostileInput : public FaultTest {
 public:
  void TestBody() override {}
  // No terminal emulator on the far end: a flood makes the door answer with
  // megabytes, more than the emulator takes in one piece. The probe's
  // answer comes as a terminal would send it.
  void Begin() {
    SetUp();
    caller.reset();
    Type("\x1b[24;80R", 0.5);
  }
  void End() { TearDown(); }

  // The prompt reached, the payload arriving at once, the answers that
  // would finish a restore, then nothing: the keyboard time-out ends the
  // call if nothing else did.
  void Attack(const Prompt& p, const std::string& payload) {
    Script(p.leadIn);
    Type(payload, ++typed_);
    Script(p.finish);
    EXPECT_EQ(RunCall(), 0);
    EXPECT_FALSE(sim.line.IsOpen());
    EXPECT_FALSE(Exists("KESTREL.ERR")) << ReadFile("KESTREL.ERR");
    ExpectWrittenBack(ReadFile("DOOR.SYS"));
    EXPECT_LE(sim.dos.runs.size(), 1u);
    for (const Args& run : sim.dos.runs) ExpectRestoreScript(run);
  }

  // A restore of one name with wildcards allowed; the script's arguments.
  Args RestoreOf(const std::string& name) {
    WriteFile("REELVAULT.CFG", "DOOR.SYS\r\nTAPE BBS\r\nJOHN\r\nSMITH\r\nY,Y,N,7,Y\r\n");
    Script({"3", "1\r", "y", name + "\r", "r\r"});
    EXPECT_EQ(RunCall(), 0);
    return sim.dos.runs.size() == 1 ? sim.dos.runs[0] : Args{};
  }

  static void ExpectRestoreScript(const Args& run) {
    ASSERT_GE(run.size(), 3u);
    EXPECT_EQ(run[0], "REEL_41.BAT");
    EXPECT_EQ(run[1], "1");
    for (size_t i = 2; i < run.size(); ++i) {
      EXPECT_EQ(run[i].find_first_of("<>|"), std::string::npos) << kestrel::testkit::Visible(run[i]);
      for (unsigned char c : run[i]) EXPECT_TRUE(c >= 31 && c < 127) << kestrel::testkit::Visible(run[i]);
    }
  }
};

// Each payload at a prompt, a fresh call each time.
void AtPrompt(const Prompt& p, const std::string& what, const std::vector<std::string>& payloads) {
  for (size_t i = 0; i < payloads.size(); ++i) {
    SCOPED_TRACE(what + " #" + std::to_string(i) + " at the " + p.name + ": " +
                 kestrel::testkit::Visible(payloads[i].substr(0, 40)));
    HostileInput call;
    call.Begin();
    call.Attack(p, payloads[i]);
    call.End();
    if (::testing::Test::HasFailure()) return;
  }
}

void AtEveryPrompt(const std::string& what, const std::vector<std::string>& payloads) {
  for (const Prompt& p : kPrompts) {
    AtPrompt(p, what, payloads);
    if (::testing::Test::HasFailure()) return;
  }
}

// One test per prompt: 256 calls each.
class EveryByteValue : public ::testing::TestWithParam<Prompt> {};

TEST_P(EveryByteValue, AtThePrompt) {
  std::vector<std::string> bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(std::string(1, static_cast<char>(b)) + "\r");
  AtPrompt(GetParam(), "byte", bytes);
}

INSTANTIATE_TEST_SUITE_P(HostileInputTest, EveryByteValue, ::testing::ValuesIn(kPrompts),
                         [](const auto& info) { return "Prompt" + std::to_string(info.index); });

TEST(HostileInputTest, TelnetCommandsAndEscapeSequences) {
  AtEveryPrompt("sequence", {
      "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f",     // WILL ECHO, DO TTYPE ...
      "\xff\xfa\x18\x00VT100\xff\xf0\r",                      // a terminal-type answer
      "\xff\xfa\x1f\x00\x50\x00\x18",                         // subnegotiation never closed
      "\xff\xff\xff\xf4\xff\xf3\xff\xf9\r",                   // escaped IAC, IP, BREAK, GA
      "\x1b[6n\x1b[2J\x1b[999999999;999999999H\x1b[0;1;5;7m\r",
      "\x1b]0;title\x07\x1bP1$r\x1b\\\x1b[?1049h\x1b" "c\r",  // OSC, DCS, alternate screen, reset
      "\x1b[24;80R\x1b[A\x1b[B\x1bOP\x1b[15~\r",             // probe answers, cursor and F keys
      "\x1b[" + std::string(4000, '9') + "m\r",
  });
}

TEST(HostileInputTest, ShellMetacharactersReachTheScriptAsOneArgumentEach) {
  const std::string kNames[] = {"$(id)", "`id`", ";ls", "a b", "&&x", "'\"\\", "*.*", "~root",
                                "$HOME", "x;rm -rf", "%COMSPEC%", "-rf"};
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    HostileInput call;
    call.Begin();
    EXPECT_EQ(call.RestoreOf(name), (Args{"REEL_41.BAT", "1", "1", name}));
    call.End();
  }
  // Redirections and pipes never get that far.
  AtEveryPrompt("redirection", {"a|b\r", "a>b\r", "<x\r", "1>2\r", "|\r"});
}

TEST(HostileInputTest, VeryLongLinesAndLineNoiseAtFullSpeed) {
  AtEveryPrompt("flood", {
      std::string(10000, 'A') + "\r",
      std::string(5000, ' ') + "x\r",
      std::string(3000, '\b') + std::string(3000, '\x7f') + "\r",
      std::string(20000, '\r'),
      Noise(64 * 1024, 1),
      Noise(64 * 1024, 2),
  });
}

}  // namespace
