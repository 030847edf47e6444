// 'RARC' archive tables: checks of every count and offset, the in-place swap, lookups and resource swaps.
#include "Zcore/ZCOArchivePri.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Zcore/ZCODecompService.h"
#include "port/disc/endian.h"

namespace {

// Checks the tables of an archive in whichever byte order they are in, swaps them in place once
// everything fits, and then answers lookups straight from that memory. openImage and openMetadata
// both run checkTables, swap through swapTables and end in adopt, which sets the pointers that the
// lookups use. Path lookups turn each component into a NameKey and scan the entry range of one
// directory. Those scans do no bounds checks of their own, so a new field that a lookup follows
// must first be checked in checkTables.
constexpr uint32_t kNodeSize = sizeof(ZCOArcNode);
constexpr uint32_t kEntrySize = sizeof(ZCOArcEntry);
constexpr uint32_t kInfoSize = sizeof(ZCOArcInfo);

uint32_t fourCC(const char* text) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

uint16_t readBE16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}

template <class T>
T loadNative(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <class T>
T byteSwapped(T v) {
  if constexpr (sizeof(T) == 4)
    return __builtin_bswap32(v);
  else
    return __builtin_bswap16(v);
}

// Reverses a field in place; fields of resources need not be aligned.
template <class T>
void reverse(uint8_t* p) {
  // Going through memcpy on both sides lets p have any alignment, which font blocks need because a
  // block length need not be a multiple of 4.
  T v = byteSwapped(loadNative<T>(p));
  std::memcpy(p, &v, sizeof(T));
}

void reverse32(uint8_t* p) {
  reverse<uint32_t>(p);
}
void reverse16(uint8_t* p) {
  reverse<uint16_t>(p);
}

// Reads fields of the tables in whichever order they are in while they are checked.
struct TOrder {
  bool mFileOrder;

  template <class T>
  T get(const uint8_t* p) const {
    T v = loadNative<T>(p);
    // The same checks serve a fresh and an already swapped image, since this is the only place
    // where the order matters to them.
    return mFileOrder ? byteSwapped(v) : v;
  }
  uint32_t u32(const uint8_t* p) const { return get<uint32_t>(p); }
  uint16_t u16(const uint8_t* p) const { return get<uint16_t>(p); }
};

// Where the tables lie, native values, all checked against the metadata and the file data.
struct TLayout {
  uint32_t mNodeCount;
  uint32_t mNodeOffset;
  uint32_t mEntryCount;
  uint32_t mEntryOffset;
};

// A half-open byte range, mBegin included and mEnd not, counted from the start of the info block.
struct TRegion {
  const char* mName;
  uint64_t mBegin;
  uint64_t mEnd;
};

bool checkTable(const char* what, uint32_t offset, uint32_t count, uint32_t size, uint32_t metadataLength,
                ZCOErrorText* error) {
  if (offset % 4 != 0) {
    error->set("Archive %s at 0x%X is not 4-byte aligned.", what, offset);
    return false;
  }
  // The sum is taken in 64 bits because 32 bits could wrap: 0x10000000 nodes of 16 bytes make
  // exactly 2^32, which would come out as 0 and pass.
  if (uint64_t(offset) + uint64_t(count) * size > metadataLength) {
    error->set("Archive %s at 0x%X + %u records of %u bytes runs past the end of the metadata (0x%X).", what,
               offset, count, size, metadataLength);
    return false;
  }
  return true;
}

// A name is usable when a zero byte follows it inside the string table, that is, when it starts
// below the offset after the table's last zero byte.
bool checkName(const char* what, uint32_t index, uint32_t name, uint64_t terminated, uint32_t stringLength,
               ZCOErrorText* error) {
  // With the string bytes "ab", 0, "cd" the last zero is at 2, so terminated is 3: offsets 0 to 2
  // pass, while 3 is refused because "cd" would run on past the table.
  if (name < terminated)
    return true;
  error->set("%s %u: name offset 0x%X lies outside the terminated names of the string table (0x%X bytes).",
             what, index, name, stringLength);
  return false;
}

// Checks the info block and everything it points at, reading in `order`; nothing is written.
// `info` starts `metadataLength` bytes of metadata; entries' data must lie in `fileDataLength`.
bool checkTables(const uint8_t* info, uint32_t metadataLength, uint32_t fileDataLength, TOrder order,
                 TLayout* layout, ZCOErrorText* error) {
  // This comes before the first read, as the fields below reach up to 0x18 of the info block.
  if (metadataLength < kInfoSize) {
    error->set("Archive metadata length 0x%X is shorter than the 0x%X-byte info block.", metadataLength,
               kInfoSize);
    return false;
  }
  uint32_t nodeCount = order.u32(info + 0x00);
  uint32_t nodeOffset = order.u32(info + 0x04);
  uint32_t entryCount = order.u32(info + 0x08);
  uint32_t entryOffset = order.u32(info + 0x0C);
  uint32_t stringLength = order.u32(info + 0x10);
  uint32_t stringOffset = order.u32(info + 0x14);
  // Later code reads mNodes[0] without asking, in rootName and adopt, and relies on this refusal.
  if (nodeCount == 0) {
    error->set("Archive has 0 directory nodes; at least the root is expected.");
    return false;
  }
  if (!checkTable("node table", nodeOffset, nodeCount, kNodeSize, metadataLength, error) ||
      !checkTable("entry table", entryOffset, entryCount, kEntrySize, metadataLength, error))
    return false;
  if (uint64_t(stringOffset) + stringLength > metadataLength) {
    error->set("Archive string table at 0x%X + 0x%X runs past the end of the metadata (0x%X).", stringOffset,
               stringLength, metadataLength);
    return false;
  }
  // The swap must never reach a byte twice, and names must not change under it.
  const TRegion regions[] = {
      {"info block", 0, kInfoSize},
      {"node table", nodeOffset, nodeOffset + uint64_t(nodeCount) * kNodeSize},
      {"entry table", entryOffset, entryOffset + uint64_t(entryCount) * kEntrySize},
      {"string table", stringOffset, uint64_t(stringOffset) + stringLength},
  };
  // Each pair of regions is compared once. An empty region overlaps nothing, so an archive with 0
  // entries may give any aligned entry offset within the metadata.
  for (size_t a = 0; a < 4; ++a)
    for (size_t b = a + 1; b < 4; ++b) {
      const TRegion& x = regions[a];
      const TRegion& y = regions[b];
      // Ranges that only touch are apart: the info block ends at 0x20 and a node table may begin
      // there. As there is at least one node, this also forces the node offset to 0x20 or more.
      if (x.mBegin < x.mEnd && y.mBegin < y.mEnd && x.mBegin < y.mEnd && y.mBegin < x.mEnd) {
        error->set("Archive %s (0x%" PRIX64 " to 0x%" PRIX64 ") and %s (0x%" PRIX64 " to 0x%" PRIX64
                   ") overlap; they must be apart.",
                   x.mName, x.mBegin, x.mEnd, y.mName, y.mBegin, y.mEnd);
        return false;
      }
    }

  const uint8_t* strings = info + stringOffset;
  uint64_t terminated = 0;  // names must start below this offset
  // Searching backwards finds the last zero byte first. A string table that is empty or has no
  // zero byte leaves terminated at 0, and then every name is refused.
  for (uint32_t i = stringLength; i > 0; --i)
    if (strings[i - 1] == 0) {
      terminated = i;
      break;
    }

  const uint8_t* nodes = info + nodeOffset;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    const uint8_t* node = nodes + uint64_t(i) * kNodeSize;
    uint32_t name = order.u32(node + 0x04);
    uint32_t count = order.u16(node + 0x0A);
    uint32_t first = order.u32(node + 0x0C);
    if (!checkName("node", i, name, terminated, stringLength, error))
      return false;
    // An empty directory may have first equal to entryCount, since the sum then just reaches the
    // end. Because of this check, scan and countFilesInType can index mEntries over a node's whole
    // range.
    if (uint64_t(first) + count > entryCount) {
      error->set("node %u: entries %u + %u run past the end of the entry table (%u entries).", i, first,
                 count, entryCount);
      return false;
    }
  }

  const uint8_t* entries = info + entryOffset;
  for (uint32_t i = 0; i < entryCount; ++i) {
    const uint8_t* entry = entries + uint64_t(i) * kEntrySize;
    uint32_t word = order.u32(entry + 0x04);
    uint32_t name = word & 0x00FFFFFF;
    uint32_t offset = order.u32(entry + 0x08);
    uint32_t length = order.u32(entry + 0x0C);
    if (!checkName("entry", i, name, terminated, stringLength, error))
      return false;
    // The directory bit decides what the offset means: a node index for directories, a byte
    // position in the file data for the rest. The length of a directory entry is not looked at.
    if ((word >> 24) & ZCO_ARC_DIRECTORY) {
      // kPseudoNode is let through although no such node is in the table; nodeAt answers it from
      // mPseudoNode.
      if (offset >= nodeCount && offset != ZCOArcTables::kPseudoNode) {
        error->set("entry %u: directory node %u does not exist (%u nodes).", i, offset, nodeCount);
        return false;
      }
    } else if (uint64_t(offset) + length > fileDataLength) {
      error->set("entry %u: offset 0x%X + size 0x%X runs past the end of the file data (0x%X).", i, offset,
                 length, fileDataLength);
      return false;
    }
  }
  *layout = {nodeCount, nodeOffset, entryCount, entryOffset};
  return true;
}

