/*
 * Boots a small Linux machine in QEMU with the given programs inside, types into it and reads its
 * VGA text screen back. FindParts supplies the paths for Boot, which packs the initramfs, starts
 * the emulator, connects to its monitor socket and waits for a marker on the serial line. From
 * then on keys, screen reads and dumps go through Command, which sends one line and reads up to
 * the next prompt, so that answers stay in step with commands. Machine carries the process, the
 * socket, the unread monitor bytes and the temporary folder between calls; Shutdown releases them,
 * also after a Boot that failed halfway.
 */
#include "e2e/qemu_machine.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qemu {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kPrompt = "(qemu) ";
// Must stay the same text as the echo in kInit: Boot looks for it in the serial log.
constexpr std::string_view kShellUp = "quillwire-shell-up";

// The machine's first process: the busybox tools, the kernel's file systems, a locale and
// terminal type as a Debian console login has them, then a shell on the first virtual console
// as the leader of a session of its own, so that the console is its controlling terminal.
constexpr std::string_view kInit = R"(#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
export PATH=/bin TERM=linux LANG=C.UTF-8 HOME=/tmp PS1='linux$ '
cd /tmp
echo quillwire-shell-up > /dev/ttyS0
exec setsid sh -c 'exec sh -i </dev/tty1 >/dev/tty1 2>&1'
)";

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The newest readable /boot/vmlinuz-*, by name.
std::string FindKernel() {
  std::vector<std::string> kernels;
  std::error_code error;
  // With the error argument a /boot that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/boot", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("vmlinuz-", 0) == 0 && access(entry.path().c_str(), R_OK) == 0) {
      kernels.push_back(entry.path().string());
    }
  }
  std::sort(kernels.begin(), kernels.end());
  return kernels.empty() ? "" : kernels.back();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteWholeFile(const std::string& path, std::string_view text, bool executable) {
  std::ofstream(path, std::ios::binary) << text;
  // The mode matters for /init: cpio records it in the archive, and the kernel has to be able to
  // execute the file.
  return chmod(path.c_str(), executable ? 0755 : 0644) == 0;
}

// The initramfs: /init, busybox, the programs, the console's terminfo entry; as a newc archive.
bool MakeInitramfs(const Machine& machine, const Parts& parts,
                   const std::vector<std::string>& programs, std::string& error) {
  const fs::path root = fs::path(machine.folder) / "root";
  std::error_code failed;
  for (const char* folder : {"bin", "dev", "proc", "sys", "tmp", "usr/share/terminfo/l"}) {
    fs::create_directories(root / folder, failed);
  }
  fs::copy_file(parts.busybox, root / "bin/busybox", failed);
  for (const std::string& program : programs) {
    // A copy that succeeds clears the error code, so the test keeps an earlier failure from being
    // overwritten. Each program lands in /bin under its file name, where the shell's PATH finds
    // it.
    if (!failed) fs::copy_file(program, root / "bin" / fs::path(program).filename(), failed);
  }
  // The first entry found is enough, and having neither is not a failure.
  for (const char* entry : {"/lib/terminfo/l/linux", "/usr/share/terminfo/l/linux"}) {
    if (!failed && fs::exists(entry)) {
      fs::copy_file(entry, root / "usr/share/terminfo/l/linux", failed);
      break;
    }
  }
  if (failed || !WriteWholeFile((root / "init").string(), kInit, true)) {
    error = "cannot lay out the initramfs in " + root.string();
    return false;
  }
  // Packing from inside root makes the names relative, so they unpack at the machine's own root.
  // The archive is written one folder up, where find does not meet it and StartQemu expects it.
  const std::string command = "cd '" + root.string() + "' && '" + parts.busybox + "' find . | '" +
                              parts.busybox + "' cpio -o -H newc > ../initramfs.cpio 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    error = "busybox cpio could not pack the initramfs";
    return false;
  }
  return true;
}

