// The key decoder: what each terminal sends for each key, and the PC keyboard bytes it becomes.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
  const char* what;
  std::vector<std::string> reads;  // the bytes of each read, in order
  bool expire;                     // the escape wait ran out after the last read
  Bytes keys;
};

Bytes Ext(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Decode(const std::vector<std::string>& reads, bool expire, bool byteByByte) {
  console::KeyDecoder decoder;
  Bytes keys;
  for (const std::string& read : reads) {
    if (byteByByte) {
      for (char c : read) FeedKeys(decoder, std::string_view(&c, 1), keys);
    } else {
      FeedKeys(decoder, read, keys);
    }
  }
  if (expire) ExpireKeys(decoder, keys);
  return keys;
}

// What each terminal sends for each key, and the PC keyboard bytes it becomes.
const std::vector<Case> kCases = {
    // xterm, VTE, Konsole, iTerm2, tmux, screen: F1-F4 as SS3, F5-F12 as CSI ~.
    {"xterm F1", {"\x1bOP"}, false, Ext(59)},
    {"xterm F2", {"\x1bOQ"}, false, Ext(60)},
    {"xterm F3", {"\x1bOR"}, false, Ext(61)},
    {"xterm F4", {"\x1bOS"}, false, Ext(62)},
    {"F5", {"\x1b[15~"}, false, Ext(63)},
    {"F6", {"\x1b[17~"}, false, Ext(64)},
    {"F7", {"\x1b[18~"}, false, Ext(65)},
    {"F8", {"\x1b[19~"}, false, Ext(66)},
    {"F9", {"\x1b[20~"}, false, Ext(67)},
    {"F10", {"\x1b[21~"}, false, Ext(68)},
    {"F11", {"\x1b[23~"}, false, Ext(133)},
    {"F12", {"\x1b[24~"}, false, Ext(134)},
    // rxvt F1-F4, the Linux console's F1-F5.
    {"rxvt F1", {"\x1b[11~"}, false, Ext(59)},
    {"rxvt F2", {"\x1b[12~"}, false, Ext(60)},
    {"rxvt F3", {"\x1b[13~"}, false, Ext(61)},
    {"rxvt F4", {"\x1b[14~"}, false, Ext(62)},
    {"linux F1", {"\x1b[[A"}, false, Ext(59)},
    {"linux F2", {"\x1b[[B"}, false, Ext(60)},
    {"linux F3", {"\x1b[[C"}, false, Ext(61)},
    {"linux F4", {"\x1b[[D"}, false, Ext(62)},
    {"linux F5", {"\x1b[[E"}, false, Ext(63)},
    // Home and End in every form.
    {"xterm Home", {"\x1b[H"}, false, Ext(71)},
    {"xterm End", {"\x1b[F"}, false, Ext(79)},
    {"xterm application Home", {"\x1bOH"}, false, Ext(71)},
    {"xterm application End", {"\x1bOF"}, false, Ext(79)},
    {"rxvt Home", {"\x1b[7~"}, false, Ext(71)},
    {"rxvt End", {"\x1b[8~"}, false, Ext(79)},
    {"linux/tmux Home", {"\x1b[1~"}, false, Ext(71)},
    {"linux/tmux End", {"\x1b[4~"}, false, Ext(79)},
    {"PgUp", {"\x1b[5~"}, false, Ext(73)},
    {"PgDn", {"\x1b[6~"}, false, Ext(81)},
    {"Ins", {"\x1b[2~"}, false, Ext(82)},
    {"Del", {"\x1b[3~"}, false, Ext(83)},
    {"Up", {"\x1b[A"}, false, Ext(72)},
    {"Down", {"\x1b[B"}, false, Ext(80)},
    {"Right", {"\x1b[C"}, false, Ext(77)},
    {"Left", {"\x1b[D"}, false, Ext(75)},
    {"application Up", {"\x1bOA"}, false, Ext(72)},
    {"application Down", {"\x1bOB"}, false, Ext(80)},
    {"application Right", {"\x1bOC"}, false, Ext(77)},
    {"application Left", {"\x1bOD"}, false, Ext(75)},
    // xterm's modifier forms.
    {"Ctrl+Left", {"\x1b[1;5D"}, false, Ext(115)},
    {"Ctrl+Right", {"\x1b[1;5C"}, false, Ext(116)},
    {"Ctrl+End", {"\x1b[1;5F"}, false, Ext(117)},
    {"Ctrl+PgDn", {"\x1b[6;5~"}, false, Ext(118)},
    {"Ctrl+Home", {"\x1b[1;5H"}, false, Ext(119)},
    {"Ctrl+PgUp", {"\x1b[5;5~"}, false, Ext(132)},
    {"Ctrl+Home as 1~", {"\x1b[1;5~"}, false, Ext(119)},
    {"Shift+F1", {"\x1b[1;2P"}, false, Ext(84)},
    {"Shift+F4", {"\x1b[1;2S"}, false, Ext(87)},
    {"Ctrl+F1", {"\x1b[1;5P"}, false, Ext(94)},
    {"Alt+F1", {"\x1b[1;3P"}, false, Ext(104)},
    {"Shift+F5", {"\x1b[15;2~"}, false, Ext(88)},
    {"Ctrl+F5", {"\x1b[15;5~"}, false, Ext(98)},
    {"Alt+F5", {"\x1b[15;3~"}, false, Ext(108)},
    {"Shift+F10", {"\x1b[21;2~"}, false, Ext(93)},
    {"Ctrl+F10", {"\x1b[21;5~"}, false, Ext(103)},
    {"Alt+F10", {"\x1b[21;3~"}, false, Ext(113)},
    {"Ctrl+Alt+F2: Alt wins, as on the PC", {"\x1b[1;7Q"}, false, Ext(105)},
    {"Ctrl+Shift+F6: Ctrl wins over Shift", {"\x1b[17;6~"}, false, Ext(99)},
    {"Meta+F3 counts as Alt", {"\x1b[1;9R"}, false, Ext(106)},
    {"Shift+F11", {"\x1b[23;2~"}, false, Ext(135)},
    {"Ctrl+F12", {"\x1b[24;5~"}, false, Ext(138)},
    {"Shift+Up: no PC form, the plain key", {"\x1b[1;2A"}, false, Ext(72)},
    {"Ctrl+Down: the plain key", {"\x1b[1;5B"}, false, Ext(80)},
    // Alt with a navigation key: the PC's Alt form, which no loop acts on, never the plain key
    // (Alt+PgDn turns no page).
    {"Alt+PgDn", {"\x1b[6;3~"}, false, Ext(161)},
    {"Alt+PgUp", {"\x1b[5;3~"}, false, Ext(153)},
    {"Alt+Home", {"\x1b[1;3H"}, false, Ext(151)},
    {"Alt+End", {"\x1b[1;3F"}, false, Ext(159)},
    {"Alt+Home as 1~", {"\x1b[1;3~"}, false, Ext(151)},
    {"Alt+End as 4~", {"\x1b[4;3~"}, false, Ext(159)},
    {"Alt+Left", {"\x1b[1;3D"}, false, Ext(155)},
    {"Alt+Up", {"\x1b[1;3A"}, false, Ext(152)},
    {"Alt+Del", {"\x1b[3;3~"}, false, Ext(163)},
    {"Ctrl+Alt+PgDn: Alt wins", {"\x1b[6;7~"}, false, Ext(161)},
    {"Meta+PgUp counts as Alt", {"\x1b[5;9~"}, false, Ext(153)},
    {"Shift+Alt+End", {"\x1b[1;4F"}, false, Ext(159)},
    {"Ctrl+Del: the plain key", {"\x1b[3;5~"}, false, Ext(83)},
    {"Shift+PgUp: the plain key", {"\x1b[5;2~"}, false, Ext(73)},
    {"modifier 1 is no modifier", {"\x1b[1;1P"}, false, Ext(59)},
    // Older xterm and Konsole: the modifier inside SS3.
    {"SS3 Ctrl+F1", {"\x1bO5P"}, false, Ext(94)},
    {"SS3 Shift+F2", {"\x1bO1;2Q"}, false, Ext(85)},
    // rxvt's modifier forms.
    {"rxvt Ctrl+F1", {"\x1b[11^"}, false, Ext(94)},
    {"rxvt Ctrl+Home", {"\x1b[7^"}, false, Ext(119)},
    {"rxvt Ctrl+PgUp", {"\x1b[5^"}, false, Ext(132)},
    {"rxvt Shift+End", {"\x1b[8$"}, false, Ext(79)},
    {"rxvt Shift+Ins", {"\x1b[2$"}, false, Ext(82)},
    {"rxvt Ctrl+Shift+F2", {"\x1b[12@"}, false, Ext(95)},
    {"rxvt/linux Shift+F3 (F13)", {"\x1b[25~"}, false, Ext(86)},
    {"rxvt/linux Shift+F4", {"\x1b[26~"}, false, Ext(87)},
    {"rxvt/linux Shift+F5", {"\x1b[28~"}, false, Ext(88)},
    {"rxvt/linux Shift+F6", {"\x1b[29~"}, false, Ext(89)},
    {"rxvt/linux Shift+F7", {"\x1b[31~"}, false, Ext(90)},
    {"rxvt/linux Shift+F10", {"\x1b[34~"}, false, Ext(93)},
    {"rxvt Ctrl+Left", {"\x1bOd"}, false, Ext(115)},
    {"rxvt Ctrl+Right", {"\x1bOc"}, false, Ext(116)},
    {"rxvt Ctrl+Up: the plain key", {"\x1bOa"}, false, Ext(72)},
    {"rxvt Shift+Up", {"\x1b[a"}, false, Ext(72)},
    {"rxvt Shift+Left", {"\x1b[d"}, false, Ext(75)},
    {"Shift+Tab", {"\x1b[Z"}, false, Ext(15)},
    {"keypad Enter", {"\x1bOM"}, false, {13}},
    {"keypad 7 in application mode", {"\x1bOw"}, false, {'7'}},
    {"keypad minus", {"\x1bOm"}, false, {'-'}},
    // Ordinary keys.
    {"letters", {"aZ"}, false, {'a', 'Z'}},
    {"Enter as CR", {"\r"}, false, {13}},
    {"Enter as LF (a script)", {"\n"}, false, {13}},
    {"CR LF is one Enter", {"\r\n"}, false, {13}},
    {"CR LF split across reads is one Enter", {"\r", "\n"}, false, {13}},
    {"two Enters", {"\r\r"}, false, {13, 13}},
    {"LF LF is two Enters", {"\n\n"}, false, {13, 13}},
    {"Backspace as DEL", {"\x7f"}, false, {8}},
    {"Backspace as BS", {"\x08"}, false, {8}},
    {"Tab", {"\t"}, false, {9}},
    {"Ctrl+A", {"\x01"}, false, {1}},
    {"Ctrl+@ is an extended key on the PC", {std::string("\0", 1)}, false, Ext(3)},
    {"space and digits", {" 09"}, false, {' ', '0', '9'}},
    // UTF-8 input as code page 437; what the page lacks is dropped.
    {"e acute", {"\xc3\xa9"}, false, {0x82}},
    {"u diaeresis", {"\xc3\xbc"}, false, {0x81}},
    {"pound sign", {"\xc2\xa3"}, false, {0x9C}},
    {"sharp s", {"\xc3\x9f"}, false, {0xE1}},
    {"Greek beta typed for the sharp s", {"\xce\xb2"}, false, {0xE1}},
    {"light shade", {"\xe2\x96\x91"}, false, {0xB0}},
    {"no-break space", {"\xc2\xa0"}, false, {0xFF}},
    {"euro sign: no such glyph", {"\xe2\x82\xac"}, false, {}},
    {"an emoji: no such glyph", {"\xf0\x9f\x98\x80"}, false, {}},
    {"between two letters",
     {"a\xe2\x82\xac"
      "b"},
     false,
     {'a', 'b'}},
    {"split across reads", {"\xe2\x96", "\x91"}, false, {0xB0}},
    {"a stray continuation byte",
     {"\x80"
      "a"},
     false,
     {'a'}},
    {"a Latin-1 byte, not UTF-8",
     {"\xe9"
      "a"},
     false,
     {'a'}},
    {"a broken-off character", {"\xc3("}, false, {'('}},
    {"an overlong form", {"\xc0\xaf"}, false, {}},
    {"a surrogate", {"\xed\xa0\x80"}, false, {}},
    {"a character cut off by the wait", {"\xe2\x96"}, true, {}},
    // ESC alone, and ESC with a key in the same read: ESC and then that key (a multiplexer
    // sends them in one write when they come close together; the reader has no Alt keys).
    {"lone ESC after the wait", {"\x1b"}, true, {27}},
    {"lone ESC, wait not over", {"\x1b"}, false, {}},
    {"Escape twice", {"\x1b\x1b"}, true, {27, 27}},
    {"Escape, then Up", {"\x1b\x1b[A"}, false, Cat({{27}, Ext(72)})},
    {"ESC and R in one read", {"\x1bR"}, false, {27, 'R'}},
    {"ESC and r in one read", {"\x1br"}, false, {27, 'r'}},
    {"ESC and q in one read", {"\x1bq"}, false, {27, 'q'}},
    {"ESC and a digit in one read",
     {"\x1b"
      "1"},
     false,
     {27, '1'}},
    {"ESC, a letter, then a sequence",
     {"\x1b"
      "d\x1b[6~"},
     false,
     Cat({{27, 'd'}, Ext(81)})},
    {"ESC and O after the wait", {"\x1bO"}, true, {27, 'O'}},
    {"ESC and O, then Enter", {"\x1bO\r"}, false, {27, 'O', 13}},
    {"ESC and a period", {"\x1b."}, false, {27, '.'}},
    {"ESC and Backspace", {"\x1b\x7f"}, false, {27, 8}},
    {"ESC and Enter", {"\x1b\r"}, false, {27, 13}},
    {"ESC and e acute", {"\x1b\xc3\xa9"}, false, {27, 0x82}},
    {"ESC and half of e acute, then the rest", {"\x1b\xc3", "\xa9"}, false, {27, 0x82}},
    {"ESC [ after the wait: dropped", {"\x1b["}, true, {}},
    // Sequences split across reads are one key.
    {"split after ESC", {"\x1b", "[A"}, false, Ext(72)},
    {"split after ESC [", {"\x1b[", "1", "5~"}, false, Ext(63)},
    {"split inside the modifier", {"\x1b[1;", "5D"}, false, Ext(115)},
    {"split after ESC O", {"\x1bO", "P"}, false, Ext(59)},
    {"split after ESC [ [", {"\x1b[[", "B"}, false, Ext(60)},
    {"keys around a sequence", {"ab\x1bOPc"}, false, Cat({{'a', 'b'}, Ext(59), {'c'}})},
    {"two sequences in one read", {"\x1b[A\x1b[6~"}, false, Cat({Ext(72), Ext(81)})},
    // Unknown, malformed and truncated sequences are dropped whole, never leaked as keys.
    {"unknown number", {"\x1b[999~"}, false, {}},
    {"unknown final", {"\x1b[1;5X"}, false, {}},
    {"a terminal's answer", {"\x1b[?1;2c"}, false, {}},
    {"a mouse report", {"\x1b[<0;12;5M"}, false, {}},
    {"sub-parameters", {"\x1b[1:5A"}, false, {}},
    {"an intermediate byte", {"\x1b[1 q"}, false, {}},
    {"unknown SS3", {"\x1bOZ"}, false, {}},
    {"unknown Linux console form", {"\x1b[[Z"}, false, {}},
    {"cut off by another sequence", {"\x1b[1;2\x1b[A"}, false, Ext(72)},
    {"cut off by Enter", {"\x1b[15\r"}, false, {13}},
    {"cut off by a character", {"\x1b[1;\xc3\xa9"}, false, {0x82}},
    {"truncated, then the wait", {"\x1b[1;5"}, true, {}},
    {"truncated SS3, then the wait", {"\x1bO1;"}, true, {}},
    {"truncated Linux form, then the wait", {"\x1b[["}, true, {}},
    {"an endless sequence, then a key", {"\x1b[" + std::string(200, '1') + "~x"}, false, {'x'}},
    {"an endless sequence over several reads",
     {"\x1b[", std::string(40, ';'), std::string(40, '2'), "A", "y"},
     false,
     {'y'}},
};

TEST(KeyDecoder, EveryTerminalsKeysBecomeThePcBytes) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c.reads, c.expire, false), c.keys) << c.what;
  }
}

