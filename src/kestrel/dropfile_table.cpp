/*
 * Moves a drop file's lines into and out of the call's record by walking a table of rows, each of
 * which names a line, a kind and the member it fills. ReadRow takes one line at a time, and
 * WriteRows builds the whole text from the same table. The two directions share KeptNumberTexts: a
 * number its field cannot hold is kept there as text on reading and goes back unchanged on
 * writing. The text, date and console helpers below serve the readers of the single formats.
 */
#include "kestrel_private/dropfile_table.h"

#include <algorithm>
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

// Rounds before it compares, so what counts is the whole number the field would get. Infinity and
// NaN are turned away first.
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

// Only a Carried number is tested here; a Used one goes straight to the conversion, which is given
// the line number. A Carried 40000 for an int16_t stores 32767 and keeps the text "40000" under
// its line, where CarriedText finds it.
template <typename Int>
void ReadInt(Int& field, Fit fit, const LineIn& in) {
  double v = NumberIn(in.text);
  if (fit == Fit::Carried && !Fits<Int>(v)) {
    field = Saturated<Int>(v);
    in.kept[in.line] = in.text;
    return;
  }
  if constexpr (sizeof(Int) == 2) {
    field = ToInt16(v, in.line);
  } else {
    field = ToInt32(v, in.line);
  }
}

// A Used number that is not finite raises error 6 and leaves the field as it was. A Carried one
// gets the largest double of its sign, and its text is kept.
void ReadReal(double& field, Fit fit, const LineIn& in) {
  double v = NumberIn(in.text);
  if (!std::isfinite(v)) {
    if (fit == Fit::Used) RaiseError(6, in.line);
    field = v < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    in.kept[in.line] = in.text;
    return;
  }
  field = v;
}

// Set is -1, not 1, and AppendRow tests for exactly that value. Only a lone capital Y counts: "y"
// or "Y " gives 0.
int16_t FlagIn(const std::string& text) { return text == "Y" ? -1 : 0; }

void AppendRow(std::string& out, const Row& row, const Fields& f) {
  const KeptTexts& kept = f.R.KeptNumberTexts;
  switch (row.kind) {
    case Kind::Text:
    case Kind::Trimmed: out += f.R.*row.field.text; break;
    case Kind::Int16: out += CarriedText(f.R.*row.field.int16, row.line, row.form, kept); break;
    case Kind::Int32: out += CarriedText(f.R.*row.field.int32, row.line, row.form, kept); break;
    case Kind::Real: out += CarriedText(f.R.*row.field.real, row.line, row.form, kept); break;
    case Kind::Flag: out += f.R.*row.field.int16 == -1 ? 'Y' : 'N'; break;
    case Kind::ConsoleFlag: out += f.console.*row.field.console == -1 ? 'Y' : 'N'; break;
    // A row with no field: the text goes back as it was read, or as the row's own default when the
    // file had no such line.
    case Kind::Kept: {
      auto text = kept.find(row.line);
      if (text == kept.end()) {
        out += row.absent;
      } else {
        out += text->second;
      }
      break;
    }
    case Kind::Special: out += f.writeSpecial(f.R, f.console, row.line); break;
  }
  // The last row gets its line end too.
  out += "\r\n";
}

}  // namespace

// Must mirror AppendRow: a kind read into one member has to be written from the same one. Special
// rows go to the format's own function, which picks its case by line number.
void ReadRow(const Row& row, const LineIn& in, const Fields& f) {
  switch (row.kind) {
    case Kind::Text: f.R.*row.field.text = in.text; break;
    case Kind::Trimmed: f.R.*row.field.text = Trimmed(in.text); break;
    case Kind::Int16: ReadInt(f.R.*row.field.int16, row.fit, in); break;
    case Kind::Int32: ReadInt(f.R.*row.field.int32, row.fit, in); break;
    case Kind::Real: ReadReal(f.R.*row.field.real, row.fit, in); break;
    case Kind::Flag: f.R.*row.field.int16 = FlagIn(in.text); break;
    case Kind::ConsoleFlag: f.console.*row.field.console = FlagIn(in.text); break;
    case Kind::Kept: in.kept[in.line] = in.text; break;
    case Kind::Special: f.readSpecial(f.R, f.console, in); break;
  }
}

// Takes whatever line comes next and does not look for row.line, so the rows must be read in file
// order without gaps. The caller's string is used again for each line.
void ReadRow(const Row& row, platform::TextReader& in, std::string& line, const Fields& f) {
  NextLine(in, line);
  ReadRow(row, LineIn{line, row.line, !in.AtEnd(), f.R.KeptNumberTexts}, f);
}

