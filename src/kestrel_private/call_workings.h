// The framework's side of a call: what its operations keep between steps,
// and the call they run on. A Call makes itself the current one when it is
// made; the event handlers, bound as plain procedures, reach it here.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kestrel/call.h"
#include "kestrel_private/events.h"
#include "pc/screen.h"

namespace platform {
class TextReader;
}

namespace kestrel {

// Where an answer's blanks are, followed key by key, so that the wrap check
// costs the same for every key however long a line without a blank grows.
class AnswerBlanks {
 public:
  // After a key added or removed the answer's last character.
  void Follow(const std::string& answer);
  // The position of the answer's last blank; npos when it holds none.
  size_t Last(const std::string& answer);

 private:
  void Recount(const std::string& answer);
  std::vector<size_t> at_;
  size_t length_ = 0;
};

namespace detail {

struct CallWorkings {
  EventState events;
  // The configuration file, open from start-up until the door closes it.
  std::unique_ptr<platform::TextReader> config;
  int configLine = 0;  // lines read from it so far
  // The line the door's items are being read from, and where in it.
  struct ItemCursor {
    std::string line;
    size_t pos = 0;
    bool onLine = false;
  } items;
  bool exiting = false;
  AnswerBlanks blanks;
  // Bytes the caller typed while the ANSI probe waited: read before the line.
  std::string typeAhead;
  // What the caller's terminal shows, from every byte sent to it.
  struct CallerScreen {
    CallerScreen() { cells.SetWindow(1, kCallerRows); }
    pc::PcScreen cells;
  } callerScreen;
  // The door's log: whether the call's start and end are in it, how the
  // call ended, and whether the sysop was told it cannot be written.
  bool logStarted = false, logEnded = false, logFailed = false;
  std::string endedHow;
  TerminalInfo terminal;       // as DetectTerminal found it
  bool scrollRegion = false;   // DetectTerminal set one on the caller's screen
  std::string statusNote;      // the door's, after its title on row 24
  bool doorKeysShown = false;  // the key help's second page: the door's keys

  ~CallWorkings();
};

}  // namespace detail

// The call the framework's operations run on. Throws when there is none.
Call& Current();
// Its platform.
inline platform::Platform& Host() { return Current().Platform(); }

// What the console's flags mean, tested in one place: the record keeps the
// door's own values (-1 and 1 for set, 0 for clear).
inline bool CallerOnLine() { return Current().ConsoleState.LocalCall == 0; }
inline bool CallerHasAnsi() { return Current().ConsoleState.AnsiCaller != 0; }
inline bool ScreenMirrorsCall() { return Current().ConsoleState.LocalDisplay != 0; }

}  // namespace kestrel