// However the bytes are cut into reads, the keys are the same.
TEST(KeyDecoder, ByteByByteReadsGiveTheSameKeys) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c.reads, c.expire, true), c.keys) << c.what << " (byte by byte)";
  }
}

// A terminal in a locale of one byte a character (ISO-8859-1 here) sends its own bytes: each is
// a key of its own, its character in code page 437, or nothing where the page has none.
TEST(KeyDecoder, ATerminalInAnEightBitLocaleSendsItsOwnBytes) {
  std::array<char32_t, 128> latin1{};
  for (int i = 0; i < 128; ++i) latin1[static_cast<std::size_t>(i)] = 0x80 + i;
  const auto charset = console::CharsetOf(latin1);
  ASSERT_TRUE(charset.has_value());
  struct Bytes8 {
    const char* what;
    std::string bytes;
    bool expire;
    Bytes keys;
  } const cases[] = {
      {"e acute", "caf\xe9", false, {'c', 'a', 'f', 0x82}},
      {"u umlaut, pound, one half", "\xfc\xa3\xbd", false, {0x81, 0x9C, 0xAB}},
      {"no form in code page 437", "\xa9x", false, {'x'}},
      {"a C1 byte", "\x85y", false, {'y'}},
      {"UTF-8 is two characters here", "\xc3\xa9", false, {}},
      {"ESC and e acute", "\x1b\xe9", false, {27, 0x82}},
      {"a sequence is still a sequence", "\xe9\x1b[6~", false, Cat({{0x82}, Ext(81)})},
  };
  for (const Bytes8& c : cases) {
    console::KeyDecoder decoder;
    decoder.charset = &*charset;
    Bytes keys;
    FeedKeys(decoder, c.bytes, keys);
    if (c.expire) ExpireKeys(decoder, keys);
    EXPECT_EQ(keys, c.keys) << c.what;
    console::ResetKeyDecoder(decoder);
    EXPECT_EQ(decoder.charset, &*charset) << "the reset forgot the set";
  }
}

