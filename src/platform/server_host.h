// What the door server needs of the system around one rlogin connection:
// its peer, its line until the login is in, node locks, the system's
// crypt(3), a note for the sysop, and the door's platform on the line once
// the call is taken. The real backend's is on Linux; tests give their own.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "pc/rlogin_framing.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/options.h"
#include "platform/platform.h"
#include "platform/rlogin_login.h"

namespace platform {

class ServerHost {
 public:
  virtual ~ServerHost() = default;
  virtual Clock& Time() = 0;
  virtual Files& Disk() = 0;
  // A path of the server's file (DOS or host form) as a host path: the
  // drive map, the working directory, names matched without regard to case.
  virtual std::string HostPath(const std::string& path) = 0;
  // The connection's peer, numeric; empty when it is no network connection.
  virtual std::string PeerAddress() = 0;
  // Opens the caller's line with rlogin framing, a UTF-8 terminal's layer
  // inside it when `utf8`, and waits up to `seconds` for the client's login.
  // A line that cannot be opened: Refused, with *why.
  virtual LoginWait AwaitLogin(double seconds, bool utf8, std::string* why) = 0;
  // The line's rlogin framing: the login once complete, or what was wrong.
  virtual pc::RloginFraming& Framing() = 0;
  // A refused caller's one line; then the connection is closed.
  virtual void Refuse(std::string_view line) = 0;
  // Takes the lock of the file `path` (made when missing) without waiting:
  // 0 and *handle, EWOULDBLOCK while another process holds it, or the error
  // number. The lock goes however the process ends.
  virtual int Lock(const std::string& path, int* handle) = 0;
  virtual void Unlock(int handle) = 0;
  // One crypt(3) of `secret` with `setting` (a hash of the same kind):
  // false when the system's crypt makes nothing of it.
  virtual bool Crypt(const std::string& secret, const std::string& setting, std::string* hash) = 0;
  // A line for the sysop: standard error, unless that is the caller's line.
  virtual void Note(const std::string& line) = 0;
  // The door's platform on the caller's line; null, and *why, when it
  // cannot be made.
  virtual std::unique_ptr<Platform> StartCall(const Options& doorOptions, std::string* why) = 0;
};

}  // namespace platform
