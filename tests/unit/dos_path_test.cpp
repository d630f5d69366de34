// DOS paths resolved on the host's disk as the real backend does it: names
// matched without regard to case, through links to directories too.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dospath.h"
#include "platform/posix/real_files.h"

namespace {

namespace fs = std::filesystem;

TEST(RealDosPath, NamesAreMatchedWithoutRegardToCase) {
  char made[] = "/tmp/dos-path.XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const fs::path root = made;
  fs::create_directories(root / "Bbs" / "Node1");
  std::ofstream(root / "Bbs" / "Node1" / "Door.Sys") << "x";
  fs::create_directory_symlink(root / "Bbs", root / "linked");
  fs::create_symlink(root / "nowhere", root / "Dangling");
  const std::string r = root.string();

  struct Case {
    const char* dosPath;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\Bbs\\Node1\\Door.Sys", r + "/Bbs/Node1/Door.Sys"},   // spelt as on the disk
      {"C:\\BBS\\NODE1\\DOOR.SYS", r + "/Bbs/Node1/Door.Sys"},
      {"C:\\LINKED\\NODE1\\DOOR.SYS", r + "/linked/Node1/Door.Sys"},  // through a link
      {"C:\\DANGLING", r + "/Dangling"},                        // a link to nothing is an entry
      {"C:\\BBS\\NODE1\\NEW.TXT", r + "/Bbs/Node1/NEW.TXT"},    // no entry: the name as given
      {"C:\\MISSING\\DOOR.SYS", r + "/MISSING/DOOR.SYS"},
  };
  platform::RealFiles files;
  for (const Case& c : cases)
    EXPECT_EQ(platform::ResolveDosPath(c.dosPath, {{'C', r}}, "/", platform::NamesListedBy(files),
                                       platform::EntryNamedOnDisk),
              c.host)
        << c.dosPath;
  fs::remove_all(root);
}

}  // namespace
