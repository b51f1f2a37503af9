// The keyboard's buffer that every backend shares, and the terminal's delivery into it: keys of
// one read in bursts, extended keys kept whole by a full buffer, the ESC rule, and the keys
// dropped while the size notice shows.
#include "terminal/key_delivery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_buffer.h"
#include "console/key_decoder.h"

namespace {

const std::string kF1("\0\x3b", 2);
const std::string kPgDn("\0\x51", 2);

std::string Contents(console::KeyBuffer buffer) {  // a copy: taking keys changes it
  std::string out;
  while (!console::Empty(buffer)) out += static_cast<char>(console::TakeKey(buffer));
  return out;
}

TEST(KeyBuffer, EachKeyGoesInWholeOrNotAtAll) {
  struct Case {
    const char* what;
    std::string before;  // already in the buffer
    std::string keys;    // stored at once
    std::string after;
  };
  const std::string a62(62, 'a'), a63(63, 'a'), a64(64, 'a');
  const Case cases[] = {
      {"a burst", "", "abc" + kF1 + "d", "abc" + kF1 + "d"},
      {"more than fits", "", std::string(70, 'a'), a64},
      {"an extended key with one byte of room", a62, "b" + kF1, a62 + "b"},
      {"an extended key that just fits", a62, kF1, a62 + kF1},
      {"a key after a dropped one still goes in", a63, kF1 + "b", a63 + "b"},
      {"a full buffer takes nothing", a64, "b" + kPgDn, a64},
      {"a 0 at the end is a key of its own", "", std::string("x\0", 2), std::string("x\0", 2)},
  };
  for (const Case& c : cases) {
    console::KeyBuffer buffer;
    console::StoreKeys(buffer, c.before);
    console::StoreKeys(buffer, c.keys);
    EXPECT_EQ(Contents(buffer), c.after) << c.what;
  }
}

TEST(KeyBuffer, PcKeyLengthReadsZeroAsAScanCodeToFollow) {
  EXPECT_EQ(console::PcKeyLength(""), 0u);
  EXPECT_EQ(console::PcKeyLength("ab"), 1u);
  EXPECT_EQ(console::PcKeyLength(kF1 + "x"), 2u);
  EXPECT_EQ(console::PcKeyLength(std::string("\0", 1)), 1u);
}

TEST(KeyBuffer, DroppingKeepsTheScanCodeOfAHalfReadExtendedKey) {
  console::KeyBuffer buffer;
  console::StoreKeys(buffer, kF1 + "xy");
  ASSERT_EQ(console::TakeKey(buffer), 0);
  console::DropKeys(buffer);
  EXPECT_EQ(Contents(buffer), "\x3b");  // read next as the scan code it is

  console::KeyBuffer whole;
  console::StoreKeys(whole, kF1 + "xy");
  console::DropKeys(whole);
  EXPECT_EQ(Contents(whole), "");
}

// A terminal's reads through the decoder into the keyboard, as the backend does.
struct Reads {
  terminal::Keyboard keyboard;
  console::KeyDecoder decoder;
  bool ctrlC = false;

  void Read(const std::string& bytes, bool unseen = false) {
    std::vector<std::uint8_t> keys;
    const bool afterEscape = console::HeldAfterEscape(decoder);
    console::FeedKeys(decoder, bytes, keys);
    ctrlC = terminal::DeliverKeys(keyboard, keys, unseen, afterEscape) || ctrlC;
  }
  void Expire() {
    std::vector<std::uint8_t> keys;
    const bool afterEscape = console::HeldAfterEscape(decoder);
    console::ExpireKeys(decoder, keys);
    ctrlC = terminal::DeliverKeys(keyboard, keys, false, afterEscape) || ctrlC;
  }
};

TEST(KeyDelivery, KeysAfterAnEscInTheSameReadWaitForTheNextKeyWait) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string now;    // due at once
    std::string later;  // due once the program waits again
  };
  const Case cases[] = {
      {"a burst is due at once", {"ab\x1b[6~c"}, "ab" + kPgDn + "c", ""},
      {"ESC then a letter: two keys, the letter later",
       {"\x1b"
        "b"},
       "\x1b",
       "b"},
      {"the keys before the ESC are due with it",
       {"ab\x1b"
        "cd"},
       "ab\x1b",
       "cd"},
      {"while keys wait, the next read joins them",
       {"\x1b"
        "b",
        "c"},
       "\x1b",
       "bc"},
      {"an ESC split from its letter by a read",
       {"\x1b", "b"},
       "\x1b"
       "b",
       ""},
  };
  for (const Case& c : cases) {
    Reads reads;
    for (const std::string& read : c.reads) {
      reads.Read(read);
      if (read == "\x1b") reads.Expire();  // the escape wait ran out between the reads
    }
    EXPECT_EQ(Contents(reads.keyboard.keys), c.now) << c.what;
    EXPECT_EQ(Contents(reads.keyboard.later), c.later) << c.what;
  }
}

