/*
 * Turns a count of seconds into calendar fields and back, and prints those fields as fixed-width
 * digits. Both directions pass through a day number relative to 1970-01-01, counted in years that
 * begin on 1 March, so the leap day comes last, and in 400-year eras of 146097 days. The text
 * forms all rest on ZeroPadded.
 */
#include "pc/civil_time.h"

#include "pc/rounding.h"

namespace pc {

namespace {
// Keeps the last two digits, so a full year can be passed: 1995 gives "95".
std::string Two(int v) { return ZeroPadded(v % 100, 2); }

// Days since 1970-01-01 for a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For 1970-01-01 the year is now 1969 and the month index 10: era 4, yoe 369, doy 306, doe
  // 135080, and 584388 + 135080 - 719468 is day 0.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
}  // namespace

std::string DateTime::Hhmmss() const { return Two(hour) + ":" + Two(minute) + ":" + Two(second); }
std::string DateTime::Hhmm() const { return Two(hour) + ":" + Two(minute); }
std::string DateTime::MmDdYyyy() const {
  return ZeroPadded(month, 2) + "-" + ZeroPadded(day, 2) + "-" + ZeroPadded(year, 4);
}
std::string DateTime::MmDdYy() const { return Two(month) + "-" + Two(day) + "-" + Two(year); }
std::string DateTime::Stamp() const {
  return ZeroPadded(year, 4) + "-" + ZeroPadded(month, 2) + "-" + ZeroPadded(day, 2) + " " + Hhmmss();
}

// Our own digits rather than printf's, whose code is otherwise not needed
// by a call.
std::string ZeroPadded(int value, int width) {
  char digits[12];
  char* first = digits + sizeof digits;
  // Negated as unsigned, because the most negative int has no positive counterpart.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text = value < 0 ? "-" : "";
  // The sign counts towards the width: -5 in width 4 is "-005".
  int length = static_cast<int>(digits + sizeof digits - first) + (value < 0);
  if (width > length) text.append(static_cast<size_t>(width - length), '0');
  text.append(first, digits + sizeof digits);
  return text;
}

DateTime CivilFromSeconds(double seconds) {
  double whole = Floor(seconds);
  long long s = static_cast<long long>(whole);
  // Rounds down before the epoch too: -1 gives day -1 with 86399 seconds left, 23:59:59 on
  // 1969-12-31.
  long long days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  long long rem = s - days * 86400;
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing; the era's last day, 146096, becomes 145999 and so
  // stays in year 399.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int y = static_cast<int>(yoe) + static_cast<int>(era) * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  DateTime t;
  t.year = y + (m <= 2);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  t.fraction = seconds - whole;
  return t;
}

double SecondsFromCivil(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 +
         minute * 60.0 + second;
}

}  // namespace pc
