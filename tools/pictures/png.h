// A picture as a PNG file: 8-bit RGB, compressed by our own deflate (png.cpp: LZ77 with the
// fixed Huffman codes), so the pictures need nothing beyond the standard library.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pictures {

// The PNG file of a width x height picture whose pixels are rgb, row by row from the top left,
// three bytes each.
std::string PngFile(int width, int height, std::span<const std::uint8_t> rgb);

// The zlib stream (RFC 1950) of data, deflated (RFC 1951): what a PNG's image data holds.
std::string ZlibStream(std::span<const std::uint8_t> data);

}  // namespace pictures
