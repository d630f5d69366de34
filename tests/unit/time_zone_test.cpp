// Local time without the C library's time zone code: files and rules read
// into the same local times localtime_r gives.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pc/civil_time.h"
#include "pc/time_zone.h"
#include "platform/posix/real_platform.h"

namespace {

using pc::TimeZone;

// Joins the fields into one string, so a single comparison covers year to second and a failure
// prints both local times. The second is printed as it stands, so a leap second shows as 60.
std::string Shown(const pc::DateTime& d) {
  return pc::ZeroPadded(d.year, 4) + "-" + pc::ZeroPadded(d.month, 2) + "-" +
         pc::ZeroPadded(d.day, 2) + " " + pc::ZeroPadded(d.hour, 2) + ":" +
         pc::ZeroPadded(d.minute, 2) + ":" + pc::ZeroPadded(d.second, 2);
}

// Reads the civil fields as UTC and gives the integer seconds since 1970 that TimeZone::At takes,
// so the expected instants below can be written as dates.
int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<int64_t>(pc::SecondsFromCivil(y, mo, d, h, mi, s));
}

// A TZif file: version 1 (times of 32 bits only) or 2 and up (both, then
// the footer). The 32-bit data holds only the times that fit it.
struct Tzif {
  // '\0' stands for version 1: Bytes then writes the 32-bit block alone, with no footer.
  char version = '2';
  std::vector<int64_t> times;
  // Runs parallel to `times`: entry i is the index in `types` that holds from times[i] on. Block
  // reads typeOf[i] for each time it keeps, so this must be at least as long as `times`.
  std::vector<uint8_t> typeOf;
  std::vector<std::pair<int32_t, int>> types{{0, 0}};  // offset, daylight flag
  // The instant of each leap second and the total correction from it on, so the second entry of a
  // list carries 2 and not 1.
  std::vector<std::pair<int64_t, int32_t>> leaps;
  std::string footer;

  // From version 2 on the same data is written twice, first with 4-byte times and then with 8-byte
  // ones. An empty footer still leaves its two newlines.
  std::string Bytes() const {
    std::string out = Block(4);
    if (version != '\0') out += Block(8) + "\n" + footer + "\n";
    return out;
  }

 private:
  // Writes the high byte first: 7200 in 4 bytes is 00 00 1c 20. A negative value shifts in its
  // sign, so -3600 comes out in two's complement.
  static void Put(std::string& out, int64_t v, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  }
  std::string Block(int width) const {
    // Indices are kept rather than times, so the type bytes written further down stay in step when
    // a time is dropped. With 2^33 as the third time, the 32-bit block keeps 0 and 1 and counts
    // two transitions.
    std::vector<size_t> kept;
    for (size_t i = 0; i < times.size(); ++i)
      if (width == 8 || (times[i] >= INT32_MIN && times[i] <= INT32_MAX)) kept.push_back(i);
    std::string b = "TZif";
    b += version;
    // Unused header bytes. With the magic, the version and the six counts, the header comes to 44
    // bytes.
    b.append(15, '\0');
    // The counts have an order of their own: two indicator lists, left empty here, then leap
    // seconds, transitions, types and abbreviation bytes. The data below follows another order,
    // with the leap seconds last.
    for (size_t count : {size_t{0}, size_t{0}, leaps.size(), kept.size(), types.size(), size_t{4}})
      Put(b, static_cast<int64_t>(count), 4);
    for (size_t i : kept) Put(b, times[i], width);
    for (size_t i : kept) b += static_cast<char>(typeOf[i]);
    // Each type takes 6 bytes: the offset, the daylight flag and the start of its abbreviation.
    // That start is 0 throughout, because all types share the one name.
    for (auto [offset, daylight] : types) {
      Put(b, offset, 4);
      b += static_cast<char>(daylight);
      b += '\0';
    }
    // The length is given because the terminating NUL belongs to the data and is part of the count
    // of 4 above.
    b.append("UTC\0", 4);
    // The instant grows with the block's width, while the correction stays at 4 bytes in both
    // blocks.
    for (auto [at, correction] : leaps) {
      Put(b, at, width);
      Put(b, correction, 4);
    }
    return b;
  }
};

