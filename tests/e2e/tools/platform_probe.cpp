// A tiny program on the real platform alone, for the end-to-end tests: it
// draws a few known cells, echoes what the caller sends and reports the
// sysop's keys on the line.
//   q  ends it (exit 0)      A  aborts it (a crash, for the safety net)
//   R  runs the command tail as a script through the interpreter
//   I  runs an interactive interpreter
// Exit 3: carrier lost; 4: asked to terminate; 5: the line did not open;
// 6: the console could not be had.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/options.h"
#include "platform/posix/real_platform.h"

using platform::Platform;

int main(int argc, char** argv) {
  platform::Options options =
      platform::ParseOptions(argc, argv, {"probe", "1", "A probe of the real platform.\n", ""});
  std::unique_ptr<Platform> host;
  try {
    host = platform::MakeRealPlatform(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "probe: %s\n", e.what());
    return 6;
  }
  pc::PcScreen& screen = host->Screen();
  // A frame top in yellow on blue, a full block in light red, a smiley.
  screen.WriteCell(2, 3, 0xC9, 0x1E);
  screen.WriteCell(2, 4, 0xCD, 0x1E);
  screen.WriteCell(2, 5, 0xBB, 0x1E);
  screen.WriteCell(2, 7, 0xDB, 0x0C);
  screen.WriteCell(1, 1, 0x01, 0x07);
  screen.Locate(5, 10);

  platform::SerialPort& line = host->Line();
  std::string why;
  if (!line.Open(1, 0, 8, 0, 0, 2, &why)) {
    std::fprintf(stderr, "probe: %s\n", why.c_str());
    return 5;
  }
  line.SendString("READY " + host->System().CommandTail() + " console=" +
                  (host->HasSysopConsole() ? "yes" : "no") + "\r\n");
  for (;;) {
    host->WaitUntil(host->Time().Now() + 30);
    if (host->TerminateRequested()) {
      line.SendString("TERM\r\n");
      line.Close();
      return 4;
    }
    if (host->TakeHangup()) return 3;
    while (auto key = host->Keys().Poll()) {
      char text[40];
      std::snprintf(text, sizeof text, "KEY %02X %02X %02X\r\n", key->ascii, key->scan,
                    key->flags);
      line.SendString(text);
    }
    while (line.DataWaiting()) {
      int b = line.ReadByte();
      if (b == 'q') {
        line.SendString("BYE\r\n");
        line.Close();
        return 0;
      }
      if (b == 'R' || b == 'I') {
        std::vector<std::string> args;
        if (b == 'R') args.push_back(host->System().CommandTail());
        std::string why;
        int status = host->System().RunInterpreter(args, &why);
        line.SendString("RAN " + std::to_string(status) + " " + why + "\r\n");
        continue;
      }
      if (b == 'A') {
        line.Drain();
        std::abort();
      }
      line.SendString(std::string(1, static_cast<char>(b)));
    }
    if (line.CarrierLost() || line.TakeCarrierEvent()) return 3;
  }
}