// Reverses the header (when given), the info block, the nodes and the entries. Its own inverse, so
// a refusal after the swap restores the bytes by swapping again.
// The swapped fields of each record, by size, in order; what follows them stays.
constexpr uint8_t kHeaderFields[] = {4, 4, 4, 4, 4, 4, 4, 4};
// The sizes add up to 26 of 32 bytes, so the 6 bytes of mTail keep their file order; adopt may
// read them later as big-endian.
constexpr uint8_t kInfoFields[] = {4, 4, 4, 4, 4, 4, 2};
constexpr uint8_t kNodeFields[] = {4, 4, 2, 2, 4};
// The attribute byte and the 24-bit name offset are reversed together as one 32-bit word. The sum
// is 16 of 20 bytes, which leaves mReserved alone.
constexpr uint8_t kEntryFields[] = {2, 2, 4, 4, 4};

// The field list moves p inside a record, while size sets the distance between records, so bytes
// not covered by the list are stepped over.
template <size_t N>
void swapRecords(uint8_t* first, uint32_t count, uint32_t size, const uint8_t (&fields)[N]) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = first + uint64_t(i) * size;
    for (uint8_t field : fields) {
      if (field == 4)
        reverse32(p);
      else
        reverse16(p);
      p += field;
    }
  }
}

