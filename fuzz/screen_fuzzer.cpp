// The PC screen's console driver: any bytes through DosWrite and Print, in
// chunks, with the window and cursor moved between them. The cursor stays
// on the screen and inside the cell buffer whatever comes.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "pc/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  pc::PcScreen screen;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: {
        int top = in.ConsumeIntegralInRange<int>(-2, 28);
        screen.SetWindow(top, in.ConsumeIntegralInRange<int>(-2, 28));
        break;
      }
      case 1: {
        int row = in.ConsumeIntegralInRange<int>(-2, 28);
        screen.Locate(row, in.ConsumeIntegralInRange<int>(-2, 84));
        break;
      }
      case 2: screen.SetColour(in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()); break;
      case 3: screen.Print(in.ConsumeRandomLengthString(512)); break;
      default: screen.DosWrite(in.ConsumeRandomLengthString(512)); break;
    }
    fuzzsupport::Require(screen.CursorRow() >= 1 && screen.CursorRow() <= pc::PcScreen::kRows);
    fuzzsupport::Require(screen.CursorCol() >= 1 && screen.CursorCol() <= pc::PcScreen::kCols);
    fuzzsupport::Require(screen.WindowTop() >= 1 && screen.WindowTop() <= screen.WindowBottom() &&
                         screen.WindowBottom() <= pc::PcScreen::kRows);
  }
  return 0;
}