bool StartQemu(Machine& machine, const Parts& parts) {
  const std::string folder = machine.folder;
  // The serial log and the monitor socket lie in the machine's folder, where Boot and
  // ConnectMonitor look for them. With wait=off the machine boots without waiting for a monitor
  // client. A kernel panic asks for an immediate reboot (panic=-1), which -no-reboot turns into an
  // exit, so Alive can report it before the patience runs out.
  const std::vector<std::string> argv = {
      parts.qemu, "-accel", "tcg", "-m", "256M", "-smp", "1", "-nodefaults", "-no-user-config",
      "-vga", "std", "-display", "none", "-net", "none", "-no-reboot", "-kernel", parts.kernel,
      "-initrd", folder + "/initramfs.cpio",
      // Kernel messages to the serial line only: the virtual console is the reader's alone.
      "-append", "console=ttyS0 quiet consoleblank=0 panic=-1", "-serial",
      "file:" + folder + "/serial.log", "-monitor",
      "unix:" + folder + "/monitor.sock,server=on,wait=off"};
  machine.pid = fork();
  if (machine.pid < 0) return false;
  if (machine.pid == 0) {
    // What QEMU prints goes to this log, which Boot quotes when the start fails.
    const int log = open((folder + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDONLY);
    if (log < 0 || none < 0) _exit(127);
    dup2(none, 0);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return true;
}

bool Alive(const Machine& machine) {
  // WNOHANG gives 0 while the process runs. The call that finds it ended also collects it; later
  // calls get -1, which counts as not alive too.
  return machine.pid > 0 && waitpid(machine.pid, nullptr, WNOHANG) == 0;
}

bool ConnectMonitor(Machine& machine, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = machine.folder + "/monitor.sock";
  // The path and its closing zero must both fit into sun_path, hence >= and the size() + 1 below.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // The socket exists only once QEMU has created it, so refused attempts are repeated every 50 ms
  // with a new socket, until the deadline or the end of the process.
  while (Clock::now() < deadline && Alive(machine)) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      machine.monitor = socket;
      std::string banner;
      // Left unread, the banner's prompt would be taken for the end of the first command's answer,
      // and each later answer would come one command late.
      return Command(machine, "", banner);  // the banner, up to the first prompt
    }
    close(socket);
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Reads the monitor up to its next prompt; what came before it.
bool ReadToPrompt(Machine& machine, std::string& text, Clock::time_point deadline) {
  for (;;) {
    // The search runs over all bytes kept so far, because a prompt can be split between two reads.
    // Bytes after the prompt stay in pending for the next call.
    if (const auto at = machine.pending.find(kPrompt); at != std::string::npos) {
      text = machine.pending.substr(0, at);
      machine.pending.erase(0, at + kPrompt.size());
      return true;
    }
    // Worked out anew on each pass, so that a slow trickle of output cannot stretch the deadline.
    // A time used up must not reach poll, where a negative timeout means waiting without end.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd fd{machine.monitor, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t got = ::read(machine.monitor, buffer, sizeof buffer);
    if (got <= 0) return false;
    machine.pending.append(buffer, static_cast<std::size_t>(got));
  }
}

// The byte after " = " in the monitor's answer to "i /b PORT" ("portb[0x03d5] = 0x0e").
bool ReadPort(Machine& machine, int port, int& value) {
  std::string answer;
  char command[32];
  std::snprintf(command, sizeof command, "i /b 0x%x", port);
  if (!Command(machine, command, answer)) return false;
  const auto at = answer.find(" = ");
  if (at == std::string::npos) return false;
  // The 3 skips " = "; base 16 accepts the 0x prefix, so "0x0e" gives 14.
  value = static_cast<int>(std::strtol(answer.c_str() + at + 3, nullptr, 16));
  return true;
}

// One register of the CRT controller: its index through port 0x3D4, its value from 0x3D5.
bool ReadCrtc(Machine& machine, int index, int& value) {
  std::string ignored;
  return Command(machine, "o /b 0x3d4 " + std::to_string(index), ignored) &&
         ReadPort(machine, 0x3d5, value);
}

// The start address and the cursor, in cells from the start of text memory; the index register
// is given back as the machine left it.
bool ReadController(Machine& machine, int& start, int& cursor) {
  int index = 0, startHigh = 0, startLow = 0, cursorHigh = 0, cursorLow = 0;
  std::string ignored;
  // The index register is read first, since each ReadCrtc overwrites it.
  const bool read = ReadPort(machine, 0x3d4, index) && ReadCrtc(machine, 0x0c, startHigh) &&
                    ReadCrtc(machine, 0x0d, startLow) && ReadCrtc(machine, 0x0e, cursorHigh) &&
                    ReadCrtc(machine, 0x0f, cursorLow);
  // The index is written back before the result of the reads is tested, so a read that failed
  // midway does not leave the running program with a changed register.
  if (!Command(machine, "o /b 0x3d4 " + std::to_string(index), ignored) || !read) return false;
  // Each address is split over two 8-bit registers: high 0x01 and low 0x40 give 320, the first
  // cell of the fifth row of 80.
  start = startHigh << 8 | startLow;
  cursor = cursorHigh << 8 | cursorLow;
  return true;
}

// The bytes of the monitor's "xp /Nbx ADDRESS" answer: lines of "ADDRESS: 0x.. 0x..".
std::vector<std::uint8_t> ParseMemory(const std::string& answer) {
  std::vector<std::uint8_t> bytes;
  std::stringstream lines(answer);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    // Only what follows a colon is data; "b8000: 0x41 0x07" yields the two bytes 0x41 and 0x07.
    if (colon == std::string::npos) continue;
    std::stringstream words(line.substr(colon + 1));
    std::string word;
    while (words >> word) {
      if (word.rfind("0x", 0) == 0) {
        bytes.push_back(static_cast<std::uint8_t>(std::strtol(word.c_str(), nullptr, 16)));
      }
    }
  }
  return bytes;
}

}  // namespace

