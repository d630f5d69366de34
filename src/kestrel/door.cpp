// Start-up from the configuration file and every orderly end of the call.
#include "kestrel/door.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

#include "kestrel/boxes.h"
#include "kestrel/caller.h"
#include "kestrel_private/config_file.h"
#include "kestrel/console.h"
#include "kestrel/errors.h"
#include "kestrel_private/events.h"
#include "kestrel_private/dropfile.h"
#include "kestrel/host.h"
#include "kestrel/numbers.h"
#include "kestrel_private/serial_port.h"
#include "kestrel/state.h"
#include "kestrel/status.h"
#include "kestrel/sysop.h"
#include "pc/rounding.h"
#include "platform/files.h"

namespace kestrel {

namespace {

std::unique_ptr<platform::TextReader> g_config;
int g_configLine = 0;  // lines read from it so far
// The line the door's items are being read from, and where in it.
struct ItemCursor {
  std::string line;
  size_t pos = 0;
  bool onLine = false;
} g_items;
bool g_exiting = false;

// Half-way values go to the even neighbour.
int RoundHalfEven(double v) { return static_cast<int>(pc::Rint(v)); }

int FarewellIndent(const std::string& measure) {
  int len = static_cast<int>(std::min<size_t>(measure.size(), 78));
  return RoundHalfEven((80 - len) / 2.0);
}

// A name as a note shows it: control characters as "?".
std::string Shown(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return text;
}

void ConfigurationError() {
  pc::PcScreen& screen = Host().Screen();
  screen.Bell();
  screen.NewLine();
  LocalPrint("Configuration error!  You must specify the path to one of the following:");
  LocalPrint("USER.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS,");
  LocalPrint("DORINFOx.DEF, SFDOORS.DAT or CHAIN.TXT.");
  // The screen keeps its old words; the note names every format there is.
  std::string names;
  const auto formats = DropFormats();
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
    names += formats[i]->name;
  }
  Host().SysopNote("Configuration error!  Line 1 of the configuration file names \"" +
                   Shown(CallerRecord.DropFilePath) + "\", not one of " + names + ".");
  Delay(2);
  EndProgram(0);
}

void NoConfigurationFile() {
  pc::PcScreen& screen = Host().Screen();
  screen.Clear();
  screen.Bell();
  BigText("ERROR!", "", 8, 20, AttrByte(12, 0));
  screen.Locate(20, 20);
  screen.Print("No Configuration file has been specified!");
  Host().SysopNote("No Configuration file has been specified!");
  PauseForKey(5);
  EndProgram(0);
}

void DosTooOld() {
  pc::PcScreen& screen = Host().Screen();
  screen.Bell();
  screen.Clear();
  screen.NewLine();
  LocalPrint("This program requires the use of DOS 3.x and above!!");
  Host().SysopNote("This program requires the use of DOS 3.x and above!!");
  screen.Bell();
  PauseForKey(5);
  ExitDoor("N");
}

}  // namespace

void ResetDoorLifecycle() {
  ConfigClose();
  g_exiting = false;
}

void EndProgram(int exitCode) { throw DoorEnd{exitCode}; }

bool ConfigReadLine(std::string& line) {
  g_items.onLine = false;
  if (!g_config || !g_config->ReadLine(line)) return false;
  ++g_configLine;
  if (g_config->Cut()) throw platform::LineTooLong("configuration file", g_configLine);
  return true;
}

