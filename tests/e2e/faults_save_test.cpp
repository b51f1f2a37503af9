// The real binary under faults: saves that cannot be done, and how a save is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/faults.h"
#include "e2e/key_wait.h"
#include "e2e/pty_session.h"

namespace {

using namespace faults;

// ---- Saves that cannot be done ----

struct SaveCase {
  const char* name;     // the file name typed into the dialog (relative to the scratch folder)
  const char* message;  // what the reader is told; empty: saved
  std::function<void(const Scratch&)> prepare;
  std::function<void(const Scratch&)> check;  // what must be true of the files afterwards
};

void Own(const std::string& path) {
  if (geteuid() == 0 && ::chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << path;
}

const SaveCase kSaveCases[] = {
    // A device is no file to save to (it would take the article in place of a file).
    {"/dev/full", "cannot open", [](const Scratch&) {}, [](const Scratch&) {}},
    {"no-such-folder/article.txt", "cannot open", [](const Scratch&) {},
     [](const Scratch& s) { EXPECT_FALSE(Exists(s / "no-such-folder")) << "a folder was made"; }},
    {"read-only.txt", "cannot open",
     [](const Scratch& s) {
       WriteFile(s / "read-only.txt", "KEEP\n");
       Own(s / "read-only.txt");
       ::chmod((s / "read-only.txt").c_str(), 0444);
     },
     [](const Scratch& s) { EXPECT_EQ(ReadFile(s / "read-only.txt"), "KEEP\n"); }},
    {"locked/article.txt", "cannot open",
     [](const Scratch& s) {
       ::mkdir((s / "locked").c_str(), 0755);
       Own(s / "locked");
       ::chmod((s / "locked").c_str(), 0555);
     },
     [](const Scratch& s) { EXPECT_FALSE(Exists(s / "locked/article.txt")); }},
    {"a-folder", "cannot open",
     [](const Scratch& s) {
       ::mkdir((s / "a-folder").c_str(), 0755);
       Own(s / "a-folder");
     },
     [](const Scratch& s) { EXPECT_FALSE(Exists(s / "a-folder/article.txt")); }},
    // The same dialog, the same user: a plain name is saved, so the failures above are theirs.
    {"saved.txt", "", [](const Scratch&) {},
     [](const Scratch& s) {
       EXPECT_EQ(ReadFile(s / "saved.txt").rfind(kSavedHeader, 0), 0u) << "not saved";
     }},
};

TEST_F(Faults, SavesThatCannotBeDoneAreReportedAndNothingIsClaimed) {
  // Root may write anywhere: the program then runs as nobody, in a folder nobody owns.
  const bool asNobody = geteuid() == 0;
  if (asNobody && std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "running as root and no setpriv to run the program as another user: "
                    "permissions cannot make a save fail here";
  }
  Own(scratch_.path());
  const std::string prefix = asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  // A checkout in a folder closed to other users (mktemp -d makes them so) keeps nobody from
  // the binary itself: nobody then runs a copy of it from the test's own folder.
  std::string binary = kReader;
  if (asNobody && std::system((prefix + " test -x '" + kReader + "'").c_str()) != 0) {
    binary = scratch_ / "quillwire-copy";
    ASSERT_EQ(std::system(
                  ("cp '" + kReader + "' '" + binary + "' && chmod 755 '" + binary + "'").c_str()),
              0);
  }
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.name);
    c.prepare(scratch_);
    // Through the masthead to Humor and Fun, its third article, a page on, and F2.
    std::vector<Key> keys = {Letter('.'), Letter('.'), Letter('h'), Letter('c'), kPgDn, kF2};
    const std::size_t enter = keys.size() + std::strlen(c.name);
    keys = Join(keys, Letters(c.name));
    keys.push_back(kEnter);
    if (c.message[0] != '\0') keys.push_back(Letter('x'));  // the notice waits for a key
    keys.push_back(kEscape);
    keys.push_back(Letter('i'));
    // The headless twin gets the same files and user, and must not leave its own save behind.
    const auto expected = Headless({"quillwire", "-"}, keys, scratch_.path(), asNobody);
    ASSERT_EQ(expected.waits.size(), keys.size());
    std::remove((scratch_ / "saved.txt").c_str());
    c.prepare(scratch_);
    const std::string notice = testing_support::ScreenText(expected.waits[enter + 1].model);
    if (c.message[0] != '\0') {
      ASSERT_NE(notice.find(c.message), std::string::npos)
          << "the headless console does not report the failure:\n"
          << notice;
    }

    for (const char* other : {"cannot open", "cannot write"}) {
      if (std::strcmp(other, c.message) != 0) {
        EXPECT_EQ(notice.find(other), std::string::npos) << notice;
      }
    }

    // The real program shows the same screens, the notice among them.
    e2e::Tmux tmux(ProgramScript(scratch_, "-", "", true, prefix, binary));
    Walk(tmux, expected, keys, 0, keys.size(), Offset{}, c.name);
    ExpectRestored(tmux, "0", c.name);
    c.check(scratch_);
    std::remove((scratch_ / "saved.txt").c_str());
  }
}

