/*
 * Builds a PNG image in memory. gradient_png turns the two colours into bytes with rgb, writes one
 * unfiltered scanline per row, compresses them with zlib, then wraps the result in IHDR, IDAT and
 * IEND chunks. put_chunk frames each chunk with a big-endian length and CRC written by put_u32.
 */
#include "picture.hpp"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace tess::fake {

namespace {

// Each two-digit pair is parsed in base 16, so "#ff8000" gives {255, 128, 0}; a pair that stoi
// cannot parse throws.
std::array<std::uint8_t, 3> rgb(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#') throw std::invalid_argument("not a #rrggbb colour: " + std::string(hex));
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(1 + 2 * i, 2)), nullptr, 16));
  return out;
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  out += body;
  // The CRC covers the chunk type and data but not the length, as PNG requires.
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string gradient_png(std::size_t width, std::size_t height, std::string_view top, std::string_view bottom) {
  const auto a = rgb(top);
  const auto b = rgb(bottom);
  std::string rows;
  for (std::size_t y = 0; y < height; ++y) {
    rows += '\0';  // no filter
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < 3; ++c) {
        // This is a linear blend, with row 0 the top colour and row height-1 the bottom one; for
        // example, height 3 from 0 to 255 gives 127 in the middle row. The divisor is held at 1
        // for a single row to avoid dividing by zero, and that row is the top colour.
        const std::size_t mixed = (a[c] * (height - 1 - y) + b[c] * y) / (height > 1 ? height - 1 : 1);
        rows += static_cast<char>(mixed);
      }
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
               static_cast<uLong>(rows.size())) != Z_OK) {
    throw std::runtime_error("zlib could not compress the picture");
  }
  // compress lowers packed_size from the compressBound worst case to the real length, so the spare
  // bytes are cut off.
  packed.resize(packed_size);

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits per channel, RGB, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace tess::fake
