// Text files shown to the caller a screen at a time.
#pragma once
#include <string>

namespace kestrel {

// Shows the text file `fileName` (a DOS name; see DoorFile for the door's
// own files): the screen cleared first, 21 lines a page with "Press
// <ENTER> to Continue or <E> to Exit" between pages. Colour codes work in
// its lines; a line that begins or ends with an ESC goes out as it is.
// `pauseAfter` 1: PressEnter at the end. A missing file shows "File not
// found!" for 2 seconds instead.
void ShowTextFile(const std::string& fileName, int pauseAfter);
// "Press <ENTER> to Continue" and one key.
void PressEnter();
// "Press <ENTER> to Continue or <E> to Exit" and one key, left in LastAnswer.
void PressEnterOrExit();
// True when the name is empty or names nothing that is a readable file.
bool FileMissing(const std::string& fileName);

}  // namespace kestrel
