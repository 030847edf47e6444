/*
 * Reads a message file image section by section, copying the index into a fixed array and keeping
 * just a pointer to the text bytes, so the image must outlive the table. A load by path ends in
 * the same walk as a load from memory. Lookups then check the index against the stored count and
 * the text offset against the stored size.
 */
#include "Screen/BmgTable.h"

#include <cstring>

#include "Screen/BmgMessage.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

TBmgTable::TBmgTable(const char* path) { load(path); }

std::int32_t TBmgTable::load(const char* path) {
  const void* data = ZCOFileLoader::getResourceByPath(path);
  if (data == nullptr) return -1;
  return loadImage(data, ZCOFileLoader::getResourceSize(data, nullptr), path);
}

std::int32_t TBmgTable::loadImage(const void* data, std::uint32_t size, const char* name) {
  if (data == nullptr) return -1;
  TBmgSections walk(data, size, name);
  const std::uint8_t* bytes = walk.bytes();
  TBmgSection s;
  for (std::uint32_t i = 0; i < walk.declaredCount() && walk.next(s); ++i) {
    if (s.tag == kBmgTagDat1) {
      mTextBase = reinterpret_cast<const char*>(bytes + s.start + 8);
      mTextSize = s.size - 8;
    } else if (s.tag == kBmgTagInf1) {
      if (s.size < 16) {
        walk.report("the message index is cut short", s.start);
        mEntryCount = 0;
        continue;
      }
      // The count passes two limits, the array's capacity and then what the section can hold. A
      // 40-byte section has room for (40 - 16) / 12 = 2 entries, so a declared 300 drops to 255
      // and then to 2.
      const std::uint16_t declared = BmgReadU16(bytes + s.start + 8);
      std::uint32_t count = declared;
      if (count > kMaxEntries) {
        OSPrintReport("[bmg] %s: %u messages, the table keeps the first %u\n", name != nullptr ? name : "message file",
                      count, unsigned{kMaxEntries});
        count = kMaxEntries;
      }
      const std::uint32_t fit = (s.size - 16) / kEntrySize;
      if (count > fit) {
        walk.report("message entries lie past their section", s.start);
        count = fit;
      }
      mFileId = BmgReadU16(bytes + s.start + 12);
      mEntryCount = static_cast<std::uint16_t>(count);
      for (std::uint32_t e = 0; e < count; ++e) {
        const std::uint8_t* p = bytes + s.start + 16 + e * kEntrySize;
        TBmgEntry& entry = mEntries[e];
        entry.mTextOffset = BmgReadU32(p);
        entry.mValue0 = static_cast<std::int16_t>(BmgReadU16(p + 4));
        entry.mValue1 = static_cast<std::int16_t>(BmgReadU16(p + 6));
        std::memcpy(entry.mBytes, p + 8, 4);
      }
    }
  }
  // The walk can fail after sections were already taken, so their results are withdrawn here; a
  // zero count is enough to hide the copied entries from getEntry.
  if (walk.broken()) {
    mEntryCount = 0;
    mTextBase = nullptr;
    mTextSize = 0;
    return -1;
  }
  return mTextBase != nullptr ? mFileId : -1;
}

const TBmgEntry* TBmgTable::getEntry(std::uint32_t index) const {
  const std::uint16_t i = static_cast<std::uint16_t>(index);
  return i < mEntryCount ? &mEntries[i] : nullptr;
}

const char* TBmgTable::getText(std::uint32_t index) const {
  const TBmgEntry* entry = getEntry(index);
  if (entry == nullptr || mTextBase == nullptr || entry->mTextOffset >= mTextSize) return nullptr;
  const char* text = mTextBase + entry->mTextOffset;
  // The subtraction cannot wrap, because the offset was just checked to be below mTextSize.
  return std::memchr(text, 0, mTextSize - entry->mTextOffset) != nullptr ? text : nullptr;
}
