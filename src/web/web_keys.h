// Browser keys as PC keys. A keydown's `key` name and modifiers become the bytes an xterm would
// send for that key, and those go through the terminal's own key decoder, so the browser and
// the terminal give the same PC key for the same key by the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// The modifier bits the page passes with a key.
inline constexpr int kShiftKey = 1;
inline constexpr int kAltKey = 2;
inline constexpr int kCtrlKey = 4;
inline constexpr int kMetaKey = 8;

// The bytes an xterm sends for this browser key (KeyboardEvent.key), or nothing when the key is
// the browser's own: a modifier alone, any key with Ctrl, Alt or Meta, Tab, F3 to F12.
std::string BrowserKeyBytes(std::string_view key, int modifiers);

// The PC keyboard bytes of this browser key: a code page 437 character, or 0 and a scan code.
std::vector<std::uint8_t> BrowserKeyToPc(std::string_view key, int modifiers);

// The page's keyboard: the keys the page has given and the program has not read yet, held in
// the console's keyboard buffer as on every backend (64 bytes, each extended key whole or not at
// all), so that keys typed while the title plays are as few as a terminal's.
//
// Queues the PC bytes of this browser key; how many bytes the key gives (0: no key of the
// reader's, which the browser may keep for its own use). A key with no room left is dropped.
int QueueBrowserKey(std::string_view key, int modifiers);
// True while a queued key byte waits.
bool KeyQueued();
// The oldest queued key byte; one must be waiting.
std::uint8_t TakeQueuedKey();

}  // namespace web
