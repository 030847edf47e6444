/*
 * Turns copied frame-buffer texels into tiled console memory and tracks, per destination address,
 * whether that memory still holds what was written. note_copy opens or refreshes a record, store
 * checks a result against it, writes the blocks and keeps a hash of them, and take_overwrites
 * later compares that hash with memory to notice CPU writes. Request numbers order results against
 * each other and against overwrites, while copy frames decide when a result is too old and when
 * expire drops a record. CopyBook takes no lock, so its calls must not overlap.
 */
#include "port/efb_copies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace port::efb {
namespace {

constexpr std::uint64_t kHashStart = 0xCBF29CE484222325ull;
constexpr std::uint64_t kHashPrime = 0x100000001B3ull;

// Video-range brightness: black gives 16 and white (56100 + 128 >> 8) + 16 = 235, so it never
// reaches 0 or 255.
std::uint8_t luma(const std::uint8_t* t) {
  return static_cast<std::uint8_t>(((t[0] * 66 + t[1] * 129 + t[2] * 25 + 128) >> 8) + 16);
}

// High byte first, whatever the host's byte order.
void put16(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 8);
  out[1] = static_cast<std::uint8_t>(v);
}

// The bytes one texel takes in a block of a format with 8- or 16-bit texels.
void encode_texel(std::uint32_t format, const std::uint8_t* t, std::uint8_t* out) {
  const std::uint32_t r = t[0], g = t[1], b = t[2], a = t[3];
  switch (format) {
    case 0x01: out[0] = luma(t); return;
    // Alpha in the high nibble, brightness in the low: alpha 0xC8 and luma 0xEB give 0xCE.
    case 0x02: out[0] = static_cast<std::uint8_t>((a & 0xF0) | (luma(t) >> 4)); return;
    case 0x03: out[0] = static_cast<std::uint8_t>(a); out[1] = luma(t); return;
    case 0x04: put16(out, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); return;
    case 0x05:
      // Alpha whose top three bits are all set counts as opaque: the top bit marks it and each
      // colour gets 5 bits. Otherwise that bit stays clear, with 3 bits of alpha and 4 per colour;
      // alpha 0x80 gives 0x4000 plus colour.
      if (a >= 0xE0) {
        put16(out, 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      } else {
        put16(out, ((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      }
      return;
    case 0x11:
    case 0x28: out[0] = static_cast<std::uint8_t>(r); return;
    // For depth results red is the top depth byte and green the next, so this keeps the upper 16
    // bits, high byte first.
    case 0x13:
    case 0x2B: out[0] = static_cast<std::uint8_t>(r); out[1] = static_cast<std::uint8_t>(g); return;
    case 0x22: out[0] = static_cast<std::uint8_t>((a & 0xF0) | (r >> 4)); return;
    case 0x23: out[0] = static_cast<std::uint8_t>(a); out[1] = static_cast<std::uint8_t>(r); return;
    case 0x27: out[0] = static_cast<std::uint8_t>(a); return;
    case 0x29: out[0] = static_cast<std::uint8_t>(g); return;
    case 0x2A: out[0] = static_cast<std::uint8_t>(b); return;
    case 0x2C: out[0] = static_cast<std::uint8_t>(g); out[1] = static_cast<std::uint8_t>(b); return;
    // Formats not listed get two zero bytes, matching the two bytes per texel that tile_layout's
    // default implies.
    default: out[0] = 0; out[1] = 0; return;
  }
}

bool is_nibble_format(std::uint32_t format) { return format == 0x00 || format == 0x20; }
bool is_pair_block_format(std::uint32_t format) { return format == 0x06 || format == 0x16; }

}  // namespace

int copy_readback_mode(const char* value) {
  if (value == nullptr) return 1;
  if (std::strcmp(value, "all") == 0) return 2;
  // Only the word "all" selects mode 2; the string "2" gives 1, and other text that does not start
  // with a number gives 0.
  return std::strtol(value, nullptr, 10) != 0 ? 1 : 0;
}

bool wants_copy_readback(int mode, std::uint32_t format) {
  if (is_depth_copy_format(format)) {
    return (mode == 1 || mode == 2) && (format == 0x11 || format == 0x13 || format == 0x16);
  }
  // Mode 1 reads back a single colour format; depth formats were settled above and are treated
  // alike in modes 1 and 2.
  return mode == 2 || (mode == 1 && format == 0x28);
}

TileLayout tile_layout(std::uint32_t format) {
  switch (format) {
    case 0x00:
    case 0x20: return {8, 8, 32};
    case 0x01:
    case 0x02:
    case 0x11:
    case 0x22:
    case 0x27:
    case 0x28:
    case 0x29:
    case 0x2A: return {8, 4, 32};
    case 0x06:
    case 0x16: return {4, 4, 64};
    default: return {4, 4, 32};
  }
}

// Rounds both sides up to whole blocks: 10 x 5 in format 0x01 (8 x 4 blocks of 32 bytes) takes 2 *
// 2 * 32 = 128 bytes.
std::uint32_t tiled_size(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  const TileLayout t = tile_layout(format);
  return (height + t.height - 1) / t.height * ((width + t.width - 1) / t.width) * t.bytes;
}

void write_tiled(std::uint32_t format, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                 std::uint8_t* out) {
  const TileLayout t = tile_layout(format);
  // Used only by the encode_texel branch, where it comes to 1 or 2; the other two branches work
  // out their own offsets.
  const std::uint32_t perTexel = is_pair_block_format(format) ? 4 : is_nibble_format(format) ? 0 : t.bytes / (t.width * t.height);
  for (std::uint32_t by = 0; by < height; by += t.height) {
    for (std::uint32_t bx = 0; bx < width; bx += t.width) {
      // Needed before the loops: nibbles are merged in with OR, and texels beyond the image edge
      // are skipped, not written.
      std::memset(out, 0, t.bytes);
      for (std::uint32_t y = 0; y < t.height; ++y) {
        for (std::uint32_t x = 0; x < t.width; ++x) {
          if (bx + x >= width || by + y >= height) continue;
          const std::uint8_t* texel = rgba + (std::size_t{by + y} * width + bx + x) * 4;
          const std::uint32_t i = y * t.width + x;
          if (is_nibble_format(format)) {
            const std::uint8_t v = format == 0x00 ? luma(texel) >> 4 : texel[0] >> 4;
            // Two texels share a byte, the even one in the high nibble.
            out[i / 2] |= static_cast<std::uint8_t>((i % 2 == 0) ? v << 4 : v);
          } else if (is_pair_block_format(format)) {
            // A 64-byte block is two halves: alpha and red pairs first, green and blue pairs 32
            // bytes on. Texel 5 fills bytes 10, 11, 42 and 43.
            out[i * 2] = texel[3];
            out[i * 2 + 1] = texel[0];
            out[32 + i * 2] = texel[1];
            out[32 + i * 2 + 1] = texel[2];
          } else {
            encode_texel(format, texel, out + i * perTexel);
          }
        }
      }
      out += t.bytes;
    }
  }
}

// Depth arrives low byte first: 0x123456 is 56 34 12 and becomes 12 34 56 FF. A second pass would
// swap it back, so each result is converted once.
void depth_texels_to_rgba(std::uint8_t* texels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, texels += 4) {
    std::swap(texels[0], texels[2]);
    texels[3] = 0xFF;
  }
}

std::uint64_t destination_hash(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t h = kHashStart;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    // Built byte by byte, so the hash is the same on any host and needs no alignment. For 20 bytes
    // the loop takes two words and leaves four single bytes.
    for (int k = 7; k >= 0; --k) word = word << 8 | bytes[i + k];
    h = (h ^ word) * kHashPrime;
  }
  for (; i < size; ++i) h = (h ^ bytes[i]) * kHashPrime;
  return h;
}

// Both logical and destination sizes are divisors and must not be zero.
CopySampling copy_sampling(std::uint32_t snapshotWidth, std::uint32_t snapshotHeight, std::uint32_t logicalWidth,
                           std::uint32_t logicalHeight, const CopyRect& source, std::uint32_t destWidth,
                           std::uint32_t destHeight, bool depth) {
  const float sx = static_cast<float>(snapshotWidth) / static_cast<float>(logicalWidth);
  const float sy = static_cast<float>(snapshotHeight) / static_cast<float>(logicalHeight);
  CopySampling s;
  s.originX = static_cast<float>(source.left) * sx;
  s.originY = static_cast<float>(source.top) * sy;
  // Example: a 1280-wide snapshot of a 640-wide logical screen, copied from 640 to 320 texels,
  // steps 640 * 2 / 320 = 4 and so averages 4 taps per axis.
  s.stepX = static_cast<float>(source.width) * sx / static_cast<float>(destWidth);
  s.stepY = static_cast<float>(source.height) * sy / static_cast<float>(destHeight);
  const float larger = std::max(s.stepX, s.stepY);
  // Depth takes one tap because averaging would invent depths that no surface has. An unscaled
  // copy also takes one, even from an enlarged snapshot.
  if (depth || (source.width == destWidth && source.height == destHeight) || larger <= 1.0f) {
    s.taps = 1;
  } else if (larger >= 8.0f) {
    s.taps = 8;
  } else {
    s.taps = static_cast<std::uint32_t>(std::ceil(larger));
  }
  return s;
}

const CopyRecord& CopyBook::note_copy(std::uintptr_t destination, std::uint32_t frame, std::uint64_t requestCounter) {
  auto [it, fresh] = mRecords.try_emplace(destination);
  if (fresh) {
    it->second.destination = destination;
    // Set only for a new record, so results requested before it existed are refused; an existing
    // record keeps its stored hash and limits.
    it->second.resetId = requestCounter;
  }
  it->second.lastCopyFrame = frame;
  return it->second;
}

std::vector<std::uintptr_t> CopyBook::take_overwrites(const MemoryView& memory, std::uint64_t requestCounter) {
  std::vector<std::uintptr_t> rewritten;
  for (auto& [destination, record] : mRecords) {
    // Nothing stored means no hash to compare with.
    if (record.storedRequest == 0 || record.storedSize == 0) continue;
    const std::uint8_t* bytes = memory(destination, record.storedSize);
    // Memory that is no longer mapped counts as rewritten too.
    if (bytes != nullptr && destination_hash(bytes, record.storedSize) == record.storedHash) continue;
    rewritten.push_back(destination);
    record.storedRequest = 0;
    record.storedSize = 0;
    // Results already on their way were requested before this point; storing them would wipe out
    // what the CPU wrote.
    record.resetId = requestCounter;
  }
  return rewritten;
}

StoreOutcome CopyBook::store(CopyResult& result, std::uint32_t frame, const MemoryView& memory, StoreInfo& info) {
  info = StoreInfo{};
  const std::size_t texels = std::size_t{result.width} * result.height;
  const bool depth = is_depth_copy_format(result.format);
  if (depth) {
    for (std::size_t i = 0; i < std::min(texels, result.texels.size() / 4); ++i) {
      const std::uint8_t* t = &result.texels[i * 4];
      const std::uint32_t z = t[0] | t[1] << 8 | t[2] << 16;
      // The first texel sets the minimum, since the field's initial 0 would otherwise always win.
      info.depthMin = i == 0 ? z : std::min(info.depthMin, z);
      info.depthMax = std::max(info.depthMax, z);
    }
    // Done before any check, so the caller's texels are in colour form even when the result is
    // dropped.
    depth_texels_to_rgba(result.texels.data(), std::min(texels, result.texels.size() / 4));
  }
  const auto it = mRecords.find(result.destination);
  if (it == mRecords.end() || texels == 0) return StoreOutcome::Dropped;
  CopyRecord& record = it->second;
  // With the last copy at frame 9, a result at frame 12 is 3 frames late and dropped, unless
  // heldFrames is at least 1. Request numbers must rise strictly, so an older result cannot
  // replace a newer one.
  if (frame - record.lastCopyFrame > kStoreWindow + result.heldFrames || result.requestId <= record.storedRequest ||
      result.requestId <= record.resetId || result.texels.size() < texels * 4) {
    return StoreOutcome::Dropped;
  }
  info.size = tiled_size(result.format, result.width, result.height);
  std::uint8_t* out = memory(result.destination, info.size);
  if (out == nullptr) return StoreOutcome::Dropped;
  for (std::size_t i = 0; i < texels; ++i) {
    const std::uint8_t* t = &result.texels[i * 4];
    // Alpha is ignored, so an opaque black image counts as empty.
    if (t[0] != 0 || t[1] != 0 || t[2] != 0) info.hasContent = true;
    if (t[0] != 0) ++info.redTexels;
  }
  // Also true again after take_overwrites has cleared the record, not just for a new destination.
  if (record.storedRequest == 0) {
    info.firstStore = true;
    info.memoryNonZero = static_cast<std::uint32_t>(std::count_if(out, out + info.size, [](std::uint8_t b) { return b != 0; }));
    // The record stays without a stored result, so the next one is tested the same way.
    if (!info.hasContent && info.memoryNonZero > 0) return StoreOutcome::KeptMemory;
  }
  write_tiled(result.format, result.width, result.height, result.texels.data(), out);
  record.storedRequest = result.requestId;
  record.storedSize = info.size;
  // Hashes the tiled bytes as they lie in memory, since those are what take_overwrites will read.
  record.storedHash = info.hash = destination_hash(out, info.size);
  return StoreOutcome::Stored;
}

void CopyBook::expire(std::uint32_t frame) {
  // Last copied at frame 20, a record survives frame 28 and goes at 29. Later results for it are
  // then dropped until note_copy opens a new one.
  std::erase_if(mRecords, [frame](const auto& entry) { return frame - entry.second.lastCopyFrame >= kForgetAfter; });
}

// The pointer is good until expire or clear removes the record; adding other destinations does not
// move it.
const CopyRecord* CopyBook::find(std::uintptr_t destination) const {
  const auto it = mRecords.find(destination);
  return it == mRecords.end() ? nullptr : &it->second;
}

}  // namespace port::efb
