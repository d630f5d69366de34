#include "platform/posix/real_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {
int Result(int rc) { return rc == 0 ? 0 : errno; }
}  // namespace

int RealFiles::Stat(const std::string& path, Info* info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  info->regular = S_ISREG(st.st_mode);
  info->directory = S_ISDIR(st.st_mode);
  info->readable = ::access(path.c_str(), R_OK) == 0;
  info->size = st.st_size;
  info->mode = st.st_mode & 07777;
  return 0;
}

namespace {

// The name the kernel keeps for an open descriptor; false where /proc is
// not mounted.
bool DescriptorPath(int fd, std::string* real) {
  // On the stack, so that only the answer is the heap's.
  char link[32] = "/proc/self/fd/";
  *std::to_chars(link + 14, link + sizeof link - 1, fd).ptr = '\0';
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target);
  if (n < 0 || static_cast<size_t>(n) >= sizeof target) return false;
  real->assign(target, static_cast<size_t>(n));
  return true;
}

}  // namespace

// realpath keeps three 1 kB buffers on the stack even when it allocates its
// answer: the path is opened (not read) and the kernel names what it found.
int RealFiles::Resolve(const std::string& path, std::string* real) {
  int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return errno;
  bool named = DescriptorPath(fd, real);
  ::close(fd);
  if (named) return 0;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  *real = resolved;
  std::free(resolved);
  return 0;
}

int RealFiles::Open(const std::string& path, Access how, Handle* h) {
  int flags = O_CLOEXEC;
  switch (how) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::Write: flags |= O_WRONLY; break;
    case Access::Append: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return errno;
  *h = fd;
  return 0;
}

int RealFiles::Create(const std::string& path, Handle* h) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  *h = fd;
  return 0;
}

int RealFiles::Read(Handle h, char* buf, size_t size, size_t* got) {
  for (;;) {
    ssize_t n = ::read(h, buf, size);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int RealFiles::Write(Handle h, std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(h, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int RealFiles::WriteAt(Handle h, int64_t offset, std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  off_t at = static_cast<off_t>(offset);
  while (n > 0) {
    ssize_t w = ::pwrite(h, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int RealFiles::Truncate(Handle h, int64_t size) {
  return Result(::ftruncate(h, static_cast<off_t>(size)));
}

int RealFiles::SetMode(Handle h, unsigned mode) {
  return Result(::fchmod(h, static_cast<mode_t>(mode)));
}

int RealFiles::Flush(Handle h) { return Result(::fsync(h)); }

int RealFiles::Close(Handle h) { return Result(::close(h)); }

int RealFiles::Rename(const std::string& from, const std::string& to) {
  return Result(::rename(from.c_str(), to.c_str()));
}

int RealFiles::Remove(const std::string& path) { return Result(::unlink(path.c_str())); }

int RealFiles::MakeDirectory(const std::string& path) {
  return Result(::mkdir(path.c_str(), 0700));
}

int RealFiles::MakeUniqueDirectory(const std::string& prefix, std::string* made) {
  std::string name = prefix + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return errno;  // mode 0700
  *made = name;
  return 0;
}

int RealFiles::RemoveDirectory(const std::string& path) { return Result(::rmdir(path.c_str())); }

namespace {

// A directory's names but "." and "..", those starting with `prefix`.
// getdents64 into a buffer on the stack: readdir's is 32 KiB on the heap,
// and a page of the heap once touched stays the door's for the whole call
// (the stack below a wait is handed back).
int ReadNames(int fd, std::string_view prefix, std::vector<std::string>* names) {
  alignas(dirent64) char buf[2048];
  names->clear();
  for (;;) {
    ssize_t n = ::getdents64(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : 0;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      std::string_view name = e->d_name;
      if (name != "." && name != ".." && name.starts_with(prefix)) names->emplace_back(name);
      at += e->d_reclen;
    }
  }
}

}  // namespace

int RealFiles::EmptyDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  // Read as List reads, then each entry removed through this descriptor.
  std::vector<std::string> names;
  int err = ReadNames(fd, "", &names);
  for (const std::string& name : names)
    if (::unlinkat(fd, name.c_str(), 0) != 0 && err == 0) err = errno;
  ::close(fd);
  return err;
}

int RealFiles::FlushDirectory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = Result(::fsync(fd));
  ::close(fd);
  return err;
}

int RealFiles::List(const std::string& dir, std::string_view prefix,
                    std::vector<std::string>* names) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ReadNames(fd, prefix, names);
  ::close(fd);
  return err;
}

bool EntryNamedOnDisk(const std::string& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0;
}

int RealFiles::ProcessId() { return static_cast<int>(::getpid()); }

bool RealFiles::ProcessAlive(int pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace platform
