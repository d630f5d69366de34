/*
 * Appends time-stamped lines to the call's log file, or does nothing when no file is named.
 * LogCallStart marks the log as begun, NoteCallEnd keeps the first reason given, and LogCallEnd
 * writes one closing line from both. These flags live in the call's workings.
 */
#include "kestrel_private/door_log.h"

#include "kestrel_private/call_workings.h"
#include "pc/civil_time.h"
#include "platform/files.h"

namespace kestrel {

namespace {

// Control characters from a caller's name or the door's text could break
// a line in two or forge one: each becomes "?".
std::string OneLine(std::string text) {
  // Without the cast, bytes above 127 would be negative where char is signed, and would turn into
  // "?".
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return text;
}

std::string Who() {
  const Call& call = Current();
  const CallerRecordData& r = call.CallerRecord;
  std::string line = call.ConsoleState.LocalCall != 0 ? "local" : r.BaudRate + " bps";
  return r.UserName + ", node " + std::to_string(r.NodeNumber) + ", " + line;
}

}  // namespace

void WriteLog(const std::string& text) {
  Call& call = Current();
  if (call.LogFile.empty()) return;
  platform::Platform& host = Host();
  detail::CallWorkings& w = call.Workings();
  try {
    platform::Dos& dos = host.System();
    platform::AppendFile(dos.Disk(), dos.HostPath(call.LogFile),
                         host.Time().Local().Stamp() + "  " + OneLine(text) + "\r\n");
  } catch (const platform::RuntimeFailure& f) {
    // The sysop is told of the first failure only; later lines are still tried.
    if (!w.logFailed) host.SysopNote(call.LogFile + " not written: " + f.detail);
    w.logFailed = true;
  }
}

void LogCallStart() {
  Current().Workings().logStarted = true;
  WriteLog("Call begins: " + Who());
}

void NoteCallEnd(const std::string& how) {
  std::string& ended = Current().Workings().endedHow;
  if (ended.empty()) ended = how;
}

void LogCallEnd() {
  detail::CallWorkings& w = Current().Workings();
  // With no start and no reason logEnded stays clear, so a later call can still log.
  if (w.logEnded || (!w.logStarted && w.endedHow.empty())) return;
  w.logEnded = true;
  const std::string how = w.endedHow.empty() ? "the door's own end" : w.endedHow;
  if (w.logStarted) WriteLog("Call ends: " + Who() + ": " + how);
  else WriteLog("Start-up failed: " + how);
}

}  // namespace kestrel
