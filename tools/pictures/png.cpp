// PNG files of the pictures: chunks with their CRCs, each row's filter, and deflate.
#include "pictures/png.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace pictures {
namespace {

// Each entry is one byte value taken through eight steps of CRC-32, lowest bit first, so that Crc
// can handle a whole byte per lookup.
constexpr std::array<std::uint32_t, 256> CrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = CrcTable();

std::uint32_t Crc(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = kCrcTable[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Highest byte first, as PNG's numbers and zlib's checksum are stored: 258 goes out as 00 00 01
// 02.
void AppendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the CRC covers the type and the data.
void AppendChunk(std::string& png, std::string_view type, std::string_view data) {
  AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  png += body;
  AppendBigEndian(png, Crc(body));
}

// Bits in the order deflate reads them: from each byte's lowest bit up.
struct BitWriter {
  std::string bytes;
  // Bits not yet written, the oldest lowest; between calls `count` is below 8.
  std::uint32_t pending = 0;
  int count = 0;
};

// `value` must have no bits above its lowest `bits`, or they would mix with what follows. Writing
// 1 in one bit and then 1 in two leaves 3 pending with a count of 3.
void PutBits(BitWriter& out, std::uint32_t value, int bits) {
  out.pending |= value << out.count;
  out.count += bits;
  while (out.count >= 8) {
    out.bytes += static_cast<char>(out.pending & 0xFF);
    out.pending >>= 8;
    out.count -= 8;
  }
}

// A Huffman code goes out from its highest bit down.
void PutCode(BitWriter& out, std::uint32_t code, int bits) {
  // PutBits sends the lowest bit first, so the code is turned round: 0011000 in 7 bits becomes
  // 0001100.
  std::uint32_t reversed = 0;
  for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1) << (bits - 1 - i);
  PutBits(out, reversed, bits);
}

// The fixed literal/length code of a symbol (0 to 287).
void PutSymbol(BitWriter& out, int symbol) {
  // The ranges have codes of 8, 9, 7 and 8 bits. Symbol 65 is 0x71 in 8 bits; symbol 256 is 0 in
  // 7.
  if (symbol < 144) {
    PutCode(out, 0x30 + symbol, 8);
  } else if (symbol < 256) {
    PutCode(out, 0x190 + (symbol - 144), 9);
  } else if (symbol < 280) {
    PutCode(out, symbol - 256, 7);
  } else {
    PutCode(out, 0xC0 + (symbol - 280), 8);
  }
}

// Entry i is the shortest length of symbol 257 + i; the extra bits of the same entry add the rest.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768; below that the searches would leave the
// tables. Length 20 has base 19, so symbol 269 and 1 in 2 extra bits; distance 100 has base 97, so
// code 13 and 3 in 5 extra bits.
void PutMatch(BitWriter& out, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  PutSymbol(out, 257 + l);
  PutBits(out, static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  PutCode(out, static_cast<std::uint32_t>(d), 5);
  PutBits(out, static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashSize = 1 << 15;
// Bounds the search at one position: more steps may find longer matches but take more time on
// repetitive data.
constexpr int kChainSteps = 128;

// Reads three bytes, so callers first check that they are there. Different bytes can share a hash,
// so a candidate is still compared byte by byte.
int Hash(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<int>(((data[at] << 10) ^ (data[at + 1] << 5) ^ data[at + 2]) &
                          (kHashSize - 1));
}

struct Match {
  int length = 0;
  int distance = 0;
};

// The longest earlier copy of the bytes at `at`, following the hash chain back.
Match LongestMatch(std::span<const std::uint8_t> data, std::size_t at, const std::vector<int>& head,
                   const std::vector<int>& previous) {
  Match best;
  if (at + kMinMatch > data.size()) return best;
  const int limit = static_cast<int>(std::min<std::size_t>(kMaxMatch, data.size() - at));
  int candidate = head[static_cast<std::size_t>(Hash(data, at))];
  for (int step = 0; step < kChainSteps && candidate >= 0; ++step) {
    const int distance = static_cast<int>(at) - candidate;
    // The chain runs from newer to older positions, so the rest are too far as well.
    if (distance > kWindow) break;
    int length = 0;
    // The copy may run on past `at` into the bytes being matched: in "aaaa" the last three match
    // at distance 1.
    while (length < limit &&
           data[static_cast<std::size_t>(candidate + length)] == data[at + length])
      ++length;
    // Only a longer match replaces the best, so among equals the nearest stays.
    if (length > best.length) best = {length, distance};
    if (length == limit) break;
    // The slot still belongs to this candidate: it is reused only by a position 32768 later, and
    // such a position has not been remembered while the candidate is within the window.
    candidate = previous[static_cast<std::size_t>(candidate % kWindow)];
  }
  // A shared hash can yield one or two equal bytes, which deflate has no length code for.
  if (best.length < kMinMatch) best = {};
  return best;
}

std::string Deflate(std::span<const std::uint8_t> data) {
  BitWriter out;
  PutBits(out, 1, 1);  // the last block
  PutBits(out, 1, 2);  // compressed with the fixed codes
  // `head` holds the newest position of each hash and `previous` the one before it; -1 ends a
  // chain.
  std::vector<int> head(kHashSize, -1);
  std::vector<int> previous(kWindow, -1);
  const auto remember = [&](std::size_t at) {
    if (at + kMinMatch > data.size()) return;
    const int hash = Hash(data, at);
    previous[at % kWindow] = head[static_cast<std::size_t>(hash)];
    head[static_cast<std::size_t>(hash)] = static_cast<int>(at);
  };
  for (std::size_t at = 0; at < data.size();) {
    // The search comes before remember, or the position would find itself at distance 0. The
    // longest match found is taken at once, without trying the next position.
    const Match match = LongestMatch(data, at, head, previous);
    if (match.length == 0) {
      PutSymbol(out, data[at]);
      remember(at++);
      continue;
    }
    PutMatch(out, match.length, match.distance);
    // Positions inside the match are entered too, so later matches can start there.
    for (int i = 0; i < match.length; ++i) remember(at++);
  }
  PutSymbol(out, 256);  // end of block
  // Fills the last byte with zero bits: with 5 pending, 3 are added.
  if (out.count > 0) PutBits(out, 0, 8 - out.count);
  return out.bytes;
}

// `a` sums the bytes from 1 and `b` sums the values of `a`, so order counts. The single byte 97
// gives 98 in both halves.
std::uint32_t Adler32(std::span<const std::uint8_t> data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Picks the neighbour nearest to left + up - upLeft. For 10, 20 and 12 that is 18, so `up` wins.
// Ties go to left, then up, the order a PNG reader uses to undo the filter.
int Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upLeft);
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? up : upLeft;
}

// One row as filter type `type` makes it (0 none, 1 sub, 2 up, 4 Paeth).
std::vector<std::uint8_t> FilteredRow(std::span<const std::uint8_t> row,
                                      std::span<const std::uint8_t> above, int type) {
  std::vector<std::uint8_t> out(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    // The same colour one pixel back, three bytes away; outside the picture the neighbours count
    // as 0.
    const int left = i >= 3 ? row[i - 3] : 0;
    const int up = above.empty() ? 0 : above[i];
    const int upLeft = i >= 3 && !above.empty() ? above[i - 3] : 0;
    int predicted = 0;
    if (type == 1) predicted = left;
    if (type == 2) predicted = up;
    if (type == 4) predicted = Paeth(left, up, upLeft);
    // Wraps modulo 256, which the reader undoes by adding: 5 - 10 is stored as 251.
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
  return out;
}

// The image data: each row behind the filter that leaves it the smallest sum, as signed bytes.
std::vector<std::uint8_t> FilteredImage(int width, int height, std::span<const std::uint8_t> rgb) {
  // `rgb` must hold height rows of this many bytes, as subspan does not check.
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> image;
  for (int y = 0; y < height; ++y) {
    const auto row = rgb.subspan(static_cast<std::size_t>(y) * stride, stride);
    const auto above =
        y == 0 ? std::span<const std::uint8_t>{} : rgb.subspan((y - 1) * stride, stride);
    int bestType = 0;
    std::vector<std::uint8_t> best;
    long bestCost = -1;
    for (const int type : {0, 1, 2, 4}) {
      std::vector<std::uint8_t> filtered = FilteredRow(row, above, type);
      long cost = 0;
      // Bytes from 128 up stand for negative differences, so 251 costs 5. Small differences tend
      // to repeat and compress better.
      for (const std::uint8_t b : filtered) cost += b < 128 ? b : 256 - b;
      // On equal cost the earlier filter type stays.
      if (bestCost < 0 || cost < bestCost) {
        bestCost = cost;
        bestType = type;
        best = std::move(filtered);
      }
    }
    image.push_back(static_cast<std::uint8_t>(bestType));
    image.insert(image.end(), best.begin(), best.end());
  }
  return image;
}

}  // namespace

std::string ZlibStream(std::span<const std::uint8_t> data) {
  // Deflate with a 32 KiB window; the check bits make the two bytes a multiple of 31.
  std::string stream = "\x78\x01";
  stream += Deflate(data);
  // The checksum is over the data before compression.
  AppendBigEndian(stream, Adler32(data));
  return stream;
}

std::string PngFile(int width, int height, std::span<const std::uint8_t> rgb) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  AppendBigEndian(header, static_cast<std::uint32_t>(width));
  AppendBigEndian(header, static_cast<std::uint32_t>(height));
  // The length is given because the zero bytes would otherwise end the string early.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filters, no interlace
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", ZlibStream(FilteredImage(width, height, rgb)));
  AppendChunk(png, "IEND", "");
  return png;
}

}  // namespace pictures
