/*
 * Shows changing values on the caller's screen: a text field, a percentage bar and a turning mark.
 * Both classes settle their place when constructed, taking the cursor's row or column where the
 * options give 0. For ANSI callers they redraw the same cells, then leave the cursor behind them
 * or put it back; for others they print lines, percentages or dots one after another. Done closes
 * a bar, and calls after it do nothing.
 */
#include "kestrel/progress.h"

#include <algorithm>

#include "kestrel/call.h"

namespace kestrel {

namespace {

bool Ansi(const Call& call) { return call.ConsoleState.AnsiCaller != 0; }

struct Spot {
  int row, col;
};
Spot CursorOf(const Call& call) { return {call.ConsoleState.CursorRow, call.ConsoleState.CursorCol}; }

}  // namespace

// atCursor_ must be worked out from the options as given, because the zeros in o_ are replaced
// below.
LiveField::LiveField(Call& call, const FieldOptions& options)
    : call_(call), o_(options), atCursor_(options.row == 0 && options.col == 0) {
  Spot at = CursorOf(call);
  if (o_.row == 0) o_.row = at.row;
  if (o_.col == 0) o_.col = at.col;
}

void LiveField::Set(const std::string& text) {
  // any_ lets a first text that is empty through, which would otherwise equal the empty last_.
  if (any_ && text == last_) return;
  any_ = true;
  last_ = text;
  if (!Ansi(call_)) {
    call_.MarkupPrint(text, {.fg = o_.fg, .bg = o_.bg, .newLine = true, .raw = true});
    return;
  }
  // Blanks wipe what a longer text before left.
  std::string cells = text;
  // A set width also cuts longer texts. Without one, "7%" after "100%" is padded to four cells,
  // and shownWidth_ keeps the widest so far.
  if (o_.width > 0) cells.resize(o_.width, ' ');
  else if (static_cast<int>(cells.size()) < shownWidth_) cells.resize(shownWidth_, ' ');
  shownWidth_ = std::max(shownWidth_, static_cast<int>(cells.size()));
  Spot back = CursorOf(call_);
  call_.MarkupPrint(cells, {.fg = o_.fg, .bg = o_.bg, .row = o_.row, .col = o_.col, .raw = true});
  // A field made at the cursor leaves it after the text; any other puts it back.
  if (atCursor_) call_.MarkupPrint("", {.fg = o_.fg, .bg = o_.bg, .row = o_.row,
                                        .col = std::min(80, o_.col + static_cast<int>(text.size()))});
  else call_.MarkupPrint("", {.row = back.row, .col = back.col});
}

ProgressBar::ProgressBar(Call& call, const ProgressOptions& options)
    : call_(call), o_(options), atCursor_(options.row == 0 && options.col == 0) {
  Spot at = CursorOf(call);
  if (o_.row == 0) o_.row = at.row;
  if (o_.col == 0) o_.col = at.col;
  o_.width = std::clamp(o_.width, 1, 80);
}

void ProgressBar::Draw(const std::string& cells, int fg, int col) {
  call_.MarkupPrint(cells, {.fg = fg, .bg = o_.bg, .row = o_.row, .col = col, .raw = true});
}

// Sets the cursor just past the bar and its five percentage cells: column 10 and width 20 give 35.
void ProgressBar::Home() {
  if (atCursor_) {
    int end = o_.col + o_.width + (o_.total > 0 ? 5 : 0);
    call_.MarkupPrint("", {.row = o_.row, .col = std::min(80, end)});
  }
}

void ProgressBar::Update(long done) {
  // Without a total there is no percentage to show; such a bar is driven by Tick.
  if (o_.total <= 0 || done_) return;
  done = std::clamp(done, 0L, o_.total);
  const int percent = static_cast<int>(done * 100 / o_.total);
  if (!Ansi(call_)) {
    // Prints each ten percent passed since the last call: going from 10% to 35% gives 20% and 30%.
    // A smaller value later prints nothing.
    for (; tenths_ < percent / 10; ++tenths_)
      call_.MarkupPrint(" " + std::to_string((tenths_ + 1) * 10) + "%", {.fg = o_.fg, .bg = o_.bg, .raw = true});
    return;
  }
  // Rounded down, so the bar is full only at the total: 100 of 300 at width 20 fills 6 cells and
  // shows 33%.
  const int fill = static_cast<int>(done * o_.width / o_.total);
  if (fill == shownFill_ && percent == shownPercent_) return;
  Spot back = CursorOf(call_);
  if (fill != shownFill_) {
    if (fill > 0) Draw(std::string(fill, '\xDB'), o_.fg, o_.col);
    if (fill < o_.width) Draw(std::string(o_.width - fill, '\xB0'), o_.restFg, o_.col + fill);
  }
  std::string p = std::to_string(percent) + "%";
  // Padded to five cells on the left, so a shorter number covers all of a longer one.
  Draw(std::string(5 - p.size(), ' ') + p, o_.fg, o_.col + o_.width);
  shownFill_ = fill;
  shownPercent_ = percent;
  if (atCursor_) Home();
  else call_.MarkupPrint("", {.row = back.row, .col = back.col});
}

void ProgressBar::Tick() {
  if (done_) return;
  ++ticks_;
  if (!Ansi(call_)) {
    call_.MarkupPrint(".", {.fg = o_.fg, .bg = o_.bg, .raw = true});
    return;
  }
  static const char kTurn[] = {'|', '/', '-', '\\'};
  Spot back = CursorOf(call_);
  Draw(std::string(1, kTurn[ticks_ % 4]), o_.fg, o_.col);
  if (!atCursor_) call_.MarkupPrint("", {.row = back.row, .col = back.col});
}

void ProgressBar::Done() {
  if (done_) return;
  // Update does nothing once done_ is set, so the last drawing at 100% has to come first. Without
  // a total, the turning mark is blanked instead.
  if (o_.total > 0) Update(o_.total);
  else if (Ansi(call_)) {
    Spot back = CursorOf(call_);
    Draw(" ", o_.fg, o_.col);
    if (!atCursor_) call_.MarkupPrint("", {.row = back.row, .col = back.col});
  }
  done_ = true;
  // The percentages and dots have run along one line, which is ended here.
  if (!Ansi(call_)) call_.NewLines(1);
}

}  // namespace kestrel
