// Prompted input: one answer from the caller's line or the PC keyboard,
// echoed on both screens, with the sysop's prompt keys.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/events.h"
#include "kestrel_private/input.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/serial_port.h"
#include "kestrel_private/status.h"
#include "pc/rounding.h"

namespace kestrel {

void AnswerBlanks::Follow(const std::string& answer) {
  const size_t n = answer.size();
  if (n > 1 && n == length_ + 1) {
    if (answer.back() == ' ') at_.push_back(length_);
  } else if (n > 0 && n + 1 == length_) {
    if (!at_.empty() && at_.back() == n) at_.pop_back();
  } else if (n != length_ || n <= 1) {
    // An answer that changed otherwise (a new prompt, a handler between
    // keys) is counted afresh.
    Recount(answer);
    return;
  }
  length_ = n;
}

size_t AnswerBlanks::Last(const std::string& answer) {
  Follow(answer);
  if (!at_.empty() && (at_.back() >= answer.size() || answer[at_.back()] != ' ')) Recount(answer);
  return at_.empty() ? std::string::npos : at_.back();
}

void AnswerBlanks::Recount(const std::string& answer) {
  at_.clear();
  for (size_t i = 0; i < answer.size(); ++i)
    if (answer[i] == ' ') at_.push_back(i);
  length_ = answer.size();
}

namespace {

using WakeOn = platform::Platform::WakeOn;

// How a key left the prompt: going on, finished normally (the line end
// follows), or ended at once.
enum class KeyResult { Continue, Finish, EndNow };

double TimeOfDay() { return Host().Time().TimeOfDay(); }

// Seconds from now until the time of day `tod` (today or, past midnight, tomorrow).
double Until(double tod, double now) {
  double d = tod - now;
  if (d < -43200) d += 86400;
  return d;
}

// A time of day from seconds past midnight that may run past the next
// midnight (t >= 0), exactly as fmod(t, 86400) gives it, without libm.
double DayWrapped(double t) {
  double r = t - pc::Trunc(t / 86400) * 86400;  // exact; the quotient may be one off
  if (r < 0) r += 86400;
  else if (r >= 86400) r -= 86400;
  return r;
}

// Waits for input of any kind, no longer than the next deadline the
// caller's prompt must act on.
void WaitForInput(double idleDeadlineTod, double limitDeadlineTod) {
  platform::Platform& host = Host();
  double now = host.Time().Now();
  double tod = TimeOfDay();
  double deadline = std::min(now + Until(idleDeadlineTod, tod), NextTimerDue());
  if (limitDeadlineTod >= 0) deadline = std::min(deadline, now + Until(limitDeadlineTod, tod));
  if (deadline <= now) return;
  host.WaitUntil(deadline, WakeOn::Input);
}

ConsoleStateData& Console() { return Current().ConsoleState; }
AnswerBlanks& Blanks() { return Current().Workings().blanks; }

void Echo(char ch, int fg, int bg) {
  MarkupPrint(std::string(1, ch), {.fg = fg, .bg = bg, .raw = true});
}

void Backspace(bool toCaller) {
  ConsoleStateData& cs = Console();
  if (cs.LastAnswer.empty()) return;
  if (ScreenMirrorsCall()) {
    pc::PcScreen& screen = Host().Screen();
    int row = screen.CursorRow(), col = std::max(1, screen.CursorCol() - 1);
    screen.Locate(row, col);
    screen.Print(" ");
    screen.Locate(row, col);
  }
  if (toCaller && CallerOnLine()) SerialSendString("\b \b");
  cs.LastAnswer.pop_back();
  Blanks().Follow(cs.LastAnswer);
  cs.CursorCol = static_cast<int16_t>(cs.CursorCol - 1);
}

// Moves the unfinished word of a line that reached the right edge onto
// the next line; true when it did (the input then ends).
bool WordWrap(int echoFg, int echoBg, int blankFg, int blankBg) {
  ConsoleStateData& cs = Console();
  size_t blank = Blanks().Last(cs.LastAnswer);  // every key, to keep up
  if (cs.CursorCol < 80) return false;
  if (blank == std::string::npos) return false;
  int i = static_cast<int>(blank) + 1;
  int len = static_cast<int>(cs.LastAnswer.size());
  cs.CursorCol = static_cast<int16_t>(cs.CursorCol - len + i);
  MarkupPrint(std::string(len - i, ' '), {.fg = blankFg, .bg = blankBg, .raw = true});
  NewLines(1);
  MarkupPrint(cs.LastAnswer.substr(blank + 1), {.fg = echoFg, .bg = echoBg, .raw = true});
  return true;
}

struct Prompt {
  const InputOptions& options;
  InputEnd ended = InputEnd::Enter;
};

KeyResult TypedChar(Prompt& p, char ch, bool sysop) {
  ConsoleStateData& cs = Console();
  const InputOptions& o = p.options;
  cs.LastKeyTime = static_cast<float>(TimeOfDay());
  Echo(ch, o.echoFg, o.echoBg);
  cs.LastAnswer.push_back(ch);
  if (WordWrap(o.echoFg, o.echoBg, sysop ? 11 : o.echoFg, sysop ? 0 : o.echoBg)) {
    p.ended = InputEnd::Wrapped;
    return KeyResult::EndNow;
  }
  if (o.maxLen > 0 && static_cast<int>(cs.LastAnswer.size()) >= o.maxLen) {
    p.ended = InputEnd::Full;
    return KeyResult::Finish;
  }
  return KeyResult::Continue;
}

KeyResult CallerKey(Prompt& p, int b) {
  // DEL is what many terminals send for Backspace.
  if (b == 8 || b == 127) {
    Backspace(true);
    return KeyResult::Continue;
  }
  if (b == 13) return KeyResult::Finish;
  if (b >= 31 && b < 127) return TypedChar(p, static_cast<char>(b), false);
  return KeyResult::Continue;
}

KeyResult SysopKey(Prompt& p, const pc::PcKey& k) {
  Call& call = Current();
  ConsoleStateData& cs = call.ConsoleState;
  cs.LastKeyTime = static_cast<float>(TimeOfDay());
  if (k.ascii == 0) {
    SysopPromptKey(k.scan);
    return KeyResult::Continue;
  }
  int a = k.ascii;
  if (a == 27) {
    if (call.InChat == 1) {
      cs.LastAnswer.assign(1, '\x1b');
      p.ended = InputEnd::ChatEscape;
      return KeyResult::EndNow;
    }
    return KeyResult::Continue;
  }
  if (a == 8 || a == 127) {
    Backspace(true);
    return KeyResult::Continue;
  }
  if (a == 13) return KeyResult::Finish;
  if (a >= 31 && a < 127) return TypedChar(p, static_cast<char>(a), true);
  return KeyResult::Continue;
}

// Seconds since the time of day `from`, across midnight too. A key time is
// kept in single precision and may lie a little after now.
double Since(double from) {
  double d = TimeOfDay() - from;
  if (d < -1) return d + 86400;
  return d < 0 ? 0 : d;
}

}  // namespace

void SysopPromptKey(uint8_t scan) {
  CallerRecordData& r = Current().CallerRecord;
  switch (scan) {
    case pc::scan::Up: r.TimeAdjust -= 5; UpdateStatusLine(); break;
    case pc::scan::Down: r.TimeAdjust += 5; UpdateStatusLine(); break;
    // A level that would not fit stays as it is.
    case pc::scan::Left:
      if (r.SecurityLevel > std::numeric_limits<int32_t>::min()) r.SecurityLevel -= 1;
      UpdateStatusLine();
      break;
    case pc::scan::Right:
      if (r.SecurityLevel < std::numeric_limits<int32_t>::max()) r.SecurityLevel += 1;
      UpdateStatusLine();
      break;
    case pc::scan::Home: ToggleKeyHelp(); break;
    default: break;
  }
}

void WaitForKey(double limitWakeTod) {
  Call& call = Current();
  const ConsoleStateData& cs = call.ConsoleState;
  // Wake for the time-out, the next re-check window, the time limit.
  int timeout = cs.KeyboardTimeout < 60 ? 300 : cs.KeyboardTimeout;
  double idle = static_cast<float>(TimeOfDay()) - cs.LastKeyTime;
  if (idle < 0) idle += 86400;
  double wake = cs.LastKeyTime + timeout + 0.01;
  bool rechecks = CallerOnLine() || call.CallerRecord.BaudRate != "LOCAL";
  for (double window : {50.0, 110.0}) {
    if (!rechecks) break;
    if (idle < window) {
      wake = std::min(wake, cs.LastKeyTime + window);
      break;
    }
    if (idle <= window + 5) return;  // inside a window: re-check again at once
  }
  if (wake >= 86400) wake -= 86400;
  WaitForInput(wake, limitWakeTod);
}

Answer InputLine(const InputOptions& options) {
  Call& call = Current();
  ConsoleStateData& cs = call.ConsoleState;
  Prompt p{options};
  cs.LastAnswer.clear();
  cs.LastKeyTime = static_cast<float>(TimeOfDay());
  const double start = TimeOfDay();
  const int limit = std::abs(options.timeLimit);
  // Past the limit: from the start by the plain difference of the times of
  // day, as the door always counted it; from the last key across midnight.
  auto limitPassed = [&] {
    if (limit == 0) return false;
    if (options.limitFromLastKey) return Since(cs.LastKeyTime) > limit;
    return TimeOfDay() - start > limit;
  };
  KeyResult result = KeyResult::Continue;
  while (result == KeyResult::Continue) {
    DeliverEvents();
    if (CallerOnLine() && SerialCarrierLost() != 0) CarrierLost();
    CheckIdle(cs.LastKeyTime);
    bool took = false;
    if (CallerOnLine()) {
      int b = SerialReadByte();
      if (b != 0) {
        took = true;
        result = CallerKey(p, b);
        if (result != KeyResult::Continue) break;
      }
    }
    if (auto key = TakeSysopKey()) {
      took = true;
      result = SysopKey(p, *key);
      if (result != KeyResult::Continue) break;
    }
    if (limitPassed()) return {cs.LastAnswer, InputEnd::TimeLimit};
    if (!took) {
      double from = options.limitFromLastKey ? cs.LastKeyTime : start;
      WaitForKey(limit != 0 ? DayWrapped(from + limit + 0.01) : -1);
    }
  }
  if (result == KeyResult::Finish) {
    if (cs.NoLineEndOnce == 1) cs.NoLineEndOnce = 0;
    else NewLines(1);
  }
  return {cs.LastAnswer, p.ended};
}

}  // namespace kestrel
