#include "platform/files.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

namespace {

constexpr char kCtrlZ = 0x1A;  // DOS end-of-text marker
constexpr size_t kChunk = 8192;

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

std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Fail(Files& /*files*/, int err, const std::string& path) {
  throw RuntimeFailure{DosErrorFor(err), 0, path + ": " + std::generic_category().message(err)};
}

}  // namespace

TextReader::TextReader(Files& files, const std::string& hostPath)
    : files_(&files), path_(hostPath) {
  Files::Info info;
  if (int err = files.Stat(hostPath, &info)) Fail(files, err, hostPath);
  if (!info.regular) Fail(files, info.directory ? EACCES : EINVAL, hostPath);
  if (int err = files.Open(hostPath, Files::Access::Read, &handle_)) Fail(files, err, hostPath);
  size_ = info.size;
}

TextReader::TextReader(TextReader&& other) noexcept
    : files_(other.files_),
      handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      ended_(other.ended_),
      lineNumber_(other.lineNumber_),
      size_(other.size_) {}

TextReader::~TextReader() {
  if (handle_ >= 0) files_->Close(handle_);
}

int TextReader::Peek() {
  if (pos_ < buffer_.size()) return static_cast<unsigned char>(buffer_[pos_]);
  if (ended_) return -1;
  buffer_.resize(kChunk);
  size_t got = 0;
  if (int err = files_->Read(handle_, buffer_.data(), kChunk, &got)) Fail(*files_, err, path_);
  buffer_.resize(got);
  pos_ = 0;
  if (got == 0) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(buffer_[0]);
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
    if (c < 0 || c == kCtrlZ) break;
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

bool FileMissing(Files& files, const std::string& hostPath) {
  if (hostPath.empty()) return true;
  Files::Info info;
  if (files.Stat(hostPath, &info) != 0) return true;
  // A directory, device or unreadable file cannot be shown either.
  return !info.regular || !info.readable;
}

int64_t FileSize(Files& files, const std::string& hostPath) {
  Files::Info info;
  if (files.Stat(hostPath, &info) != 0) return -1;
  return info.size;
}

std::string ReadAll(Files& files, const std::string& hostPath) {
  Files::Handle h = -1;
  if (int err = files.Open(hostPath, Files::Access::Read, &h)) Fail(files, err, hostPath);
  std::string out;
  char buf[kChunk];
  for (;;) {
    size_t got = 0;
    if (int err = files.Read(h, buf, sizeof buf, &got)) {
      files.Close(h);
      Fail(files, err, hostPath);
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  files.Close(h);
  return out;
}

void ReplaceFile(Files& files, const std::string& hostPath, const std::string& bytes) {
  Files::Info old;
  unsigned mode = files.Stat(hostPath, &old) == 0 ? old.mode : 0644;
  const std::string temp = DirOf(hostPath) + "/." + BaseOf(hostPath) + "." +
                           std::to_string(files.ProcessId());
  Files::Handle h = -1;
  int err = files.Create(temp, &h);
  if (err == EEXIST) {  // a dead door's that had this process id
    files.Remove(temp);
    err = files.Create(temp, &h);
  }
  if (err) Fail(files, err, hostPath);
  err = files.Write(h, bytes);
  if (!err) err = files.SetMode(h, mode);
  // On the disk before the rename, or a power loss can bring back an empty file.
  if (!err) err = files.Flush(h);
  int closed = files.Close(h);
  if (!err) err = closed;
  if (!err) err = files.Rename(temp, hostPath);
  if (err) {
    files.Remove(temp);
    Fail(files, err, hostPath);
  }
  // The rename itself survives a power loss only once the directory is on disk.
  files.FlushDirectory(DirOf(hostPath));
}

void PatchFile(Files& files, const std::string& hostPath, int64_t offset, const std::string& bytes) {
  Files::Handle h = -1;
  if (int err = files.Open(hostPath, Files::Access::Write, &h)) Fail(files, err, hostPath);
  int err = files.WriteAt(h, offset, bytes);
  if (!err) err = files.Flush(h);
  int closed = files.Close(h);
  if (!err) err = closed;
  if (err) Fail(files, err, hostPath);
}

void AppendFile(Files& files, const std::string& hostPath, const std::string& bytes) {
  Files::Handle h = -1;
  if (int err = files.Open(hostPath, Files::Access::Append, &h)) Fail(files, err, hostPath);
  int err = files.Write(h, bytes);
  int closed = files.Close(h);
  if (!err) err = closed;
  if (err) Fail(files, err, hostPath);
}

}  // namespace platform
