// The one list of drop-file formats, and the choice among them.
#include <algorithm>
#include <array>

#include "kestrel/numbers.h"
#include "kestrel_private/dropfile.h"

namespace kestrel {

// Each defined in its dropfile_*.cpp.
extern const DropFormat kPcboardSysFormat, kUsersSysFormat, kDoorSysFormat, kDoor32SysFormat,
    kCallInfoFormat, kChainTxtFormat, kDorinfoFormat, kSfDoorsFormat, kExitInfoFormat,
    kTriBbsFormat, kLocalLoginFormat;

namespace {

const std::array<const DropFormat*, 10> kFormats = {
    &kPcboardSysFormat, &kUsersSysFormat, &kDoor32SysFormat, &kDoorSysFormat,
    &kCallInfoFormat,   &kChainTxtFormat, &kDorinfoFormat,   &kSfDoorsFormat,
    &kExitInfoFormat,   &kTriBbsFormat,
};

}  // namespace

std::span<const DropFormat* const> DropFormats() { return kFormats; }

const DropFormat* DropFormatNamed(std::string_view name) {
  auto f = std::find_if(kFormats.begin(), kFormats.end(),
                        [name](const DropFormat* d) { return d->name == name; });
  return f == kFormats.end() ? nullptr : *f;
}

bool ReadDropFile(CallerRecordData& r, ConsoleStateData& console) {
  const std::string path = UpperCase(r.DropFilePath);
  auto f = std::find_if(kFormats.begin(), kFormats.end(),
                        [&path](const DropFormat* d) { return d->names(path); });
  if (f == kFormats.end()) return false;
  // Kept before the reading starts, so a reader that fails still shows
  // which one was chosen.
  r.Format = *f;
  r.Format->read(r, console);
  return true;
}

void ReadLocalLogin(CallerRecordData& r, ConsoleStateData& console) {
  r.Format = &kLocalLoginFormat;
  r.Format->read(r, console);
}

bool WriteDropFile(CallerRecordData& r, ConsoleStateData& console) {
  if (r.Format == nullptr) return false;
  if (r.Format->write != nullptr) r.Format->write(r, console);
  return true;
}

}  // namespace kestrel
