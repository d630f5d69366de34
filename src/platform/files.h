// The door's files: a few primitive calls of DOS (`Files`), which the real
// backend makes on the host file system and the simulated one can fail one
// by one, and the operations the door uses, built once on top of them.
// The operations fail with RuntimeFailure and the matching DOS error number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_failure.h"

namespace platform {

// Every primitive returns 0, or the <cerrno> number of its failure.
class Files {
 public:
  using Handle = int;
  enum class Access {
    Read,
    Write,   // an existing file, neither made nor shortened
    Append,  // made when missing
  };
  struct Info {
    bool regular = false;
    bool directory = false;
    bool readable = false;  // by this process
    int64_t size = 0;
    unsigned mode = 0;  // permission bits
  };

  virtual ~Files() = default;
  virtual int Stat(const std::string& path, Info* info) = 0;  // symbolic links followed
  // The file a path names once every symbolic link on the way is followed.
  virtual int Resolve(const std::string& path, std::string* real) = 0;
  virtual int Open(const std::string& path, Access how, Handle* h) = 0;
  // A new file that only its owner may read; EEXIST when the name is taken.
  virtual int Create(const std::string& path, Handle* h) = 0;
  virtual int Read(Handle h, char* buf, size_t size, size_t* got) = 0;  // *got 0 at the end
  virtual int Write(Handle h, std::string_view bytes) = 0;  // all of them, after the last
  virtual int WriteAt(Handle h, int64_t offset, std::string_view bytes) = 0;
  virtual int Truncate(Handle h, int64_t size) = 0;
  virtual int SetMode(Handle h, unsigned mode) = 0;
  virtual int Flush(Handle h) = 0;  // what was written, onto the disk
  virtual int Close(Handle h) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;  // over `to`
  virtual int Remove(const std::string& path) = 0;
  // A new directory that only its owner may enter; EEXIST when taken.
  virtual int MakeDirectory(const std::string& path) = 0;
  // The same, its name `prefix` and six characters no one can foresee (as
  // mkdtemp makes it): *made; EEXIST when every name tried was taken.
  virtual int MakeUniqueDirectory(const std::string& prefix, std::string* made) = 0;
  virtual int RemoveDirectory(const std::string& path) = 0;  // an empty one
  // Every entry of a directory removed, each relative to the directory as
  // it was opened (never a symbolic link in its place): a directory swapped
  // meanwhile cannot lead the removal elsewhere.
  virtual int EmptyDirectory(const std::string& dir) = 0;
  virtual int FlushDirectory(const std::string& path) = 0;   // its entries, onto the disk
  // The names in a directory that begin with the prefix (all of them for an
  // empty one); a symbolic link in its place is not followed.
  virtual int List(const std::string& dir, std::string_view prefix,
                   std::vector<std::string>* names) = 0;
  // A replace's work space carries its door's process id, so that a later
  // start can tell a dead door's leftovers from a live one's.
  virtual int ProcessId() = 0;
  virtual bool ProcessAlive(int pid) = 0;
};

// Streams a text file line by line: lines end at CR LF, a lone LF or a lone
// CR; a last line without an end counts; a Ctrl-Z ends the text. Never
// loads the file whole, nor a line: one longer than QuickBASIC's longest
// string comes in pieces of that length, each a line of ReadLine's, and
// Cut tells that the line just read goes on.
class TextReader {
 public:
  static constexpr size_t kLongestLine = 32767;

  TextReader(Files& files, const std::string& hostPath);  // 53 when missing, 75 when unreadable
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&&) = delete;
  TextReader(const TextReader&) = delete;
  ~TextReader();
  bool ReadLine(std::string& line);  // false at the end of the file
  // ReadLine that fails with 62 "Input Past End" at the end of the file.
  std::string Line();
  bool AtEnd();
  bool Cut() const { return cut_; }
  const std::string& Path() const { return path_; }
  int LineNumber() const { return lineNumber_; }  // a cut line's pieces share one
  int64_t Size() const { return size_; }

 private:
  int Peek();  // -1 at the end
  Files* files_;
  Files::Handle handle_ = -1;
  std::string path_;
  // Not a string: its resize would write every byte of the chunk, and each
  // page written stays the door's.
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t pos_ = 0, end_ = 0;
  bool ended_ = false;
  bool cut_ = false;
  int lineNumber_ = 0;
  int64_t size_ = 0;
};

// Error 15 "String too long": a line of `path` that a reader needing whole
// lines cannot take.
RuntimeFailure LineTooLong(const std::string& path, int line);

// True when the name is empty or names nothing that is a readable file.
bool FileMissing(Files& files, const std::string& hostPath);
int64_t FileSize(Files& files, const std::string& hostPath);  // -1 when missing
std::string ReadAll(Files& files, const std::string& hostPath);  // 53 when missing
// Replaces the file (the one a symbolic link names, the link kept): the new
// text is written in a private directory beside it, flushed, given the old
// file's mode and renamed over it, and the directory flushed. The old file
// stays whole when anything fails. Where no private directory may be made
// beside it, or the rename is refused, the file is rewritten in place so
// that it holds, at every moment, the old text or the new one as DOS reads
// a text (up to its first Ctrl-Z); a process killed in the middle of a
// write may leave a page of it done and the next not, so a file or a text
// longer than a page is refused instead (70, the refusal that led there).
void ReplaceFile(Files& files, const std::string& hostPath, const std::string& bytes);
// Writes bytes at an offset without shortening the file, and flushes it.
void PatchFile(Files& files, const std::string& hostPath, int64_t offset, const std::string& bytes);
void AppendFile(Files& files, const std::string& hostPath, const std::string& bytes);
// Removes what replaces of this file by doors no longer running left beside
// it. Never fails.
void RemoveStaleReplacements(Files& files, const std::string& hostPath);

}  // namespace platform
