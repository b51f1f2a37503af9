// Key delivery: what becomes of the PC keys decoded from one read of the terminal. Most go into
// the keyboard's buffer at once; keys that came after an ESC in the same read wait for the next
// key wait; keys read while the screen cannot be seen are dropped. Pure: no input or output.
#pragma once

#include <cstdint>
#include <span>

#include "console/key_buffer.h"

namespace terminal {

// Ctrl-C as a key byte: what a terminal sends when it does not make it SIGINT.
inline constexpr std::uint8_t kCtrlC = 3;

struct Keyboard {
  console::KeyBuffer keys;   // due now: what the program reads next
  console::KeyBuffer later;  // came after an ESC in the same read: due at the next key wait
};

// The keys of one read (the key decoder's output). Those due now (console::KeysDueNow: all, or
// up to and including an ESC that more follow) go into the keyboard's buffer, the rest into
// `later`; while `later` holds any, every new key joins them, so that the order stays. Either
// buffer takes what fits, each extended key whole or not at all. While the screen cannot be seen
// (`unseen`: the size notice shows) every key is dropped; true then if Ctrl-C was among them,
// which the notice says leaves. `afterEscape`: the keys came of bytes held after an ESC that
// was already given out (console::HeldAfterEscape), so none is due before the program has acted
// on that ESC: all go to `later`.
bool DeliverKeys(Keyboard& keyboard, std::span<const std::uint8_t> keys, bool unseen,
                 bool afterEscape = false);

// The program waits for a key with none due: the keys that came after an ESC are due now, by
// the same rule (an ESC among them holds back what follows it again).
bool ReleaseLater(Keyboard& keyboard, bool unseen);

// Keys read while the screen could not be seen are dropped, none may act unseen; the scan code
// of an extended key whose 0 was already read stays, so that it is not read as a key of its own.
void DropUnseen(Keyboard& keyboard);

}  // namespace terminal
