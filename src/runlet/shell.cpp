// Runlet: announces itself, then runs its own command line as one command
// through the command interpreter and waits for it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/interpreter.h"

namespace {

constexpr std::size_t kMaxTail = 126;     // the most DOS hands a program
constexpr std::size_t kMaxCommand = 124;  // the most the interpreter's /C takes

// The arguments joined by single blanks, as DOS would hand them over.
std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

// Leading blanks go, trailing ones stay. Only a DOS-style interpreter gets
// the text upper-cased: a POSIX shell tells "ls" from "LS".
std::string CommandText(const std::string& tail, bool upperCase) {
  std::size_t start = tail.find_first_not_of(' ');
  std::string text = start == std::string::npos ? std::string() : tail.substr(start);
  if (upperCase) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

int Fail(const std::string& report) {
  std::fprintf(stderr, "runlet: %s\n", report.c_str());
  return 1;
}

std::string TooLong(std::size_t length, const char* what, std::size_t limit) {
  return "Illegal function call: the " + std::string(what) + " is " + std::to_string(length) +
         " characters long; at most " + std::to_string(limit) + " can be run";
}

}  // namespace

// Alone on the command line, these are runlet's own: no command is named so.
bool OwnOption(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string option = argv[1];
  if (option == "--help") {
    std::fputs(
        "Usage: runlet [COMMAND [ARGUMENT]...]\n"
        "Prints its banner, then runs the command line as one command through the\n"
        "command interpreter (COMSPEC when set, else /bin/sh) and waits for it; with\n"
        "no command, starts the interpreter's interactive prompt. Exits 0 whatever\n"
        "the command's own result, 1 when the interpreter cannot be started or the\n"
        "command line is too long.\n"
        "\n"
        "  --help     show this text and exit\n"
        "  --version  show the version and exit\n",
        stdout);
    return true;
  }
  if (option == "--version") {
    std::printf("runlet %s\n", RUNLET_VERSION);
    return true;
  }
  return false;
}

int main(int argc, char** argv) {
  if (OwnOption(argc, argv)) return 0;
  std::fputs("  RUNLET Being Used \n", stdout);
  std::fflush(stdout);  // before the child writes to the same screen

  platform::Interpreter shell = platform::FindInterpreter();
  std::string tail = CommandTail(argc, argv);
  // DOS would cut a longer tail short; running a cut command is worse than
  // running none.
  if (tail.size() > kMaxTail) return Fail(TooLong(tail.size(), "command line", kMaxTail));
  std::string text = CommandText(tail, shell.dosStyle);
  if (text.size() > kMaxCommand) return Fail(TooLong(text.size(), "command", kMaxCommand));

  std::string why;
  std::vector<std::string> run =
      text.empty() ? platform::InteractiveArgv(shell) : platform::OneCommandArgv(shell, text);
  // A command runs in a session of its own, with no terminal to reach
  // past its standard streams; an interactive interpreter keeps ours.
  platform::ChildOptions options;
  options.stdinControlsSession = text.empty();
  if (platform::RunInterpreterArgv(run, &why, options) < 0) return Fail(why);
  return 0;  // whatever the command's own result
}
