// The door's file calls on a scratch directory of the host, each of which a
// test can fail (a full disk at the n-th write, a directory the door may not
// write, an I/O error) or watch, for example to kill the process before it.
#pragma once
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

enum class FileCall {
  Stat, Resolve, Open, Create, Read, Write, WriteAt, Truncate, SetMode, Flush, Close,
  Rename, Remove, MakeDirectory, RemoveDirectory, FlushDirectory, List, EmptyDirectory,
};
const char* NameOf(FileCall call);

class SimFiles : public Files {
 public:
  int Stat(const std::string& path, Info* info) override;
  int Resolve(const std::string& path, std::string* real) override;
  int Open(const std::string& path, Access how, Handle* h) override;
  int Create(const std::string& path, Handle* h) override;
  int Read(Handle h, char* buf, size_t size, size_t* got) override;
  int Write(Handle h, std::string_view bytes) override;
  int WriteAt(Handle h, int64_t offset, std::string_view bytes) override;
  int Truncate(Handle h, int64_t size) override;
  int SetMode(Handle h, unsigned mode) override;
  int Flush(Handle h) override;
  int Close(Handle h) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int MakeDirectory(const std::string& path) override;
  // Counted, watched and failed as MakeDirectory.
  int MakeUniqueDirectory(const std::string& prefix, std::string* made) override;
  int RemoveDirectory(const std::string& path) override;
  int EmptyDirectory(const std::string& dir) override;
  int FlushDirectory(const std::string& path) override;
  int List(const std::string& dir, std::string_view prefix,
           std::vector<std::string>* names) override;
  int ProcessId() override { return pid; }
  bool ProcessAlive(int p) override { return p == pid || alive.count(p) > 0; }

  // Test side.
  // The nth call of this kind from now on fails with `error` (every one
  // when nth is 0); with a name, only calls on a file of that name count.
  void Fail(FileCall call, int error, int nth = 1, const std::string& name = "");
  // Writes refused as a mode without w refuses them, to root too: a
  // directory takes no new entries and loses none, a file cannot be opened
  // for writing.
  void DenyWrites(const std::string& path);
  void Reset();  // no faults, no refusals, no record
  // Asked before every call with the path it acts on (a handle's file); a
  // non-zero answer fails the call with it.
  std::function<int(FileCall, const std::string&)> before;
  std::vector<std::pair<FileCall, std::string>> calls;  // every call, in order
  int pid = 100;        // this door's process id
  std::set<int> alive;  // other doors' that are running

 private:
  struct Fault {
    FileCall call;
    int error;
    int nth;
    std::string name;
    int seen = 0;
  };
  struct OpenFile {
    std::string path;
    std::fstream stream;
  };
  int Enter(FileCall call, const std::string& path);
  OpenFile* Find(Handle h);
  bool Denied(const std::string& path) const;
  bool EntriesDenied(const std::string& path) const;  // in its directory
  std::vector<Fault> faults_;
  std::set<std::string> denied_;
  std::map<Handle, OpenFile> open_;
  Handle next_ = 3;
  std::mt19937 unforeseen_{std::random_device{}()};
};

}  // namespace platform
