/*
 * Greets the caller, then serves a one-key menu until the call ends. Program hands the platform
 * Run as the main line and a check that reads the same options. Run draws the greeting once and
 * loops: each pass prints the menu over itself, waits for a key and calls one helper. The loop has
 * no exit of its own; it ends through Leave, on goodbye or on a timeout.
 */
#include "hello.h"

#include <string>

#include <kestrel/kestrel.h>

#ifndef HELLO_VERSION
#define HELLO_VERSION "1.0"
#endif
#ifndef HELLO_FILES_DIR  // relative: from the directory the program is in
#define HELLO_FILES_DIR "../share/hello-door"
#endif

namespace hello {

namespace {

using namespace kestrel;

// Reads this door's items; an empty one keeps its default.
Options ReadOptions(Call& call) {
  // Items are taken in the order they stand on the line, so these reads must not be swapped.
  Options options;
  std::string seconds = call.ConfigItem();
  if (!seconds.empty())
    options.promptSeconds = ToInt16(NumberIn(seconds), call.ConfigLineNumber());
  // Zero or a negative number falls back to 30, which keeps the menu's time limit positive.
  if (options.promptSeconds <= 0) options.promptSeconds = 30;
  std::string news = call.ConfigItem();
  if (!news.empty()) options.newsFile = news;
  call.ConfigClose();
  return options;
}

// "JOHN SMITH" gives "JOHN"; a name without a space comes back whole, since find then returns
// npos.
std::string FirstName(const Call& call) {
  const std::string& name = call.CallerRecord.UserName;
  return name.substr(0, name.find(' '));
}

void Greet(Call& call) {
  call.ClearScreen();
  // A double frame on blue, its shadow on the PC screen, the title in its top edge.
  call.DrawBox({.top = 2, .left = 10, .bottom = 13, .right = 70, .style = Border::Double,
                .frameFg = 14, .frameBg = 1, .fillFg = 15, .fillBg = 1, .shadow = true,
                .title = "Hello Door"});
  std::vector<std::string> letters = BlockLetters("HELLO", '\xDB');
  // Rows 3 to 10, inside the frame; letters must hold at least eight strings.
  for (int i = 0; i < 8; ++i)  // cells, not colour codes
    call.MarkupPrint(letters[i], {.fg = 11, .bg = 1, .row = 3 + i, .col = 20, .raw = true});
  // The two braces switch colour and take no cell, hence size less 2: 41 characters for JOHN of
  // ANYTOWN, USA leave 39, so the text starts at column 40 - 19 = 21.
  std::string greeting = "Hello, {" + FirstName(call) + "{, calling from " +
                         call.CallerRecord.City + "!";
  call.MarkupPrint(greeting, {.fg = 15, .bg = 1, .row = 12,
                              .col = 40 - static_cast<int>(greeting.size() - 2) / 2});
}

void Menu(Call& call) {
  call.MarkupPrint("{N{  News of the day", {.fg = 7, .row = 15, .col = 28});
  call.MarkupPrint("{T{  Time left", {.fg = 7, .row = 16, .col = 28});
  call.MarkupPrint("{G{  Goodbye", {.fg = 7, .row = 17, .col = 28});
  call.MarkupPrint("Your choice? ", {.fg = 10, .row = 19, .col = 28});
}

void ShowTime(Call& call) {
  call.RunTimeAccounting();
  call.NewLines(1);
  call.MarkupPrint("You have {" + std::to_string(call.CallerRecord.MinutesLeft) +
                       "{ minutes left.",
                   {.fg = 11, .row = 21, .col = 28});
  call.Delay(2);
  // Blanks columns 28 to 67 of the message row, as the menu is redrawn without clearing the
  // screen.
  call.MarkupPrint(std::string(40, ' '), {.row = 21, .col = 28});
}

// Run's loop relies on this not returning: ExitDoor ends the call.
[[noreturn]] void Leave(Call& call, const std::string& why) {
  call.RunTimeAccounting();  // the minutes written back are the ones used now
  call.NewLines(2);
  if (!why.empty()) call.MarkupPrint(why, {.fg = 12, .newLine = true, .centre = true});
  int used = call.CallerRecord.DoorMinutes;
  call.MarkupPrint("You were here ^" + std::to_string(used) +
                       (used == 1 ? " minute" : " minutes") + "^. Goodbye, " + FirstName(call) +
                       "!",
                   {.fg = 14, .newLine = true, .centre = true});
  call.ExitDoor(Farewell::Show);
}

}  // namespace

kestrel::DoorProgram Program() {
  kestrel::DoorProgram door;
  door.name = "hello-door";
  door.version = HELLO_VERSION;
  door.about =
      "A small door: a greeting, a menu, the news of the day.\n"
      "Line 5 of CONFIG: PROMPT_SECONDS,NEWS_FILE (e.g. 30,NEWS.TXT).\n";
  door.configExample = "C:\\BBS\\HELLO.CFG";
  door.filesDir = HELLO_FILES_DIR;
  door.run = Run;
  // --check: the items, and the news file they name.
  door.check = [](kestrel::Call& call) {
    kestrel::CheckDoorFile(call.DoorFile(ReadOptions(call).newsFile));
  };
  return door;
}

void Run(kestrel::Call& call) {
  call.ProgramTitle = "Hello Door";
  call.ProgramVersion = std::string(" Ver ") + HELLO_VERSION;
  call.ConsoleState.KeyboardTimeout = 120;
  call.StartDoor();
  const Options options = ReadOptions(call);
  call.DetectAnsi();
  Greet(call);
  for (;;) {
    Menu(call);
    Answer answer = call.InputLine({.maxLen = 1, .timeLimit = options.promptSeconds});
    // Either case works; an unknown or empty answer just brings the menu round again.
    std::string key = UpperCase(answer.text);
    if (answer.TimedOut()) {
      Leave(call, "No answer in " + std::to_string(options.promptSeconds) + " seconds.");
    } else if (key == "N") {
      call.ShowTextFile(call.DoorFile(options.newsFile), Pause::AtEnd);
      // The news has replaced the box, so it is drawn afresh.
      Greet(call);
    } else if (key == "T") {
      ShowTime(call);
    } else if (key == "G") {
      Leave(call, "");
    }
  }
}

}  // namespace hello
