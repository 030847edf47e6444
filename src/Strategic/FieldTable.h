// Small data tables whose entries are read by field name (the movie rumble tables among them):
// one file image already in memory, turned from the disc's big-endian form into host order in
// place the first time it is attached, then read field by field.
#pragma once

#include <cstdint>

// The key of a field name: h = (h * 256 + signed byte) mod 33554393 over the name, in unsigned
// 32-bit arithmetic.
std::uint32_t hashFieldName(const char* name);

class TFieldTable {
public:
  TFieldTable() = default;
  virtual ~TFieldTable() = default;

  // Checks the image of `size` bytes as a whole (header, descriptors and every converted field
  // inside it), converts it in place when it is still in disc order, and keeps it. Null, or an
  // image that fails the checks (reported, left untouched), gives false and detaches.
  bool attach(void* data, std::uint32_t size);

  // The whole 32-bit word of the first field with the name's key in entry `index` (mask and
  // shift are the caller's). False, with `out` unchanged, for an unknown name or an entry or
  // field outside the table.
  bool getValue(std::int32_t index, const char* name, std::int32_t* out) const;
  bool getFieldAddress(std::int32_t index, const char* name, void** out) const;
  // The field's address and the bytes of its entry from there on (what a string stored in the
  // entry may take); false as getValue.
  bool getString(std::int32_t index, const char* name, const char** out, std::uint32_t* room) const;
  // Entries of the attached table, 0 without one (or with a count of 0 or less).
  std::int32_t entryCount() const;

  std::uint8_t* mData = nullptr;
  std::uint32_t mSize = 0;

private:
  // Offset of the field's 32-bit word in the image, or -1.
  std::int64_t fieldOffset(std::int32_t index, const char* name) const;
};
