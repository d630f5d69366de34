// The console's record: what the door knows of both screens and of the
// last answer. Each call has its own (Call::ConsoleState).
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

struct ConsoleStateData {
  int16_t LocalCall = 0;     // 1: nothing goes to or comes from the line
  int16_t AnsiCaller = 0;    // -1: the caller's terminal understands ANSI
  int16_t CursorRow = 0;     // where the door believes the caller's cursor is
  int16_t CursorCol = 0;
  int16_t LocalDisplay = 0;  // -1: the PC screen mirrors the call
  int16_t RawNext = 0;       // next MarkupPrint takes its text as it is
  std::string LastAnswer;
  float LastKeyTime = 0;     // seconds since midnight of the last keystroke
  int16_t KeyboardTimeout = 0;
  int16_t NoLineEndOnce = 0;
};

inline const std::string EscChar = "\x1b";
inline const std::string LineEnd = "\r\n";
inline const std::string ClearSequence = "\x1b[1;37;40m\x1b[2J";
inline const std::string ArrowUpKey = std::string("\0\x48", 2);
inline const std::string ArrowDownKey = std::string("\0\x50", 2);
inline const std::string ArrowLeftKey = std::string("\0\x4b", 2);
inline const std::string ArrowRightKey = std::string("\0\x4d", 2);

}  // namespace kestrel
