// The call: everything the door knows of one caller's visit, and every
// operation it makes on it. DoorProgram::run receives it; nothing of a call
// lives outside it, so each test gets a fresh one.
//
// The operations begin at a step boundary: a sysop key, the time check or a
// lost carrier that came meanwhile is handled first, and may end the call.
// Texts are CP437 bytes; rows and columns are 1-based on the caller's 80 by
// 23 screen.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/caller.h"
#include "kestrel/editor.h"
#include "kestrel/screens.h"
#include "kestrel/menus.h"
#include "kestrel/state.h"
#include "kestrel/sysop_keys.h"
#include "kestrel/terminal.h"
#include "platform/platform.h"

namespace kestrel {

// How a display text's colour codes are read. In every text the first of
// @ ^ | ~ ` { } marks a stretch up to its next occurrence, shown in that
// code's colour (11 12 13 9 10 14 15) without the two code characters.
enum class Markup {
  AllPairs,  // every pair counts; the sixteen PC colours as they are
  OnePair,   // only the first pair that occurs; colour 7 shown as 15
};

enum class Case { Keep, Upper, Lower };

// How MarkupPrint writes a text; name the fields you need:
// call.MarkupPrint("Hello", {.fg = 11, .centre = true}).
struct PrintStyle {
  int fg = 7;  // 0 to 15
  int bg = 0;  // 0 to 7
  bool blink = false;  // the marked stretches, or the whole text without one
  bool beep = false;
  int row = 0;  // 0: where the cursor is
  int col = 0;
  bool newLine = false;
  bool centre = false;  // on an 80-column line (overrides col)
  Case caseMode = Case::Keep;
  bool raw = false;  // the text as it is: colour codes are ordinary characters
};

// How a prompt ended.
enum class InputEnd {
  Enter,       // the caller or the sysop pressed Enter
  Full,        // the answer reached maxLen characters
  TimeLimit,   // timeLimit seconds passed
  ChatEscape,  // the sysop ended the chat with Esc
  Wrapped,     // a chat line reached the right edge and its last word moved on
};

struct InputOptions {
  int maxLen = 0;     // the answer ends at this many characters; 0: no limit
  int timeLimit = 0;  // seconds; 0: none
  bool limitFromLastKey = false;  // count the limit from the last key, not the start
  int echoFg = 15;
  int echoBg = 0;
};

struct Answer {
  std::string text = {};  // what was typed (so far, for a time limit)
  InputEnd ended = InputEnd::Enter;
  bool TimedOut() const { return ended == InputEnd::TimeLimit; }
};

enum class Pause { None, AtEnd };

// How ShowFileList colours a list.
struct FileListStyle {
  int nameFg = 14;
  int descriptionFg = 11;
  int headingFg = 15;
};

enum class Border { Blank, Single, Double, DoubleSides, DoubleTopBottom };

struct Box {
  int top = 1, left = 1, bottom = 23, right = 80;
  Border style = Border::Single;
  int frameFg = 7, frameBg = 0;  // the frame and its title
  // The interior is filled with fillChar unless both colours are 0.
  int fillFg = 0, fillBg = 0;
  char fillChar = ' ';
  bool shadow = false;  // two columns right and one row below, darkened
  std::string title = {};  // centred in the top edge
};

// Block letters on the PC screen only: each character 8 by 8 cells from
// (row, col), its set dots in `fill` (a full block when 0).
struct BigTextStyle {
  int row = 1, col = 1;
  int fg = 15, bg = 0;
  char fill = 0;
};

enum class Farewell { Show, None };

namespace detail {
struct CallWorkings;
}

class Call {
 public:
  explicit Call(platform::Platform& platform);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // ---- what the door knows of the call
  CallerRecordData CallerRecord;
  ConsoleStateData ConsoleState;
  std::string ProgramTitle;    // the status row and the farewell
  std::string ProgramVersion;  // the status row
  std::string BbsName;         // line 2 of the configuration file
  int16_t InChat = 0;          // 1 while the sysop chats
  int16_t KeyHelpShown = 0;    // 1 while the status rows show the key help
  // The host directory of the door's own files; empty: the working directory.
  std::string DoorFilesDir;
  // A local login (--local NAME): the caller's name; StartDoor then reads
  // no drop file and the exit writes none. Empty: the drop file's call.
  std::string LocalLogin;
  // How the door's texts, and the text files it shows, read colour codes.
  Markup markup = Markup::AllPairs;
  // The door's log (a DOS name; DoorProgram::logFile); empty: none.
  std::string LogFile;

  platform::Platform& Platform() { return platform_; }

  // ---- start and end
  // Reads the configuration file the command tail names and the drop file
  // its first line names, arms the sysop keys, the time check and (for a
  // remote call) the line, clears both screens. Set ProgramTitle,
  // ProgramVersion and ConsoleState.KeyboardTimeout first. Does not return
  // when start-up fails.
  void StartDoor();
  // The orderly end: the farewell when asked, the drop file written back,
  // the program ended with exit code 0.
  [[noreturn]] void ExitDoor(Farewell farewell = Farewell::Show);

  // ---- the configuration file's items, after its four lines
  // The next item: it ends at a comma or at the end of its line, leading
  // blanks skipped and double quotes around it removed. Run-time error 62
  // "Input Past End" when the file has no more lines.
  std::string ConfigItem();
  // A line whole; false at the end of the file.
  bool ConfigReadLine(std::string& line);
  // The line of the file the last item or line came from.
  int ConfigLineNumber() const;
  void ConfigClose();