// Every lone ESC counts: a second ESC in the same read, or in the next read a few milliseconds
// later, is held by the decoder after the first was given out; once its wait runs out it is due
// at the next key wait, not at once, where the loop the first ESC led to would discard it as
// typed ahead.
TEST(KeyDelivery, AnEscHeldAfterAnotherIsDueAtTheNextKeyWait) {
  for (const std::vector<std::string>& reads :
       {std::vector<std::string>{"\x1b\x1b"}, std::vector<std::string>{"\x1b", "\x1b"}}) {
    SCOPED_TRACE(reads.size() == 1 ? "in one read" : "in two reads");
    Reads r;
    for (const std::string& read : reads) r.Read(read);
    ASSERT_EQ(Contents(r.keyboard.keys), "\x1b");
    r.keyboard.keys = {};  // the program took the first ESC, went back, and looks for typed keys
    r.Expire();            // the second ESC's wait runs out
    EXPECT_EQ(Contents(r.keyboard.keys), "") << "due at once: a loop would discard it";
    EXPECT_EQ(Contents(r.keyboard.later), "\x1b");
    EXPECT_FALSE(terminal::ReleaseLater(r.keyboard, false));  // the next key wait
    EXPECT_EQ(Contents(r.keyboard.keys), "\x1b");
  }
}

TEST(KeyDelivery, HeldKeysAreReleasedByTheSameRule) {
  Reads reads;
  reads.Read(
      "\x1b"
      "b\x1b"
      "cd");
  ASSERT_EQ(Contents(reads.keyboard.keys), "\x1b");
  reads.keyboard.keys = {};  // the program took the ESC and waits again
  EXPECT_FALSE(terminal::ReleaseLater(reads.keyboard, false));
  EXPECT_EQ(Contents(reads.keyboard.keys), "b\x1b");
  EXPECT_EQ(Contents(reads.keyboard.later), "cd");
}

TEST(KeyDelivery, AFullKeyboardKeepsExtendedKeysWhole) {
  Reads reads;
  reads.Read(std::string(63, 'a') + "\x1bOP" + "b");  // F1 as xterm sends it, with one byte free
  EXPECT_EQ(Contents(reads.keyboard.keys), std::string(63, 'a') + "b");
}

TEST(KeyDelivery, WhileTheScreenCannotBeSeenKeysAreDroppedAndCtrlCLeaves) {
  Reads reads;
  reads.Read("ab\x1b[6~", true);
  EXPECT_TRUE(console::Empty(reads.keyboard.keys));
  EXPECT_FALSE(reads.ctrlC);
  reads.Read("x\x03y", true);
  EXPECT_TRUE(console::Empty(reads.keyboard.keys));
  EXPECT_TRUE(reads.ctrlC);

  // Scan code 3 (no key the reader knows) is no Ctrl-C.
  terminal::Keyboard keyboard;
  const std::vector<std::uint8_t> extended = {0, 3};
  EXPECT_FALSE(terminal::DeliverKeys(keyboard, extended, true));
}

TEST(KeyDelivery, KeysReadUnseenAreDroppedButAHalfReadKeyStaysWhole) {
  Reads reads;
  reads.Read("\x1bOPxy");  // F1, then two letters
  ASSERT_EQ(console::TakeKey(reads.keyboard.keys), 0);
  terminal::DropUnseen(reads.keyboard);
  EXPECT_EQ(Contents(reads.keyboard.keys), "\x3b");
  EXPECT_TRUE(console::Empty(reads.keyboard.later));
}

}  // namespace