TEST(KeyDecoder, HoldsWhatMoreInputCouldCompleteAndNothingElse) {
  struct Hold {
    const char* bytes;
    bool pending;
  };
  const Hold holds[] = {
      {"\x1b", true},    {"\x1b[", true},    {"\x1b[1;5", true},      {"\x1bO", true},
      {"\x1b[[", true},  {"\xe2\x96", true}, {"\x1b\xc3", true},      {"a", false},
      {"\x1b[A", false}, {"\x1bx", false},   {"\xe2\x82\xac", false}, {"\x1b[999~", false}};
  for (const Hold& hold : holds) {
    console::KeyDecoder decoder;
    Bytes keys;
    FeedKeys(decoder, hold.bytes, keys);
    EXPECT_EQ(KeysPending(decoder), hold.pending) << hold.bytes + 1;
    ExpireKeys(decoder, keys);
    EXPECT_FALSE(KeysPending(decoder)) << "after the wait";
  }
}

TEST(KeyDecoder, TheWaitDecidesOnlyWhatIsHeld) {
  console::KeyDecoder decoder;
  Bytes keys;
  FeedKeys(decoder, "q\x1b", keys);
  EXPECT_EQ(keys, Bytes({'q'}));
  ExpireKeys(decoder, keys);
  EXPECT_EQ(keys, Bytes({'q', 27}));
  ExpireKeys(decoder, keys);  // nothing held: nothing more
  EXPECT_EQ(keys, Bytes({'q', 27}));
  FeedKeys(decoder, "x", keys);  // after the wait an ESC is over: x is just x
  EXPECT_EQ(keys, Bytes({'q', 27, 'x'}));
}