  // ---- writing to the caller and the PC screen
  void MarkupPrint(std::string_view text, const PrintStyle& style = {});
  void NewLines(int count = 1);
  // Both screens cleared (a form feed without ANSI), the status rows
  // redrawn, the cursor at row 1, column 1.
  void ClearScreen();
  // Asks the caller's terminal where its cursor is: ConsoleState.AnsiCaller
  // is -1 once it answers. Ends with the answer, or after 2 seconds without
  // one; keys typed meanwhile wait for the next prompt. A local call is ANSI.
  // With --caller-charset auto an ANSI terminal is then asked whether it
  // shows UTF-8 (see DetectTerminal).
  void DetectAnsi();
  // Finds out the caller's terminal: ANSI as DetectAnsi does; its size from
  // the window an rlogin or web client reported, else by moving the cursor
  // to 999;999 and asking where it is; with --caller-charset auto, whether
  // it shows UTF-8 (the line then sends UTF-8: a UTF-8 character's two
  // bytes move its cursor one column, not two). A terminal taller than
  // options.rows scrolls within them until the call ends.
  const TerminalInfo& DetectTerminal(const TerminalOptions& options = {});
  // As DetectTerminal last found it.
  const TerminalInfo& Terminal() const;
  // Whole seconds of 18 ticks of the PC clock.
  void Delay(int seconds);
  void DrawBox(const Box& box);
  // Block letters on the PC screen only.
  void BigText(const std::string& text, const BigTextStyle& style = {});
  // Plain text on the PC screen only, as the sysop's messages are shown.
  void LocalPrint(const std::string& text, bool lineEnd = true);
  // Waits up to `seconds`, less when a key is pressed on the PC keyboard.
  void PauseForKey(double seconds);

  // ---- both screens saved and put back (see screens.h for windows)
  ScreenCopy SaveScreen() const;
  // Redraws the caller's screen from the copy (a plain caller gets its rows
  // as text, down to the cursor), puts the PC screen back with fresh status
  // rows, and the tracked cursor where it was.
  void RestoreScreen(const ScreenCopy& copy);

  // ---- asking
  // One answer from the caller's line or the PC keyboard, echoed on both
  // screens; also left in ConsoleState.LastAnswer. Backspace and DEL take
  // back a character; the sysop's cursor keys give or take time and level,
  // Home shows the key help. May end the call: the keyboard time-out, a
  // lost carrier, a sysop key.
  Answer InputLine(const InputOptions& options = {});
  // A key of `keys`, not echoed: the menu's text is the door's to show.
  MenuChoice HotKeyMenu(const HotKeyOptions& options);
  // The items one under another, the bar on one: Up, Down, Home and End
  // move it, Enter or an item's key chooses. A caller without ANSI gets
  // them numbered and types the number. The same end as InputLine's.
  MenuChoice LightbarMenu(const LightbarOptions& options);
  // Lines of a message, typed from the cursor's row: words wrap at the
  // width, Enter ends a line, Backspace at a line's start goes back to the
  // end of the line above (not for a caller without ANSI). Ctrl+Z or "/S"
  // alone on a line saves, Ctrl+C or "/A" aborts. May end the call as
  // InputLine does.
  EditResult EditLines(const EditorOptions& options = {});

  // ---- text files
  // A text file a screen at a time (21 lines, then "Press <ENTER> to
  // Continue or <E> to Exit"); colour codes work in its lines and a line
  // that begins or ends with an ESC goes out as it is. A missing file shows
  // "File not found!" for 2 seconds instead.
  void ShowTextFile(const std::string& fileName, Pause pause = Pause::None);
  // Art for the caller's terminal: a name without an extension shows
  // NAME.ANS to an ANSI caller (NAME.ASC when there is none) and NAME.ASC
  // to the rest; paged as ShowTextFile, whose name it is given otherwise.
  void ShowArt(const std::string& name, Pause pause = Pause::None);
  // A FILES.BBS-style list a screen at a time: "NAME.EXT description", a
  // line beginning with a blank (and perhaps "|" or "+") continues the
  // description, one beginning with "-" is a heading; long descriptions
  // wrap under their column. The list's texts are shown as they are.
  void ShowFileList(const std::string& fileName, const FileListStyle& style = {},
                    Pause pause = Pause::None);
  Answer PressEnter();
  Answer PressEnterOrExit();  // "E" in either case asks to stop
  // True when the name is empty or names nothing that is a readable file.
  bool FileMissing(const std::string& fileName);
  // The door's own file `name`: in DoorFilesDir unless it is a path of its
  // own (a drive or a root).
  std::string DoorFile(const std::string& name) const;
  // The lines of the text file `name` (a DOS name), line ends removed;
  // none when it is missing.
  std::vector<std::string> TextFileLines(const std::string& name);
  // One line, a CR LF after it, added to the end of the file `name` (made
  // when missing).
  void AppendLine(const std::string& name, const std::string& line);
  // One line in the door's log, dated; the kit logs the call's start and
  // end itself. Nothing when LogFile is empty.
  void Log(const std::string& line);

  // ---- the sysop's status rows and the time
  void UpdateStatusLine();
  // NowMinute, DoorMinutes, MinutesUsed, MinutesLeft from the clock.
  void RunTimeAccounting();

  // ---- the door's own sysop keys and status note
  // key.run runs at a step boundary after the sysop pressed the key, as the
  // kit's own keys do; the label is shown in the key help (Home, and Home
  // again). A key the kit keeps is refused with std::invalid_argument.
  void BindSysopKey(SysopKeyBinding key);
  // A note on the sysop's status row after the door's title; "" for none.
  void SetStatusNote(const std::string& note);

  // The framework's own workings for this call.
  detail::CallWorkings& Workings() { return *workings_; }

 private:
  platform::Platform& platform_;
  std::unique_ptr<detail::CallWorkings> workings_;
  Call* previous_;
};

}  // namespace kestrel
