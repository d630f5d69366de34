// A multi-line editor for messages (Call::EditLines).
#pragma once
#include <string>
#include <vector>

namespace kestrel {

enum class EditEnd {
  Saved,      // Ctrl+Z, or "/S" alone on a line
  Aborted,    // Ctrl+C, or "/A" alone on a line
  TimeLimit,  // timeLimit seconds passed first; the lines so far are kept
};

struct EditorOptions {
  std::vector<std::string> lines = {};  // the text to start from
  int width = 79;      // characters a line holds; the word that does not fit moves on
  int maxLines = 99;   // no line past this one; the caller is told so
  int timeLimit = 0;   // seconds; 0: none (the keyboard time-out still ends the call)
  bool limitFromLastKey = false;
  int fg = 15, bg = 0;  // the typed text
  // Shown, on a line of its own, when Enter or a wrap would pass maxLines.
  std::string limitNotice = "Line limit reached: Ctrl+Z or /S saves, Ctrl+C or /A aborts.";
};

struct EditResult {
  std::vector<std::string> lines = {};  // trailing empty lines removed
  EditEnd ended = EditEnd::Saved;
  bool Saved() const { return ended == EditEnd::Saved; }
};

}  // namespace kestrel
