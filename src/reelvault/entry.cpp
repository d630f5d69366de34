// Program entry: the values the framework shows, start-up, the door's own
// options, the ANSI probe, then the title screen and the menu.
#include <algorithm>
#include <string>

#include "kestrel/caller.h"
#include "kestrel/console.h"
#include "kestrel/door.h"
#include "kestrel/errors.h"
#include "kestrel/getsys.h"
#include "kestrel/numbers.h"
#include "kestrel/state.h"
#include "reelvault/archive.h"

namespace reelvault {

ArchiveOptionsData ArchiveOptions;
std::string PortArgument;

namespace {

bool FlagIs(const std::string& value, const char* letter) {
  return kestrel::UpperCase(value) == letter;
}

// Reads the configuration file field by field: a field ends at a comma or
// at the end of its line, leading blanks are skipped and double quotes
// around it are removed.
class FieldReader {
 public:
  std::string Next() {
    if (!onLine_) {
      if (!kestrel::ConfigReadLine(line_))
        kestrel::RaiseError(62, lineNumber_ + 1, "configuration file: the door's options are missing");
      ++lineNumber_;
      pos_ = 0;
      onLine_ = true;
    }
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    std::string value;
    if (pos_ < line_.size() && line_[pos_] == '"') {
      size_t close = line_.find('"', pos_ + 1);
      if (close == std::string::npos) close = line_.size();
      value = line_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = std::min(close + 1, line_.size());
      // Anything between the closing quote and the comma is dropped.
      size_t comma = line_.find(',', pos_);
      pos_ = comma == std::string::npos ? line_.size() : comma;
    } else {
      size_t comma = line_.find(',', pos_);
      size_t end = comma == std::string::npos ? line_.size() : comma;
      value = line_.substr(pos_, end - pos_);
      size_t last = value.find_last_not_of(' ');
      value.erase(last == std::string::npos ? 0 : last + 1);
      pos_ = end;
    }
    if (pos_ < line_.size() && line_[pos_] == ',') {
      ++pos_;  // the next field follows on this line, empty if nothing does
    } else {
      onLine_ = false;
    }
    return value;
  }
  // The framework has read the file's first four lines already.
  int LineNumber() const { return lineNumber_; }

 private:
  std::string line_;
  size_t pos_ = 0;
  bool onLine_ = false;
  int lineNumber_ = 4;
};

}  // namespace

bool LogRestoresOn() { return FlagIs(ArchiveOptions.logRestores, "Y"); }
bool AskVolumeOn() { return !FlagIs(ArchiveOptions.askVolume, "N"); }
bool WholeVolumeOn() { return FlagIs(ArchiveOptions.wholeVolume, "Y"); }
bool WildcardsAllowed() { return FlagIs(ArchiveOptions.allowWildcards, "Y"); }

void ReadArchiveOptions() {
  FieldReader fields;
  ArchiveOptions.logRestores = fields.Next();
  ArchiveOptions.askVolume = fields.Next();
  ArchiveOptions.wholeVolume = fields.Next();
  std::string count = fields.Next();
  ArchiveOptions.fileCount = kestrel::ToInt16(kestrel::NumberIn(count), fields.LineNumber());
  ArchiveOptions.allowWildcards = fields.Next();
}

std::string MakePortArgument() {
  if (kestrel::CallerRecord.BaudRate == "LOCAL") return "0";
  // The decimal form without its sign position.
  return kestrel::AsDecimalSignBlank(kestrel::CallerRecord.ComPort).substr(1);
}

void RunArchiveDoor() {
  kestrel::ProgramTitle = "Reelvault";
  kestrel::ProgramVersion = " Ver 4.1";
  kestrel::ConsoleState.KeyboardTimeout = 240;
  kestrel::StartDoor();
  ReadArchiveOptions();
  kestrel::ConfigClose();
  PortArgument = MakePortArgument();
  kestrel::DetectAnsi();
  DrawTitleScreen();
  RunMainMenu();
}

}  // namespace reelvault
