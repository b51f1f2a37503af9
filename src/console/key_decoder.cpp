// Terminal key bytes to PC keyboard bytes.
#include "console/key_decoder.h"

#include <optional>

#include "console/cp437.h"

namespace console {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
// A control sequence longer than this is nobody's key: it is dropped through to its final byte.
constexpr std::size_t kLongestSequence = 32;

// The modifier bits of xterm's "1 + Shift 1 + Alt 2 + Ctrl 4 (+ Meta 8)" parameter.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

int Modifiers(int parameter) {
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  int modifiers = bits & (kShift | kAlt | kCtrl);
  if (bits & 8) modifiers |= kAlt;  // Meta counts as Alt
  return modifiers;
}

enum class Nav { kHome, kEnd, kPgUp, kPgDn, kUp, kDown, kLeft, kRight, kIns, kDel };

void Extended(std::vector<std::uint8_t>& keys, int scan) {
  keys.push_back(0);
  keys.push_back(static_cast<std::uint8_t>(scan));
}

// The scan codes of each navigation key, plain, with Ctrl and with Alt, in Nav's order. The PC
// has Ctrl forms of Home, End, PgUp, PgDn, Left and Right (Ctrl with any other is the plain key),
// and an Alt form of every one: an extended key of its own that no loop acts on, so Alt+PgDn
// turns no page. As with the function keys, Alt wins over Ctrl.
struct NavScan {
  std::uint8_t plain, ctrl, alt;
};
constexpr NavScan kNavScans[] = {
    {71, 119, 151},  // Home
    {79, 117, 159},  // End
    {73, 132, 153},  // PgUp
    {81, 118, 161},  // PgDn
    {72, 72, 152},   // Up
    {80, 80, 160},   // Down
    {75, 115, 155},  // Left
    {77, 116, 157},  // Right
    {82, 82, 162},   // Ins
    {83, 83, 163},   // Del
};

void NavKey(Nav key, int modifiers, std::vector<std::uint8_t>& keys) {
  const NavScan& scan = kNavScans[static_cast<std::size_t>(key)];
  if ((modifiers & kAlt) != 0) return Extended(keys, scan.alt);
  Extended(keys, (modifiers & kCtrl) != 0 ? scan.ctrl : scan.plain);
}

// F1-F12 with modifiers; as on the PC, Alt wins over Ctrl and Ctrl over Shift.
void FunctionKey(int number, int modifiers, std::vector<std::uint8_t>& keys) {
  int plain = 59, shift = 84, ctrl = 94, alt = 104, index = number - 1;
  if (number > 10) {
    plain = 133, shift = 135, ctrl = 137, alt = 139, index = number - 11;
  }
  int base = plain;
  if (modifiers & kAlt) {
    base = alt;
  } else if (modifiers & kCtrl) {
    base = ctrl;
  } else if (modifiers & kShift) {
    base = shift;
  }
  Extended(keys, base + index);
}

// An ordinary key: its byte, with the few the PC gives differently.
void PlainKey(std::uint8_t byte, std::vector<std::uint8_t>& keys) {
  switch (byte) {
    case 0x00:  // Ctrl+@ (Ctrl+2): the PC gives it as an extended key
      return Extended(keys, 3);
    case 0x0A:
    case 0x0D:
      keys.push_back(13);
      return;
    case 0x08:
    case 0x7F:
      keys.push_back(8);
      return;
    default:
      keys.push_back(byte);
  }
}

// One step of decoding: how many bytes make the next key (or the next thing dropped), or a
// request for more bytes.
struct Step {
  bool needMore;
  std::size_t length;
};
constexpr Step kNeedMore{true, 0};
Step Took(std::size_t length) {
  return Step{false, length};
}

bool InRange(std::uint8_t byte, int low, int high) {
  return byte >= low && byte <= high;
}
std::uint8_t At(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// A UTF-8 character: its code page 437 byte, or nothing when the page has no such glyph.

// A sequence that has not reached its final byte: after the wait it is dropped; one longer than
// any key is dropped through to its end; anything else waits for more bytes.
Step Unfinished(std::size_t length, bool expired, bool& skipping) {
  if (expired) return Took(length);
  if (length > kLongestSequence) {
    skipping = true;
    return Took(length);
  }
  return kNeedMore;
}

Step Utf8Character(std::string_view s, bool expired, std::vector<std::uint8_t>& keys) {
  const std::uint8_t lead = At(s, 0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2, minimum = 0x80;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3, minimum = 0x800;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4, minimum = 0x10000;
  } else {
    return Took(1);  // not a lead byte: dropped
  }
  for (std::size_t i = 1; i < length && i < s.size(); ++i) {
    if ((At(s, i) & 0xC0) != 0x80) return Took(i);  // broken off: dropped up to the break
  }
  if (s.size() < length) return expired ? Took(s.size()) : kNeedMore;
  char32_t character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) character = (character << 6) | (At(s, i) & 0x3F);
  const bool valid = character >= minimum && character <= 0x10FFFF &&
                     !(character >= 0xD800 && character <= 0xDFFF);
  if (valid) {
    const std::optional<std::uint8_t> byte = UnicodeToCp437(character);
    if (byte.has_value()) keys.push_back(*byte);
  }
  return Took(length);
}

// The numbers of a parameter string such as "1;5"; an empty number is -1. False for private
// forms ("?", "<", "=", ">") and sub-parameters, which no key of ours uses.
bool Numbers(std::string_view text, std::vector<int>& numbers) {
  numbers.clear();
  int current = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current);
      if (current < 10000) current = current * 10 + (c - '0');
    } else if (c == ';') {
      numbers.push_back(current);
      current = -1;
    } else {
      return false;
    }
  }
  numbers.push_back(current);
  return true;
}

