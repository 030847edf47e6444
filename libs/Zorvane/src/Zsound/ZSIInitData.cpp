// Parsing and conversion of the audio interface's start-up data.
#include "Zsound/ZSIInitData.h"

#include <cstdio>
#include <cstring>

#include "Zsound/ZSIArchiveHeader.h"
#include "Zsound/ZSIFileSwap.h"
#include "port/disc/endian.h"

namespace {

// Turns the start-up data into tables the engine can use. parseInitData walks the big-endian words
// section by section, copies each table into memory from the caller's allocator and converts the
// copy, while bank and wave entries point into the original data. buildInfoView and
// copyAllocationRows read host order, so they have to run after the conversion. parseBuildFile
// handles a separate file of names and lists and returns pointers into it, so that data has to
// outlive the result.
bool Inside(std::uint32_t offset, std::uint32_t size, std::uint32_t total) {
  return offset <= total && size <= total - offset;
}

// The words of the init data, read only inside the file.
struct Words {
  const std::uint8_t* data;
  std::uint32_t size;
  // Rounds down, so one to three bytes left at the end are ignored.
  std::uint32_t count() const { return size / 4; }
  // Reading past the end gives 0, which the section loops take as an end mark.
  std::uint32_t at(std::uint32_t i) const { return i < count() ? port::disc::load_be32(data + 4 * i) : 0; }
};

// Copies a table that lies inside the file into a block of its own; refused with a report when it
// does not.
bool CopyTable(const Words& w, std::uint32_t type, std::uint32_t offset, std::uint32_t size, ZSITable* out,
               ZSIAllocFn alloc) {
  if (!Inside(offset, size, w.size)) {
    std::printf("ZSI init data: section %u: table at 0x%x of 0x%x bytes runs past the end of the file (0x%x)\n", type,
                offset, size, w.size);
    return false;
  }
  // An empty table counts as success and gets a null pointer without calling the allocator.
  if (size == 0) {
    *out = {};
    return true;
  }
  auto* copy = static_cast<std::uint8_t*>(alloc(size));
  if (copy == nullptr) {
    std::printf("ZSI init data: section %u: no room for a table of 0x%x bytes\n", type, size);
    return false;
  }
  std::memcpy(copy, w.data + offset, size);
  *out = {copy, size};
  return true;
}

// Entries of a bank or wave-system section from word `at` (behind the type) up to the zero word;
// the number of words used, the zero included.
std::uint32_t ReadEntries(const Words& w, std::uint32_t type, std::uint32_t at, std::uint8_t* data, ZSIDataEntry** out,
                          std::uint32_t* count, ZSIAllocFn alloc) {
  std::uint32_t n = 0;
  std::uint32_t i = at;
  // Each entry is three words and only its first, the offset, is tested for the end. With at = 5
  // and two entries the zero is at word 11, so n is 2 and used is 7.
  while (i < w.count() && w.at(i) != 0) {
    i += 3;
    ++n;
  }
  // Without a zero word, i may have stepped past the end, so the count is cut at the end of the
  // file.
  const std::uint32_t used = (i < w.count() ? i + 1 : w.count()) - at;
  // One more than n, for the empty entry that closes the list.
  auto* entries = static_cast<ZSIDataEntry*>(alloc(sizeof(ZSIDataEntry) * (n + 1)));
  if (entries == nullptr) {
    std::printf("ZSI init data: section %u: no room for %u entries\n", type, n);
    // The length is returned even on failure so that the parser still finds the next section.
    return used;
  }
  std::uint32_t kept = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t offset = w.at(at + 3 * k);
    if (offset >= w.size) {
      std::printf("ZSI init data: section %u: entry %u at 0x%x lies past the end of the file (0x%x); skipped\n", type, k,
                  offset, w.size);
      // The entry keeps its place with null data, so the ones behind it keep their index.
      entries[kept++] = {nullptr, 0, w.at(at + 3 * k + 1), w.at(at + 3 * k + 2)};
      continue;
    }
    // The size is all that is left of the file from the offset, an upper bound and not the entry's
    // own length.
    entries[kept++] = {data + offset, w.size - offset, w.at(at + 3 * k + 1), w.at(at + 3 * k + 2)};
  }
  entries[kept] = {nullptr, 0, 0, 0};
  *out = entries;
  *count = kept;
  return used;
}

}  // namespace

