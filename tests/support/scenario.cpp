// The child-process scenario runner behind scenario.h.
#include "support/scenario.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/backend.h"
#include "console/cp437.h"

namespace testing_support {

namespace {

int g_pipe = -1;
int g_reported = 0;
std::vector<Wait>* g_waits = nullptr;

void WriteAll(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(g_pipe, bytes, size);
    if (n <= 0) _exit(99);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

template <typename T>
void Put(const T& value) {
  WriteAll(&value, sizeof value);
}

// Sends the scenario's outcome to the parent and ends the child.
[[noreturn]] void Finish(bool exited, int status, bool returned) {
  Put(exited);
  Put(status);
  Put(headless::InputEnded());
  Put(returned);
  Put(g_reported);
  const std::string& output = headless::Output();
  Put(output.size());
  WriteAll(output.data(), output.size());
  Put(g_waits->size());
  for (const Wait& wait : *g_waits) Put(wait);
  Put(console::Model());
  Put(headless::Bells());
  ::close(g_pipe);
  _exit(0);
}

[[noreturn]] void OnExit(int status) {
  Finish(true, status, false);
}

void OnWait(const console::ScreenModel& model) {
  g_waits->push_back(Wait{model, headless::Output().size()});
}

bool ReadAll(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

template <typename T>
bool Take(const std::string& data, std::size_t& at, T& value) {
  if (at + sizeof value > data.size()) return false;
  std::memcpy(&value, data.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

}  // namespace

Script& Script::Keys(std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool extended = keys[i] == '\0' && i + 1 < keys.size();
    batches.emplace_back(keys.substr(i, extended ? 2 : 1));
    if (extended) ++i;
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

std::string ScenarioResult::OutputAfter(std::size_t wait) const {
  if (wait >= waits.size()) return {};
  return output.substr(waits[wait].outputSize);
}

ScenarioResult RunScenario(const Script& script, const std::function<void()>& body) {
  ScenarioResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    g_pipe = fds[1];
    ::alarm(30);  // a scenario that never ends is a failure, not a hung test run
    static std::vector<Wait> waits;
    g_waits = &waits;
    headless::Start();
    headless::TypeAhead(script.ahead);
    for (const std::string& batch : script.batches) headless::PushBatch(batch);
    headless::SetExitHandler(OnExit);
    headless::SetWaitHook(OnWait);
    body();
    Finish(false, 0, true);
  }
  ::close(fds[1]);
  std::string data;
  ReadAll(fds[0], data);
  ::close(fds[0]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  std::size_t at = 0;
  std::size_t size = 0;
  bool ok = Take(data, at, result.exited) && Take(data, at, result.status) &&
            Take(data, at, result.inputEnded) && Take(data, at, result.returned) &&
            Take(data, at, result.result) && Take(data, at, size) && at + size <= data.size();
  if (!ok) {
    std::fprintf(stderr, "scenario child died (wait status %d)\n", wstatus);
    return result;
  }
  result.output = data.substr(at, size);
  at += size;
  std::size_t count = 0;
  Take(data, at, count);
  result.waits.resize(count);
  for (Wait& wait : result.waits) Take(data, at, wait);
  Take(data, at, result.final);
  Take(data, at, result.bells);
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