// Offsets and counts come from layout, which holds native values in both directions. Reading them
// from the info block here would fail, since its order has just been reversed by the time the
// nodes are reached.
void swapTables(uint8_t* header, uint8_t* info, const TLayout& layout) {
  if (header)
    swapRecords(header, 1, sizeof(ZCOArcHeader), kHeaderFields);
  swapRecords(info, 1, kInfoSize, kInfoFields);
  swapRecords(info + layout.mNodeOffset, layout.mNodeCount, kNodeSize, kNodeFields);
  swapRecords(info + layout.mEntryOffset, layout.mEntryCount, kEntrySize, kEntryFields);
}

// A checked complete image: its order, the header's lengths and the layout of its tables.
struct TImage {
  uint8_t* mBytes;
  bool mFileOrder;
  uint32_t mHeaderLength;
  uint32_t mMetadataLength;
  uint32_t mFileDataLength;
  TLayout mLayout;

  uint8_t* info() const { return mBytes + mHeaderLength; }
};

// Checks the header and then the tables, and writes only to out. When it returns false, out may be
// partly filled and must not be used.
bool checkImage(void* image, uint32_t size, TImage* out, ZCOErrorText* error) {
  uint8_t* bytes = static_cast<uint8_t*>(image);
  if (bytes == nullptr || size < sizeof(ZCOArcHeader)) {
    error->set("Archive of 0x%X bytes is shorter than its 32-byte header.", bytes ? size : 0u);
    return false;
  }
  // The tables are later used through struct pointers with 32-bit fields. With the image, the
  // header length and the table offsets all multiples of 4, every record is aligned.
  if (reinterpret_cast<uintptr_t>(bytes) % 4 != 0) {
    error->set("Archive image at %p is not 4-byte aligned.", image);
    return false;
  }
  uint32_t fileOrderMagic = port::disc::load_be32(bytes);
  uint32_t nativeMagic;
  std::memcpy(&nativeMagic, bytes, 4);
  if (fileOrderMagic != kZCOArcMagic && nativeMagic != kZCOArcMagic) {
    error->set("Archive begins with 0x%08X, not \"RARC\" (0x%08X).", fileOrderMagic, kZCOArcMagic);
    return false;
  }
  // The magic alone decides the order: bytes "RARC" mean file order, and otherwise the native
  // reading matched, so the image was swapped before.
  TOrder order{fileOrderMagic == kZCOArcMagic};
  uint32_t headerLength = order.u32(bytes + 0x08);
  uint32_t metadataLength = order.u32(bytes + 0x0C);
  uint32_t fileDataLength = order.u32(bytes + 0x10);
  // A longer header is accepted, since the info block is found through this length; only the first
  // 32 bytes are swapped.
  if (headerLength < sizeof(ZCOArcHeader) || headerLength % 4 != 0) {
    error->set("Archive header length 0x%X is not a multiple of 4 of at least 0x20.", headerLength);
    return false;
  }
  // Kept in 64 bits so that two large lengths cannot wrap to a small start. Bytes left over after
  // the file data are allowed.
  uint64_t dataStart = uint64_t(headerLength) + metadataLength;
  if (dataStart > size) {
    error->set("Archive metadata at 0x%X + 0x%X runs past the end of the archive (0x%X).", headerLength,
               metadataLength, size);
    return false;
  }
  if (dataStart + fileDataLength > size) {
    error->set("Archive file data at 0x%" PRIX64 " + 0x%X runs past the end of the archive (0x%X).",
               dataStart, fileDataLength, size);
    return false;
  }
  *out = {bytes, order.mFileOrder, headerLength, metadataLength, fileDataLength, {}};
  return checkTables(bytes + headerLength, metadataLength, fileDataLength, order, &out->mLayout, error);
}

// Compares the last four characters without regard to ASCII case. The suffix must be four
// lower-case characters and length at least 4, or the index would start before the name.
bool endsWith(const char* name, size_t length, const char* suffix) {
  for (size_t i = 0; i < 4; ++i) {
    char c = name[length - 4 + i];
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
    if (c != suffix[i])
      return false;
  }
  return true;
}

