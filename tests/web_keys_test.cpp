// Browser keys as PC keys: each KeyboardEvent.key with its modifiers against the bytes a PC
// keyboard gives (scan codes from the PC's table: F1 59, F2 60, Home 71, PgUp 73, End 79, PgDn
// 81; Shift+F1 84). Keys with Ctrl, Alt or Meta, Tab and F3 on are the browser's: no PC key.
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using web::BrowserKeyToPc;
using web::kAltKey;
using web::kCtrlKey;
using web::kMetaKey;
using web::kShiftKey;
using Bytes = std::vector<std::uint8_t>;

struct Case {
  const char* key;
  int modifiers;
  Bytes pc;
};

const Case kCases[] = {
    {"a", 0, {'a'}},
    {"Q", kShiftKey, {'Q'}},
    {"?", kShiftKey, {'?'}},
    {" ", 0, {' '}},
    {"\xC3\xA9", 0, {0x82}},  // é is code page 437's 0x82
    {"\xE2\x82\xAC", 0, {}},  // the euro sign: no such glyph, no key
    {"Enter", 0, {13}},
    {"Enter", kShiftKey, {13}},
    {"Backspace", 0, {8}},
    {"Escape", 0, {27}},
    {"F1", 0, {0, 59}},
    {"F2", 0, {0, 60}},
    {"F1", kShiftKey, {0, 84}},
    {"Home", 0, {0, 71}},
    {"End", 0, {0, 79}},
    {"PageUp", 0, {0, 73}},
    {"PageDown", 0, {0, 81}},
    {"PageDown", kShiftKey, {0, 81}},
    {"ArrowUp", 0, {0, 72}},
    {"ArrowDown", 0, {0, 80}},
    {"ArrowLeft", 0, {0, 75}},
    {"ArrowRight", 0, {0, 77}},
    {"Insert", 0, {0, 82}},
    {"Delete", 0, {0, 83}},
    // The browser's own: shortcuts, back and forward, its home page, the next and previous tab,
    // focus to the next control, find again, reload, full screen, its tools, a modifier alone.
    {"ArrowLeft", kAltKey, {}},
    {"ArrowRight", kAltKey, {}},
    {"Home", kAltKey, {}},
    {"Home", kCtrlKey, {}},
    {"End", kCtrlKey, {}},
    {"PageUp", kCtrlKey, {}},
    {"PageDown", kCtrlKey, {}},
    {"F1", kCtrlKey, {}},
    {"F1", kAltKey, {}},
    {"Tab", 0, {}},
    {"Tab", kShiftKey, {}},
    {"F3", 0, {}},
    {"F3", kShiftKey, {}},
    {"F4", 0, {}},
    {"c", kCtrlKey, {}},
    {"f", kAltKey, {}},
    {"r", kMetaKey, {}},
    {"F1", kMetaKey, {}},
    {"Escape", kCtrlKey, {}},
    {"F5", 0, {}},
    {"F11", 0, {}},
    {"F12", 0, {}},
    {"Shift", kShiftKey, {}},
    {"Dead", 0, {}},
    {"Unidentified", 0, {}},
    {"", 0, {}},
};

TEST(WebKeys, BrowserKeysGiveThePcKeys) {
  for (const Case& c : kCases) {
    EXPECT_EQ(BrowserKeyToPc(c.key, c.modifiers), c.pc)
        << "key \"" << c.key << "\" with modifiers " << c.modifiers;
  }
}

}  // namespace

namespace {

std::string TakeAllQueued() {
  std::string taken;
  while (web::KeyQueued()) taken += static_cast<char>(web::TakeQueuedKey());
  return taken;
}

// The page's keyboard holds what a PC's (and the terminal's) holds: 64 bytes, the keys beyond it
// dropped, an extended key whole or not at all.
TEST(WebKeyboard, HoldsSixtyFourBytesAndKeepsExtendedKeysWhole) {
  TakeAllQueued();
  for (int i = 0; i < 63; ++i) ASSERT_EQ(web::QueueBrowserKey("a", 0), 1);
  EXPECT_EQ(web::QueueBrowserKey("F1", 0), 2);  // the reader's key, though no room is left for it
  for (int i = 0; i < 100; ++i) web::QueueBrowserKey("b", 0);
  EXPECT_EQ(TakeAllQueued(), std::string(63, 'a') + "b");

  EXPECT_EQ(web::QueueBrowserKey("PageDown", 0), 2);
  EXPECT_EQ(web::QueueBrowserKey("Shift", kShiftKey), 0);  // no key of the reader's
  EXPECT_EQ(TakeAllQueued(), std::string("\0\x51", 2));
}

}  // namespace
