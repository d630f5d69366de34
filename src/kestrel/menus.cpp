// The hot-key menu and the lightbar menu.
#include <algorithm>
#include <cctype>

#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/input.h"
#include "kestrel_private/menu_keys.h"

namespace kestrel {

namespace {

// The casts keep characters above 127 in the range toupper accepts, where char is signed.
bool SameKey(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

// The first match wins when two items share a key. A key of 0 marks an item without one, and -1
// means that no item has this key.
int ItemWithKey(const std::vector<MenuItem>& items, char c) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].key != 0 && SameKey(items[i].key, c)) return static_cast<int>(i);
  return -1;
}

MenuChoice Chosen(const LightbarOptions& o, int i) {
  return {i, o.items[i].key, MenuEnd::Chosen};
}

// A caller without ANSI: the items numbered, and the number asked for;
// under ten items the digit alone answers.
MenuChoice NumberedList(const LightbarOptions& o) {
  // The count's own length sets both the numbers' column and the longest answer. With 12 items it
  // is 2, so " 1" to " 9" line up under "12" and a lone 1 needs Enter; with nine items the first
  // character ends the input.
  Call& call = Current();
  const int count = static_cast<int>(o.items.size());
  const int digits = static_cast<int>(std::to_string(count).size());
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i + 1);
    number.insert(0, digits - number.size(), ' ');
    MarkupPrint(number + ". " + o.items[i].text, {.fg = o.fg, .bg = o.bg, .newLine = true, .raw = true});
  }
  const double start = Host().Time().Now();
  for (;;) {
    // Every InputLine call counts its limit afresh, so a limit from the start shrinks by the whole
    // seconds used: 60 with 25.7 gone leaves 35. Running out must end the menu here, because
    // InputLine takes 0 for no limit.
    int limit = o.timeLimit;
    if (limit != 0 && !o.limitFromLastKey) {
      limit -= static_cast<int>(Host().Time().Now() - start);
      if (limit <= 0) return {-1, 0, MenuEnd::TimeLimit};
    }
    MarkupPrint(o.prompt, {.fg = o.fg, .bg = o.bg, .raw = true});
    Answer a = call.InputLine({.maxLen = digits, .timeLimit = limit,
                               .limitFromLastKey = o.limitFromLastKey});
    // InputLine gives no line end when its time runs out, so the line is ended here.
    if (a.TimedOut()) {
      NewLines(1);
      return {-1, 0, MenuEnd::TimeLimit};
    }
    if (a.text.size() == 1) {
      int i = ItemWithKey(o.items, a.text[0]);
      // A digit is not taken as an item's key but goes on to be read as a number.
      if (i >= 0 && !std::isdigit(static_cast<unsigned char>(a.text[0]))) return Chosen(o, i);
    }
    if (!a.text.empty() && std::all_of(a.text.begin(), a.text.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        })) {
      int n = std::stoi(a.text);
      // Here 0 and numbers past the count fall through to the hint; an empty answer just brings
      // the prompt again.
      if (n >= 1 && n <= count) return Chosen(o, n - 1);
    }
    if (!a.text.empty()) {
      MarkupPrint("Please choose 1 to " + std::to_string(count) + ".",
                  {.fg = o.fg, .bg = o.bg, .newLine = true, .raw = true});
    }
  }
}

}  // namespace

// Enter is matched as '\r', so it chooses something only when the keys include it; cursor keys
// become 0 and are passed over. The key comes back as listed: a typed q gives Q when Q is in the
// list.
MenuChoice HotKeyMenu(const HotKeyOptions& o) {
  MenuKeyReader reader(o.timeLimit, o.limitFromLastKey);
  for (;;) {
    MenuKey k = reader.Next();
    if (k.kind == MenuKeyKind::TimeLimit) return {-1, 0, MenuEnd::TimeLimit};
    char c = k.kind == MenuKeyKind::Enter ? '\r' : k.kind == MenuKeyKind::Char ? k.ch : 0;
    if (c == 0) continue;
    for (size_t i = 0; i < o.keys.size(); ++i)
      if (SameKey(o.keys[i], c)) return {static_cast<int>(i), o.keys[i], MenuEnd::Chosen};
  }
}

MenuChoice LightbarMenu(const LightbarOptions& o) {
  const int count = static_cast<int>(o.items.size());
  if (count == 0) return {};
  if (!CallerHasAnsi()) return NumberedList(o);

  ConsoleStateData& cs = Current().ConsoleState;
  int width = o.width;
  if (width <= 0)
    for (const MenuItem& item : o.items) width = std::max(width, static_cast<int>(item.text.size()));
  const int col = o.col != 0 ? o.col : cs.CursorCol;
  // Keeps the bar within column 80: at column 70 there is room for 11 cells, 70 to 80. The inner
  // clamp keeps the upper bound at 1 or more, as std::clamp requires.
  width = std::clamp(width, 1, 81 - std::clamp(col, 1, 80));
  // A list too low on the screen is moved up to end at row 23: ten items asked for at row 20 start
  // at 14.
  const int row = std::max(1, std::min(o.row != 0 ? o.row : static_cast<int>(cs.CursorRow), 24 - count));
  auto draw = [&](int i, bool bar) {
    std::string text = o.items[i].text.substr(0, width);
    text.resize(width, ' ');
    MarkupPrint(text, {.fg = bar ? o.barFg : o.fg, .bg = bar ? o.barBg : o.bg,
                       .row = std::min(row + i, 23), .col = col, .raw = true});
  };
  int at = std::clamp(o.start, 0, count - 1);
  for (int i = 0; i < count; ++i)
    if (i != at) draw(i, false);
  draw(at, true);  // the cursor rests at the bar
  // Only the two rows concerned are redrawn, the new bar last so that the cursor ends there.
  auto move = [&](int to) {
    if (to == at) return;
    draw(at, false);
    at = to;
    draw(at, true);
  };

  // Made after the drawing, since the reader starts its time limit when constructed.
  MenuKeyReader reader(o.timeLimit, o.limitFromLastKey);
  for (;;) {
    MenuKey k = reader.Next();
    switch (k.kind) {
      case MenuKeyKind::TimeLimit: return {-1, 0, MenuEnd::TimeLimit};
      case MenuKeyKind::Enter: return Chosen(o, at);
      case MenuKeyKind::Up: move(at == 0 ? count - 1 : at - 1); break;
      case MenuKeyKind::Down: move(at == count - 1 ? 0 : at + 1); break;
      case MenuKeyKind::Home: move(0); break;
      case MenuKeyKind::End: move(count - 1); break;
      case MenuKeyKind::Char: {
        // A key that belongs to an item moves the bar there first, so the screen shows the choice;
        // other characters are ignored.
        int i = ItemWithKey(o.items, k.ch);
        if (i < 0) break;
        move(i);
        return Chosen(o, i);
      }
    }
  }
}

}  // namespace kestrel
