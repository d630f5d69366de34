/*
 * Carries out file calls on the host through std::filesystem and fstream, answering with 0 or an
 * errno number. A call first goes through Enter, which records it and may fail it before the host
 * is touched; then come the simulated refusals, then the real operation. Open and Create put a
 * stream under a fresh handle in open_, the handle calls look it up there, and Close drops it.
 */
#include "platform/sim/sim_files.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Resolves symlinks in the part of the path that exists, so two spellings of one file give one key
// and a file not yet made has a key too. When that fails, the path is only tidied as text.
std::string Key(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  return (ec ? fs::path(path) : p).lexically_normal().string();
}

std::string BaseOf(const std::string& path) { return fs::path(path).filename().string(); }

int Code(const std::error_code& ec) { return ec ? (ec.value() ? ec.value() : EIO) : 0; }

}  // namespace

const char* NameOf(FileCall call) {
  // With no default case, a compiler can warn when a new FileCall lacks its name here.
  switch (call) {
    case FileCall::Stat: return "Stat";
    case FileCall::Resolve: return "Resolve";
    case FileCall::Open: return "Open";
    case FileCall::Create: return "Create";
    case FileCall::Read: return "Read";
    case FileCall::Write: return "Write";
    case FileCall::WriteAt: return "WriteAt";
    case FileCall::Truncate: return "Truncate";
    case FileCall::SetMode: return "SetMode";
    case FileCall::Flush: return "Flush";
    case FileCall::Close: return "Close";
    case FileCall::Rename: return "Rename";
    case FileCall::Remove: return "Remove";
    case FileCall::MakeDirectory: return "MakeDirectory";
    case FileCall::RemoveDirectory: return "RemoveDirectory";
    case FileCall::FlushDirectory: return "FlushDirectory";
    case FileCall::List: return "List";
    case FileCall::EmptyDirectory: return "EmptyDirectory";
  }
  return "?";
}

void SimFiles::Fail(FileCall call, int error, int nth, const std::string& name) {
  faults_.push_back({call, error, nth, name});
}

void SimFiles::DenyWrites(const std::string& path) { denied_.insert(Key(path)); }

// Open handles, the process id and the set of running doors are left as they are.
void SimFiles::Reset() {
  faults_.clear();
  denied_.clear();
  calls.clear();
  before = nullptr;
}

// Records the call even when it is about to fail. An answer from `before` returns ahead of the
// faults, so such a call does not count toward any nth.
int SimFiles::Enter(FileCall call, const std::string& path) {
  calls.emplace_back(call, path);
  if (before)
    if (int err = before(call, path)) return err;
  for (Fault& f : faults_) {
    if (f.call != call || (!f.name.empty() && BaseOf(path) != f.name)) continue;
    // Each fault counts its own matches: with nth 3, seen goes 1, 2, 3, the third match fails and
    // the fourth passes. A fault that fires ends the loop, so those added after it do not count
    // that call.
    ++f.seen;
    if (f.nth == 0 || f.seen == f.nth) return f.error;
  }
  return 0;
}

// The pointer holds until this handle is closed, since a std::map does not move its other
// elements; null for an unknown handle.
SimFiles::OpenFile* SimFiles::Find(Handle h) {
  auto it = open_.find(h);
  return it == open_.end() ? nullptr : &it->second;
}

bool SimFiles::Denied(const std::string& path) const { return denied_.count(Key(path)) > 0; }

// Looks at the immediate parent only: with /d denied, /d/a is refused as an entry but /d/s/a is
// not.
bool SimFiles::EntriesDenied(const std::string& path) const {
  return Denied(fs::path(Key(path)).parent_path().string());
}

int SimFiles::Stat(const std::string& path, Info* info) {
  if (int err = Enter(FileCall::Stat, path)) return err;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return ec ? Code(ec) : ENOENT;
  *info = Info{};
  info->regular = fs::is_regular_file(st);
  info->directory = fs::is_directory(st);
  info->mode = static_cast<unsigned>(st.permissions()) & 07777;
  // Size and readability are looked up for regular files only; a directory keeps the defaults of
  // Info.
  if (info->regular) {
    info->size = static_cast<int64_t>(fs::file_size(path, ec));
    // Readable is found by really opening the file, so it is the host's answer for this process.
    info->readable = std::ifstream(path, std::ios::binary).is_open();
  }
  return 0;
}

int SimFiles::Resolve(const std::string& path, std::string* real) {
  if (int err = Enter(FileCall::Resolve, path)) return err;
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  if (ec) return Code(ec);
  *real = p.string();
  return 0;
}

