// Any terminal input through the key decoder, cut into reads at places the input itself picks:
// no crash; every extended key comes out whole (0 and then a scan code the PC has), and once the
// escape wait has passed nothing is left held.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

namespace {

void CheckKeys(const std::vector<std::uint8_t>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    if (i + 1 >= keys.size()) std::abort();  // a 0 with no scan code after it
    // The PC's extended keys end with the Alt forms of the navigation keys, Alt+Tab at 165.
    const std::uint8_t scan = keys[++i];
    if (scan == 0 || scan > 165) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte decides how long each read is; the rest is the input.
  const std::size_t chunk = 1 + data[0] % 16;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  console::KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    console::FeedKeys(decoder, input.substr(at, chunk), keys);
    CheckKeys(keys);
  }
  console::ExpireKeys(decoder, keys);
  CheckKeys(keys);
  if (console::KeysPending(decoder)) std::abort();
  return 0;
}
