// EXITINFO.BBS: RemoteAccess 2.x's record of the call (the system, the time
// log, the caller's USERS.BBS record, the next event, the call itself), read
// at fixed offsets and patched in place at exit: RA reads it back when the
// door returns. The port is not in it; RA writes DORINFO1.DEF beside it, and
// the port and the BBS's names come from there.
#include <cstdint>
#include <limits>
#include <string>

#include "kestrel/caller.h"
#include "kestrel/errors.h"
#include "kestrel/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;

// The record as RA 2.x writes it (Turbo Pascal, packed): String[n] is a
// length byte and n characters, Word and Integer two bytes, LongInt four,
// all little-endian.
constexpr size_t kSize = 2363;
constexpr size_t kUser = 241;  // the caller's USERS.BBS record, 1016 bytes

namespace at {
constexpr size_t Baud = 0;  // Word; 0 for a local call
constexpr size_t Name = kUser + 0;          // String[35]
constexpr size_t Location = kUser + 36;     // String[25]
constexpr size_t Handle = kUser + 266;      // String[35]
constexpr size_t Comment = kUser + 302;     // String[80]
constexpr size_t DataPhone = kUser + 387;   // String[15]
constexpr size_t VoicePhone = kUser + 403;  // String[15]
constexpr size_t LastTime = kUser + 419;    // String[5]
constexpr size_t LastDate = kUser + 425;    // String[8], MM-DD-YY
constexpr size_t Attribute = kUser + 434;   // bit 3: ANSI
constexpr size_t Security = kUser + 450;    // Word
constexpr size_t NoCalls = kUser + 456;     // LongInt
constexpr size_t Uploads = kUser + 460;     // LongInt
constexpr size_t Downloads = kUser + 464;   // LongInt
constexpr size_t UploadsK = kUser + 468;    // LongInt
constexpr size_t DownloadsK = kUser + 472;  // LongInt
constexpr size_t TodayK = kUser + 476;      // LongInt
constexpr size_t Elapsed = kUser + 480;     // Integer: minutes used today
constexpr size_t ScreenLength = kUser + 482;  // Word
constexpr size_t BirthDate = kUser + 896;   // String[8]
constexpr size_t ScreenWidth = kUser + 914;  // Byte
constexpr size_t Protocol = kUser + 957;    // Char
constexpr size_t Password = kUser + 969;    // String[15]
constexpr size_t EventStatus = 1257;        // Byte: 1 enabled
constexpr size_t EventStart = 1258;         // String[5]
constexpr size_t LoginTime = 1278;          // String[5]
constexpr size_t TimeLimit = 1293;          // Word: minutes left for the call
constexpr size_t LoginSec = 1295;           // LongInt
constexpr size_t UserRecord = 1299;         // Integer, from 0
constexpr size_t ErrorFree = 1971;          // Boolean
constexpr size_t SysopNext = 1972;          // Boolean
}  // namespace at

std::string HostOf(const std::string& dosPath) { return Host().System().HostPath(dosPath); }
platform::Files& Disk() { return Host().System().Disk(); }

struct View {
  const std::string& b;
  unsigned Byte(size_t i) const { return static_cast<unsigned char>(b[i]); }
  unsigned Word(size_t i) const { return Byte(i) | Byte(i + 1) << 8; }
  int16_t Integer(size_t i) const { return static_cast<int16_t>(Word(i)); }
  int32_t LongInt(size_t i) const {
    return static_cast<int32_t>(Word(i) | static_cast<uint32_t>(Word(i + 2)) << 16);
  }
  // A length byte past the field's size is taken as the size.
  std::string Str(size_t i, size_t max) const {
    size_t n = Byte(i) < max ? Byte(i) : max;
    return b.substr(i + 1, n);
  }
};

void PutWord(std::string& b, size_t i, unsigned v) {
  b[i] = static_cast<char>(v & 0xFF);
  b[i + 1] = static_cast<char>(v >> 8 & 0xFF);
}

