// Waits until the reader under a process (a tmux pane's shell, say) waits for its next key, for
// tests that drive it from elsewhere (the browser tests' terminal half).
//
//   await_key_wait ROOT_PID READ_CALLS [PATIENCE_MS]
//
// READ_CALLS is what the last call printed, or -1 before the first key: the wait must then be a
// new one, begun after the reader read the key sent since. Prints the reader's read calls and
// exits 0 once it waits; otherwise says what it does instead and exits 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/key_wait.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: await_key_wait ROOT_PID READ_CALLS [PATIENCE_MS]\n");
    return 2;
  }
  const pid_t root = static_cast<pid_t>(std::atol(argv[1]));
  long reads = std::atol(argv[2]);
  const std::chrono::milliseconds patience(argc > 3 ? std::atol(argv[3]) : 3000);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  pid_t reader = 0;
  while (reader == 0 && std::chrono::steady_clock::now() < deadline) {
    reader = e2e::FindProcess(root, "quillwire");
    if (reader == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (reader == 0) {
    std::fprintf(stderr, "await_key_wait: no quillwire process under %ld\n",
                 static_cast<long>(root));
    return 1;
  }
  const std::string state = e2e::AwaitKeyWait(reader, reads, patience);
  if (!state.empty()) {
    std::fprintf(stderr, "await_key_wait: the reader does not wait for a key: %s\n", state.c_str());
    return 1;
  }
  std::printf("%ld\n", reads);
  return 0;
}
