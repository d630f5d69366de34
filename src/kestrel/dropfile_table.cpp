#include "kestrel_private/dropfile_table.h"

#include <cmath>
#include <limits>

#include "kestrel/caller.h"
#include "kestrel_private/console.h"
#include "kestrel/door.h"
#include "kestrel/errors.h"
#include "kestrel_private/host.h"
#include "kestrel/numbers.h"
#include "pc/rounding.h"

namespace kestrel::droptable {

namespace {

std::string InForm(double value, droptable::Form form) {
  return form == Form::SignBlank ? AsDecimalSignBlank(value) : AsDecimal(value);
}

template <typename Int>
bool Fits(double value) {
  if (!std::isfinite(value)) return false;
  double r = pc::Rint(value);
  return r >= static_cast<double>(std::numeric_limits<Int>::min()) &&
         r <= static_cast<double>(std::numeric_limits<Int>::max());
}

// A carried number that does not fit: the field gets the nearest value it
// can hold (nothing reads it), the line keeps its text for the write-back.
template <typename Int>
Int Saturated(double value) {
  return value < 0 ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

template <typename Int, typename Convert>
Row IntRow(int line, Int& field, Fit fit, droptable::Form form, Convert convert) {
  return Row{line,
             [&field, fit, convert](const LineIn& in) {
               double v = NumberIn(in.text);
               if (fit == Fit::Carried && !Fits<Int>(v)) {
                 field = Saturated<Int>(v);
                 in.kept[in.line] = in.text;
                 return;
               }
               field = convert(v, in.line);
             },
             [&field, line, form](const KeptTexts& kept) {
               return CarriedText(field, line, form, kept);
             }};
}

}  // namespace

Row TextRow(int line, std::string& field) {
  return Row{line, [&field](const LineIn& in) { field = in.text; },
             [&field](const KeptTexts&) { return field; }};
}

Row TrimmedRow(int line, std::string& field) {
  return Row{line, [&field](const LineIn& in) { field = Trimmed(in.text); },
             [&field](const KeptTexts&) { return field; }};
}

Row Int16Row(int line, int16_t& field, Fit fit, droptable::Form form) {
  return IntRow(line, field, fit, form, [](double v, int l) { return ToInt16(v, l); });
}

Row Int32Row(int line, int32_t& field, Fit fit, droptable::Form form) {
  return IntRow(line, field, fit, form, [](double v, int l) { return ToInt32(v, l); });
}

Row RealRow(int line, double& field, Fit fit, droptable::Form form) {
  return Row{line,
             [&field, fit](const LineIn& in) {
               double v = NumberIn(in.text);
               if (!std::isfinite(v)) {
                 if (fit == Fit::Used) RaiseError(6, in.line);
                 field = v < 0 ? -std::numeric_limits<double>::max()
                               : std::numeric_limits<double>::max();
                 in.kept[in.line] = in.text;
                 return;
               }
               field = v;
             },
             [&field, line, form](const KeptTexts& kept) {
               return CarriedText(field, line, form, kept);
             }};
}

Row SpecialRow(int line, std::function<void(const LineIn&)> read,
               std::function<std::string()> write) {
  return Row{line, std::move(read),
             [write = std::move(write)](const KeptTexts&) { return write(); }};
}

std::function<void(const LineIn&)> On(CallerRecordData& r,
                                      void (*read)(CallerRecordData&, const LineIn&)) {
  return [&r, read](const LineIn& in) { read(r, in); };
}

std::string CarriedText(double value, int line, droptable::Form form, const KeptTexts& kept) {
  auto text = kept.find(line);
  if (text != kept.end()) return text->second;
  return InForm(value, form);
}

bool PathEndsIn(std::string_view path, std::string_view name) { return path.ends_with(name); }

platform::TextReader OpenDropFile(const CallerRecordData& r) {
  return platform::TextReader(Host().System().Disk(), Host().System().HostPath(r.DropFilePath));
}

std::string NextLine(platform::TextReader& in) {
  std::string line;
  if (!in.ReadLine(line)) RaiseError(62, in.LineNumber() + 1, "drop file ends early");
  if (in.Cut()) throw platform::LineTooLong(in.Path(), in.LineNumber());
  return line;
}

void ReadRow(const Row& row, platform::TextReader& in, KeptTexts& kept) {
  std::string text = NextLine(in);
  row.read(LineIn{text, row.line, !in.AtEnd(), kept});
}

std::string WriteRows(const Table& rows, const KeptTexts& kept) {
  std::string out;
  for (const Row& row : rows) out += row.write(kept) + "\r\n";
  return out;
}

void ReplaceDropFile(const CallerRecordData& r, const std::string& bytes) {
  platform::ReplaceFile(Host().System().Disk(), Host().System().HostPath(r.DropFilePath), bytes);
}

void SizeCheckEnd(const std::string& shown, double seconds, bool lightRed) {
  Host().Screen().Bell();
  if (lightRed) Host().Screen().SetColour(12, 0);
  LocalPrint("Error reading " + shown);
  Host().SysopNote("Error reading " + shown + ": missing, or too short to be that drop file");
  PauseForKey(seconds);
  EndProgram(0);
}

std::string Left(const std::string& s, size_t n) { return s.substr(0, n); }

std::string Mid(const std::string& s, size_t start, size_t n) {
  if (start < 1 || start > s.size()) return "";
  return s.substr(start - 1, n);
}

std::string Right(const std::string& s, size_t n) {
  return n >= s.size() ? s : s.substr(s.size() - n);
}

bool HasBlank(const std::string& s) { return s.find(' ') != std::string::npos; }

std::string FirstWord(const std::string& s) { return s.substr(0, s.find(' ')); }

int16_t MinuteOfDay(const std::string& hhmm, int line) {
  return ToInt16(NumberIn(Left(hhmm, 2)) * 60 + NumberIn(Right(hhmm, 2)), line);
}

std::string CalendarDate(const std::string& text) {
  std::string fields[3];
  size_t f = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      fields[f].push_back(c);
    } else if ((c == '/' || c == '-') && f < 2 && !fields[f].empty()) {
      ++f;
    } else {
      return "";
    }
  }
  if (f != 2) return "";
  auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
  bool dayMonthOk = fields[0].size() <= 2 && fields[1].size() <= 2;
  bool yearOk = fields[2].size() == 2 || fields[2].size() == 4;
  if (!dayMonthOk || !yearOk) return "";
  return two(fields[0]) + "-" + two(fields[1]) + "-" + Right(fields[2], 2);
}

std::string TimeNowHhmm() { return Host().Time().Local().Hhmm(); }

}  // namespace kestrel::droptable
