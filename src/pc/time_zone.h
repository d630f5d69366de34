// Local time from a time zone file (TZif, versions 1 to 3) or a POSIX TZ
// rule ("EST5EDT,M3.2.0,M11.1.0"), read the way the C library reads them,
// so that the door's clock agrees with localtime() without its code.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/civil_time.h"

namespace pc {

class TimeZone {
 public:
  // UTC, which is also what a malformed file or rule leaves.
  TimeZone() = default;
  static bool FromFile(std::string_view bytes, TimeZone* zone);
  static bool FromRule(std::string_view rule, TimeZone* zone);

  // The local date and time at `utc`, seconds since the epoch as the zone
  // counts them (with a file's leap seconds, the second may be 60).
  DateTime At(int64_t utc) const;
  // Where a file's offsets change and its leap seconds fall, for a test to
  // look either side of.
  std::vector<int64_t> Instants() const;

  // The offset east of UTC and the DST flag of a rule's standard and
  // daylight times, and the day and time of each change.
  struct Change {
    enum Kind : uint8_t { kJulian, kDayOfYear, kMonthWeekDay } kind = kDayOfYear;
    int day = 0, week = 0, month = 0;  // Jn: day 1-365 (no Feb 29); n: 0-365; Mm.w.d
    int32_t time = 0;                  // local seconds after midnight
  };
  struct Rule {
    int32_t standard = 0, daylight = 0;
    bool hasDaylight = false;
    Change start, end;  // of daylight time
  };

 private:
  struct Type {
    int32_t offset;
    bool daylight;
  };
  struct Leap {
    int64_t at;
    int32_t correction;
  };
  int32_t RuleOffset(int64_t utc) const;

  std::vector<int64_t> transitions_;
  std::vector<uint8_t> typeOf_;  // of each transition
  std::vector<Type> types_;
  std::vector<Leap> leaps_;
  Rule rule_;  // after the last transition, or the whole zone's
  bool ruled_ = true;
};

}  // namespace pc
