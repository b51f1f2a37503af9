/*
 * Finds a kind's screen name by using its enumerator as a table index.
 */
#include "compiler/screen_kinds.h"

namespace qwc {

namespace {

// By ScreenKind, in its order.
constexpr std::string_view kScreenKindNames[] = {
    "framed", "text page", "empty page", "picture page", "advert",
    "notice", "intro",     "clear",      "reset",
};
// kReset must stay the last kind, or this count misses those after it.
static_assert(std::size(kScreenKindNames) == static_cast<std::size_t>(ScreenKind::kReset) + 1);

}  // namespace

std::string_view ScreenKindName(ScreenKind kind) {
  return kScreenKindNames[static_cast<std::size_t>(kind)];
}

}  // namespace qwc