std::string ConfigItem() {
  ItemCursor& c = g_items;
  if (!c.onLine) {
    std::string line;
    if (!ConfigReadLine(line))
      RaiseError(62, g_configLine + 1, "configuration file: the door's options are missing");
    c.line = line;
    c.pos = 0;
    c.onLine = true;
  }
  const std::string& line = c.line;
  while (c.pos < line.size() && line[c.pos] == ' ') ++c.pos;
  std::string value;
  if (c.pos < line.size() && line[c.pos] == '"') {
    size_t close = line.find('"', c.pos + 1);
    if (close == std::string::npos) close = line.size();
    value = line.substr(c.pos + 1, close - c.pos - 1);
    // Anything between the closing quote and the comma is dropped.
    size_t comma = line.find(',', std::min(close + 1, line.size()));
    c.pos = comma == std::string::npos ? line.size() : comma;
  } else {
    size_t comma = line.find(',', c.pos);
    size_t end = comma == std::string::npos ? line.size() : comma;
    value = line.substr(c.pos, end - c.pos);
    size_t last = value.find_last_not_of(' ');
    value.erase(last == std::string::npos ? 0 : last + 1);
    c.pos = end;
  }
  if (c.pos < line.size() && line[c.pos] == ',') {
    ++c.pos;  // the next item follows on this line, empty if nothing does
  } else {
    c.onLine = false;
  }
  return value;
}

int ConfigLineNumber() { return g_configLine; }

void ConfigResume(platform::TextReader reader, int linesRead) {
  g_config = std::make_unique<platform::TextReader>(std::move(reader));
  g_configLine = linesRead;
  g_items = {};
}

void ConfigClose() {
  g_config.reset();
  g_configLine = 0;
  g_items = {};
}

void StartDoor() {
  platform::Platform& host = Host();
  int version = host.System().MajorVersion();
  if (version == 0) version = 1;
  if (version < 3) DosTooOld();

  CallerRecord.TimeAdjust = 0;
  BindEvent(Event::F3, &TogglePrinter);
  BindEvent(Event::F4, &TogglePageBell);
  BindEvent(Event::F5, &ShellToDos);
  BindEvent(Event::F7, &ToggleCallerAlarm);
  BindEvent(Event::F8, &DumpCaller);
  BindEvent(Event::F9, &ToggleDisplay);
  BindEvent(Event::F10, &SysopChat);
  BindEvent(Event::AltX, &ToggleExitToDos);
  BindEvent(Event::AltN, &ToggleSysopNext);

  pc::DateTime now = host.Time().Local();
  CallerRecord.DoorStartMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  ConsoleState.LastKeyTime = static_cast<float>(now.SecondsSinceMidnight());

  std::string tail = Trimmed(host.System().CommandTail());
  if (tail.empty()) NoConfigurationFile();

  // From here on run-time failures reach the error trap (RunDoor).
  g_config = std::make_unique<platform::TextReader>(host.System().Disk(),
                                                    host.System().HostPath(tail));
  CallerRecord.DropFilePath = UpperCase(Trimmed(g_config->Line()));
  BbsName = Trimmed(g_config->Line());
  g_config->Line();
  g_config->Line();
  g_configLine = 4;
  // What a door killed in its write-back left beside the drop file.
  platform::RemoveStaleReplacements(host.System().Disk(),
                                    host.System().HostPath(CallerRecord.DropFilePath));

  bool known = false;
  try {
    known = ReadDropFile(CallerRecord, ConsoleState);
  } catch (const platform::RuntimeFailure& f) {
    ReportError(f.number, f.line, f.detail);
  }
  if (!known) ConfigurationError();

  // A line the sysop named carries the caller whatever the drop file says:
  // BBS packages today write "COM0:" for their telnet callers.
  bool local = CallerRecord.BaudRate == "LOCAL" && !host.CallerLineNamed();
  ConsoleState.LocalCall = local ? 1 : 0;
  SettleKeys();
  for (Event e : {Event::F3, Event::F4, Event::F5, Event::F7, Event::F8, Event::F9, Event::F10,
                  Event::AltX, Event::AltN})
    EnableEvent(e, true);
  BindEvent(Event::Timer, &TimeCheck);
  EnableEvent(Event::Timer, true);
  StartTimer(host.Time().Now());

  if (CallerOnLine()) {
    // DOOR32.SYS (alone) hands over the caller's line itself: a serial
    // descriptor (1) or a telnet socket (2).
    const int16_t comm = CallerRecord.Door32CommType;
    std::string why;
    if ((comm == 1 || comm == 2) &&
        !host.AdoptLine(CallerRecord.Door32Handle, comm == 2, &why) && !why.empty())
      RaiseError(68, 0, why);
    SerialOpen(CallerRecord.ComPort, 0, 8, 0, 0, 2);
    // No carrier from the start (the wrong port, a closed stream, a caller
    // gone before the door came): the call ends as for a lost carrier, and
    // the sysop learns why, beyond the screen and in KESTREL.ERR.
    if (SerialCarrierLost() != 0) {
      NoteFailure(68, 0, "the caller's line has no carrier: it never came up");
      AppendErrorLog(68, 0);
      CarrierLost();
    }
    BindEvent(Event::CarrierLost, &CarrierLost);
    EnableEvent(Event::CarrierLost, true);
  }
  ClearScreen();
  if (!ScreenMirrorsCall()) RunTimeAccounting();
}

