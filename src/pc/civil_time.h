// Civil dates and times, and the DOS forms the door prints them in.
#pragma once
#include <string>

namespace pc {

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

// An integer in at least `width` digits, zeros in front, as printf's "%0*d"
// has it (a minus sign counted in the width).
std::string ZeroPadded(int value, int width);

// The civil date and time of seconds since the epoch, taken as local time.
DateTime CivilFromSeconds(double seconds);
double SecondsFromCivil(int year, int month, int day, int hour, int minute, int second);

}  // namespace pc