// Bytes of fields each known font block must hold beyond its 8-byte block header.
uint32_t fontFieldsEnd(uint32_t magic) {
  // The figure counts from the start of the block and is the end of the last field that walkFont
  // reverses: for INF1 the last halfword is at 18, so 18 + 2 = 20. It must grow along with the
  // loops there.
  if (magic == fourCC("INF1"))
    return 20;
  if (magic == fourCC("WID1"))
    return 12;
  if (magic == fourCC("GLY1"))
    return 32;
  return 8;
}

// Walks the blocks of a font in file order. Checking (apply false) refuses blocks that do not fit;
// applying reverses the fields of each block. Both bound every block: entries of one archive may
// share bytes, so a font can change between its check and its swap.
bool walkFont(const char* name, uint8_t* data, uint32_t length, bool apply, ZCOErrorText* error) {
  // The count has to be read before the loop below reverses the first 16 bytes, which include it.
  // The caller must supply at least 32 bytes; resourceKind sees to that.
  uint32_t blocks = port::disc::load_be32(data + 12);
  if (apply)
    for (uint32_t o = 0; o < 16; o += 4)
      reverse32(data + o);
  // Blocks start right after the 32-byte font header. The position is 64 bits wide so that adding
  // a large block length cannot wrap past the bounds checks.
  uint64_t at = 32;
  for (uint32_t k = 0; k < blocks; ++k) {
    if (at + 8 > length) {
      if (error)
        error->set("%s: font block %u at 0x%" PRIX64
                   " needs its 8-byte header, but the font ends at "
                   "0x%X.",
                   name, k, at, length);
      return false;
    }
    uint8_t* block = data + at;
    uint32_t magic = port::disc::load_be32(block);
    uint32_t size = port::disc::load_be32(block + 4);
    // A block of length 0 ends the walk with success, whatever the block count says; without this
    // the position would never advance.
    if (size == 0)
      return true;
    if (at + size > length) {
      if (error)
        error->set("%s: font block %u (0x%08X) at 0x%" PRIX64
                   " with length 0x%X runs past the end of "
                   "the font (0x%X).",
                   name, k, magic, at, size, length);
      return false;
    }
    // Other block kinds need at least 8 bytes, the size of the header that is always reversed. The
    // minimum also keeps the walk moving forward.
    if (size < fontFieldsEnd(magic)) {
      if (error)
        error->set("%s: font block %u (0x%08X) at 0x%" PRIX64
                   " is 0x%X bytes long, shorter than its "
                   "0x%X bytes of fields.",
                   name, k, magic, at, size, fontFieldsEnd(magic));
      return false;
    }
    // Magic and size were taken from the block above, before these swaps change them, and the
    // local copies steer the rest of the step.
    if (apply) {
      reverse32(block);
      reverse32(block + 4);
      if (magic == fourCC("INF1")) {
        for (uint32_t o = 8; o <= 18; o += 2)
          reverse16(block + o);
      } else if (magic == fourCC("WID1")) {
        reverse16(block + 8);
        reverse16(block + 10);
      } else if (magic == fourCC("MAP1")) {
        // Every halfword up to the end of the block is reversed. A block of 12 bytes has two of
        // them, at 8 and 10; with an odd size the last byte stays.
        for (uint32_t o = 8; o + 2 <= size; o += 2)
          reverse16(block + o);
      } else if (magic == fourCC("GLY1")) {
        for (uint32_t o = 8; o <= 14; o += 2)
          reverse16(block + o);
        reverse32(block + 16);
        for (uint32_t o = 20; o <= 30; o += 2)
          reverse16(block + o);
      }
    }
    at += size;
  }
  return true;
}

enum class TResource { kOther, kTexture, kFont };

// Which swap a fetched resource needs; kOther when it has none or is marked as swapped.
TResource resourceKind(const char* name, const uint8_t* data, uint32_t length) {
  // 32 bytes cover all that the swaps touch without further checks: the last texture word lies at
  // 28 to 31, and font blocks start at 32.
  if (name == nullptr || data == nullptr || length < 32)
    return TResource::kOther;
  size_t nameLength = std::strlen(name);
  if (nameLength < 4)
    return TResource::kOther;
  // The mark at byte 25 is what makes a second swap of the same texture a no-op.
  if (endsWith(name, nameLength, ".bti"))
    return data[25] != 'Z' ? TResource::kTexture : TResource::kOther;
  // Once swapped, the first four bytes read in the other order, so the magic no longer matches and
  // the font counts as done.
  if (endsWith(name, nameLength, ".bfn"))
    return port::disc::load_be32(data) == fourCC("FONT") ? TResource::kFont : TResource::kOther;
  return TResource::kOther;
}

