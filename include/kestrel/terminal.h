// The caller's terminal, as the door found it out.
#pragma once

namespace kestrel {

enum class Charset { Cp437, Utf8 };

struct TerminalInfo {
  bool ansi = false;
  int rows = 0, columns = 0;  // 0: not known (a caller without ANSI)
  Charset charset = Charset::Cp437;
};

struct TerminalOptions {
  // The rows the door draws on: a taller terminal scrolls within them, so
  // nothing is drawn below.
  int rows = 25;
};

}  // namespace kestrel
