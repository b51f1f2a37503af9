// The headless backend: a scripted keyboard and no display, for tests and tools.
#include "headless/headless.h"

#include <ucontext.h>

// AddressSanitizer keeps a shadow of each stack and must hear of every switch between them.
#if defined(__SANITIZE_ADDRESS__)
#define QW_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QW_ASAN_FIBERS 1
#endif
#endif
#ifdef QW_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/key_buffer.h"
#include "console/testing.h"

namespace headless {

using console::AppendUtf8;
using console::Backend;
using console::CellAt;
using console::InputEnd;
using console::kColumns;
using console::kCp437ToUnicode;
using console::KeyRead;
using console::kRows;
using console::Model;
using console::RecordOutput;
using console::ResetModel;
using console::ScreenModel;
using console::UseBackend;

namespace {

// The keys waiting now, in the keyboard's buffer as on every backend (typed ahead beyond it, a
// key is dropped), and the batches still to come, one per key wait.
console::KeyBuffer g_waiting;
std::deque<std::string> g_batches;
bool g_inputEnded = false;
std::string g_output;
int g_keyWaits = 0;
int g_bells = 0;
WaitHook g_waitHook = nullptr;

void Present(const ScreenModel&) {}
void Pace(const ScreenModel&) {}
bool Waiting() {
  return !console::Empty(g_waiting);
}

KeyRead Read() {
  if (!Waiting()) {
    // Nothing typed ahead: this is a key wait. The next batch arrives now.
    ++g_keyWaits;
    if (g_waitHook != nullptr) g_waitHook(Model());
    if (!g_batches.empty()) {
      console::StoreKeys(g_waiting, g_batches.front());
      g_batches.pop_front();
    }
    if (!Waiting()) {
      g_inputEnded = true;
      return {0, InputEnd::kEndOfInput, 0};
    }
  }
  return {console::TakeKey(g_waiting)};
}

void Beep() {
  ++g_bells;
}
void Shutdown() {}

// ---- Runs on a stack of their own ----

// The stack a run's program gets. The deepest path (a save dialog in an article of a section's
// sub-menu, with a test's checks on top) uses a small part of it, sanitizers included.
constexpr std::size_t kRunStack = 2 * 1024 * 1024;

struct RunState {
  ucontext_t caller{};   // where Run waits for the program to end
  ucontext_t program{};  // the program's own context
  void (*body)(void*) = nullptr;
  void* context = nullptr;
  RunEnd end;
  const void* callerStack = nullptr;  // the caller's stack, for AddressSanitizer's bookkeeping
  std::size_t callerStackSize = 0;
};

RunState* g_run = nullptr;  // the run under way, if any

// AddressSanitizer is told of every switch between the two stacks (see the top of the file).
void StartSwitch(void** fakeStackSave, const void* bottom, std::size_t size) {
#ifdef QW_ASAN_FIBERS
  __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#else
  (void)fakeStackSave, (void)bottom, (void)size;
#endif
}
void FinishSwitch(void* fakeStackSave, const void** bottomOld, std::size_t* sizeOld) {
#ifdef QW_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fakeStackSave, bottomOld, sizeOld);
#else
  (void)fakeStackSave, (void)bottomOld, (void)sizeOld;
#endif
}

// Leaves the program's stack for good: back to Run, which returns.
[[noreturn]] void EndRun() {
  StartSwitch(nullptr, g_run->callerStack, g_run->callerStackSize);
  setcontext(&g_run->caller);
  std::abort();  // setcontext does not come back
}

void RunProgram() {
  FinishSwitch(nullptr, &g_run->callerStack, &g_run->callerStackSize);
  g_run->body(g_run->context);
  g_run->end.returned = true;
  EndRun();
}

[[noreturn]] void Exit(int status) {
  if (g_run == nullptr) {
    std::fprintf(stderr, "headless console: ExitProgram(%d) outside a run\n", status);
    std::abort();
  }
  g_run->end.exited = true;
  g_run->end.status = status;
  EndRun();
}

constexpr Backend kHeadless{Present, Pace, Waiting, Read, Beep, Shutdown, Exit};

}  // namespace

void Start(std::string_view keys) {
  ResetModel(Model());
  g_waiting = {};  // nothing waiting before the first key wait
  g_batches.clear();
  g_inputEnded = false;
  g_output.clear();
  g_keyWaits = 0;
  g_bells = 0;
  PushKeys(keys);
  RecordOutput(&g_output);
  UseBackend(kHeadless);
}

void PushKeys(std::string_view keys) {
  for (std::size_t length = 0; !keys.empty(); keys.remove_prefix(length)) {
    length = console::PcKeyLength(keys);
    PushBatch(keys.substr(0, length));
  }
}

void PushBatch(std::string_view bytes) {
  g_batches.emplace_back(bytes);
}

void TypeAhead(std::string_view bytes) {
  console::StoreKeys(g_waiting, bytes);
}

std::size_t KeysLeft() {
  std::size_t left = g_waiting.count;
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

RunEnd Run(void (*program)(void* context), void* context) {
  if (g_run != nullptr) std::abort();  // runs do not nest
  RunState run;
  run.body = program;
  run.context = context;
  const std::unique_ptr<char[]> stack(new char[kRunStack]);
  if (getcontext(&run.program) != 0) std::abort();
  run.program.uc_stack.ss_sp = stack.get();
  run.program.uc_stack.ss_size = kRunStack;
  run.program.uc_link = nullptr;  // the program leaves only through EndRun
  makecontext(&run.program, RunProgram, 0);
  g_run = &run;
  void* fakeStack = nullptr;
  StartSwitch(&fakeStack, stack.get(), kRunStack);
  if (swapcontext(&run.caller, &run.program) != 0) std::abort();
  FinishSwitch(fakeStack, nullptr, nullptr);
  g_run = nullptr;
  return run.end;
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

}  // namespace headless
