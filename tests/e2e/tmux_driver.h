// Drives a program in a private tmux server at 80x25, as a reader at a terminal would, and reads
// the pane back as cells: characters and PC colours.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// One cell of the pane, in the console's terms.
struct PaneCell {
  char32_t character = U' ';
  int foreground = 7;  // PC colour 0-15
  int background = 0;  // PC colour 0-7
  bool blink = false;
  // The terminal's own background, not one set by a colour: a hole where a row was erased in a
  // terminal that erases in its own background (0 is still given as the colour).
  bool defaultBackground = true;
};

struct Pane {
  int width = 0;
  int height = 0;
  std::vector<PaneCell> cells;  // row by row
  int cursorRow = 0;            // 1-based
  int cursorColumn = 0;
  const PaneCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * width + (column - 1))];
  }
  std::string RowText(int row) const;
  std::string Text() const;
};

// Parses the output of `tmux capture-pane -p -e` into cells.
Pane ParseCapture(const std::string& capture, int width, int height);

class Tmux {
 public:
  // Starts `command` in a new detached session of a private server, under /bin/sh -c (with
  // exec in front, the command's own process is the pane's).
  Tmux(const std::string& command, int width = 80, int height = 25);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // A tmux key name ("F1", "NPage", "Escape") or, with literal, the characters themselves.
  void SendKey(const std::string& key, bool literal = false);
  void Resize(int width, int height);
  Pane Capture();
  std::string CaptureText();
  // The process of the session's first pane (its shell); 0 when there is none.
  pid_t PanePid();
  // Waits until the program in the pane (the first process under the pane's shell whose name
  // starts with `program`) waits for its next key: a key sent before it does may be dropped as
  // typed ahead. After a key sent once it waited, the wait must be a new one, begun after it
  // read input. Empty once it waits; otherwise what it does instead.
  std::string AwaitKeyWait(const std::string& program = "quillwire",
                           std::chrono::milliseconds patience = std::chrono::seconds(3));
  // True while the session's first pane still runs its command.
  bool Alive();
  // Runs a tmux command on this server and returns its output.
  std::string Run(const std::string& arguments);

 private:
  std::string socket_;
  int width_;
  int height_;
  pid_t program_ = 0;    // the program AwaitKeyWait watches
  long readCalls_ = -1;  // its read calls when it last waited for a key
};

// Whether tmux can be run here at all.
bool TmuxAvailable();

// Runs a shell command and returns its standard output.
std::string Shell(const std::string& command);

}  // namespace e2e
