// The multi-line editor. The cursor stays at the end of the line being
// typed, so a plain caller's terminal needs nothing but Backspace.
#include <algorithm>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/menu_keys.h"
#include "kestrel_private/serial_port.h"

namespace kestrel {

namespace {

struct Editor {
  const EditorOptions& o;
  std::vector<std::string> lines;
  size_t at = 0;  // the line being typed: always the last one
  // Lines at or above this one are no longer right above the cursor (a
  // notice came between), so Backspace does not go back to them.
  size_t joinFloor = 0;
  int width;
  int maxLines;

  explicit Editor(const EditorOptions& opts)
      : o(opts), width(std::clamp(opts.width, 1, 79)), maxLines(std::max(1, opts.maxLines)) {}

  ConsoleStateData& Cs() { return Current().ConsoleState; }

  void Show(const std::string& text) { MarkupPrint(text, {.fg = o.fg, .bg = o.bg, .raw = true}); }

  void EraseChars(int n) {
    ConsoleStateData& cs = Cs();
    n = std::min(n, cs.CursorCol - 1);
    if (n <= 0) return;
    if (CallerHasAnsi()) {
      const int col = cs.CursorCol - n;
      MarkupPrint(std::string(n, ' '), {.fg = o.fg, .bg = o.bg, .col = col, .raw = true});
      MarkupPrint("", {.fg = o.fg, .bg = o.bg, .col = col, .raw = true});
      return;
    }
    if (ScreenMirrorsCall()) {
      pc::PcScreen& screen = Host().Screen();
      const int row = screen.CursorRow(), col = std::max(1, screen.CursorCol() - n);
      screen.Locate(row, col);
      screen.Print(std::string(n, ' '));
      screen.Locate(row, col);
    }
    if (CallerOnLine()) {
      std::string out;
      for (int i = 0; i < n; ++i) out += "\b \b";
      SerialSendString(out);
    }
    cs.CursorCol = static_cast<int16_t>(cs.CursorCol - n);
  }

  // False at the line limit: the caller is told, the line stays.
  bool NewLine(const std::string& carried) {
    if (static_cast<int>(lines.size()) >= maxLines) {
      NewLines(1);
      MarkupPrint(o.limitNotice, {.fg = o.fg, .bg = o.bg, .beep = true, .newLine = true, .raw = true});
      Show(lines[at]);  // typed again under the notice
      joinFloor = at;
      return false;
    }
    NewLines(1);
    lines.push_back(carried);
    at = lines.size() - 1;
    if (!carried.empty()) Show(carried);
    return true;
  }

  void Type(char c) {
    std::string& line = lines[at];
    if (static_cast<int>(line.size()) < width) {
      line.push_back(c);
      Show(std::string(1, c));
      return;
    }
    if (c == ' ') {
      NewLine("");
      return;
    }
    // The word that does not fit moves on, with the key typed.
    const size_t blank = line.find_last_of(' ');
    std::string word = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (static_cast<int>(lines.size()) >= maxLines) {
      NewLine("");  // only the notice
      return;
    }
    if (!word.empty()) {
      EraseChars(static_cast<int>(word.size()));
      line.erase(blank + 1);
    }
    NewLine(word + c);
  }

  void Backspace() {
    if (!lines[at].empty()) {
      lines[at].pop_back();
      EraseChars(1);
      return;
    }
    if (at == 0 || at <= joinFloor || !CallerHasAnsi()) return;
    lines.pop_back();
    --at;
    const int row = Cs().CursorRow - 1;
    MarkupPrint("", {.fg = o.fg, .bg = o.bg, .row = std::max(1, row),
                     .col = static_cast<int>(lines[at].size()) + 1, .raw = true});
  }

  EditResult Done(EditEnd how) {
    NewLines(1);
    EditResult r{lines, how};
    while (!r.lines.empty() && r.lines.back().empty()) r.lines.pop_back();
    return r;
  }

  EditResult Run() {
    lines = o.lines;
    if (static_cast<int>(lines.size()) > maxLines) lines.resize(maxLines);
    for (std::string& l : lines)
      if (static_cast<int>(l.size()) > width) l.resize(width);
    if (lines.empty()) lines.emplace_back();
    Cs().CursorCol = 1;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) NewLines(1);
      if (!lines[i].empty()) Show(lines[i]);
    }
    at = lines.size() - 1;

    MenuKeyReader reader(o.timeLimit, o.limitFromLastKey, true);
    for (;;) {
      MenuKey k = reader.Next();
      switch (k.kind) {
        case MenuKeyKind::TimeLimit: return Done(EditEnd::TimeLimit);
        case MenuKeyKind::Char: Type(k.ch); break;
        case MenuKeyKind::Backspace: Backspace(); break;
        case MenuKeyKind::Control:
          if (k.ch == 26) return Done(EditEnd::Saved);
          if (k.ch == 3) return Done(EditEnd::Aborted);
          break;
        case MenuKeyKind::Enter: {
          std::string cmd = lines[at];
          std::transform(cmd.begin(), cmd.end(), cmd.begin(), [](unsigned char ch) {
            return static_cast<char>(std::toupper(ch));
          });
          if (cmd == "/S" || cmd == "/A") {
            lines[at].clear();  // the command is no line of the text
            return Done(cmd == "/S" ? EditEnd::Saved : EditEnd::Aborted);
          }
          NewLine("");
          break;
        }
        case MenuKeyKind::Up:
        case MenuKeyKind::Down:
        case MenuKeyKind::Home:
        case MenuKeyKind::End: break;  // the cursor stays at the line's end
      }
    }
  }
};

}  // namespace

EditResult EditLines(const EditorOptions& options) { return Editor(options).Run(); }

}  // namespace kestrel
