// Any text as an artwork file (.art) of any kind: no crash, and the parser's answer is one of two:
// an artwork and no message, or no artwork and at least one message, each naming the file and a
// line of it (or none) and saying what is wrong.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compiler/art.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind the file must declare; the rest is the file.
  constexpr qwc::ArtKind kKinds[] = {qwc::ArtKind::kFramed, qwc::ArtKind::kPicture,
                                     qwc::ArtKind::kAdvert, qwc::ArtKind::kIntro};
  const qwc::ArtKind kind = kKinds[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  qwc::Diagnostics diagnostics;
  const auto art = qwc::ParseArt(text, kind, qwc::SourceRef{"fuzz.art", "fuzz"}, diagnostics);
  if (art.has_value() != diagnostics.Empty()) std::abort();
  for (const qwc::Diagnostic& d : diagnostics.All()) {
    if (d.file != "fuzz.art" || d.message.empty() || d.line < 0 || d.line > lines) std::abort();
  }
  if (art.has_value() && (art->kind != kind || art->end < 1 || art->end > console::kRows)) {
    std::abort();
  }
  return 0;
}