// The keys to the save dialog of Humor and Fun's third article, a page on, and a name typed.
std::vector<Key> KeysToSave(const std::string& name) {
  return Join({Letter('.'), Letter('.'), Letter('h'), Letter('c'), kPgDn, kF2}, Letters(name));
}

// Presses the keys to the dialog and the name in the pane, each once the pane shows what the
// headless console shows before it (run in a folder of its own), then Enter.
void TypeName(e2e::Tmux& tmux, const Scratch& scratch, const std::string& name) {
  const std::vector<Key> keys = KeysToSave(name);
  const std::string twin = scratch / "twin";
  ::mkdir(twin.c_str(), 0755);
  const auto expected = Headless({"quillwire", "-"}, keys, twin);
  Walk(tmux, expected, keys, 0, keys.size(), Offset{}, name);
  SendWhenWaiting(tmux, "Enter");
}

// A cell's character where it is ASCII (any blank a space), "?" otherwise.
char Ascii(char32_t character) {
  if (IsBlank(character)) return ' ';
  return character < 0x80 ? static_cast<char>(character) : '?';
}

// Backspace across the row edge of the dialog takes the character off the terminal too: the
// box shows exactly the name the file gets (34 "a", B, C, two Backspaces and Z: "a...aZ").
TEST_F(Faults, TheSaveDialogShowsTheNameThatIsSavedAfterABackspaceAcrossTheRow) {
  const Key backspace{"\b", "BSpace", false};
  const std::string name = std::string(34, 'a') + "Z";
  std::vector<Key> keys = KeysToSave(std::string(34, 'a') + "BC");
  keys.push_back(backspace);
  keys.push_back(backspace);
  keys.push_back(Letter('Z'));
  const std::string twin = scratch_ / "twin";
  ::mkdir(twin.c_str(), 0755);
  const auto expected = Headless({"quillwire", "-"}, keys, twin);
  e2e::Tmux tmux(ProgramScript(scratch_, "-", ""));
  Walk(tmux, expected, keys, 0, keys.size(), Offset{}, "the name");
  // The pane itself: row 11 from column 20 holds the name, row 12 of the box is blank.
  std::string shown;
  const auto deadline = Clock::now() + 3s;
  do {
    const e2e::Pane pane = tmux.Capture();
    shown.clear();
    for (int column = 20; column <= 54; ++column) shown += Ascii(pane.At(11, column).character);
    shown += '|';
    for (int column = 13; column <= 54; ++column) shown += Ascii(pane.At(12, column).character);
    if (shown == name + "|" + std::string(42, ' ')) break;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  EXPECT_EQ(shown, name + "|" + std::string(42, ' '));
  for (const char* key : {"Enter", "Escape"}) SendWhenWaiting(tmux, key);
  SendWhenWaiting(tmux, "i", true);
  ExpectRestored(tmux, "0", "the name");
  EXPECT_EQ(ReadFile(scratch_ / name).rfind(kSavedHeader, 0), 0u) << "not saved as " << name;
}

// A name that is a FIFO (nobody reading it) or a terminal is refused at once: the open neither
// blocks nor writes the article over the screen.
TEST_F(Faults, AFifoOrATerminalAsTheSaveNameIsRefusedWithinASecond) {
  ASSERT_EQ(::mkfifo((scratch_ / "fifo").c_str(), 0644), 0);
  for (const std::string name : {"fifo", "/dev/tty"}) {
    SCOPED_TRACE(name);
    e2e::Tmux tmux(ProgramScript(scratch_, "-", ""));
    TypeName(tmux, scratch_, name);
    const auto start = Clock::now();
    EXPECT_TRUE(AwaitText(tmux, "cannot open " + name, 1000ms)) << tmux.CaptureText();
    EXPECT_LT(Clock::now() - start, 1000ms);
    SendWhenWaiting(tmux, "x", true);
    SendWhenWaiting(tmux, "Escape");
    SendWhenWaiting(tmux, "i", true);
    ExpectRestored(tmux, "0", name);
  }
}

// Whether the process sleeps in a poll without a timeout that is not a key wait (a wait for
// output to take bytes), in the same call for 100 ms on end.
bool AwaitWaitToWrite(pid_t pid, std::chrono::milliseconds patience) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const auto deadline = Clock::now() + patience;
  std::string last;
  auto since = Clock::now();
  do {
    long reads = -1;
    const std::string call = ReadFile(path);
    long number = -1;
    unsigned long args[3] = {};
    const bool polling =
        std::sscanf(call.c_str(), "%ld %lx %lx %lx", &number, &args[0], &args[1], &args[2]) == 4 &&
        ((number == SYS_poll && static_cast<int>(args[2] & 0xFFFFFFFFu) < 0) ||
         (number == SYS_ppoll && args[2] == 0));
    const bool held = ProcessState(pid) == 'S' && polling && !e2e::KeyWaitState(pid, reads).empty();
    if (!held || call != last) {
      last = held ? call : std::string();
      since = Clock::now();
    } else if (Clock::now() - since >= 100ms) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  } while (Clock::now() < deadline);
  return false;
}

