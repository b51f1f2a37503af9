// Terminal input as PC keyboard bytes. The bytes a terminal sends for its keys (plain bytes, UTF-8,
// and the escape sequences of xterm, VTE, Konsole, iTerm2, rxvt, the Linux console, tmux and
// screen) become the bytes a PC keyboard gives: a character in code page 437, or 0 and a scan code
// for an extended key.
//
// The decoder has no clock and does no input of its own: the caller feeds whatever bytes it read,
// and when bytes are held (a lone ESC, or the start of a sequence) and nothing more has come for
// kEscapeWait after the last byte, the caller says so with Expire.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class KeyDecoder {
 public:
  // How long after the last byte a held ESC counts as the Escape key rather than the start of
  // a sequence.
  static constexpr std::chrono::milliseconds kEscapeWait{25};

  // Decodes the bytes, appending every whole key to `keys`. What could still be the start of a
  // longer key is kept for the next call, so a sequence split across two reads is one key.
  void Feed(std::string_view bytes, std::vector<std::uint8_t>& keys);

  // True while bytes are held that more input could complete.
  bool Pending() const { return !held_.empty(); }

  // No more bytes came in time: a held ESC is the Escape key, ESC O is Alt+O, and anything else
  // held (an unfinished sequence or character) is dropped.
  void Expire(std::vector<std::uint8_t>& keys);

  // Forgets everything held.
  void Reset();

 private:
  void Decode(bool expired, std::vector<std::uint8_t>& keys);

  std::string held_;
  bool skippingSequence_ = false;  // inside an overlong control sequence, dropping it to its end
  bool afterCarriageReturn_ = false;
};

}  // namespace console
