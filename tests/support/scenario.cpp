// The scenario runner behind scenario.h: the body runs in this process, on the headless
// backend's own run (headless::Run), which ends where ExitProgram is called.
#include "support/scenario.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/key_buffer.h"
#include "console/testing.h"
#include "console/text_file.h"
#include "keys/quiet_mode.h"
#include "shell/program.h"

namespace testing_support {

namespace {

int g_reported = 0;
std::vector<Wait>* g_waits = nullptr;

void OnWait(const console::ScreenModel& model) {
  g_waits->push_back(Wait{model, headless::Output().size()});
}

void RunBody(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
}

// The state of the process that a body may change and the next scenario must not inherit: the
// working folder (the save tests work in one of their own), the umask, and the file size limit
// with its signal (the write-failure tests set both). The folder is held open, not by its path:
// a body may run as another user (the save tests' nobody), who may not reach the folder by its
// path (a checkout under a folder closed to others, as mktemp -d makes them) but may enter it.
struct ProcessState {
  int folder = -1;
  mode_t umask = 0;
  rlimit fileSize{};
  struct sigaction fileSizeSignal {};
};

ProcessState SaveProcessState() {
  ProcessState state;
  state.folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  state.umask = ::umask(022);
  ::umask(state.umask);
  if (::getrlimit(RLIMIT_FSIZE, &state.fileSize) != 0) std::abort();
  if (::sigaction(SIGXFSZ, nullptr, &state.fileSizeSignal) != 0) std::abort();
  return state;
}

void RestoreProcessState(const ProcessState& state) {
  if (state.folder >= 0) {
    if (::fchdir(state.folder) != 0) std::abort();
    ::close(state.folder);
  }
  ::umask(state.umask);
  if (::setrlimit(RLIMIT_FSIZE, &state.fileSize) != 0) std::abort();
  if (::sigaction(SIGXFSZ, &state.fileSizeSignal, nullptr) != 0) std::abort();
}

}  // namespace

Script& Script::Keys(std::string_view keys) {
  for (std::size_t length = 0; !keys.empty(); keys.remove_prefix(length)) {
    length = console::PcKeyLength(keys);
    batches.emplace_back(keys.substr(0, length));
  }
  return *this;
}

Script& Script::Ahead(std::string_view bytes) {
  ahead.append(bytes);
  return *this;
}

Script& Script::Batch(std::string_view bytes) {
  batches.emplace_back(bytes);
  return *this;
}

Script Keys(std::string_view keys) {
  return Script{}.Keys(keys);
}

void Report(int value) {
  g_reported = value;
}

void LimitFileSize(std::size_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
}

void RunMagazine(const std::vector<std::string>& args) {
  static std::vector<const char*> argv;
  argv.clear();
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  shell::RunMagazine(static_cast<int>(argv.size()), argv.data());
}

std::string ScenarioResult::OutputAfter(std::size_t wait) const {
  if (wait >= waits.size()) return {};
  return output.substr(waits[wait].outputSize);
}

ScenarioResult RunScenario(const Script& script, const std::function<void()>& body) {
  ScenarioResult result;
  g_waits = &result.waits;
  g_reported = 0;
  headless::Start();
  headless::TypeAhead(script.ahead);
  for (const std::string& batch : script.batches) headless::PushBatch(batch);
  headless::SetWaitHook(OnWait);
  // Every run starts as the program does: not quiet, the heap there for the help pop-up.
  keys::SetQuietMode(false);
  console::SetRegionBuffersUnavailable(false);
  const ProcessState state = SaveProcessState();
  const headless::RunEnd end = headless::Run(RunBody, const_cast<std::function<void()>*>(&body));
  console::AbandonTextFiles();  // a body that returned in the middle of a save
  RestoreProcessState(state);
  headless::SetWaitHook(nullptr);
  result.exited = end.exited;
  result.status = end.exited ? end.status : 0;
  result.returned = end.returned;
  result.inputEnded = headless::InputEnded();
  result.result = g_reported;
  result.output = headless::Output();
  result.final = console::Model();
  result.bells = headless::Bells();
  g_waits = nullptr;
  return result;
}

std::string RowText(const console::ScreenModel& model, int row) {
  std::string out;
  for (int column = 1; column <= console::kColumns; ++column) {
    console::AppendUtf8(out, console::kCp437ToUnicode[console::CellAt(model, row, column).glyph]);
  }
  return out;
}

std::string RowSlice(const console::ScreenModel& model, int row, int column, int length) {
  std::string out;
  for (int c = column; c < column + length && c <= console::kColumns; ++c) {
    console::AppendUtf8(out, console::kCp437ToUnicode[console::CellAt(model, row, c).glyph]);
  }
  return out;
}

std::string ScreenText(const console::ScreenModel& model) {
  return headless::DumpText(model);
}

}  // namespace testing_support
