// Field tables: the image is checked whole before a byte of it changes, so a bad file is refused
// intact and every later lookup can trust the header it was checked against.
#include "Strategic/FieldTable.h"
#include "port/disc/endian.h"

#include <bitset>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kFieldHeaderSize = 0x10;
constexpr std::uint32_t kDescriptorSize = 12;
constexpr std::uint32_t kHashModulus = 33554393u;
// A raw field-count word at or above this (read in host order) is still in disc order.
constexpr std::uint32_t kConvertedBelow = 0x10000;

std::uint32_t load32(const std::uint8_t* p, bool disc) {
  if (disc) return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint16_t load16(const std::uint8_t* p, bool disc) {
  if (disc) return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Bytes a field type converts: 32-bit types 0, 2, 3, 6; 16-bit type 4; bytes 1 and 5 and types
// above 6 are not touched.
std::uint32_t convertedWidth(std::uint8_t type) {
  switch (type) {
    case 0: case 2: case 3: case 6: return 4;
    case 4: return 2;
    default: return 0;
  }
}

// Bytes a field occupies at least in every entry: its converted width, one byte for the byte and
// in-row string types; nothing for the unknown types, which nothing reads.
std::uint32_t occupiedWidth(std::uint8_t type) {
  if (type == 1 || type == 5) return 1;
  return convertedWidth(type);
}

struct Header {
  std::int32_t entries, fields, first, entrySize;
};

Header readHeader(const std::uint8_t* data, bool disc) {
  return {static_cast<std::int32_t>(load32(data, disc)), static_cast<std::int32_t>(load32(data + 4, disc)),
          static_cast<std::int32_t>(load32(data + 8, disc)), static_cast<std::int32_t>(load32(data + 12, disc))};
}

// True when every descriptor and every field the conversion touches lies inside the image and
// entries do not overlap (an overlap would swap a word twice).
bool checkImage(const std::uint8_t* data, std::uint32_t size, bool disc) {
  const Header h = readHeader(data, disc);
  // Once converted, such a count would still read as disc order: a second attach would swap the
  // header back (or refuse what the first accepted).
  if (disc && static_cast<std::uint32_t>(h.fields) >= kConvertedBelow) {
    std::printf("field table: a field count of %d cannot be told from a converted table's\n", h.fields);
    return false;
  }
  if (h.fields <= 0) return true;
  const std::int64_t descriptorsEnd = kFieldHeaderSize + std::int64_t{kDescriptorSize} * h.fields;
  if (descriptorsEnd > size) {
    std::printf("field table: %d field descriptors end at byte %lld, past the end of the %u-byte file\n", h.fields,
                static_cast<long long>(descriptorsEnd), size);
    return false;
  }
  if (h.entries <= 0) return true;
  std::uint32_t fieldsEnd = 0;
  for (std::int32_t f = 0; f < h.fields; ++f) {
    const std::uint8_t* d = data + kFieldHeaderSize + kDescriptorSize * static_cast<std::uint32_t>(f);
    const std::uint32_t width = occupiedWidth(d[11]);
    if (width != 0 && load16(d + 8, disc) + width > fieldsEnd) fieldsEnd = load16(d + 8, disc) + width;
  }
  if (fieldsEnd == 0) return true;
  // Entries over the header or the descriptors would change them while they are converted.
  if (h.first < descriptorsEnd) {
    std::printf("field table: entries start at byte %d, inside the header and descriptors ending at byte %lld\n",
                h.first, static_cast<long long>(descriptorsEnd));
    return false;
  }
  if (h.entrySize < static_cast<std::int64_t>(fieldsEnd)) {
    std::printf("field table: entries of %d bytes cannot hold fields ending at byte %u\n", h.entrySize, fieldsEnd);
    return false;
  }
  // Whole entries: a string field runs to the end of its entry.
  const std::int64_t end = h.first + std::int64_t{h.entries} * h.entrySize;
  if (end > size) {
    std::printf("field table: %d entries of %d bytes from byte %d end at byte %lld, past the end of the %u-byte file\n",
                h.entries, h.entrySize, h.first, static_cast<long long>(end), size);
    return false;
  }
  return true;
}

void convert(std::uint8_t* data) {
  for (std::uint32_t w = 0; w < kFieldHeaderSize; w += 4) port::disc::swap_be32_in_place(data + w);
  const Header h = readHeader(data, false);
  if (h.fields <= 0) return;
  std::uint8_t* descriptors = data + kFieldHeaderSize;
  for (std::int32_t f = 0; f < h.fields; ++f) {
    std::uint8_t* d = descriptors + kDescriptorSize * static_cast<std::uint32_t>(f);
    port::disc::swap_be32_in_place(d);
    port::disc::swap_be32_in_place(d + 4);
    port::disc::swap_be16_in_place(d + 8);
  }
  if (h.entries < 0) return;
  // Several fields packed into one word by their masks share an offset: the word is converted
  // for the first of them only.
  std::bitset<0x10000> seen;
  for (std::int32_t f = 0; f < h.fields; ++f) {
    const std::uint8_t* d = descriptors + kDescriptorSize * static_cast<std::uint32_t>(f);
    const std::uint16_t offset = load16(d + 8, false);
    const bool first = !seen[offset];
    seen[offset] = true;
    const std::uint32_t width = convertedWidth(d[11]);
    if (!first || width == 0) continue;
    for (std::int32_t e = 0; e < h.entries; ++e) {
      std::uint8_t* p = data + h.first + std::int64_t{e} * h.entrySize + offset;
      if (width == 4) port::disc::swap_be32_in_place(p);
      else port::disc::swap_be16_in_place(p);
    }
  }
}

}  // namespace

std::uint32_t hashFieldName(const char* name) {
  std::uint32_t h = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    h = (h * 256u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*c)))) % kHashModulus;
  }
  return h;
}