// Uses EXPECT because an ASSERT cannot return from a function with a result. After a failure the
// caller goes on with whatever `zone` holds.
TimeZone FromFile(const std::string& bytes) {
  TimeZone zone;
  EXPECT_TRUE(TimeZone::FromFile(bytes, &zone));
  return zone;
}

TEST(TimeZoneFile, TransitionsTheirTypesAndTheFooterAfterThem) {
  Tzif f;
  // The daylight type stands first on purpose: a reader that took type 0 before the first
  // transition would show 02:00 at instant 0 instead of 01:00.
  f.types = {{7200, 1}, {3600, 0}, {-3600, 0}};
  const int64_t far = int64_t{1} << 33;  // only in the 64-bit data
  f.times = {1000000000, 1100000000, far};
  // The offset becomes +2 hours at the first time, -1 hour at the second and +2 hours again at
  // `far`.
  f.typeOf = {0, 2, 0};
  f.footer = "EST5EDT,M3.2.0,M11.1.0";
  for (char version : {'\0', '2', '3'}) {
    f.version = version;
    TimeZone z = FromFile(f.Bytes());
    SCOPED_TRACE(static_cast<int>(version));
    // Before the first transition, the first standard time.
    EXPECT_EQ(Shown(z.At(0)), "1970-01-01 01:00:00");
    // One second apart in UTC, 01:46:39 and 01:46:40, but the offset goes from +1 to +2 hours
    // between them, so the local clock jumps by an hour and a second.
    EXPECT_EQ(Shown(z.At(999999999)), "2001-09-09 02:46:39");
    EXPECT_EQ(Shown(z.At(1000000000)), "2001-09-09 03:46:40");
    EXPECT_EQ(Shown(z.At(1100000000)), "2004-11-09 10:33:20");
    // The 32-bit block could not hold `far`, so the -1 hour type of the second transition still
    // applies: 12:56:32 UTC reads 11:56:32.
    if (version == '\0') {
      // No 64-bit data and no footer: the last type stays.
      EXPECT_EQ(Shown(z.At(far)), "2242-03-16 11:56:32");
      continue;
    }
    // A second before `far` the -1 hour type still holds. At `far` the file's own type would give
    // +2 hours, 14:56:32, yet the footer decides, and its daylight time of -4 hours gives
    // 08:56:32.
    EXPECT_EQ(Shown(z.At(far - 1)), "2242-03-16 11:56:31");
    // From the last transition on, the footer's rule.
    EXPECT_EQ(Shown(z.At(far)), "2242-03-16 08:56:32");
    EXPECT_EQ(Shown(z.At(Utc(2250, 7, 1, 12, 0, 0))), "2250-07-01 08:00:00");
    EXPECT_EQ(Shown(z.At(Utc(2250, 12, 1, 12, 0, 0))), "2250-12-01 07:00:00");
  }
  // A malformed footer is UTC after the last transition; none keeps the last type.
  f.version = '2';
  // A bad footer does not make the file unreadable: FromFile still has to succeed, and only the
  // times from the last transition on fall back to UTC.
  f.footer = "junk";
  EXPECT_EQ(Shown(FromFile(f.Bytes()).At(far)), "2242-03-16 12:56:32");
  f.footer = "";
  EXPECT_EQ(Shown(FromFile(f.Bytes()).At(far)), "2242-03-16 14:56:32");
}

TEST(TimeZoneFile, LeapSecondsAreTakenOutAndTheirOwnSecondReads60) {
  Tzif f;
  f.types = {{3600, 0}};
  // Instants in such a file count the earlier leap seconds too, so the second entry is 94694400
  // plus the 1 already inserted.
  f.leaps = {{78796800, 1}, {94694401, 2}};
  TimeZone z = FromFile(f.Bytes());
  EXPECT_EQ(Shown(z.At(78796799)), "1972-07-01 00:59:59");
  EXPECT_EQ(Shown(z.At(78796800)), "1972-07-01 00:59:60");
  // From here on the first correction comes off: 78796801 - 1 is midnight UTC, 01:00:00 local. The
  // instant before is the inserted second itself and shares that minute's end as 60.
  EXPECT_EQ(Shown(z.At(78796801)), "1972-07-01 01:00:00");
  EXPECT_EQ(Shown(z.At(94694401)), "1973-01-01 00:59:60");
  EXPECT_EQ(Shown(z.At(94694402)), "1973-01-01 01:00:00");
  // Both corrections come off: 22:13:20 UTC less 2 seconds, plus the hour of offset.
  EXPECT_EQ(Shown(z.At(1700000000)), "2023-11-14 23:13:18");
}

