// Files on the host file system, as the door's DOS services use them.
// Failures are RuntimeFailure with the matching DOS error number.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime_failure.h"

namespace platform {

// Streams a text file line by line: lines end at CR LF, a lone LF or a lone
// CR; a last line without an end counts. Never loads the file whole.
class TextReader {
 public:
  explicit TextReader(const std::string& hostPath);  // 53 when missing, 75 when unreadable
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&&) = delete;
  ~TextReader();
  bool ReadLine(std::string& line);  // false at the end of the file
  // ReadLine that fails with 62 "Input Past End" at the end of the file.
  std::string Line();
  bool AtEnd();
  int LineNumber() const { return lineNumber_; }
  int64_t Size() const { return size_; }

 private:
  int Peek();  // the next byte, -1 at the end (or a read error)
  // Read through a small buffer of its own: no iostreams, whose locale set-up
  // every start of the door would pay for.
  static constexpr size_t kBuffer = 4096;
  int fd_ = -1;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  int lineNumber_ = 0;
  int64_t size_ = 0;
};

// Calls `visit` with the name of each entry of the directory but "." and
// "..", in the directory's order, until it returns false. Nothing when the
// directory cannot be read.
void EachDirectoryEntry(const std::string& dir,
                        const std::function<bool(const std::string& name)>& visit);

// The directory holds an entry of exactly this name (a dangling link too).
bool EntryExists(const std::string& hostPath);

// True when the name is empty or names nothing that is a readable file.
bool FileMissing(const std::string& hostPath);
int64_t FileSize(const std::string& hostPath);  // -1 when missing
std::string ReadAll(const std::string& hostPath);  // 53 when missing
// Replaces the file: new text written beside it, flushed, renamed over it,
// keeping its mode. The old file stays whole when anything fails.
void ReplaceFile(const std::string& hostPath, const std::string& bytes);
// Writes bytes at an offset without shortening the file.
void PatchFile(const std::string& hostPath, int64_t offset, const std::string& bytes);
void AppendFile(const std::string& hostPath, const std::string& bytes);

namespace testhooks {
// For the write-back's fault tests: called before each system call of
// ReplaceFile with its name ("mkstemp", "write", "fchmod", "fsync", "close",
// "rename"); a non-zero result fails that call with it as errno. Null, and
// never set, outside tests.
extern int (*beforeReplaceStep)(const char* call);
}  // namespace testhooks

}  // namespace platform
