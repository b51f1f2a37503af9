#include "e2e/tmux_driver.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "console/cp437.h"
#include "e2e/key_wait.h"
#include "support/pc_colour_facts.h"

namespace e2e {

namespace {

using testing_support::kAnsiToPc;
using testing_support::NearestVga;

// xterm's 256-colour index as a PC colour: the first 16 are the ANSI colours.
int IndexToPc(int index) {
  if (index < 8) return kAnsiToPc[index];
  if (index < 16) return kAnsiToPc[index - 8] + 8;
  if (index < 232) {
    const auto rgb = testing_support::CubeRgb(index);
    return NearestVga(rgb[0], rgb[1], rgb[2]);
  }
  const int grey = 8 + (index - 232) * 10;
  return NearestVga(grey, grey, grey);
}

struct Attributes {
  int foreground = 7;
  int background = 0;
  bool defaultBackground = true;
  bool bold = false;
  bool blink = false;
};

void ApplySgr(Attributes& a, const std::vector<int>& p) {
  if (p.empty()) {
    a = Attributes{};
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      a = Attributes{};
    } else if (v == 1) {
      a.bold = true;
    } else if (v == 22) {
      a.bold = false;
    } else if (v == 5 || v == 6) {
      a.blink = true;
    } else if (v == 25) {
      a.blink = false;
    } else if (v >= 30 && v <= 37) {
      a.foreground = kAnsiToPc[v - 30];
    } else if (v == 39) {
      a.foreground = 7;
    } else if (v >= 40 && v <= 47) {
      a.background = kAnsiToPc[v - 40];
      a.defaultBackground = false;
    } else if (v == 49) {
      a.background = 0;
      a.defaultBackground = true;
    } else if (v >= 90 && v <= 97) {
      a.foreground = kAnsiToPc[v - 90] + 8;
    } else if (v >= 100 && v <= 107) {
      a.background = kAnsiToPc[v - 100] + 8;
      a.defaultBackground = false;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      int colour = 0;
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        colour = IndexToPc(p[i + 2]);
        i += 2;
      } else if (p[i + 1] == 2 && i + 4 < p.size()) {
        colour = NearestVga(p[i + 2], p[i + 3], p[i + 4]);
        i += 4;
      } else {
        continue;
      }
      (v == 38 ? a.foreground : a.background) = colour;
      if (v == 48) a.defaultBackground = false;
    }
  }
}

// DEC special graphics, as the VT100 draws them: the lines and corners a pane shows for these
// letters while its line-drawing set is selected (capture-pane marks that with SO and SI).
char32_t LineDrawing(char32_t c) {
  switch (c) {
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case 'a':
      return U'▒';
    case '0':
      return U'█';
    default:
      return c;
  }
}