int NumberAt(const std::vector<int>& numbers, std::size_t index) {
  return index < numbers.size() ? numbers[index] : -1;
}

// What a sequence names: a navigation key, a function key, an ordinary byte or an extended key.
enum class KeyKind : std::uint8_t { kNav, kFunction, kByte, kExtended };

// Where a sequence's modifiers come from.
enum class ModifierRule : std::uint8_t {
  kParameter,  // xterm's modifier parameter (plus the row's own), or rxvt's final byte
  kFixed,      // the row's own only: the sequence itself says which (rxvt's a-d forms)
};

struct SequenceRow {
  char introducer;  // '[' for ESC [, 'O' for ESC O, kLinuxIntroducer for ESC [ [
  int number;       // the first parameter a "~" form carries; kAnyNumber for the others
  char final;       // rxvt's "$", "^" and "@" forms are looked up as "~"
  KeyKind kind;
  int value;      // the Nav key, the function key's number, the byte, or the scan code
  int modifiers;  // added to the sequence's own (rxvt and Linux F13-F20 are Shift+F3-F10)
  ModifierRule rule;
};

constexpr int kAnyNumber = -2;
constexpr char kLinuxIntroducer = 'L';  // the Linux console's ESC [ [ forms
constexpr ModifierRule kParam = ModifierRule::kParameter;
constexpr ModifierRule kFixed = ModifierRule::kFixed;
constexpr int kNoModifier = 0;

constexpr SequenceRow NavRow(char introducer, int number, char final, Nav key,
                             int modifiers = kNoModifier, ModifierRule rule = kParam) {
  return {introducer, number, final, KeyKind::kNav, static_cast<int>(key), modifiers, rule};
}
constexpr SequenceRow FnRow(char introducer, int number, char final, int key,
                            int modifiers = kNoModifier) {
  return {introducer, number, final, KeyKind::kFunction, key, modifiers, kParam};
}
constexpr SequenceRow ByteRow(char final, char byte) {
  return {'O', kAnyNumber, final, KeyKind::kByte, static_cast<std::uint8_t>(byte), 0, kFixed};
}

