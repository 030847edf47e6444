// 'RARC' archive tables: validation, the one-time in-place swap, and the lookups every mount kind shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Zcore/ZCOErrorText.h"

// Attribute bits of a file entry.
enum : uint8_t {
  ZCO_ARC_FILE = 0x01,
  ZCO_ARC_DIRECTORY = 0x02,
  ZCO_ARC_COMPRESSED = 0x04,
  ZCO_ARC_MAIN_MEMORY = 0x10,  // compressed archive: in the main-memory part
  ZCO_ARC_ARAM = 0x20,         // compressed archive: in the ARAM part
  ZCO_ARC_DISC = 0x40,         // compressed archive: read from the disc on demand
  ZCO_ARC_YAZ0 = 0x80,         // with ZCO_ARC_COMPRESSED: Yaz0, otherwise Yay0
};

// The magic as a native number; a swapped image reads it this way (bytes "CRAR" on this host).
constexpr uint32_t kZCOArcMagic = uint32_t('R') << 24 | uint32_t('A') << 16 | uint32_t('R') << 8 | 'C';

// All records are native once swapped; in the file every field is big-endian.
struct ZCOArcHeader {
  uint32_t mMagic;
  uint32_t mFileLength;  // swapped, not read
  uint32_t mHeaderLength;
  uint32_t mMetadataLength;
  uint32_t mFileDataLength;
  uint32_t mMainMemoryLength;
  uint32_t mAramLength;
  uint32_t mReserved;

  uint32_t dataStart() const { return mHeaderLength + mMetadataLength; }
};

struct ZCOArcInfo {
  uint32_t mNodeCount;
  uint32_t mNodeOffset;  // from the start of the info block, like the two below
  uint32_t mEntryCount;
  uint32_t mEntryOffset;
  uint32_t mStringLength;
  uint32_t mStringOffset;
  uint16_t mNextId;  // swapped, not read
  uint8_t mTail[6];  // never swapped
};

struct ZCOArcNode {
  uint32_t mType;  // four characters as one number
  uint32_t mNameOffset;
  uint16_t mHash;
  uint16_t mEntryCount;
  uint32_t mFirstEntry;
};

struct ZCOArcEntry {
  uint16_t mId;  // 0xFFFF for directories
  uint16_t mHash;
  uint32_t mAttributeAndName;  // attribute byte, then the 24-bit name offset
  uint32_t mDataOffset;        // directories: the index of their node
  uint32_t mDataLength;
  uint8_t mReserved[4];

  uint8_t attribute() const { return uint8_t(mAttributeAndName >> 24); }
  uint32_t nameOffset() const { return mAttributeAndName & 0x00FFFFFF; }
  bool isDirectory() const { return (attribute() & ZCO_ARC_DIRECTORY) != 0; }
  bool isFile() const { return (attribute() & ZCO_ARC_FILE) != 0; }
  // 0 none, 1 Yay0, 2 Yaz0.
  int32_t compression() const;
};

static_assert(sizeof(ZCOArcHeader) == 32 && sizeof(ZCOArcInfo) == 32);
static_assert(sizeof(ZCOArcNode) == 16 && sizeof(ZCOArcEntry) == 20);

// The tables of one archive. Meant as the second base of the archive class, which owns the memory
// the tables point into (a whole image, or a metadata buffer read from the disc) and keeps it alive
// and unmoved while the tables are open.
//
// Every count and offset is checked when the tables are opened: a bad archive is refused with a
// message and left exactly as it was (a refusal after the swap swaps back). After that the lookups
// trust the tables. The object is not locked: like the volume list it is touched by one emulated
// thread at a time.
class ZCOArcTables {
public:
  // Node index that the root's ".." entry carries: the pseudo-node in front of the node table.
  static constexpr uint32_t kPseudoNode = 0xFFFFFFFF;
  // Longest name component that a NameKey stores; longer ones also compare by their full hash.
  static constexpr uint32_t kNameKeyText = 256;

  // One lower-cased path component: its hash over every character and its first 256 characters.
  struct NameKey {
    uint16_t mHash = 0;
    uint16_t mLength = 0;  // of the whole component, saturated at 0xFFFF
    char mText[kNameKeyText + 1] = {};

    void store(const char* text);
    // Stops at the delimiter: returns the text after it, or null when the text ended first.
    const char* store(const char* text, char delimiter);
    bool matches(uint16_t hash, const char* name) const;
  };

  // The engine's 16-bit name key: h = h * 3 + byte, bytes unsigned.
  static uint16_t hashName(const char* name);

  ZCOArcTables() = default;
  ~ZCOArcTables();
  ZCOArcTables(const ZCOArcTables&) = delete;
  ZCOArcTables& operator=(const ZCOArcTables&) = delete;

  // Swaps a complete image in place unless its magic shows it swapped already; the magic is the
  // mark, so a second call changes nothing. Refuses, untouched, an image whose tables do not fit
  // in `size` bytes.
  static bool swapImage(void* image, uint32_t size, ZCOErrorText* error);

  // The separately read 32-byte header of an archive whose metadata comes from the disc: swapped
  // when it still shows "RARC" in file order; false when it shows "RARC" in neither order.
  static bool swapHeader(void* header, ZCOErrorText* error);

