// A real Linux console for the end-to-end tests: a PC emulated by QEMU (plain emulation, no
// KVM) boots the machine's own Debian kernel with a busybox initramfs made for the run, and a
// shell waits on its first virtual console. Keys go in through QEMU's monitor (sendkey), as
// from the PC's keyboard; the screen comes back from the VGA card's text memory, characters and
// attribute bytes, with the cursor and the start address from its CRT controller.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qemu {

// The VGA text screen: 80x25 cells of a code page 437 byte and an attribute byte (foreground in
// the low four bits, background in the next three, blink in the top one).
struct VgaScreen {
  std::array<std::uint8_t, 80 * 25> glyph{};
  std::array<std::uint8_t, 80 * 25> attribute{};
  int cursorRow = 0;  // 1-based; 0 when the cursor is off the screen
  int cursorColumn = 0;
  std::uint8_t GlyphAt(int row, int column) const {
    return glyph[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
  }
  std::uint8_t AttributeAt(int row, int column) const {
    return attribute[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
  }
  std::string RowText(int row) const;  // printable ASCII as itself, anything else as '?'
  std::string Text() const;            // the 25 rows, each ending with a line feed
};

// What the machine needs from this one: the tools and files, each found or the reason why not.
struct Parts {
  std::string qemu;     // qemu-system-x86_64
  std::string kernel;   // /boot/vmlinuz-*
  std::string busybox;  // a statically linked busybox
  std::string missing;  // empty when all are there
};
Parts FindParts();

// True when the ELF file at `path` asks for no program interpreter (it is linked statically).
bool IsStaticElf(const std::string& path);

struct Machine {
  pid_t pid = -1;
  int monitor = -1;  // the monitor's socket
  std::string folder;
  std::string pending;  // monitor output read past the last prompt
};

// Builds the initramfs with `programs` in /bin (each copied under its own file name), boots it
// and waits until the shell on the first virtual console is up. False with the reason in `error`.
bool Boot(Machine& machine, const Parts& parts, const std::vector<std::string>& programs,
          std::chrono::seconds patience, std::string& error);

// One monitor command; its output, or false on a broken monitor.
bool Command(Machine& machine, const std::string& command, std::string& output);

// Presses one key by its QEMU name ("a", "shift-a", "f1", "esc", "ret", "dot", "spc").
bool SendKey(Machine& machine, const std::string& key);
// Types printable ASCII text (letters, digits, space, '.', '-', '/') as keys.
bool Type(Machine& machine, const std::string& text);

// The screen now: the machine is held while the text memory and the CRT controller are read.
bool ReadScreen(Machine& machine, VgaScreen& screen);

// QEMU's own picture of the screen (a PPM of the text drawn in the VGA font).
bool ScreenDump(Machine& machine, const std::string& path);

// Powers the machine off and removes its folder. Safe to call twice.
void Shutdown(Machine& machine);

}  // namespace qemu