TEST(TimeZoneFile, MalformedFilesAreRefused) {
  Tzif good;
  // One transition is needed so that `badType` has an index to get wrong: it names type 1 where
  // only type 0 exists. `badFlag` has a daylight flag that is neither 0 nor 1.
  good.times = {1000};
  good.typeOf = {0};
  const std::string bytes = good.Bytes();
  Tzif badType = good, badFlag = good;
  badType.typeOf = {1};
  badFlag.types = {{0, 2}};
  // The first four texts fail in the header or soon after it: empty, magic alone, wrong magic, and
  // 50 bytes, which is the 44-byte header and 6 more. With the empty footer the file ends in two
  // newlines, so dropping 3 bytes also takes the last data byte.
  for (const std::string& text :
       {std::string(), std::string("TZif"), "TZiF" + bytes.substr(4), bytes.substr(0, 50),
        badType.Bytes(), badFlag.Bytes(),
        bytes.substr(0, bytes.size() - 2),    // version 2 with nothing after its data
        bytes.substr(0, bytes.size() - 3)}) {  // cut short
    TimeZone z;
    EXPECT_FALSE(TimeZone::FromFile(text, &z)) << text.size() << " bytes";
  }
  // The untouched bytes must load, which shows that each refusal above comes from its change and
  // not from the common base.
  TimeZone z;
  EXPECT_TRUE(TimeZone::FromFile(bytes, &z));
}

TEST(TimeZoneRule, OffsetsAndChangesOfBothHemispheres) {
  struct Case {
    const char* rule;
    int64_t utc;
    const char* local;
  };
  // M3.2.0 is the second Sunday of March, at 02:00 unless a time is given, so 07:00 UTC starts
  // daylight time and 01:59:59 is followed by 03:00:00. In IST's rule the fourth Thursday, 28
  // March, plus 26 hours is Friday at 02:00, midnight UTC. A plain day number counts from 0 and
  // includes 29 February: 59 is that day in 2024. J60 skips it and is 1 March in any year.
  for (const Case& c : std::vector<Case>{
           {"UTC0", Utc(2024, 3, 10, 12, 0, 0), "2024-03-10 12:00:00"},
           {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 3, 10, 6, 59, 59), "2024-03-10 01:59:59"},
           {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 3, 10, 7, 0, 0), "2024-03-10 03:00:00"},
           {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 11, 3, 5, 59, 59), "2024-11-03 01:59:59"},
           {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 11, 3, 6, 0, 0), "2024-11-03 01:00:00"},
           {"EST5EDT", Utc(2024, 7, 1, 12, 0, 0), "2024-07-01 08:00:00"},  // the US rules
           {"AEST-10AEDT,M10.1.0,M4.1.0/3", Utc(2024, 7, 1, 0, 0, 0), "2024-07-01 10:00:00"},
           {"AEST-10AEDT,M10.1.0,M4.1.0/3", Utc(2024, 1, 1, 0, 0, 0), "2024-01-01 11:00:00"},
           {"<+0330>-3:30", Utc(2024, 1, 1, 0, 0, 0), "2024-01-01 03:30:00"},
           {"IST-2IDT,M3.4.4/26,M10.5.0", Utc(2024, 3, 28, 23, 59, 59), "2024-03-29 01:59:59"},
           {"IST-2IDT,M3.4.4/26,M10.5.0", Utc(2024, 3, 29, 0, 0, 0), "2024-03-29 03:00:00"},
           {"EST5EDT,59/0,300", Utc(2024, 2, 29, 5, 0, 0), "2024-02-29 01:00:00"},
           {"EST5EDT,J60/0,300", Utc(2024, 3, 1, 5, 0, 0), "2024-03-01 01:00:00"},
           {"EST5EDT,J60/0,300", Utc(2024, 2, 29, 5, 0, 0), "2024-02-29 00:00:00"},
       }) {
    TimeZone z;
    // Stops the test at a rule that does not parse, since the time from `z` would then mean
    // nothing.
    ASSERT_TRUE(TimeZone::FromRule(c.rule, &z)) << c.rule;
    EXPECT_EQ(Shown(z.At(c.utc)), c.local) << c.rule;
  }
  // In turn: nothing, no offset, two names shorter than three letters, month 13, J0 where J counts
  // from 1, a slash without a time, a day past 365, and a daylight name of two letters.
  for (const char* bad : {"", "EST", "E5", "<AB>5", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0,J0",
                          "EST5EDT,M3.2.0,M11.1.0/", "EST5EDT,400,M11.1.0", "EST5ED"}) {
    TimeZone z;
    EXPECT_FALSE(TimeZone::FromRule(bad, &z)) << bad;
  }
}