std::string VgaScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    const std::uint8_t byte = GlyphAt(row, column);
    // A zero cell reads as a space and codes outside printable ASCII as '?', so each cell gives
    // one character and string positions match columns: position 0 is column 1.
    text += byte == 0 ? ' ' : byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '?';
  }
  return text;
}

std::string VgaScreen::Text() const {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += RowText(row) + "\n";
  return text;
}

Parts FindParts() {
  Parts parts;
  parts.qemu = FindOnPath("qemu-system-x86_64");
  parts.kernel = FindKernel();
  for (const char* busybox : {"/bin/busybox", "/usr/bin/busybox"}) {
    // The initramfs holds no shared libraries, so a dynamically linked busybox could not start
    // there.
    if (IsStaticElf(busybox)) {
      parts.busybox = busybox;
      break;
    }
  }
  // Each absent part adds its name and, in brackets, the package that brings it; missing stays
  // empty when all were found.
  if (parts.qemu.empty()) parts.missing += " qemu-system-x86_64 (qemu-system-x86)";
  if (parts.kernel.empty()) parts.missing += " a kernel in /boot/vmlinuz-* (linux-image-amd64)";
  if (parts.busybox.empty()) parts.missing += " a static busybox (busybox-static)";
  return parts;
}

bool IsStaticElf(const std::string& path) {
  const std::string file = ReadWholeFile(path);
  Elf64_Ehdr header;
  // A file that cannot be read comes back empty and fails here.
  if (file.size() < sizeof header) return false;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return false;
  }
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    // Headers are stepped by the size the file itself states, and each must lie wholly inside the
    // file before it is copied.
    const std::size_t at = header.e_phoff + static_cast<std::size_t>(i) * header.e_phentsize;
    if (at + sizeof program > file.size()) return false;
    std::memcpy(&program, file.data() + at, sizeof program);
    // This segment names the dynamic loader; a program that asks for one is not static.
    if (program.p_type == PT_INTERP) return false;
  }
  return true;
}

