// Help and the catalogue viewer: the sysop's text files, shown as they are.
#include <string>

#include "kestrel/console.h"
#include "kestrel/input.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel/textfile.h"
#include "reelvault/archive.h"

namespace reelvault {

void ShowHelp() {
  kestrel::ShowTextFile("HELP.INF", 0);
  kestrel::PressEnter();
}

std::string CatalogueFileName(const std::string& answer) {
  std::string name = kestrel::Trimmed(answer);
  // Only a plain name in the working directory: no drive, no directory,
  // and neither of the directory entries "." and "..".
  if (name.find_first_of(":\\/") != std::string::npos) return "";
  if (name == "." || name == "..") return "";
  return name;
}

void ViewCatalogue() {
  const std::string& answer = kestrel::ConsoleState.LastAnswer;
  for (;;) {
    kestrel::ShowTextFile("VOLUME", 0);
    kestrel::NewLines(1);
    do {
      kestrel::MarkupPrint("Enter ^Volume^ Number To View? or < Q > to Quit? >", 11, 0, 0, 0, 0, 0,
                           0, 1, 0);
      kestrel::InputLine(3, 0, 4, 0);
    } while (answer.empty());
    if (kestrel::UpperCase(answer) == "Q") return;
    kestrel::ShowTextFile(CatalogueFileName(answer), 0);
    kestrel::PressEnter();
  }
}

}  // namespace reelvault
