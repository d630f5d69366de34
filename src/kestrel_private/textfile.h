// Text files shown to the caller a screen at a time.
#pragma once
#include <string>

#include "kestrel/call.h"

namespace kestrel {

void ShowTextFile(const std::string& fileName, Pause pause);
Answer PressEnter();
Answer PressEnterOrExit();
bool FileMissing(const std::string& fileName);

}  // namespace kestrel