TEST(CivilTime, ZeroPaddedAsPrintfHasIt) {
  // The sign takes up one place of the width, so -5 is "-005" at 4 and "-5" at 2, and longer
  // numbers are not cut. INT_MIN is there because it has no positive counterpart in an int.
  for (int v : {0, 5, 12, 123, 2024, 12345, -5, -123, INT_MIN, INT_MAX}) {
    for (int width : {2, 4}) {
      char b[32];
      std::snprintf(b, sizeof b, "%0*d", width, v);
      EXPECT_EQ(pc::ZeroPadded(v, width), b) << v << " " << width;
    }
  }
}

// The real clock's zone against localtime_r, with TZ set as a sysop would.
class AgainstTheCLibrary : public ::testing::Test {
 protected:
  // TZ belongs to the whole process, so it is cleared and read again before another test can see
  // it.
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }

  // Every field from the year to the second, at each instant.
  void Compare(const char* tz, const std::set<int64_t>& instants) {
    // tzset has to follow the change: localtime_r need not look at TZ by itself and could answer
    // for the previous zone.
    if (tz) ::setenv("TZ", tz, 1); else ::unsetenv("TZ");
    ::tzset();
    const TimeZone zone = platform::TimeZoneOf(tz);
    for (int64_t t : instants) {
      time_t secs = static_cast<time_t>(t);
      tm want{};
      // An ASSERT here returns from Compare only, so a caller that loops has to look at
      // HasFatalFailure itself.
      ASSERT_NE(::localtime_r(&secs, &want), nullptr);
      const pc::DateTime got = zone.At(t);
      pc::DateTime w;
      // The C library counts years from 1900 and months from 0; DateTime holds both as they are
      // written.
      w.year = want.tm_year + 1900, w.month = want.tm_mon + 1, w.day = want.tm_mday;
      w.hour = want.tm_hour, w.minute = want.tm_min, w.second = want.tm_sec;
      ASSERT_EQ(Shown(got), Shown(w)) << "TZ=" << (tz ? tz : "(unset)") << " at " << t;
    }
  }

  // Fixed instants from 1901 to the 2900s, and each second either side of
  // where the offset changes in the years given, found day by day.
  static std::set<int64_t> Instants(const char* tz, std::vector<int64_t> extra, int fromYear, int toYear) {
    // Among them are the ends of the 32-bit range, both sides of 1970 and 2^32. A set keeps the
    // instants in order and drops those added twice.
    std::set<int64_t> at{INT32_MIN, -1000000000, -1, 0, 1, 1000000000, INT32_MAX,
                         int64_t{1} << 32, Utc(2100, 6, 15, 12, 0, 0), Utc(2400, 1, 1, 0, 0, 0),
                         Utc(2999, 12, 31, 23, 59, 59)};
    for (int64_t t : extra)
      for (int64_t d : {-1, 0, 1}) at.insert(t + d);
    // TZ is set here as well, because the search below asks localtime_r and runs before Compare
    // sets it.
    if (tz) ::setenv("TZ", tz, 1); else ::unsetenv("TZ");
    ::tzset();
    auto offset = [](int64_t t) {
      time_t s = static_cast<time_t>(t);
      tm x{};
      ::localtime_r(&s, &x);
      return x.tm_gmtoff;
    };
    for (int64_t t = Utc(fromYear, 1, 1, 0, 0, 0), end = Utc(toYear, 1, 1, 0, 0, 0); t < end; t += 86400) {
      // Only the two ends of a day are compared, so changes that cancel out within one day are
      // passed over.
      if (offset(t) == offset(t + 86400)) continue;
      // Bisects down to the second: `lo` keeps the old offset and `hi` a different one, so when
      // they are 1 apart `hi` is the first second of the new offset. The conditional picks which
      // of the two takes the midpoint, and a day needs at most 17 halvings.
      int64_t lo = t, hi = t + 86400;  // the change is in (lo, hi]
      while (hi - lo > 1) (offset((lo + hi) / 2) == offset(lo) ? lo : hi) = (lo + hi) / 2;
      for (int64_t d : {-1, 0, 1}) at.insert(hi + d);
    }
    return at;
  }
};