// One pointer slot per entry (at least one), zero-filled, from the process allocator rather than an
// engine heap: fetched resources are remembered there, never in the entries' reserved bytes.
void** newFilePointers(uint32_t entries, ZCOErrorText* error) {
  // calloc with a count of 0 may return null, which would look like a failed allocation; asking
  // for one slot avoids that for archives without entries.
  void** slots = static_cast<void**>(std::calloc(entries ? entries : 1, sizeof(void*)));
  if (!slots)
    error->set("ZCOArchive: no memory for %u file pointers", entries);
  return slots;
}

// Needs 32 bytes that are still in file order; resourceKind tests both. Running it directly on a
// swapped header would undo the swap.
void swapTexture(uint8_t* data) {
  for (uint32_t o : {2u, 4u, 10u, 26u})
    reverse16(data + o);
  reverse32(data + 12);
  reverse32(data + 28);
  // No field reversed above covers byte 25, so the mark stays where resourceKind looks for it.
  data[25] = 'Z';
}

}  // namespace

int32_t ZCOArcEntry::compression() const {
  // The Yaz0 bit counts only along with the compressed bit: 0x85 gives Yaz0, 0x05 gives Yay0, and
  // 0x81 gives none.
  uint8_t a = attribute();
  if (!(a & ZCO_ARC_COMPRESSED))
    return ZCO_COMPRESSION_NONE;
  return (a & ZCO_ARC_YAZ0) ? ZCO_COMPRESSION_YAZ0 : ZCO_COMPRESSION_YAY0;
}

// ---- Name keys ----

uint16_t ZCOArcTables::hashName(const char* name) {
  // Arithmetic is cut to 16 bits at each step. For "ab" it gives 97, then 97 * 3 + 98 = 389.
  // Unlike NameKey::store it does not lower the case, so "AB" gets a different key.
  uint16_t hash = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p; ++p)
    hash = uint16_t(hash * 3 + *p);
  return hash;
}

void ZCOArcTables::NameKey::store(const char* text) {
  (void)store(text, '\0');
}

// Hashes, copies and measures one component in a single pass. With "Dir/File" and '/', the key
// holds "dir" with length 3 and the result points at "File". For "dir/" the result is an empty
// string rather than null, so a path walk goes on to an empty component.
const char* ZCOArcTables::NameKey::store(const char* text, char delimiter) {
  uint16_t hash = 0;
  uint32_t length = 0;
  const char* p = text;
  for (; *p != '\0' && *p != delimiter; ++p, ++length) {
    uint8_t c = uint8_t(*p);
    if (c >= 'A' && c <= 'Z')
      c = uint8_t(c - 'A' + 'a');
    hash = uint16_t(hash * 3 + c);
    // Characters past the 256th are not kept, but they still enter the hash and the length.
    if (length < kNameKeyText)
      mText[length] = char(c);
  }
  // mText has one byte more than kNameKeyText, so the terminator fits even when the text fills it.
  mText[length < kNameKeyText ? length : kNameKeyText] = '\0';
  mHash = hash;
  mLength = uint16_t(length < 0xFFFF ? length : 0xFFFF);
  return *p == '\0' ? nullptr : p + 1;
}

// Only the searched text was lowered; the entry's name is compared as stored. The hash goes first
// because it rejects most entries without touching the string table.
bool ZCOArcTables::NameKey::matches(uint16_t hash, const char* name) const {
  if (hash != mHash || mLength == 0)
    return false;
  // A component of up to 256 characters is held whole, so the names must be equal to the end. For
  // a longer one the first 256 characters are compared, and the rest counts only through the hash.
  if (mLength <= kNameKeyText)
    return std::strcmp(mText, name) == 0;
  return std::strncmp(mText, name, kNameKeyText) == 0;
}

// ---- Opening ----

ZCOArcTables::~ZCOArcTables() {
  close();
}

// May be called at any time, also on tables that were never opened, since free accepts null. The
// image itself stays swapped; with mInfo null, isOpen is false and both counts are 0.
void ZCOArcTables::close() {
  std::free(mFilePointers);
  mFilePointers = nullptr;
  mHeader = {};
  mInfo = nullptr;
  mNodes = nullptr;
  mEntries = nullptr;
  mStrings = nullptr;
  mHasPseudoNode = false;
  mPseudoNode = {};
}

// Only the header and the tables are swapped; resources in the file data keep their order.
bool ZCOArcTables::swapImage(void* image, uint32_t size, ZCOErrorText* error) {
  ZCOErrorText scratch;
  TImage checked;
  if (!checkImage(image, size, &checked, error ? error : &scratch))
    return false;
  if (checked.mFileOrder)
    swapTables(checked.mBytes, checked.info(), checked.mLayout);
  return true;
}

bool ZCOArcTables::swapHeader(void* header, ZCOErrorText* error) {
  uint8_t* bytes = static_cast<uint8_t*>(header);
  uint32_t nativeMagic;
  // header must point to 32 readable bytes. Only the magic is tested here; the lengths in it are
  // checked against the tables in openMetadata.
  std::memcpy(&nativeMagic, bytes, 4);
  if (nativeMagic == kZCOArcMagic)
    return true;
  if (port::disc::load_be32(bytes) != kZCOArcMagic) {
    if (error)
      error->set("Archive header begins with 0x%08X, not \"RARC\" (0x%08X).", port::disc::load_be32(bytes), kZCOArcMagic);
    return false;
  }
  swapRecords(bytes, 1, sizeof(ZCOArcHeader), kHeaderFields);
  return true;
}

