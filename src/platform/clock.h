// Time of day and date. Every deadline of the door comes from this clock.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;  // of the current second
  double SecondsSinceMidnight() const { return hour * 3600.0 + minute * 60 + second + fraction; }
  std::string Hhmmss() const;    // "hh:mm:ss"
  std::string Hhmm() const;      // "hh:mm"
  std::string MmDdYyyy() const;  // "mm-dd-yyyy"
  std::string MmDdYy() const;    // "mm-dd-yy"
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;  // seconds since the epoch, wall clock
  virtual DateTime Local() = 0;  // local date and time of Now()
  // Seconds since midnight, as the BASIC TIMER gives them.
  double TimeOfDay() { return Local().SecondsSinceMidnight(); }
  // The BIOS tick counter: 18.2 ticks a second since midnight.
  uint32_t Ticks() { return static_cast<uint32_t>(TimeOfDay() * 1573040.0 / 86400.0); }
};

// The civil date and time of seconds since the epoch, taken as local time.
DateTime CivilFromSeconds(double seconds);
double SecondsFromCivil(int year, int month, int day, int hour, int minute, int second);

}  // namespace platform