// The files in a folder whose names start with the prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found = Listing(folder);
  std::erase_if(found, [&prefix](const std::string& name) { return name.rfind(prefix, 0) != 0; });
  return found;
}

// ">>>>>Saving this article<<<<<" is on the terminal before the file is written, however slow
// the file is. The terminal's output is stopped (as Ctrl-S stops it) before Enter, so the reader
// is held at the first bytes it sends after Enter: by then the file it saves to is open and
// empty and nothing has taken the name; once output flows the message comes.
TEST_F(Faults, TheSavingMessageIsOnTheTerminalBeforeTheFileIsWritten) {
  pty::Session session;
  ASSERT_TRUE(pty::Start(
      session, {"/bin/sh", "-c", "cd '" + scratch_.path() + "' && exec '" + kReader + "' -"}, 80,
      25));
  const pty::EndAtExit ending{session};  // the terminal hangs up, whatever failed
  std::string shown = pty::ReadUntilWaiting(session);
  for (const char* key : {".", ".", "h", "c", "\x1bOQ", "held.txt"}) {
    ASSERT_TRUE(pty::Send(session, key));
    shown = pty::ReadUntilWaiting(session);
  }
  ASSERT_NE(shown.find("held.txt"), std::string::npos) << "no name in the dialog";
  const int terminal = ::open(::ptsname(session.master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::tcflow(terminal, TCOOFF), 0);
  ASSERT_TRUE(pty::Send(session, "\r"));
  const bool held = AwaitWaitToWrite(session.pid, 5000ms);
  const bool named = Exists(scratch_ / "held.txt");
  const std::vector<std::string> open = FilesStartingWith(scratch_.path(), ".quillwire-");
  ::tcflow(terminal, TCOON);
  ::close(terminal);
  ASSERT_TRUE(held) << "the reader is not held at its output";
  EXPECT_FALSE(named) << "the file was saved before the message was sent";
  ASSERT_EQ(open.size(), 1u) << "no file open for the save while the message is held";
  const std::string after = pty::ReadUntilWaiting(session);
  const std::size_t message = after.find(">>>>>Saving this article<<<<<");
  ASSERT_NE(message, std::string::npos) << "the message never reached the terminal";
  EXPECT_EQ(ReadFile(scratch_ / "held.txt").rfind(kSavedHeader, 0), 0u) << "not saved";
}

// A full disk: the save is reported, the file it was to replace keeps every byte, and nothing
// else is left beside it. As root the disk is a small tmpfs, filled up; otherwise the file size
// limit stands in for it (SIGXFSZ ignored, so the write fails as on a full disk).
TEST_F(Faults, AFullDiskKeepsTheOldFileByteForByte) {
  const std::string disk = scratch_ / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  bool mounted = false;
  if (geteuid() == 0) {
    mounted =
        std::system(
            ("mount -t tmpfs -o size=64k,mode=0755 qw-full '" + disk + "' 2>/dev/null").c_str()) ==
        0;
  }
  std::string old;
  for (int i = 0; i < 4000; ++i) old += static_cast<char>('a' + i % 26);
  WriteFile(disk + "/old.txt", old);
  std::string before;
  if (mounted) {
    // Whatever room is left is taken by a filler, so the first block of the new file fails.
    ASSERT_NE(std::system(("dd if=/dev/zero of='" + disk + "/filler' bs=1k 2>/dev/null").c_str()),
              -1);
  } else {
    before = "trap '' XFSZ; ulimit -f 4";  // 2 KiB in 512-byte blocks: less than an article
  }
  {
    e2e::Tmux tmux(ProgramScript(scratch_, "-", before + "\ncd disk"));
    TypeName(tmux, scratch_, "old.txt");
    EXPECT_TRUE(AwaitText(tmux, "cannot write old.txt", 3000ms)) << tmux.CaptureText();
    SendWhenWaiting(tmux, "x", true);
    SendWhenWaiting(tmux, "Escape");
    SendWhenWaiting(tmux, "i", true);
    ExpectRestored(tmux, "0", mounted ? "a full tmpfs" : "the file size limit");
  }
  EXPECT_EQ(ReadFile(disk + "/old.txt"), old) << "the old file was changed";
  std::vector<std::string> names = Listing(disk);
  std::erase(names, "filler");
  EXPECT_EQ(names, std::vector<std::string>{"old.txt"}) << "a part of the new file was left";
  if (mounted) {
    EXPECT_EQ(std::system(("umount '" + disk + "'").c_str()), 0);
  }
}

// The system calls of a save over a file of mode 0644, as strace saw them: the temporary file
// is created 0600 (nobody else may open it while the article is written), gets 0644 only once
// it is whole, takes the old name in one rename, and the folder is synced after that rename.
struct SaveCalls {
  std::string createdMode, laterMode;
  bool renamed = false, folderSynced = false;
};

SaveCalls ReadSaveCalls(const std::string& log) {
  SaveCalls calls;
  std::istringstream lines(ReadFile(log));
  const std::regex create(
      R"re(openat\((\d+), "(\.quillwire-\d+)", [A-Z_|]*O_CREAT[A-Z_|]*, (0\d+)\) = (\d+))re");
  std::string folder, temporary, fd;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (temporary.empty() && std::regex_search(line, m, create)) {
      folder = m[1];
      temporary = m[2];
      calls.createdMode = m[3];
      fd = m[4];
    } else if (!fd.empty() && line.find("fchmod(" + fd + ", ") != std::string::npos) {
      calls.laterMode = line.substr(line.find(", ") + 2, 4);
    } else if (!temporary.empty() &&
               line.find("\"" + temporary + "\", " + folder + ", \"old.txt\"") !=
                   std::string::npos &&
               line.find(") = 0") != std::string::npos) {
      calls.renamed = true;
    } else if (calls.renamed && line.find("fsync(" + folder + ")") != std::string::npos &&
               line.ends_with("= 0")) {
      calls.folderSynced = true;
    }
  }
  return calls;
}