// Every key sequence, searched from the top for the first row with the sequence's introducer,
// final byte and (for "~" forms) first number.
constexpr SequenceRow kSequences[] = {
    // ESC [ n ~ (and rxvt's ESC [ n $, ^, @): the editing keys and F1-F12.
    NavRow('[', 1, '~', Nav::kHome),  // Linux console, tmux
    NavRow('[', 7, '~', Nav::kHome),  // rxvt
    NavRow('[', 4, '~', Nav::kEnd),
    NavRow('[', 8, '~', Nav::kEnd),
    NavRow('[', 2, '~', Nav::kIns),
    NavRow('[', 3, '~', Nav::kDel),
    NavRow('[', 5, '~', Nav::kPgUp),
    NavRow('[', 6, '~', Nav::kPgDn),
    FnRow('[', 11, '~', 1),  // rxvt F1-F4
    FnRow('[', 12, '~', 2),
    FnRow('[', 13, '~', 3),
    FnRow('[', 14, '~', 4),
    FnRow('[', 15, '~', 5),
    FnRow('[', 17, '~', 6),
    FnRow('[', 18, '~', 7),
    FnRow('[', 19, '~', 8),
    FnRow('[', 20, '~', 9),
    FnRow('[', 21, '~', 10),
    FnRow('[', 23, '~', 11),
    FnRow('[', 24, '~', 12),
    FnRow('[', 25, '~', 3, kShift),  // rxvt and the Linux console: F13-F20 are Shift+F3-F10
    FnRow('[', 26, '~', 4, kShift),
    FnRow('[', 28, '~', 5, kShift),
    FnRow('[', 29, '~', 6, kShift),
    FnRow('[', 31, '~', 7, kShift),
    FnRow('[', 32, '~', 8, kShift),
    FnRow('[', 33, '~', 9, kShift),
    FnRow('[', 34, '~', 10, kShift),
    // ESC [ letter, with xterm's modifier parameter: ESC [ 1 ; 5 D.
    NavRow('[', kAnyNumber, 'A', Nav::kUp),
    NavRow('[', kAnyNumber, 'B', Nav::kDown),
    NavRow('[', kAnyNumber, 'C', Nav::kRight),
    NavRow('[', kAnyNumber, 'D', Nav::kLeft),
    NavRow('[', kAnyNumber, 'H', Nav::kHome),
    NavRow('[', kAnyNumber, 'F', Nav::kEnd),
    FnRow('[', kAnyNumber, 'P', 1),
    FnRow('[', kAnyNumber, 'Q', 2),
    FnRow('[', kAnyNumber, 'R', 3),
    FnRow('[', kAnyNumber, 'S', 4),
    {'[', kAnyNumber, 'Z', KeyKind::kExtended, 15, kNoModifier, kFixed},  // Shift+Tab
    NavRow('[', kAnyNumber, 'a', Nav::kUp, kShift, kFixed),               // rxvt: Shift+arrows
    NavRow('[', kAnyNumber, 'b', Nav::kDown, kShift, kFixed),
    NavRow('[', kAnyNumber, 'c', Nav::kRight, kShift, kFixed),
    NavRow('[', kAnyNumber, 'd', Nav::kLeft, kShift, kFixed),
    // ESC [ [ letter: the Linux console's F1-F5.
    FnRow(kLinuxIntroducer, kAnyNumber, 'A', 1),
    FnRow(kLinuxIntroducer, kAnyNumber, 'B', 2),
    FnRow(kLinuxIntroducer, kAnyNumber, 'C', 3),
    FnRow(kLinuxIntroducer, kAnyNumber, 'D', 4),
    FnRow(kLinuxIntroducer, kAnyNumber, 'E', 5),
    // ESC O: xterm's F1-F4, the application-mode cursor and keypad keys.
    FnRow('O', kAnyNumber, 'P', 1),
    FnRow('O', kAnyNumber, 'Q', 2),
    FnRow('O', kAnyNumber, 'R', 3),
    FnRow('O', kAnyNumber, 'S', 4),
    NavRow('O', kAnyNumber, 'A', Nav::kUp),
    NavRow('O', kAnyNumber, 'B', Nav::kDown),
    NavRow('O', kAnyNumber, 'C', Nav::kRight),
    NavRow('O', kAnyNumber, 'D', Nav::kLeft),
    NavRow('O', kAnyNumber, 'H', Nav::kHome),
    NavRow('O', kAnyNumber, 'F', Nav::kEnd),
    NavRow('O', kAnyNumber, 'a', Nav::kUp, kCtrl, kFixed),  // rxvt: Ctrl+arrows
    NavRow('O', kAnyNumber, 'b', Nav::kDown, kCtrl, kFixed),
    NavRow('O', kAnyNumber, 'c', Nav::kRight, kCtrl, kFixed),
    NavRow('O', kAnyNumber, 'd', Nav::kLeft, kCtrl, kFixed),
    ByteRow('M', 13),  // the keypad's Enter
    ByteRow('X', '='),
    ByteRow('j', '*'),  // the keypad in application mode
    ByteRow('k', '+'),
    ByteRow('l', ','),
    ByteRow('m', '-'),
    ByteRow('n', '.'),
    ByteRow('o', '/'),
    ByteRow('p', '0'),
    ByteRow('q', '1'),
    ByteRow('r', '2'),
    ByteRow('s', '3'),
    ByteRow('t', '4'),
    ByteRow('u', '5'),
    ByteRow('v', '6'),
    ByteRow('w', '7'),
    ByteRow('x', '8'),
    ByteRow('y', '9'),
};