int SimFiles::Open(const std::string& path, Access how, Handle* h) {
  if (int err = Enter(FileCall::Open, path)) return err;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  bool exists = fs::exists(st);
  if (exists && fs::is_directory(st)) return EISDIR;
  // Append is the one access that makes a missing file.
  if (!exists && how != Access::Append) return ENOENT;
  // An existing file is refused only by its own denial, a new one also by its directory's: with /d
  // denied, appending to an existing /d/a works, while a missing /d/b gives EACCES.
  if (how != Access::Read && (Denied(path) || (!exists && EntriesDenied(path)))) return EACCES;
  std::ios::openmode mode = std::ios::binary;
  switch (how) {
    case Access::Read: mode |= std::ios::in; break;
    // Plain out would empty the file on opening; in with out keeps its contents and needs it to
    // exist.
    case Access::Write: mode |= std::ios::in | std::ios::out; break;
    case Access::Append: mode |= std::ios::out | std::ios::app; break;
  }
  OpenFile file{path, std::fstream(path, mode)};
  if (!file.stream.is_open()) return exists ? EACCES : ENOENT;
  *h = next_++;
  open_.emplace(*h, std::move(file));
  return 0;
}

int SimFiles::Create(const std::string& path, Handle* h) {
  if (int err = Enter(FileCall::Create, path)) return err;
  std::error_code ec;
  // symlink_status does not follow a link, so even a dangling link counts as existing and nothing
  // is made at its target.
  if (fs::exists(fs::symlink_status(path, ec))) return EEXIST;
  if (!fs::is_directory(fs::path(path).parent_path(), ec)) return ENOENT;
  if (EntriesDenied(path)) return EACCES;
  { std::ofstream made(path, std::ios::binary); }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
  // Opening with in and out does not make a file, which is why it was made and closed just before.
  OpenFile file{path, std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)};
  if (ec || !file.stream.is_open()) return EACCES;
  *h = next_++;
  open_.emplace(*h, std::move(file));
  return 0;
}

int SimFiles::Read(Handle h, char* buf, size_t size, size_t* got) {
  OpenFile* f = Find(h);
  // A call on an unknown handle is still recorded, with an empty path, and can be failed like any
  // other before EBADF is given.
  if (int err = Enter(FileCall::Read, f ? f->path : "")) return err;
  if (!f) return EBADF;
  f->stream.read(buf, static_cast<std::streamsize>(size));
  *got = static_cast<size_t>(f->stream.gcount());
  if (f->stream.bad()) return EIO;
  // Reading up to the end sets the eof and fail flags, which would block later calls on this
  // stream. The end is no error: the caller sees 0 with *got below size.
  f->stream.clear();
  return 0;
}

int SimFiles::Write(Handle h, std::string_view bytes) {
  OpenFile* f = Find(h);
  if (int err = Enter(FileCall::Write, f ? f->path : "")) return err;
  if (!f) return EBADF;
  f->stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f->stream.flush();  // in the host's hands at once, as a write() is
  return f->stream ? 0 : EIO;
}

int SimFiles::WriteAt(Handle h, int64_t offset, std::string_view bytes) {
  OpenFile* f = Find(h);
  if (int err = Enter(FileCall::WriteAt, f ? f->path : "")) return err;
  if (!f) return EBADF;
  f->stream.seekp(offset);
  f->stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f->stream.flush();
  return f->stream ? 0 : EIO;
}

int SimFiles::Truncate(Handle h, int64_t size) {
  OpenFile* f = Find(h);
  if (int err = Enter(FileCall::Truncate, f ? f->path : "")) return err;
  if (!f) return EBADF;
  // Buffered bytes must reach the file before the cut, or they could land after it.
  f->stream.flush();
  std::error_code ec;
  fs::resize_file(f->path, static_cast<uintmax_t>(size), ec);
  return Code(ec);
}

int SimFiles::SetMode(Handle h, unsigned mode) {
  OpenFile* f = Find(h);
  if (int err = Enter(FileCall::SetMode, f ? f->path : "")) return err;
  if (!f) return EBADF;
  std::error_code ec;
  // The mask drops file type bits: 0100644 becomes 0644.
  fs::permissions(f->path, static_cast<fs::perms>(mode & 07777), ec);
  return Code(ec);
}

int SimFiles::Flush(Handle h) {
  OpenFile* f = Find(h);
  if (int err = Enter(FileCall::Flush, f ? f->path : "")) return err;
  if (!f) return EBADF;
  f->stream.flush();
  return f->stream ? 0 : EIO;
}

int SimFiles::Close(Handle h) {
  OpenFile* f = Find(h);
  // The error is held rather than returned at once, so that the handle is released first; for an
  // unknown handle EBADF wins over it.
  int err = Enter(FileCall::Close, f ? f->path : "");
  if (!f) return EBADF;
  // A failed close still releases the handle, as close() does.
  f->stream.close();
  open_.erase(h);
  return err;
}

