#include "platform/posix/spy_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/interpreter.h"
#include "platform/posix/real_console.h"
#include "platform/posix/real_signals.h"
#include "spy/spy_client.h"

namespace platform {

namespace {

// A door answers at once, unless it is running a program (a restore script,
// a shell): then not before the program ends.
constexpr int kAnswerMs = 1000;

std::string g_program;  // the spy's own name, before what it says

void Say(const std::string& text) {
  std::string line = g_program + ": " + text + "\n";
  (void)!write(2, line.data(), line.size());
}

double MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int Connect(const std::string& path, std::string* why) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    *why = "not a usable socket name (too long or empty)";
    return -1;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *why = std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// The next message from the door within `ms` (no limit when negative);
// nothing when it did not come (*late), the door hung up or sent something
// else than messages.
std::optional<spy::Message> Receive(int fd, spy::Decoder& in, int ms, bool* late = nullptr) {
  double end = MonotonicMs() + ms;
  for (;;) {
    if (auto m = in.Next()) return m;
    if (in.Broken()) return std::nullopt;
    int left = ms < 0 ? -1 : static_cast<int>(end - MonotonicMs());
    if (ms >= 0 && left <= 0) {
      if (late) *late = true;
      return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r == 0 || (r < 0 && errno == EINTR)) continue;
    if (r < 0) return std::nullopt;
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    in.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

// What a door said on connecting; `late` when it has not answered yet.
// `patient`: a door that does not answer at once is waited for.
spy::Greeting Greet(int fd, spy::Decoder& in, bool patient, bool* late) {
  *late = false;
  auto first = Receive(fd, in, kAnswerMs, late);
  if (!first && *late && patient) {
    Say("waiting for the door to answer; it may be running a program (Ctrl+C gives up)");
    first = Receive(fd, in, -1);
  }
  if (!first && *late && !patient) return spy::Greeting{{}, {}, "not answering"};
  *late = false;
  std::optional<spy::Message> second;
  if (spy::GreetingGoesOn(first)) second = Receive(fd, in, kAnswerMs);
  return spy::ReadGreeting(first, second, g_program);
}

// The shell runs here, on the spy's terminal, as it would on the door's,
// starting in the door's directory.
spy::ShellEnded RunLocalShell(RealConsole& console, const std::string& directory) {
  Interpreter shell = FindInteractiveInterpreter();
  int tty = console.TerminalFd();
  console.Suspend();
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!directory.empty()) (void)!chdir(directory.c_str());
  ChildOptions streams;
  streams.stdinFd = streams.stdoutFd = streams.stderrFd = tty;
  streams.stdinControlsSession = true;
  spy::ShellEnded ended;
  ended.status = RunInterpreterArgv(InteractiveArgv(shell), &ended.why, streams);
  if (here >= 0) {
    (void)!fchdir(here);
    close(here);
  }
  console.Resume();
  return ended;
}

// Writes what it can without waiting; false when the door has gone.
bool SendSome(int fd, std::string& out) {
  while (!out.empty()) {
    ssize_t n = send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

int Attach(const std::string& path) {
  std::string why;
  int fd = Connect(path, &why);
  if (fd < 0) {
    Say(path + ": " + why);
    return 1;
  }
  spy::Decoder in;
  bool late = false;
  spy::Greeting g = Greet(fd, in, true, &late);
  if (!g.screen) {
    close(fd);
    Say(path + ": " + g.refused);
    return 1;
  }

  signals::Install();
  const std::string hint =
      "Watching " + spy::Describe(g.info->call) + ".  Ctrl+] detaches; the call goes on.";
  // Seen on the way in, and kept above the prompt once we leave.
  if (int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC); tty >= 0) {
    std::string line = hint + "\r\n";
    (void)!write(tty, line.data(), line.size());
    close(tty);
  }
  auto console = RealConsole::Open("", {}, {}, &why);
  if (!console) {
    close(fd);
    Say("sysop's terminal " + why);
    return 1;
  }
  console->SetNote(hint);
  if (console->TerminalRows() <= pc::PcScreen::kRows) {
    timespec readIt{1, 500 * 1000 * 1000};  // no row to keep it on: a moment to read it
    nanosleep(&readIt, nullptr);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  spy::Session session(*g.screen);
  std::string& out = session.Outgoing();
  std::string farewell;
  int status = 0;
  bool going = true;
  while (going) {
    console->Draw(session.Screen());
    short sockEvents = static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT));
    // The terminal's room for the rest of the last drawing, when it has not
    // taken it all: the loop draws on then.
    int drawFd = console->OutputPending() ? console->OutputFd() : -1;
    pollfd fds[4] = {{console->KeyFd(), POLLIN, 0}, {fd, sockEvents, 0},
                     {signals::WakeFd(), POLLIN, 0}, {drawFd, POLLOUT, 0}};
    int r = poll(fds, 4, -1);
    if (r < 0 && errno != EINTR) {
      farewell = std::string("poll: ") + std::strerror(errno);
      status = 1;
      break;
    }
    if (r > 0 && fds[2].revents) signals::DrainWake();
    if (signals::Terminates() > 0 || signals::Hangups() > 0) {
      farewell = "stopped; the door goes on";
      break;
    }
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      console->MarkGone();
      farewell = "the terminal went away; the door goes on";
      break;
    }
    console->Pump();  // also after a resize (EINTR), which it learns of here
    while (auto k = console->NextKey()) {
      if (!session.Key(*k)) {
        going = false;
        farewell = "detached from " + path + "; the call goes on";
        break;
      }
    }
    if (!SendSome(fd, out)) {
      farewell = "the door has ended";
      break;
    }
    if (!going) {
      // What was typed before Ctrl+] still reaches the door.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      if (!out.empty()) (void)!send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      break;
    }
    if (r <= 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[16384];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) {
      farewell = "the door has ended";
      break;
    }
    session.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    while (going) {
      auto m = session.Next();
      if (!m) break;
      if (auto* shell = std::get_if<spy::RunShell>(&*m)) {
        session.ShellEnded(RunLocalShell(*console, shell->directory));
      } else if (auto* refused = std::get_if<spy::Refused>(&*m)) {
        farewell = refused->reason;
        status = 1;
        going = false;
      }
    }
    if (session.Broken()) {
      farewell = "the door sent what no door sends; detached";
      status = 1;
      break;
    }
  }
  console.reset();  // the terminal as it was
  close(fd);
  Say(farewell);
  return status;
}

// A line from standard input without its line end; false at the end of
// input with nothing read. Byte by byte: what follows the line is the
// terminal's again.
bool ReadAnswer(std::string* answer) {
  answer->clear();
  for (;;) {
    char c;
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !answer->empty();
    if (c == '\n') return true;
    answer->push_back(c);
  }
}

int ListAndAttach(const std::string& dir) {
  std::vector<spy::ListedDoor> doors;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) {
    Say(dir + ": " + std::strerror(errno));
    return 1;
  }
  std::string prefix = dir.back() == '/' ? dir : dir + "/";
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    std::string path = prefix + name;
    struct stat st {};
    if (name == "." || name == ".." || stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      continue;
    std::string why;
    int fd = Connect(path, &why);
    if (fd < 0) continue;  // a door that ended and left its socket
    spy::Decoder in;
    bool late = false;
    spy::Greeting g = Greet(fd, in, false, &late);
    close(fd);
    if (!g.info && !late) continue;
    spy::ListedDoor d{path, name, {}, false, late};
    if (g.info) d.call = g.info->call, d.watched = !g.screen;
    doors.push_back(d);
  }
  closedir(listing);
  if (doors.empty()) {
    Say("no door serves its console in " + dir);
    return 1;
  }
  std::string table = spy::DoorTable(doors);
  std::fputs(table.c_str(), stdout);
  for (;;) {
    std::printf("Attach to which door (1-%zu, Enter for none)? ", doors.size());
    std::fflush(stdout);
    std::string answer;
    if (!ReadAnswer(&answer) || answer.empty()) return 0;
    if (auto pick = spy::PickedDoor(answer, doors.size())) return Attach(doors[*pick].path);
  }
}

}  // namespace

int RunSpy(const std::string& target, const std::string& program) {
  g_program = program;
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ListAndAttach(target);
  return Attach(target);
}

}  // namespace platform
