// The platform the framework runs on, installed once by main or by a test.
#pragma once
#include "platform/platform.h"

namespace kestrel {

platform::Platform& Host();
void InstallPlatform(platform::Platform* p);

}  // namespace kestrel