bool Boot(Machine& machine, const Parts& parts, const std::vector<std::string>& programs,
          std::chrono::seconds patience, std::string& error) {
  // One deadline covers both the connection to the monitor and the wait for the shell.
  const auto deadline = Clock::now() + patience;
  const char* temp = std::getenv("TMPDIR");
  std::string folder =
      std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/qw-linux.XXXXXX";
  // mkdtemp writes the real name over the X's in place, so it needs the string's own buffer.
  if (mkdtemp(folder.data()) == nullptr) {
    error = "no temporary folder";
    return false;
  }
  // Stored before the steps that can fail, so that Shutdown can remove the folder whatever happens
  // next. Boot itself cleans up nothing when it returns false.
  machine.folder = folder;
  if (!MakeInitramfs(machine, parts, programs, error)) return false;
  if (!StartQemu(machine, parts) || !ConnectMonitor(machine, deadline)) {
    error = "QEMU did not start: " + ReadWholeFile(folder + "/qemu.log");
    return false;
  }
  // The marker is written just before init starts the shell, so the prompt on the console may
  // still be a moment away when Boot returns.
  while (ReadWholeFile(folder + "/serial.log").find(kShellUp) == std::string::npos) {
    if (Clock::now() > deadline || !Alive(machine)) {
      error = "the machine did not reach its shell in " + std::to_string(patience.count()) +
              " s; its serial line:\n" + ReadWholeFile(folder + "/serial.log");
      return false;
    }
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

bool Command(Machine& machine, const std::string& command, std::string& output) {
  if (machine.monitor < 0) return false;
  const auto deadline = Clock::now() + 20s;
  if (!command.empty()) {
    const std::string line = command + "\n";
    if (::write(machine.monitor, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return false;
    }
  }
  std::string text;
  if (!ReadToPrompt(machine, text, deadline)) return false;
  // The monitor echoes the command, with its line editing, up to the first line break.
  const auto echoed = text.find("\r\n");
  // For "sendkey a" the text is the echo and a line break, so the output is empty. An empty
  // command has no echo, and its text is kept whole.
  output = command.empty() || echoed == std::string::npos ? text : text.substr(echoed + 2);
  return true;
}

bool SendKey(Machine& machine, const std::string& key) {
  std::string ignored;
  // True means that the monitor has prompted again; its answer is not looked at, and the program
  // may not have read the key yet.
  return Command(machine, "sendkey " + key, ignored);
}

// Sends one key at a time by QEMU's key names: 'Q' becomes "shift-q". A character without a name
// here stops the typing with false, after the earlier ones have been sent. A line break is among
// those, so Enter has to go through SendKey.
bool Type(Machine& machine, const std::string& text) {
  for (const char c : text) {
    std::string key;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      key = std::string(1, c);
    else if (c >= 'A' && c <= 'Z')
      key = std::string("shift-") + static_cast<char>(c - 'A' + 'a');
    else if (c == ' ')
      key = "spc";
    else if (c == '.')
      key = "dot";
    else if (c == '-')
      key = "minus";
    else if (c == '/')
      key = "slash";
    if (key.empty() || !SendKey(machine, key)) return false;
  }
  return true;
}

bool ReadScreen(Machine& machine, VgaScreen& screen) {
  std::string ignored, memory;
  int start = 0, cursor = 0;
  // The machine stands still while registers and memory are read in separate commands, so that all
  // of them show the same moment.
  if (!Command(machine, "stop", ignored)) return false;
  const bool controller = ReadController(machine, start, cursor);
  char command[48];
  // Colour text memory starts at 0xb8000 with two bytes a cell: start 320 gives 0xb8280. The 4000
  // bytes are 25 rows of 80 cells.
  std::snprintf(command, sizeof command, "xp /4000bx 0x%x", 0xb8000 + 2 * start);
  const bool read = controller && Command(machine, command, memory);
  // The machine is set going again before the reads are judged; otherwise a failed read would
  // leave it stopped.
  if (!Command(machine, "cont", ignored) || !read) return false;
  const std::vector<std::uint8_t> bytes = ParseMemory(memory);
  // An incomplete answer is refused here, before anything in screen is changed.
  if (bytes.size() != 4000) return false;
  for (std::size_t cell = 0; cell < 2000; ++cell) {
    // Character and attribute bytes alternate, the character first.
    screen.glyph[cell] = bytes[2 * cell];
    screen.attribute[cell] = bytes[2 * cell + 1];
  }
  // Relative to the first cell shown: cursor 485 with start 320 gives 165, which is row 3, column
  // 6. A cursor outside the 2000 cells is reported as row 0, column 0.
  const int at = cursor - start;
  screen.cursorRow = at >= 0 && at < 2000 ? at / 80 + 1 : 0;
  screen.cursorColumn = at >= 0 && at < 2000 ? at % 80 + 1 : 0;
  return true;
}

bool ScreenDump(Machine& machine, const std::string& path) {
  std::string output;
  // The monitor says nothing when a dump succeeds, so text after the echo counts as failure.
  return Command(machine, "screendump " + path, output) && output.empty();
}

void Shutdown(Machine& machine) {
  if (machine.monitor >= 0) {
    std::string ignored;
    Command(machine, "quit", ignored);  // no prompt comes back: the monitor closes
    close(machine.monitor);
    machine.monitor = -1;
  }
  if (machine.pid > 0) {
    const auto deadline = Clock::now() + 5s;
    // Also ends at once if Alive has already collected the process, as waitpid then gives -1.
    // After five seconds the process is killed, so the wait has an end.
    while (waitpid(machine.pid, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(machine.pid, SIGKILL);
        waitpid(machine.pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    machine.pid = -1;
  }
  // The folder goes last, when QEMU no longer writes to it. Setting QW_KEEP_MACHINE leaves the
  // logs and initramfs on disk; the name is forgotten either way, so a second call does nothing.
  if (!machine.folder.empty() && std::getenv("QW_KEEP_MACHINE") == nullptr) {
    std::error_code ignored;
    fs::remove_all(machine.folder, ignored);
  }
  machine.folder.clear();
}

}  // namespace qemu