const ZSIInfoRecord* ZSIInfoView::record(std::uint32_t group, std::uint32_t index) const {
  // The group is checked before it is used as an index, and the index counts within the group, not
  // within the whole table.
  if (mTable == nullptr || group >= kInfoGroups || index >= mCounts[group] || mGroups[group] == nullptr) return nullptr;
  return mGroups[group] + index;
}

// Nothing records that the swap was done, so a second call would undo it.
void convertInfoTable(std::uint8_t* table, std::uint32_t size) {
  if (table == nullptr || size < kInfoHeaderSize) return;
  // The first four bytes stay as they are; buildInfoView reads byte 3 directly.
  for (std::uint32_t at = 4; at < 78; at += 2) port::disc::swap_be16_in_place(table + at);
  // Bytes 4 and 5 of a record are not swapped, and an incomplete record at the end is left alone.
  for (std::uint32_t at = kInfoHeaderSize; at + kInfoRecordSize <= size; at += kInfoRecordSize) {
    port::disc::swap_be32_in_place(table + at);
    port::disc::swap_be16_in_place(table + at + 6);
    port::disc::swap_be32_in_place(table + at + 8);
  }
}

void buildInfoView(ZSIInfoView* view, const std::uint8_t* table, std::uint32_t size) {
  *view = {};
  view->mTable = table;
  view->mSize = size;
  if (table == nullptr || size < kInfoHeaderSize) return;
  view->mByte3 = table[3];
  const std::uint32_t records = (size - kInfoHeaderSize) / kInfoRecordSize;
  for (std::uint32_t g = 0; g < kInfoGroups; ++g) {
    std::uint16_t count = 0, first = 0;
    std::memcpy(&count, table + 6 + 4 * g, 2);
    std::memcpy(&first, table + 8 + 4 * g, 2);
    // Subtracting instead of adding first and count keeps the test free of overflow. With 10
    // records, first 8 and count 5, two are kept.
    if (count != 0 && (first >= records || count > records - first)) {
      const std::uint32_t kept = first >= records ? 0 : records - first;
      std::printf("ZSI info table: group %u names records %u to %u, but the table holds %u; %u kept\n", g, first,
                  first + count - 1u, records, kept);
      count = static_cast<std::uint16_t>(kept);
    }
    view->mCounts[g] = count;
    view->mGroups[g] = count != 0 ? reinterpret_cast<const ZSIInfoRecord*>(table + kInfoHeaderSize) + first : nullptr;
    // Ends up one past the last filled effect group, so empty groups before it are counted too:
    // groups 0 and 2 filled give 3.
    if (g < kEffectCategories && count != 0) view->mCategories = g + 1;
  }
}

void convertStreamList(std::uint8_t* list, std::uint32_t size) {
  if (list == nullptr) return;
  for (std::uint32_t at = 0; at + kStreamListEntrySize <= size; at += kStreamListEntrySize) {
    // Only the four words at 32 to 44 are swapped; the 32 bytes before them are left as they are.
    for (std::uint32_t w = 32; w < 48; w += 4) port::disc::swap_be32_in_place(list + at + w);
  }
}

void convertEffectPresets(std::uint8_t* presets, std::uint32_t size) {
  if (presets == nullptr || size < 20) return;
  // The swap object remembers converted fields, so a preset that two offsets point at is not
  // swapped back.
  ZSIFileSwap swap(presets, size);
  std::uint32_t count = 0;
  for (std::uint32_t at = 0; at < 20; at += 4) {
    const std::uint32_t v = swap.word(at);
    if (at == 0) count = v;
  }
  // With a count outside 1 to 256 only the five header words have been converted.
  if (count < 1 || count > 256) return;
  for (std::uint32_t p = 0; p < count; ++p) {
    const std::uint32_t at = 20 + 4 * p;
    if (!swap.fits(at, 4)) break;
    const std::uint32_t preset = swap.word(at);
    // A preset is four runs of 32 bytes, one for each bus.
    for (std::uint32_t bus = 0; bus < 4; ++bus) {
      const std::uint32_t b = preset + 32 * bus;
      if (b < preset) break;  // wrapped
      // Each field is checked separately, so a preset cut off by the end of the data is converted
      // as far as it reaches.
      for (std::uint32_t h : {2u, 4u, 6u, 8u}) {
        if (swap.fits(b + h, 2)) swap.half(b + h);
      }
      if (swap.fits(b + 12, 4)) swap.word(b + 12);
      for (std::uint32_t h = 16; h < 32; h += 2) {
        if (swap.fits(b + h, 2)) swap.half(b + h);
      }
    }
  }
}

