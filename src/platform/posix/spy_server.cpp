#include "platform/posix/spy_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/real_signals.h"

namespace platform {

namespace {

// Keys the door has not taken yet; past this the spy's keys wait in the
// socket until it has.
constexpr std::size_t kMaxKeys = 256;

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Address(const std::string& path, sockaddr_un* addr) {
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// One try to say why, then the door hangs up.
void Goodbye(int fd, const std::string& bytes) {
  (void)!send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
}

bool IsShellKey(const pc::PcKey& k) { return k.ascii == 0 && k.scan == pc::scan::F5; }

}  // namespace

std::unique_ptr<SpyServer> SpyServer::Open(const std::string& path, const pc::PcScreen& screen,
                                           std::string* why, long owner) {
  auto fail = [&](const std::string& what) {
    if (why) *why = path + ": " + what;
    return nullptr;
  };
  sockaddr_un addr;
  if (!Address(path, &addr)) return fail("not a usable socket name (too long or empty)");

  // Whoever may write the directory could put a socket of theirs in our
  // place, or remove ours.
  std::string dir = DirectoryOf(path);
  struct stat ds {};
  if (stat(dir.c_str(), &ds) != 0) return fail(dir + ": " + std::strerror(errno));
  if (!S_ISDIR(ds.st_mode)) return fail(dir + " is not a directory");
  if (ds.st_uid != geteuid()) return fail("the directory " + dir + " is not the door user's own");
  if (ds.st_mode & (S_IWGRP | S_IWOTH))
    return fail("the directory " + dir + " may be written by other users");

  struct stat ps {};
  if (lstat(path.c_str(), &ps) == 0) {
    if (!S_ISSOCK(ps.st_mode)) return fail("exists and is not a socket");
    // A door that ended without tidying up leaves its socket; a live one answers.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return fail(std::strerror(errno));
    int r = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int err = errno;
    close(probe);
    if (r == 0) return fail("another door serves its console there");
    if (err != ECONNREFUSED) return fail(std::strerror(err));
    if (unlink(path.c_str()) != 0) return fail(std::strerror(errno));
  }

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::strerror(errno));
  mode_t old = umask(0177);  // the socket is made 0600, never wider for a moment
  int r = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int err = errno;
  umask(old);
  if (r != 0) {
    close(fd);
    return fail(std::strerror(err));
  }
  struct stat made {};
  if (chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0 || lstat(path.c_str(), &made) != 0) {
    err = errno;
    unlink(path.c_str());
    close(fd);
    return fail(std::strerror(err));
  }
  std::unique_ptr<SpyServer> s(new SpyServer(screen));
  s->path_ = path;
  s->listen_ = fd;
  s->ino_ = made.st_ino;
  s->dev_ = made.st_dev;
  s->owner_ = owner < 0 ? geteuid() : static_cast<unsigned long>(owner);
  return s;
}

SpyServer::~SpyServer() { Close(); }

void SpyServer::Close() {
  Detach();
  if (listen_ < 0) return;
  close(listen_);
  listen_ = -1;
  // Only our own: another door may have taken the name since.
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_ino == ino_ && st.st_dev == dev_)
    unlink(path_.c_str());
}

short SpyServer::ClientEvents(bool keys) const {
  short events = 0;
  if (keys && keys_.size() < kMaxKeys) events |= POLLIN;
  if (!out_.Empty()) events |= POLLOUT;
  return events;
}

void SpyServer::OnListen() {
  for (;;) {
    int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    bool allowed = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                   (cred.uid == owner_ || cred.uid == 0);
    if (!allowed) {
      Goodbye(fd, spy::Encode(spy::Refused{"this door's console belongs to another user"}));
      continue;
    }
    spy::Info info;
    info.call = call_;
    if (client_ >= 0) {
      Goodbye(fd, spy::Encode(info) + spy::Encode(spy::Refused{"another sysop is watching this door"}));
      continue;
    }
    client_ = fd;
    in_ = spy::Decoder();
    out_ = spy::Outbox();
    shellEnded_.reset();
    out_.Add(info);
    out_.OfferScreen(screen_);
    Flush();
  }
}

