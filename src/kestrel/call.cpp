// The call object: its making, and its operations over the framework's.
#include "kestrel/call.h"

#include <stdexcept>

#include "kestrel/boxes.h"
#include "kestrel_private/call_workings.h"
#include "kestrel_private/console.h"
#include "kestrel_private/door_log.h"
#include "kestrel_private/input.h"
#include "kestrel_private/lifecycle.h"
#include "kestrel_private/status.h"
#include "kestrel_private/textfile.h"
#include "platform/files.h"

namespace kestrel {

namespace {
// One call at a time: the one made last, until it goes (then the one
// before it again).
Call* g_current = nullptr;
}  // namespace

detail::CallWorkings::~CallWorkings() = default;

// How code that is handed no call finds the one in progress. With none made it throws instead of
// following a null pointer.
Call& Current() {
  if (!g_current) throw std::logic_error("no call");
  return *g_current;
}

// previous_ takes the old g_current before the body replaces it, so calls nest like a stack: with
// A made and then B, B is current, and A is again once B goes.
Call::Call(platform::Platform& platform)
    : platform_(platform), workings_(std::make_unique<detail::CallWorkings>()), previous_(g_current) {
  g_current = this;
}

// Only the current call hands back its place; an older one going first leaves the newer one
// current.
Call::~Call() {
  if (g_current == this) g_current = previous_;
}

// The kestrel:: here and below is needed: inside the class the bare name would find the member
// itself, which would then call itself without end.
void Call::StartDoor() { kestrel::StartDoor(); }
void Call::ExitDoor(Farewell farewell) { kestrel::ExitDoor(farewell); }

std::string Call::ConfigItem() { return kestrel::ConfigItem(); }
bool Call::ConfigReadLine(std::string& line) { return kestrel::ConfigReadLine(line); }
int Call::ConfigLineNumber() const { return workings_->configLine; }
void Call::ConfigClose() { kestrel::ConfigClose(); }

void Call::MarkupPrint(std::string_view text, const PrintStyle& style) {
  kestrel::MarkupPrint(text, style);
}
void Call::NewLines(int count) { kestrel::NewLines(count); }
void Call::ClearScreen() { kestrel::ClearScreen(); }
void Call::DetectAnsi() { kestrel::DetectAnsi(); }
const TerminalInfo& Call::DetectTerminal(const TerminalOptions& options) {
  return kestrel::DetectTerminal(options);
}
// Returns the record this call keeps and asks the caller's terminal nothing; DetectTerminal is the
// one that finds out.
const TerminalInfo& Call::Terminal() const { return workings_->terminal; }
void Call::Delay(int seconds) { kestrel::Delay(seconds); }
void Call::DrawBox(const Box& box) { kestrel::DrawBox(box); }
// A fill of 0 becomes an empty string, for which the free function uses the full block, 219. The
// two colours are joined into one attribute: 14 on 1 gives 30.
void Call::BigText(const std::string& text, const BigTextStyle& style) {
  kestrel::BigText(text, style.fill ? std::string(1, style.fill) : std::string(), style.row,
                   style.col, AttrByte(style.fg, style.bg));
}
void Call::LocalPrint(const std::string& text, bool lineEnd) {
  kestrel::LocalPrint(text, lineEnd);
}
void Call::PauseForKey(double seconds) { kestrel::PauseForKey(seconds); }

Answer Call::InputLine(const InputOptions& options) { return kestrel::InputLine(options); }
EditResult Call::EditLines(const EditorOptions& options) { return kestrel::EditLines(options); }
MenuChoice Call::HotKeyMenu(const HotKeyOptions& options) { return kestrel::HotKeyMenu(options); }
MenuChoice Call::LightbarMenu(const LightbarOptions& options) {
  return kestrel::LightbarMenu(options);
}

void Call::ShowTextFile(const std::string& fileName, Pause pause) {
  kestrel::ShowTextFile(fileName, pause);
}
Answer Call::PressEnter() { return kestrel::PressEnter(); }
Answer Call::PressEnterOrExit() { return kestrel::PressEnterOrExit(); }
bool Call::FileMissing(const std::string& fileName) { return kestrel::FileMissing(fileName); }

// Only a plain relative name gets the door's directory: with "/door", "HELP.TXT" gives
// "/door/HELP.TXT", while "\TEXT\A.TXT" and "C:A.TXT" stay as they are. An empty name stays empty,
// so that FileMissing still reports it missing instead of being given the directory.
std::string Call::DoorFile(const std::string& name) const {
  if (DoorFilesDir.empty() || name.empty()) return name;
  bool ownPath = name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
  return ownPath ? name : DoorFilesDir + "/" + name;
}

// A missing file gives no lines, just as an empty one does; a door that must tell them apart asks
// FileMissing first. The name is not passed through DoorFile here, so the door does that for its
// own files.
std::vector<std::string> Call::TextFileLines(const std::string& name) {
  std::vector<std::string> lines;
  if (FileMissing(name)) return lines;
  platform::Dos& dos = platform_.System();
  platform::TextReader in(dos.Disk(), dos.HostPath(name));
  for (std::string line; in.ReadLine(line);) lines.push_back(line);
  return lines;
}

// Adds the DOS line end itself, so `line` comes without one.
void Call::AppendLine(const std::string& name, const std::string& line) {
  platform::Dos& dos = platform_.System();
  platform::AppendFile(dos.Disk(), dos.HostPath(name), line + "\r\n");
}

void Call::Log(const std::string& line) { WriteLog(line); }

void Call::UpdateStatusLine() { kestrel::UpdateStatusLine(); }
// The free function takes no call and works on Current(), so this acts on the call made last, even
// when asked of an older one.
void Call::RunTimeAccounting() { kestrel::RunTimeAccounting(); }

}  // namespace kestrel
