#include "kestrel/caller.h"
#include "kestrel_private/lifecycle.h"

#include <limits>

#include "kestrel_private/host.h"

namespace kestrel {

bool BbsCalledItLocal() { return Current().CallerRecord.BaudRate == "LOCAL"; }

void RunTimeAccounting() {
  CallerRecordData& r = Current().CallerRecord;
  pc::DateTime now = Host().Time().Local();
  int nowMinute = now.hour * 60 + now.minute;
  if (nowMinute < r.DoorStartMinute) nowMinute += 1440;  // the door started before midnight
  r.NowMinute = static_cast<int16_t>(nowMinute);
  r.DoorMinutes = static_cast<int16_t>(nowMinute - r.DoorStartMinute);
  int used = nowMinute - r.LogonMinute;
  if (used < 0) used += 1440;
  r.MinutesUsed = static_cast<int16_t>(used);
  // In int: a full 32767-minute allowance plus the sysop's extra time must
  // not overflow; the figure is held at the most the field can carry.
  int left = r.StartMinutesLeft - r.TimeAdjust - r.DoorMinutes;
  if (left < 1) left = 0;
  if (left > std::numeric_limits<int16_t>::max()) left = std::numeric_limits<int16_t>::max();
  r.MinutesLeft = static_cast<int16_t>(left);
}

}  // namespace kestrel
