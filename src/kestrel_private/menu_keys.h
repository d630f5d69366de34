// Keys for menus: the caller's bytes (cursor keys as their ANSI sequences)
// and the sysop's keyboard, read one at a time with a time limit.
#pragma once
#include <cstdint>

namespace kestrel {

enum class MenuKeyKind { Char, Enter, Up, Down, Home, End, TimeLimit };

struct MenuKey {
  MenuKeyKind kind = MenuKeyKind::Char;
  char ch = 0;  // for Char
};

class MenuKeyReader {
 public:
  // `limit` seconds (0: none) from now, or from each key when `fromLastKey`.
  MenuKeyReader(int limit, bool fromLastKey);
  // The next key; TimeLimit once the limit has passed. Handles the step
  // boundaries, the carrier and the keyboard time-out as a prompt does.
  MenuKey Next();

 private:
  bool Feed(int byte, MenuKey* key);
  bool FromPlain(int byte, MenuKey* key);

  int limit_;
  bool fromLastKey_;
  double limitFrom_;  // the platform clock's seconds
  enum class State { Plain, Escape, Sequence } state_ = State::Plain;
  int param_ = 0;
};

}  // namespace kestrel