// Everything that can fail happens before close, so after a refusal the object still has the
// tables it held before.
bool ZCOArcTables::openImage(void* image, uint32_t size, bool swapResources, ZCOErrorText* error) {
  ZCOErrorText scratch;
  if (!error)
    error = &scratch;
  TImage checked;
  if (!checkImage(image, size, &checked, error))
    return false;
  uint8_t* info = checked.info();
  // The swap comes before the font checks because these read entries and names through the native
  // structs.
  if (checked.mFileOrder)
    swapTables(checked.mBytes, info, checked.mLayout);

  // Fonts are all checked before any is swapped, so a refusal leaves every byte as it was.
  // Compressed entries hold Yaz0 or Yay0 bytes: their resources are swapped when decoded.
  uint8_t* fileData = checked.mBytes + checked.mHeaderLength + checked.mMetadataLength;
  const ZCOArcEntry* entries = reinterpret_cast<const ZCOArcEntry*>(info + checked.mLayout.mEntryOffset);
  const char* strings =
      reinterpret_cast<const char*>(info) + reinterpret_cast<ZCOArcInfo*>(info)->mStringOffset;
  bool ok = true;
  if (swapResources)
    for (uint32_t i = 0; ok && i < checked.mLayout.mEntryCount; ++i) {
      const ZCOArcEntry& e = entries[i];
      // A directory's mDataOffset is a node index, so it must not be used as a position in the
      // file data.
      if (e.isDirectory() || e.compression() != ZCO_COMPRESSION_NONE)
        continue;
      const char* name = strings + e.nameOffset();
      uint8_t* data = fileData + e.mDataOffset;
      if (resourceKind(name, data, e.mDataLength) == TResource::kFont)
        ok = walkFont(name, data, e.mDataLength, false, error);
    }
  void** pointers = ok ? newFilePointers(checked.mLayout.mEntryCount, error) : nullptr;
  ok = ok && pointers != nullptr;
  // Swapping again with the same layout restores file order. An image that arrived swapped was not
  // changed here and must not be reversed.
  if (!ok) {
    if (checked.mFileOrder)
      swapTables(checked.mBytes, info, checked.mLayout);
    return false;
  }

  // From here on nothing fails. The old side table is freed first, then the header is copied from
  // the swapped bytes and the new slots are taken over.
  close();
  std::memcpy(&mHeader, checked.mBytes, sizeof(mHeader));
  mFilePointers = pointers;
  // The node table cannot overlap the 32-byte info block, so the 16 bytes in front of it always
  // lie inside the metadata.
  adopt(info, checked.mLayout.mNodeOffset >= sizeof(ZCOArcNode));
  if (swapResources)
    for (uint32_t i = 0; i < entryCount(); ++i) {
      const ZCOArcEntry& e = mEntries[i];
      if (!e.isDirectory() && e.compression() == ZCO_COMPRESSION_NONE)
        swapLoadedResource(nameOf(&e), fileData + e.mDataOffset, e.mDataLength, nullptr);
    }
  return true;
}

bool ZCOArcTables::openMetadata(const ZCOArcHeader& header, void* metadata, uint32_t size,
                                ZCOErrorText* error) {
  ZCOErrorText scratch;
  if (!error)
    error = &scratch;
  if (header.mMagic != kZCOArcMagic) {
    error->set("Archive header begins with 0x%08X, not the swapped \"RARC\" (0x%08X).", header.mMagic,
               kZCOArcMagic);
    return false;
  }
  uint8_t* info = static_cast<uint8_t*>(metadata);
  if (info == nullptr || size < header.mMetadataLength) {
    error->set("Archive metadata buffer of 0x%X bytes is shorter than the metadata length 0x%X.",
               info ? size : 0u, header.mMetadataLength);
    return false;
  }
  if (reinterpret_cast<uintptr_t>(info) % 4 != 0) {
    error->set("Archive metadata at %p is not 4-byte aligned.", metadata);
    return false;
  }
  TLayout layout;
  if (!checkTables(info, header.mMetadataLength, header.mFileDataLength, TOrder{true}, &layout, error))
    return false;
  // The slots are allocated before the swap, so running out of memory leaves the buffer in file
  // order and no swap back is needed.
  void** pointers = newFilePointers(layout.mEntryCount, error);
  if (!pointers)
    return false;
  swapTables(nullptr, info, layout);
  close();
  mHeader = header;
  mFilePointers = pointers;
  adopt(info, layout.mNodeOffset >= sizeof(ZCOArcNode));
  return true;
}