// A control sequence too long to be a key is dropped, but it is held like any other: it waits
// for more only as long as a lone ESC, and the key after the wait is a key of its own, however
// long the sequence was and however it was read.
TEST(KeyDecoder, AnOverlongUnfinishedSequenceExpiresAndTheNextKeyCounts) {
  for (const std::size_t digits : {std::size_t{31}, std::size_t{40}, std::size_t{5000}}) {
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::to_string(digits) + (byteByByte ? " digits, byte by byte" : " digits"));
      console::KeyDecoder decoder;
      Bytes keys;
      const std::string sequence = "\x1b[" + std::string(digits, '1');
      if (byteByByte) {
        for (char c : sequence) FeedKeys(decoder, std::string(1, c), keys);
      } else {
        FeedKeys(decoder, sequence, keys);
      }
      EXPECT_TRUE(KeysPending(decoder)) << "an unfinished sequence must wait for the rest";
      ExpireKeys(decoder, keys);
      EXPECT_FALSE(KeysPending(decoder));
      FeedKeys(decoder, "a", keys);
      EXPECT_EQ(keys, Bytes({'a'}));
    }
  }
}

TEST(KeyDecoder, ResetForgetsAHeldSequence) {
  console::KeyDecoder decoder;
  Bytes keys;
  FeedKeys(decoder, "\x1b[1;", keys);
  ResetKeyDecoder(decoder);
  EXPECT_FALSE(KeysPending(decoder));
  FeedKeys(decoder, "5D", keys);
  EXPECT_EQ(keys, Bytes({'5', 'D'}));
}

