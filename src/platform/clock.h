// Time of day and date. Every deadline of the door comes from this clock.
#pragma once
#include <cstdint>

#include "pc/civil_time.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;  // seconds since the epoch, wall clock
  virtual pc::DateTime Local() = 0;  // local date and time of Now()
  // Seconds since midnight, as the BASIC TIMER gives them.
  double TimeOfDay() { return Local().SecondsSinceMidnight(); }
  // The BIOS tick counter: 18.2 ticks a second since midnight.
  uint32_t Ticks() { return static_cast<uint32_t>(TimeOfDay() * 1573040.0 / 86400.0); }
};

}  // namespace platform
