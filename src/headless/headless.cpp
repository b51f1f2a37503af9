// The headless backend: a scripted keyboard and no display, for tests and tools.
#include "headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "console/backend.h"
#include "console/cp437.h"

namespace console::headless {

namespace {

std::deque<std::string> g_batches;  // front: the keys waiting now
bool g_inputEnded = false;
std::string g_output;
int g_keyWaits = 0;
int g_bells = 0;
ExitHandler g_exitHandler = nullptr;
WaitHook g_waitHook = nullptr;

void Present(const ScreenModel&) {}
void Pace(const ScreenModel&) {}
bool Waiting() {
  return !g_batches.empty() && !g_batches.front().empty();
}

int Read() {
  if (!Waiting()) {
    // Nothing typed ahead: this is a key wait. The next batch arrives now.
    ++g_keyWaits;
    if (g_waitHook != nullptr) g_waitHook(Model());
    if (!g_batches.empty()) g_batches.pop_front();
    if (!Waiting()) {
      g_inputEnded = true;
      return -1;
    }
  }
  std::string& batch = g_batches.front();
  const auto key = static_cast<std::uint8_t>(batch.front());
  batch.erase(0, 1);
  return key;
}

void Beep() {
  ++g_bells;
}
void Shutdown() {}

[[noreturn]] void Exit(int status) {
  if (g_exitHandler != nullptr) g_exitHandler(status);
  std::fprintf(stderr, "headless console: ExitProgram(%d) outside a scenario\n", status);
  std::abort();
}

constexpr Backend kHeadless{Present, Pace, Waiting, Read, Beep, Shutdown, Exit};

}  // namespace

void Start(std::string_view keys) {
  ResetModel(Model());
  g_batches.assign(1, std::string());  // nothing waiting before the first key wait
  g_inputEnded = false;
  g_output.clear();
  g_keyWaits = 0;
  g_bells = 0;
  PushKeys(keys);
  RecordOutput(&g_output);
  UseBackend(kHeadless);
}

void PushKeys(std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool extended = keys[i] == '\0' && i + 1 < keys.size();
    PushBatch(keys.substr(i, extended ? 2 : 1));
    if (extended) ++i;
  }
}

void PushBatch(std::string_view bytes) {
  g_batches.emplace_back(bytes);
}

void TypeAhead(std::string_view bytes) {
  if (g_batches.empty()) g_batches.emplace_back();
  g_batches.front().append(bytes);
}

std::size_t KeysLeft() {
  std::size_t left = 0;
  for (const std::string& batch : g_batches) left += batch.size();
  return left;
}

bool InputEnded() {
  return g_inputEnded;
}
const std::string& Output() {
  return g_output;
}
int KeyWaits() {
  return g_keyWaits;
}
int Bells() {
  return g_bells;
}
void SetExitHandler(ExitHandler handler) {
  g_exitHandler = handler;
}
void SetWaitHook(WaitHook hook) {
  g_waitHook = hook;
}

std::string DumpText(const ScreenModel& model) {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      AppendUtf8(out, kCp437ToUnicode[CellAt(model, row, column).glyph]);
    }
    out += '\n';
  }
  return out;
}

std::string DumpColours(const ScreenModel& model) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::uint8_t colour = CellAt(model, row, column).colour;
      out += kHex[colour >> 4];
      out += kHex[colour & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace console::headless