  // Adopts a complete image (memory archives): checks, swaps, points the tables into it and
  // allocates the side table (one zero-filled slot per entry, at least one). With `swapResources`, the
  // texture headers and fonts of all stored (not compressed) files are swapped as well, after all of them
  // were checked.
  bool openImage(void* image, uint32_t size, bool swapResources, ZCOErrorText* error);

  // Adopts metadata read apart from the file data (disc, ARAM and compressed archives): `header` is
  // the native header (see swapHeader), `metadata` the buffer that starts with the info block, of
  // `size` bytes. The metadata is always in file order when read, so it is always swapped.
  bool openMetadata(const ZCOArcHeader& header, void* metadata, uint32_t size, ZCOErrorText* error);

  // Forgets the tables and frees the side table; the memory they pointed into is the owner's.
  void close();

  bool isOpen() const { return mInfo != nullptr; }
  const ZCOArcHeader& header() const { return mHeader; }
  uint32_t nodeCount() const { return mInfo ? mInfo->mNodeCount : 0; }
  uint32_t entryCount() const { return mInfo ? mInfo->mEntryCount : 0; }
  // The root directory's name: the volume name of the archive.
  const char* rootName() const;
  const char* nameOf(const ZCOArcNode* node) const { return mStrings + node->mNameOffset; }
  const char* nameOf(const ZCOArcEntry* entry) const { return mStrings + entry->nameOffset(); }

  // Node by index: the root is 0; kPseudoNode gives the pseudo-node when there is one.
  const ZCOArcNode* nodeAt(uint32_t index) const;
  // The index of a node given out by these tables (kPseudoNode for the pseudo-node).
  uint32_t indexOf(const ZCOArcNode* node) const;
  uint32_t indexOf(const ZCOArcEntry* entry) const { return uint32_t(entry - mEntries); }

  // Walks a relative path of directory names from a node. A null path gives that node itself; an
  // empty component (a trailing '/') matches nothing; "." and ".." mean only what the entries of
  // those names say.
  const ZCOArcNode* findDirectory(const char* path, uint32_t nodeIndex) const;
  // Walks a relative path whose last component names a file.
  const ZCOArcEntry* findFile(const char* path, uint32_t nodeIndex) const;
  // Path rules of the directory operations (makeCurrentDir, fileCountIn, openDirectory): a leading
  // '/' starts at the root and "/" alone names the root; other paths start at `currentDir`.
  const ZCOArcNode* resolveDirectory(const char* path, uint32_t currentDir) const;
  // Path rules of the file operations (acquireResourceAt, copyResourceAt): a leading '/' is skipped
  // and the walk starts at the root, so "/" alone finds nothing.
  const ZCOArcEntry* resolveFile(const char* path, uint32_t currentDir) const;

  // The file `name` (one component, no '/' splitting) in the first directory of that type; none for
  // type 0.
  const ZCOArcEntry* findTypedFile(uint32_t type, const char* name) const;
  // The first entry of the whole table with that name; directories match too.
  const ZCOArcEntry* findNamedFile(const char* name) const;
  const ZCOArcEntry* entryAt(uint32_t index) const;
  const ZCOArcEntry* entryById(uint32_t id) const;
  // The first entry whose side-table slot holds `pointer`.
  const ZCOArcEntry* entryOf(const void* pointer) const;
  const ZCOArcNode* directoryByType(uint32_t type) const;
  bool dirEntryInfo(uint32_t index, uint8_t* attributes, uint16_t* id, const char** name) const;

  // Entries with the file bit in the whole archive / in the first directory of that type.
  uint32_t countFiles() const;
  uint32_t countFilesInType(uint32_t type) const;
  // The attribute byte of the entry at index, 0 when there is none.
  uint8_t fileAttribute(uint32_t index) const;

  // The side table of loaded files: one slot per entry, null while the entry is not loaded.
  void* loadedPointer(const ZCOArcEntry* entry) const { return mFilePointers[indexOf(entry)]; }
  void setLoadedPointer(const ZCOArcEntry* entry, void* pointer) { mFilePointers[indexOf(entry)] = pointer; }

  // Swaps a fetched resource of a known kind in place, chosen by the suffix of its entry's name:
  // ".bti" texture headers (mark: byte 25 set to 'Z') and ".bfn" fonts (mark: the magic reads
  // "TNOF"). Repeating it changes nothing. Other names, and data too short for a header, are left
  // alone and succeed. A font whose blocks do not fit in `length` is refused and left untouched.
  static bool swapLoadedResource(const char* name, void* data, uint32_t length, ZCOErrorText* error);

private:
  struct TRange {
    uint32_t mFirst;
    uint32_t mCount;
  };

  void adopt(uint8_t* info, bool hasPseudoNode);
  bool rangeOf(uint32_t nodeIndex, TRange* range) const;
  const ZCOArcEntry* scan(TRange range, const NameKey& key) const;
  // The entry that the first component of *path names in a node; *path moves to the rest (null
  // when the component ended the path).
  const ZCOArcEntry* findComponent(const char** path, uint32_t nodeIndex) const;

  ZCOArcHeader mHeader = {};
  ZCOArcInfo* mInfo = nullptr;
  ZCOArcNode* mNodes = nullptr;
  ZCOArcEntry* mEntries = nullptr;
  const char* mStrings = nullptr;
  // Present when the node table lies at least 16 bytes into the info block; its entry range is
  // read big-endian from the bytes in front of the node table and cut to the entry table.
  bool mHasPseudoNode = false;
  ZCOArcNode mPseudoNode = {};
  void** mFilePointers = nullptr;
};