TEST_F(AgainstTheCLibrary, EveryZoneFileAtTheInstantsThatMatter) {
  const std::filesystem::path dir = "/usr/share/zoneinfo";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no zone files: install tzdata";
  ::unsetenv("TZDIR");
  int zones = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;  // symbolic links to files count
    char magic[5] = {};
    if (FILE* f = std::fopen(entry.path().c_str(), "rb")) {
      // A file that cannot be opened or is shorter than 4 bytes leaves an empty string here and is
      // passed over below.
      if (std::fread(magic, 1, 4, f) != 4) magic[0] = 0;
      std::fclose(f);
    }
    if (std::string(magic) != "TZif") continue;  // the tables beside the zones
    // The path below the directory is the name TZ takes, such as America/New_York.
    const std::string name = entry.path().lexically_relative(dir).string();
    const TimeZone zone = platform::TimeZoneOf(name.c_str());
    // Past the last transition a footer's rule runs: its changes are found
    // in a few years of it and in the far future.
    std::vector<int64_t> changes = zone.Instants();
    // A zone without changes gives 0, hence 1970, and the search below then starts at 2030. The
    // largest is looked for, so the order of `changes` does not matter.
    int64_t last = changes.empty() ? 0 : *std::max_element(changes.begin(), changes.end());
    int lastYear = static_cast<int>(pc::CivilFromSeconds(static_cast<double>(last)).year);
    // The end year is not searched: a last change in 2037 means 2037, 2038 and 2039.
    std::set<int64_t> at = Instants(name.c_str(), changes, std::max(lastYear, 2030), std::max(lastYear, 2030) + 3);
    for (int64_t t : Instants(name.c_str(), {}, 2700, 2701)) at.insert(t);
    Compare(name.c_str(), at);
    // Ends the walk at the first zone that differs, as the failed ASSERT has only left Compare.
    if (HasFatalFailure()) return;
    ++zones;
  }
  // Keeps the test from passing because the walk found hardly a zone to compare.
  EXPECT_GT(zones, 300);
  // A name from ':' and a path from '/' are read the same way.
  for (const char* tz : {":America/New_York", "/usr/share/zoneinfo/Europe/Paris", ":right/Europe/London"}) {
    Compare(tz, Instants(tz, {}, 2020, 2024));
  }
}

TEST_F(AgainstTheCLibrary, RulesUnsetEmptyAndUnreadableValues) {
  // No expected times are written down: whatever localtime_r makes of an odd value is what
  // TimeZoneOf has to match, nullptr being TZ unset.
  for (const char* tz : std::vector<const char*>{"EST5EDT,M3.2.0,M11.1.0", "UTC0", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                         "<+0330>-3:30", "IST-2IDT,M3.4.4/26,M10.5.0", "CET-1CEST,M3.5.0,M10.5.0/3",
                         "EST5EDT,J60/0,300/-1:30", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
                         "NZST-12NZDT-13:45,M9.5.0,M4.1.0/3", "", ":", "No/Such/Zone", "UTC",
                         "leap-seconds.list", "/etc/localtime", nullptr}) {
    // These ten years straddle 1970, so the rules are also applied to negative times; the second
    // span covers recent years.
    Compare(tz, Instants(tz, {}, 1965, 1975));
    if (HasFatalFailure()) return;
    Compare(tz, Instants(tz, {}, 2020, 2026));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
