// The restore request: a volume, its confirmation, then the file names or
// the whole volume, drawn over the lower half of the title screen.
#include <algorithm>
#include <string>

#include "kestrel/console.h"
#include "kestrel/input.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel/textfile.h"
#include "reelvault/archive.h"

namespace reelvault {

namespace {

using kestrel::MarkupPrint;

void At(const std::string& text, int row, int col, int fg, int blink = 0) {
  MarkupPrint(text, fg, 0, blink, 0, row, col, 0, 0, 0);
}

std::string Blanks(int n) { return std::string(n, ' '); }

// Refused in the volume and the names, which reach the script's command line.
bool HoldsRedirection(const std::string& text) {
  return text.find_first_of("<>|") != std::string::npos;
}

bool HoldsWildcard(const std::string& text) {
  return text.find_first_of("?*") != std::string::npos;
}

// Returns false when the caller quits with Q.
bool AskVolume(RestoreRequest& request) {
  const std::string& answer = kestrel::ConsoleState.LastAnswer;
  for (;;) {
    At("   Enter `Volume Number` of Files or <Q>uit >", 16, 14, 3);
    kestrel::InputLine(5, 0, 4, 0);
    At(Blanks(6), 16, 58, 3);
    if (kestrel::UpperCase(answer) == "Q") return false;
    if (HoldsRedirection(answer)) continue;
    request.volume = answer.empty() ? "1" : answer;

    At(" Is the volume number of your file<s>, Vol# ~" + request.volume + "~ (Y/N)> ", 17, 12, 14);
    kestrel::InputLine(1, 0, 4, 0);
    At(Blanks(60), 17, 13, 0);
    std::string confirm = kestrel::UpperCase(answer);
    if (!confirm.empty() && confirm != "N") return true;
  }
}

}  // namespace

void RequestRestore() {
  At(Blanks(37), 15, 24, 0);
  At(Blanks(37), 17, 24, 0);
  At(Blanks(37), 18, 24, 0);
  At(Blanks(37), 20, 23, 0);

  RestoreRequest request;
  if (AskVolumeOn()) {
    if (!AskVolume(request)) return;
    if (WholeVolumeOn()) {
      request.allFiles = true;
      HandOffRestore(request);
    }
  }

  // Seven slots: no more names are asked for than the request can keep.
  const int wanted = std::min<int>(ArchiveOptions.fileCount, kNameSlots);
  const std::string& answer = kestrel::ConsoleState.LastAnswer;
  int next = 1;
  while (next <= wanted) {
    At(Blanks(12), 18, 60, 0);
    At("         Enter File #}" + std::to_string(next) + "} To Restore        ", 16, 16, 4);
    At("     To The BBS For `Download`            ", 17, 20, 7);
    At(" <Q>uit <R>estore or enter Filename }>} ", 18, 20, 9, 1);
    kestrel::InputLine(12, 0, 4, 0);

    const std::string command = kestrel::UpperCase(answer);
    if (command == "Q") return;
    if (command == "R" && next > 1) break;
    if (command == "R" || answer.empty() || HoldsRedirection(answer)) {
      kestrel::NewLines(1);
      MarkupPrint("Sorry You Must }Enter} A Filename!!", 2, 0, 0, 0, 0, 0, 0, 1, 0);
      kestrel::PressEnter();
      At(Blanks(37), 20, 20, 0);
      continue;
    }
    if (HoldsWildcard(answer) && !WildcardsAllowed()) {
      MarkupPrint("Sorry No ^Wildcard^ Characters!!", 2, 0, 0, 0, 0, 0, 1, 1, 0);
      kestrel::PressEnter();
      At(Blanks(34), 19, 20, 0);
      continue;
    }
    request.names[next - 1] = answer;
    ++next;
  }
  HandOffRestore(request);
}

}  // namespace reelvault