// The modifier rule, once for every sequence: rxvt says Shift, Ctrl or both with the final byte
// of its "~" forms; xterm says them with a parameter, the second of ESC [ 1 ; 5 D, the last of
// ESC O 5 P and ESC O 1 ; 5 P. The final byte comes back as the one to look up.
int SequenceModifiers(char introducer, const std::vector<int>& p, std::uint8_t& final) {
  switch (final) {
    case '$':  // rxvt: Shift
      final = '~';
      return kShift;
    case '^':  // rxvt: Ctrl
      final = '~';
      return kCtrl;
    case '@':  // rxvt: Ctrl+Shift
      final = '~';
      return kCtrl | kShift;
    default:
      return Modifiers(introducer == 'O' ? p.back() : NumberAt(p, 1));
  }
}

// The key of a whole sequence ESC [ or ESC O, <parameters> <final>; unknown ones give nothing.
void SequenceKey(char introducer, std::string_view parameters, std::uint8_t final,
                 std::vector<std::uint8_t>& keys) {
  std::vector<int> p;
  if (!Numbers(parameters, p)) return;
  const int modifiers = SequenceModifiers(introducer, p, final);
  for (const SequenceRow& row : kSequences) {
    if (row.introducer != introducer || static_cast<std::uint8_t>(row.final) != final) continue;
    if (row.number != kAnyNumber && row.number != NumberAt(p, 0)) continue;
    const int all = row.modifiers | (row.rule == kParam ? modifiers : 0);
    switch (row.kind) {
      case KeyKind::kNav:
        return NavKey(static_cast<Nav>(row.value), all, keys);
      case KeyKind::kFunction:
        return FunctionKey(row.value, all, keys);
      case KeyKind::kByte:
        keys.push_back(static_cast<std::uint8_t>(row.value));
        return;
      case KeyKind::kExtended:
        return Extended(keys, row.value);
    }
  }
}

// ESC [ ... : a control sequence. A byte that cannot belong to one ends it: what came before is
// dropped and the byte is read again as a key of its own.
Step ControlSequence(std::string_view s, bool expired, bool& skipping,
                     std::vector<std::uint8_t>& keys) {
  if (s.size() == 2) return expired ? Took(2) : kNeedMore;  // Alt+[ has no PC form: dropped
  if (At(s, 2) == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (s.size() == 3) return expired ? Took(3) : kNeedMore;
    const std::uint8_t final = At(s, 3);
    if (!InRange(final, 0x40, 0x7E)) return Took(3);
    SequenceKey(kLinuxIntroducer, {}, final, keys);
    return Took(4);
  }
  std::size_t i = 2;
  while (i < s.size() && InRange(At(s, i), 0x30, 0x3F)) ++i;
  const std::size_t parametersEnd = i;
  // rxvt ends its Shift forms with "$" after a plain number ("ESC [ 2 $"); anywhere else "$" is
  // an intermediate byte.
  bool plainNumber = parametersEnd > 2;
  for (std::size_t j = 2; j < parametersEnd; ++j) plainNumber = plainNumber && At(s, j) <= '9';
  bool intermediates = false;
  if (i < s.size() && !(plainNumber && At(s, i) == '$')) {
    while (i < s.size() && InRange(At(s, i), 0x20, 0x2F)) {
      ++i;
      intermediates = true;
    }
  }
  if (i == s.size()) return Unfinished(i, expired, skipping);
  const std::uint8_t final = At(s, i);
  if (!InRange(final, 0x40, 0x7E) && !(final == '$' && !intermediates)) return Took(i);
  if (!intermediates) SequenceKey('[', s.substr(2, parametersEnd - 2), final, keys);
  return Took(i + 1);
}

