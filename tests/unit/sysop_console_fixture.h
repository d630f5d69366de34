// Shared by the tests of the status rows, the sysop keys and the chat: a
// call set up field by field, the sysop keys bound as start-up binds them,
// and whole PC screen rows compared cell by cell.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kestrel/caller.h"
#include "kestrel/door.h"
#include "kestrel_private/events.h"
#include "kestrel/state.h"
#include "kestrel/sysop.h"
#include "kestrel/testkit/door_test.h"

namespace sysoptest {

using kestrel::CallerRecord;
using kestrel::ConsoleState;

constexpr uint8_t kStatus = 0x70;  // black on light grey
constexpr uint8_t kNode = 0x4E;    // yellow on red
constexpr uint8_t kBlinkFlag = 0xF0;  // black blinking on light grey

// One stretch of a row: text from a column in one attribute.
struct Span {
  int col;
  std::string text;
  uint8_t attr = kStatus;
};

class SysopConsoleTest : public kestrel::testkit::DoorTest {
 protected:
  // A remote PCBoard call on node 1 at 10:07, the door started at 10:00,
  // logged on at 09:45 with 45 minutes.
  void PcbCall() {
    sim.clock.SetLocal(1995, 1, 15, 10, 7, 0);
    Remote();
    kestrel::ProgramTitle = "Reelvault";
    kestrel::ProgramVersion = " Ver 4.1";
    CallerRecordFields();
    CallerRecord.PcbFormat = 1;
    CallerRecord.SysopNextFlag = "X";
  }

  // The same call from a DOOR.SYS drop file: no sysop flag.
  void DoorSysCall() {
    PcbCall();
    CallerRecord.PcbFormat = 0;
    CallerRecord.DoorSysFormat = 1;
    CallerRecord.SysopNextFlag = "";
  }

  // A configuration and a DOOR.SYS for start-up: a remote call on COM1 at
  // 2400 with error correction, node 12, logged on at 09:45 with 45 (or the
  // given) minutes, printer, page bell and alarm off; the door starts at
  // 10:07.
  void DoorSysFiles(int minutesLeft = 45) {
    sim.clock.SetLocal(1995, 1, 15, 10, 7, 0);
    kestrel::ProgramTitle = "Reelvault";
    kestrel::ProgramVersion = " Ver 4.1";
    static const char* const lines[52] = {
        "COM1:", "2400", "8", "12", "2400", "Y", "N", "N", "N", "MARGARET HAMILTON-SMITHSON",
        "BOSTON, MA", "555-1212", "555-1213", "SECRET", "110", "5", "01/14/95", "2700", "",
        "GR", "23", "Y", "1,2,3", "1", "12/31/99", "5", "Z", "3", "12", "0", "9999", "01/01/60",
        "C:\\BBS", "C:\\BBS\\GEN", "SYSOP", "MAGGIE", "00:00", "Y", "Y", "Y", "7", "0",
        "01/14/95", "09:45", "09:45", "9999", "0", "0", "0", "NONE", "0", "0"};
    std::string doorSys;
    for (int i = 0; i < 52; ++i)
      doorSys += (i == 18 ? std::to_string(minutesLeft) : std::string(lines[i])) + "\r\n";
    WriteFile("DOOR.SYS", doorSys);
    WriteFile("RV.CFG", "C:\\DOOR.SYS\r\nTest BBS\r\nJohn\r\nDoe\r\n");
    sim.dos.tail = "C:\\RV.CFG";
  }

  // Line n (1-based) of a file of CR LF lines.
  std::string FileLine(const std::string& name, int n) const {
    std::string text = ReadFile(name);
    size_t at = 0;
    for (int i = 1; i < n; ++i) {
      at = text.find("\r\n", at);
      if (at == std::string::npos) return "<missing>";
      at += 2;
    }
    size_t end = text.find("\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

  void CallerRecordFields() {
    auto& r = CallerRecord;
    r.NodeNumber = 1;
    r.ErrorCorrected = 1;
    r.UserName = "JOHN DOE";
    r.LogonTime = "09:45";
    r.LogonMinute = 9 * 60 + 45;
    r.DoorStartMinute = 10 * 60;
    r.StartMinutesLeft = 45;
    r.LastDateOn = "01-14-95";
    r.SecurityLevel = 20;
    r.TimesOn = 1234;
    r.Uploads = 3;
    r.Downloads = 12;
    r.PrinterOn = -1;
    r.PageBell = 0;
    r.CallerAlarm = -1;
  }

  // The nine sysop keys, bound and enabled as start-up does it.
  void BindSysopKeys() {
    using kestrel::Event;
    kestrel::BindEvent(Event::F3, &kestrel::TogglePrinter);
    kestrel::BindEvent(Event::F4, &kestrel::TogglePageBell);
    kestrel::BindEvent(Event::F5, &kestrel::ShellToDos);
    kestrel::BindEvent(Event::F7, &kestrel::ToggleCallerAlarm);
    kestrel::BindEvent(Event::F8, &kestrel::DumpCaller);
    kestrel::BindEvent(Event::F9, &kestrel::ToggleDisplay);
    kestrel::BindEvent(Event::F10, &kestrel::SysopChat);
    kestrel::BindEvent(Event::AltX, &kestrel::ToggleExitToDos);
    kestrel::BindEvent(Event::AltN, &kestrel::ToggleSysopNext);
    for (Event e : {Event::F3, Event::F4, Event::F5, Event::F7, Event::F8, Event::F9, Event::F10,
                    Event::AltX, Event::AltN})
      kestrel::EnableEvent(e, true);
  }

  // The 30-second time check, as start-up arms it.
  void ArmTimeCheck() {
    kestrel::BindEvent(kestrel::Event::Timer, &kestrel::TimeCheck);
    kestrel::EnableEvent(kestrel::Event::Timer, true);
    kestrel::StartTimer(sim.clock.Now());
  }

  // Keys typed on the sysop's keyboard, one every tenth of a second.
  void SysopTypes(const std::string& text, double after) {
    for (char c : text) {
      PressChar(c, after);
      after += 0.1;
    }
  }

  static std::string Attrs(const std::vector<uint8_t>& attrs) {
    std::string s;
    char b[4];
    for (uint8_t a : attrs) {
      std::snprintf(b, sizeof b, "%02X ", a);
      s += b;
    }
    return s;
  }

  // The whole row: the spans on a background of blanks in `blank`.
  void ExpectRow(int row, const std::vector<Span>& spans, uint8_t blank = kStatus) {
    std::string chars(80, ' ');
    std::vector<uint8_t> attrs(80, blank);
    for (const Span& s : spans)
      for (size_t i = 0; i < s.text.size() && s.col - 1 + i < 80; ++i) {
        chars[s.col - 1 + i] = s.text[i];
        attrs[s.col - 1 + i] = s.attr;
      }
    std::vector<uint8_t> got;
    for (int c = 1; c <= 80; ++c) got.push_back(Cell(row, c).attr);
    EXPECT_EQ(kestrel::testkit::Visible(ScreenRow(row)), kestrel::testkit::Visible(chars)) << "row " << row;
    EXPECT_EQ(Attrs(got), Attrs(attrs)) << "attributes of row " << row;
  }

  // Columns `from` to `from + text.size() - 1` of one row.
  std::string Cols(int row, int from, size_t count) const {
    return ScreenRow(row).substr(from - 1, count);
  }
};

}  // namespace sysoptest
