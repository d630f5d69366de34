// Line-oriented drop files as tables: one row a line, saying how the line
// is read into the caller record and how it is written back. Reader and
// writer walk the same table, so a round trip is symmetric by construction.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/caller.h"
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

// A table is built over the record it reads into and writes from.
struct Row {
  int line;
  std::function<void(const LineIn&)> read;
  std::function<std::string(const KeptTexts&)> write;
};
using Table = std::vector<Row>;

enum class Form { Decimal, SignBlank };
// Used: the door works with the value, so one that does not fit the field
// is run-time error 6. Carried: the door only writes it back, so one that
// does not fit keeps its text and goes back exactly as read.
enum class Fit { Used, Carried };

Row TextRow(int line, std::string& field);
Row TrimmedRow(int line, std::string& field);
Row Int16Row(int line, int16_t& field, Fit fit, Form form = Form::Decimal);
Row Int32Row(int line, int32_t& field, Fit fit, Form form = Form::Decimal);
Row RealRow(int line, double& field, Fit fit, Form form = Form::Decimal);
Row SpecialRow(int line, std::function<void(const LineIn&)> read,
               std::function<std::string()> write);
// A reading helper that takes the record first, as a row's reader.
std::function<void(const LineIn&)> On(CallerRecordData& r,
                                      void (*read)(CallerRecordData&, const LineIn&));

// The number form of a field, or the kept text of its line.
std::string CarriedText(double value, int line, Form form, const KeptTexts& kept);

// Whether the drop file's path (upper case) ends in the name.
bool PathEndsIn(std::string_view path, std::string_view name);

// The record's drop file, opened for reading: error 53 when it is missing.
platform::TextReader OpenDropFile(const CallerRecordData& r);
// The next line; error 62 "Input Past End", with the line number, at the end.
std::string NextLine(platform::TextReader& in);
// Reads the row's line and converts it.
void ReadRow(const Row& row, platform::TextReader& in, KeptTexts& kept);
// Every row's text in order, each followed by CR LF.
std::string WriteRows(const Table& rows, const KeptTexts& kept);
// Writes the record's drop file whole, never leaving a half-written one behind.
void ReplaceDropFile(const CallerRecordData& r, const std::string& bytes);

// The size check of the text readers: beep, "Error reading " and the path,
// a wait that a key cuts short, the end of the program.
[[noreturn]] void SizeCheckEnd(const std::string& shown, double seconds, bool lightRed);

// BASIC's LEFT$, MID$ (1-based) and RIGHT$: never out of range.
std::string Left(const std::string& s, size_t n);
std::string Mid(const std::string& s, size_t start, size_t n = std::string::npos);
std::string Right(const std::string& s, size_t n);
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
