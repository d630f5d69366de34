#include "platform/posix/real_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

#include "pc/cp437.h"
#include "platform/posix/real_signals.h"
#include "platform/posix/shared_library.h"

namespace platform {

namespace {

// ncurses and tinfo, loaded when a console is first drawn: a call with no
// sysop's terminal maps neither.
struct Curses {
  decltype(&::newterm) newterm;
  decltype(&::set_term) set_term;
  decltype(&::raw) raw;
  decltype(&::noecho) noecho;
  decltype(&::nonl) nonl;
  decltype(&::intrflush) intrflush;
  decltype(&::keypad) keypad;
  decltype(&::nodelay) nodelay;
  decltype(&::meta) meta;
  decltype(&::set_escdelay) set_escdelay;
  decltype(&::has_colors) has_colors;
  decltype(&::start_color) start_color;
  decltype(&::assume_default_colors) assume_default_colors;
  decltype(&::init_pair) init_pair;
  decltype(&::tigetstr) tigetstr;
  decltype(&::werase) werase;
  decltype(&::endwin) endwin;
  decltype(&::delscreen) delscreen;
  decltype(&::setcchar) setcchar;
  decltype(&::mvwadd_wch) mvwadd_wch;
  decltype(&::resize_term) resize_term;
  decltype(&::clearok) clearok;
  decltype(&::wattrset) wattrset;
  decltype(&::mvwaddnstr) mvwaddnstr;
  decltype(&::curs_set) curs_set;
  decltype(&::wmove) wmove;
  decltype(&::wrefresh) wrefresh;
  decltype(&::reset_prog_mode) reset_prog_mode;
  decltype(&::wget_wch) wget_wch;
  decltype(&::getcury) getcury;
  decltype(&::getcurx) getcurx;
  WINDOW** stdscr;
  WINDOW** curscr;
  int* screenLines;
  int* screenCols;
  int* colorPairs;
};
const Curses* nc = nullptr;

const Curses* LoadCurses(std::string* why) {
  static Curses table;
  static std::string failure;
  static const bool loaded = [] {
    // tinfo first, so that a missing tinfo is named as itself.
    if (!LoadSharedLibrary({"libtinfo.so.6", "libtinfo6"}, {}, &failure)) return false;
    Curses& t = table;
    return LoadSharedLibrary({"libncursesw.so.6", "libncursesw6"},
                             {Symbol("newterm", t.newterm),
                              Symbol("set_term", t.set_term),
                              Symbol("raw", t.raw),
                              Symbol("noecho", t.noecho),
                              Symbol("nonl", t.nonl),
                              Symbol("intrflush", t.intrflush),
                              Symbol("keypad", t.keypad),
                              Symbol("nodelay", t.nodelay),
                              Symbol("meta", t.meta),
                              Symbol("set_escdelay", t.set_escdelay),
                              Symbol("has_colors", t.has_colors),
                              Symbol("start_color", t.start_color),
                              Symbol("assume_default_colors", t.assume_default_colors),
                              Symbol("init_pair", t.init_pair),
                              Symbol("tigetstr", t.tigetstr),
                              Symbol("werase", t.werase),
                              Symbol("endwin", t.endwin),
                              Symbol("delscreen", t.delscreen),
                              Symbol("setcchar", t.setcchar),
                              Symbol("mvwadd_wch", t.mvwadd_wch),
                              Symbol("resize_term", t.resize_term),
                              Symbol("clearok", t.clearok),
                              Symbol("wattrset", t.wattrset),
                              Symbol("mvwaddnstr", t.mvwaddnstr),
                              Symbol("curs_set", t.curs_set),
                              Symbol("wmove", t.wmove),
                              Symbol("wrefresh", t.wrefresh),
                              Symbol("reset_prog_mode", t.reset_prog_mode),
                              Symbol("wget_wch", t.wget_wch),
                              Symbol("getcury", t.getcury), Symbol("getcurx", t.getcurx),
                              Symbol("stdscr", t.stdscr), Symbol("curscr", t.curscr),
                              Symbol("LINES", t.screenLines), Symbol("COLS", t.screenCols),
                              Symbol("COLOR_PAIRS", t.colorPairs)},
                             &failure);
  }();
  if (!loaded && why) *why = failure;
  return loaded ? &table : nullptr;
}

constexpr int kEscDelayMs = 25;  // long enough for a sequence, short for Esc alone

// Curses colour numbers in PC order: black blue green cyan red magenta brown grey.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// PC scan codes of the letters a to z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool IsUtf8Locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

void AppendCap(std::string& s, const char* name) {
  const char* v = nc->tigetstr(name);
  if (v != nullptr && v != reinterpret_cast<const char*>(-1)) s += v;
}

pc::PcKey Extended(uint8_t scan) { return pc::PcKey{0, scan, 0}; }

}  // namespace

bool SameTerminal(int a, int b) {
  // /dev/tty is a node of its own: ask the terminals for their real devices.
  unsigned da = 0, db = 0;
  if (ioctl(a, TIOCGDEV, &da) == 0 && ioctl(b, TIOCGDEV, &db) == 0) return da == db;
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::unique_ptr<RealConsole> RealConsole::Open(const std::string& device,
                                               const std::vector<int>& callerFds,
                                               const std::vector<std::string>& callerPaths,
                                               std::string* why) {
  signals::Install();  // before ncurses: a resize must not reach its own handler
  std::string path = device.empty() ? "/dev/tty" : device;
  auto fail = [&](const std::string& what) {
    if (why) *why = path + ": " + what;
    return nullptr;
  };
  std::string missing;
  nc = LoadCurses(&missing);
  if (nc == nullptr) return fail(missing);
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  if (!isatty(fd)) {
    close(fd);
    return fail("not a terminal");
  }
  std::vector<int> caller = callerFds;
  std::vector<int> opened;
  for (const std::string& p : callerPaths) {
    int c = open(p.c_str(), O_PATH | O_CLOEXEC);
    if (c >= 0) caller.push_back(c), opened.push_back(c);
  }
  bool clash = false;
  for (int c : caller) clash = clash || SameTerminal(fd, c);
  for (int c : opened) close(c);
  if (clash) {
    close(fd);
    return fail("is the caller's line");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    close(fd);
    return fail("TERM is not set");
  }

  std::unique_ptr<RealConsole> con(new RealConsole);
  con->fd_ = fd;
  // Our own writes go through a description of their own that never
  // blocks: a terminal nobody reads must not hold up the call.
  con->outFd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (con->outFd_ < 0) return fail(std::strerror(errno));
  con->haveSettings_ = tcgetattr(fd, &con->original_) == 0;
  if (con->haveSettings_)
    con->slot_ = signals::SaveTerminal(con->outFd_, &con->original_, -1);

  // Glyphs go out as UTF-8, which terminals take whatever the locale says.
  // C.UTF-8 rather than the sysop's own: its case rules stay plain ASCII
  // for the door's byte strings.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !IsUtf8Locale()) std::setlocale(LC_CTYPE, "");

  int drawFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* out = drawFd >= 0 ? fdopen(drawFd, "w") : nullptr;
  FILE* in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  if (out == nullptr || in == nullptr) {
    if (in) std::fclose(in);
    else if (inFd >= 0) close(inFd);
    if (out) std::fclose(out);
    else if (drawFd >= 0) close(drawFd);
    return fail("cannot open streams");
  }
  con->out_ = out;
  con->in_ = in;
  SCREEN* sp = nc->newterm(term, out, in);
  if (sp == nullptr) return fail(std::string("terminal type '") + term + "' unknown");
  con->screen_ = sp;
  nc->set_term(sp);
  // ncurses sets the terminal up through its output, which is still the
  // terminal here; from then on it draws into a pipe that we empty onto the
  // terminal as fast as the terminal takes it (ncurses itself would wait,
  // or spin, on a terminal that takes nothing).
  nc->raw();
  nc->noecho();
  nc->nonl();
  if (con->haveSettings_) tcgetattr(fd, &con->prog_);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);  // many screens' worth; else the default 64 KiB
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  dup3(pipeFds[1], drawFd, O_CLOEXEC);
  close(pipeFds[1]);
  con->fromDraw_ = pipeFds[0];
  con->resizes_ = signals::Resizes();

  nc->intrflush(*nc->stdscr, FALSE);
  nc->keypad(*nc->stdscr, TRUE);
  nc->nodelay(*nc->stdscr, TRUE);
  nc->meta(*nc->stdscr, TRUE);
  nc->set_escdelay(kEscDelayMs);

  if (nc->has_colors() && nc->start_color() == OK) {
    con->colours_ = true;
    con->pairZeroIsGrey_ = *nc->colorPairs < 65;
    if (con->pairZeroIsGrey_) nc->assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int fg = 0; fg < 8; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        short pair = con->PairFor(static_cast<uint8_t>(fg | (bg << 4)));
        if (pair > 0) nc->init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
  // What a crash must still send: leave the alternate screen, cursor back.
  std::string farewell;
  AppendCap(farewell, "sgr0");
  AppendCap(farewell, "cnorm");
  AppendCap(farewell, "rmcup");
  signals::SetFarewell(con->slot_, farewell.data(), farewell.size());
  nc->werase(*nc->stdscr);
  con->Send();
  return con;
}

bool RealConsole::Send() {
  if (fromDraw_ >= 0) {
    char buf[16384];
    ssize_t n;
    while ((n = read(fromDraw_, buf, sizeof buf)) > 0) pending_.append(buf, static_cast<size_t>(n));
  }
  size_t at = 0;
  while (at < pending_.size() && !gone_) {
    ssize_t n = write(outFd_, pending_.data() + at, pending_.size() - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      gone_ = true;  // EIO: the terminal hung up
    }
  }
  if (gone_) pending_.clear();
  else pending_.erase(0, at);
  return pending_.empty();
}

void RealConsole::SendWaiting(double seconds) {
  unsigned signalled = signals::Hangups() + signals::Terminates();
  // In slices, so that a signal caught just before a slice still counts.
  for (int slices = static_cast<int>(seconds * 20); !Send() && slices > 0; --slices) {
    if (signals::Hangups() + signals::Terminates() != signalled) return;
    pollfd p{outFd_, POLLOUT, 0};
    poll(&p, 1, 50);
  }
}

void RealConsole::Release() {
  if (screen_ != nullptr && !gone_ && !suspended_) {
    nc->set_term(static_cast<SCREEN*>(screen_));
    nc->endwin();
    Send();  // what the terminal takes now; the process is on its way out
  }
  if (haveSettings_ && !gone_ && !suspended_) tcsetattr(fd_, TCSANOW, &original_);
  gone_ = true;
  pending_.clear();
  signals::Forget(slot_);
  slot_ = -1;
}

RealConsole::~RealConsole() {
  Release();
  if (screen_ != nullptr) nc->delscreen(static_cast<SCREEN*>(screen_));
  if (in_) std::fclose(static_cast<FILE*>(in_));
  if (out_) std::fclose(static_cast<FILE*>(out_));
  for (int fd : {fromDraw_, outFd_, fd_})
    if (fd >= 0) close(fd);
}

short RealConsole::PairFor(uint8_t attr) const {
  int fg = attr & 7, bg = (attr >> 4) & 7;
  if (!pairZeroIsGrey_) return static_cast<short>(1 + fg * 8 + bg);
  // 64 pairs with pair 0 fixed: 7 on 0 takes pair 0, 0 on 0 the slot 7 on 0 left.
  if (fg == 7 && bg == 0) return 0;
  if (fg == 0 && bg == 0) return 7 * 8;
  return static_cast<short>(fg * 8 + bg);
}

void RealConsole::Put(int row, int col, const pc::Cell& cell) {
  wchar_t text[2] = {static_cast<wchar_t>(pc::Cp437Glyph(cell.ch)), 0};
  attr_t a = A_NORMAL;
  short pair = 0;
  if (colours_) {
    pair = PairFor(cell.attr);
    if (cell.attr & 0x08) a |= A_BOLD;
  } else {
    if (cell.attr & 0x70) a |= A_REVERSE;  // a coloured background: the status rows
    if (cell.attr & 0x08) a |= A_BOLD;
  }
  if (cell.attr & 0x80) a |= A_BLINK;
  cchar_t cc;
  nc->setcchar(&cc, text, a, pair, nullptr);
  nc->mvwadd_wch(*nc->stdscr, row, col, &cc);
}

void RealConsole::TakeResize() {
  unsigned resizes = signals::Resizes();
  if (resizes == resizes_) return;
  resizes_ = resizes;
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  nc->set_term(static_cast<SCREEN*>(screen_));
  nc->resize_term(ws.ws_row, ws.ws_col);
  nc->clearok(*nc->curscr, TRUE);
  valid_ = false;
}

void RealConsole::Draw(const pc::PcScreen& screen) {
  if (suspended_ || gone_) return;
  TakeResize();
  if (!Send()) return;  // the last drawing is still on its way
  if (valid_ && screen.Version() == drawnVersion_) return;  // cursor moves count too
  drawnVersion_ = screen.Version();
  nc->set_term(static_cast<SCREEN*>(screen_));
  int rows = std::min(*nc->screenLines, static_cast<int>(pc::PcScreen::kRows));
  int cols = std::min(*nc->screenCols, static_cast<int>(pc::PcScreen::kCols));
  if (!valid_) {
    nc->werase(*nc->stdscr);
    if (!note_.empty() && *nc->screenLines > pc::PcScreen::kRows) {
      nc->wattrset(*nc->stdscr, A_NORMAL);
      nc->mvwaddnstr(*nc->stdscr, pc::PcScreen::kRows, 0, note_.c_str(), *nc->screenCols);
    }
  }
  const auto& cells = screen.Cells();
  bool changed = !valid_;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      size_t i = static_cast<size_t>(r) * pc::PcScreen::kCols + c;
      if (valid_ && cells[i] == drawn_[i]) continue;
      Put(r, c, cells[i]);
      drawn_[i] = cells[i];
      changed = true;
    }
  }
  valid_ = true;
  int visible = screen.CursorVisible() ? 1 : 0;
  if (visible != cursorShown_) {
    nc->curs_set(visible);
    cursorShown_ = visible;
    changed = true;
  }
  int row = screen.CursorRow() - 1, col = screen.CursorCol() - 1;
  int cy, cx;
  cy = nc->getcury(*nc->stdscr);
  cx = nc->getcurx(*nc->stdscr);
  if (row < rows && col < cols && (row != cy || col != cx || changed)) {
    nc->wmove(*nc->stdscr, row, col);
    changed = true;
  }
  if (changed) nc->wrefresh(*nc->stdscr);
  Send();
}

