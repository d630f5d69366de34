#include "platform/posix/real_server_host.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "pc/rounding.h"
#include "pc/utf8_terminal.h"
#include "platform/dospath.h"
#include "platform/posix/real_files.h"
#include "platform/posix/real_line.h"
#include "platform/posix/real_platform.h"
#include "platform/posix/server_system.h"

namespace platform {

namespace {

constexpr double kLingerSeconds = 2;

// libcrypt's crypt_rn, loaded the first time a BBS's secret is looked at:
// a door that serves no rlogin call never maps libcrypt. Null when it
// cannot be had, and then no hash can be checked.
using CryptFunction = char* (*)(const char*, const char*, void*, int);
CryptFunction LoadCrypt() {
  static const CryptFunction crypt = [] {
    void* lib = dlopen("libcrypt.so.1", RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<CryptFunction>(dlsym(lib, "crypt_rn")) : nullptr;
  }();
  return crypt;
}

class RealServerHost : public RealServerSystem<ServerHost> {
 public:
  using RealServerSystem::RealServerSystem;

  LoginWait AwaitLogin(double seconds, bool utf8, std::string* why) override {
    line_ = std::make_unique<StreamLine>(fdIn_, fdOut_);
    if (utf8) {
      line_->AddCodec(std::make_unique<pc::Utf8Terminal>());
      line_->SetCharset(LineTerminal::Charset::Utf8);
    }
    auto owned = std::make_unique<pc::RloginFraming>();
    framing_ = owned.get();
    line_->AddCodec(std::move(owned));
    if (!line_->Open(0, 0, 8, 0, 0, 0, why)) return LoginWait::Refused;
    StreamLine* raw = line_.get();
    return AwaitRloginLogin(*clock_, *line_, *framing_, seconds, [&](double deadline) {
      int fd = raw->WatchFd();
      double left = std::min(deadline - clock_->Now(), 60.0);
      if (fd < 0 || left <= 0) return;
      pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
      poll(&p, 1, static_cast<int>(pc::Ceil(left * 1000)));
    });
  }

  pc::RloginFraming& Framing() override { return framing_ ? *framing_ : none_; }

  // Our side is closed after the line and what the caller still sends is
  // read for a moment, so that unread bytes do not make the kernel reset
  // the connection and lose the line on its way.
  void Refuse(std::string_view text) override {
    if (line_) line_->Drain();  // the login's NUL, where it was answered
    (void)!write(fdOut_, text.data(), text.size());
    shutdown(fdOut_, SHUT_WR);
    double end = clock_->Now() + kLingerSeconds;
    char buf[512];
    for (;;) {
      double left = end - clock_->Now();
      if (left <= 0) break;
      pollfd p{fdIn_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(pc::Ceil(left * 1000))) <= 0) break;
      if (read(fdIn_, buf, sizeof buf) <= 0) break;
    }
  }

  bool Crypt(const std::string& secret, const std::string& setting, std::string* hash) override {
    CryptFunction crypt = LoadCrypt();
    if (crypt == nullptr) return false;
    auto data = std::make_unique<crypt_data>();
    const char* made = crypt(secret.c_str(), setting.c_str(), data.get(), sizeof *data);
    if (made) hash->assign(made);
    explicit_bzero(data.get(), sizeof *data);
    return made != nullptr;
  }

  std::unique_ptr<Platform> StartCall(const Options& doorOptions, std::string* why) override {
    // The window-size request of RFC 1282, as rlogind sends it: a client
    // that takes it reports its window from then on, and the framing keeps
    // those reports out of the caller's keys (the door draws 80 columns
    // whatever they say). Urgent data exists only on TCP; elsewhere this
    // fails quietly.
    (void)send(fdOut_, "\x80", 1, MSG_OOB | MSG_NOSIGNAL);
    return StartServedCall(doorOptions, std::move(line_), why);
  }

 private:
  std::unique_ptr<StreamLine> line_;
  pc::RloginFraming* framing_ = nullptr;
  pc::RloginFraming none_;  // before any line: no login
};

}  // namespace

std::unique_ptr<ServerHost> MakeRealServerHost(const Options& options) {
  return std::make_unique<RealServerHost>(options);
}

}  // namespace platform
