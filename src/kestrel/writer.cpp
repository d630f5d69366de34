// The colour-coded writer: texts to the caller and the PC screen, line
// ends, clearing, the ANSI probe and the tick-counted wait.
#include <algorithm>
#include <vector>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/serial_port.h"
#include "kestrel_private/status.h"
#include "pc/rounding.h"

namespace kestrel {

namespace {

using WakeOn = platform::Platform::WakeOn;

constexpr char kCodeChars[] = {'@', '^', '|', '~', '`', '{', '}'};
constexpr int kCodeColours[] = {11, 12, 13, 9, 10, 14, 15};

// Colour 7 has no prefix of its own in the one-pair rule: it is shown as 15.
// The tables are of characters, not of pointers, so the loader has nothing
// in them to relocate.
constexpr char kFgPrefix[16][7] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                   "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                   "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
constexpr char kBgSuffix[8][4] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
constexpr char kReset[] = "\x1b[0m";
constexpr std::string_view kBlankRow =
    "                                                                                ";
// Bytes the ANSI probe looks at: far more than a caller types in two
// seconds ahead of the terminal's answer.
constexpr int kProbeLook = 4096;

int NormalFg(int fg, Markup markup) {
  if (fg < 0 || fg > 15) return 15;
  return fg == 7 && markup == Markup::OnePair ? 15 : fg;
}
int NormalBg(int bg) { return (bg < 0 || bg > 7) ? 0 : bg; }

std::string ColourSequence(int fg, int bg, bool blink) {
  std::string s = EscChar + kFgPrefix[fg] + kBgSuffix[bg];
  if (blink) s[2] = '5';  // the intensity digit: a bright colour blinks in its dark shade
  return s;
}

std::string CursorSequence(int row, int col) {
  return EscChar + "[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

void Send(std::string_view bytes) {
  if (CallerOnLine()) SerialSendString(bytes);
}

int CodeIndex(char c) {
  for (int i = 0; i < static_cast<int>(sizeof kCodeChars); ++i)
    if (kCodeChars[i] == c) return i;
  return -1;
}

// The stretches of a display text in order, each shown in the base colour
// or marked by a code pair in that code's colour: `each(text, marked,
// code)`, code an index into kCodeChars. They are views of `t`, walked in
// place: a text is printed without a copy of its pieces.
//
// The one-pair rule: the first code character, in the list's order, that
// occurs twice marks the stretch between its first two occurrences. Every
// pair: from the left, a code character opens a stretch that its next
// occurrence closes; inside it, and without a partner, code characters are
// ordinary.
template <class Each>
void ForEachStretch(std::string_view t, bool raw, Markup markup, Each&& each) {
  constexpr size_t npos = std::string_view::npos;
  if (raw) {
    each(t, false, 0);
  } else if (markup == Markup::OnePair) {
    for (int i = 0; i < static_cast<int>(sizeof kCodeChars); ++i) {
      const size_t a = t.find(kCodeChars[i]);
      const size_t b = a == npos ? npos : t.find(kCodeChars[i], a + 1);
      if (b == npos) continue;
      each(t.substr(0, a), false, 0);
      each(t.substr(a + 1, b - a - 1), true, i);
      each(t.substr(b + 1), false, 0);
      return;
    }
    each(t, false, 0);
  } else {
    size_t plain = 0;
    for (size_t i = 0; i < t.size();) {
      const int code = CodeIndex(t[i]);
      const size_t close = code < 0 ? npos : t.find(t[i], i + 1);
      if (close == npos) {
        ++i;
        continue;
      }
      each(t.substr(plain, i - plain), false, 0);
      each(t.substr(i + 1, close - i - 1), true, code);
      i = plain = close + 1;
    }
    each(t.substr(plain), false, 0);
  }
}

// The seconds from now until `seconds` whole seconds of 18 ticks each have
// passed on the PC clock.
double TickDeadline(int seconds) {
  platform::Platform& host = Host();
  constexpr double kTickRate = 1573040.0 / 86400.0;  // the 18.2 Hz clock
  double tod = host.Time().TimeOfDay();
  double endTick = pc::Floor(tod * kTickRate) + 18.0 * seconds;
  return host.Time().Now() + (endTick / kTickRate - tod);
}

// The digits a text begins with (none: 0), held below any screen's size.
int Count(const char* digits) {
  int n = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) n = n < 100000 ? n * 10 + (*digits - '0') : n;
  return n;
}

// The terminal's answer to the cursor-position request, ESC [ row ; col R,
// picked out of what the caller types meanwhile.
class ProbeAnswer {
 public:
  // True once the answer is complete; other bytes go to `typed`.
  bool Take(char b, std::string& typed) {
    const bool digit = b >= '0' && b <= '9';
    if (held_.empty() ? b == '\x1b'
                      : held_.size() == 1 ? b == '['
                                          : (digit || (b == ';' && !semicolon_) || b == 'R')) {
      if (b == '[') sawBracket_ = true;
      if (b == ';') semicolon_ = true;
      if (b == 'R') {
        const size_t semi = held_.find(';');
        row_ = semi == std::string::npos ? 0 : Count(held_.c_str() + 2);
        col_ = semi == std::string::npos ? 0 : Count(held_.c_str() + semi + 1);
        held_.clear();
        return true;
      }
      held_.push_back(b);
      return false;
    }
    // Not the answer after all: what was held was typed.
    typed += held_;
    held_.clear();
    semicolon_ = false;
    if (b == '\x1b') {
      held_.push_back(b);
      return false;
    }
    if (b == '[') sawBracket_ = true;
    typed.push_back(b);
    return false;
  }
  // A "[" came, as a terminal's answer begins: enough to count the caller as ANSI.
  bool SawBracket() const { return sawBracket_; }
  void Release(std::string& typed) { typed += held_; held_.clear(); }
  int Row() const { return row_; }
  int Col() const { return col_; }

