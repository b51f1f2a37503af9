// Runs a piece of the program against the headless console, on the headless backend's own run,
// so that ExitProgram ends the scenario and not the test, and hands back what a viewer would
// have seen.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "headless/headless.h"

namespace testing_support {

// PC keyboard bytes of the extended keys: 0, then the scan code.
inline const std::string kF1("\0\x3b", 2);
inline const std::string kF2("\0\x3c", 2);
inline const std::string kF3("\0\x3d", 2);
inline const std::string kHome("\0\x47", 2);
inline const std::string kUp("\0\x48", 2);
inline const std::string kPgUp("\0\x49", 2);
inline const std::string kLeft("\0\x4b", 2);
inline const std::string kEnd("\0\x4f", 2);
inline const std::string kPgDn("\0\x51", 2);
inline const std::string kDel("\0\x53", 2);
inline const std::string kEsc("\x1b");
inline const std::string kEnter("\r");
inline const std::string kBackspace("\b");

// The screen at one key wait, and how much output had been written by then.
struct Wait {
  console::ScreenModel model;
  std::size_t outputSize = 0;
};

struct ScenarioResult {
  bool exited = false;      // ExitProgram was called
  int status = -1;          // its status
  bool inputEnded = false;  // the script ran out before the end
  bool returned = false;    // the body returned on its own
  int result = 0;           // what the body reported with Report()
  std::string output;       // every byte written to standard output
  std::vector<Wait> waits;  // one per key wait, in order
  console::ScreenModel final;
  int bells = 0;
  // The output written after the given key wait (waits.size() means "after the last").
  std::string OutputAfter(std::size_t wait) const;
};

// A key script: every key its own batch (see headless/headless.h), unless given as a batch.
struct Script {
  std::string ahead;  // waiting before the first key wait
  std::vector<std::string> batches;
  Script& Ahead(std::string_view bytes);  // typed before the program first waits
  Script& Keys(std::string_view keys);    // each key a batch
  Script& Batch(std::string_view bytes);  // all at once, typed ahead
};
Script Keys(std::string_view keys);

// Runs body with the headless console and the script, in this process (headless::Run); the
// working folder, the umask and the file size limit are as before afterwards. The body may call
// Report().
ScenarioResult RunScenario(const Script& script, const std::function<void()>& body);

// Lets a body hand an integer back to the test.
void Report(int value);

// For a body: writes past `bytes` fail (EFBIG, no signal), as on a full disk. Only the soft limit
// is lowered, so that the harness can put it back once the run is over.
void LimitFileSize(std::size_t bytes);

// The whole program with this command line (args[0] its name), for a body. The pointers the
// program is given are kept here, not on the body's stack, which ExitProgram leaves behind.
void RunMagazine(const std::vector<std::string>& args);

// The screen as text, for comparing with literals and for failure messages.
std::string ScreenText(const console::ScreenModel& model);
// One row's text (1-based), trailing blanks kept.
std::string RowText(const console::ScreenModel& model, int row);
// The text of `length` cells of a row from `column` (1-based), as UTF-8.
std::string RowSlice(const console::ScreenModel& model, int row, int column, int length);

}  // namespace testing_support
