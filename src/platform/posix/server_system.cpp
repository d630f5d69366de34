/*
 * Small wrappers over POSIX calls that report failure as a plain value: a dot, false, an empty
 * string or an errno. A node lock belongs to the open descriptor LockFile hands back, so closing
 * it is all UnlockFile does.
 */
#include "platform/posix/server_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::string WorkingDirectory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : ".";
}

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // Inode numbers repeat across file systems, so the device must match too.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string PeerOf(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  char text[INET6_ADDRSTRLEN] = "";
  if (ss.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr;
    // The IPv4 address fills the last 4 of the 16 bytes, hence offset 12.
    if (IN6_IS_ADDR_V4MAPPED(&a)) inet_ntop(AF_INET, a.s6_addr + 12, text, sizeof text);
    else inet_ntop(AF_INET6, &a, text, sizeof text);
  }
  return text;
}

int LockFile(const std::string& path, int* handle) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    *handle = fd;
    return 0;
  }
  // Kept before close, which may overwrite errno.
  int e = errno;
  close(fd);
  return e == EWOULDBLOCK ? EWOULDBLOCK : e;
}

void UnlockFile(int handle) { close(handle); }

void WriteNoteLine(const std::string& line) {
  // Joined first, so the text and its newline go out in a single write.
  std::string text = line + "\n";
  (void)!write(2, text.data(), text.size());
}

}  // namespace platform