 private:
  std::string held_;
  int row_ = 0, col_ = 0;
  bool semicolon_ = false;
  bool sawBracket_ = false;
};

}  // namespace

void MarkupPrint(std::string_view text, const PrintStyle& style) {
  DeliverEvents();
  Call& call = Current();
  ConsoleStateData& cs = call.ConsoleState;
  const Markup markup = call.markup;
  if (style.row != 0) cs.CursorRow = static_cast<int16_t>(style.row);
  if (style.col != 0) cs.CursorCol = static_cast<int16_t>(style.col);

  std::string cased;  // only for a change of case
  std::string_view t = text;
  if (style.caseMode != Case::Keep) {
    cased = text;
    for (char& c : cased) {
      const auto u = static_cast<unsigned char>(c);
      c = static_cast<char>(style.caseMode == Case::Upper ? std::toupper(u) : std::tolower(u));
    }
    t = cased;
  }

  const bool raw = style.raw || cs.RawNext != 0;
  auto stretches = [&](auto&& each) { ForEachStretch(t, raw, markup, each); };
  bool pair = false;
  int shownLength = 0;
  stretches([&](std::string_view s, bool marked, int) {
    pair = pair || marked;
    shownLength += static_cast<int>(s.size());
  });
  // The one-pair rule centres by every byte, code characters included.
  const int centreLength = markup == Markup::OnePair ? static_cast<int>(t.size()) : shownLength;
  if (style.centre) cs.CursorCol = static_cast<int16_t>((80 - centreLength) / 2);

  const bool colour = call.CallerRecord.UseColour != 0;
  const int baseFg = colour ? NormalFg(style.fg, markup) : 15;
  const int baseBg = colour ? NormalBg(style.bg) : 0;
  auto markFg = [&](int code) { return colour ? NormalFg(kCodeColours[code], markup) : 15; };
  const bool blinking = style.blink;

  cs.CursorRow = static_cast<int16_t>(std::clamp<int>(cs.CursorRow, 1, 23));
  cs.CursorCol = static_cast<int16_t>(std::clamp<int>(cs.CursorCol, 1, 80));

  // Sent piece by piece into the line's buffer: the same bytes as one
  // string, without building it.
  auto sendShown = [&](std::string_view s, bool, int) { Send(s); };
  if (CallerHasAnsi()) {
    Send(CursorSequence(cs.CursorRow, cs.CursorCol));
    if (colour && pair) {
      const std::string base = ColourSequence(baseFg, baseBg, false);
      Send(base);
      stretches([&](std::string_view s, bool marked, int code) {
        if (!marked) return Send(s);
        Send(ColourSequence(markFg(code), baseBg, blinking));
        Send(s);
        Send(kReset);
        Send(base);
      });
    } else if (colour) {
      Send(ColourSequence(baseFg, baseBg, blinking));
      Send(t);
    } else {
      stretches(sendShown);
    }
  } else {
    stretches(sendShown);
  }
  if (style.beep) Send("\a");

  if (ScreenMirrorsCall()) {
    pc::PcScreen& screen = Host().Screen();
    screen.Locate(cs.CursorRow, cs.CursorCol);
    if (pair) {
      stretches([&](std::string_view s, bool marked, int code) {
        if (marked) screen.SetColour(markFg(code) + (blinking ? 16 : 0), baseBg);
        else screen.SetColour(baseFg, baseBg);
        screen.Print(s);
      });
    } else {
      screen.SetColour(baseFg + (blinking ? 16 : 0), baseBg);
      screen.Print(t);
    }
  }

  // The cursor moves by the characters shown, not by the code characters.
  if (style.newLine) NewLines(1);
  else cs.CursorCol = static_cast<int16_t>(std::min(80, cs.CursorCol + shownLength));
  if (blinking && CallerHasAnsi() && CallerOnLine()) Send(kReset);
  Host().Screen().SetColour(15, 0);
  cs.RawNext = 0;
}

void NewLines(int count) {
  DeliverEvents();
  ConsoleStateData& cs = Current().ConsoleState;
  for (int i = 0; i < count; ++i) {
    Send(LineEnd);
    if (ScreenMirrorsCall()) Host().Screen().NewLine();
    if (++cs.CursorRow > 23) {
      Send(LineEnd);
      cs.CursorRow = 23;
    }
    cs.CursorCol = 1;
  }
}

void ClearScreen() {
  DeliverEvents();
  ConsoleStateData& cs = Current().ConsoleState;
  cs.CursorRow = 1;
  cs.CursorCol = 1;
  Send(CallerHasAnsi() ? ClearSequence : std::string("\f"));
  if (ScreenMirrorsCall()) {
    pc::PcScreen& screen = Host().Screen();
    screen.SetWindow(1, 25);
    screen.SetColour(7, 0);
    screen.Clear();
    screen.SetColour(0, 7);
    for (int r = 24; r <= 25; ++r) {
      screen.Locate(r, 1);
      screen.Print(kBlankRow);
    }
    screen.SetColour(7, 0);
    screen.SetWindow(1, 23);
    screen.Locate(1, 1);
    screen.ShowCursor(true);
    UpdateStatusLine();
  }
}

CursorReport AwaitCursorReport(double deadline) {
  Call& call = Current();
  platform::Platform& host = Host();
  // The wait ends with the terminal's answer; a terminal that gives none
  // gets the whole wait. A line that never stops sending (a flood, a pipe)
  // must not keep the door reading, so only so many bytes are looked at,
  // each a step at which signals and carrier loss act.
  std::string& typed = call.Workings().typeAhead;
  ProbeAnswer answer;
  CursorReport report;
  int looked = 0;
  // The line itself, not through the type-ahead this fills.
  platform::SerialPort& line = host.Line();
  while (!report.answered) {
    while (looked < kProbeLook && line.DataWaiting()) {
      DeliverEvents();
      ++looked;
      if (answer.Take(static_cast<char>(line.ReadByte()), typed)) {
        report.answered = true;
        break;
      }
    }
    if (report.answered || host.Time().Now() >= deadline) break;
    host.WaitUntil(deadline, looked < kProbeLook ? WakeOn::Input : WakeOn::Nothing);
    if (host.TerminateRequested()) DeliverEvents();
  }
  answer.Release(typed);
  report.sawBracket = answer.SawBracket();
  report.row = answer.Row();
  report.col = answer.Col();
  return report;
}

void DetectAnsi() {
  DeliverEvents();
  Call& call = Current();
  if (!CallerOnLine()) {
    call.ConsoleState.AnsiCaller = -1;
    return;
  }
  SerialFlush();
  SerialSendString(EscChar + "[6n");
  const CursorReport report = AwaitCursorReport(TickDeadline(2));
  if (report.answered || report.sawBracket) call.ConsoleState.AnsiCaller = -1;
  if (CallerHasAnsi()) ProbeCharset();
}

void Delay(int seconds) {
  DeliverEvents();
  if (seconds <= 0) return;
  platform::Platform& host = Host();
  const double deadline = TickDeadline(seconds);
  while (host.Time().Now() < deadline) {
    host.WaitUntil(deadline, WakeOn::Nothing);
    if (host.TerminateRequested()) DeliverEvents();
  }
}

void PauseForKey(double seconds) {
  platform::Platform& host = Host();
  double deadline = host.Time().Now() + seconds;
  while (host.Time().Now() < deadline) {
    if (host.Keys().Poll()) return;
    if (host.TerminateRequested()) return;
    host.WaitUntil(deadline, WakeOn::Keys);
  }
}

void LocalPrint(const std::string& text, bool lineEnd) {
  pc::PcScreen& screen = Host().Screen();
  screen.Print(text);
  if (lineEnd) screen.NewLine();
}

}  // namespace kestrel
