// The whole program driven by random keys against the headless console, each run in a child
// process: it must end (on Q, I or the end of its keys) with status 0, never crash or hang.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/headless.h"
#include "shell/program.h"

namespace {

[[noreturn]] void EndChild(int status) {
  _exit(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static bool inTempDir = [] {
    char pattern[] = "/tmp/qw-fuzz-program-XXXXXX";  // where typed save names land
    return mkdtemp(pattern) != nullptr && chdir(pattern) == 0;
  }();
  (void)inTempDir;
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);  // a run that never ends is a hang
    console::headless::Start();
    // The first byte picks the mode; the rest are keys, one at a time (0 and a scan code together).
    console::headless::PushKeys(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    console::headless::SetExitHandler(EndChild);
    const char* normal[] = {"quillwire"};
    const char* quiet[] = {"quillwire", "/0"};
    if (data[0] & 1) {
      shell::RunMagazine(2, quiet);
    } else {
      shell::RunMagazine(1, normal);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return 0;
}