int SimFiles::Rename(const std::string& from, const std::string& to) {
  // A fault's name is matched against the old name, not the new one.
  if (int err = Enter(FileCall::Rename, from)) return err;
  // The rename takes an entry from one directory and adds one to the other, so both must allow it.
  if (EntriesDenied(from) || EntriesDenied(to)) return EACCES;
  std::error_code ec;
  fs::rename(from, to, ec);
  return Code(ec);
}

int SimFiles::Remove(const std::string& path) {
  if (int err = Enter(FileCall::Remove, path)) return err;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return ENOENT;
  // A link to a directory is not a directory here; the link itself is removed.
  if (fs::is_directory(fs::symlink_status(path, ec))) return EISDIR;
  if (EntriesDenied(path)) return EACCES;
  fs::remove(path, ec);
  return Code(ec);
}

int SimFiles::MakeDirectory(const std::string& path) {
  if (int err = Enter(FileCall::MakeDirectory, path)) return err;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) return EEXIST;
  if (!fs::is_directory(fs::path(path).parent_path(), ec)) return ENOENT;
  if (EntriesDenied(path)) return EACCES;
  fs::create_directory(path, ec);
  // Set after creation, so the mode is 0700 whatever the umask.
  if (!ec) fs::permissions(path, fs::perms::owner_all, ec);
  return Code(ec);
}

int SimFiles::MakeUniqueDirectory(const std::string& prefix, std::string* made) {
  // The final name is not chosen yet, so the record holds the pattern: prefix /t/door is entered
  // as /t/doorXXXXXX, and a fault's name must be doorXXXXXX to match.
  if (int err = Enter(FileCall::MakeDirectory, prefix + "XXXXXX")) return err;
  std::error_code ec;
  if (!fs::is_directory(fs::path(prefix).parent_path(), ec)) return ENOENT;
  if (EntriesDenied(prefix)) return EACCES;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    std::string path = prefix;
    // sizeof counts the closing NUL, so one less leaves the 62 letters and digits.
    for (int i = 0; i < 6; ++i) path += kLetters[unforeseen_() % (sizeof kLetters - 1)];
    // Only a taken name leads to another try; any other error ends the loop, and *made is written
    // on success alone.
    if (fs::exists(fs::symlink_status(path, ec))) continue;
    fs::create_directory(path, ec);
    if (!ec) fs::permissions(path, fs::perms::owner_all, ec);
    if (!ec) *made = path;
    return Code(ec);
  }
  return EEXIST;
}

int SimFiles::EmptyDirectory(const std::string& dir) {
  if (int err = Enter(FileCall::EmptyDirectory, dir)) return err;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(dir, ec))) return ELOOP;
  fs::directory_iterator it(dir, ec);
  if (ec) return Code(ec);
  // EntriesDenied asks about a path's parent, so a made-up entry x makes it ask about dir itself.
  if (EntriesDenied(dir + "/x")) return EACCES;
  for (const auto& e : it) fs::remove(e.path(), ec);
  return Code(ec);
}

int SimFiles::RemoveDirectory(const std::string& path) {
  if (int err = Enter(FileCall::RemoveDirectory, path)) return err;
  std::error_code ec;
  // A link to a directory gives ENOTDIR, and a directory that still has entries gives ENOTEMPTY
  // even when its parent is denied.
  if (!fs::is_directory(fs::symlink_status(path, ec))) return ENOTDIR;
  if (!fs::is_empty(path, ec)) return ENOTEMPTY;
  if (EntriesDenied(path)) return EACCES;
  fs::remove(path, ec);
  return Code(ec);
}

int SimFiles::FlushDirectory(const std::string& path) {
  if (int err = Enter(FileCall::FlushDirectory, path)) return err;
  std::error_code ec;
  // Nothing is flushed; the call exists to be recorded and failed, and only checks that the
  // directory is there.
  return fs::is_directory(path, ec) ? 0 : ENOTDIR;
}

int SimFiles::List(const std::string& dir, std::string_view prefix,
                   std::vector<std::string>* names) {
  if (int err = Enter(FileCall::List, dir)) return err;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(dir, ec))) return ENOTDIR;
  fs::directory_iterator it(dir, ec);
  if (ec) return Code(ec);
  // Cleared only once the directory is open, so a failed call leaves the caller's list alone.
  // Names come in the host's order, unsorted, and an empty prefix takes them all.
  names->clear();
  for (const auto& e : it) {
    std::string name = e.path().filename().string();
    if (name.starts_with(prefix)) names->push_back(name);
  }
  return 0;
}

}  // namespace platform