// Decodes one UTF-8 character at `at`, advancing past it.
char32_t DecodeUtf8(const std::string& s, std::size_t& at) {
  const auto b0 = static_cast<unsigned char>(s[at++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
  char32_t c = b0 & (0x3F >> extra);
  while (extra-- > 0 && at < s.size()) c = (c << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
  return c;
}

}  // namespace

std::string Pane::RowText(int row) const {
  std::string out;
  for (int column = 1; column <= width; ++column)
    console::AppendUtf8(out, At(row, column).character);
  return out;
}

std::string Pane::Text() const {
  std::string out;
  for (int row = 1; row <= height; ++row) out += RowText(row) + "\n";
  return out;
}

Pane ParseCapture(const std::string& capture, int width, int height) {
  Pane pane;
  pane.width = width;
  pane.height = height;
  pane.cells.assign(static_cast<std::size_t>(width * height), PaneCell{});
  Attributes a;
  int row = 1, column = 1;
  bool lineDrawing = false;
  std::size_t at = 0;
  while (at < capture.size() && row <= height) {
    const char c = capture[at];
    if (c == '\x0e' || c == '\x0f') {  // SO, SI: line drawing on and off
      lineDrawing = c == '\x0e';
      ++at;
      continue;
    }
    if (c == '\x1b' && at + 2 < capture.size() && capture[at + 1] == '(') {
      lineDrawing = capture[at + 2] == '0';
      at += 3;
      continue;
    }
    if (c == '\n') {
      ++row;
      column = 1;
      ++at;
      continue;
    }
    if (c == '\x1b' && at + 1 < capture.size() && capture[at + 1] == '[') {
      std::size_t i = at + 2;
      std::vector<int> params;
      int current = -1;
      while (i < capture.size() &&
             ((capture[i] >= '0' && capture[i] <= '9') || capture[i] == ';' || capture[i] == ':')) {
        if (capture[i] == ';' || capture[i] == ':') {
          params.push_back(current < 0 ? 0 : current);
          current = -1;
        } else {
          current = (current < 0 ? 0 : current) * 10 + (capture[i] - '0');
        }
        ++i;
      }
      if (current >= 0) params.push_back(current);
      if (i < capture.size() && capture[i] == 'm') ApplySgr(a, params);
      at = i + 1;
      continue;
    }
    char32_t character = DecodeUtf8(capture, at);
    if (lineDrawing) character = LineDrawing(character);
    if (column <= width) {
      PaneCell& cell = pane.cells[static_cast<std::size_t>((row - 1) * width + (column - 1))];
      cell.character = character;
      cell.foreground = a.foreground + (a.bold && a.foreground < 8 ? 8 : 0);
      cell.background = a.background;
      cell.defaultBackground = a.defaultBackground;
      cell.blink = a.blink;
    }
    ++column;
  }
  return pane;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool TmuxAvailable() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

Tmux::Tmux(const std::string& command, int width, int height)
    : socket_("qw-e2e-" + std::to_string(::getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())),
      width_(width),
      height_(height) {
  Run("-f /dev/null new-session -d -s main -x " + std::to_string(width) + " -y " +
      std::to_string(height) + " \"" + command + "\"");
  Run("set-option -g status off");
  Run("set-option -g remain-on-exit on");
}

Tmux::~Tmux() {
  // Whatever still runs in the panes ends at once, before the server hangs up their terminals:
  // a program caught by a hangup while it exits (a sanitizer's leak check, say) must not be left
  // behind running.
  std::istringstream pids(Run("list-panes -a -F '#{pane_pid}'"));
  for (long pid = 0; pids >> pid;) {
    if (pid > 1) ::kill(static_cast<pid_t>(-pid), SIGKILL);
  }
  Run("kill-server");
}

// The server is the same whoever starts the tests, wherever (a CI runner or a fresh machine
// often sets no locale, and a login shell may be anything):
// - tmux and whatever runs in its panes use a UTF-8 locale: the screens the panes are checked
//   against are drawn in UTF-8, and without one the reader rightly falls back to line drawing.
//   A test after another locale sets it in its own command.
// - a pane's command runs under /bin/sh -c, which stays as the pane's process unless the
//   command starts with exec (bash would exec a lone command by itself, dash does not).
std::string Tmux::Run(const std::string& arguments) {
  return Shell("LC_ALL=C.UTF-8 SHELL=/bin/sh tmux -L " + socket_ + " " + arguments +
               " 2>/dev/null");
}

void Tmux::SendKey(const std::string& key, bool literal) {
  Run(std::string("send-keys -t main ") + (literal ? "-l " : "") + "'" + key + "'");
}

void Tmux::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  Run("resize-window -t main -x " + std::to_string(width) + " -y " + std::to_string(height));
}

Pane Tmux::Capture() {
  Pane pane = ParseCapture(Run("capture-pane -p -e -N -t main"), width_, height_);
  const std::string cursor = Run("display-message -p -t main '#{cursor_y} #{cursor_x}'");
  int y = 0, x = 0;
  if (std::sscanf(cursor.c_str(), "%d %d", &y, &x) == 2) {
    pane.cursorRow = y + 1;
    pane.cursorColumn = x + 1;
  }
  return pane;
}

std::string Tmux::CaptureText() {
  return Run("capture-pane -p -t main");
}

pid_t Tmux::PanePid() {
  return static_cast<pid_t>(std::atoi(Run("display-message -p -t main '#{pane_pid}'").c_str()));
}

std::string Tmux::AwaitKeyWait(const std::string& program, std::chrono::milliseconds patience) {
  if (program_ == 0) program_ = FindProcess(PanePid(), program);
  if (program_ == 0) return "no " + program + " process in the pane";
  return e2e::AwaitKeyWait(program_, readCalls_, patience);
}

bool Tmux::Alive() {
  return Run("display-message -p -t main '#{pane_dead}'").rfind("0", 0) == 0;
}

}  // namespace e2e
