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

Options options;

namespace {

using namespace kestrel;

// Reads this door's items; an empty one keeps its default.
void ReadOptions() {
  options = Options{};
  std::string seconds = ConfigItem();
  if (!seconds.empty()) options.promptSeconds = ToInt16(NumberIn(seconds), ConfigLineNumber());
  if (options.promptSeconds <= 0) options.promptSeconds = 30;
  std::string news = ConfigItem();
  if (!news.empty()) options.newsFile = news;
  ConfigClose();
}

std::string FirstName() {
  const std::string& name = CallerRecord.UserName;
  return name.substr(0, name.find(' '));
}

void Greet() {
  ClearScreen();
  // A double frame on blue, its shadow on the PC screen, the title in its top edge.
  DrawBox(2, 10, 13, 70, 2, 14, 1, 15, 1, ' ', 1, "Hello Door");
  std::vector<std::string> letters = BlockLetters("HELLO", '\xDB');
  for (int i = 0; i < 8; ++i) {
    ConsoleState.RawNext = 1;  // cells, not colour codes
    MarkupPrint(letters[i], 11, 1, 0, 0, 3 + i, 20, 0, 0, 0);
  }
  std::string greeting = "Hello, {" + FirstName() + "{, calling from " + CallerRecord.City + "!";
  MarkupPrint(greeting, 15, 1, 0, 0, 12, 40 - static_cast<int>(greeting.size() - 2) / 2, 0, 0, 0);
}

void Menu() {
  MarkupPrint("{N{  News of the day", 7, 0, 0, 0, 15, 28, 0, 0, 0);
  MarkupPrint("{T{  Time left", 7, 0, 0, 0, 16, 28, 0, 0, 0);
  MarkupPrint("{G{  Goodbye", 7, 0, 0, 0, 17, 28, 0, 0, 0);
  MarkupPrint("Your choice? ", 10, 0, 0, 0, 19, 28, 0, 0, 0);
}

void ShowTime() {
  RunTimeAccounting();
  NewLines(1);
  MarkupPrint("You have {" + std::to_string(CallerRecord.MinutesLeft) + "{ minutes left.", 11, 0, 0,
              0, 21, 28, 0, 0, 0);
  Delay(2);
  MarkupPrint(std::string(40, ' '), 7, 0, 0, 0, 21, 28, 0, 0, 0);
}

[[noreturn]] void Leave(const std::string& why) {
  RunTimeAccounting();  // the minutes written back are the ones used now
  NewLines(2);
  if (!why.empty()) MarkupPrint(why, 12, 0, 0, 0, 0, 0, 1, 1, 0);
  int used = CallerRecord.DoorMinutes;
  MarkupPrint("You were here ^" + std::to_string(used) + (used == 1 ? " minute" : " minutes") +
                  "^. Goodbye, " + FirstName() + "!",
              14, 0, 0, 0, 0, 0, 1, 1, 0);
  ExitDoor("Y");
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
  door.check = [] {
    ReadOptions();
    CheckDoorFile(DoorFile(options.newsFile));
  };
  return door;
}

void Run() {
  ProgramTitle = "Hello Door";
  ProgramVersion = std::string(" Ver ") + HELLO_VERSION;
  ConsoleState.KeyboardTimeout = 120;
  StartDoor();
  ReadOptions();
  DetectAnsi();
  Greet();
  for (;;) {
    Menu();
    InputLine(1, options.promptSeconds, 15, 0);
    std::string answer = UpperCase(ConsoleState.LastAnswer);
    if (answer == "-1") {
      Leave("No answer in " + std::to_string(options.promptSeconds) + " seconds.");
    } else if (answer == "N") {
      ShowTextFile(DoorFile(options.newsFile), 1);
      Greet();
    } else if (answer == "T") {
      ShowTime();
    } else if (answer == "G") {
      Leave("");
    }
  }
}

}  // namespace hello
