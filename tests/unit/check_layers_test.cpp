// tools/check-layers on small trees: the framework's private headers are
// its own, and a header beside its sources could be taken for a public one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the check-layers tool on a small source tree made for each test and compares its status and
// its exact output. SetUp writes a tree that passes, a test adds or replaces one file, and Check
// runs the tool over src and include. The status is what pclose returns, so 0 means a normal exit
// with code 0, and -1 remains if the tool could not be started.
struct Outcome {
  int status;
  std::string output;
};

class CheckLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a buffer of its own that can be
    // changed; root_ is set only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "check-layers-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // A tree that passes: a public header, a private one, the framework's
    // source using both, a door and the test kit using the public one.
    Write("include/kestrel/console.h", "#include \"platform/platform.h\"\n");
    Write("include/kestrel/testkit/door_test.h", "#include \"kestrel/console.h\"\n");
    Write("src/platform/platform.h", "");
    Write("src/kestrel_private/events.h", "#include \"platform/platform.h\"\n");
    Write("src/kestrel/console.cpp",
          "#include \"kestrel/console.h\"\n#include \"kestrel_private/events.h\"\n");
    Write("src/testkit/door_test.cpp", "#include \"kestrel/testkit/door_test.h\"\n");
    Write("src/reelvault/title.cpp", "#include \"kestrel/console.h\"\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces a file that is already there, so a test can turn a good file of the tree into an
  // offending one. The stream is a temporary and closes at the end of the statement, so the text
  // is on disk before the tool runs.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }

  Outcome Check() {
    // The quotes keep a path with blanks in one piece, and 2>&1 brings error messages into the
    // same output.
    std::string command = "'" CHECK_LAYERS "' '" + (root_ / "src").string() + "' '" +
                          (root_ / "include").string() + "' 2>&1";
    Outcome run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    run.status = pclose(pipe);
    return run;
  }

  fs::path root_;
};

TEST_F(CheckLayers, ATreeThatKeepsItsLayersPasses) {
  Outcome run = Check();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
}

TEST_F(CheckLayers, APrivateHeaderOutsideTheFrameworkIsRefused) {
  const std::vector<std::pair<std::string, std::string>> offences = {
      {"include/kestrel/console.h", "check-layers: kestrel/console.h"},
      {"include/kestrel/testkit/door_test.h", "check-layers: kestrel/testkit/door_test.h"},
      {"src/testkit/door_test.cpp", "check-layers: testkit/door_test.cpp"},
      {"src/reelvault/title.cpp", "check-layers: reelvault/title.cpp"},
      {"src/kestrel_main/door_main.cpp", "check-layers: kestrel_main/door_main.cpp"},
  };
  for (const auto& [path, offence] : offences) {
    SCOPED_TRACE(path);
    TearDown();  // a fresh tree for each
    SetUp();
    // The last path is not in the passing tree and is created here: kestrel_main does not count as
    // part of the framework.
    Write(path, "#include \"kestrel_private/events.h\"\n");
    Outcome run = Check();
    EXPECT_NE(run.status, 0);
    // Equality rather than a search, so a second complaint about the same tree would fail too. The
    // report names the path without its leading src/ or include/.
    EXPECT_EQ(run.output,
              offence + ": \"kestrel_private/events.h\" is private to the framework\n");
  }
}

TEST_F(CheckLayers, AHeaderBesideTheFrameworksSourcesIsRefused) {
  // The file is empty, so its place alone is the offence.
  Write("src/kestrel/pager.h", "");
  Outcome run = Check();
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.output,
            "check-layers: kestrel/pager.h: a framework header is public (include/kestrel) "
            "or private (src/kestrel_private)\n");
}

}  // namespace
