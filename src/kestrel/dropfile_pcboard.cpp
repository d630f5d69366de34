// PCBOARD.SYS and USERS.SYS: record images read whole, patched in place at
// fixed offsets and written back over record 1. The PCBoard user file they
// lead to is only read.
#include <cstring>
#include <limits>

#include "kestrel/caller.h"
#include "kestrel/door.h"
#include "kestrel/errors.h"
#include "kestrel/host.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "kestrel_private/dropfile.h"
#include "kestrel_private/dropfile_table.h"

namespace kestrel {

namespace {

using namespace droptable;

constexpr size_t kPcbSysSize = 128;
constexpr size_t kUsersSysSize = 258;
constexpr size_t kUserRecordSize = 400;
constexpr int kPcbDatLines = 90;
constexpr int kPcbDatUsersLine = 29;

std::string HostOf(const std::string& dosPath) { return Host().System().HostPath(dosPath); }
platform::Files& Disk() { return Host().System().Disk(); }

// Field access on a record image.
template <size_t N>
struct Image {
  // A reference, so the Put calls change the array itself and the array must outlive the Image.
  // Offsets count from 0 and are not checked: at plus the field's length must stay within N.
  std::array<uint8_t, N>& bytes;

  std::string Chars(size_t at, size_t n) const {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + at, n);
  }
  std::string Trimmed(size_t at, size_t n) const { return kestrel::Trimmed(Chars(at, n)); }
  // For fields padded with NULs: they become blanks first, so that trimming takes them off. A NUL
  // inside the text also turns into a blank and does not end it.
  std::string NulToBlankTrimmed(size_t at, size_t n) const {
    std::string s = Chars(at, n);
    for (char& c : s)
      if (c == '\0') c = ' ';
    return kestrel::Trimmed(s);
  }
  uint8_t Byte(size_t at) const { return bytes[at]; }
  // Low byte first: 0x2C 0x01 gives 300. The step through uint16_t lets 0xFF 0xFF come out as -1.
  int16_t Int16(size_t at) const {
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8));
  }
  // Starts at the highest byte and shifts it up as the lower ones follow: 00 00 01 00 gives 65536.
  // Built unsigned, so that no shift runs into a sign bit.
  int32_t Int32(size_t at) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes[at + i];
    return static_cast<int32_t>(v);
  }

  // Writes the text into a field of n bytes, blank-padded, cut at n.
  void PutChars(size_t at, size_t n, const std::string& text) {
    // An empty text fills the whole field with blanks, so nothing of the old content stays behind.
    for (size_t i = 0; i < n; ++i)
      bytes[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
  void PutByte(size_t at, int v) { bytes[at] = static_cast<uint8_t>(v & 0xFF); }
  // Keeps the low 16 bits and drops the rest without an error; a value that may not fit has to be
  // checked by the caller, as WriteUsersSys does for the minutes.
  void PutInt16(size_t at, int v) {
    bytes[at] = static_cast<uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
  }
  void PutInt32(size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(u >> (8 * i) & 0xFF);
  }
};

// The record as a string of bytes, for reading and patching files.
template <size_t N>
std::string BytesOf(const std::array<uint8_t, N>& image) {
  return std::string(reinterpret_cast<const char*>(image.data()), N);
}

// Bytes past N are ignored, so a file longer than the record is accepted. The size is checked
// before the copy.
template <size_t N>
void Load(std::array<uint8_t, N>& image, const std::string& bytes) {
  if (bytes.size() < N) RaiseError(62, 0, "record cut short");
  std::memcpy(image.data(), bytes.data(), N);
}

// Only the exact two characters "-1" count as set; blanks or a zero read as 0.
int16_t MinusOneFlag(const std::string& two) { return two == "-1" ? -1 : 0; }

// PCBOARD.SYS, record 1. `full` is the PCBOARD.SYS-only reading; under
// USERS.SYS the name, password and minutes used come from elsewhere.
void TakePcbSys(CallerRecordData& R, ConsoleStateData& console, const std::string& path,
                bool full) {
  const std::string host = HostOf(path);
  Image<kPcbSysSize> pcb{R.PcbSysImage};
  // Kept in R as loaded: PatchedPcbSys starts from this image at exit.
  Load(R.PcbSysImage, platform::ReadAll(Disk(), host));
  R.PortRate = pcb.Trimmed(13, 5);
  R.BaudRate = UpperCase(pcb.Trimmed(18, 5));
  // No speed: nobody on line, nothing to run the door for. Nothing on the
  // screen, but the sysop learns why the door ended at once.
  if (R.BaudRate.empty()) {
    Host().SysopNote(path + " gives no connect speed: nobody is on line, the door ends");
    EndProgram(0);
  }

  console.LocalDisplay = MinusOneFlag(pcb.Chars(0, 2));
  R.PrinterOn = MinusOneFlag(pcb.Chars(2, 2));
  R.PageBell = MinusOneFlag(pcb.Chars(4, 2));
  R.CallerAlarm = MinusOneFlag(pcb.Chars(6, 2));
  R.SysopNextFlag = pcb.Trimmed(8, 1);
  R.ErrorCorrected = pcb.Chars(9, 2) == "-1" ? 1 : 0;
  bool graphics = pcb.Chars(11, 1) == "Y";
  R.GraphicsText = graphics ? "Y" : "N";
  R.UseColour = graphics ? -1 : 0;
  R.NodeChat = pcb.Chars(12, 1);
  // Counted from 1. ReadUserFile finds the caller's record by it, so this must have run before.
  R.UserRecord = pcb.Int16(23);
  R.IsSysop = R.UserRecord == 1 ? 1 : 0;
  R.FirstName = pcb.Trimmed(25, 15);
  if (full) R.Password = pcb.Trimmed(40, 12);
  R.LogonMinute = pcb.Int16(52);
  if (full) R.MinutesUsed = pcb.Int16(54);
  R.LogonTime = pcb.Chars(56, 5);
  R.TimeAllowed = pcb.Int16(61);
  // The record holds units of 1024 bytes, R holds bytes: 500 becomes 512000, and PatchedPcbSys
  // divides by 1024 again.
  R.DownloadBytesAllowed = pcb.Int16(63) * 1024.0;
  if (full) R.UserName = pcb.Trimmed(84, 25);
  R.StartMinutesLeft = pcb.Int16(109);
  R.NodeNumber = pcb.Byte(111);
  // The port is a digit stored as text, unlike the node number just before, which is a binary
  // byte.
  R.ComPort = ToInt16(NumberIn(pcb.Chars(125, 1)), 0);
}

// PCBOARD.DAT beside the PCBOARD.SYS: line 29 names the user file.
void ReadPcboardDat(CallerRecordData& R, const std::string& pcbSysPath) {
  std::string trimmed = Trimmed(pcbSysPath);
  // Swaps the three letters after the dot: C:\PCB\PCBOARD.SYS gives C:\PCB\PCBOARD.DAT.
  R.PcbDatPath = Left(trimmed, trimmed.size() >= 3 ? trimmed.size() - 3 : 0) + "DAT";
  platform::TextReader in(Disk(), HostOf(R.PcbDatPath));
  for (int line = 1; line <= kPcbDatLines; ++line) {
    std::string text = NextLine(in);
    if (line == kPcbDatUsersLine) R.UsersFilePath = text;
  }
}

// The caller's 400-byte record of the user file. A record number that is not
// in the file is error 63 "Bad record number".
void ReadUserFile(CallerRecordData& R, bool full) {
  std::string file = platform::ReadAll(Disk(), HostOf(Trimmed(R.UsersFilePath)));
  // Record 3 takes bytes 800 to 1199, so the file needs at least 1200. The test against 1 is
  // needed as well: record 0 would pass the size test and the copy would start before the buffer.
  if (R.UserRecord < 1 ||
      static_cast<size_t>(R.UserRecord) * kUserRecordSize > file.size())
    RaiseError(63, 0, R.UsersFilePath);
  std::array<uint8_t, kUserRecordSize> record{};
  std::memcpy(record.data(), file.data() + (R.UserRecord - 1) * kUserRecordSize,
              kUserRecordSize);
  Image<kUserRecordSize> user{record};

  std::string yymmdd = user.Trimmed(87, 6);
  // Turns YYMMDD into MM-DD-YY: "930512" becomes "05-12-93".
  R.LastDateOn = Mid(yymmdd, 3, 2) + "-" + Right(yymmdd, 2) + "-" + Left(yymmdd, 2);
  R.LastScanDate = user.Chars(101, 6);
  R.ExpireDate = user.Chars(185, 6);
  // Under USERS.SYS only the three dates above come from the user file; ReadUsersSys sets each of
  // the fields below from its own record.
  if (!full) return;
  R.City = user.Trimmed(25, 24);
  R.DataPhone = user.Trimmed(61, 13);
  R.HomePhone = user.Trimmed(74, 13);
  R.ExpertMode = user.Chars(98, 1);
  R.Protocol = user.Chars(99, 1);
  R.SecurityLevel = user.Byte(107);
  R.TimesOn = user.Int16(108);
  R.PageLength = user.Byte(110);
  R.Uploads = user.Int16(111);
  R.Downloads = user.Int16(113);
  R.UserComment = user.Chars(123, 30);
  R.ElapsedToday = user.Int16(183);
}

// USERS.SYS mode: the PCBOARD.SYS in the same directory.
std::string SiblingPcbSys(const CallerRecordData& R) {
  const std::string& p = R.DropFilePath;
  // Takes the nine characters of "USERS.SYS" off the end and keeps the directory.
  return Left(p, p.size() >= 9 ? p.size() - 9 : 0) + "PCBOARD.SYS";
}

// The PCBOARD.SYS image with the exit's values patched in.
std::array<uint8_t, kPcbSysSize> PatchedPcbSys(const CallerRecordData& R,
                                                const ConsoleStateData& console) {
  // Works on a copy, so R.PcbSysImage still matches the file until the patch has been written.
  std::array<uint8_t, kPcbSysSize> bytes = R.PcbSysImage;
  Image<kPcbSysSize> pcb{bytes};
  pcb.PutChars(0, 2, AsDecimalSignBlank(console.LocalDisplay));
  pcb.PutChars(2, 2, AsDecimalSignBlank(R.PrinterOn));
  pcb.PutChars(4, 2, AsDecimalSignBlank(R.PageBell));
  pcb.PutChars(6, 2, AsDecimalSignBlank(R.CallerAlarm));
  // The reader trims this field, so a blank flag is an empty string in R; PutChars turns it back
  // into a blank.
  pcb.PutChars(8, 1, R.SysopNextFlag);
  pcb.PutChars(11, 1, R.GraphicsText);
  pcb.PutChars(12, 1, R.NodeChat);
  pcb.PutInt16(54, R.MinutesUsed);
  // The cast drops a part unit: 1535 bytes are written as 1.
  pcb.PutInt16(63, static_cast<int>(R.DownloadBytesAllowed / 1024));
  pcb.PutInt16(109, R.MinutesLeft);
  return bytes;
}

// The order matters: PCBOARD.SYS gives the record number, PCBOARD.DAT the path of the user file,
// and ReadUserFile needs both.
void ReadPcboardSys(CallerRecordData& R, ConsoleStateData& console) {
  R.PcbFormat = 1;
  R.UsersSysFormat = 0;
  // Missing or short: the same message, nothing to read a call from.
  if (platform::FileSize(Disk(), HostOf(R.DropFilePath)) < static_cast<int64_t>(kPcbSysSize))
    SizeCheckEnd(R.DropFilePath, 2, false);
  TakePcbSys(R, console, R.DropFilePath, true);
  ReadPcboardDat(R, R.DropFilePath);
  ReadUserFile(R, true);
}

// Runs the PCBoard steps on the sibling file first and reads USERS.SYS last. The image loaded here
// is the one WriteUsersSys patches, so it has to be kept in R.
void ReadUsersSys(CallerRecordData& R, ConsoleStateData& console) {
  R.PcbFormat = 1;
  R.UsersSysFormat = 1;
  const std::string sibling = SiblingPcbSys(R);
  if (platform::FileSize(Disk(), HostOf(sibling)) < static_cast<int64_t>(kPcbSysSize))
    SizeCheckEnd("PCBOARD.SYS", 4, false);
  TakePcbSys(R, console, sibling, false);
  ReadPcboardDat(R, sibling);
  ReadUserFile(R, false);

  std::string users = platform::ReadAll(Disk(), HostOf(R.DropFilePath));
  if (users.size() < kUsersSysSize) RaiseError(62, 0, R.DropFilePath);
  Load(R.UsersSysImage, users);
  Image<kUsersSysSize> u{R.UsersSysImage};
  R.UserName = u.NulToBlankTrimmed(40, 26);
  R.City = u.NulToBlankTrimmed(66, 25);
  R.Password = u.NulToBlankTrimmed(91, 13);
  R.DataPhone = u.Trimmed(104, 14);
  R.HomePhone = u.Trimmed(118, 14);
  R.LastTimeOn = u.Chars(134, 6);
  // A binary 1 here, but a character in the user file; R holds it as text either way.
  R.ExpertMode = u.Byte(140) == 1 ? "Y" : "N";
  R.Protocol = u.Chars(141, 1);
  R.SecurityLevel = u.Int16(145);
  R.TimesOn = u.Int16(147);
  R.PageLength = u.Byte(149);
  R.Uploads = u.Int16(150);
  R.Downloads = u.Int16(152);
  R.DailyBytesDown = u.Int32(154);
  R.UserComment = u.NulToBlankTrimmed(158, 31);
  R.ElapsedToday = u.Int16(220);
  R.LastConference = u.Int16(226);
  R.TotalBytesDown = u.Int32(228);
  R.TotalBytesUp = u.Int32(232);
  R.DeleteFlag = u.Byte(236);
}

void WritePcboardSys(CallerRecordData& R, ConsoleStateData& console) {
  std::array<uint8_t, kPcbSysSize> pcb = PatchedPcbSys(R, console);
  platform::PatchFile(Disk(), HostOf(R.DropFilePath), 0, BytesOf(pcb));
  R.PcbSysImage = pcb;
}

void WriteUsersSys(CallerRecordData& R, ConsoleStateData& console) {
  // Every value first, so that an overflow stops before either file is touched.
  int elapsed = R.ElapsedToday + R.DoorMinutes + R.TimeAdjust;
  // PutInt16 would wrap without a word: 30000 minutes plus 3000 is 33000 and would be stored as
  // -32536. Error 6 is raised instead.
  if (elapsed < std::numeric_limits<int16_t>::min() ||
      elapsed > std::numeric_limits<int16_t>::max())
    RaiseError(6, 0, "USERS.SYS minutes used today");
  std::array<uint8_t, kPcbSysSize> pcb = PatchedPcbSys(R, console);
  // Only the fields put below change. Name, city, password, phones, expert mode, comment and the
  // count of calls are read but not written back, so a change to them in R does not reach the
  // file.
  std::array<uint8_t, kUsersSysSize> bytes = R.UsersSysImage;
  Image<kUsersSysSize> u{bytes};
  u.PutByte(39, 1);
  u.PutChars(141, 1, R.Protocol);
  u.PutInt16(145, static_cast<int>(R.SecurityLevel & 0xFFFF));
  u.PutByte(149, R.PageLength);
  u.PutInt16(150, R.Uploads);
  u.PutInt16(152, R.Downloads);
  u.PutInt32(154, R.DailyBytesDown);
  u.PutInt16(220, elapsed);
  u.PutInt16(226, R.LastConference);
  u.PutInt32(228, R.TotalBytesDown);
  u.PutInt32(232, R.TotalBytesUp);
  u.PutByte(236, R.DeleteFlag);

  // Each image in R is renewed right after its own file is patched, so if the second patch fails,
  // R.PcbSysImage still agrees with the PCBOARD.SYS already written.
  platform::PatchFile(Disk(), HostOf(SiblingPcbSys(R)), 0, BytesOf(pcb));
  R.PcbSysImage = pcb;
  platform::PatchFile(Disk(), HostOf(R.DropFilePath), 0, BytesOf(bytes));
  R.UsersSysImage = bytes;
}

}  // namespace

// A const at namespace scope is local to its file by default; extern makes it visible to the
// others.
extern const DropFormat kPcboardSysFormat = {
    "PCBOARD.SYS", [](std::string_view path) { return droptable::PathEndsIn(path, "PCBOARD.SYS"); },
    ReadPcboardSys, WritePcboardSys};
extern const DropFormat kUsersSysFormat = {
    "USERS.SYS", [](std::string_view path) { return droptable::PathEndsIn(path, "USERS.SYS"); },
    ReadUsersSys, WriteUsersSys};

}  // namespace kestrel
