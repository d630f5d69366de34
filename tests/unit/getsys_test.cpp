// The number rules, the choice of reader and writer by name and flag, the
// time accounting of the caller record, and write-back that fails.
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>

#include "dropfile_fixture.h"
#include "kestrel_private/host.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel/numbers.h"

using namespace kestrel;
using namespace droptest;

namespace {

struct NumberCase {
  std::string text;
  double value;
};

TEST(NumberIn, TakesTheNumberTheTextBeginsWith) {
  for (const NumberCase& c : std::vector<NumberCase>{{"45", 45},
                                                     {"  30  ", 30},
                                                     {" 1 2", 12},
                                                     {"1\t2\n3", 123},
                                                     {"-17", -17},
                                                     {"+5", 5},
                                                     {"- 5", -5},
                                                     {"2259.58", 2259.58},
                                                     {".5", 0.5},
                                                     {"12/31/94", 12},
                                                     {"1.2.3", 1.2},
                                                     {"COM1:", 0},
                                                     {"", 0},
                                                     {"-", 0},
                                                     {".", 0},
                                                     {"1E3", 1000},
                                                     {"1D2", 100},
                                                     {"2E", 2},
                                                     {"2E+", 2},
                                                     {"4294967295", 4294967295.0},
                                                     {"1E-999", 0}}) {
    EXPECT_DOUBLE_EQ(NumberIn(c.text), c.value) << "'" << c.text << "'";
  }
  EXPECT_TRUE(std::isinf(NumberIn("1E999")));
  EXPECT_TRUE(std::isinf(NumberIn(std::string(400, '9'))));
}

TEST(NumberRules, RoundHalvesToEvenAndOverflowIsError6) {
  for (auto [v, want] : std::vector<std::pair<double, int>>{
           {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4, 2}, {2.6, 3}, {32767.4, 32767},
           {-32768, -32768}}) {
    EXPECT_EQ(ToInt16(v), want) << v;
    EXPECT_EQ(ToInt32(v), want) << v;
  }
  for (double v : {32767.5, 32768.0, -32769.0, 1e300, double(INFINITY)}) {
    try {
      ToInt16(v, 7);
      ADD_FAILURE() << v << " fitted";
    } catch (const platform::RuntimeFailure& f) {
      EXPECT_EQ(f.number, 6);
      EXPECT_EQ(f.line, 7);
    }
  }
  EXPECT_EQ(ToInt32(2147483647.0), 2147483647);
  EXPECT_THROW(ToInt32(2147483648.0), platform::RuntimeFailure);
}

TEST(NumberRules, DecimalFormsWithAndWithoutTheSignBlank) {
  for (auto [v, plain, blank] : std::vector<std::tuple<double, std::string, std::string>>{
           {0, "0", " 0"},
           {-0.0, "0", " 0"},
           {36000, "36000", " 36000"},
           {-1, "-1", "-1"},
           {2048.5, "2048.5", " 2048.5"},
           {4294967295.0, "4294967295", " 4294967295"},
           {1e20, "100000000000000000000", " 100000000000000000000"}}) {
    EXPECT_EQ(AsDecimal(v), plain);
    EXPECT_EQ(AsDecimalSignBlank(v), blank);
  }
}

TEST(NumberRules, DecimalFormsOfInfinitiesAndNaN) {
  EXPECT_EQ(AsDecimal(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(AsDecimal(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(AsDecimal(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(AsDecimalSignBlank(std::numeric_limits<double>::infinity()), " inf");
}

// The fixed form as the C++ library's shortest conversion gives it.
std::string ShortestFixed(double v) {
  char buf[1200];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Just above a power of two the nearest text of a length may read back as
// the double below, while the other one of that length reads back right.
TEST(NumberRules, TheDecimalFormIsTheShortestThatReadsBack) {
  for (auto [v, want] : std::vector<std::pair<double, std::string>>{
           {std::ldexp(1.0, -24), "0.00000005960464477539063"},
           {-std::ldexp(1.0, -24), "-0.00000005960464477539063"},
           {std::ldexp(1.0, -44), "0.00000000000005684341886080802"},
           {std::ldexp(1.0, -77), "0.000000000000000000000006617444900424222"},
           {0.1, "0.1"},
           {2259.58, "2259.58"},
           {1.0 / 3, "0.3333333333333333"},
           {9.999999999999999e22, "99999999999999991611392"},
           {std::numeric_limits<double>::denorm_min(), ShortestFixed(5e-324)}}) {
    EXPECT_EQ(AsDecimal(v), want);
  }
  // Every power of two, either sign (48 of them were a digit too long),
  // and a spread of other values, against the library's conversion.
  for (int k = -1074; k <= 1023; ++k) {
    for (double v : {std::ldexp(1.0, k), -std::ldexp(1.0, k)}) {
      ASSERT_EQ(AsDecimal(v), ShortestFixed(v)) << "2^" << k;
      ASSERT_EQ(NumberIn(AsDecimal(v)), v) << "2^" << k;
    }
  }
  uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    double v;
    uint64_t b = bits;
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v) || v == 0) continue;
    ASSERT_EQ(AsDecimal(v), ShortestFixed(v)) << std::hexfloat << v;
  }
}

// Texts read by one exact operation and texts just past its borders (too
// many digits, a mantissa over 2^53, a power of ten over 22), bit for bit
// as strtod reads them; whole numbers printed by our own digits either
// side of 2^53.
TEST(NumberRules, TheExactConversionsAgreeWithTheLibraryAtTheirBorders) {
  auto same = [](const std::string& text) {
    double a = NumberIn(text), b = std::strtod(text.c_str(), nullptr);
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (const char* text :
       {"9007199254740992", "9007199254740993", "9007199254740995", "-9007199254740993",
        "900719925474099.3", "1e22", "1e23", "9007199254740991e22", "9007199254740993e22",
        "1e-22", "1e-23", "9007199254740991e-22", "123456789012345678.9e-3",
        "1234567890123456789", "12345678901234567890", "0.0000000000000000000001",
        "0.00000000000000000000001", "00000000000000000000000012.5", "1.0000000000000000000",
        "4.9406564584124654e-324", "1.7976931348623157e308", "0.1", "2259.58", "-0.0",
        "0e99999"}) {
    EXPECT_TRUE(same(text)) << text;
  }
  uint64_t bits = 0x2545F4914F6CDD1Du;
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    std::string digits = std::to_string(bits >> (bits % 40));
    int point = static_cast<int>(bits >> 58) % static_cast<int>(digits.size() + 1);
    std::string text = digits.substr(0, point) + "." + digits.substr(point) + "e" +
                       std::to_string(static_cast<int>(bits >> 48 & 63) - 32);
    ASSERT_TRUE(same(text)) << text;
  }
  const double two53 = 9007199254740992.0;
  for (double v : {two53 - 1, two53, two53 + 2, -(two53 - 1), -two53, 1e15, 123456.0, -7.0})
    EXPECT_EQ(AsDecimal(v), ShortestFixed(v)) << std::fixed << v;
}

// A kit door may set a locale of its own; number texts keep their '.'. The
// locale is built from the system's sources into a scratch directory.
TEST(NumberRules, NumberTextsIgnoreADecimalCommaLocale) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kestrel-locale-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string build = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() +
                      " >/dev/null 2>&1";
  bool built = std::system(build.c_str()) == 0;
  ::setenv("LOCPATH", dir.c_str(), 1);
  bool set = built && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (set) {
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(AsDecimal(2048.5), "2048.5");
    EXPECT_EQ(AsDecimal(std::ldexp(1.0, -24)), "0.00000005960464477539063");
    EXPECT_DOUBLE_EQ(NumberIn("2259.58"), 2259.58);
    EXPECT_DOUBLE_EQ(NumberIn("2259,58"), 2259);
    EXPECT_DOUBLE_EQ(NumberIn("1.5E3"), 1500);
  }
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
  if (!set) GTEST_SKIP() << "no de_DE locale could be built (localedef, Debian package locales)";
}

TEST(TextRules, TrimmedTakesOnlyBlanksAndUpperCaseOnlyLetters) {
  EXPECT_EQ(Trimmed("  a b  "), "a b");
  EXPECT_EQ(Trimmed("\tx\t"), "\tx\t");
  EXPECT_EQ(Trimmed("   "), "");
  EXPECT_EQ(UpperCase("c:\\bbs\\door.sys \x81"), "C:\\BBS\\DOOR.SYS \x81");
}

class ChoiceTest : public DropFileTest {};

// The format is chosen before its reader opens anything, so a missing file
// still shows which one was chosen.
TEST_F(ChoiceTest, TheNameChoosesTheReader) {
  struct Case {
    std::string path;
    std::string format;  // empty: no reader
  };
  for (const Case& c : std::vector<Case>{{"C:\\PCB\\PCBOARD.SYS", "PCBOARD.SYS"},
                                         {"C:\\PCB\\USERS.SYS", "USERS.SYS"},
                                         {"C:\\PCB\\USER.SYS", ""},
                                         {"c:\\bbs\\door.sys", "DOOR.SYS"},
                                         {"C:\\BBS\\DOOR32.SYS", "DOOR32.SYS"},
                                         {"c:\\bbs\\door32.sys", "DOOR32.SYS"},
                                         {"C:\\BBS\\CALLINFO.BBS", "CALLINFO.BBS"},
                                         {"C:\\WWIV\\CHAIN.TXT", "CHAIN.TXT"},
                                         {"C:\\BBS\\DORINFO1.DEF", "DORINFOx.DEF"},
                                         {"C:\\BBS\\DORINFO12.DEF", ""},
                                         {"DORINFO", "DORINFOx.DEF"},
                                         {"C:\\BBS\\SFDOORS.DAT", "SFDOORS.DAT"},
                                         {"DOOR.SYS", "DOOR.SYS"},
                                         {"C:\\RA\\EXITINFO.BBS", "EXITINFO.BBS"},
                                         {"C:\\RA\\EXITINFO.BB", ""},
                                         {"c:\\tribbs\\tribbs.sys", "TRIBBS.SYS"},
                                         {"", ""}}) {
    Fresh();
    call->CallerRecord.DropFilePath = c.path;
    bool chosen = true;
    Outcome o = Run([&] { chosen = ReadDropFile(); });
    EXPECT_EQ(chosen, !c.format.empty()) << c.path;
    EXPECT_EQ(call->CallerRecord.Format ? std::string(call->CallerRecord.Format->name) : "", c.format)
        << c.path;
    if (!c.format.empty()) {
      EXPECT_NE(o.kind, Outcome::Returned) << c.path;
    }
  }
}

// Every listed format is found by its own name, and no format earlier in
// the list takes a file of that name from it.
TEST(DropFormats, EachIsChosenByItsOwnName) {
  std::vector<std::string> names;
  for (const DropFormat* f : DropFormats()) {
    names.emplace_back(f->name);
    EXPECT_EQ(DropFormatNamed(f->name), f) << f->name;
    const std::string path = UpperCase("C:\\BBS\\" + std::string(f->name));
    const DropFormat* first = nullptr;
    for (const DropFormat* g : DropFormats())
      if (first == nullptr && g->names(path)) first = g;
    EXPECT_EQ(first, f) << f->name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PCBOARD.SYS", "USERS.SYS", "DOOR32.SYS", "DOOR.SYS",
                                             "CALLINFO.BBS", "CHAIN.TXT", "DORINFOx.DEF",
                                             "SFDOORS.DAT", "EXITINFO.BBS", "TRIBBS.SYS"}));
  EXPECT_EQ(DropFormatNamed("DOORFILE.SR"), nullptr);
}

// The exit writes with the format start-up chose, whatever else the record
// says: the PCBoard flags are read by the status rows, not by the exit.
TEST_F(ChoiceTest, TheWriterIsTheChosenFormats) {
  Drop("DOOR.SYS", Fixture("DOOR.SYS"));
  ASSERT_EQ(Run([&] { ReadDropFile(); }).Describe(), "returned");
  call->CallerRecord.PcbFormat = 1;
  call->CallerRecord.SfDoorsFormat = 1;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(WrittenLines("DOOR.SYS").size(), 52u);

  Fresh();
  // Neither file exists: the USERS.SYS writer goes for PCBOARD.SYS first,
  // the PCBOARD.SYS writer would go for the drop file itself.
  call->CallerRecord.DropFilePath = "C:\\USERS.SYS";
  call->CallerRecord.Format = DropFormatNamed("USERS.SYS");
  try {
    WriteDropFile();
    ADD_FAILURE() << "wrote a missing file";
  } catch (const platform::RuntimeFailure& f) {
    EXPECT_NE(f.detail.find("PCBOARD.SYS"), std::string::npos) << f.detail;
  }
}

TEST_F(ChoiceTest, NoFormatWritesNothingAndDoor32WritesNothingButIsNoError) {
  Drop("DOOR32.SYS", Fixture("DOOR32.SYS"));
  call->CallerRecord.DoorSysFormat = 1;  // a flag alone chooses nothing
  EXPECT_FALSE(WriteDropFile());
  call->CallerRecord.Format = DropFormatNamed("DOOR32.SYS");
  EXPECT_TRUE(WriteDropFile());
  EXPECT_EQ(ReadFile("DOOR32.SYS"), Fixture("DOOR32.SYS"));
}

// A write that fails reaches the error trap with its number and leaves the
// file as the BBS wrote it: no half-written file, no stray temporary file.
TEST_F(ChoiceTest, AFailedWriteLeavesTheOldFileWhole) {
  Drop("DOOR.SYS", Fixture("DOOR.SYS"));
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  call->CallerRecord.MinutesLeft = 1;

  // The disk fills up under the write.
  sim.dos.files.Fail(platform::FileCall::Write, ENOSPC);
  Outcome o = Run([&] { WriteDropFile(); });

  EXPECT_EQ(o.kind, Outcome::Failure);
  // 75 "Path/File access error" for a write past the limit, 61 for a full disk.
  EXPECT_TRUE(o.number == 75 || o.number == 61) << o.Describe();
  EXPECT_EQ(ReadFile("DOOR.SYS"), Fixture("DOOR.SYS"));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(ChoiceTest, AWriteIntoAMissingDirectoryIsAnErrorWithItsNumber) {
  Drop("DOOR.SYS", Fixture("DOOR.SYS"));
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  call->CallerRecord.DropFilePath = "C:\\GONE\\DOOR.SYS";
  Outcome o = Run([&] { WriteDropFile(); });
  EXPECT_EQ(o.kind, Outcome::Failure);
  EXPECT_EQ(o.number, 76);  // "Path not found"
}

class TimeAccountingTest : public DropFileTest {
 protected:
  void At(int hour, int minute, int second = 0) {
    sim.clock.SetLocal(1995, 1, 15, hour, minute, second);
  }
  void StartAt(int hour, int minute, int minutesLeft) {
    At(hour, minute);
    StartedNow();
    call->CallerRecord.StartMinutesLeft = static_cast<int16_t>(minutesLeft);
    call->CallerRecord.LogonMinute = static_cast<int16_t>(hour * 60 + minute);
  }
};

TEST_F(TimeAccountingTest, ACallOverMidnightCountsOn) {
  StartAt(23, 50, 20);
  At(0, 5);
  sim.clock.Advance(86400);
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.NowMinute, 5 + 1440);
  EXPECT_EQ(call->CallerRecord.DoorMinutes, 15);
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 5);
  EXPECT_EQ(call->CallerRecord.MinutesUsed, 15);
  At(0, 10);
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 0);
}

