// Art chosen by the caller's terminal, and a FILES.BBS-style file list,
// both paged as text files are.
#include <string>
#include <vector>

#include "kestrel/numbers.h"
#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/textfile.h"
#include "platform/files.h"

namespace kestrel {

namespace {

constexpr int kPageLines = 21;
constexpr int kNameWidth = 13;  // an 8.3 name and a blank
constexpr int kDescWidth = 80 - kNameWidth - 1;  // the last column would wrap the line

bool HasExtension(const std::string& name) {
  const size_t base = name.find_last_of("\\/:");
  return name.find('.', base == std::string::npos ? 0 : base + 1) != std::string::npos;
}

// A list's texts are the uploaders': their control bytes must not move the
// caller's cursor, or the paging goes wrong.
std::string Printable(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return s;
}

std::string TrimLeft(const std::string& s) {
  const size_t at = s.find_first_not_of(" \t");
  return at == std::string::npos ? "" : s.substr(at);
}

// A description cut at blanks into pieces of at most `width`.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::string rest = text;
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    out.push_back(rest.substr(0, cut));
    rest = TrimLeft(rest.substr(cut));
  }
  out.push_back(rest);
  return out;
}

struct ListLine {
  std::string name;  // empty on a continuation or a comment
  std::string text;
  bool comment = false;
};

// FILES.BBS: "NAME.EXT  description"; a line that begins with a blank
// continues the description above (a "|" or "+" after the blanks is the
// continuation's mark); a line that begins with "-" is a heading.
std::vector<ListLine> ListLines(const std::string& line) {
  std::vector<ListLine> out;
  if (line.empty()) return {{}};
  if (line[0] == '-') return {{"", Printable(line.substr(1)), true}};
  std::string name, desc;
  if (line[0] == ' ' || line[0] == '\t') {
    desc = TrimLeft(line);
    if (!desc.empty() && (desc[0] == '|' || desc[0] == '+')) desc = TrimLeft(desc.substr(1));
  } else {
    const size_t end = line.find_first_of(" \t");
    name = line.substr(0, end);
    desc = end == std::string::npos ? "" : TrimLeft(line.substr(end));
  }
  bool first = true;
  for (const std::string& piece : Wrapped(Printable(desc), kDescWidth)) {
    out.push_back({first ? Printable(name) : "", piece});
    first = false;
  }
  return out;
}

void NotFound() {
  NewLines(1);
  MarkupPrint("File not found!", {.fg = 12, .beep = true, .newLine = true, .centre = true});
  Delay(2);
}

}  // namespace

void Call::ShowArt(const std::string& name, Pause pause) {
  std::string file = Trimmed(name);
  if (!file.empty() && !HasExtension(file)) {
    const std::string ans = file + ".ANS", asc = file + ".ASC";
    // A caller without ANSI never gets the escape sequences of NAME.ANS.
    const bool ansi = ConsoleState.AnsiCaller != 0;
    file = ansi && !kestrel::FileMissing(ans) ? ans : asc;
  }
  kestrel::ShowTextFile(file, pause);
}

void Call::ShowFileList(const std::string& fileName, const FileListStyle& style, Pause pause) {
  const std::string name = Trimmed(fileName);
  if (kestrel::FileMissing(name)) return NotFound();
  kestrel::ClearScreen();
  platform::TextReader file(platform_.System().Disk(), platform_.System().HostPath(name));
  int n = 0;
  std::string line;
  while (file.ReadLine(line)) {
    DeliverEvents();
    bool stop = false;
    for (const ListLine& l : ListLines(line)) {
      if (n == kPageLines) {
        if (UpperCase(kestrel::PressEnterOrExit().text) == "E") {
          stop = true;
          break;
        }
        n = 0;
        kestrel::ClearScreen();
      }
      if (l.comment) {
        kestrel::MarkupPrint(l.text, {.fg = style.headingFg, .newLine = true, .raw = true});
      } else {
        std::string shown = l.name.substr(0, kNameWidth - 1);
        shown.resize(kNameWidth, ' ');
        kestrel::MarkupPrint(shown, {.fg = style.nameFg, .raw = true});
        kestrel::MarkupPrint(l.text, {.fg = style.descriptionFg, .newLine = true, .raw = true});
      }
      ++n;
    }
    if (stop) return;
  }
  if (pause == Pause::AtEnd) kestrel::PressEnter();
}

}  // namespace kestrel
