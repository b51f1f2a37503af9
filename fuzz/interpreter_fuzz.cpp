// Any bytes through the standard-output interpreter: no crash, and the cursor, the saved
// position and the colours always stay within the console.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::ScreenModel model;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const console::StepResult step = console::InterpretStep(model, bytes, at);
    if (step.next <= at || step.next > bytes.size()) std::abort();  // always progresses
    at = step.next;
    if (model.row < 1 || model.row > console::kRows || model.column < 1 ||
        model.column > console::kColumns || model.savedRow < 1 || model.savedRow > console::kRows ||
        model.savedColumn < 1 || model.savedColumn > console::kColumns ||
        model.rendition.foreground > 7 || model.rendition.background > 7) {
      std::abort();
    }
  }
  return 0;
}
