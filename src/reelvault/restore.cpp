// The restore request: a volume, its confirmation, then the file names or
// the whole volume, drawn over the lower half of the title screen.
#include <algorithm>
#include <string>

#include "kestrel/call.h"
#include "kestrel/numbers.h"
#include "reelvault/archive.h"

namespace reelvault {

namespace {

void At(kestrel::Call& call, const std::string& text, int row, int col, int fg,
        bool blink = false) {
  call.MarkupPrint(text, {.fg = fg, .blink = blink, .row = row, .col = col});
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
bool AskVolume(kestrel::Call& call, RestoreRequest& request) {
  for (;;) {
    At(call, "   Enter `Volume Number` of Files or <Q>uit >", 16, 14, 3);
    const std::string answer = call.InputLine({.maxLen = 5, .echoFg = 4}).text;
    // The wipes start where the echo is: right after the prompt's text.
    At(call, Blanks(6), 16, 57, 3);
    if (kestrel::UpperCase(answer) == "Q") return false;
    if (HoldsRedirection(answer)) continue;
    request.volume = answer.empty() ? "1" : answer;

    At(call, " Is the volume number of your file<s>, Vol# ~" + request.volume + "~ (Y/N)> ", 17,
       12, 14);
    std::string confirm = kestrel::UpperCase(call.InputLine({.maxLen = 1, .echoFg = 4}).text);
    At(call, Blanks(60), 17, 13, 0);
    if (!confirm.empty() && confirm != "N") return true;
  }
}

}  // namespace

void RequestRestore(Visit& visit) {
  kestrel::Call& call = visit.call;
  const ArchiveOptionsData& options = visit.ArchiveOptions;
  At(call, Blanks(37), 15, 24, 0);
  At(call, Blanks(37), 17, 24, 0);
  At(call, Blanks(37), 18, 24, 0);
  At(call, Blanks(37), 20, 23, 0);

  RestoreRequest request;
  if (options.AskVolumeOn()) {
    if (!AskVolume(call, request)) return;
    if (options.WholeVolumeOn()) {
      request.allFiles = true;
      HandOffRestore(visit, request);
    }
  }

  // Seven slots: no more names are asked for than the request can keep.
  const int wanted = std::min<int>(options.fileCount, kNameSlots);
  int next = 1;
  while (next <= wanted) {
    At(call, Blanks(12), 18, 58, 0);
    At(call, "         Enter File #}" + std::to_string(next) + "} To Restore        ", 16, 16, 4);
    At(call, "     To The BBS For `Download`            ", 17, 20, 7);
    At(call, " <Q>uit <R>estore or enter Filename }>} ", 18, 20, 9, true);
    const std::string answer = call.InputLine({.maxLen = 12, .echoFg = 4}).text;

    const std::string command = kestrel::UpperCase(answer);
    if (command == "Q") return;
    if (command == "R" && next > 1) break;
    if (command == "R" || answer.empty() || HoldsRedirection(answer)) {
      call.NewLines(1);
      call.MarkupPrint("Sorry You Must }Enter} A Filename!!", {.fg = 2, .centre = true});
      call.PressEnter();
      At(call, Blanks(37), 20, 20, 0);
      continue;
    }
    if (HoldsWildcard(answer) && !options.WildcardsAllowed()) {
      call.MarkupPrint("Sorry No ^Wildcard^ Characters!!",
                       {.fg = 2, .newLine = true, .centre = true});
      call.PressEnter();
      At(call, Blanks(34), 19, 20, 0);
      continue;
    }
    request.names[next - 1] = answer;
    ++next;
  }
  HandOffRestore(visit, request);
}

}  // namespace reelvault
