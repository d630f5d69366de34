/*
 * Names run-time errors by number and takes a failure to the end of the program. RaiseError throws
 * the number, line and detail; ErrorTrap and ReportError take the same three. ErrorTrap clears the
 * screen for a banner and hands on to ReportError, which tells the local screen, the sysop and the
 * log file, closes the caller's line and ends the program.
 */
#include "kestrel/errors.h"

#include <cstdlib>

#include "kestrel/boxes.h"
#include "kestrel_private/console.h"
#include "kestrel_private/door_log.h"
#include "kestrel/door.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/events.h"
#include "kestrel_private/host.h"
#include "platform/files.h"

namespace kestrel {

// The numbers are those of BASIC run-time errors. Gaps such as 21 fall to the default, so there is
// a text for every number, and it is a literal that nobody has to free.
const char* ErrorText(int number) {
  switch (number) {
    case 1: return "NEXT without FOR";
    case 2: return "Syntax Error";
    case 3: return "RETURN without GOSUB";
    case 4: return "Out of DATA";
    case 5: return "Illegal Function Call";
    case 6: return "Overflow";
    case 7: return "Out of Memory";
    case 8: return "Undefined line number";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate Definition";
    case 11: return "Division by Zero";
    case 12: return "Illegal direct";
    case 13: return "Type mismatch";
    case 14: return "Out of String Space";
    case 15: return "String too long";
    case 16: return "String formula too complex";
    case 17: return "Can't continue";
    case 18: return "Undefined user function";
    case 19: return "No RESUME";
    case 20: return "RESUME without error";
    case 22: return "Missing operand";
    case 23: return "Line buffer overflow";
    case 24: return "Device Timeout";
    case 25: return "Device fault";
    case 26: return "FOR without NEXT";
    case 27: return "Out of Paper";
    case 29: return "WHILE without WEND";
    case 30: return "WEND without WHILE";
    case 39: return "CASE ELSE expected";
    case 40: return "Variable required";
    case 50: return "FIELD overflow";
    case 51: return "Internal error";
    case 52: return "Bad File Name or Number";
    case 53: return "File not found";
    case 54: return "Bad File Mode";
    case 55: return "File already OPEN";
    case 56: return "FIELD statement active.";
    case 57: return "Device I/O Error";
    case 58: return "File Already Exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case 62: return "Input Past End";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 66: return "Direct statement in file";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 69: return "Communication buffer overflow";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk media error";
    case 73: return "Advanced feature unavailable";
    case 74: return "Rename across disks";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Undefined error";
  }
}

// Does not return: callers such as ReadReal and NextLine count on nothing after it being run.
void RaiseError(int number, int line, const std::string& detail) {
  throw platform::RuntimeFailure{number, line, detail};
}

namespace {
// A number as the log writes it: sign position, digits, one blank.
std::string LogNumber(int n) {
  // The blank or minus in front and the blank behind are part of the number, which is why "in
  // Line" in ErrorLogLine ends without a blank.
  return (n < 0 ? "-" : " ") + std::to_string(std::abs(n)) + " ";
}
}  // namespace

std::string ErrorLogLine(int number, int line) {
  pc::DateTime now = Host().Time().Local();
  return "Kestrel: ERROR # " + LogNumber(number) + " in Line" + LogNumber(line) + " ON " +
         now.MmDdYyyy() + " AT " + now.Hhmmss();
}

// Events stop first, so DeliverEvents runs no handler during the banner and its pause. The window
// is set to rows 1 to 25 before the clearing, in case a smaller one was in force.
void ErrorTrap(int number, int line, const std::string& detail) {
  StopEvents();
  pc::PcScreen& screen = Host().Screen();
  screen.SetWindow(1, 25);
  screen.SetColour(7, 0);
  screen.Clear();
  BigText("ERROR!", "", 8, 15, AttrByte(12, 0));
  PauseForKey(5);
  ReportError(number, line, detail);
}

void NoteFailure(int number, int line, const std::string& detail) {
  Host().SysopNote(std::string(ErrorText(number)) + " (error " + std::to_string(number) +
                   (line != 0 ? " in line " + std::to_string(line) : "") + ")" +
                   (detail.empty() ? "" : ": " + detail));
}

// Runs while another error is being reported, so a failed write becomes a sysop note; if it were
// thrown on, ReportError would not reach the closing of the line.
void AppendErrorLog(int number, int line) {
  platform::Platform& host = Host();
  try {
    platform::AppendFile(host.System().Disk(), host.System().HostPath("KESTREL.ERR"),
                         ErrorLogLine(number, line) + "\r\n");
  } catch (const platform::RuntimeFailure& f) {
    host.SysopNote("KESTREL.ERR not written: " + f.detail);
  }
}

// Stops events itself because it can be called without ErrorTrap; a second stop changes nothing.
// The cause of the call's end is noted before anything else is tried.
void ReportError(int number, int line, const std::string& detail) {
  NoteCallEnd("run-time error " + std::to_string(number) + " (" + ErrorText(number) + ")");
  StopEvents();
  platform::Platform& host = Host();
  pc::PcScreen& screen = host.Screen();
  screen.SetColour(28, 0);
  screen.Bell();
  screen.NewLine();
  screen.Print(ErrorText(number));
  screen.SetColour(15, 0);
  screen.Print("  Aborting.......");
  screen.NewLine();
  if (!detail.empty()) {
    screen.SetColour(7, 0);
    LocalPrint(detail);
  }
  NoteFailure(number, line, detail);
  PauseForKey(2);
  screen.Bell();
  AppendErrorLog(number, line);  // dated when it is written, after the pause
  // Release the line: what was gathered for the caller still goes out.
  if (host.Line().IsOpen()) host.Line().Close();
  EndProgram(0);
}

}  // namespace kestrel
