#include "kestrel_private/menu_keys.h"

#include "kestrel_private/call_workings.h"
#include "kestrel_private/events.h"
#include "kestrel_private/input.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/serial_port.h"

namespace kestrel {

namespace {

double Now() { return Host().Time().Now(); }

void Stamp() {
  Current().ConsoleState.LastKeyTime = static_cast<float>(Host().Time().TimeOfDay());
}

}  // namespace

MenuKeyReader::MenuKeyReader(int limit, bool fromLastKey)
    : limit_(limit < 0 ? -limit : limit), fromLastKey_(fromLastKey), limitFrom_(Now()) {
  Stamp();  // the keyboard time-out counts from the menu, as from a prompt
}

bool MenuKeyReader::FromPlain(int b, MenuKey* key) {
  if (b == 27) {
    state_ = State::Escape;
    return false;
  }
  if (b == 13) {
    *key = {MenuKeyKind::Enter};
    return true;
  }
  if (b >= 32 && b < 127) {
    *key = {MenuKeyKind::Char, static_cast<char>(b)};
    return true;
  }
  return false;  // line feeds after Enter, NULs of telnet, other controls
}

// Cursor keys come as ESC [ A or, in a terminal's application mode, ESC O
// A; Home and End also as ESC [ 1 ~ and ESC [ 4 ~. Nothing waits for the
// rest of a sequence: an Esc on its own chooses nothing anyway.
bool MenuKeyReader::Feed(int b, MenuKey* key) {
  switch (state_) {
    case State::Plain: return FromPlain(b, key);
    case State::Escape:
      if (b == '[' || b == 'O') {
        state_ = State::Sequence;
        param_ = 0;
        return false;
      }
      state_ = State::Plain;
      return FromPlain(b, key);
    case State::Sequence:
      if (b >= '0' && b <= '9') {
        param_ = param_ < 100 ? param_ * 10 + (b - '0') : param_;
        return false;
      }
      if (b >= 0x20 && b <= 0x3F) return false;  // other parameters, intermediates
      state_ = State::Plain;
      if (b < 0x40 || b > 0x7E) return FromPlain(b, key);  // a sequence cut short
      switch (b) {
        case 'A': *key = {MenuKeyKind::Up}; return true;
        case 'B': *key = {MenuKeyKind::Down}; return true;
        case 'H': *key = {MenuKeyKind::Home}; return true;
        case 'F': *key = {MenuKeyKind::End}; return true;
        case '~':
          if (param_ == 1 || param_ == 7 || param_ == 5) *key = {MenuKeyKind::Home};
          else if (param_ == 4 || param_ == 8 || param_ == 6) *key = {MenuKeyKind::End};
          else return false;
          return true;
        default: return false;  // a position report, the side keys
      }
  }
  return false;
}

MenuKey MenuKeyReader::Next() {
  ConsoleStateData& cs = Current().ConsoleState;
  for (;;) {
    DeliverEvents();
    if (CallerOnLine() && SerialCarrierLost() != 0) CarrierLost();
    CheckIdle(cs.LastKeyTime);
    bool took = false;
    MenuKey key;
    if (CallerOnLine()) {
      for (int b; (b = SerialReadByte()) != 0;) {
        took = true;
        Stamp();
        if (fromLastKey_) limitFrom_ = Now();
        if (Feed(b, &key)) return key;
      }
    }
    if (auto k = TakeSysopKey()) {
      took = true;
      Stamp();
      if (fromLastKey_) limitFrom_ = Now();
      if (k->ascii == 0) {
        SysopPromptKey(k->scan);
      } else if (k->ascii == 13) {
        return {MenuKeyKind::Enter};
      } else if (k->ascii >= 32 && k->ascii < 127) {
        return {MenuKeyKind::Char, static_cast<char>(k->ascii)};
      }
    }
    const double now = Now();
    if (limit_ != 0 && now - limitFrom_ >= limit_) return {MenuKeyKind::TimeLimit};
    if (!took) {
      double tod = -1;
      if (limit_ != 0) {
        tod = Host().Time().TimeOfDay() + (limitFrom_ + limit_ - now) + 0.01;
        if (tod >= 86400) tod -= 86400;
      }
      WaitForKey(tod);
    }
  }
}

}  // namespace kestrel
