/*
 * Turns 4-byte pixels into the bytes of a PNG or BMP file in memory and then writes them out. The
 * file name steers the path: its length is checked first, and its ending picks the encoder.
 * write_screenshot checks, encodes and writes in that order, so a picture that cannot be encoded
 * leaves the target file untouched. save_present applies the same name check but only hands on a
 * request, so its true result means asked for, not written.
 */
#include "port/screenshots.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "nimbus/io.h"
#include "port/window_shot.h"

namespace port::capture {
namespace {

constexpr std::uint32_t kFormatRGBA8 = 0x12;
constexpr std::uint32_t kFormatRGBA8Srgb = 0x13;
constexpr std::uint32_t kFormatBGRA8 = 0x17;
constexpr std::uint32_t kFormatBGRA8Srgb = 0x18;
constexpr std::uint32_t kMaxSide = 16384;

// Most significant byte first, as PNG requires: 800 (0x320) becomes 00 00 03 20.
void put_be32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length covers the data alone, while the checksum covers type and data, which is why start is
// taken after the length is written. An empty chunk such as IEND still gets length 0 and a
// checksum of its type.
void put_chunk(std::string& out, const char type[4], const std::string& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  put_be32(out, static_cast<std::uint32_t>(crc));
}

bool ends_with_png(const std::string& file) {
  if (file.size() < 4) return false;
  // Setting bit 0x20 lowers a letter, so .PNG and .Png match as well.
  const char* tail = file.c_str() + file.size() - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'g';
}

}  // namespace

bool screenshot_name_fits(const char* file) {
  const std::size_t length = file != nullptr ? std::strlen(file) : 0;
  if (length == 0) {
    std::fprintf(stderr, "[port] screenshot: no file name\n");
    return false;
  }
  if (length > kMaxScreenshotName) {
    std::fprintf(stderr, "[port] screenshot %.40s...: name longer than %zu characters, not saved\n", file,
                 kMaxScreenshotName);
    return false;
  }
  return true;
}

bool encode_png(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_row,
                std::uint32_t format, std::string& out) {
  out.clear();
  const bool bgra = format == kFormatBGRA8 || format == kFormatBGRA8Srgb;
  const bool rgba = format == kFormatRGBA8 || format == kFormatRGBA8Srgb;
  // The side limit keeps 32-bit sizes in range: width * 4 is at most 65536, and the unpacked
  // picture stays near 805 million bytes.
  if ((!bgra && !rgba) || pixels == nullptr || width == 0 || height == 0 || width > kMaxSide ||
      height > kMaxSide || bytes_per_row < width * 4) {
    return false;
  }
  // Each row: filter byte 0, then R, G, B.
  const std::size_t row = 1 + static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> raw(row * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Steps by bytes_per_row, which may exceed width * 4, so padding at the end of a source row is
    // skipped. The fourth byte of each pixel, alpha, is dropped.
    const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * bytes_per_row;
    std::uint8_t* target = raw.data() + y * row;
    *target++ = 0;
    for (std::uint32_t x = 0; x < width; ++x, source += 4) {
      *target++ = bgra ? source[2] : source[0];
      *target++ = source[1];
      *target++ = bgra ? source[0] : source[2];
    }
  }
  // compressBound gives the worst case for this input, so the buffer is large enough; compress2
  // then stores the real size, to which the string is cut below.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                6) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);
  out.append("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_be32(header, width);
  put_be32(header, height);
  header += '\x08';  // bits per channel
  header += '\x02';  // colour type RGB
  header.append(3, '\0');  // deflate, adaptive filters, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", std::string());
  return true;
}

bool encode_screenshot(const std::string& file, const std::uint8_t* pixels, std::uint32_t width,
                       std::uint32_t height, std::uint32_t bytes_per_row, std::uint32_t format, std::string& out) {
  if (ends_with_png(file)) return encode_png(pixels, width, height, bytes_per_row, format, out);
  return pixels != nullptr && port::bmp_from_pixels(pixels, width, height, bytes_per_row, format, out);
}

bool write_screenshot(const char* file, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t bytes_per_row, std::uint32_t format, const char* note) {
  if (!screenshot_name_fits(file)) return false;
  std::string bytes;
  if (!encode_screenshot(file, pixels, width, height, bytes_per_row, format, bytes)) {
    std::fprintf(stderr, "[port] screenshot %s: pixel format %u at %ux%u cannot be saved\n", file, format, width,
                 height);
    return false;
  }
  if (!ends_with_png(file)) {
    // A frame-buffer screenshot's header carries the image size: height x padded row.
    const auto image = static_cast<std::uint32_t>(bytes.size() - 54);
    for (int i = 0; i < 4; ++i) bytes[34 + i] = static_cast<char>((image >> (8 * i)) & 0xFF);
  }
  if (!nimbus::io::write_file_atomic(nimbus::io::path_from_utf8(file),
                                     {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
    std::fprintf(stderr, "[port] screenshot %s: cannot open\n", file);
    return false;
  }
  std::fprintf(stderr, "[port] screenshot %s: saved (%ux%u, %s)\n", file, width, height, note);
  return true;
}

}  // namespace port::capture

namespace port::screenshot {

// The next presented picture, saved once the graphics layer has read it back.
bool save_present(const char* file) {
  if (!capture::screenshot_name_fits(file)) return false;
  port::request_window_screenshot(file);
  return true;
}

}  // namespace port::screenshot