// Random control sequences: each is one key or nothing, never a spill of ordinary keys.
TEST(KeyDecoder, RandomSequencesNeverLeakKeys) {
  std::mt19937 random(437);
  const std::string parameterBytes = "0123456789;:<=>?";
  for (int i = 0; i < 20000; ++i) {
    std::string sequence = random() % 2 ? "\x1b[" : "\x1bO";
    const int length = static_cast<int>(random() % 8);
    for (int j = 0; j < length; ++j) sequence += parameterBytes[random() % parameterBytes.size()];
    if (sequence[1] == '[' && random() % 4 == 0) {
      // An intermediate byte; not "$", which ends rxvt's Shift forms ("ESC [ 2 $").
      char intermediate = static_cast<char>(0x20 + random() % 16);
      if (intermediate == '$') intermediate = ' ';
      sequence += intermediate;
    }
    sequence += static_cast<char>(0x40 + random() % 63);  // final
    console::KeyDecoder decoder;
    Bytes keys;
    FeedKeys(decoder, sequence, keys);
    FeedKeys(decoder, "!", keys);  // a marker: it must come out as itself, right after
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), '!') << sequence.substr(1);
    keys.pop_back();
    const bool oneKey = keys.empty() || (keys.size() == 2 && keys[0] == 0) ||
                        (keys.size() == 1 && sequence[1] == 'O');  // the keypad's characters
    EXPECT_TRUE(oneKey) << sequence.substr(1) << " gave " << keys.size() << " bytes";
  }
}

}  // namespace