void RealConsole::SetNote(const std::string& text) {
  note_ = text;
  valid_ = false;
}

int RealConsole::TerminalRows() const {
  if (screen_ == nullptr) return 0;
  nc->set_term(static_cast<SCREEN*>(screen_));
  return *nc->screenLines;
}

void RealConsole::Suspend() {
  if (suspended_ || gone_) return;
  nc->set_term(static_cast<SCREEN*>(screen_));
  nc->endwin();
  // The child's output comes after ours; a terminal that takes nothing for
  // this long gets the child's alone.
  SendWaiting(2);
  pending_.clear();
  if (haveSettings_) tcsetattr(fd_, TCSANOW, &original_);
  suspended_ = true;
}

void RealConsole::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  if (gone_) return;
  // An interactive shell may have kept the terminal's foreground for its
  // own jobs; take it back, or our next read would stop us.
  if (tcgetsid(fd_) == getsid(0) && tcgetpgrp(fd_) != getpgrp()) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(fd_, getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  if (haveSettings_) tcsetattr(fd_, TCSANOW, &prog_);
  nc->set_term(static_cast<SCREEN*>(screen_));
  nc->reset_prog_mode();  // its settings go nowhere now; its keypad string into the pipe
  nc->clearok(*nc->curscr, TRUE);
  valid_ = false;  // the child wrote over it
  cursorShown_ = -1;
  keys_.clear();
}

