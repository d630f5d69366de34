// The colour-coded writer, prompted input and text-file display.
#include "kestrel/console.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "kestrel/caller.h"
#include "kestrel/door.h"
#include "kestrel_private/events.h"
#include "kestrel/host.h"
#include "kestrel/input.h"
#include "kestrel/numbers.h"
#include "kestrel_private/serial_port.h"
#include "kestrel/state.h"
#include "kestrel/status.h"
#include "kestrel/textfile.h"
#include "pc/rounding.h"
#include "platform/files.h"

namespace kestrel {

namespace {

using pc::PcScreen;
using WakeOn = platform::Platform::WakeOn;

// Shares its index with kCodeColours, so both arrays must change together. The order is also the
// priority: MarkupPrint tries the codes in this order, not in the order of the text, so "|a| @b@"
// colours b and shows the bars as they are.
constexpr char kCodeChars[] = {'@', '^', '|', '~', '`', '{', '}'};
constexpr int kCodeColours[] = {11, 12, 13, 9, 10, 14, 15};

// Indexed by PC colour number, whose order differs from ANSI's: PC 1 is blue and 4 is red, where
// ANSI has 34 and 31. The intensity digit must stay right after the bracket, because
// ColourSequence overwrites it by position.
const char* const kFgPrefix[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                   "[0;33;", "[1;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                   "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
const char* const kBgSuffix[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
const std::string kReset = "\x1b[0m";
// Bytes the ANSI probe looks at after its wait: far more than a caller
// types in two seconds ahead of the terminal's answer.
constexpr int kProbeLook = 4096;

// Keeps the colour a valid index for kFgPrefix; plain white (7) is raised to bright white (15)
// here too.
int NormalFg(int fg) { return (fg == 7 || fg < 0 || fg > 15) ? 15 : fg; }
int NormalBg(int bg) { return (bg < 0 || bg > 7) ? 0 : bg; }

// Both colours must already have passed NormalFg and NormalBg, since they index the tables
// unchecked. Colours 12 on 0 give "[1;31;40m" after the escape byte, and "[5;31;40m" when
// blinking.
std::string ColourSequence(int fg, int bg, bool blink) {
  std::string s = EscChar + kFgPrefix[fg] + kBgSuffix[bg];
  if (blink) s[2] = '5';  // the intensity digit: a bright colour blinks in its dark shade
  return s;
}

std::string CursorSequence(int row, int col) {
  return EscChar + "[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

// Drops the bytes when there is no caller on the line, so the writers below can call it in a local
// session without asking first.
void Send(const std::string& bytes) {
  if (CallerOnLine()) SerialSendString(bytes);
}

// Starts again at 0 at midnight, so differences need a correction of 86400 seconds. Waits are
// therefore measured on Host().Time().Now() instead.
double TimeOfDay() { return Host().Time().TimeOfDay(); }

// Seconds from now until the time of day `tod` (today or, past midnight, tomorrow).
double Until(double tod, double now) {
  // With now at 86390 and a target of 10, the difference of -86380 becomes 20 seconds. A target
  // missed by a few seconds stays negative, which makes WaitForInput return at once.
  double d = tod - now;
  if (d < -43200) d += 86400;
  return d;
}

// Waits for input of any kind, no longer than the next deadline the
// caller's prompt must act on.
void WaitForInput(double idleDeadlineTod, double limitDeadlineTod) {
  platform::Platform& host = Host();
  // Both clocks are read together so that deadlines given as times of day can be moved onto the
  // running clock that NextTimerDue and WaitUntil use. A negative limit means there is none.
  double now = host.Time().Now();
  double tod = TimeOfDay();
  double deadline = std::min(now + Until(idleDeadlineTod, tod), NextTimerDue());
  if (limitDeadlineTod >= 0) deadline = std::min(deadline, now + Until(limitDeadlineTod, tod));
  if (deadline <= now) return;
  host.WaitUntil(deadline, WakeOn::Input);
}

}  // namespace

// ---------------------------------------------------------------- writer

void MarkupPrint(const std::string& text, int fg, int bg, int blink, int beep, int row, int col,
                 int newLine, int centre, int caseMode) {
  // Handlers run before this call's row and column are stored, so anything they print cannot
  // displace a position asked for here. A handler may also end the call, and then nothing below
  // runs.
  DeliverEvents();
  ConsoleStateData& cs = ConsoleState;
  if (row != 0) cs.CursorRow = static_cast<int16_t>(row);
  if (col != 0) cs.CursorCol = static_cast<int16_t>(col);

  std::string t = text;
  if (caseMode == 1)
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  else if (caseMode == -1)
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const int length = static_cast<int>(t.size());
  // The length counts the code characters too. Texts longer than 78 give a column below 1, which
  // the clamp further down brings back to 1.
  if (centre == 1) cs.CursorCol = static_cast<int16_t>((80 - length) / 2);

  // Without colour everything is bright white on black, but a pair of code characters is still
  // taken out of the text.
  bool colour = CallerRecord.UseColour != 0;
  int baseFg = colour ? NormalFg(fg) : 15;
  int baseBg = colour ? NormalBg(bg) : 0;

  // The first code character that occurs twice marks one stretch.
  size_t open = std::string::npos, close = std::string::npos;
  int markFg = 15;
  // RawNext makes the next text print literally, code characters included. It holds for one call
  // and is cleared at the end.
  if (cs.RawNext == 0) {
    for (size_t i = 0; i < sizeof kCodeChars; ++i) {
      size_t a = t.find(kCodeChars[i]);
      if (a == std::string::npos) continue;
      size_t b = t.find(kCodeChars[i], a + 1);
      if (b == std::string::npos) continue;
      open = a;
      close = b;
      markFg = colour ? NormalFg(kCodeColours[i]) : 15;
      break;
    }
  }
  const bool pair = open != std::string::npos;
  // The two code characters themselves are dropped: "a ^b^ c" becomes "a ", "b" and " c". A code
  // character without a partner stays in the text and is shown.
  std::string before, marked, after;
  if (pair) {
    before = t.substr(0, open);
    marked = t.substr(open + 1, close - open - 1);
    after = t.substr(close + 1);
  }
  const bool blinking = blink != 0;

  // Row 23 is the last text row, as the two below it hold the status lines. The clamp must follow
  // the centring and come before the position is sent.
  cs.CursorRow = static_cast<int16_t>(std::clamp<int>(cs.CursorRow, 1, 23));
  cs.CursorCol = static_cast<int16_t>(std::clamp<int>(cs.CursorCol, 1, 80));

  std::string out;
  const std::string plain = pair ? before + marked + after : t;
  // An ANSI caller is sent the position before each text. Other callers get the bare text wherever
  // their cursor stands, so row, column and centring have no effect for them.
  if (CallerHasAnsi()) {
    out = CursorSequence(cs.CursorRow, cs.CursorCol);
    if (colour) {
      // Only the marked stretch blinks. The reset after it is needed because a bright base colour
      // starts with "1;", which does not switch blinking off.
      if (pair) {
        std::string base = ColourSequence(baseFg, baseBg, false);
        out += base + before + ColourSequence(markFg, baseBg, blinking) + marked + kReset + base +
               after;
      } else {
        out += ColourSequence(baseFg, baseBg, blinking) + t;
      }
    } else {
      out += plain;
    }
  } else {
    out = plain;
  }
  if (beep != 0) out.push_back('\a');
  Send(out);

  if (ScreenMirrorsCall()) {
    pc::PcScreen& screen = Host().Screen();
    screen.Locate(cs.CursorRow, cs.CursorCol);
    if (pair) {
      screen.SetColour(baseFg, baseBg);
      screen.Print(before);
      // Adding 16 to the foreground asks the PC screen for the blinking form of the colour.
      screen.SetColour(markFg + (blinking ? 16 : 0), baseBg);
      screen.Print(marked);
      screen.SetColour(baseFg, baseBg);
      screen.Print(after);
    } else {
      screen.SetColour(baseFg + (blinking ? 16 : 0), baseBg);
      screen.Print(t);
    }
  }

  if (newLine != 0) {
    NewLines(1);
  } else {
    // The tracked column moves by the full length, code characters included, so after a marked
    // text it stands two columns beyond the last visible character. PressEnterOrExit gets the gap
    // between its two texts from this.
    cs.CursorCol = static_cast<int16_t>(std::min(80, cs.CursorCol + length));
  }
  // Blinking would otherwise carry over into later text that is sent without a reset.
  if (blinking && CallerHasAnsi() && CallerOnLine()) Send(kReset);
  Host().Screen().SetColour(15, 0);
  cs.RawNext = 0;
}

void NewLines(int count) {
  DeliverEvents();
  ConsoleStateData& cs = ConsoleState;
  for (int i = 0; i < count; ++i) {
    Send(LineEnd);
    if (ScreenMirrorsCall()) Host().Screen().NewLine();
    // At the bottom the caller gets a second line end: on a 24-row terminal the first reaches row
    // 24 and the second scrolls, which leaves row 23 empty for the next text. The PC screen gets
    // just the one.
    if (++cs.CursorRow > 23) {
      Send(LineEnd);
      cs.CursorRow = 23;
    }
    cs.CursorCol = 1;
  }
}

void ClearScreen() {
  DeliverEvents();
  ConsoleState.CursorRow = 1;
  ConsoleState.CursorCol = 1;
  Send(CallerHasAnsi() ? ClearSequence : std::string("\f"));
  if (ScreenMirrorsCall()) {
    pc::PcScreen& screen = Host().Screen();
    // The window is opened to all 25 rows so that the status rows can be cleared and painted, then
    // narrowed to rows 1 to 23 so that scrolling text leaves them alone.
    screen.SetWindow(1, 25);
    screen.SetColour(7, 0);
    screen.Clear();
    screen.SetColour(0, 7);
    for (int r = 24; r <= 25; ++r) {
      screen.Locate(r, 1);
      screen.Print(std::string(80, ' '));
    }
    screen.SetColour(7, 0);
    screen.SetWindow(1, 23);
    screen.Locate(1, 1);
    screen.ShowCursor(true);
    UpdateStatusLine();
  }
}

void DetectAnsi() {
  DeliverEvents();
  if (!CallerOnLine()) {
    ConsoleState.AnsiCaller = -1;
    return;
  }
  // Drops what was typed ahead, so that a "[" found below comes from the terminal's answer to the
  // cursor position request, which has the form ESC [ row ; column R.
  SerialFlush();
  SerialSendString(EscChar + "[6n");
  Delay(2);
  // A terminal answers within the wait; a line that never stops sending
  // (a flood, a pipe) must not keep the door here, so only so many bytes
  // are looked at, each a step at which signals and carrier loss act.
  for (int looked = 0; looked < kProbeLook && SerialDataWaiting() != 0; ++looked) {
    DeliverEvents();
    if (SerialReadByte() == '[') {
      // Found the answer. The flush drops its remaining digits, which would otherwise be read as
      // typed keys at the next prompt. Without an answer AnsiCaller keeps the value it had.
      ConsoleState.AnsiCaller = -1;
      SerialFlush();
      break;
    }
  }
}

void Delay(int seconds) {
  DeliverEvents();
  if (seconds <= 0) return;
  platform::Platform& host = Host();
  // 18 ticks of the 18.2 Hz clock to a second.
  constexpr double kTickRate = 1573040.0 / 86400.0;
  double tod = TimeOfDay();
  // The end is counted from the start of the current tick, so Delay(2) lasts 36 ticks less the
  // part already gone, between about 1.92 and 1.98 seconds.
  double endTick = pc::Floor(tod * kTickRate) + 18.0 * seconds;
  double deadline = host.Time().Now() + (endTick / kTickRate - tod);
  while (host.Time().Now() < deadline) {
    // Keys do not cut this wait short, and during it events are delivered only on a request to
    // terminate.
    host.WaitUntil(deadline, WakeOn::Nothing);
    if (host.TerminateRequested()) DeliverEvents();
  }
}

// Reads the PC keyboard directly and uses up the key. No events are delivered here, so a request
// to terminate merely ends the wait.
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

// ---------------------------------------------------------------- input

namespace {

// Finish lets InputLine send the line end; EndNow ends the input without one, because WordWrap has
// already moved to the next line or the sysop pressed Esc in a chat.
enum class KeyResult { Continue, Finish, EndNow };

// A time of day from seconds past midnight that may run past the next
// midnight (t >= 0), exactly as fmod(t, 86400) gives it, without libm.
double DayWrapped(double t) {
  double r = t - pc::Trunc(t / 86400) * 86400;  // exact; the quotient may be one off
  if (r < 0) r += 86400;
  else if (r >= 86400) r -= 86400;
  return r;
}

void Echo(char ch, int fg, int bg) {
  ConsoleState.RawNext = 1;
  MarkupPrint(std::string(1, ch), fg, bg, 0, 0, 0, 0, 0, 0, 0);
}

// Where the answer's blanks are, followed key by key, so that the wrap
// check costs the same for every key however long a line without a blank
// grows. An answer that changed otherwise (a new prompt, a handler between
// keys) is counted afresh.
class AnswerBlanks {
 public:
  // After a key added or removed the answer's last character.
  void Follow(const std::string& answer) {
    // One character more or less than last time is taken as a key typed or erased. Going from "ab"
    // to "ab " records position 2, and erasing that blank removes it. An answer of one character
    // is recounted, as it may belong to a new prompt.
    const size_t n = answer.size();
    if (n > 1 && n == length_ + 1) {
      if (answer.back() == ' ') at_.push_back(length_);
    } else if (n > 0 && n + 1 == length_) {
      if (!at_.empty() && at_.back() == n) at_.pop_back();
    } else if (n != length_ || n <= 1) {
      Recount(answer);
      return;
    }
    length_ = n;
  }
  // The position of the answer's last blank; npos when it holds none.
  size_t Last(const std::string& answer) {
    Follow(answer);
    // Catches an answer that was replaced by another of a fitting length: the recorded position
    // must still hold a blank.
    if (!at_.empty() && (at_.back() >= answer.size() || answer[at_.back()] != ' ')) Recount(answer);
    return at_.empty() ? std::string::npos : at_.back();
  }

 private:
  void Recount(const std::string& answer) {
    at_.clear();
    for (size_t i = 0; i < answer.size(); ++i)
      if (answer[i] == ' ') at_.push_back(i);
    length_ = answer.size();
  }

  // Positions in ascending order, valid for an answer of length_ characters.
  std::vector<size_t> at_;
  size_t length_ = 0;
};

AnswerBlanks g_blanks;

void Backspace(bool toCaller) {
  ConsoleStateData& cs = ConsoleState;
  // With nothing typed there is nothing to erase, which protects the prompt's own text.
  if (cs.LastAnswer.empty()) return;
  if (ScreenMirrorsCall()) {
    pc::PcScreen& screen = Host().Screen();
    int row = screen.CursorRow(), col = std::max(1, screen.CursorCol() - 1);
    screen.Locate(row, col);
    screen.Print(" ");
    screen.Locate(row, col);
  }
  if (toCaller) Send("\b \b");
  cs.LastAnswer.pop_back();
  // Must follow each removal, or the next typed key would look like no change in length.
  g_blanks.Follow(cs.LastAnswer);
  cs.CursorCol = static_cast<int16_t>(cs.CursorCol - 1);
}

// Moves the unfinished word of a line that reached the right edge onto
// the next line; true when it did (the input then ends).
bool WordWrap(int echoFg, int echoBg, int blankFg, int blankBg) {
  ConsoleStateData& cs = ConsoleState;
  size_t blank = g_blanks.Last(cs.LastAnswer);  // every key, to keep up
  // Without a blank there is no word to move: the input goes on and the tracked column stays at
  // 80.
  if (cs.CursorCol < 80) return false;
  if (blank == std::string::npos) return false;
  int i = static_cast<int>(blank) + 1;
  int len = static_cast<int>(cs.LastAnswer.size());
  // Steps back to the word's first column. "hello wor" typed from column 71 ends at 80; the blank
  // is at 5, so i is 6 and the column becomes 80 - 9 + 6 = 77, where three blanks cover "wor".
  cs.CursorCol = static_cast<int16_t>(cs.CursorCol - len + i);
  cs.RawNext = 1;
  MarkupPrint(std::string(len - i, ' '), blankFg, blankBg, 0, 0, 0, 0, 0, 0, 0);
  NewLines(1);
  // Set again because each MarkupPrint clears it; a word such as "^a^" would otherwise lose its
  // marks. The word is only shown on the new line, and LastAnswer stays whole.
  cs.RawNext = 1;
  MarkupPrint(cs.LastAnswer.substr(blank + 1), echoFg, echoBg, 0, 0, 0, 0, 0, 0, 0);
  return true;
}

KeyResult TypedChar(char ch, int maxLen, int echoFg, int echoBg, bool sysop) {
  ConsoleStateData& cs = ConsoleState;
  cs.LastKeyTime = static_cast<float>(TimeOfDay());
  Echo(ch, echoFg, echoBg);
  cs.LastAnswer.push_back(ch);
  // Wrapping is tested before the length limit, so a key that meets both ends the input without a
  // further line end. A maxLen of 0 means no limit.
  if (WordWrap(echoFg, echoBg, sysop ? 11 : echoFg, sysop ? 0 : echoBg)) return KeyResult::EndNow;
  if (maxLen > 0 && static_cast<int>(cs.LastAnswer.size()) >= maxLen) return KeyResult::Finish;
  return KeyResult::Continue;
}

// Only printable keys restart the caller's idle time, through TypedChar, whereas SysopKey restarts
// it for every key. Esc is ignored here, so the caller cannot end a chat.
KeyResult CallerKey(int b, int maxLen, int echoFg, int echoBg) {
  // DEL is what many terminals send for Backspace.
  if (b == 8 || b == 127) {
    Backspace(true);
    return KeyResult::Continue;
  }
  if (b == 13) return KeyResult::Finish;
  if (b >= 31 && b < 127) return TypedChar(static_cast<char>(b), maxLen, echoFg, echoBg, false);
  return KeyResult::Continue;
}

KeyResult SysopKey(const pc::PcKey& k, int maxLen, int echoFg, int echoBg) {
  ConsoleStateData& cs = ConsoleState;
  cs.LastKeyTime = static_cast<float>(TimeOfDay());
  if (k.ascii == 0) {
    switch (k.scan) {
      // TimeAdjust is the field SysopChat also lowers, by the minutes the chat took.
      case pc::scan::Up: CallerRecord.TimeAdjust -= 5; UpdateStatusLine(); break;
      case pc::scan::Down: CallerRecord.TimeAdjust += 5; UpdateStatusLine(); break;
      // A level that would not fit stays as it is.
      case pc::scan::Left:
        // The limits are tested first because stepping past them would overflow a signed number.
        if (CallerRecord.SecurityLevel > std::numeric_limits<int32_t>::min())
          CallerRecord.SecurityLevel -= 1;
        UpdateStatusLine();
        break;
      case pc::scan::Right:
        if (CallerRecord.SecurityLevel < std::numeric_limits<int32_t>::max())
          CallerRecord.SecurityLevel += 1;
        UpdateStatusLine();
        break;
      case pc::scan::Home: ToggleKeyHelp(); break;
      default: break;
    }
    return KeyResult::Continue;
  }
  int a = k.ascii;
  if (a == 27) {
    if (InChat == 1) {
      // This one-character answer is what SysopChat's loop waits for.
      cs.LastAnswer = "\x1b";
      return KeyResult::EndNow;
    }
    return KeyResult::Continue;
  }
  if (a == 8 || a == 127) {
    Backspace(CallerOnLine());
    return KeyResult::Continue;
  }
  if (a == 13) return KeyResult::Finish;
  if (a >= 31 && a < 127) return TypedChar(static_cast<char>(a), maxLen, echoFg, echoBg, true);
  return KeyResult::Continue;
}

}  // namespace

void InputLine(int maxLen, int timeLimit, int echoFg, int echoBg) {
  ConsoleStateData& cs = ConsoleState;
  cs.LastAnswer.clear();
  cs.LastKeyTime = static_cast<float>(TimeOfDay());
  const double start = TimeOfDay();
  KeyResult result = KeyResult::Continue;
  while (result == KeyResult::Continue) {
    // The order matters: pending events, then carrier, then idle time, each able to end the call
    // before another key is read.
    DeliverEvents();
    if (CallerOnLine() && SerialCarrierLost() != 0) CarrierLost();
    CheckIdle(cs.LastKeyTime);
    // Each turn takes at most one key from either side and waits only if neither had one, so keys
    // typed ahead are worked off without a pause.
    bool took = false;
    if (CallerOnLine()) {
      int b = SerialReadByte();
      if (b != 0) {
        took = true;
        result = CallerKey(b, maxLen, echoFg, echoBg);
        if (result != KeyResult::Continue) break;
      }
    }
    if (auto key = TakeSysopKey()) {
      took = true;
      result = SysopKey(*key, maxLen, echoFg, echoBg);
      if (result != KeyResult::Continue) break;
    }
    // Counted from the start of the prompt, not from the last key, and the sign of timeLimit is
    // ignored. The answer becomes "-1" and no line end is sent.
    if (timeLimit != 0 && TimeOfDay() - start > std::abs(timeLimit)) {
      cs.LastAnswer = "-1";
      return;
    }
    if (!took) {
      // Wake for the time-out, the next re-check window, the time limit.
      int timeout = cs.KeyboardTimeout < 60 ? 300 : cs.KeyboardTimeout;
      double idle = static_cast<float>(TimeOfDay()) - cs.LastKeyTime;
      if (idle < 0) idle += 86400;
      // The extra hundredth is there because CheckIdle needs the idle time to be above the limit,
      // not equal to it.
      double wake = cs.LastKeyTime + timeout + 0.01;
      bool rechecks = CallerOnLine() || CallerRecord.BaudRate != "LOCAL";
      // With the last key at 1000, an idle time of 20 wakes at 1050 and one of 70 at 1110. At 52
      // wake becomes -1 and the loop goes round without waiting.
      for (double window : {50.0, 110.0}) {
        if (!rechecks) break;
        if (idle < window) {
          wake = std::min(wake, cs.LastKeyTime + window);
          break;
        }
        if (idle <= window + 5) wake = -1;  // inside a window: re-check again at once
      }
      if (wake < 0) continue;
      if (wake >= 86400) wake -= 86400;
      double limit = timeLimit != 0 ? DayWrapped(start + std::abs(timeLimit) + 0.01) : -1;
      WaitForInput(wake, limit);
    }
  }
  // NoLineEndOnce spares one line end and is used up by it. After EndNow it is left as it was.
  if (result == KeyResult::Finish) {
    if (cs.NoLineEndOnce == 1) cs.NoLineEndOnce = 0;
    else NewLines(1);
  }
}

void CheckIdle(float lastKeyTime) {
  ConsoleStateData& cs = ConsoleState;
  // Both in single precision, as the key time is kept: a key stamped this
  // instant must not look as if it came after now (a day ago).
  float now = static_cast<float>(TimeOfDay());
  double idle = now - lastKeyTime;
  if (now < lastKeyTime) idle += 86400;
  // The corrected value is stored, so the message below and later checks use 300 as well.
  if (cs.KeyboardTimeout < 60) cs.KeyboardTimeout = 300;
  if (idle > cs.KeyboardTimeout) {
    NewLines(2);
    std::string m = " " + std::to_string(cs.KeyboardTimeout / 60);
    // The seconds left over become hundredths of a minute: 330 seconds gives 5 and 30 * 100 / 60 =
    // 50, shown as 5.50.
    std::string f = std::to_string((cs.KeyboardTimeout % 60) * 100 / 60);
    MarkupPrint("Keyboard timeout after" + m + "." + f + " minutes . . .", 12, 0, 0, 1, 0, 0, 1,
                1, 0);
    Delay(3);
    ExitDoor("Y");
  }
  bool inWindow = (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
  bool local = !CallerOnLine() && CallerRecord.BaudRate == "LOCAL";
  if (inWindow && !local) {
    // Closing the port must not be taken for a lost carrier, so the event is off until the line is
    // open again and its carrier has been tested directly.
    EnableEvent(Event::CarrierLost, false);
    SerialClose();
    Delay(2);
    SerialOpen(CallerRecord.ComPort, 0, 8, 0, 0, 2);
    if (SerialCarrierLost() != 0) CarrierLost();
    BindEvent(Event::CarrierLost, &CarrierLost);
    EnableEvent(Event::CarrierLost, true);
    cs.LocalCall = 0;
  }
}

// ---------------------------------------------------------------- text files

bool FileMissing(const std::string& fileName) {
  if (fileName.empty()) return true;
  return platform::FileMissing(Host().System().Disk(), Host().System().HostPath(fileName));
}

void DosWrite(const std::string& text) { Host().Screen().DosWrite(text); }

void ShowTextFile(const std::string& fileName, int pauseAfter) {
  ConsoleStateData& cs = ConsoleState;
  std::string name = Trimmed(fileName);
  if (FileMissing(name)) {
    NewLines(1);
    MarkupPrint("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
    Delay(2);
    return;
  }
  ClearScreen();
  int n = 1;
  platform::TextReader file(Host().System().Disk(), Host().System().HostPath(name));
  std::string line;
  while (file.ReadLine(line)) {
    DeliverEvents();
    size_t len = line.size();
    // Only the first five and last seven bytes are searched for an escape. A line with one
    // elsewhere is printed through MarkupPrint like plain text.
    std::string_view head = std::string_view(line).substr(0, std::min<size_t>(5, len));
    std::string_view tail = std::string_view(line).substr(len > 7 ? len - 7 : 0);
    bool escTail = tail.find('\x1b') != std::string_view::npos;
    bool ansiLine = head.find('\x1b') != std::string_view::npos || escTail;
    if (ansiLine) {
      if (ScreenMirrorsCall()) {
        Host().Screen().Locate(std::min<int>(cs.CursorRow, 23), cs.CursorCol);
        DosWrite(line);
      }
      Send(line + std::string(1, '\0'));
      // A line with an escape near its end is taken to place the cursor itself: it gets no line
      // end and does not count towards the page.
      if (!escTail) {
        cs.CursorRow = static_cast<int16_t>(cs.CursorRow + 1);
        cs.CursorCol = 1;
        Send(LineEnd);
        if (ScreenMirrorsCall()) DosWrite("\r\n");
        ++n;
      }
    } else {
      MarkupPrint(line, 15, 0, 0, 0, 0, 0, 1, 0, 0);
      ++n;
    }
    // n starts at 1, so the pause comes after 21 counted lines.
    if (n >= 22) {
      PressEnterOrExit();
      if (UpperCase(cs.LastAnswer) == "E") break;
      n = 1;
      ClearScreen();
    }
  }
  // Also reached after the caller chose E.
  if (pauseAfter == 1) PressEnter();
}

void PressEnter() {
  ConsoleStateData& cs = ConsoleState;
  NewLines(1);
  // The ANSI prompt is drawn on row 23, so the position is kept here and put back once the prompt
  // has been wiped.
  int row = cs.CursorRow, col = cs.CursorCol;
  if (CallerHasAnsi()) {
    MarkupPrint(std::string(27, ' ') + "Press <}ENTER}> to Continue", 12, 0, 1, 0, 23, 1, 0, 0, 0);
  } else {
    MarkupPrint(std::string(27, ' ') + "Press <ENTER> to Continue", 15, 0, 0, 0, 0, 0, 1, 0, 0);
  }
  // Keeps InputLine from scrolling the screen when the key arrives. With a length of 1, any
  // printable key ends the prompt, not just Enter.
  cs.NoLineEndOnce = 1;
  InputLine(1, 0, 10, 0);
  if (CallerHasAnsi()) {
    // The prompt is 54 characters long with its marks, so a typed key is echoed in column 55; 55
    // blanks wipe that too.
    MarkupPrint(std::string(55, ' '), 12, 0, 0, 0, 23, 1, 0, 0, 0);
    cs.CursorRow = static_cast<int16_t>(row);
    cs.CursorCol = static_cast<int16_t>(col);
  }
}

void PressEnterOrExit() {
  ConsoleStateData& cs = ConsoleState;
  NewLines(1);
  int row = cs.CursorRow, col = cs.CursorCol;
  if (CallerHasAnsi()) {
    MarkupPrint(std::string(20, ' ') + "Press <}ENTER}> to Continue or", 12, 0, 1, 0, 23, 1, 0, 0,
                0);
    // Starts at column 51: the text before it counts 50 characters but shows 48, which leaves two
    // empty columns between them.
    MarkupPrint("<}E}> to Exit", 12, 0, 1, 0, 0, 0, 0, 0, 0);
  } else {
    MarkupPrint(std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit", 15, 0, 0, 0, 0,
                0, 1, 0, 0);
  }
  cs.NoLineEndOnce = 1;
  InputLine(1, 0, 10, 0);
  if (CallerHasAnsi()) {
    // Centred, the 65 blanks start at column (80 - 65) / 2 = 7 and reach 71, covering the prompt
    // from column 21 and the key echoed at 64. LastAnswer keeps that key for ShowTextFile to test.
    MarkupPrint(std::string(65, ' '), 12, 0, 0, 0, 23, 0, 0, 1, 0);
    cs.CursorRow = static_cast<int16_t>(row);
    cs.CursorCol = static_cast<int16_t>(col);
  }
}

}  // namespace kestrel
