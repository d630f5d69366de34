// The restore dialogue: what the caller is asked, what is refused, and the
// request that reaches the restore script.
#include <gtest/gtest.h>

#include "reelvault_fixture.h"

namespace {

using reelvaulttest::ArchiveTest;
using reelvaulttest::kStopped;
using Args = std::vector<std::string>;

// Types answers into the restore dialogue and checks the argument list handed to the script, the
// prompts and refusals on the caller's screen, and that quitting runs no script. Request serves
// the table of cases: it queues the answers, runs the dialogue and turns the outcome into a list,
// which is empty when the caller quit. The screen tests instead queue a few answers and end the
// run with the stop key, so that the prompt or message of that moment can be read. Answers must be
// queued before the run, and each comes a second after the one before.
class RestoreTest : public ArchiveTest {
 protected:
  // Runs the dialogue to its end; the script's arguments, or nothing when
  // the caller quit.
  Args Request(const std::vector<std::string>& answers) {
    Answers(answers);
    int code = Run(reelvault::RequestRestore);
    // -1 is the dialogue's result for a quit, and no script may have been run by then.
    if (code == -1) {
      EXPECT_TRUE(sim.dos.runs.empty());
      return {};
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sim.dos.runs.size(), 1u);
    // The size check above does not end the function, since gtest's ASSERT macros need a void
    // return. An empty run list is therefore caught here, before the first entry is read.
    return sim.dos.runs.empty() ? Args{} : sim.dos.runs[0];
  }
};

// One set of options with what the caller types and what the script gets. Logging has no field, as
// the table's test keeps it off throughout.
struct DialogueCase {
  const char* name;
  const char* askVolume;
  const char* whole;
  int count;
  const char* wildcards;
  std::vector<std::string> answers;
  Args want;  // empty: the caller quit
};
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

class DialogueCases : public RestoreTest, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(DialogueCases, ReachesTheScriptAs) {
  const DialogueCase& c = GetParam();
  Remote();
  Options("N", c.askVolume, c.whole, c.count, c.wildcards);
  EXPECT_EQ(Request(c.answers), c.want);
}

const char* const kScript = "REEL_41.BAT";

// A refused name brings a pause, so a lone Enter follows it in the answers; a refused volume just
// brings the question back. At the confirmation N and Enter ask again and the other keys tried
// here accept: 3 with n, then 4 with Enter, are dropped and 7 with X stands. Five characters end
// the volume and twelve end a name without Enter, as ABCDEFGH.ZIP is 8 + 1 + 3. The names end at R
// or at the file count, and a count of 9 still ends after seven.
INSTANTIATE_TEST_SUITE_P(
    Restore, DialogueCases,
    ::testing::Values(
        DialogueCase{"TwoNamesThenR", "Y", "N", 7, "N",
                     {"12\r", "Y", "A.ZIP\r", "B.ZIP\r", "R\r"},
                     {kScript, "1", "12", "A.ZIP", "B.ZIP"}},
        DialogueCase{"EnterAloneIsVolumeOneAnyKeyConfirms", "Y", "N", 7, "N",
                     {"\r", "5", "a\r", "r\r"}, {kScript, "1", "1", "a"}},
        DialogueCase{"NoOrEnterAtConfirmationAsksAgain", "Y", "N", 7, "N",
                     {"3\r", "n", "4\r", "\r", "7\r", "X", "F\r", "R\r"},
                     {kScript, "1", "7", "F"}},
        DialogueCase{"RedirectionInVolumeAsksAgain", "Y", "N", 7, "N",
                     {"1>x\r", "a|b\r", "<2\r", "2\r", "y", "F\r", "R\r"},
                     {kScript, "1", "2", "F"}},
        DialogueCase{"FiveCharacterVolumeEndsWithoutEnter", "Y", "N", 7, "N",
                     {"12345", "y", "F\r", "R\r"}, {kScript, "1", "12345", "F"}},
        DialogueCase{"NoVolumeAskedNamesFollowThePort", "n", "Y", 7, "N",
                     {"A.ZIP\r", "R\r"}, {kScript, "1", "A.ZIP"}},
        DialogueCase{"WholeVolumeAsksNoNames", "Y", "y", 7, "N", {"12\r", "Y"},
                     {kScript, "1", "12", "*.*"}},
        DialogueCase{"FileCountZeroAsksNoNames", "Y", "N", 0, "N", {"12\r", "Y"},
                     {kScript, "1", "12"}},
        DialogueCase{"FileCountReachedEndsWithoutR", "Y", "N", 2, "N",
                     {"5\r", "y", "A\r", "B\r"}, {kScript, "1", "5", "A", "B"}},
        DialogueCase{"FileCountAboveSevenStopsAtSeven", "Y", "N", 9, "N",
                     {"5\r", "y", "N1\r", "N2\r", "N3\r", "N4\r", "N5\r", "N6\r", "N7\r"},
                     {kScript, "1", "5", "N1", "N2", "N3", "N4", "N5", "N6", "N7"}},
        DialogueCase{"TwelveCharactersEndWithoutEnter", "Y", "N", 7, "N",
                     {"2\r", "y", "ABCDEFGH.ZIP", "R\r"}, {kScript, "1", "2", "ABCDEFGH.ZIP"}},
        DialogueCase{"DuplicatesAndCaseKept", "Y", "N", 7, "N",
                     {"2\r", "y", "a.zip\r", "a.zip\r", "R\r"}, {kScript, "1", "2", "a.zip", "a.zip"}},
        DialogueCase{"RAtFirstNameRefused", "Y", "N", 7, "N",
                     {"2\r", "y", "R\r", "\r", "A\r", "R\r"}, {kScript, "1", "2", "A"}},
        DialogueCase{"EmptyNameRefused", "Y", "N", 7, "N", {"2\r", "y", "\r", "\r", "A\r", "R\r"},
                     {kScript, "1", "2", "A"}},
        DialogueCase{"RedirectionInNameRefused", "Y", "N", 7, "N",
                     {"2\r", "y", "A>B\r", "\r", "C|D\r", "\r", "<E\r", "\r", "F\r", "R\r"},
                     {kScript, "1", "2", "F"}},
        DialogueCase{"WildcardsRefused", "Y", "N", 7, "N",
                     {"2\r", "y", "*.ZIP\r", "\r", "A?.ZIP\r", "\r", "A\r", "R\r"},
                     {kScript, "1", "2", "A"}},
        DialogueCase{"WildcardsAllowed", "Y", "N", 7, "y", {"2\r", "y", "*.ZIP\r", "R\r"},
                     {kScript, "1", "2", "*.ZIP"}},
        DialogueCase{"QAtVolumeQuits", "Y", "N", 7, "N", {"q\r"}, {}},
        DialogueCase{"QAtNamesQuitsAndDropsNames", "Y", "N", 7, "N",
                     {"2\r", "y", "A\r", "Q\r"}, {}},
        // Whatever the caller typed reaches the script as one argument.
        DialogueCase{"ShellCharactersUntouched", "Y", "N", 7, "N",
                     {"2\r", "y", "a;b&c$d\r", "`id` 'x'\r", "\"q\" $(ls)\r", "MY FILE.ZIP\r",
                      " lead\r", "-rf\r", "R\r"},
                     {kScript, "1", "2", "a;b&c$d", "`id` 'x'", "\"q\" $(ls)", "MY FILE.ZIP",
                      " lead", "-rf"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, QuittingAndComingBackStartsAnEmptyRequest) {
  Remote();
  // With a count of 2, a name left over from the first run would fill one place and the request
  // would end after B. Getting both B and C shows that it began empty.
  Options("N", "Y", "N", 2, "N");
  Answers({"2\r", "y", "A\r", "Q\r"});
  ASSERT_EQ(Run(reelvault::RequestRestore), -1);
  Answers({"3\r", "y", "B\r", "C\r"});
  ASSERT_EQ(Run(reelvault::RequestRestore), 0);
  ASSERT_EQ(sim.dos.runs.size(), 1u);
  EXPECT_EQ(sim.dos.runs[0], (Args{kScript, "1", "3", "B", "C"}));
}

TEST_F(RestoreTest, EntryBlanksTheMenuAndAsksForTheVolume) {
  Remote();
  Answers({"3"});
  StopAfterAnswers();
  ASSERT_EQ(Run([&](reelvault::Visit& visit) {
              reelvault::DrawTitleScreen(visit.call);
              reelvault::RunMainMenu(visit);
            }),
            kStopped);
  // Rows 15, 17, 18 and 20 held menu text. Row 16 is reused for the question, so it is not among
  // the blanked ones.
  EXPECT_EQ(CallerText(15, 24, 37), std::string(37, ' '));
  EXPECT_EQ(CallerText(17, 24, 37), std::string(37, ' '));
  EXPECT_EQ(CallerText(18, 24, 37), std::string(37, ' '));
  EXPECT_EQ(CallerText(20, 23, 37), std::string(37, ' '));
  EXPECT_EQ(CallerText(16, 14, 43), "   Enter Volume Number of Files or <Q>uit >");
  EXPECT_EQ(caller->At(16, 17).fg, 3);
  EXPECT_EQ(caller->At(16, 23).fg, 10);  // "Volume Number"
  EXPECT_EQ(caller->At(7, 60).ch, static_cast<uint32_t>('*'));  // the logo stays
  EXPECT_EQ(Count(kestrel::ClearSequence), 1u);
}

TEST_F(RestoreTest, ConfirmationShowsTheVolumeAndTheEchoIsErased) {
  Remote();
  // Enter alone means volume 1, which is the number the confirmation must show.
  Answers({"\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::RequestRestore), kStopped);
  const std::string shown = " Is the volume number of your file<s>, Vol# 1 (Y/N)> ";
  EXPECT_EQ(CallerText(17, 12, shown.size()), shown);
  EXPECT_EQ(caller->At(17, 13).fg, 14);
  // The text starts at column 12 and has 44 characters before the number, so the 1 stands at 56.
  EXPECT_EQ(caller->At(17, 12 + 44).fg, 9);  // the volume, light blue
}

TEST_F(RestoreTest, NamePromptsOnRowsSixteenToEighteen) {
  Remote();
  Answers({"12\r", "y", "A.ZIP\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::RequestRestore), kStopped);
  EXPECT_EQ(CallerText(16, 16, 41), "         Enter File #2 To Restore        ");
  EXPECT_EQ(caller->At(16, 25).fg, 4);
  // Nine blanks and "Enter File #" are 21 characters, so the number is at 16 + 21 = 37.
  EXPECT_EQ(caller->At(16, 37).fg, 15);  // the number
  EXPECT_EQ(CallerText(17, 20, 40), "     To The BBS For Download            ");
  EXPECT_EQ(caller->At(17, 25).fg, 15);  // colour 7 is shown white
  EXPECT_EQ(caller->At(17, 40).fg, 10);
  EXPECT_EQ(CallerText(18, 20, 38), " <Q>uit <R>estore or enter Filename > ");
  EXPECT_EQ(caller->At(18, 21).fg, 9);
  EXPECT_FALSE(caller->At(18, 21).blink);
  EXPECT_TRUE(caller->At(18, 56).blink);  // only the ">" blinks
  // The echoes of the first name and of the volume are gone.
  EXPECT_EQ(CallerText(18, 57, 15), std::string(15, ' '));
  EXPECT_EQ(CallerText(16, 57, 10), std::string(10, ' '));
  EXPECT_EQ(CallerText(17, 13, 12), std::string(12, ' '));
}

TEST_F(RestoreTest, RefusedFirstRShowsMessageOnRowTwentyThenErasesIt) {
  Remote();
  // No Enter is queued for the pause, so the run stops with the message still up; the next test
  // adds it.
  Answers({"1\r", "y", "R\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::RequestRestore), kStopped);
  EXPECT_EQ(CallerText(20, 22, 33), "Sorry You Must Enter A Filename!!");
  EXPECT_EQ(caller->At(20, 22).fg, 2);
  EXPECT_EQ(caller->At(20, 37).fg, 15);  // "Enter"
  EXPECT_EQ(CallerText(23, 28, 25), "Press <ENTER> to Continue");
}

TEST_F(RestoreTest, AfterTheRefusalThePauseAndTheSameIndexAgain) {
  Remote();
  Answers({"1\r", "y", "r\r", "\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::RequestRestore), kStopped);
  EXPECT_EQ(CallerText(20, 20, 37), std::string(37, ' '));
  EXPECT_EQ(CallerText(16, 16, 25), "         Enter File #1 To");
  // The prompt has been printed twice, both times for the first name: a refusal does not use up a
  // place.
  EXPECT_EQ(Count("Enter File #"), 2u);
}

TEST_F(RestoreTest, WildcardMessageOnRowNineteen) {
  Remote();
  // The fixture's own options refuse wildcards, so this test sets none. Again the pause is left
  // unanswered to keep the message on the screen.
  Answers({"1\r", "y", "*.*\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::RequestRestore), kStopped);
  EXPECT_EQ(CallerText(19, 24, 30), "Sorry No Wildcard Characters!!");
  EXPECT_EQ(caller->At(19, 24).fg, 2);
  EXPECT_EQ(caller->At(19, 33).fg, 12);  // "Wildcard"
  EXPECT_EQ(CallerText(23, 28, 25), "Press <ENTER> to Continue");
}

TEST_F(RestoreTest, WildcardMessageErasedAfterThePause) {
  Remote();
  Answers({"1\r", "y", "*.*\r", "\r"});
  StopAfterAnswers();
  ASSERT_EQ(Run(reelvault::RequestRestore), kStopped);
  // The blanked stretch, columns 20 to 53, covers the message's 24 to 53.
  EXPECT_EQ(CallerText(19, 20, 34), std::string(34, ' '));
  EXPECT_EQ(Count("Enter File #"), 2u);
}

}  // namespace
