// The catalogue viewer: the volume list, the question, the catalogue of the
// volume named, and the answers that name no file.
#include <gtest/gtest.h>

#include "reelvault_fixture.h"

namespace {

using reelvaulttest::ArchiveTest;
using reelvaulttest::kStopped;

// Drives the catalogue viewer with scripted answers and checks what the caller was sent and what
// stands on the caller's screen. SetUp writes a volume list and several catalogues for the viewer
// to find, plus a file in a subdirectory that must not be shown. A test queues its answers first,
// then calls Run: a "q" lets the viewer return by itself with -1, while StopAfterAnswers cuts it
// off and gives kStopped. The parameterised cases pair one answer with the catalogue line
// expected, or with the not-found message.
class ViewerTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    Remote();
    WriteFile("VOLUME", "Volumes: 1 games, 12 letters\r\n");
    WriteFile("1", "VOLUME ONE CATALOGUE\r\n");
    WriteFile("12", "VOLUME TWELVE CATALOGUE\r\n");
    WriteFile("123", "VOLUME 123 CATALOGUE\r\n");
    WriteFile("Q1", "Q1 CATALOGUE\r\n");
    WriteFile("sub/1", "SECRET\r\n");
  }
  // The text starts after "Volume" because that word has its own colour, and the colour change
  // puts escape bytes in the middle of the sentence as sent.
  size_t Prompts() const { return Count(" Number To View? or < Q > to Quit? >"); }
};

TEST_F(ViewerTest, ListQuestionCataloguePauseListAgainUntilQ) {
  // "12" picks the volume, the bare Enter ends the pause, and "q" answers the second prompt, hence
  // two prompts in all.
  Answers({"12\r", "\r", "q\r"});
  ASSERT_EQ(Run(reelvault::ViewCatalogue), -1) << kestrel::testkit::Visible(Sent());
  const std::string& s = Sent();
  size_t list1 = s.find("Volumes: 1 games");
  size_t cat = s.find("VOLUME TWELVE CATALOGUE");
  // Searching from `cat` makes this the pause after the catalogue; the same start makes `list2`
  // the second showing of the list and not the first.
  size_t pause = s.find("Press <", cat);
  size_t list2 = s.find("Volumes: 1 games", cat);
  ASSERT_NE(list1, std::string::npos);
  ASSERT_NE(cat, std::string::npos);
  ASSERT_NE(pause, std::string::npos);
  ASSERT_NE(list2, std::string::npos);
  EXPECT_LT(list1, cat);
  EXPECT_LT(pause, list2);
  EXPECT_EQ(Prompts(), 2u);
}

TEST_F(ViewerTest, PromptCentredBelowTheList) {
  StopAfterAnswers(1);
  ASSERT_EQ(Run(reelvault::ViewCatalogue), kStopped);
  EXPECT_EQ(caller->RowTrimmed(1), "Volumes: 1 games, 12 letters");
  // The list's line end, then one more: the prompt on row 3, column 15.
  EXPECT_EQ(CallerText(3, 15, 48), "Enter Volume Number To View? or < Q > to Quit? >");
  EXPECT_EQ(caller->At(3, 15).fg, 11);
  // "Enter " takes six columns from 15, so "Volume" starts at 21.
  EXPECT_EQ(caller->At(3, 21).fg, 12);  // "Volume"
}

TEST_F(ViewerTest, EnterAloneAsksAgainOnTheNextRow) {
  Answers({"\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::ViewCatalogue), kStopped);
  // An empty answer repeats the question without a lookup, unlike an answer of blanks, which the
  // cases below expect to be "File not found!".
  EXPECT_EQ(Prompts(), 2u);
  EXPECT_EQ(CallerText(4, 15, 5), "Enter");
  EXPECT_EQ(Count("File not found!"), 0u);
}

struct ShowCase {
  const char* name;
  std::string answer;
  std::string shown;  // empty: "File not found!"
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw struct.
void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class ShowCases : public ViewerTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowCases, AnswerShows) {
  const ShowCase& c = GetParam();
  Answers({c.answer});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::ViewCatalogue), kStopped);
  if (c.shown.empty()) {
    EXPECT_EQ(Count("File not found!"), 1u);
    // The message alone would not prove that nothing leaked, so the subdirectory's text and the
    // catalogues are ruled out as well.
    EXPECT_EQ(Count("SECRET"), 0u);
    EXPECT_EQ(Count("CATALOGUE"), 0u);
  } else {
    EXPECT_EQ(caller->RowTrimmed(1), c.shown);
  }
  EXPECT_EQ(Count("Press <"), 1u);  // the pause follows either way
}

// An answer is complete at its third character, so "123", "sub" and " 1 " carry no "\r" while
// shorter ones need it. "12." loses its dot and shows volume 12; "..." has no name left and finds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Viewer, ShowCases,
    ::testing::Values(ShowCase{"Twelve", "12\r", "VOLUME TWELVE CATALOGUE"},
                      ShowCase{"ThreeCharactersWithoutEnter", "123", "VOLUME 123 CATALOGUE"},
                      ShowCase{"Q1IsAFileName", "Q1\r", "Q1 CATALOGUE"},
                      ShowCase{"BlanksAroundRemoved", " 1 ", "VOLUME ONE CATALOGUE"},
                      ShowCase{"Missing", "7\r", ""}, ShowCase{"BlanksOnly", "  \r", ""},
                      ShowCase{"Directory", "sub", ""},
                      ShowCase{"BackslashPath", "\\1\r", ""}, ShowCase{"DrivePath", "C:1", ""},
                      ShowCase{"Parent", "..\r", ""}, ShowCase{"Current", ".\r", ""},
                      // A name ending in a dot is the name without it, as under DOS.
                      ShowCase{"TrailingDot", "1.\r", "VOLUME ONE CATALOGUE"},
                      ShowCase{"TrailingDotFillsTheAnswer", "12.", "VOLUME TWELVE CATALOGUE"},
                      ShowCase{"OnlyDots", "...", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, NameWithADirectoryIsNotShownEvenWhenTheFileExists) {
  // "sub/1" exists, but only plain names in the working directory count.
  WriteFile("s/1", "SECRET\r\n");
  // "s/1" fits the three characters an answer may have; "sub/1" would already be taken as "sub".
  Answers({"s/1"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::ViewCatalogue), kStopped);
  EXPECT_EQ(Count("SECRET"), 0u);
  EXPECT_EQ(Count("File not found!"), 1u);
}

TEST(CatalogueFileName, PlainNamesOnly) {
  // Blanks at the ends go, but a dot inside a name stays.
  EXPECT_EQ(reelvault::CatalogueFileName(" 12 "), "12");
  EXPECT_EQ(reelvault::CatalogueFileName("a.b"), "a.b");
  // An empty result is how a name is refused. " .. " shows that the blanks are removed before the
  // dots are judged.
  for (const char* bad : {"..", ".", " .. ", "a/b", "a\\b", "C:1", "/", ""})
    EXPECT_EQ(reelvault::CatalogueFileName(bad), "") << bad;
}

}  // namespace