// Expects a checked info block that is already native, as all three offsets are read from it. It
// keeps pointers into that memory and copies none of the tables.
void ZCOArcTables::adopt(uint8_t* info, bool hasPseudoNode) {
  mInfo = reinterpret_cast<ZCOArcInfo*>(info);
  mNodes = reinterpret_cast<ZCOArcNode*>(info + mInfo->mNodeOffset);
  mEntries = reinterpret_cast<ZCOArcEntry*>(info + mInfo->mEntryOffset);
  mStrings = reinterpret_cast<const char*>(info) + mInfo->mStringOffset;
  mHasPseudoNode = hasPseudoNode;
  if (hasPseudoNode) {
    // The count and first index of the 16 bytes in front of the node table, read big-endian as
    // they were never swapped, and cut to the entry table: a real root ".." leads here, and the
    // bytes it finds hold no count that fits this archive.
    const uint8_t* front = reinterpret_cast<const uint8_t*>(mNodes) - kNodeSize;
    // With a node table at 0x20 of the info block, front is at 0x10, so the count comes from 0x1A
    // and the first index from 0x1C, both inside mTail.
    uint32_t count = readBE16(front + 0x0A);
    uint32_t first = port::disc::load_be32(front + 0x0C);
    uint32_t entries = mInfo->mEntryCount;
    // With 10 entries, first 8 and count 5 are cut to count 2, while first 12 gives an empty
    // range. The order of the tests keeps entries - first from going below zero.
    if (first >= entries)
      first = count = 0;
    else if (count > entries - first)
      count = entries - first;
    // The pseudo-node borrows the root's name offset, so that nameOf also works on it.
    mPseudoNode = {0, mNodes[0].mNameOffset, 0, uint16_t(count), first};
  }
}

// ---- Lookups ----

const char* ZCOArcTables::rootName() const {
  return mInfo ? nameOf(&mNodes[0]) : nullptr;
}

const ZCOArcNode* ZCOArcTables::nodeAt(uint32_t index) const {
  // kPseudoNode is tested first because as a plain index it would fail the range test below.
  if (index == kPseudoNode)
    return mHasPseudoNode ? &mPseudoNode : nullptr;
  return index < nodeCount() ? &mNodes[index] : nullptr;
}

uint32_t ZCOArcTables::indexOf(const ZCOArcNode* node) const {
  // The pseudo-node is a member of this object and not part of mNodes, so a pointer difference
  // would mean nothing for it.
  return node == &mPseudoNode ? kPseudoNode : uint32_t(node - mNodes);
}

bool ZCOArcTables::rangeOf(uint32_t nodeIndex, TRange* range) const {
  const ZCOArcNode* node = nodeAt(nodeIndex);
  if (!node)
    return false;
  *range = {node->mFirstEntry, node->mEntryCount};
  return true;
}

// Returns the first match in table order, so of two equal names the earlier entry wins. The range
// must come from a checked node or cover the whole table, as the entries are not bounds-checked
// here.
const ZCOArcEntry* ZCOArcTables::scan(TRange range, const NameKey& key) const {
  for (uint32_t i = range.mFirst; i < range.mFirst + range.mCount; ++i) {
    const ZCOArcEntry* e = &mEntries[i];
    if (key.matches(e->mHash, nameOf(e)))
      return e;
  }
  return nullptr;
}

const ZCOArcEntry* ZCOArcTables::findComponent(const char** path, uint32_t nodeIndex) const {
  NameKey key;
  // The rest is stored into *path even when the component is then not found, so callers test the
  // entry before going on.
  const char* rest = key.store(*path, '/');
  *path = rest;
  TRange range;
  return rangeOf(nodeIndex, &range) ? scan(range, key) : nullptr;
}

// Each component must name a directory, whose mDataOffset is the next node index. "a/b" looks for
// "a" in the start node, then for "b" in the node of "a"; the result is a node, not an entry.
const ZCOArcNode* ZCOArcTables::findDirectory(const char* path, uint32_t nodeIndex) const {
  while (path != nullptr) {
    const ZCOArcEntry* e = findComponent(&path, nodeIndex);
    if (!e || !e->isDirectory())
      return nullptr;
    nodeIndex = e->mDataOffset;
  }
  return nodeAt(nodeIndex);
}

const ZCOArcEntry* ZCOArcTables::findFile(const char* path, uint32_t nodeIndex) const {
  while (path != nullptr) {
    const ZCOArcEntry* e = findComponent(&path, nodeIndex);
    if (!e)
      return nullptr;
    // A file is accepted only as the last component: "f/x" and "f/" both leave a non-null rest and
    // find nothing. A path that ends on a directory leaves the loop and also gives null.
    if (!e->isDirectory())
      return path == nullptr ? e : nullptr;
    nodeIndex = e->mDataOffset;
  }
  return nullptr;
}

const ZCOArcNode* ZCOArcTables::resolveDirectory(const char* path, uint32_t currentDir) const {
  if (path == nullptr || !isOpen())
    return nullptr;
  // "/" needs its own case: path + 1 would be an empty component, which matches nothing.
  if (path[0] == '/')
    return path[1] == '\0' ? nodeAt(0) : findDirectory(path + 1, 0);
  return findDirectory(path, currentDir);
}

