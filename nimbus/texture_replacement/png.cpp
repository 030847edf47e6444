// PNG decoding from memory with libpng: the transformations to RGBA8, the recovery point, messages.
#include "nimbus/texture_replacement/png.h"

#include <webgpu/webgpu.h>

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "nimbus/log.h"

namespace nimbus::png {
namespace {

// Decodes a PNG held in memory into one tightly packed RGBA8 block. read wraps the span in a
// Cursor, decode drives libpng, and libpng pulls its bytes through read_from_span, which advances
// the cursor. An error inside libpng jumps back to the setjmp in decode, where all that was
// allocated is released. On success the pixel block passes from DecodeState to Decoded to the
// returned image without a copy.
constexpr Logger kPngLog{"nimbus::gfx::png"};

struct Cursor {
  const uint8_t* start;
  size_t length;
  size_t consumed;
};

// What the decode leaves behind: either pixels (owned, malloc'd) or nothing.
struct Decoded {
  uint8_t* pixels = nullptr;
  uint64_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Everything that lives across the recovery point is plain data reached through `state`, so that a
// jump back to it skips no destructor and loses no update.
struct DecodeState {
  Cursor cursor;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
};

bool decode(DecodeState& state, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    log(kPngLog, LogLevel::Error, "png_create_read_struct failed");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    log(kPngLog, LogLevel::Error, "png_create_info_struct failed");
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Serves each exit after this point, early or late: free accepts null, so it does not matter
  // which of the buffers exist yet.
  const auto release = [&] {
    std::free(state.rows);
    state.rows = nullptr;
    std::free(state.pixels);
    state.pixels = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
  };
  // setjmp returns 0 on the first pass; a later png_error lands here again with a nonzero value.
  // The libpng calls that can fail must therefore come after this line.
  if (setjmp(png_jmpbuf(png)) != 0) {
    log(kPngLog, LogLevel::Error, "libpng encountered an error");
    release();
    return false;
  }
  png_set_read_fn(png, &state.cursor, &read_from_span);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0, compression = 0, filter = 0;
  if (png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, &compression, &filter) == 0) {
    log(kPngLog, LogLevel::Error, "libpng unable to read IHDR");
    release();
    return false;
  }
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Expands palette and low-depth grey images to 8 bits and turns tRNS transparency into alpha.
  // The filler above supplies 0xFF alpha only where an image has none.
  png_set_expand(png);
  png_set_strip_16(png);
  // Interlaced files: png_read_image assembles the passes either way, but warns on stderr for every
  // file unless told before the update.
  png_set_interlace_handling(png);
  // Needed before png_get_rowbytes, which otherwise reports the row size of the file's format and
  // not of the RGBA8 output.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const uint64_t size = uint64_t{height} * rowBytes;
  // A 4x4 image must have rows of 16 bytes and takes 64 in all. At 16384x16384 the size is exactly
  // 1 GiB, which still passes.
  if (rowBytes != size_t{width} * 4 || size == 0 || size > kMaxImageBytes) {
    log(kPngLog, LogLevel::Error, "image of {}x{} takes {} bytes of RGBA8 in rows of {}, more than the {} a replacement may take",
        width, height, size, rowBytes, kMaxImageBytes);
    release();
    return false;
  }
  state.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  state.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
  if (state.rows == nullptr || state.pixels == nullptr) {
    log(kPngLog, LogLevel::Error, "could not allocate {} bytes for a {}x{} image", size, width, height);
    release();
    return false;
  }
  for (png_uint_32 i = 0; i < height; ++i) state.rows[i] = state.pixels + uint64_t{i} * rowBytes;
  png_read_image(png, state.rows);
  // A file cut off after its pixel data still fails here, and the jump frees the pixels because
  // state owns them until the handover below.
  png_read_end(png, nullptr);
  out.pixels = state.pixels;
  out.size = size;
  out.width = width;
  out.height = height;
  state.pixels = nullptr;  // handed over
  release();
  return true;
}

}  // namespace

void read_from_span(png_struct_def* png, uint8_t* destination, size_t length) {
  auto* cursor = static_cast<Cursor*>(png_get_io_ptr(png));
  // consumed never exceeds length, so the subtraction cannot wrap. With 100 bytes and 96 consumed,
  // a request for 8 fails; png_error does not return, so no partial copy happens.
  if (cursor->length - cursor->consumed < length) png_error(png, "unexpected end of data");
  std::memcpy(destination, cursor->start + cursor->consumed, length);
  cursor->consumed += length;
}

std::optional<gfx::TextureImage> read(std::span<const uint8_t> bytes) {
  DecodeState state{{bytes.data(), bytes.size(), 0}};
  Decoded decoded;
  if (!decode(state, decoded)) return std::nullopt;
  gfx::TextureImage image;
  image.format = WGPUTextureFormat_RGBA8Unorm;
  image.width = decoded.width;
  image.height = decoded.height;
  image.mipCount = 1;
  image.data.data = decoded.pixels;
  image.data.size = decoded.size;
  image.data.capacity = decoded.size;
  image.data.owned = true;
  return image;
}

}  // namespace nimbus::png