void RealConsole::Pump() {
  if (suspended_ || gone_) return;
  TakeResize();
  nc->set_term(static_cast<SCREEN*>(screen_));
  for (int i = 0; i < 64; ++i) {
    wint_t wc = 0;
    int kind = nc->wget_wch(*nc->stdscr, &wc);
    if (kind == ERR) break;
    Decode(kind, static_cast<unsigned>(wc));
  }
  Send();  // the keypad string of the first read
}

void RealConsole::Decode(int kind, unsigned code) {
  if (kind == KEY_CODE_YES) {
    if (code >= static_cast<unsigned>(KEY_F(1)) && code <= static_cast<unsigned>(KEY_F(10))) {
      keys_.push_back(Extended(static_cast<uint8_t>(0x3B + (code - KEY_F(1)))));
      return;
    }
    switch (code) {
      case KEY_F(11): keys_.push_back(Extended(0x85)); return;
      case KEY_F(12): keys_.push_back(Extended(0x86)); return;
      case KEY_UP: keys_.push_back(Extended(pc::scan::Up)); return;
      case KEY_DOWN: keys_.push_back(Extended(pc::scan::Down)); return;
      case KEY_LEFT: keys_.push_back(Extended(pc::scan::Left)); return;
      case KEY_RIGHT: keys_.push_back(Extended(pc::scan::Right)); return;
      case KEY_HOME: keys_.push_back(Extended(pc::scan::Home)); return;
      case KEY_END: keys_.push_back(Extended(0x4F)); return;
      case KEY_PPAGE: keys_.push_back(Extended(0x49)); return;
      case KEY_NPAGE: keys_.push_back(Extended(0x51)); return;
      case KEY_IC: keys_.push_back(Extended(0x52)); return;
      case KEY_DC: keys_.push_back(Extended(0x53)); return;
      case KEY_BACKSPACE: keys_.push_back(pc::PcKey{8, 0x0E, 0}); return;
      case KEY_ENTER: keys_.push_back(pc::PcKey{13, 0x1C, 0}); return;
      case KEY_RESIZE: valid_ = false; return;
      default: return;  // keys a PC keyboard has no use for here
    }
  }
  if (code == 27) {
    // Alt+letter arrives as Esc and the letter: ncurses has already waited
    // the escape delay, so a letter that is there now came with the Esc.
    wint_t next = 0;
    int k2 = nc->wget_wch(*nc->stdscr, &next);
    if (k2 == OK && next < 128 && std::isalpha(static_cast<int>(next))) {
      int letter = std::tolower(static_cast<int>(next)) - 'a';
      keys_.push_back(pc::PcKey{0, kLetterScan[letter], pc::kAltFlag});
      return;
    }
    keys_.push_back(pc::PcKey{27, 0x01, 0});
    if (k2 != ERR) Decode(k2, static_cast<unsigned>(next));
    return;
  }
  if (code == 127 || code == 8) {
    keys_.push_back(pc::PcKey{8, 0x0E, 0});
  } else if (code == 13 || code == 10) {
    keys_.push_back(pc::PcKey{13, 0x1C, 0});
  } else if (code == 9) {
    keys_.push_back(pc::PcKey{9, 0x0F, 0});
  } else if (code < 32) {
    keys_.push_back(pc::PcKey{static_cast<uint8_t>(code), 0, 0});  // Ctrl+letter
  } else if (auto b = pc::Cp437FromUnicode(static_cast<char32_t>(code))) {
    uint8_t scanCode = 0;
    if (*b < 128 && std::isalpha(*b)) scanCode = kLetterScan[std::tolower(*b) - 'a'];
    keys_.push_back(pc::PcKey{*b, scanCode, 0});
  }
}

std::optional<pc::PcKey> RealConsole::NextKey() {
  if (keys_.empty()) return std::nullopt;
  pc::PcKey k = keys_.front();
  keys_.pop_front();
  return k;
}

std::optional<pc::PcKey> ConsoleKeyboard::Poll() {
  if (console_ == nullptr) return std::nullopt;
  if (!console_->HasKeys()) console_->Pump();
  return console_->NextKey();
}

}  // namespace platform
