// The console as the program sees it: screen output, keys, text windows, files and exit.
// Standard output and the window operations share one model of the screen (screen_model.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text_file.h"  // the text files: OpenTextForWrite, FilePutChar, ...

namespace console {

// Standard output: the bytes, then one line feed. The display shows the screen as one frame once
// it is complete: when the program next waits for a key, or when ShowScreen says so.
void WriteScreen(const char* screen);
// As WriteScreen, for the animated title: on a terminal each escape sequence takes its drawing
// time, as on the PC console it was made for, and the drawing is seen stroke by stroke.
void WriteAnimatedScreen(const char* screen);
// Standard output: the bytes as they are.
void WriteText(std::string_view text);
// Shows the screen as drawn so far, now: for a message that must be seen while the program goes
// on working without waiting for a key (the save's, while the file is written).
void ShowScreen();

// How many key bytes the keyboard holds (an extended key takes two). The PC's held 15 keys, typed
// one by one; a terminal delivers keys in bursts (a paste, keys typed while a page was drawn), so
// this one holds the longest file name and its Enter pasted at once. Keys beyond it are dropped,
// and memory stays the same however much input comes.
inline constexpr int kKeyboardBuffer = 64;

// True while a key byte waits, the second byte of an extended key included. Consumes nothing.
bool KeyWaiting();
// Waits for one key byte; an extended key gives 0, then its scan code. When no key can come
// again (input has ended, an ending signal came, the screen is gone) the program ends here,
// through ExitProgram: with status 0 for the end of input or a reader who has gone.
std::uint8_t ReadKey();
// ReadKey, then the byte echoed as WindowWrite would draw it.
std::uint8_t ReadKeyEcho();

void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();
void SetTextColor(int colour);       // 0-15, plus 128 to blink; background kept
void SetTextBackground(int colour);  // 0-7; foreground and blink kept
void WindowWrite(std::string_view text);
// The format with each "%s" replaced by the argument and "%%" by "%". The argument is data.
void WindowPrintf(std::string_view format, std::string_view argument);
int SaveRegion(int left, int top, int right, int bottom, std::uint8_t* buffer);
int RestoreRegion(int left, int top, int right, int bottom, const std::uint8_t* buffer);
// A buffer for SaveRegion of `bytes` bytes from the heap, or nullptr when none can be had. It
// is the caller's until ReleaseRegionBuffer; one still held when the program ends is released
// by ExitProgram.
std::uint8_t* ObtainRegionBuffer(std::size_t bytes);
void ReleaseRegionBuffer(std::uint8_t* buffer);

// Abandons any save still open (its old file kept), releases the region buffers still held,
// gives the terminal back, ends the program.
[[noreturn]] void ExitProgram(int status);

}  // namespace console