// Expects the row count and offsets in host order already. It gives 0 and null rows when there is
// nothing to copy or no memory.
std::uint32_t copyAllocationRows(const std::uint8_t* table, std::uint32_t size, std::uint8_t** rows, ZSIAllocFn alloc) {
  *rows = nullptr;
  if (table == nullptr || size < 4) return 0;
  std::uint32_t n = 0;
  std::memcpy(&n, table, 4);
  // The count itself takes 4 bytes, so a table of 20 bytes has room for 4 offsets.
  const std::uint32_t room = (size - 4) / 4;
  if (n > room) {
    std::printf("ZSI allocation table: %u rows named, room for %u offsets in 0x%x bytes; %u kept\n", n, room, size, room);
    n = room;
  }
  if (n == 0) return 0;
  auto* copy = static_cast<std::uint8_t*>(alloc(n * kAllocationRowSize));
  if (copy == nullptr) return 0;
  // Rows with a bad offset are skipped and rows at the end may be short, so what is not copied has
  // to read as zero.
  std::memset(copy, 0, n * kAllocationRowSize);
  for (std::uint32_t r = 0; r < n; ++r) {
    std::uint32_t offset = 0;
    std::memcpy(&offset, table + 4 + 4 * r, 4);
    if (offset >= size) {
      std::printf("ZSI allocation table: row %u at 0x%x lies past the end of the table (0x%x); no channels\n", r, offset,
                  size);
      continue;
    }
    // A row that starts near the end takes only the bytes that are left.
    const std::uint32_t bytes = size - offset < kAllocationRowSize ? size - offset : kAllocationRowSize;
    std::memcpy(copy + r * kAllocationRowSize, table + offset, bytes);
  }
  *rows = copy;
  return n;
}

bool parseInitData(std::uint8_t* data, std::uint32_t size, ZSIInitTables* out, ZSIAllocFn alloc) {
  // Null data becomes a size of 0, so the loop does not run and the result is true.
  const Words w{data, data != nullptr ? size : 0};
  bool ok = true;
  std::uint32_t i = 0;
  while (i < w.count()) {
    const std::uint32_t type = w.at(i);
    if (type == 0) break;
    if (type == 1) {
      // A zero in the fourth word means a single table in 4 words; otherwise three offset and size
      // pairs follow the type, 7 words in all.
      const std::uint32_t words = w.at(i + 3) == 0 ? 4 : 7;
      if (i + words > w.count()) {
        std::printf("ZSI init data: section 1 at word %u needs %u words, the file has %u\n", i, words, w.count());
        return false;
      }
      out->mHasInfo = true;
      out->mThreeTables = words == 7;
      out->mInfo[1] = out->mInfo[2] = {};
      // A failed copy only clears ok, so the remaining tables and sections are still read.
      ok &= CopyTable(w, type, w.at(i + 1), w.at(i + 2), &out->mInfo[0], alloc);
      if (words == 7) {
        ok &= CopyTable(w, type, w.at(i + 3), w.at(i + 4), &out->mInfo[1], alloc);
        ok &= CopyTable(w, type, w.at(i + 5), w.at(i + 6), &out->mInfo[2], alloc);
      }
      // The conversion works on the copies, and a table with a null pointer passes through
      // untouched.
      for (ZSITable& t : out->mInfo) convertInfoTable(t.mData, t.mSize);
      i += words;
    } else if (type == 2) {
      // The added 1 is the type word, which the returned length leaves out.
      i += 1 + ReadEntries(w, type, i + 1, data, &out->mBanks, &out->mBankCount, alloc);
    } else if (type == 3) {
      i += 1 + ReadEntries(w, type, i + 1, data, &out->mWaves, &out->mWaveCount, alloc);
    } else if (type >= 4 && type <= 8) {
      // These sections take four words, of which only the offset and the size are used.
      if (i + 4 > w.count()) {
        std::printf("ZSI init data: section %u at word %u needs 4 words, the file has %u\n", type, i, w.count());
        return false;
      }
      const std::uint32_t offset = w.at(i + 1), bytes = w.at(i + 2);
      // Type 8 has no destination: it is stepped over and does not count as a failure.
      ZSITable* table = type == 4 ? &out->mArchiveHeader
                        : type == 5 ? &out->mStreamList
                        : type == 6 ? &out->mAllocation
                        : type == 7 ? &out->mPresets
                                    : nullptr;
      if (table != nullptr && CopyTable(w, type, offset, bytes, table, alloc)) {
        if (type == 4 && table->mSize > 31) archiveConvertHeader(table->mData, table->mSize);
        if (type == 5) convertStreamList(table->mData, table->mSize);
        if (type == 6) {
          // The row count and the row offsets are words; the rows are bytes.
          ZSIFileSwap swap(table->mData, table->mSize);
          const std::uint32_t rows = swap.fits(0, 4) ? swap.word(0) : 0;
          // The fit test ends the loop at the table's end, however large the stored count is.
          for (std::uint32_t r = 0; r < rows && swap.fits(4 + 4 * r, 4); ++r) swap.word(4 + 4 * r);
          // Runs after the swaps because it reads the offsets in host order. The result can be
          // lower than the stored count.
          out->mRowCount = copyAllocationRows(table->mData, table->mSize, &out->mRows, alloc);
        }
        if (type == 7) convertEffectPresets(table->mData, table->mSize);
      } else if (table != nullptr) {
        ok = false;
      }
      i += 4;
    } else {
      // Skipped with the zero word that ends it; without one the section ends at the file's end.
      ++i;
      while (i < w.count() && w.at(i) != 0) ++i;
      // Steps over the closing zero, which would otherwise be read as the end of all sections.
      ++i;
    }
  }
  return ok;
}

