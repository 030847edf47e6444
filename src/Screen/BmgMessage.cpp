/*
 * Finds one message's text inside a file image and returns a pointer into that image, so the text
 * lives no longer than the image does. TBmgSections bounds the walk and hands out one section at a
 * time. getBmgMessage takes the text offset from INF1 and the text area from DAT1, in either
 * order, then checks the two against each other.
 */
#include "Screen/BmgMessage.h"

#include <cstring>

#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

TBmgSections::TBmgSections(const void* data, std::uint32_t available, const char* name)
    : mData(static_cast<const std::uint8_t*>(data)), mName(name) {
  if (mData == nullptr) return;
  if (available < 32) {
    mBroken = true;
    report("the header is cut short", 0);
    return;
  }
  // Widened to 64 bits because the product can pass 32: 0x08000000 units would wrap to 0.
  const std::uint64_t length = std::uint64_t(BmgReadU32(mData + 8)) * 32;
  mEnd = static_cast<std::uint32_t>(length < available ? length : available);
  mDeclaredCount = BmgReadU32(mData + 12);
}

bool TBmgSections::next(TBmgSection& section) {
  if (mBroken || mData == nullptr || mAt >= mEnd) return false;
  if (mEnd - mAt < 8) {
    mBroken = true;
    report("a section header is cut short", mAt);
    return false;
  }
  section.tag = BmgReadU32(mData + mAt);
  section.size = BmgReadU32(mData + mAt + 4);
  section.start = mAt;
  // Comparing with the space left avoids overflow in mAt + size. With mAt 32 and mEnd 96, size 64
  // fits and 65 stops the walk. The minimum of 8 guarantees that each step advances.
  if (section.size < 8 || section.size > mEnd - mAt) {
    mBroken = true;
    report(section.size < 8 ? "a section is under 8 bytes" : "a section reaches past the file's end", mAt);
    return false;
  }
  mAt += section.size;
  return true;
}

void TBmgSections::report(const char* what, std::uint32_t offset) const {
  if (mName != nullptr) {
    OSPrintReport("[bmg] %s: %s (at 0x%X); the rest is not read\n", mName, what, offset);
  } else {
    OSPrintReport("[bmg] message file at %p: %s (at 0x%X); the rest is not read\n", static_cast<const void*>(mData),
                  what, offset);
  }
}

const char* getBmgMessage(const void* data, std::uint32_t n) {
  if (data == nullptr) return nullptr;
  return getBmgMessage(data, ZCOFileLoader::getResourceSize(data, nullptr), n, nullptr);
}

const char* getBmgMessage(const void* data, std::uint32_t available, std::uint32_t n, const char* name) {
  if (data == nullptr) return nullptr;
  TBmgSections walk(data, available, name);
  const std::uint8_t* bytes = walk.bytes();
  std::uint32_t textStart = 0, textEnd = 0;  // DAT1's text data, from the file's first byte
  std::uint32_t textOffset = 0;
  TBmgSection s;
  // Zero can mean "not found" for textStart because sections begin at offset 32 or later.
  while ((textStart == 0 || textOffset == 0) && walk.next(s)) {
    if (s.tag == kBmgTagDat1) {
      textStart = s.start + 8;
      textEnd = s.start + s.size;
    } else if (s.tag == kBmgTagInf1) {
      if (s.size < 16) {
        walk.report("the message index is cut short", s.start);
        return nullptr;
      }
      const std::uint16_t count = BmgReadU16(bytes + s.start + 8);
      if (n >= count) return nullptr;
      // Entries start 16 bytes into the section, spaced by the stride at offset 10. Message 2 with
      // stride 8 lies at 32, so the section needs at least 36 bytes.
      const std::uint64_t entry = 16 + std::uint64_t(n) * BmgReadU16(bytes + s.start + 10);
      if (entry + 4 > s.size) {
        walk.report("a message entry lies past its section", s.start);
        return nullptr;
      }
      textOffset = BmgReadU32(bytes + s.start + entry);
      if (textOffset == 0) return nullptr;
    }
  }
  if (textStart == 0 || textOffset == 0) return nullptr;
  // The caller reads up to the terminator: it has to lie inside the texts.
  if (textOffset >= textEnd - textStart ||
      std::memchr(bytes + textStart + textOffset, 0, textEnd - textStart - textOffset) == nullptr) {
    walk.report("a message's text is not terminated inside its section", textStart - 8);
    return nullptr;
  }
  return reinterpret_cast<const char*>(bytes + textStart + textOffset);
}

std::int32_t cardResultMessageIndex(std::int32_t code) {
  switch (code) {
    case -3: return 3;
    case -4: return 14;
    case -5: return 45;
    case -6: return 6;
    case -8: return 13;
    case -9: return 12;
    case -13: return 7;
    case -256: return 5;
    // Codes without a case of their own, 0 and -7 among them, share message 4.
    default: return 4;
  }
}
