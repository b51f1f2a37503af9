// The web backend. The page owns the drawing: at every key wait and pacing point the backend
// hands it the 80x25 cells and the cursor, and the page draws what changed. Keys come from the
// page's keydown handler through the same decoder as a terminal's bytes.
#include "web/web.h"

#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/pacing.h"
#include "console/pc_colours.h"
#include "console/text_file.h"
#include "web/web_keys.h"

namespace web {

using console::Backend;
using console::Cell;
using console::Model;
using console::OnFileWritten;
using console::PaceClock;
using console::PaceOneSequence;
using console::ScreenModel;

namespace {

// Saved files are written here, handed to the browser as downloads and removed.
constexpr char kSaveFolder[] = "/save";

bool g_dirty = true;
PaceClock::time_point g_paceClock{};
char g_keyName[64];  // the page writes a keydown's name here

// clang-format off
EM_JS(void, PageDraw, (const void* cells, int row, int column), {
  Module.qwDraw(cells, row, column);
});
EM_ASYNC_JS(void, PageWaitForKey, (), {
  await Module.qwWaitForKey();
});
EM_ASYNC_JS(void, PageSleep, (int ms), {
  await new Promise(function(wake) { setTimeout(wake, ms); });
});
EM_JS(void, PageBeep, (), {
  Module.qwBeep();
});
// The page says the issue is closed; the module then waits for nothing, forever: no code of the
// program runs again, and no exception is left for the page to report.
EM_ASYNC_JS(void, PageClose, (int status), {
  Module.qwClosed(status);
  await new Promise(function() {});
});
EM_JS(void, PageDownload, (const char* path, const char* name), {
  var where = UTF8ToString(path);
  var bytes = FS.readFile(where);
  FS.unlink(where);
  Module.qwDownload(UTF8ToString(name), bytes);
});
// clang-format on

// The page reads the cells as 2,000 pairs of bytes: the glyph, then the colour.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 && offsetof(Cell, colour) == 1);

// Hands the page the screen if anything changed since it last drew.
void Draw(const ScreenModel& model) {
  if (!g_dirty) return;
  g_dirty = false;
  PageDraw(model.cells.data(), model.row, model.column);
}

void Present(const ScreenModel&) {
  g_dirty = true;  // drawn at the next key wait or pacing point: the page paints only then anyway
}

void PaceSequence(const ScreenModel& model) {
  g_dirty = true;
  if (!PaceOneSequence(g_paceClock, PaceClock::now())) return;
  // A frame ahead of the clock: the page shows what is drawn so far while the module sleeps.
  Draw(model);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(g_paceClock - PaceClock::now());
  PageSleep(left.count() > 0 ? static_cast<int>(left.count()) : 0);
}

bool KeyWaiting() {
  return KeyQueued();
}

console::KeyRead ReadKey() {
  if (!KeyQueued()) {
    Draw(Model());
    PageWaitForKey();  // the page resolves it once a key has been queued
  }
  return {TakeQueuedKey()};
}

void Beep() {
  PageBeep();
}

void Shutdown() {
  g_dirty = true;
  Draw(Model());
}

[[noreturn]] void Exit(int status) {
  PageClose(status);
  _exit(status);  // not reached
}

// A save file closed without error: the browser downloads it under its name.
void FileWritten(std::string_view path) {
  const std::string where(path);
  const std::size_t slash = where.find_last_of('/');
  const std::string name = slash == std::string::npos ? where : where.substr(slash + 1);
  PageDownload(where.c_str(), name.c_str());
}

constexpr Backend kWeb{Present, PaceSequence, KeyWaiting, ReadKey, Beep, Shutdown, Exit};

// Makes `folder` and every folder under it read-only, the save folder excepted, a few levels
// deep (the module's file system is small: /dev, /tmp, /home/web_user, /proc).
void MakeReadOnly(const std::string& folder, int depth) {
  if (folder == kSaveFolder || depth > 4) return;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = (folder == "/" ? "" : folder) + "/" + name;
      struct stat status {};
      if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        MakeReadOnly(path, depth + 1);
    }
    closedir(listing);
  }
  chmod(folder.c_str(), 0555);
}

}  // namespace

void Start() {
  // Save files go to a folder of their own, and a typed name never leaves it: every other
  // folder of the module's file system is read-only, so "../up.txt" or "/abs.txt" cannot be
  // created and the dialog says so, as it does for any name that cannot be.
  mkdir(kSaveFolder, 0755);
  chdir(kSaveFolder);
  MakeReadOnly("/", 0);
  OnFileWritten(FileWritten);
  UseBackend(kWeb);
}

}  // namespace web

// What the page calls.
extern "C" {

// Where the page writes a keydown's name (UTF-8, NUL-terminated) before calling qw_key.
EMSCRIPTEN_KEEPALIVE char* qw_key_name() {
  return web::g_keyName;
}

// Queues the PC bytes of the key named in qw_key_name(); how many there were. The page leaves
// the browser its own use of a key only when this is 0.
EMSCRIPTEN_KEEPALIVE int qw_key(int modifiers) {
  return web::QueueBrowserKey(web::g_keyName, modifiers);
}

// The Unicode character of a code page 437 glyph, for the page's drawing.
EMSCRIPTEN_KEEPALIVE int qw_glyph(int byte) {
  return static_cast<int>(console::kCp437ToUnicode[static_cast<std::size_t>(byte & 0xFF)]);
}

// A PC colour 0-15 as 0xRRGGBB in the VGA palette.
EMSCRIPTEN_KEEPALIVE int qw_colour(int colour) {
  const auto& rgb = console::kVgaPalette[static_cast<std::size_t>(colour & 15)];
  return (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}
}
