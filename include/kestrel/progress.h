// Long work shown as it goes: a field whose text is redrawn in place, and
// a progress bar. A caller with ANSI sees them redrawn where they stand,
// the cursor put back where the door's text goes on; a caller without gets
// no cursor moves: each new text of a field on a line of its own, a bar as
// percentages (or dots) along one line.
#pragma once
#include <string>

namespace kestrel {

class Call;

struct FieldOptions {
  int row = 0, col = 0;  // 0: where the cursor is when the field is made
  int width = 0;         // cells the field clears; 0: as wide as its widest text so far
  int fg = 7, bg = 0;
};

class LiveField {
 public:
  LiveField(Call& call, const FieldOptions& options);
  // Shows `text` (as it is: no colour codes) when it differs from the last.
  void Set(const std::string& text);

 private:
  Call& call_;
  FieldOptions o_;
  bool atCursor_;
  int shownWidth_ = 0;
  std::string last_;
  bool any_ = false;
};

struct ProgressOptions {
  int row = 0, col = 0;  // 0: where the cursor is when the bar is made
  int width = 20;        // the bar's cells, before its percentage
  long total = 0;        // the work's size; 0: unknown (Tick, no percentage)
  int fg = 10, bg = 0;   // the part done
  int restFg = 8;        // the part to do
};

class ProgressBar {
 public:
  ProgressBar(Call& call, const ProgressOptions& options);
  // `done` of `total`: the bar and " NN%" redrawn when they change; without
  // ANSI " NN%" at each tenth passed.
  void Update(long done);
  // A step of work of unknown size: a turning mark, or a dot without ANSI.
  void Tick();
  // The work is over: the bar full at 100%; without ANSI the line ended.
  void Done();

 private:
  void Draw(const std::string& cells, int fg, int col);
  void Home();
  Call& call_;
  ProgressOptions o_;
  bool atCursor_;
  int shownFill_ = -1, shownPercent_ = -1, tenths_ = 0, ticks_ = 0;
  bool done_ = false;
};

}  // namespace kestrel
