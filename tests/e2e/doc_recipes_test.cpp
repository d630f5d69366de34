// The first local call of docs/installing.md and docs/bbs-recipes.md, run as
// the documents write it: on the door as `cmake --install` lays it out (the
// package's tree), in a home and a /srv of the test's own, as this user
// (sudo and the bbs user dropped). The check says the set-up is fine and
// the call's status rows count the minutes used from now.
#include "e2e/e2e_support.h"

namespace {

using namespace e2e;

constexpr const char* kStart = "2026-12-23 21:37:50";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

struct Recipe {
  const char* doc;
  std::vector<const char*> blocks;  // a marker of each sh block, in order
  fs::path door;                    // where the recipe puts the door's directory
};

TEST(DocRecipes, TheFirstLocalCall) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is missing";
  if (FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
  ScratchDir scratch("recipes");
  ASSERT_FALSE(scratch.path.empty());
  const fs::path root = fs::path(EXAMPLES_DIR).parent_path();
  const fs::path usr = scratch.path / "usr";
  ASSERT_EQ(RunProgram({"cmake", "--install", fs::path(REELVAULT_BIN).parent_path().string(),
                        "--component", "reelvault", "--prefix", usr.string()})
                .status,
            0);

  const std::vector<Recipe> recipes = {
      {"docs/installing.md", {"cp -R /usr/share/reelvault/examples/bbs ~/reelvault"},
       scratch.path / "home" / "reelvault"},
      {"docs/bbs-recipes.md",
       {"sudo cp -R /usr/share/reelvault/examples/bbs /srv/bbs/reelvault",
        "sudo -u bbs reelvault --check REELVAULT.CFG", "sudo -u bbs reelvault REELVAULT.CFG"},
       scratch.path / "srv" / "bbs" / "reelvault"},
  };
  for (const Recipe& r : recipes) {
    SCOPED_TRACE(r.doc);
    std::vector<std::string> commands;
    for (const char* marker : r.blocks) {
      std::vector<std::string> block = DocCommands(root / r.doc, marker);
      ASSERT_FALSE(block.empty()) << marker;
      commands.insert(commands.end(), block.begin(), block.end());
    }
    // Each step's output kept; the last one is the call, in the terminal.
    const fs::path log = scratch.path / (fs::path(r.doc).stem().string() + ".log");
    std::string script = "export HOME='" + (scratch.path / "home").string() + "'\n" +
                         "export PATH='" + (usr / "bin").string() + ":'\"$PATH\"\n";
    for (size_t i = 0; i < commands.size(); ++i) {
      std::string c = commands[i];
      if (c.find("chown -R bbs:") != std::string::npos) continue;  // no bbs user here
      ReplaceAll(c, "sudo -u bbs ", "");
      ReplaceAll(c, "sudo ", "");
      ReplaceAll(c, "/usr/share/reelvault", (usr / "share" / "reelvault").string());
      ReplaceAll(c, "/srv/bbs", (scratch.path / "srv" / "bbs").string());
      script += c + (i + 1 < commands.size() ? " >>'" + log.string() + "' 2>&1\n" : "\n");
    }
    fs::create_directories(scratch.path / "home");
    fs::create_directories(scratch.path / "srv" / "bbs");
    const fs::path file = scratch.path / (fs::path(r.doc).stem().string() + ".sh");
    WriteFile(file, script);

    Tmux tmux;
    std::vector<std::string> command{"env", "-u", "COMSPEC", "-u", "ENV"};
    for (const std::string& s : DoorSettings(kFastRate, kStart)) command.push_back(s);
    command.insert(command.end(), {"sh", file.string()});
    ASSERT_TRUE(tmux.Start(scratch.path, command));
    std::string pane;
    ASSERT_TRUE(tmux.AwaitText("Enter your selection 1,2,3 or 4 ?", &pane)) << pane << script;
    EXPECT_EQ(ReadFile(log), "REELVAULT.CFG: fine\n");
    // No minutes used yet, logged on now, today's date.
    ASSERT_TRUE(tmux.AwaitPane(
        [](const std::string& p) { return Tmux::Columns(Tmux::Row(p, 24), 71, 79) == "  0 21:37"; },
        &pane))
        << pane;
    EXPECT_EQ(Tmux::Columns(Tmux::Row(pane, 25), 1, 12), "G (12-23-26)") << pane;
    tmux.Keys({"4"});
    EXPECT_EQ(tmux.AwaitExit(), 0) << tmux.Pane();
    // The door ran in its directory: the drop file written back there.
    std::vector<std::string> drop = CrLfLines(ReadFile(r.door / "DOOR.SYS"));
    ASSERT_GE(drop.size(), 44u);
    EXPECT_EQ(drop[43], "21:37");
  }
}

}  // namespace
