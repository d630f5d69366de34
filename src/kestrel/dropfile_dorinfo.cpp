// DORINFOx.DEF: 12 lines and an optional 13th; x is the node.
#include "kestrel/caller.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;

// BBSes write the port with or without a colon ("COM2", "COM2:"); COM0 is
// their mark of a local (or telnet) call.
int PortNumberOf(const std::string& text) {
  for (int n = 0; n <= 4; ++n) {
    std::string name = "COM" + std::to_string(n);
    if (text == name || text == name + ":") return n;
  }
  return -1;
}

constexpr Row kRows[] = {
    SpecialRow(1),  // the system's name
    TextRow(2, &Rec::SysopFirstName),
    TextRow(3, &Rec::SysopLastName),
    SpecialRow(4),  // the port
    SpecialRow(5),  // the speed line
    TextRow(6, &Rec::LockingText),
    TextRow(7, &Rec::FirstName),
    SpecialRow(8),  // the last name
    TextRow(9, &Rec::City),
    SpecialRow(10),  // graphics
    Int32Row(11, &Rec::SecurityLevel, Fit::Used, Form::SignBlank),
    SpecialRow(12),  // minutes left
};
static_assert(InLineOrder(kRows));

void ReadPort(CallerRecordData& R, const LineIn& in) {
  R.ComPortText = in.text;
  int n = PortNumberOf(in.text);
  if (n == 0) {
    R.ComPort = 1;
    R.IsSysop = 1;
  } else {
    R.ComPort = static_cast<int16_t>(n > 0 ? n : 1);
  }
}

std::string WritePort(const CallerRecordData& R, const ConsoleStateData& console) {
  if (console.LocalCall == 0) return R.ComPortText;  // a caller on the line
  return R.ComPortText == "COM0:" ? R.ComPortText : "COM0";
}

void ReadSpeedLine(CallerRecordData& R, const LineIn& in) {
  R.DorinfoBaudLine = in.text;
  if (HasBlank(in.text)) R.BaudRate = FirstWord(in.text);
  if (PortNumberOf(R.ComPortText) == 0) R.BaudRate = "LOCAL";
}

void ReadGraphics(CallerRecordData& R, const LineIn& in) {
  R.GraphicsText = in.text;
  size_t b = in.text.find_first_not_of(' ');
  R.UseColour = (b == std::string::npos ? "" : in.text.substr(b)) == "0" ? 0 : -1;
}

void ReadSpecial(CallerRecordData& R, ConsoleStateData&, const LineIn& in) {
  switch (in.line) {
    case 1: R.SystemName = in.text; break;
    case 4: ReadPort(R, in); break;
    case 5: ReadSpeedLine(R, in); break;
    case 8:
      R.LastName = in.text;
      R.UserName = R.FirstName + " " + R.LastName;
      break;
    case 10: ReadGraphics(R, in); break;
    case 12: R.StartMinutesLeft = ToInt16(NumberIn(in.text), in.line); break;
  }
}

std::string WriteSpecial(const CallerRecordData& R, const ConsoleStateData& console, int line) {
  switch (line) {
    case 1: return Trimmed(R.SystemName);
    case 4: return WritePort(R, console);
    case 5: return R.DorinfoBaudLine;
    case 8: return R.LastName;
    case 10: return R.GraphicsText;
    case 12: return AsDecimalSignBlank(R.MinutesLeft);
  }
  return "";
}

Fields Over(CallerRecordData& R, ConsoleStateData& console) {
  return {R, console, ReadSpecial, WriteSpecial};
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  R.DorinfoFormat = 1;
  platform::TextReader in = OpenDropFile(R);
  if (in.Size() < 12) SizeCheckEnd(R.DropFilePath, 3, true);
  const Fields fields = Over(R, console);
  std::string line;
  for (const Row& row : kRows) ReadRow(row, in, line, fields);
  if (!in.AtEnd()) R.DorinfoLine13 = NextLine(in);

  // The node is the digit in the name: DORINFO3.DEF is node 3.
  std::string last12 = Right(R.DropFilePath, 12);
  R.NodeNumber = ToInt16(NumberIn(Mid(last12, 8, 1)), 0);
  if (R.NodeNumber == 0) R.NodeNumber = 1;
  console.LocalDisplay = -1;
  R.PortRate = R.BaudRate;
  R.LogonTime = TimeNowHhmm();
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.TimesOn = 1;
  R.LastDateOn = "01-01-80";
}

void Write(CallerRecordData& R, ConsoleStateData& console) {
  std::string text = WriteRows(kRows, Over(R, console));
  if (!R.DorinfoLine13.empty()) text.append(R.DorinfoLine13).append("\r\n");
  ReplaceDropFile(R, text);
}

// "DORINFO" within the last 12 characters: the x of DORINFOx.DEF is the node.
bool Names(std::string_view path) {
  return path.substr(path.size() > 12 ? path.size() - 12 : 0).find("DORINFO") !=
         std::string_view::npos;
}

}  // namespace

extern const DropFormat kDorinfoFormat = {"DORINFOx.DEF", Names, Read, Write};

}  // namespace kestrel