bool TFieldTable::attach(void* data, std::uint32_t size) {
  mData = nullptr;
  mSize = 0;
  if (data == nullptr) return false;
  auto* bytes = static_cast<std::uint8_t*>(data);
  if (size < kFieldHeaderSize) {
    std::printf("field table: %u bytes, less than its %u-byte header\n", size, kFieldHeaderSize);
    return false;
  }
  const bool disc = load32(bytes + 4, false) >= kConvertedBelow;
  if (!checkImage(bytes, size, disc)) return false;
  if (disc) convert(bytes);
  mData = bytes;
  mSize = size;
  return true;
}

std::int64_t TFieldTable::fieldOffset(std::int32_t index, const char* name) const {
  if (mData == nullptr || name == nullptr) return -1;
  const Header h = readHeader(mData, false);
  if (h.fields <= 0) return -1;
  const std::uint32_t key = hashFieldName(name);
  for (std::int32_t f = 0; f < h.fields; ++f) {
    const std::uint8_t* d = mData + kFieldHeaderSize + kDescriptorSize * static_cast<std::uint32_t>(f);
    if (load32(d, false) != key) continue;
    if (index < 0 || index >= h.entries) return -1;
    const std::int64_t at = h.first + std::int64_t{index} * h.entrySize + load16(d + 8, false);
    return at >= 0 && at + 4 <= mSize ? at : -1;
  }
  return -1;
}

bool TFieldTable::getValue(std::int32_t index, const char* name, std::int32_t* out) const {
  const std::int64_t at = fieldOffset(index, name);
  if (at < 0) return false;
  std::memcpy(out, mData + at, 4);
  return true;
}

std::int32_t TFieldTable::entryCount() const {
  if (mData == nullptr) return 0;
  const Header h = readHeader(mData, false);
  return h.entries > 0 ? h.entries : 0;
}

bool TFieldTable::getString(std::int32_t index, const char* name, const char** out, std::uint32_t* room) const {
  const std::int64_t at = fieldOffset(index, name);
  if (at < 0) return false;
  // The entry's bytes from the field on: a string stored in the entry ends inside it.
  const Header h = readHeader(mData, false);
  const std::int64_t entryEnd = h.first + std::int64_t{index} * h.entrySize + h.entrySize;
  const std::int64_t end = entryEnd < mSize ? entryEnd : mSize;
  *out = reinterpret_cast<const char*>(mData + at);
  *room = end > at ? static_cast<std::uint32_t>(end - at) : 0;
  return true;
}

bool TFieldTable::getFieldAddress(std::int32_t index, const char* name, void** out) const {
  const std::int64_t at = fieldOffset(index, name);
  if (at < 0) return false;
  *out = mData + at;
  return true;
}