void ExitDoor(const std::string& mode) {
  // Once the exit has begun no handler can start a second one: the drop
  // file is written exactly once.
  if (g_exiting) EndProgram(0);
  g_exiting = true;
  StopEvents();
  ConfigClose();
  if (UpperCase(mode) == "Y") {
    NewLines(2);
    std::string spaces(FarewellIndent("Thank YOU FOR USING " + ProgramTitle), ' ');
    MarkupPrint(spaces + "Thank you for using ^" + ProgramTitle + "^", 14, 0, 0, 0, 0, 0, 1, 0, 0);
    NewLines(1);
    spaces.assign(FarewellIndent("PLEASE WAIT WHILE " + BbsName + " RELOADS."), ' ');
    MarkupPrint(spaces + "Please wait while |" + BbsName + "| reloads.", 11, 0, 0, 0, 0, 0, 0, 0,
                0);
    MarkupPrint(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0);
    NewLines(2);
  }
  if (!WriteDropFile(CallerRecord, ConsoleState)) {
    Host().Screen().Bell();
    LocalPrint("Error writing " + CallerRecord.DropFilePath);
    Host().SysopNote("Error writing " + Shown(CallerRecord.DropFilePath) +
                     ": no drop file was read to write back");
  }
  if (Host().Line().IsOpen()) SerialClose();
  EndProgram(0);
}

void DumpCaller() { ExitDoor("Y"); }

void TimeCheck() {
  UpdateStatusLine();
  if (CallerRecord.MinutesLeft >= 2) {
    if (ScreenMirrorsCall())
      Host().Screen().Locate(ConsoleState.CursorRow, ConsoleState.CursorCol);
    return;
  }
  NewLines(1);
  MarkupPrint("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
  ExitDoor("Y");
}

void CarrierLost() {
  if (g_exiting) EndProgram(0);
  StopEvents();
  if (ScreenMirrorsCall()) {
    ClearScreen();
    pc::PcScreen& screen = Host().Screen();
    screen.Locate(10, 20);
    screen.SetColour(12, 0);
    screen.Print("Carrier lost ...");
    screen.SetColour(11, 0);
    screen.Print(" Loading " + BbsName);
    screen.NewLine();
  }
  ExitDoor("N");
}

int RunDoor(const std::function<void()>& body) {
  // Every end of the program closes the files, the configuration's too.
  struct CloseConfig {
    ~CloseConfig() { ConfigClose(); }
  } closeConfig;
  try {
    try {
      body();
      return 0;
    } catch (const platform::RuntimeFailure& f) {
      ErrorTrap(f.number, f.line, f.detail);
    } catch (const std::bad_alloc&) {
      // What failed to fit is freed by now: the trap has room to report it.
      ErrorTrap(7, 0, "out of memory");
    } catch (const std::exception& e) {
      // Never an abort with the caller's line in raw mode and no write-back.
      ErrorTrap(51, 0, e.what());
    }
  } catch (const DoorEnd& end) {
    return end.exitCode;
  } catch (const platform::RuntimeFailure& f) {
    // A failure inside the trap itself is not caught again.
    Host().SysopNote(std::string("run-time failure ") + std::to_string(f.number) + ": " + f.detail);
    return 1;
  } catch (const std::exception& e) {
    Host().SysopNote(std::string("run-time failure: ") + e.what());
    return 1;
  }
  return 0;
}

}  // namespace kestrel
