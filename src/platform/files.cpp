#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

int DosErrorFor(int err) {
  switch (err) {
    case ENOENT: return 53;
    case ENOTDIR: return 76;
    case ENOSPC:
    case EDQUOT: return 61;
    case EACCES:
    case EPERM:
    case EROFS: return 70;
    case EMFILE:
    case ENFILE: return 67;
    case EIO: return 57;
    default: return 75;
  }
}

[[noreturn]] void Fail(int err, const std::string& path) {
  throw RuntimeFailure{DosErrorFor(err), 0, path + ": " + std::strerror(err)};
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

constexpr int kCtrlZ = 0x1A;  // DOS end-of-text marker

// The errno a test makes this call of ReplaceFile fail with, 0 for none.
int Injected(const char* call) {
  return testhooks::beforeReplaceStep ? testhooks::beforeReplaceStep(call) : 0;
}

}  // namespace

int (*testhooks::beforeReplaceStep)(const char*) = nullptr;

TextReader::TextReader(const std::string& hostPath) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) Fail(errno, hostPath);
  if (!S_ISREG(st.st_mode)) Fail(S_ISDIR(st.st_mode) ? EACCES : EINVAL, hostPath);
  fd_ = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) Fail(errno ? errno : EACCES, hostPath);
  buf_.reset(new char[kBuffer]);
  size_ = st.st_size;
}

TextReader::TextReader(TextReader&& other) noexcept
    : fd_(other.fd_), buf_(std::move(other.buf_)), pos_(other.pos_), end_(other.end_),
      eof_(other.eof_), lineNumber_(other.lineNumber_), size_(other.size_) {
  other.fd_ = -1;
}

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

int TextReader::Peek() {
  if (pos_ < end_) return static_cast<unsigned char>(buf_[pos_]);
  while (!eof_) {
    ssize_t n = ::read(fd_, buf_.get(), kBuffer);
    if (n > 0) {
      pos_ = 0;
      end_ = static_cast<size_t>(n);
      return static_cast<unsigned char>(buf_[0]);
    }
    if (n < 0 && errno == EINTR) continue;
    eof_ = true;  // the end, or a read error: the text stops here either way
  }
  return -1;
}

bool TextReader::AtEnd() {
  int c = Peek();
  return c < 0 || c == kCtrlZ;
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (AtEnd()) return false;
  for (;;) {
    int c = Peek();
    if (c < 0 || c == kCtrlZ) break;  // Ctrl+Z stays: the text ends there for good
    ++pos_;
    if (c == '\n') break;
    if (c == '\r') {
      if (Peek() == '\n') ++pos_;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  ++lineNumber_;
  return true;
}

std::string TextReader::Line() {
  std::string line;
  if (!ReadLine(line)) throw RuntimeFailure{62, lineNumber_ + 1, "input past end"};
  return line;
}

void EachDirectoryEntry(const std::string& dir,
                        const std::function<bool(const std::string& name)>& visit) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!visit(name)) break;
  }
  ::closedir(listing);
}

bool EntryExists(const std::string& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0;
}

bool FileMissing(const std::string& hostPath) {
  if (hostPath.empty()) return true;
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return true;
  // A directory, device or unreadable file cannot be shown either.
  return !S_ISREG(st.st_mode) || ::access(hostPath.c_str(), R_OK) != 0;
}

int64_t FileSize(const std::string& hostPath) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return -1;
  return st.st_size;
}

std::string ReadAll(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(errno, hostPath);
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      Fail(e, hostPath);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void ReplaceFile(const std::string& hostPath, const std::string& bytes) {
  auto slash = hostPath.rfind('/');
  std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash);
  std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  std::string tmp = dir + "/." + base + ".XXXXXX";
  int fd = -1;
  if (int e = Injected("mkstemp")) errno = e;
  else fd = ::mkstemp(tmp.data());
  if (fd < 0) Fail(errno, hostPath);
  struct stat st {};
  mode_t mode = 0644;
  if (::stat(hostPath.c_str(), &st) == 0) mode = st.st_mode & 07777;
  int err = Injected("write");
  if (!err && !WriteAll(fd, bytes.data(), bytes.size())) err = errno;
  if (!err) err = Injected("fchmod");
  if (!err && ::fchmod(fd, mode) != 0) err = errno;
  if (!err) err = Injected("fsync");
  if (!err && ::fsync(fd) != 0) err = errno;
  if (!err) err = Injected("close");
  if (::close(fd) != 0 && !err) err = errno;
  if (!err) err = Injected("rename");
  if (!err && ::rename(tmp.c_str(), hostPath.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    Fail(err, hostPath);
  }
  // The rename itself survives a power loss only once the directory is on disk.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void PatchFile(const std::string& hostPath, int64_t offset, const std::string& bytes) {
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Fail(errno, hostPath);
  int err = 0;
  const char* p = bytes.data();
  size_t n = bytes.size();
  off_t at = static_cast<off_t>(offset);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += w;
    at += w;
    n -= static_cast<size_t>(w);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) Fail(err, hostPath);
}

void AppendFile(const std::string& hostPath, const std::string& bytes) {
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) Fail(errno, hostPath);
  int err = 0;
  if (!WriteAll(fd, bytes.data(), bytes.size())) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) Fail(err, hostPath);
}

}  // namespace platform
