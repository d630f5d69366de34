// The sysop's status rows 24 and 25.
#pragma once

namespace kestrel {

void UpdateStatusLine();
void ToggleKeyHelp();

}  // namespace kestrel