// Rows go out in table order and row.line does not place them, so a gap or a swap in the table
// shifts the lines of the file.
std::string WriteRows(std::span<const Row> rows, const Fields& f) {
  // Room for the texts the record holds as they are and a little for each
  // other line, so the file's text is seldom moved as it grows.
  size_t size = 0;
  for (const Row& row : rows) {
    bool text = row.kind == Kind::Text || row.kind == Kind::Trimmed;
    size += (text ? (f.R.*row.field.text).size() : 16) + 2;
  }
  std::string out;
  out.reserve(size);
  for (const Row& row : rows) AppendRow(out, row, f);
  return out;
}

// The clamp keeps a negative size at 0 and stops a huge file from reserving more than the given
// number of longest lines.
LinesAhead::LinesAhead(int64_t fileSize, int lines) {
  // Each line and its line feed take no more than the line and its end in
  // the file; the last may have no end, hence the one more.
  const int64_t longest = static_cast<int64_t>(lines) * (platform::TextReader::kLongestLine + 1);
  text_.reserve(static_cast<size_t>(std::clamp<int64_t>(fileSize + 1, 0, longest)));
}

void LinesAhead::Add(std::string_view line) {
  text_ += line;
  text_ += '\n';
  ++count_;
}

// Call it no more often than Add was called: past the last line find gives npos, end + 1 wraps to
// 0, and the following call starts over at the first line.
void LinesAhead::Next(std::string& line) {
  size_t end = text_.find('\n', pos_);
  line.assign(text_, pos_, end - pos_);
  pos_ = end + 1;
}

// Kept text wins over the value, so a new value in the field is not written while its line still
// has an entry in kept.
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
  NextLine(in, line);
  return line;
}

// The line number raised is that of the line that was wanted, one past the last one read. A line
// the reader had to cut throws as well, so no caller works on half a line.
void NextLine(platform::TextReader& in, std::string& line) {
  if (!in.ReadLine(line)) RaiseError(62, in.LineNumber() + 1, "drop file ends early");
  if (in.Cut()) throw platform::LineTooLong(in.Path(), in.LineNumber());
}

void ReplaceDropFile(const CallerRecordData& r, const std::string& bytes) {
  platform::ReplaceFile(Host().System().Disk(), Host().System().HostPath(r.DropFilePath), bytes);
}

// The pause comes before EndProgram so that the message can be read on the local screen.
void SizeCheckEnd(const std::string& shown, double seconds, bool lightRed) {
  Host().Screen().Bell();
  if (lightRed) Host().Screen().SetColour(12, 0);
  LocalPrint("Error reading " + shown);
  Host().SysopNote("Error reading " + shown + ": missing, or too short to be that drop file");
  PauseForKey(seconds);
  EndProgram(0);
}

std::string Left(const std::string& s, size_t n) { return s.substr(0, n); }

// Positions count from 1, so Mid("13:45", 4, 2) is "45". The test also keeps substr from throwing
// on a start past the end.
std::string Mid(const std::string& s, size_t start, size_t n) {
  if (start < 1 || start > s.size()) return "";
  return s.substr(start - 1, n);
}

// Without the size test the unsigned subtraction would wrap for a text shorter than n.
std::string Right(const std::string& s, size_t n) {
  return n >= s.size() ? s : s.substr(s.size() - n);
}

// Strips blanks only, so a tab stays. The result points into s and must not outlive it.
std::string_view TrimmedView(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool HasBlank(const std::string& s) { return s.find(' ') != std::string::npos; }

// With no blank, find gives npos and the whole text comes back; a leading blank gives "".
std::string FirstWord(const std::string& s) { return s.substr(0, s.find(' ')); }

// Uses the first two and last two characters, so the separator does not matter: "13:45" gives 13 *
// 60 + 45 = 825.
int16_t MinuteOfDay(const std::string& hhmm, int line) {
  return ToInt16(NumberIn(Left(hhmm, 2)) * 60 + NumberIn(Right(hhmm, 2)), line);
}

// Checks the shape, not the calendar: "7/4/1995" becomes "07-04-95", and "99/99/99" passes too.
// Any other shape gives "".
std::string CalendarDate(const std::string& text) {
  std::string fields[3];
  size_t f = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // f cannot pass 2, because a third separator falls through to the empty return.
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