// Counts the door only shows: held at the most the field can carry.
int16_t Held(int32_t v) {
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

std::string Sibling(const std::string& path, const std::string& name) {
  return path.substr(0, path.size() >= 12 ? path.size() - 12 : 0) + name;
}

// DORINFO1.DEF beside it: the BBS's name, the sysop's, the port. Read only
// as far as it goes; without one the port stays 0 (a line the sysop names).
void TakeDorinfo(CallerRecordData& R) {
  const std::string path = Sibling(R.DropFilePath, "DORINFO1.DEF");
  if (platform::FileSize(Disk(), HostOf(path)) < 0) {
    // The call would end for want of a carrier; the sysop learns why.
    if (R.BaudRate != "LOCAL" && !Host().CallerLineNamed())
      Host().SysopNote(R.DropFilePath + " names no port, and no DORINFO1.DEF beside it does: "
                       "name the caller's line with --line");
    return;
  }
  platform::TextReader in(Disk(), HostOf(path));
  std::string lines[4];
  for (std::string& line : lines)
    if (!in.ReadLine(line)) break;
  R.SystemName = Trimmed(lines[0]);
  R.SysopFirstName = Trimmed(lines[1]);
  R.SysopLastName = Trimmed(lines[2]);
  R.SysopName = Trimmed(R.SysopFirstName + " " + R.SysopLastName);
  R.ComPortText = Trimmed(lines[3]);
  std::string port = UpperCase(R.ComPortText);
  if (!port.empty() && port.back() == ':') port.pop_back();
  for (int16_t n = 1; n <= 4; ++n)
    if (port == "COM" + std::to_string(n)) R.ComPort = n;
}

void Read(CallerRecordData& R, ConsoleStateData& console) {
  if (platform::FileSize(Disk(), HostOf(R.DropFilePath)) < static_cast<int64_t>(kSize))
    SizeCheckEnd(R.DropFilePath, 3, false);
  const std::string bytes = platform::ReadAll(Disk(), HostOf(R.DropFilePath));
  if (bytes.size() < kSize) RaiseError(62, 0, "EXITINFO.BBS cut short");
  View x{bytes};

  unsigned baud = x.Word(at::Baud);
  R.BaudRate = baud == 0 ? "LOCAL" : std::to_string(baud);
  R.PortRate = R.BaudRate;
  R.UserName = Trimmed(x.Str(at::Name, 35));
  if (HasBlank(R.UserName)) R.FirstName = FirstWord(R.UserName);
  R.City = Trimmed(x.Str(at::Location, 25));
  R.AliasName = Trimmed(x.Str(at::Handle, 35));
  R.UserComment = Trimmed(x.Str(at::Comment, 80));
  R.DataPhone = Trimmed(x.Str(at::DataPhone, 15));
  R.HomePhone = Trimmed(x.Str(at::VoicePhone, 15));
  R.LastCallTime = x.Str(at::LastTime, 5);
  R.LastDateOn = CalendarDate(x.Str(at::LastDate, 8));
  bool ansi = (x.Byte(at::Attribute) & 0x08) != 0;
  R.GraphicsText = ansi ? "Y" : "N";
  R.UseColour = ansi ? -1 : 0;
  console.AnsiCaller = ansi ? -1 : 0;
  R.SecurityLevel = static_cast<int32_t>(x.Word(at::Security));
  R.TimesOn = Held(x.LongInt(at::NoCalls));
  R.Uploads = Held(x.LongInt(at::Uploads));
  R.Downloads = Held(x.LongInt(at::Downloads));
  R.TotalKUp = x.LongInt(at::UploadsK);
  R.TotalKDown = x.LongInt(at::DownloadsK);
  R.DailyKTotal = x.LongInt(at::TodayK);
  R.ElapsedToday = x.Integer(at::Elapsed);
  R.PageLength = Held(static_cast<int32_t>(x.Word(at::ScreenLength)));
  R.BirthDate = x.Str(at::BirthDate, 8);
  R.ScreenWidth = std::to_string(x.Byte(at::ScreenWidth));
  R.Protocol = bytes.substr(at::Protocol, 1);
  R.Password = Trimmed(x.Str(at::Password, 15));
  R.EventTime = x.Byte(at::EventStatus) == 1 ? x.Str(at::EventStart, 5) : "";
  R.LogonTime = x.Str(at::LoginTime, 5);
  R.LogonMinute = MinuteOfDay(R.LogonTime, 0);
  R.StartMinutesLeft = Held(static_cast<int32_t>(x.Word(at::TimeLimit)));
  R.LogonSeconds = x.LongInt(at::LoginSec);
  R.UserRecord = x.Integer(at::UserRecord);
  // RA counts its users from 0, and the sysop is the first.
  R.IsSysop = R.UserRecord == 0 ? 1 : 0;
  R.ErrorCorrected = x.Byte(at::ErrorFree) != 0 ? 1 : 0;
  R.SysopNextFlag = x.Byte(at::SysopNext) != 0 ? "N" : "";

  console.LocalDisplay = -1;
  R.NodeNumber = 1;
  TakeDorinfo(R);
}

// What the sysop changed and the time the call used go back into the file
// as it is now; nothing else in it is touched.
void Write(CallerRecordData& R, ConsoleStateData&) {
  int elapsed = R.ElapsedToday + R.DoorMinutes + R.TimeAdjust;
  if (elapsed < std::numeric_limits<int16_t>::min() ||
      elapsed > std::numeric_limits<int16_t>::max())
    RaiseError(6, 0, "EXITINFO.BBS minutes used today");
  std::string bytes = platform::ReadAll(Disk(), HostOf(R.DropFilePath));
  if (bytes.size() < kSize) RaiseError(62, 0, "EXITINFO.BBS cut short");
  bytes.resize(kSize);
  PutWord(bytes, at::Security, static_cast<unsigned>(R.SecurityLevel) & 0xFFFF);
  PutWord(bytes, at::Elapsed, static_cast<unsigned>(elapsed) & 0xFFFF);
  PutWord(bytes, at::TimeLimit, static_cast<unsigned>(R.MinutesLeft) & 0xFFFF);
  bytes[at::SysopNext] = R.SysopNextFlag == "N" ? 1 : 0;
  platform::PatchFile(Disk(), HostOf(R.DropFilePath), 0, bytes);
}

}  // namespace

extern const DropFormat kExitInfoFormat = {
    "EXITINFO.BBS",
    [](std::string_view path) { return droptable::PathEndsIn(path, "EXITINFO.BBS"); }, Read,
    Write};

}  // namespace kestrel
