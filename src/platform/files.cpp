#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

namespace {

constexpr char kCtrlZ = 0x1A;  // DOS end-of-text marker
constexpr size_t kChunk = 8192;
// One write within this much from the start of a file is done whole or not
// at all, whatever kills the process: the kernel copies it as one page.
constexpr int64_t kOnePage = 4096;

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

[[noreturn]] void Fail(Files& files, int err, const std::string& path) {
  int number = DosErrorFor(err);
  // A directory missing on the way is a path not found, not a file.
  Files::Info dir;
  if (err == ENOENT && (files.Stat(DirOf(path), &dir) != 0 || !dir.directory)) number = 76;
  throw RuntimeFailure{number, 0, path + ": " + std::generic_category().message(err)};
}

// The file the path names, links followed; the path itself when it names
// nothing yet.
std::string Target(Files& files, const std::string& hostPath) {
  std::string real;
  int err = files.Resolve(hostPath, &real);
  if (err == ENOENT) return hostPath;
  if (err) Fail(files, err, hostPath);
  return real;
}

std::string ReplacementPrefix(const std::string& target) {
  return DirOf(target) + "/." + BaseOf(target) + ".kestrel-";
}

// A replace's private directory with whatever it still holds; anything
// else in its place (a link) goes itself, never what it leads to.
void RemoveReplacement(Files& files, const std::string& path) {
  if (files.EmptyDirectory(path) != 0) {
    files.Remove(path);
    return;
  }
  files.RemoveDirectory(path);
}

// Nothing new can be made beside the file. Each step is one write that
// leaves the file, read as a DOS text, either old or new throughout: a
// longer text first gets its room as Ctrl-Z after the old one (a full disk
// fails there), a shorter one is written with Ctrl-Z over the rest of the
// old one before the file is cut to length.
void RewriteInPlace(Files& files, const std::string& target, const std::string& hostPath,
                    const std::string& bytes, int refusal) {
  Files::Info old;
  int err = files.Stat(target, &old);
  if (err) Fail(files, err, hostPath);
  const int64_t oldSize = old.size, newSize = static_cast<int64_t>(bytes.size());
  // Past a page a kill can leave the file half old and half new.
  if (oldSize > kOnePage || newSize > kOnePage) {
    throw RuntimeFailure{DosErrorFor(refusal), 0,
                         hostPath + ": " + std::generic_category().message(refusal) +
                             " (nothing may be made beside it, and " +
                             std::to_string(oldSize > newSize ? oldSize : newSize) +
                             " bytes are too many to rewrite in place)"};
  }
  Files::Handle h = -1;
  err = files.Open(target, Files::Access::Write, &h);
  if (err) Fail(files, err, hostPath);
  if (!err && newSize > oldSize) {
    err = files.WriteAt(h, oldSize, std::string(static_cast<size_t>(newSize - oldSize), kCtrlZ));
    if (!err) err = files.WriteAt(h, 0, bytes);
    if (err) files.Truncate(h, oldSize);
  } else if (!err) {
    err = files.WriteAt(h, 0, bytes + std::string(static_cast<size_t>(oldSize - newSize), kCtrlZ));
    if (!err && newSize < oldSize) err = files.Truncate(h, newSize);
  }
  if (!err) err = files.Flush(h);
  int closed = files.Close(h);
  if (!err) err = closed;
  if (err) Fail(files, err, hostPath);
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
      capacity_(other.capacity_),
      pos_(other.pos_),
      end_(other.end_),
      ended_(other.ended_),
      lineNumber_(other.lineNumber_),
      size_(other.size_) {}

TextReader::~TextReader() {
  if (handle_ >= 0) files_->Close(handle_);
}

int TextReader::Peek() {
  if (pos_ < end_) return static_cast<unsigned char>(buffer_[pos_]);
  if (ended_) return -1;
  // A small file gets a buffer its size, so reading a drop file or a
  // configuration leaves no 8 KiB hole in the heap; one read still finds
  // the end.
  if (!buffer_) {
    capacity_ = static_cast<size_t>(std::clamp<int64_t>(size_ + 1, 64, kChunk));
    buffer_.reset(new char[capacity_]);
  }
  size_t got = 0;
  if (int err = files_->Read(handle_, buffer_.get(), capacity_, &got)) Fail(*files_, err, path_);
  end_ = got;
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
  const bool piece = cut_;
  cut_ = false;
  for (;;) {
    int c = Peek();
    if (c < 0 || c == kCtrlZ) break;
    if (c != '\n' && c != '\r' && line.size() == kLongestLine) {
      cut_ = true;  // the rest is the next piece
      break;
    }
    ++pos_;
    if (c == '\n') break;
    if (c == '\r') {
      if (Peek() == '\n') ++pos_;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!piece) ++lineNumber_;
  return true;
}

std::string TextReader::Line() {
  std::string line;
  if (!ReadLine(line)) throw RuntimeFailure{62, lineNumber_ + 1, "input past end"};
  if (cut_) throw LineTooLong(path_, lineNumber_);
  return line;
}

RuntimeFailure LineTooLong(const std::string& path, int line) {
  return RuntimeFailure{15, line,
                        path + ": a line longer than " + std::to_string(TextReader::kLongestLine) +
                            " characters"};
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
  std::unique_ptr<char[]> buf(new char[kChunk]);  // on the stack it would stay the door's
  for (;;) {
    size_t got = 0;
    if (int err = files.Read(h, buf.get(), kChunk, &got)) {
      files.Close(h);
      Fail(files, err, hostPath);
    }
    if (got == 0) break;
    out.append(buf.get(), got);
  }
  files.Close(h);
  return out;
}

void ReplaceFile(Files& files, const std::string& hostPath, const std::string& bytes) {
  const std::string target = Target(files, hostPath);
  Files::Info old;
  unsigned mode = files.Stat(target, &old) == 0 ? old.mode : 0644;
  // The caller's record, password included, is never readable by others
  // before it is the drop file: only the door's user may enter the directory.
  // Its name no one can foresee, so that no one can have taken it first.
  std::string work;
  int err = files.MakeUniqueDirectory(
      ReplacementPrefix(target) + std::to_string(files.ProcessId()) + "-", &work);
  if (err == EACCES || err == EPERM || err == EEXIST)
    return RewriteInPlace(files, target, hostPath, bytes, err == EEXIST ? EACCES : err);
  if (err) Fail(files, err, hostPath);
  const std::string temp = work + "/" + BaseOf(target);
  Files::Handle h = -1;
  err = files.Create(temp, &h);
  if (!err) {
    err = files.SetMode(h, mode);
    if (!err) err = files.Write(h, bytes);
    // On the disk before the rename, or a power loss can bring back an empty file.
    if (!err) err = files.Flush(h);
    int closed = files.Close(h);
    if (!err) err = closed;
  }
  bool renameRefused = false;
  if (!err) {
    err = files.Rename(temp, target);
    // A sticky directory lets only the file's owner replace it.
    renameRefused = err == EACCES || err == EPERM;
  }
  if (err) RemoveReplacement(files, work);
  if (renameRefused) return RewriteInPlace(files, target, hostPath, bytes, err);
  if (err) Fail(files, err, hostPath);
  // The rename itself survives a power loss only once the directory is on disk.
  files.FlushDirectory(DirOf(target));
  files.RemoveDirectory(work);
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

void RemoveStaleReplacements(Files& files, const std::string& hostPath) {
  std::string target;
  if (files.Resolve(hostPath, &target) != 0) target = hostPath;
  const std::string prefix = ReplacementPrefix(target);
  const std::string dir = DirOf(target), namePrefix = BaseOf(prefix);
  std::vector<std::string> names;
  if (files.List(dir, namePrefix, &names) != 0) return;
  for (const std::string& name : names) {
    // The process id, then "-" and the part no one could foresee.
    std::string rest = name.substr(namePrefix.size());
    std::string digits = rest.substr(0, rest.find('-'));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (files.ProcessAlive(std::stoi(digits))) continue;
    RemoveReplacement(files, dir + "/" + name);
  }
}

}  // namespace platform
