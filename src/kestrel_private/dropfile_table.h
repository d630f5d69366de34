// Line-oriented drop files as tables: one row a line, saying how the line
// is read into the caller record and how it is written back. Reader and
// writer walk the same table, so a round trip is symmetric by construction.
// A table is a constant array: its rows name the record's fields by member
// pointers (offsets, so the array needs no relocation at load and reading a
// file allocates nothing for it); a line with its own rules is a special
// row, read and written by the format's two functions, switched on the line.
#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/caller.h"
#include "kestrel/state.h"
#include "platform/files.h"

namespace kestrel::droptable {

// Carried numbers that did not fit their field: line number to the text.
using KeptTexts = std::map<int, std::string>;

struct LineIn {
  const std::string& text;  // the line as the format keeps it
  int line;                 // 1-based line number in the file
  bool more;                // the file goes on after this line
  KeptTexts& kept;          // the record's kept texts
};

enum class Form : uint8_t { Decimal, SignBlank };
// Used: the door works with the value, so one that does not fit the field
// is run-time error 6. Carried: the door only writes it back, so one that
// does not fit keeps its text and goes back exactly as read.
enum class Fit : uint8_t { Used, Carried };

enum class Kind : uint8_t {
  Text,         // the line as it is
  Trimmed,      // without its leading and trailing blanks
  Int16,        // a number, by Fit and Form
  Int32,
  Real,
  Flag,         // "Y" for -1, anything else 0; written "Y" or "N"
  ConsoleFlag,  // the same, a field of the console state
  Kept,         // no field: the line goes back as read, `absent` without one
  Special,      // the format's own functions
};

using Rec = CallerRecordData;

struct Row {
  uint8_t line;
  Kind kind;
  Fit fit = Fit::Used;
  Form form = Form::Decimal;
  char absent = 0;
  union Field {
    std::string Rec::*text;
    int16_t Rec::*int16;
    int32_t Rec::*int32;
    double Rec::*real;
    int16_t ConsoleStateData::*console;
  } field{};
};

constexpr Row TextRow(int line, std::string Rec::*field) {
  return {.line = uint8_t(line), .kind = Kind::Text, .field = {.text = field}};
}
constexpr Row TrimmedRow(int line, std::string Rec::*field) {
  return {.line = uint8_t(line), .kind = Kind::Trimmed, .field = {.text = field}};
}
constexpr Row Int16Row(int line, int16_t Rec::*field, Fit fit, Form form = Form::Decimal) {
  return {.line = uint8_t(line), .kind = Kind::Int16, .fit = fit, .form = form,
          .field = {.int16 = field}};
}
constexpr Row Int32Row(int line, int32_t Rec::*field, Fit fit, Form form = Form::Decimal) {
  return {.line = uint8_t(line), .kind = Kind::Int32, .fit = fit, .form = form,
          .field = {.int32 = field}};
}
constexpr Row RealRow(int line, double Rec::*field, Fit fit, Form form = Form::Decimal) {
  return {.line = uint8_t(line), .kind = Kind::Real, .fit = fit, .form = form,
          .field = {.real = field}};
}
constexpr Row FlagRow(int line, int16_t Rec::*field) {
  return {.line = uint8_t(line), .kind = Kind::Flag, .field = {.int16 = field}};
}
constexpr Row FlagRow(int line, int16_t ConsoleStateData::*field) {
  return {.line = uint8_t(line), .kind = Kind::ConsoleFlag, .field = {.console = field}};
}
constexpr Row KeptRow(int line, char absent) {
  return {.line = uint8_t(line), .kind = Kind::Kept, .absent = absent};
}
constexpr Row SpecialRow(int line) { return {.line = uint8_t(line), .kind = Kind::Special}; }

// Each line once, in order from line 1: the readers take the file's lines in turn.
constexpr bool InLineOrder(std::span<const Row> rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].line != i + 1) return false;
  return true;
}

// What a table's rows read into and write from, with the format's
// functions for its special rows.
struct Fields {
  Rec& R;
  ConsoleStateData& console;
  void (*readSpecial)(Rec&, ConsoleStateData&, const LineIn&);
  std::string (*writeSpecial)(const Rec&, const ConsoleStateData&, int line);
};

// Converts the line into the row's field.
void ReadRow(const Row& row, const LineIn& in, const Fields& fields);
// Reads the row's line into `line` (a buffer kept across rows) and converts it.
void ReadRow(const Row& row, platform::TextReader& in, std::string& line, const Fields& fields);
// Every row's text in order, each followed by CR LF.
std::string WriteRows(std::span<const Row> rows, const Fields& fields);

// Lines read ahead of their rows, so that a short file fails before any
// field is touched: end to end in one buffer, each ended by a line feed (a
// line never holds one), instead of a string for each.
class LinesAhead {
 public:
  // Reserves for the whole file: its lines are never longer together.
  LinesAhead(int64_t fileSize, int lines);
  void Add(std::string_view line);
  int Count() const { return count_; }
  // The next line in order, into `line`.
  void Next(std::string& line);

 private:
  std::string text_;
  size_t pos_ = 0;
  int count_ = 0;
};

// The number form of a field, or the kept text of its line.
std::string CarriedText(double value, int line, Form form, const KeptTexts& kept);

// Whether the drop file's path (upper case) ends in the name.
bool PathEndsIn(std::string_view path, std::string_view name);

// The record's drop file, opened for reading: error 53 when it is missing.
platform::TextReader OpenDropFile(const CallerRecordData& r);
// The next line; error 62 "Input Past End", with the line number, at the end.
std::string NextLine(platform::TextReader& in);
void NextLine(platform::TextReader& in, std::string& line);
// Writes the record's drop file whole, never leaving a half-written one behind.
void ReplaceDropFile(const CallerRecordData& r, const std::string& bytes);

// The size check of the text readers: beep, "Error reading " and the path,
// a wait that a key cuts short, the end of the program.
[[noreturn]] void SizeCheckEnd(const std::string& shown, double seconds, bool lightRed);

// BASIC's LEFT$, MID$ (1-based) and RIGHT$: never out of range.
std::string Left(const std::string& s, size_t n);
std::string Mid(const std::string& s, size_t start, size_t n = std::string::npos);
std::string Right(const std::string& s, size_t n);
// Trimmed, as a view into the text.
std::string_view TrimmedView(std::string_view s);
// The text before the first blank, and whether there is one.
bool HasBlank(const std::string& s);
std::string FirstWord(const std::string& s);
// "HH:MM" to the minute of the day: the number in the first two characters
// times 60, plus the number in the last two.
int16_t MinuteOfDay(const std::string& hhmm, int line);
// A date of one- or two-digit month and day and a two- or four-digit year,
// "/" or "-" between them, as MM-DD-YY; empty when the text is no such date.
std::string CalendarDate(const std::string& text);
// The time of day now as "HH:MM".
std::string TimeNowHhmm();

}  // namespace kestrel::droptable
