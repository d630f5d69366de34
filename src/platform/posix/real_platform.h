// The platform on Linux: the wall clock, the caller's line, the sysop's
// terminal, the host's files and programs.
#pragma once
#include <memory>

#include "pc/time_zone.h"
#include "platform/options.h"
#include "platform/platform.h"
#include "platform/posix/real_line.h"

namespace platform {

// Called first thing by a door's main. Descriptors 0 to 2 that the process
// was started without are held on /dev/null, so that nothing the door opens
// later (its signal pipe, a socket) is taken for the caller's line or the
// sysop's messages; and the C library's heap settings, changed for the
// static constructors, are put back.
void StartProcess();

// Installs the signal handlers, opens the sysop's console when the options
// want one (a console named explicitly that cannot be had is an error,
// std::runtime_error; the default one is left out quietly) and prepares the
// line, which the door opens itself.
std::unique_ptr<Platform> MakeRealPlatform(const Options& options);
// The same with the caller's line made already (an rlogin line whose login
// has come).
std::unique_ptr<Platform> MakeRealPlatform(const Options& options, std::unique_ptr<RealLine> line);
// The same for a served call: a platform that cannot be made is nullptr and
// the reason in *why, for the server to log.
std::unique_ptr<Platform> StartServedCall(const Options& options, std::unique_ptr<RealLine> line,
                                          std::string* why);

// The clock the real platform keeps.
std::unique_ptr<Clock> MakeRealClock();

// The local time zone as the C library finds it from TZ's value `tz` (null:
// unset): unset, /etc/localtime; empty, UTC; ":name" or "name", a file under
// TZDIR (or /usr/share/zoneinfo; a path from / as it is), or else a POSIX
// rule; anything unreadable or malformed, UTC.
pc::TimeZone TimeZoneOf(const char* tz);

}  // namespace platform