// The 12-byte header is six big-endian 16-bit offsets. The result is filled in only after every
// check has passed, so a failure leaves it empty.
bool parseBuildFile(const std::uint8_t* data, std::uint32_t size, ZSIBuildFile* out) {
  *out = {};
  if (data == nullptr || size < 12) {
    std::printf("ZSI build file: %u bytes, less than its 12-byte header\n", size);
    return false;
  }
  const char* names[6] = {};
  const char* what[6] = {"archive header name", "bank list", "wave-system list", "sound-effect info name",
                         "sequence info name", "stream info name"};
  for (int k = 0; k < 6; ++k) {
    const std::uint16_t offset = port::disc::load_be16(data + 2 * k);
    // The last two names may be missing, which an offset of 0 shows; the first four are required.
    if ((k == 4 || k == 5) && offset == 0) continue;
    // The stream name is dropped when there is no sequence name, even if its offset is set.
    if (k == 5 && names[4] == nullptr) continue;
    // The zero byte has to lie inside the file, since callers get plain C strings.
    if (offset >= size || std::memchr(data + offset, 0, size - offset) == nullptr) {
      std::printf("ZSI build file: the %s at 0x%x has no end inside the file (0x%x bytes)\n", what[k], offset, size);
      return false;
    }
    names[k] = reinterpret_cast<const char*>(data + offset);
  }
  std::uint32_t counts[2] = {};
  for (int l = 0; l < 2; ++l) {
    const std::uint32_t start = static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(names[1 + l]) - data);
    std::uint32_t n = 0;
    for (;; ++n) {
      // List entries sit in slots of fixed size, and a slot whose first byte is zero ends the
      // list.
      const std::uint32_t at = start + n * kBuildListEntrySize;
      if (at >= size) {
        std::printf("ZSI build file: the %s runs past the end of the file (0x%x bytes) without an empty entry\n",
                    what[1 + l], size);
        return false;
      }
      if (data[at] == 0) break;
      // The last slot may be cut short by the end of the file, so the search stops there.
      const std::uint32_t room = size - at < kBuildListEntrySize ? size - at : kBuildListEntrySize;
      if (std::memchr(data + at, 0, room) == nullptr) {
        std::printf("ZSI build file: entry %u of the %s has no end within its %u bytes\n", n, what[1 + l],
                    kBuildListEntrySize);
        return false;
      }
    }
    // The empty closing entry is not counted.
    counts[l] = n;
  }
  out->mArchiveHeaderName = names[0];
  out->mBankList = names[1];
  out->mBankCount = counts[0];
  out->mWaveList = names[2];
  out->mWaveCount = counts[1];
  out->mSeInfoName = names[3];
  out->mSeqInfoName = names[4];
  out->mStreamInfoName = names[5];
  return true;
}
