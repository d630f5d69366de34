// The door console: every byte to the caller and to the PC screen.
#pragma once
#include <cstdint>
#include <string>

namespace kestrel {

void MarkupPrint(const std::string& text, int fg, int bg, int blink, int beep, int row, int col,
                 int newLine, int centre, int caseMode);
void NewLines(int count);
void ClearScreen();
void DetectAnsi();
void Delay(int seconds);
// A wait of up to `seconds` that a key on the PC keyboard cuts short.
void PauseForKey(double seconds);

void InputLine(int maxLen, int timeLimit, int echoFg, int echoBg);
void CheckIdle(float lastKeyTime);

void ShowTextFile(const std::string& fileName, int pauseAfter);
void PressEnter();
void PressEnterOrExit();
void DosWrite(const std::string& text);
bool FileMissing(const std::string& fileName);

void DrawBox(int top, int left, int bottom, int right, int style, int frameFg, int frameBg,
             int fillFg, int fillBg, int fillChar, int shadow, const std::string& title);
void BigText(const std::string& text, const std::string& fillText, int row, int col,
             int attribute);
int AttrByte(int fg, int bg);

// Plain text on the PC screen only, as the sysop's messages are shown.
void LocalPrint(const std::string& text, bool lineEnd = true);

}  // namespace kestrel
