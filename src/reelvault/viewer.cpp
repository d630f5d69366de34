// Help and the catalogue viewer: the sysop's text files, shown as they are.
#include <string>

#include "kestrel/call.h"
#include "kestrel/numbers.h"
#include "reelvault/archive.h"

namespace reelvault {

void ShowHelp(kestrel::Call& call) {
  call.ShowTextFile("HELP.INF");
  call.PressEnter();
}

std::string CatalogueFileName(const std::string& answer) {
  std::string name = kestrel::Trimmed(answer);
  // Only a plain name in the working directory: no drive, no directory,
  // and neither of the directory entries "." and "..".
  if (name.find_first_of(":\\/") != std::string::npos) return "";
  if (name == "." || name == "..") return "";
  return name;
}

void ViewCatalogue(kestrel::Call& call) {
  for (;;) {
    call.ShowTextFile("VOLUME");
    call.NewLines(1);
    std::string answer;
    do {
      call.MarkupPrint("Enter ^Volume^ Number To View? or < Q > to Quit? >",
                       {.fg = 11, .centre = true});
      answer = call.InputLine({.maxLen = 3, .echoFg = 4}).text;
    } while (answer.empty());
    if (kestrel::UpperCase(answer) == "Q") return;
    call.ShowTextFile(CatalogueFileName(answer));
    call.PressEnter();
  }
}

}  // namespace reelvault
