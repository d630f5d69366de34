// The platform on Linux: the wall clock, the caller's line, the sysop's
// terminal, the host's files and programs.
#pragma once
#include <memory>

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

// The clock the real platform keeps.
std::unique_ptr<Clock> MakeRealClock();

}  // namespace platform