const ZCOArcEntry* ZCOArcTables::resolveFile(const char* path, uint32_t currentDir) const {
  if (path == nullptr || !isOpen())
    return nullptr;
  if (path[0] == '/')
    return findFile(path + 1, 0);
  return findFile(path, currentDir);
}

const ZCOArcEntry* ZCOArcTables::findTypedFile(uint32_t type, const char* name) const {
  if (type == 0 || name == nullptr)
    return nullptr;
  const ZCOArcNode* node = directoryByType(type);
  if (!node)
    return nullptr;
  NameKey key;
  key.store(name);
  const ZCOArcEntry* e = scan({node->mFirstEntry, node->mEntryCount}, key);
  // Only the first entry of that name is considered; when it is a directory, the result is null
  // even if a file of the same name follows.
  return e && !e->isDirectory() ? e : nullptr;
}

const ZCOArcEntry* ZCOArcTables::findNamedFile(const char* name) const {
  if (name == nullptr)
    return nullptr;
  NameKey key;
  key.store(name);
  return scan({0, entryCount()}, key);
}

const ZCOArcEntry* ZCOArcTables::entryAt(uint32_t index) const {
  return index < entryCount() ? &mEntries[index] : nullptr;
}

const ZCOArcEntry* ZCOArcTables::entryById(uint32_t id) const {
  // Directories carry this id, so it cannot single out one entry.
  if (id == 0xFFFF)
    return nullptr;
  uint32_t entries = entryCount();
  // The shortcut serves archives where ids equal entry indexes: id 5 is then found at index 5 in
  // one step. Otherwise the scan below finds the first file entry with that id.
  if (id < entries && mEntries[id].mId == id && mEntries[id].isFile())
    return &mEntries[id];
  for (uint32_t i = 0; i < entries; ++i)
    if (mEntries[i].mId == id && mEntries[i].isFile())
      return &mEntries[i];
  return nullptr;
}

const ZCOArcEntry* ZCOArcTables::entryOf(const void* pointer) const {
  // A null pointer would name every entry that is not loaded.
  if (pointer == nullptr)
    return nullptr;
  // The search takes time in proportion to the number of entries. Closed tables have an entry
  // count of 0, so the null slot table is not read.
  for (uint32_t i = 0; i < entryCount(); ++i)
    if (mFilePointers[i] == pointer)
      return &mEntries[i];
  return nullptr;
}

const ZCOArcNode* ZCOArcTables::directoryByType(uint32_t type) const {
  for (uint32_t i = 0; i < nodeCount(); ++i)
    if (mNodes[i].mType == type)
      return &mNodes[i];
  return nullptr;
}

// Each output may be null when it is not wanted. On false none is written; the name points into
// the string table and lasts only as long as the archive memory.
bool ZCOArcTables::dirEntryInfo(uint32_t index, uint8_t* attributes, uint16_t* id, const char** name) const {
  const ZCOArcEntry* e = entryAt(index);
  if (!e)
    return false;
  if (attributes)
    *attributes = e->attribute();
  if (id)
    *id = e->mId;
  if (name)
    *name = nameOf(e);
  return true;
}

uint32_t ZCOArcTables::countFiles() const {
  uint32_t files = 0;
  // This goes by the file bit alone, not by the absence of the directory bit.
  for (uint32_t i = 0; i < entryCount(); ++i)
    files += mEntries[i].isFile() ? 1 : 0;
  return files;
}

uint32_t ZCOArcTables::countFilesInType(uint32_t type) const {
  const ZCOArcNode* node = directoryByType(type);
  if (!node)
    return 0;
  uint32_t files = 0;
  for (uint32_t i = node->mFirstEntry; i < node->mFirstEntry + node->mEntryCount; ++i)
    files += mEntries[i].isFile() ? 1 : 0;
  return files;
}

uint8_t ZCOArcTables::fileAttribute(uint32_t index) const {
  const ZCOArcEntry* e = entryAt(index);
  return e ? e->attribute() : 0;
}

// ---- Resources ----

bool ZCOArcTables::swapLoadedResource(const char* name, void* data, uint32_t length, ZCOErrorText* error) {
  uint8_t* bytes = static_cast<uint8_t*>(data);
  switch (resourceKind(name, bytes, length)) {
    case TResource::kTexture:
      swapTexture(bytes);
      return true;
    case TResource::kFont:
      // The dry pass covers every block before the first byte changes. Swapping while checking
      // would leave a font half reversed when a later block does not fit.
      if (!walkFont(name, bytes, length, false, error))
        return false;
      // The bytes have not changed since the dry pass, so this one takes the same path and its
      // result needs no test.
      walkFont(name, bytes, length, true, nullptr);
      return true;
    case TResource::kOther:
      return true;
  }
  return true;
}
