// The example installation's restore script and catalogue tool, run by
// /bin/sh as the door runs them: one argument each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/interpreter.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Runs the example's shell script against a throwaway copy of the installation and judges it by
// exit status, captured output and the files that appear in `download`. SetUp copies the example
// into a fresh temporary directory and runs `make-tapes` on the copy, which has to succeed before
// a restore means anything. Restore goes through Sh, which replaces `output` on each run, so a
// test must check one run's text before starting the next. The untouched example serves as the
// reference that restored files are compared with.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ExampleScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "reelvault-script-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in `tmpl` itself, so `dir` may be taken from it
    // only after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    bbs = dir / "bbs";
    fs::copy(example, bbs, fs::copy_options::recursive);
    ASSERT_EQ(Sh({(example / "make-tapes").string(), bbs.string()}), 0);
  }
  void TearDown() override {
    // With an error_code, a failed removal is not thrown out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Runs `args` in the BBS directory; its output lands in `output`.
  int Sh(const Args& args) {
    // "sh" becomes $0 and the BBS path $1; after the shift, "$@" is exactly `args`. The names are
    // passed as arguments and not pasted into the command text, so "READ ME.TXT" stays one word
    // and "$(x)" reaches the script unexpanded.
    Args argv{"/bin/sh", "-c", "cd \"$1\" && shift && exec /bin/sh \"$@\" >out.txt 2>&1", "sh",
              bbs.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string why;
    int status = platform::RunInterpreterArgv(argv, &why);
    output = Slurp(bbs / "out.txt");
    return status;
  }
  int Restore(const Args& args) {
    Args all{"REEL_41.BAT"};
    all.insert(all.end(), args.begin(), args.end());
    return Sh(all);
  }
  std::string Restored(const std::string& name) { return Slurp(bbs / "download" / name); }
  size_t DownloadCount() {
    // directory_iterator throws on a missing directory, and a refused restore may leave none.
    if (!fs::exists(bbs / "download")) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(bbs / "download"), {}));
  }

  const fs::path example = fs::path(EXAMPLES_DIR) / "bbs";
  fs::path dir, bbs;
  std::string output;
};

TEST_F(ExampleScriptTest, RestoresNamedFilesWithoutRegardToCase) {
  EXPECT_EQ(Restore({"0", "1", "tetris.doc", "READ ME.TXT"}), 0) << output;
  EXPECT_EQ(Restored("TETRIS.DOC"), Slurp(example / "tapes/src/VOL1/TETRIS.DOC"));
  EXPECT_EQ(Restored("READ ME.TXT"), Slurp(example / "tapes/src/VOL1/READ ME.TXT"));
  EXPECT_EQ(DownloadCount(), 2u);
}

TEST_F(ExampleScriptTest, StarDotStarIsTheWholeVolumeAndPatternsMatch) {
  EXPECT_EQ(Restore({"1", "12", "*.*"}), 0) << output;
  EXPECT_EQ(DownloadCount(), 2u);
  // Downloads add up across runs: two files from volume 12, then two more for "*.doc", make 4.
  EXPECT_EQ(Restore({"1", "1", "*.doc"}), 0) << output;
  EXPECT_EQ(Restored("ADVENT.DOC"), Slurp(example / "tapes/src/VOL1/ADVENT.DOC"));
  EXPECT_EQ(DownloadCount(), 4u);
}

TEST_F(ExampleScriptTest, NamesOutsideTheDownloadDirectoryAreRefused) {
  // With `download` in place, "download/../TETRIS.DOC" would resolve to the BBS directory, the
  // spot checked at the end.
  fs::create_directories(bbs / "download");
  // One bad name makes the status nonzero, yet the good name that comes last is still restored.
  EXPECT_NE(Restore({"0", "1", "../TETRIS.DOC", "/etc/hostname", "..", "a/../../b", "C:X",
                     "..\\TETRIS.DOC", "TETRIS.DOC"}),
            0);
  for (const char* name : {"../TETRIS.DOC", "/etc/hostname", "..", "a/../../b", "C:X",
                           "..\\TETRIS.DOC"})
    EXPECT_NE(output.find(std::string("refused: \"") + name + "\""), std::string::npos)
        << name << "\n"
        << output;
  EXPECT_EQ(DownloadCount(), 1u);  // only the plain name
  EXPECT_FALSE(fs::exists(bbs / "TETRIS.DOC"));
}

TEST_F(ExampleScriptTest, VolumeMustBeAPlainName) {
  for (const char* volume : {"../1", "1/..", "", "$(x)"}) {
    EXPECT_NE(Restore({"0", volume, "TETRIS.DOC"}), 0) << volume;
    EXPECT_NE(output.find("refused"), std::string::npos) << volume << ": " << output;
  }
  EXPECT_EQ(DownloadCount(), 0u);
}

TEST_F(ExampleScriptTest, ShellCharactersInNamesAreOnlyNames) {
  EXPECT_NE(Restore({"0", "1", "a;touch PWNED", "$(touch PWNED)", "`touch PWNED`", "-rf",
                     "'x' \"y\""}),
            0);
  EXPECT_FALSE(fs::exists(bbs / "PWNED"));
  EXPECT_FALSE(fs::exists(bbs / "download" / "PWNED"));
  EXPECT_NE(output.find("\"$(touch PWNED)\" not found"), std::string::npos) << output;
  EXPECT_EQ(DownloadCount(), 0u);
}

TEST_F(ExampleScriptTest, CommittedCataloguesMatchTheirVolumes) {
  // The copy has been through `make-tapes` and the example has not, so a catalogue the tool writes
  // differently shows up here.
  for (const char* volume : {"1", "2", "12"})
    EXPECT_EQ(Slurp(example / volume), Slurp(bbs / volume)) << "catalogue " << volume;
  // Slurp gives "" for a missing file, and two missing files would compare equal; this proves
  // there is content.
  EXPECT_NE(Slurp(bbs / "1").find("TETRIS.DOC"), std::string::npos);
}

}  // namespace