void SpyServer::OnClient(short revents) {
  if (client_ < 0) return;
  if (revents & POLLIN) Read();
  if (client_ >= 0 && (revents & POLLOUT)) Flush();
  if (client_ >= 0 && (revents & (POLLHUP | POLLERR | POLLNVAL))) Detach();
}

void SpyServer::Publish() {
  if (client_ < 0) return;
  out_.OfferScreen(screen_);
  Flush();
}

void SpyServer::Flush() {
  while (client_ >= 0 && !out_.Empty()) {
    std::string_view p = out_.Pending();
    ssize_t n = send(client_, p.data(), p.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      out_.Written(static_cast<std::size_t>(n));
      if (out_.Empty()) out_.OfferScreen(screen_);  // the newest, if it changed meanwhile
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Detach();
  }
}

void SpyServer::Read() {
  char buf[4096];
  while (client_ >= 0) {
    ssize_t n = read(client_, buf, sizeof buf);
    if (n > 0) {
      in_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
      while (auto m = in_.Next()) Take(std::move(*m));
      if (in_.Broken()) Detach();
      if (static_cast<std::size_t>(n) < sizeof buf || keys_.size() >= kMaxKeys) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Detach();
    return;
  }
}

void SpyServer::Take(spy::Message m) {
  if (auto* k = std::get_if<pc::PcKey>(&m)) {
    // Backpressure keeps this short; a spy that types on while its shell
    // runs loses what exceeds it.
    if (keys_.size() < 2 * kMaxKeys) keys_.push_back(*k);
  } else if (auto* e = std::get_if<spy::ShellEnded>(&m)) {
    shellEnded_ = *e;
  } else {
    Detach();  // door messages from a spy: not a spy of ours
  }
}

void SpyServer::Detach() {
  if (client_ < 0) return;
  close(client_);
  client_ = -1;
  in_ = spy::Decoder();
  out_ = spy::Outbox();
}

std::optional<pc::PcKey> SpyServer::NextKey() {
  if (keys_.empty() && client_ >= 0) Read();
  if (keys_.empty()) return std::nullopt;
  pc::PcKey k = keys_.front();
  keys_.pop_front();
  return k;
}

int SpyServer::RunShell(const std::string& directory, std::string* why) {
  if (client_ < 0) return 128 + SIGHUP;
  shellEnded_.reset();
  out_.Add(spy::RunShell{directory});
  Flush();
  // As with a shell of the door's own, the BBS insisting (SIGTERM) ends the
  // wait, a hang-up does not; the spy's shell is the spy's to end.
  const unsigned terminates = signals::Terminates();
  while (client_ >= 0 && !shellEnded_ && signals::Terminates() == terminates) {
    pollfd fds[2] = {{client_, static_cast<short>(POLLIN | ClientEvents(false)), 0},
                     {signals::WakeFd(), POLLIN, 0}};
    int r = poll(fds, 2, -1);  // no deadline: the door waits for a shell as long as it runs
    if (r < 0) continue;
    if (fds[1].revents) signals::DrainWake();
    if (fds[0].revents) OnClient(fds[0].revents);
  }
  out_.Redraw();
  if (!shellEnded_) return client_ < 0 ? 128 + SIGHUP : 128 + SIGTERM;
  int status = shellEnded_->status;
  if (status == -1 && why) *why = shellEnded_->why;
  shellEnded_.reset();
  return status;
}

std::optional<pc::PcKey> SysopKeyboard::Poll() {
  if (!kept_.empty()) {
    pc::PcKey k = kept_.front();
    kept_.pop_front();
    return k;
  }
  return PollTyped();
}

std::optional<pc::PcKey> SysopKeyboard::PollTyped() {
  if (auto k = local_.Poll()) {
    if (IsShellKey(*k)) shellFromSpy_ = false;
    return k;
  }
  if (spy_ == nullptr) return std::nullopt;
  auto k = spy_->NextKey();
  if (k && IsShellKey(*k)) shellFromSpy_ = true;
  return k;
}

}  // namespace platform
