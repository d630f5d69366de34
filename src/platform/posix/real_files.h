// The door's file calls on the host file system.
#pragma once
#include "platform/files.h"

namespace platform {

class RealFiles : public Files {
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
  int MakeUniqueDirectory(const std::string& prefix, std::string* made) override;
  int RemoveDirectory(const std::string& path) override;
  int EmptyDirectory(const std::string& dir) override;
  int FlushDirectory(const std::string& path) override;
  int List(const std::string& dir, std::string_view prefix,
           std::vector<std::string>* names) override;
  int ProcessId() override;
  bool ProcessAlive(int pid) override;
};

// Whether a host path names a directory entry (lstat): the exact-name answer
// for ResolveDosPath, so that no directory is read for a name spelt right.
bool EntryNamedOnDisk(const std::string& hostPath);

}  // namespace platform
