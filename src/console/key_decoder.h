// Terminal input as PC keyboard bytes. The bytes a terminal sends for its keys (plain bytes, UTF-8
// or the locale's 8-bit set, and the escape sequences of xterm, VTE, Konsole, iTerm2, rxvt, the
// Linux console, tmux and screen) become the bytes a PC keyboard gives: a character in code page
// 437, or 0 and a scan code for an extended key.
//
// The decoder has no clock and does no input of its own: the caller feeds whatever bytes it read,
// and when bytes are held (a lone ESC, or the start of a sequence) and nothing more has come for
// kEscapeWait after the last byte, the caller says so with ExpireKeys.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/locale_charset.h"

namespace console {

// How long after the last byte a held ESC counts as the Escape key rather than the start of a
// sequence.
inline constexpr std::chrono::milliseconds kEscapeWait{25};

// What the decoder holds between reads.
struct KeyDecoder {
  std::string held;               // bytes that more input could complete
  bool skippingSequence = false;  // inside an overlong control sequence, dropping it to its end
  bool afterCarriageReturn = false;
  // The terminal's 8-bit set, where its locale has one: a byte from 0x80 up is a character of its
  // own. Without, such bytes are UTF-8.
  const EightBitCharset* charset = nullptr;
  bool heldAfterEscape = false;  // what is held came after an Escape key already given out
};

// Decodes the bytes, appending every whole key to `keys`. What could still be the start of a
// longer key is kept for the next call, so a sequence split across two reads is one key.
void FeedKeys(KeyDecoder& decoder, std::string_view bytes, std::vector<std::uint8_t>& keys);

// True while bytes are held that more input could complete, or an overlong sequence is being
// dropped: either waits for more input only as long as a lone ESC does.
inline bool KeysPending(const KeyDecoder& decoder) {
  return !decoder.held.empty() || decoder.skippingSequence;
}

// No more bytes came in time: a held ESC is the Escape key, ESC O is ESC and O, and anything else
// held (an unfinished sequence or character, of any length) is dropped; the next byte starts a
// key of its own.
void ExpireKeys(KeyDecoder& decoder, std::vector<std::uint8_t>& keys);

// True while the bytes held came after an Escape key that was already given out ("\e\e" in one
// read, or two ESCs a few milliseconds apart: the first is a key, the second waits to be one).
// The keys they become, and any decoded with them, are due only once the program has acted on
// that ESC, as KeysDueNow holds back the keys after an ESC of the same read: every lone ESC
// counts, and none is discarded as typed ahead by the loop the first one led to.
inline bool HeldAfterEscape(const KeyDecoder& decoder) {
  return decoder.heldAfterEscape;
}

// Of keys decoded from one read, how many are due at once: all of them, or those up to and
// including the first Escape key when more follow it. The rest came after that ESC (a terminal
// multiplexer holds an ESC back and sends it with the next key when they follow each other within
// its escape time), so they are due only once the program has acted on the ESC and waits again:
// they are not keys typed ahead for a key loop to discard.
std::size_t KeysDueNow(std::span<const std::uint8_t> keys);

// Forgets everything held; the character set stays.
void ResetKeyDecoder(KeyDecoder& decoder);

}  // namespace console
