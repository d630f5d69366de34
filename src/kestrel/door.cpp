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
#include "kestrel_private/console.h"
#include "kestrel/errors.h"
#include "kestrel_private/events.h"
#include "kestrel_private/door_log.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/host.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel/numbers.h"
#include "kestrel_private/serial_port.h"
#include "kestrel/state.h"
#include "kestrel_private/status.h"
#include "kestrel_private/sysop.h"
#include "pc/rounding.h"
#include "platform/files.h"

namespace kestrel {

namespace {

detail::CallWorkings& W() { return Current().Workings(); }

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
  NoteCallEnd("configuration error: no drop file of a known kind");
  Host().SysopNote("Configuration error!  Line 1 of the configuration file names \"" +
                   Shown(Current().CallerRecord.DropFilePath) + "\", not one of " + names + ".");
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
  ExitDoor(Farewell::None);
}

}  // namespace

void EndProgram(int exitCode) { throw DoorEnd{exitCode}; }

bool ConfigReadLine(std::string& line) {
  detail::CallWorkings& w = W();
  w.items.onLine = false;
  if (!w.config || !w.config->ReadLine(line)) return false;
  ++w.configLine;
  if (w.config->Cut()) throw platform::LineTooLong("configuration file", w.configLine);
  return true;
}

std::string ConfigItem() {
  auto& c = W().items;
  if (!c.onLine) {
    std::string line;
    if (!ConfigReadLine(line))
      RaiseError(62, W().configLine + 1, "configuration file: the door's options are missing");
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

int ConfigLineNumber() { return W().configLine; }

void ConfigResume(platform::TextReader reader, int linesRead) {
  detail::CallWorkings& w = W();
  w.config = std::make_unique<platform::TextReader>(std::move(reader));
  w.configLine = linesRead;
  w.items = {};
}

void ConfigClose() {
  detail::CallWorkings& w = W();
  w.config.reset();
  w.configLine = 0;
  w.items = {};
}

// Not inlined into the door's main line: the start-up's locals would stay
// on the stack under every prompt of the call.
[[gnu::noinline]] void StartDoor() {
  platform::Platform& host = Host();
  int version = host.System().MajorVersion();
  if (version == 0) version = 1;
  if (version < 3) DosTooOld();

  Current().CallerRecord.TimeAdjust = 0;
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
  Current().CallerRecord.DoorStartMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  Current().ConsoleState.LastKeyTime = static_cast<float>(now.SecondsSinceMidnight());

  std::string tail = Trimmed(host.System().CommandTail());
  if (tail.empty()) NoConfigurationFile();

  // From here on run-time failures reach the error trap (RunDoor).
  detail::CallWorkings& w = W();
  w.config = std::make_unique<platform::TextReader>(host.System().Disk(),
                                                    host.System().HostPath(tail));
  Current().CallerRecord.DropFilePath = UpperCase(Trimmed(w.config->Line()));
  Current().BbsName = Trimmed(w.config->Line());
  w.config->Line();
  w.config->Line();
  w.configLine = 4;
  if (!Current().LocalLogin.empty()) {
    // The drop file line 1 names is neither read nor touched.
    Current().CallerRecord.UserName = Current().LocalLogin;
    ReadLocalLogin(Current().CallerRecord, Current().ConsoleState);
  } else {
    // What a door killed in its write-back left beside the drop file.
    platform::RemoveStaleReplacements(host.System().Disk(),
                                      host.System().HostPath(Current().CallerRecord.DropFilePath));
    bool known = false;
    try {
      known = ReadDropFile(Current().CallerRecord, Current().ConsoleState);
    } catch (const platform::RuntimeFailure& f) {
      ReportError(f.number, f.line, f.detail);
    }
    if (!known) ConfigurationError();
  }

  // A line the sysop named carries the caller whatever the drop file says:
  // BBS packages today write "COM0:" for their telnet callers.
  bool local = Current().CallerRecord.BaudRate == "LOCAL" && !host.CallerLineNamed();
  Current().ConsoleState.LocalCall = local ? 1 : 0;
  LogCallStart();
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
    const int16_t comm = Current().CallerRecord.Door32CommType;
    std::string why;
    if ((comm == 1 || comm == 2) &&
        !host.AdoptLine(Current().CallerRecord.Door32Handle, comm == 2, &why) && !why.empty())
      RaiseError(68, 0, why);
    SerialOpen(Current().CallerRecord.ComPort, 0, 8, 0, 0, 2);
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

void ExitDoor(Farewell farewell) {
  // Once the exit has begun no handler can start a second one: the drop
  // file is written exactly once.
  if (W().exiting) EndProgram(0);
  W().exiting = true;
  NoteCallEnd("back to the BBS");
  StopEvents();
  ConfigClose();
  if (farewell == Farewell::Show) {
    const Call& call = Current();
    NewLines(2);
    std::string spaces(FarewellIndent("Thank YOU FOR USING " + call.ProgramTitle), ' ');
    MarkupPrint(spaces + "Thank you for using ^" + call.ProgramTitle + "^",
                {.fg = 14, .newLine = true});
    NewLines(1);
    spaces.assign(FarewellIndent("PLEASE WAIT WHILE " + call.BbsName + " RELOADS."), ' ');
    MarkupPrint(spaces + "Please wait while |" + call.BbsName + "| reloads.", {.fg = 11});
    MarkupPrint(" ", {.fg = 15, .newLine = true});
    NewLines(2);
  }
  if (!WriteDropFile(Current().CallerRecord, Current().ConsoleState)) {
    Host().Screen().Bell();
    LocalPrint("Error writing " + Current().CallerRecord.DropFilePath);
    Host().SysopNote("Error writing " + Shown(Current().CallerRecord.DropFilePath) +
                     ": no drop file was read to write back");
  }
  EndTerminal();
  if (Host().Line().IsOpen()) SerialClose();
  EndProgram(0);
}

void DumpCaller() {
  NoteCallEnd("sent back by the sysop (F8)");
  ExitDoor(Farewell::Show);
}

void TimeCheck() {
  UpdateStatusLine();
  if (Current().CallerRecord.MinutesLeft >= 2) {
    if (ScreenMirrorsCall())
      Host().Screen().Locate(Current().ConsoleState.CursorRow, Current().ConsoleState.CursorCol);
    return;
  }
  NoteCallEnd("time expired");
  NewLines(1);
  MarkupPrint("Sorry, but your time has expired!",
              {.fg = 12, .beep = true, .newLine = true, .centre = true});
  ExitDoor(Farewell::Show);
}

void CarrierLost() {
  if (W().exiting) EndProgram(0);
  NoteCallEnd("carrier lost");
  StopEvents();
  if (ScreenMirrorsCall()) {
    ClearScreen();
    pc::PcScreen& screen = Host().Screen();
    screen.Locate(10, 20);
    screen.SetColour(12, 0);
    screen.Print("Carrier lost ...");
    screen.SetColour(11, 0);
    screen.Print(" Loading " + Current().BbsName);
    screen.NewLine();
  }
  ExitDoor(Farewell::None);
}

int RunDoor(Call& call, const std::function<void(Call&)>& body) {
  // Every end of the program closes the files, the configuration's too.
  struct CloseConfig {
    ~CloseConfig() { ConfigClose(); }
  } closeConfig;
  try {
    try {
      body(call);
      NoteCallEnd("the door returned without ExitDoor");
      LogCallEnd();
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
    LogCallEnd();
    return end.exitCode;
  } catch (const platform::RuntimeFailure& f) {
    // A failure inside the trap itself is not caught again.
    Host().SysopNote(std::string("run-time failure ") + std::to_string(f.number) + ": " + f.detail);
    NoteCallEnd("run-time error " + std::to_string(f.number) + " in the error trap");
    LogCallEnd();
    return 1;
  } catch (const std::exception& e) {
    Host().SysopNote(std::string("run-time failure: ") + e.what());
    NoteCallEnd("a failure in the error trap");
    LogCallEnd();
    return 1;
  }
  return 0;
}

}  // namespace kestrel
