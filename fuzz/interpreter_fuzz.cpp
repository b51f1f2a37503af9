// Any bytes through the standard-output interpreter: no crash, every sequence ends inside the
// bytes and after the last, and the cursor, the saved position and the colours always stay
// within the console.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/screen_model.h"

namespace {

struct Walk {
  std::size_t size;
  std::size_t last = 0;
};

void Check(const console::ScreenModel& model) {
  if (model.row < 1 || model.row > console::kRows || model.column < 1 ||
      model.column > console::kColumns || model.savedRow < 1 || model.savedRow > console::kRows ||
      model.savedColumn < 1 || model.savedColumn > console::kColumns ||
      model.rendition.foreground > 7 || model.rendition.background > 7) {
    std::abort();
  }
}

void AfterSequence(void* context, const console::ScreenModel& model, std::size_t end) {
  Walk& walk = *static_cast<Walk*>(context);
  if (end <= walk.last || end > walk.size) std::abort();  // always progresses, never past the end
  walk.last = end;
  Check(model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::ScreenModel model;
  Walk walk{size};
  console::Interpret(model, std::string_view(reinterpret_cast<const char*>(data), size),
                     console::SequenceHook{AfterSequence, &walk});
  Check(model);
  return 0;
}
