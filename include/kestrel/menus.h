// Menus a caller chooses from: hot keys, and a bar moved with the cursor
// keys (Call::HotKeyMenu, Call::LightbarMenu).
#pragma once
#include <string>
#include <vector>

namespace kestrel {

enum class MenuEnd {
  Chosen,     // a key of the menu, or Enter on the bar
  TimeLimit,  // timeLimit seconds passed first
};

struct MenuChoice {
  int index = -1;  // of the key in `keys`, or of the item; -1 when none was chosen
  char key = 0;    // the menu's own key for it (as the menu spells it); 0: none
  MenuEnd ended = MenuEnd::Chosen;
  bool TimedOut() const { return ended == MenuEnd::TimeLimit; }
};

struct HotKeyOptions {
  // The keys that choose; letters in either case. "\r" is Enter.
  std::string keys = {};
  int timeLimit = 0;  // seconds; 0: none (the keyboard time-out still ends the call)
  bool limitFromLastKey = false;  // count the limit from the last key, not the start
};

struct MenuItem {
  std::string text = {};  // shown as it is: colour codes are ordinary characters
  char key = 0;           // chooses the item at once, in either case; 0: none
};

struct LightbarOptions {
  std::vector<MenuItem> items = {};
  int row = 0;    // of the first item; 0: the cursor's. Moved up to fit on row 23.
  int col = 0;    // 0: the cursor's
  int width = 0;  // of the bar; 0: the longest item's
  int fg = 7, bg = 0;        // the items
  int barFg = 0, barBg = 7;  // the item under the bar
  int start = 0;             // the item the bar starts on
  int timeLimit = 0;         // seconds; 0: none
  bool limitFromLastKey = false;
  // A caller without ANSI gets the items numbered, one a line, and this
  // prompt for the number.
  std::string prompt = "Your choice: ";
};

}  // namespace kestrel
