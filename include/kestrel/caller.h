// The caller record: everything the drop file tells about the caller and
// the call, kept current during the call and written back at exit.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace kestrel {

struct DropFormat;  // the framework's description of one drop-file format

struct CallerRecordData {
  // Caller identity
  std::string UserName, FirstName, LastName, AliasName, City, HomePhone, DataPhone, Password,
      BirthDate, UserComment;
  int16_t UserRecord = 0;
  int16_t IsSysop = 0;
  std::string UserAge, UserSex, UserGold, CallSign, ScreenWidth;

  // Connection
  std::string BaudRate, PortRate, ComPortText;
  int16_t ComPort = 0;
  int16_t ErrorCorrected = 0;
  int16_t NodeNumber = 0;

  // Preferences and sysop toggles
  int16_t UseColour = 0;
  std::string GraphicsText;
  int16_t PageLength = 0;
  std::string ExpertMode, Protocol;
  int16_t DefaultColor = 0;
  int16_t PrinterOn = 0, PageBell = 0, CallerAlarm = 0;
  std::string SysopNextFlag, NodeChat;

  // Security and time
  int32_t SecurityLevel = 0;
  int16_t StartMinutesLeft = 0, MinutesLeft = 0, MinutesUsed = 0;
  std::string LogonTime;
  int16_t LogonMinute = 0;
  int32_t LogonSeconds = 0;
  std::string LogonText;
  int16_t TimeAllowed = 0, TimeCredits = 0, ElapsedToday = 0;
  std::string SecondsLeftText;
  int16_t DoorStartMinute = 0, NowMinute = 0, DoorMinutes = 0, TimeAdjust = 0;

  // Statistics and dates
  int16_t TimesOn = 0, Uploads = 0, Downloads = 0, FilesToday = 0, MaxFilesDaily = 0;
  double DailyKLimit = 0, DailyKTotal = 0, TotalKUp = 0, TotalKDown = 0;
  int32_t TotalBytesUp = 0, TotalBytesDown = 0, DailyBytesDown = 0;
  double DownloadBytesAllowed = 0;
  int16_t DoorsOpened = 0, MessagesLeft = 0;
  std::string LastDateOn, LastScanDate, LastCallTime, ExpireDate, LastTimeOn;
  int16_t LastConference = 0, DeleteFlag = 0;
  std::string Conferences;
  int16_t ConferenceNumber = 0;

  // BBS information and paths
  std::string DropFilePath, SystemName, SysopName, SysopFirstName, SysopLastName,
      ChainSysopName, MainDir, GenDir, GfilesPath, DataPath, ChainLogFile, EventTime,
      UsersFilePath, PcbDatPath;

  // Lines kept only to be written back
  std::string DoorBaudText;
  int16_t DataBits = 0;
  std::string ParityText, AnsiNgText, LockingText, DorinfoBaudLine, DorinfoLine13;
  std::string CallInfoLine10, CallInfoLine24, CallInfoLine27, CallInfoLine32, CallInfoLine36;
  double CallInfoLine16 = 0;
  std::string LastDateText, LocalText, ErrorCorrectText, CallInfoStamp;
  int16_t CoSysop = 0;
  std::string SfAnsiText;
  int32_t SfLine8 = 0, SfLine16 = 0;
  std::string SfLine9, SfLine17, SfLine18, SfLine19, SfLine20, SfLine22, SfLine23;
  int16_t SfLine25 = 0, SfLine26 = 0;
  double SfLine27 = 0;
  // CALLINFO.BBS line 2 and CHAIN.TXT line 20 as read: written back where
  // the speed has no code of its own (an unknown code, a local call).
  std::string CallInfoSpeedText, ChainBaudText;
  // Lines whose number the door only carries back but that do not fit the
  // field (BBSes write 32768 or 4294967295 for "unlimited"): line number to
  // the text as read, written back in place of the number.
  std::map<int, std::string> KeptNumberTexts;

  // Drop-file kind and record images. The format start-up chose by the
  // drop file's name, kept for the exit's write-back; null until then.
  const DropFormat* Format = nullptr;
  // Each reader sets its own (1), for what else reads them: the PCBoard
  // sysop flag on the status rows and the sysop's keys.
  int16_t PcbFormat = 0, UsersSysFormat = 0, DoorSysFormat = 0, CallInfoFormat = 0,
          ChainFormat = 0, DorinfoFormat = 0, SfDoorsFormat = 0;
  // DOOR32.SYS, read only, never written back.
  int16_t Door32CommType = 0;  // 0 local, 1 serial, 2 telnet
  int32_t Door32Handle = 0;    // comm or socket handle the BBS passed on
  std::string Door32Software;  // BBS software name and version
  std::array<uint8_t, 128> PcbSysImage{};
  std::array<uint8_t, 258> UsersSysImage{};
};
extern CallerRecordData CallerRecord;

// The time accounting: NowMinute, DoorMinutes, MinutesUsed, MinutesLeft
// from the clock.
void RunTimeAccounting();

// Whether the BBS called the call local (its drop file's speed is LOCAL),
// whatever line the sysop had the door serve it on.
bool BbsCalledItLocal();

}  // namespace kestrel