namespace {

// What a multiplexer sends when ESC and the next key follow each other closely: one read. The
// keys after the ESC are due only once the program waits again, so no key loop's flush takes
// them for keys typed ahead.
// What is still held after an Escape key was given out came after that ESC: a second lone ESC
// (in the same read, or a few milliseconds later in another), or the start of a sequence typed
// right after it. Held bytes with no ESC before them (a lone ESC, the start of a sequence after
// a letter) are not.
TEST(KeyDecoder, WhatIsHeldAfterAnEscapeKeyIsKnownAsSuch) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    Bytes keys;  // before the wait runs out
    bool after;
  } const cases[] = {
      {"ESC twice in one read", {"\x1b\x1b"}, {27}, true},
      {"ESC, then ESC in another read", {"\x1b", "\x1b"}, {27}, true},
      {"ESC three times", {"\x1b\x1b\x1b"}, {27, 27}, true},
      {"ESC, then the start of a sequence", {"\x1b\x1b["}, {27}, true},
      {"ESC alone", {"\x1b"}, {}, false},
      {"a letter, then ESC", {"x\x1b"}, {'x'}, false},
      {"ESC, then a whole sequence", {"\x1b\x1b[6~"}, Cat({{27}, Ext(81)}), false},
      {"a sequence split across reads", {"\x1b", "[A"}, Ext(72), false},
      {"ESC and a letter, then ESC", {"\x1bq\x1b"}, {27, 'q'}, true},
  };
  for (const Case& c : cases) {
    console::KeyDecoder decoder;
    Bytes keys;
    for (const std::string& read : c.reads) FeedKeys(decoder, read, keys);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(console::HeldAfterEscape(decoder), c.after) << c.what;
    ExpireKeys(decoder, keys);
    EXPECT_FALSE(console::HeldAfterEscape(decoder)) << c.what << ": nothing is held after the wait";
  }
}

TEST(KeyDecoder, KeysAfterAnEscapeInOneReadAreDueAfterIt) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t due;
  } const cases[] = {
      {"ESC and R", "\x1bR", 1},
      {"ESC alone", "\x1b", 1},
      {"letters, no ESC", "abc", 3},
      {"a letter, ESC, a letter",
       "a\x1b"
       "b",
       2},
      {"ESC twice", "\x1b\x1b", 1},
      {"PgDn, then ESC and R", "\x1b[6~\x1bR", 3},
      {"Up and Down: no ESC key", "\x1b[A\x1b[B", 4},
  };
  for (const Case& c : cases) {
    console::KeyDecoder decoder;
    Bytes keys;
    FeedKeys(decoder, c.bytes, keys);
    ExpireKeys(decoder, keys);
    EXPECT_EQ(console::KeysDueNow(keys), c.due) << c.what;
  }
  // A scan code is never taken for an ESC.
  const Bytes extended = {0, 27, 'x'};
  EXPECT_EQ(console::KeysDueNow(extended), 3u);
}

}  // namespace
