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
  std::string Stamp() const;     // "yyyy-mm-dd hh:mm:ss", as log lines begin
};

// printf's "%0*d": at least `width` characters, zeros after a minus sign.
std::string ZeroPadded(int value, int width);

// The civil date and time of seconds since the epoch, taken as local time.
DateTime CivilFromSeconds(double seconds);
double SecondsFromCivil(int year, int month, int day, int hour, int minute, int second);

}  // namespace pc