TEST_F(TimeAccountingTest, TheSysopsExtraTimeCountsAtTheNextRun) {
  StartAt(10, 0, 10);
  At(10, 0, 40);
  call->CallerRecord.TimeAdjust = -10;  // two presses of time-plus
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 20);
}

TEST_F(TimeAccountingTest, OnlyWholeMinutesOfTheClockCountAndNothingGoesBelowZero) {
  StartAt(10, 0, 3);
  At(10, 0, 59);
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 3);
  At(10, 1, 0);
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 2);
  At(10, 3);
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 0);
  At(10, 9);
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 0);
  call->CallerRecord.TimeAdjust = 5;  // time-minus
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 0);
}

TEST_F(TimeAccountingTest, MinutesUsedCountFromTheLogonAcrossMidnight) {
  StartAt(0, 5, 60);
  call->CallerRecord.LogonMinute = 23 * 60 + 50;
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.NowMinute, 5);
  EXPECT_EQ(call->CallerRecord.MinutesUsed, 15);
}

TEST_F(TimeAccountingTest, AFullAllowancePlusExtraTimeDoesNotOverflow) {
  StartAt(10, 0, 32766);
  call->CallerRecord.TimeAdjust = -15;
  call->RunTimeAccounting();
  EXPECT_EQ(call->CallerRecord.MinutesLeft, 32767);
}

// With the status rows hidden nothing else refreshes the minutes before the
// exit; start-up's one run keeps the drop file's figure.
TEST_F(TimeAccountingTest, HiddenStatusStillWritesBackTheMinutesFromTheDropFile) {
  std::vector<std::string> lines = SplitLines(Fixture("DOOR.SYS"));
  lines[5] = "N";
  Drop("DOOR.SYS", JoinCrLf(lines));
  At(10, 0, 20);
  ASSERT_EQ(Run(ReadDoorSys).Describe(), "returned");
  EXPECT_EQ(call->ConsoleState.LocalDisplay, 0);
  StartedNow();
  call->RunTimeAccounting();
  sim.clock.Advance(10);
  WriteDropFile();
  EXPECT_EQ(WrittenLines("DOOR.SYS")[18], "45");
}

}  // namespace
