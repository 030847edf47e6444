// The in-place byte-order conversion of model and material-table files, and the region swap that
// the animation files share.
#include "Z3D/Z3DSwap.h"

#include <cstring>
#include <initializer_list>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DPort.h"
#include "port/disc/endian.h"

namespace {

// Turns a big-endian model or material-table image into host order in place, by reversing bytes
// whatever the host's own order is. Z3DSwapFileInPlace lists the blocks, SwapBlock picks an item
// table by block tag, Z3DSwapBlockRegions cuts the block at the offsets those items name, and
// SwapRegion reverses the fields that kKinds gives for each region's kind. Offsets and counts are
// read big-endian during the work, so each is swapped only after its last use. The reversed magic
// then makes a second call do nothing.
struct Field {
  std::uint8_t mAt, mCount, mWidth;
};

// One element layout: mFieldCount runs of equal-width values, repeated each mStride bytes. Bytes
// that no run covers keep their order; in kind 9 the runs start at 0, 4, 16 and 24, so bytes 2 and
// 3 of each 64-byte record stay put.
struct Kind {
  std::uint16_t mStride;  // 0: no element swap
  std::uint8_t mFieldCount;
  Field mFields[4];
};

// Element layouts by swap kind (kind 4, the name table, is handled on its own).
constexpr Kind kKinds[21] = {
    {0, 0, {}},                                          // 0 bytes
    {2, 1, {{0, 1, 2}}},                                 // 1 u16 array
    {4, 1, {{0, 1, 4}}},                                 // 2 u32 or f32 array
    {3, 1, {{0, 1, 3}}},                                 // 3 24-bit colours
    {0, 0, {}},                                          // 4 name table
    {0, 0, {}},                                          // 5 image headers, swapped with the block
    {16, 1, {{0, 3, 4}}},                                // 6 vertex format records
    {40, 2, {{2, 5, 2}, {12, 7, 4}}},                    // 7 shape records
    {8, 2, {{0, 2, 2}, {4, 1, 4}}},                      // 8 matrix-group records
    {64, 4, {{0, 1, 2}, {4, 3, 4}, {16, 4, 2}, {24, 10, 4}}},  // 9 joint records
    {332, 2, {{8, 74, 2}, {188, 72, 2}}},                // 10 MAT3 material records
    {312, 2, {{8, 64, 2}, {168, 72, 2}}},                // 11 MAT2 material records
    {312, 3, {{20, 6, 4}, {48, 6, 4}, {76, 6, 4}}},      // 12 MAT3 indirect records
    {52, 2, {{0, 6, 4}, {28, 6, 4}}},                    // 13 lights
    {100, 3, {{4, 5, 4}, {24, 1, 2}, {28, 18, 4}}},      // 14 texture matrices
    {44, 3, {{2, 1, 2}, {4, 4, 4}, {24, 10, 2}}},        // 15 fogs
    {16, 1, {{4, 3, 4}}},                                // 16 NBT scales
    {28, 1, {{0, 12, 2}}},                               // 17 TRK1 entries
    {8, 2, {{0, 2, 2}, {6, 1, 2}}},                      // 18 TPT1 entries
    {8, 2, {{0, 1, 2}, {4, 1, 4}}},                      // 19 vertex-list tables
    {0, 0, {}},                                          // 20 skipped
};

void Swap2(std::uint8_t* p) {
  const std::uint8_t t = p[0];
  p[0] = p[1];
  p[1] = t;
}

// Goes through memcpy because record fields may sit at addresses that are not a multiple of 4.
void Swap4(std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// Swaps the whole elements that fit in `length`; a shorter tail stays as it is. With kind 9, 200
// bytes give three 64-byte records and 8 untouched bytes.
void SwapRegion(std::uint8_t* region, std::uint32_t length, std::uint8_t kind) {
  if (kind == 4) {
    if (length < 4) return;
    // The count is needed in file order, so it is read before the next line reverses it.
    const std::uint16_t count = port::disc::load_be16(region);
    Swap2(region);
    Swap2(region + 2);
    // Entries are 4 bytes after a 4-byte head. A count larger than the region can hold is cut to
    // what fits: 20 bytes hold 4 entries even if the count says 9.
    const std::uint32_t fit = (length - 4) / 4;
    const std::uint32_t n = count < fit ? count : fit;
    for (std::uint32_t e = 0; e < n; ++e) {
      Swap2(region + 4 + 4 * e);
      Swap2(region + 6 + 4 * e);
    }
    return;
  }
  if (kind >= 21) return;
  const Kind& k = kKinds[kind];
  if (k.mStride == 0) return;
  // Plain u16 and u32 arrays, the bulk of vertex data, in one tight loop.
  if (kind == 1 || kind == 2) {
    const std::uint32_t n = length / k.mStride;
    // Access through a u16 or u32 pointer needs an aligned address; other regions take the
    // bytewise branch below, with the same result.
    const bool aligned = reinterpret_cast<std::uintptr_t>(region) % k.mStride == 0;
    if (kind == 1 && aligned) {
      auto* words = reinterpret_cast<std::uint16_t*>(region);
      for (std::uint32_t e = 0; e < n; ++e) words[e] = __builtin_bswap16(words[e]);
    } else if (kind == 2 && aligned) {
      auto* words = reinterpret_cast<std::uint32_t*>(region);
      for (std::uint32_t e = 0; e < n; ++e) words[e] = __builtin_bswap32(words[e]);
    } else {
      for (std::uint32_t e = 0; e < n; ++e) kind == 1 ? Swap2(region + 2 * e) : Swap4(region + 4 * e);
    }
    return;
  }
  const std::uint32_t elements = length / k.mStride;
  for (std::uint32_t e = 0; e < elements; ++e) {
    std::uint8_t* element = region + e * k.mStride;
    for (std::uint32_t f = 0; f < k.mFieldCount; ++f) {
      const Field& field = k.mFields[f];
      for (std::uint32_t i = 0; i < field.mCount; ++i) {
        std::uint8_t* p = element + field.mAt + i * field.mWidth;
        if (field.mWidth == 4) {
          Swap4(p);
        } else if (field.mWidth == 2) {
          Swap2(p);
        } else {
          // Width 3: exchanging the outer bytes reverses the value, and the middle one stays.
          const std::uint8_t t = p[0];
          p[0] = p[2];
          p[2] = t;
        }
      }
    }
  }
}

constexpr Z3DSwapItem kInf1[] = {{0x14, 1}};
// Kind 0 items are listed although their bytes need no swap: their offsets mark where the region
// before them ends.
constexpr Z3DSwapItem kEvp1[] = {{0x0C, 0}, {0x10, 1}, {0x14, 2}, {0x18, 2}};
constexpr Z3DSwapItem kDrw1[] = {{0x0C, 0}, {0x10, 1}};
constexpr Z3DSwapItem kJnt1[] = {{0x0C, 9}, {0x10, 1}, {0x14, 4}};
constexpr Z3DSwapItem kShp1[] = {{0x0C, 7}, {0x10, 1}, {0x14, 4}, {0x18, 2},
                                 {0x1C, 1}, {0x20, 0}, {0x24, 8}, {0x28, 2}};
// Kind 5 has stride 0, so the headers that SwapTextureBlock has already converted are not reversed
// a second time.
constexpr Z3DSwapItem kTex1[] = {{0x0C, 5}, {0x10, 4}};
constexpr Z3DSwapItem kMat2[] = {{0x0C, 11}, {0x10, 1}, {0x14, 4}, {0x18, 2}, {0x1C, 0}, {0x20, 0}, {0x24, 0},
                                 {0x28, 0},  {0x2C, 0}, {0x30, 0}, {0x34, 14}, {0x38, 14}, {0x3C, 1}, {0x40, 0},
                                 {0x44, 1},  {0x48, 0}, {0x4C, 0}, {0x50, 0}, {0x54, 0}, {0x58, 0}, {0x5C, 15},
                                 {0x60, 0},  {0x64, 0}, {0x68, 0}, {0x6C, 0}, {0x70, 0}, {0x74, 16}};
// SwapBlock changes the entry at index 3 (field 0x18) by position, so that entry must keep its
// place. Order matters elsewhere too: of items sharing an offset, the last one's kind is used.
constexpr Z3DSwapItem kMat3[] = {{0x0C, 10}, {0x10, 1}, {0x14, 4}, {0x18, 12}, {0x1C, 2}, {0x20, 0}, {0x24, 0},
                                 {0x28, 0},  {0x2C, 0}, {0x30, 13}, {0x34, 0}, {0x38, 0}, {0x3C, 0}, {0x40, 14},
                                 {0x44, 14}, {0x48, 1}, {0x4C, 0}, {0x50, 1}, {0x54, 0}, {0x58, 0}, {0x5C, 0},
                                 {0x60, 0},  {0x64, 0}, {0x68, 15}, {0x6C, 0}, {0x70, 0}, {0x74, 0}, {0x78, 0},
                                 {0x7C, 0},  {0x80, 16}};

template <std::size_t N>
void SwapItems(std::uint8_t* block, std::uint32_t size, const Z3DSwapItem (&items)[N]) {
  Z3DSwapBlockRegions(block, size, items, N);
}

// The kinds of VTX1's arrays from its vertex format list (read big-endian).
void SwapVertexBlock(std::uint8_t* block, std::uint32_t size) {
  // Item 0 is the format list itself; items 1 to 13 are the array offsets at 0x0C to 0x3C. Arrays
  // the list doesn't mention keep kind 0, so they still bound their neighbours but are not
  // swapped.
  Z3DSwapItem items[14] = {{0x08, 6}};
  for (std::uint32_t n = 0; n < 13; ++n) items[1 + n] = {static_cast<std::uint16_t>(0x0C + 4 * n), 0};
  const std::uint32_t list = size >= 0x0C ? port::disc::load_be32(block + 0x08) : 0;
  // Testing `list <= size` first keeps the subtraction from wrapping, and 16 bytes left over make
  // `size - 16` in the loop valid.
  if (list != 0 && list <= size && size - list >= 16) {
    for (std::uint32_t at = list; at <= size - 16; at += 16) {
      const std::uint32_t attr = port::disc::load_be32(block + at);
      if (attr == 0xFF) break;
      const std::uint32_t type = port::disc::load_be32(block + at + 8);
      std::uint32_t item;
      if (attr == 9) {
        item = 0x0C;
      } else if (attr == 10) {
        item = 0x10;
      } else if (attr == 0x19) {
        item = 0x14;
      } else if (attr == 11 || attr == 12) {
        item = 0x18 + 4 * (attr - 11);
      } else if (attr >= 13 && attr <= 20) {
        item = 0x20 + 4 * (attr - 13);
      } else {
        continue;
      }
      std::uint8_t kind;
      // Colour arrays read the type code differently from the others: type 4 means 3-byte elements
      // here, but 4-byte ones in the branch below.
      if (attr == 11 || attr == 12) {
        kind = type == 0 || type == 3 ? 1 : type == 4 ? 3 : 0;
      } else {
        kind = type == 2 || type == 3 ? 1 : type == 4 ? 2 : 0;
      }
      // Maps the header field back to its item: attribute 15 gives field 0x28, hence index 1 +
      // 0x1C / 4 = 8. If an attribute is listed twice, the later record decides.
      items[1 + (item - 0x0C) / 4].mKind = kind;
    }
  }
  Z3DSwapBlockRegions(block, size, items, 14);
}

void SwapTextureBlock(std::uint8_t* block, std::uint32_t size) {
  if (size >= 0x10) {
    const std::uint32_t count = port::disc::load_be16(block + 0x08);
    const std::uint32_t headers = port::disc::load_be32(block + 0x0C);
    for (std::uint32_t i = 0; i < count && headers != 0; ++i) {
      // 64-bit arithmetic, so a huge header offset cannot wrap round and pass the size test.
      const std::uint64_t at = std::uint64_t{headers} + 32ull * i;
      if (at + 32 > size) break;
      Z3DSwapImageHeader(block + at);
    }
  }
  // Must follow the loop, which needs the offset at 0x0C still big-endian.
  SwapItems(block, size, kTex1);
}

void SwapBlock(std::uint8_t* block, std::uint32_t size) {
  switch (port::disc::load_be32(block)) {
    case Z3DTag("INF1"):
      SwapItems(block, size, kInf1);
      Z3DSwap16At(block, size, 0x08);
      Z3DSwap32At(block, size, 0x0C);
      Z3DSwap32At(block, size, 0x10);
      break;
    case Z3DTag("VTX1"):
      SwapVertexBlock(block, size);
      break;
    case Z3DTag("EVP1"):
      SwapItems(block, size, kEvp1);
      Z3DSwap16At(block, size, 0x08);
      break;
    case Z3DTag("DRW1"):
      SwapItems(block, size, kDrw1);
      Z3DSwap16At(block, size, 0x08);
      break;
    case Z3DTag("JNT1"):
      SwapItems(block, size, kJnt1);
      Z3DSwap16At(block, size, 0x08);
      break;
    case Z3DTag("SHP1"):
      SwapItems(block, size, kShp1);
      Z3DSwap16At(block, size, 0x08);
      break;
    case Z3DTag("MAT2"):
      SwapItems(block, size, kMat2);
      Z3DSwap16At(block, size, 0x08);
      break;
    case Z3DTag("MAT3"): {
      Z3DSwapItem items[sizeof kMat3 / sizeof kMat3[0]];
      // A local copy, since the shared table is constant and the change below holds for this block
      // only.
      std::memcpy(items, kMat3, sizeof items);
      // Indirect records are present only 5 or more bytes past the name table (unsigned).
      const std::uint32_t names = size >= 0x18 ? port::disc::load_be32(block + 0x14) : 0;
      const std::uint32_t indirect = size >= 0x1C ? port::disc::load_be32(block + 0x18) : 0;
      // A skipped item no longer bounds other regions either. With names at 0x100 and this offset
      // at 0x104, the name table would otherwise be cut to 4 bytes and its entries left unswapped.
      // An offset below the names wraps to a large difference and counts as present.
      if (indirect == 0 || indirect - names <= 4) items[3].mKind = kZ3DSwapSkip;
      Z3DSwapBlockRegions(block, size, items, sizeof items / sizeof items[0]);
      Z3DSwap16At(block, size, 0x08);
      break;
    }
    case Z3DTag("TEX1"):
      SwapTextureBlock(block, size);
      Z3DSwap16At(block, size, 0x08);
      break;
    default:
      break;
  }
  // Done for unknown tags as well, so that Z3DListBlocks can later walk every listed block in host
  // order. Both words fit, because a listed block has at least 8 bytes.
  Swap4(block);
  Swap4(block + 4);
}

}  // namespace

// The caller must guarantee 32 bytes. A second call on the same header would undo the swaps.
void Z3DSwapImageHeader(std::uint8_t* h) {
  for (std::uint32_t f : {0x02u, 0x04u, 0x0Au, 0x1Au}) Swap2(h + f);
  for (std::uint32_t f : {0x0Cu, 0x1Cu}) Swap4(h + f);
  h[0x19] = 'Z';
}

std::uint16_t Z3DRead16(const void* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

std::uint32_t Z3DRead32(const void* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Z3DSwap16At(std::uint8_t* block, std::uint32_t size, std::uint32_t at) {
  // Subtracting after the comparison avoids the overflow that `at + 2` could have; with size 9 and
  // at 8, one byte is left and nothing happens.
  if (at <= size && size - at >= 2) Swap2(block + at);
}

void Z3DSwap32At(std::uint8_t* block, std::uint32_t size, std::uint32_t at) {
  if (at <= size && size - at >= 4) Swap4(block + at);
}

// `bigEndian` must match the image's present state: true before conversion, false after it.
std::uint32_t Z3DFileExtent(const void* image, std::uint32_t length, bool bigEndian) {
  if (image == nullptr || length < 0x20) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  const std::uint32_t declared = bigEndian ? port::disc::load_be32(bytes + 8) : Z3DRead32(bytes + 8);
  return declared < length ? declared : length;
}

// `out` needs room for `limit` entries. At the top of each pass at least 8 bytes remain from
// `offset`, so the size word can be read.
std::uint32_t Z3DListBlocks(const void* image, std::uint32_t fileSize, bool bigEndian, std::uint32_t limit,
                            Z3DFileBlock* out) {
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  if (bytes == nullptr || fileSize < 40) return 0;
  const std::uint32_t count = bigEndian ? port::disc::load_be32(bytes + 0x0C) : Z3DRead32(bytes + 0x0C);
  std::uint32_t listed = 0;
  std::uint32_t offset = 0x20;
  while (listed < count && listed < limit) {
    const std::uint32_t rest = fileSize - offset;
    const std::uint32_t declared = bigEndian ? port::disc::load_be32(bytes + offset + 4) : Z3DRead32(bytes + offset + 4);
    if (declared < 8 || declared > rest) {
      out[listed++] = {offset, rest};
      break;
    }
    out[listed++] = {offset, declared};
    // With a file of 100 bytes, a 64-byte block at 32 ends at 96; no header fits in the last 4
    // bytes, so the walk stops. The sum is 64-bit because adding 8 could overflow.
    if (std::uint64_t{offset} + declared + 8 > fileSize) break;
    offset += declared;
  }
  return listed;
}

void Z3DSwapBlockRegions(std::uint8_t* block, std::uint32_t size, const Z3DSwapItem* items, std::uint32_t count) {
  // An item whose offset field does not lie inside the block counts as absent and stays as it is.
  const auto fieldInside = [&](const Z3DSwapItem& item) { return item.mField <= size && size - item.mField >= 4; };
  // Gives 0 for an absent item, and 0 neither starts nor ends a region. It rereads the field on
  // every call, so the fields must stay big-endian until the final loop.
  const auto offsetOf = [&](const Z3DSwapItem& item) -> std::uint32_t {
    if (item.mKind == kZ3DSwapSkip || !fieldInside(item)) return 0;
    return port::disc::load_be32(block + item.mField);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t start = offsetOf(items[i]);
    if (start == 0 || start >= size) continue;
    bool seen = false;
    // An earlier item with this offset has already had the region swapped; doing it again would
    // restore file order.
    for (std::uint32_t j = 0; j < i && !seen; ++j) seen = offsetOf(items[j]) == start;
    if (seen) continue;
    std::uint32_t end = size;
    std::uint8_t kind = items[i].mKind;
    // Finds the nearest higher offset and the last kind at this one. In a block of 0x80 bytes with
    // offsets 0x20, 0x40 and 0x40, the first region is 0x20 to 0x40, and the second runs to 0x80
    // with the third item's kind.
    for (std::uint32_t j = 0; j < count; ++j) {
      const std::uint32_t other = offsetOf(items[j]);
      if (other > start && other < end) end = other;
      if (j > i && other == start) kind = items[j].mKind;
    }
    SwapRegion(block + start, end - start, kind);
  }
  // Skipped items have their offset field converted too.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (fieldInside(items[i])) Swap4(block + items[i].mField);
  }
}

void Z3DSwapFileInPlace(void* image, std::uint32_t length) {
  auto* bytes = static_cast<std::uint8_t*>(image);
  if (bytes == nullptr || length < 0x20 || std::memcmp(bytes, "Z3D2", 4) != 0) return;
  const Z3DPortHooks& port = Z3DPort();
  // Asked once, so that the start time and the final report always go together.
  const bool profiling = port.profilerOn();
  const std::uint64_t begin = profiling ? port.profilerNow() : 0;

  const std::uint32_t fileSize = Z3DFileExtent(bytes, length, true);
  Z3DFileBlock blocks[kZ3DModelBlockLimit];
  // All blocks are listed before any is changed, since the walk reads their sizes big-endian.
  const std::uint32_t n = Z3DListBlocks(bytes, fileSize, true, kZ3DModelBlockLimit, blocks);
  for (std::uint32_t b = 0; b < n; ++b) SwapBlock(bytes + blocks[b].mOffset, blocks[b].mSize);
  // Comes last because the size at 0x08 and the count at 0x0C were read in file order above.
  for (std::uint32_t at : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x1Cu}) Swap4(bytes + at);

  if (profiling) port.profilerAdd(kZ3DProfileSwap, port.profilerNow() - begin);
}