// ESC O ...
Step Ss3Sequence(std::string_view s, bool expired, bool& skipping,
                 std::vector<std::uint8_t>& keys) {
  if (s.size() == 2) {
    if (!expired) return kNeedMore;
    keys.push_back(kEscape);  // ESC, then O typed before the wait was over
    keys.push_back('O');
    return Took(2);
  }
  std::size_t i = 2;
  while (i < s.size() && InRange(At(s, i), 0x30, 0x3F)) ++i;
  if (i == s.size()) return Unfinished(i, expired, skipping);
  const std::uint8_t final = At(s, i);
  if (!InRange(final, 0x40, 0x7E)) {
    if (i == 2) {  // ESC O and then no sequence at all: ESC, O, and the byte a key of its own
      keys.push_back(kEscape);
      keys.push_back('O');
      return Took(2);
    }
    return Took(i);
  }
  SequenceKey('O', s.substr(2, i - 2), final, keys);
  return Took(i + 1);
}

Step EscapeKey(std::string_view s, bool expired, bool& skipping, std::vector<std::uint8_t>& keys) {
  if (s.size() == 1) {
    if (!expired) return kNeedMore;
    keys.push_back(27);  // the wait ran out: the Escape key itself
    return Took(1);
  }
  const std::uint8_t next = At(s, 1);
  if (next == '[') return ControlSequence(s, expired, skipping, keys);
  if (next == 'O') return Ss3Sequence(s, expired, skipping, keys);
  // Anything else is ESC and then a key of its own, however soon it came: a terminal
  // multiplexer passes on ESC and the next key in one write when they follow each other within
  // its escape time, and the reader gives Alt combinations no meaning.
  keys.push_back(27);
  return Took(1);
}

// Whether the keys hold the Escape key (a scan code of the same value is no key of its own).
bool HasEscape(std::span<const std::uint8_t> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) {
      ++i;  // an extended key: its scan code is no key of its own
    } else if (keys[i] == kEscape) {
      return true;
    }
  }
  return false;
}

void Decode(KeyDecoder& d, bool expired, std::vector<std::uint8_t>& keys) {
  const std::string_view bytes = d.held;
  const std::size_t first = keys.size();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t byte = At(bytes, at);
    if (d.skippingSequence) {
      if (InRange(byte, 0x20, 0x3F)) {
        ++at;
        continue;
      }
      d.skippingSequence = false;
      if (InRange(byte, 0x40, 0x7E)) {
        ++at;
        continue;
      }
    }
    if (byte == '\n' && d.afterCarriageReturn) {  // CR LF is one Enter
      d.afterCarriageReturn = false;
      ++at;
      continue;
    }
    const std::string_view rest = bytes.substr(at);
    Step step{false, 1};
    if (byte == kEscape) {
      step = EscapeKey(rest, expired, d.skippingSequence, keys);
    } else if (byte < 0x80) {
      PlainKey(byte, keys);
    } else if (d.charset != nullptr) {
      // A character of the 8-bit set, or nothing where code page 437 has no form of it.
      const std::uint8_t glyph = d.charset->glyphOfByte[byte - 0x80];
      if (glyph != 0) keys.push_back(glyph);
    } else {
      step = Utf8Character(rest, expired, keys);
    }
    if (step.needMore) break;
    d.afterCarriageReturn = byte == '\r';
    at += step.length;
  }
  d.held.erase(0, at);
  const bool escape = HasEscape(std::span<const std::uint8_t>(keys).subspan(first));
  d.heldAfterEscape = KeysPending(d) && (d.heldAfterEscape || escape);
}

}  // namespace

void FeedKeys(KeyDecoder& decoder, std::string_view bytes, std::vector<std::uint8_t>& keys) {
  decoder.held.append(bytes);
  Decode(decoder, false, keys);
}

void ExpireKeys(KeyDecoder& decoder, std::vector<std::uint8_t>& keys) {
  decoder.skippingSequence = false;  // an overlong sequence that stopped coming is over too
  Decode(decoder, true, keys);
}

std::size_t KeysDueNow(std::span<const std::uint8_t> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) {
      ++i;  // an extended key: its scan code is no key of its own
    } else if (keys[i] == kEscape) {
      return i + 1;
    }
  }
  return keys.size();
}

void ResetKeyDecoder(KeyDecoder& decoder) {
  const EightBitCharset* charset = decoder.charset;
  decoder = KeyDecoder{};
  decoder.charset = charset;
}

}  // namespace console