TEST_F(Faults, ASaveCreatesItsFilePrivateAndSyncsTheFolderAfterTheRename) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const NoLeakCheckAtExit noLeakCheck;  // the leak checker cannot run under another tracer
  WriteFile(scratch_ / "old.txt", "old\n");
  ASSERT_EQ(::chmod((scratch_ / "old.txt").c_str(), 0644), 0);
  const std::string log = scratch_ / "strace.log";
  {
    e2e::Tmux tmux(ProgramScript(
        scratch_, "-", "umask 022", true,
        "strace -f -qq -o '" + log + "' -e trace=openat,fchmod,fsync,rename,renameat,renameat2"));
    TypeName(tmux, scratch_, "old.txt");
    SendWhenWaiting(tmux, "Escape");
    SendWhenWaiting(tmux, "i", true);
    ExpectRestored(tmux, "0", "a save under strace");
  }
  EXPECT_EQ(ReadFile(scratch_ / "old.txt").rfind(kSavedHeader, 0), 0u) << "not saved";
  const SaveCalls calls = ReadSaveCalls(log);
  EXPECT_EQ(calls.createdMode, "0600") << ReadFile(log);
  EXPECT_EQ(calls.laterMode, "0644") << ReadFile(log);
  EXPECT_TRUE(calls.renamed) << ReadFile(log);
  EXPECT_TRUE(calls.folderSynced) << "the folder was not synced after the rename\n"
                                  << ReadFile(log);
}

}  // namespace
