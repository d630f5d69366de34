/*
 * Reads a zone from a TZif file or a POSIX TZ rule and works out local civil time in it. Both
 * factories fill a local object and move it to the caller's only when parsing succeeds, so on
 * failure the target keeps what it held. At takes the offset from the rule when the zone has no
 * types, otherwise from the transition table, and past the table's end from the footer's rule if
 * one was found. Leap seconds are taken out of the count before it becomes a date.
 */
#include "pc/time_zone.h"

#include <algorithm>
#include <string_view>

namespace pc {

namespace {

constexpr int64_t kDay = 86400;

bool Digit(int c) { return c >= '0' && c <= '9'; }
bool Letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool LeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Big-endian fields of a TZif file, bounds checked by the caller.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}
  // The subtraction can't wrap as long as at_ stays within the bytes, which holds when reads and
  // skips are covered by an earlier Has.
  bool Has(uint64_t n) const { return bytes_.size() - at_ >= n; }
  uint8_t Byte() { return static_cast<uint8_t>(bytes_[at_++]); }
  // Four-byte values are sign-extended through int32_t: FF FF FF FF gives -1, not 4294967295.
  int64_t Int(int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | Byte();
    return width == 4 ? static_cast<int32_t>(static_cast<uint32_t>(v)) : static_cast<int64_t>(v);
  }
  void Skip(uint64_t n) { at_ += n; }
  std::string_view Rest() const { return bytes_.substr(at_); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

struct Header {
  uint8_t version = 0;
  uint64_t utFlags = 0, stdFlags = 0, leaps = 0, times = 0, types = 0, chars = 0;
  // With 4-byte times a transition takes 5 bytes, its time and a type index, and a leap second
  // takes 8. The counts fit in 32 bits, so the 64-bit sum can't overflow.
  uint64_t DataSize(int width) const {
    return times * (width + 1) + types * 6 + chars + leaps * (width + 4) + stdFlags + utFlags;
  }
};

bool ReadHeader(Fields& in, Header* h) {
  // 44 is the magic's 4 bytes, the version, 15 reserved bytes and six 4-byte counts.
  if (!in.Has(44) || in.Rest().substr(0, 4) != "TZif") return false;
  in.Skip(4);
  h->version = in.Byte();
  in.Skip(15);
  // The counts lie in the file in this order. The cast to uint32_t undoes Int's sign extension,
  // which would turn a count with its top bit set into a huge 64-bit one.
  for (uint64_t* count : {&h->utFlags, &h->stdFlags, &h->leaps, &h->times, &h->types, &h->chars})
    *count = static_cast<uint32_t>(in.Int(4));
  return true;
}

// A TZ rule's text, taken as the C library takes it.
class RuleText {
 public:
  explicit RuleText(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ == text_.size(); }
  // Past the end this gives -1, which no character test matches, so the scanning loops need no
  // bounds check of their own.
  int Peek(size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? static_cast<unsigned char>(text_[at_ + ahead]) : -1;
  }

  // "EST", or quoted "<+0330>".
  bool Name() {
    size_t begin = at_;
    while (Letter(Peek())) ++at_;
    if (at_ - begin >= 3) return true;
    // Fewer than three letters is no plain name, so go back and try the quoted form from the same
    // place.
    at_ = begin;
    if (Peek() != '<') return false;
    begin = ++at_;
    while (Letter(Peek()) || Digit(Peek()) || Peek() == '+' || Peek() == '-') ++at_;
    if (Peek() != '>' || at_ - begin < 3) return false;
    ++at_;
    return true;
  }

  // hh[:mm[:ss]]; false, reading nothing, without a digit.
  bool Clock(int* h, int* m, int* s) {
    // Minutes and seconds not given keep the caller's values. A colon without a digit after it
    // stays unread for the caller to trip over.
    if (!Number(h)) return false;
    if (Peek() == ':' && Digit(Peek(1))) {
      ++at_;
      Number(m);
      if (Peek() == ':' && Digit(Peek(1))) {
        ++at_;
        Number(s);
      }
    }
    return true;
  }

  // The offset east of UTC of "[+-]hh[:mm[:ss]]", which counts west. The
  // daylight one may be left out: an hour ahead of `standard`.
  bool Offset(int32_t* east, const int32_t* standard) {
    if (!standard && Peek() != '+' && Peek() != '-' && !Digit(Peek())) return false;
    // The text counts west and the result east, so no sign means minus: "EST5" gives -18000 and
    // "-3:30" gives 12600.
    int sign = Peek() == '-' ? 1 : -1;
    if (Peek() == '+' || Peek() == '-') ++at_;
    // Fields out of range are clamped rather than refused: 25:70 counts as 24:59.
    int h = 0, m = 0, s = 0;
    if (!Clock(&h, &m, &s)) {
      if (!standard) return false;
      *east = *standard + 3600;
      return true;
    }
    *east = sign * (std::min(s, 59) + std::min(m, 59) * 60 + std::min(h, 24) * 3600);
    return true;
  }

  // ",Jn", ",n" or ",Mm.w.d", then "/time"; nothing at all is the United
  // States' change of that end.
  bool Change(TimeZone::Change* c, bool start) {
    // The comma is optional so that "EST5EDT" gets both defaults: the second Sunday of March and
    // the first Sunday of November.
    if (Peek() == ',') ++at_;
    if (Peek() == 'J' || Digit(Peek())) {
      c->kind = Peek() == 'J' ? TimeZone::Change::kJulian : TimeZone::Change::kDayOfYear;
      if (Peek() == 'J') ++at_;
      if (!Number(&c->day) || c->day > 365 || (c->kind == TimeZone::Change::kJulian && c->day == 0))
        return false;
    } else if (Peek() == 'M') {
      ++at_;
      c->kind = TimeZone::Change::kMonthWeekDay;
      if (!Number(&c->month) || !Dot() || !Number(&c->week) || !Dot() || !Number(&c->day) ||
          c->month < 1 || c->month > 12 || c->week < 1 || c->week > 5 || c->day > 6)
        return false;
    } else if (AtEnd()) {
      *c = {TimeZone::Change::kMonthWeekDay, 0, start ? 2 : 1, start ? 3 : 11};
    } else {
      return false;
    }
    c->time = 2 * 3600;
    if (Peek() == '/') {
      ++at_;
      if (AtEnd()) return false;
      // A minus puts the change before midnight of its day. Hours are not clamped to a day here,
      // so "/167" lands almost a week later.
      int sign = Peek() == '-' ? -1 : 1;
      if (Peek() == '-') ++at_;
      int h = 2, m = 0, s = 0;
      Clock(&h, &m, &s);
      c->time = sign * (h * 3600 + m * 60 + s);
    }
    // The comma before the next change is left for the next call to read.
    return AtEnd() || Peek() == ',';
  }

 private:
  bool Number(int* v) {
    if (!Digit(Peek())) return false;
    // Stopping at 99999 keeps a long run of digits from overflowing an int.
    int n = 0;
    while (Digit(Peek())) n = std::min(n * 10 + (text_[at_++] - '0'), 99999);
    *v = n;
    return true;
  }
  // The increment is part of the result: at_ is at least 1 afterwards, so a dot read gives true.
  bool Dot() { return Peek() == '.' && ++at_; }

  std::string_view text_;
  size_t at_ = 0;
};

bool ParseRule(std::string_view text, TimeZone::Rule* rule) {
  TimeZone::Rule r;
  RuleText in(text);
  if (!in.Name() || !in.Offset(&r.standard, nullptr)) return false;
  if (!in.AtEnd()) {
    if (!in.Name()) return false;
    // With a standard offset to fall back on, Offset can't fail, so its result is not looked at.
    in.Offset(&r.daylight, &r.standard);
    r.hasDaylight = true;
    if (!in.Change(&r.start, true) || !in.Change(&r.end, false) || !in.AtEnd()) return false;
  }
  *rule = r;
  return true;
}

// When a change of the rule falls in `year`, in UTC, given the offset in
// force before it.
int64_t ChangeAt(const TimeZone::Change& c, int year, int32_t offset) {
  const int64_t newYear = static_cast<int64_t>(SecondsFromCivil(year, 1, 1, 0, 0, 0));
  // The C library counts from 1970's new year for any year before 1971.
  int64_t t = year > 1970 ? newYear : 0;
  switch (c.kind) {
    case TimeZone::Change::kJulian:
      // Jn never counts February 29: J60 is March 1 in every year, hence the extra day in a leap
      // year.
      t += (c.day - 1 + (c.day >= 60 && LeapYear(year))) * kDay;
      break;
    case TimeZone::Change::kDayOfYear:
      // This form counts from 0 and includes February 29: day 59 is February 29 in a leap year and
      // March 1 in others.
      t += c.day * kDay;
      break;
    case TimeZone::Change::kMonthWeekDay: {
      static constexpr int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const int64_t first = static_cast<int64_t>(SecondsFromCivil(year, c.month, 1, 0, 0, 0));
      // The second modulo keeps the weekday in 0 to 6 for days before 1970, where the first can be
      // negative.
      const int weekday = static_cast<int>(((first / kDay + 4) % 7 + 7) % 7);  // 1970-01-01: Thursday
      const int length = kLength[c.month - 1] + (c.month == 2 && LeapYear(year));
      // For M3.2.0 in 2024, March 1 is a Friday (5), so day is 2, March 3, and the second week
      // makes it 9, March 10.
      int day = (c.day - weekday + 7) % 7;  // of the month, from 0
      // Week 5 means the last one in the month, so the steps stop before they would leave it.
      for (int week = 1; week < c.week && day + 7 < length; ++week) day += 7;
      t += first - newYear + day * kDay;
      break;
    }
  }
  // Subtracting the offset turns local time into UTC: 02:00 at -18000 is 07:00 UTC.
  return t - offset + c.time;
}

}  // namespace

bool TimeZone::FromRule(std::string_view text, TimeZone* zone) {
  TimeZone z;
  if (!ParseRule(text, &z.rule_)) return false;
  *zone = std::move(z);
  return true;
}

bool TimeZone::FromFile(std::string_view bytes, TimeZone* zone) {
  Fields in(bytes);
  Header h;
  if (!ReadHeader(in, &h)) return false;
  int width = 4;
  if (h.version != 0) {  // the same data with 64-bit times follows
    if (!in.Has(h.DataSize(4))) return false;
    in.Skip(h.DataSize(4));
    if (!ReadHeader(in, &h)) return false;
    width = 8;
  }
  // This one Has covers the reads up to the footer and keeps the resizes below within what the
  // file's size can back. At least one type is needed because At falls back on the first.
  if (h.types == 0 || h.stdFlags > h.types || h.utFlags > h.types || !in.Has(h.DataSize(width)))
    return false;

  TimeZone z;
  // Without a usable footer, the last transition's offset stays in force for later times.
  z.ruled_ = false;
  z.transitions_.resize(h.times);
  for (int64_t& t : z.transitions_) t = in.Int(width);
  z.typeOf_.resize(h.times);
  // Checking the index here lets At use it on types_ without a check.
  for (uint8_t& type : z.typeOf_)
    if ((type = in.Byte()) >= h.types) return false;
  z.types_.resize(h.types);
  for (Type& type : z.types_) {
    type.offset = static_cast<int32_t>(in.Int(4));
    uint8_t daylight = in.Byte(), name = in.Byte();
    if (daylight > 1 || name > h.chars) return false;
    type.daylight = daylight == 1;
  }
  in.Skip(h.chars);
  z.leaps_.resize(h.leaps);
  for (Leap& leap : z.leaps_) {
    leap.at = in.Int(width);
    leap.correction = static_cast<int32_t>(in.Int(4));
  }
  in.Skip(h.stdFlags + h.utFlags);

  // The footer, "\n" rule "\n", for the times after the last transition; a
  // malformed rule there is UTC.
  if (width == 8) {
    std::string_view rest = in.Rest();
    if (rest.empty()) return false;
    // An empty footer, two newlines and no more, sets no rule.
    if (rest.size() > 2 && rest[0] == '\n') {
      z.ruled_ = true;
      if (!ParseRule(rest.substr(1, rest.size() - 2), &z.rule_)) z.rule_ = Rule{};
    }
  }
  *zone = std::move(z);
  return true;
}

std::vector<int64_t> TimeZone::Instants() const {
  std::vector<int64_t> instants = transitions_;
  for (const Leap& leap : leaps_) instants.push_back(leap.at);
  return instants;
}

int32_t TimeZone::RuleOffset(int64_t utc) const {
  if (!rule_.hasDaylight) return rule_.standard;
  const int year = CivilFromSeconds(static_cast<double>(utc)).year;
  // Each change is written in the local time it ends: the start in standard time, the end in
  // daylight time.
  const int64_t start = ChangeAt(rule_.start, year, rule_.standard);
  const int64_t end = ChangeAt(rule_.end, year, rule_.daylight);
  // South of the equator daylight time spans the new year.
  const bool daylight = start > end ? utc < end || utc >= start : utc >= start && utc < end;
  return daylight ? rule_.daylight : rule_.standard;
}

DateTime TimeZone::At(int64_t utc) const {
  int32_t offset;
  // FromFile refuses a file without types, so an empty table means a zone made from a rule, or
  // plain UTC.
  if (types_.empty()) {
    offset = RuleOffset(utc);
  } else if (transitions_.empty() || utc < transitions_.front()) {
    // Before the first transition: the first standard time there is.
    auto standard = std::find_if(types_.begin(), types_.end(), [](const Type& t) { return !t.daylight; });
    offset = (standard != types_.end() ? *standard : types_.front()).offset;
  } else if (utc >= transitions_.back() && ruled_) {
    offset = RuleOffset(utc);
  } else {
    // This finds the first transition later than `utc`; the one before it is in force, and one
    // exactly at `utc` already counts. The branch above ensures next is at least 1.
    size_t next = std::upper_bound(transitions_.begin(), transitions_.end(), utc) - transitions_.begin();
    offset = types_[typeOf_[next - 1]].offset;
  }

  // The leap seconds before `utc` are not in the civil count; in one, the
  // second reads 60 (61 in a second one straight after).
  int32_t correction = 0;
  int inLeap = 0;
  size_t i = leaps_.size();
  while (i > 0 && utc < leaps_[i - 1].at) --i;
  if (i > 0) {
    --i;
    correction = leaps_[i].correction;
    // The correction already includes the leap second itself, so the date below comes out as the
    // second before it, :59, and inLeap makes that :60. An entry that lowers the correction adds
    // nothing.
    if (utc == leaps_[i].at && correction > (i == 0 ? 0 : leaps_[i - 1].correction)) {
      inLeap = 1;
      for (; i > 0 && leaps_[i].at == leaps_[i - 1].at + 1 &&
             leaps_[i].correction == leaps_[i - 1].correction + 1;
           --i)
        ++inLeap;
    }
  }
  DateTime d = CivilFromSeconds(static_cast<double>(utc + offset - correction));
  d.second += inLeap;
  return d;
}

}  // namespace pc
