// Animation files: their in-place conversion, and the keyed and full-frame loaders that fill the
// animation objects after checking every table and track.
#include "Z3D/Z3DAnimLoader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSwap.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLNameTable.h"
#include "port/disc/endian.h"

namespace {

// ---- Conversion -------------------------------------------------------------------------------------

struct BlockSwap {
  // The tag as a number with its first character in the high byte, the value a big-endian read of
  // the block's first word gives.
  std::uint32_t mTag;
  // Each pair starts with the header position of a table offset; the second number goes to
  // Z3DSwapBlockRegions with it. Block::table also walks this list to find where a table ends, so
  // an offset field left out here would let the table before it run on into the next one. TTK1
  // fills all 16 places.
  Z3DSwapItem mItems[16];
  std::uint8_t mItemCount;
  // Header positions of single 16-bit values, swapped one by one; TRK1 uses all 11. A value that a
  // reader takes with u16 must be listed here, or it is read in file order.
  std::uint8_t mFields16[11];
  std::uint8_t mField16Count;
  std::uint8_t mFields32[2];
  std::uint8_t mField32Count;
};

// TRK1's name tables at 0x30 and 0x34 are name tables like every other block's, so that register
// animations bind by name.
constexpr BlockSwap kSwaps[] = {
    {Z3DTag("ANK1"), {{0x14, 1}, {0x18, 2}, {0x1C, 1}, {0x20, 2}}, 4, {0x0A, 0x0C, 0x0E, 0x10, 0x12}, 5, {}, 0},
    {Z3DTag("ANF1"), {{0x14, 1}, {0x18, 2}, {0x1C, 1}, {0x20, 2}}, 4, {0x0A, 0x0C, 0x0E, 0x10, 0x12}, 5, {}, 0},
    {Z3DTag("CLK1"), {{0x10, 1}, {0x14, 2}}, 2, {0x0A}, 1, {0x0C}, 1},
    {Z3DTag("CLF1"), {{0x10, 1}, {0x14, 2}}, 2, {0x0A}, 1, {0x0C}, 1},
    {Z3DTag("PAK1"),
     {{0x18, 1}, {0x1C, 1}, {0x20, 4}, {0x24, 1}, {0x28, 1}, {0x2C, 1}, {0x30, 1}},
     7,
     {0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16},
     6,
     {},
     0},
    {Z3DTag("PAF1"),
     {{0x18, 1}, {0x1C, 1}, {0x20, 4}, {0x24, 0}, {0x28, 0}, {0x2C, 0}, {0x30, 0}},
     7,
     {0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16},
     6,
     {},
     0},
    {Z3DTag("TPT1"), {{0x10, 18}, {0x14, 1}, {0x18, 1}, {0x1C, 4}}, 4, {0x0A, 0x0C, 0x0E}, 3, {}, 0},
    {Z3DTag("TTK1"),
     {{0x14, 1}, {0x18, 1}, {0x1C, 4}, {0x20, 0}, {0x24, 2}, {0x28, 2}, {0x2C, 1}, {0x30, 2}, {0x3C, 1}, {0x40, 1},
      {0x44, 4}, {0x48, 0}, {0x4C, 2}, {0x50, 2}, {0x54, 1}, {0x58, 2}},
     16,
     {0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x34, 0x36, 0x38, 0x3A},
     9,
     {},
     0},
    {Z3DTag("TRK1"),
     {{0x20, 17}, {0x24, 17}, {0x28, 1}, {0x2C, 1}, {0x30, 4}, {0x34, 4}, {0x38, 1}, {0x3C, 1}, {0x40, 1}, {0x44, 1},
      {0x48, 1}, {0x4C, 1}, {0x50, 1}, {0x54, 1}},
     14,
     {0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E},
     11,
     {},
     0},
    {Z3DTag("VAF1"), {{0x10, 1}, {0x14, 0}}, 2, {0x0A, 0x0C, 0x0E}, 3, {}, 0},
    {Z3DTag("VCK1"),
     {{0x18, 1}, {0x1C, 1}, {0x20, 19}, {0x24, 19}, {0x28, 1}, {0x2C, 1}, {0x30, 1}, {0x34, 1}, {0x38, 1}, {0x3C, 1}},
     10,
     {0x0A, 0x0C, 0x0E},
     3,
     {0x10, 0x14},
     2},
    {Z3DTag("VCF1"),
     {{0x18, 1}, {0x1C, 1}, {0x20, 19}, {0x24, 19}, {0x28, 1}, {0x2C, 1}, {0x30, 0}, {0x34, 0}, {0x38, 0}, {0x3C, 0}},
     10,
     {0x0A, 0x0C, 0x0E, 0x10, 0x12},
     5,
     {0x14},
     1},
};

// Returns a pointer into kSwaps itself, not a copy: loadBlocks subtracts kSwaps from it to get the
// entry's index. Null means an unknown tag, which the converter and the loader both pass over.
const BlockSwap* SwapOf(std::uint32_t tag) {
  for (const BlockSwap& s : kSwaps) {
    if (s.mTag == tag) return &s;
  }
  return nullptr;
}

// ---- Loading -------------------------------------------------------------------------------------------

constexpr std::uint32_t kTypeTransformKey = 0x62636B31;   // bck1
constexpr std::uint32_t kTypeTransformFull = 0x62636131;  // bca1
constexpr std::uint32_t kTypeColorKey = 0x62706B31;       // bpk1
constexpr std::uint32_t kTypeColorFull = 0x62706131;      // bpa1
constexpr std::uint32_t kTypeTexPattern = 0x62747031;     // btp1
constexpr std::uint32_t kTypeClusterKey = 0x626C6B31;     // blk1
constexpr std::uint32_t kTypeClusterFull = 0x626C6131;    // bla1
constexpr std::uint32_t kTypeTexSRT = 0x62746B31;         // btk1
constexpr std::uint32_t kTypeTevReg = 0x62726B31;         // brk1
constexpr std::uint32_t kTypeVisibility = 0x62766131;     // bva1
constexpr std::uint32_t kTypeVtxColorKey = 0x62786B31;    // bxk1
constexpr std::uint32_t kTypeVtxColorFull = 0x62786131;   // bxa1

// One block being read: its fields, the extent of each table (to the nearest higher offset of the
// block's item list, or the block end), and the refusal of the file.
class Block {
public:
  Block(std::uint8_t* data, std::uint32_t size, const BlockSwap& swap, std::uint32_t at, const char* name,
        ZCOErrorText* error)
      : mData(data), mSize(size), mSwap(swap), mAt(at), mName(name), mError(error) {}

  // Each reader calls this first, because u8, u16 and u32 check no bounds. The size passed must
  // also cover every offset field in the block's item list, since table() reads them all: for ANK1
  // the last is at 0x20 and takes four bytes, hence 0x24.
  bool fits(std::uint32_t header) {
    return mSize >= header || refuse("the block needs 0x%X bytes, it has 0x%X", header, mSize);
  }
  std::uint8_t u8(std::uint32_t at) const { return mData[at]; }
  std::uint16_t u16(std::uint32_t at) const { return Z3DRead16(mData + at); }
  std::uint32_t u32(std::uint32_t at) const { return Z3DRead32(mData + at); }

  // The table whose offset is at `field`: null for offset 0; its element count at `stride` bytes
  // goes to `count`. Refused when the offset lies outside the block or is not aligned.
  bool table(std::uint32_t field, std::uint32_t stride, std::uint32_t align, const void** out, std::uint32_t* count,
             const char* what) {
    *out = nullptr;
    *count = 0;
    // The offset counts from the start of the block, not of the file. Offset 0 means the table is
    // absent, which is accepted here with a null pointer and a count of 0; need() is the stricter
    // form.
    const std::uint32_t at = u32(field);
    if (at == 0) return true;
    if (at >= mSize) return refuse("%s at 0x%X lies outside the block", what, at);
    // The address is tested, not the offset, because the result is used directly as a typed
    // pointer into the image.
    if (reinterpret_cast<std::uintptr_t>(mData + at) % align != 0) {
      return refuse("%s at 0x%X is not %u-byte aligned", what, at, align);
    }
    std::uint32_t end = mSize;
    // The block states no table sizes, so the end is the nearest higher offset. With tables at
    // 0x40, 0x60 and 0x80 in a block of 0x100 bytes, the one at 0x40 ends at 0x60 and holds 8
    // elements of 4 bytes. Tables at the same offset get the same extent, and offsets past the
    // block end are ignored. The count is rounded down to whole elements.
    for (std::uint32_t i = 0; i < mSwap.mItemCount; ++i) {
      const std::uint32_t other = u32(mSwap.mItems[i].mField);
      if (other > at && other < end) end = other;
    }
    *out = mData + at;
    *count = (end - at) / stride;
    return true;
  }
  template <typename T>
  bool table(std::uint32_t field, std::uint32_t stride, const T** out, std::uint32_t* count, const char* what) {
    // Needs no initial value: the untyped overload sets it to null before it can refuse, so the
    // caller's pointer is defined on failure too.
    const void* p;
    const bool ok = table(field, stride, alignof(T), &p, count, what);
    *out = static_cast<const T*>(p);
    return ok;
  }
  // A table that must hold `needed` elements.
  template <typename T>
  bool need(std::uint32_t field, std::uint32_t stride, std::uint64_t needed, const T** out, const char* what) {
    std::uint32_t count;
    if (!table(field, stride, out, &count, what)) return false;
    // An absent table passes only when nothing is needed from it, so a count of 0 in the header
    // may go with offset 0. More room than needed is accepted, as the extent can include padding.
    if (needed != 0 && (*out == nullptr || count < needed)) {
      return refuse("%s holds %u entries of %u bytes, %llu are needed", what, count, stride,
                    static_cast<unsigned long long>(needed));
    }
    return true;
  }
  // Missing names do not refuse the file: a zero or outside offset, or a failed allocation, gives
  // null. The table is given the bytes up to the block end, not up to the next table.
  ZTLNameTable* names(std::uint32_t field) {
    const std::uint32_t at = u32(field);
    if (at == 0 || at >= mSize) return nullptr;
    return new (std::nothrow) ZTLNameTable(mData + at, mSize - at, true);
  }
  // A keyed track over a value table of `values` entries.
  bool keyed(const Z3DKeyTrack& t, std::uint32_t values, const char* what, std::uint32_t index) {
    // A track with one key takes a single value; with more keys, each takes 3 values in tangent
    // mode 0 and 4 in any other. Five keys in mode 0 from value 10 use 15, so the table must hold
    // at least 25. The 64-bit product keeps the sum from wrapping. A track without keys uses
    // nothing, but its start may still not lie beyond the table's end.
    const std::uint64_t used = t.mCount == 0 ? 0 : t.mCount == 1 ? 1 : std::uint64_t{t.mCount} * (t.mTangentMode == 0 ? 3 : 4);
    if (t.mFirst + used > values) {
      return refuse("%s track %u reads values %u to %llu of %u", what, index, t.mFirst,
                    static_cast<unsigned long long>(t.mFirst + used), values);
    }
    return true;
  }
  // One value per frame entry, so the track covers mFirst up to mFirst + mCount. Unlike a keyed
  // track, one with no values is refused.
  bool full(const Z3DFullTrack& t, std::uint32_t values, const char* what, std::uint32_t index) {
    if (t.mCount == 0) return refuse("%s track %u has no values", what, index);
    if (std::uint32_t{t.mFirst} + t.mCount > values) {
      return refuse("%s track %u reads values %u to %u of %u", what, index, t.mFirst, t.mFirst + t.mCount, values);
    }
    return true;
  }
  // Returns false so that a check can report and fail in one return statement. The format
  // attribute counts from 2 because the object itself is argument 1. A reason longer than 159
  // characters is cut off.
  bool refuse(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char reason[160];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(reason, sizeof reason, fmt, args);
    va_end(args);
    char tag[5];
    for (int i = 0; i < 4; ++i) {
      // Takes the tag apart from the high byte down, giving its characters in reading order.
      const char c = static_cast<char>(mSwap.mTag >> (24 - 8 * i));
      tag[i] = c;
    }
    tag[4] = 0;
    mError->set("%s: %s block at 0x%X: %s", mName, tag, mAt, reason);
    return false;
  }

private:
  std::uint8_t* mData;
  std::uint32_t mSize;
  // Refers to an entry of kSwaps, which lives as long as the program.
  const BlockSwap& mSwap;
  // The block's offset in the file, used in messages only; reads go through mData.
  std::uint32_t mAt;
  const char* mName;
  ZCOErrorText* mError;
};

// The loop mode sits at 0x08 in every block read here, but the frame count moves: 0x0C in the
// colour blocks (PAK1, PAF1), 0x0A in the others. It is taken as signed 16-bit.
void Common(Block& b, Z3DAnimation& anim, std::uint32_t frameCountAt) {
  anim.mLoopMode = b.u8(0x08);
  anim.mFrameCount = static_cast<std::int16_t>(b.u16(frameCountAt));
  anim.mFrame = 0.0f;
}

bool ReadTransformKey(Block& b, Z3DAnimTransformKey& a) {
  if (!b.fits(0x24)) return false;
  Common(b, a, 0x0A);
  a.mRotationExponent = b.u8(0x09);
  const std::uint16_t joints = b.u16(0x0C);
  std::uint32_t scales, rotations, translations;
  // A joint record is 54 bytes: nine keyed tracks of 6 bytes. The three value tables go through
  // table() instead of need(), since how much of them is required is known only from the tracks
  // checked below.
  if (!b.need(0x14, 54, joints, &a.mJoints, "the joint records") ||
      !b.table(0x18, 4, &a.mScales, &scales, "the scales") ||
      !b.table(0x1C, 2, &a.mRotations, &rotations, "the rotations") ||
      !b.table(0x20, 4, &a.mTranslations, &translations, "the translations")) {
    return false;
  }
  // Walks the records as one flat run of tracks. The tracks repeat in the order scale, rotation,
  // translation, so k % 3 picks the value table and k / 9 the joint: k = 13 is a rotation track of
  // joint 1.
  for (std::uint32_t k = 0; k < 9u * joints; ++k) {
    const std::uint32_t values[3] = {scales, rotations, translations};
    if (!b.keyed(a.mJoints[k], values[k % 3], "a joint", k / 9)) return false;
  }
  // Set after all tracks have passed, so a refused block does not leave a count over unchecked
  // tracks.
  a.mJointCount = joints;
  return true;
}

bool ReadTransformFull(Block& b, Z3DAnimTransformFull& a) {
  if (!b.fits(0x24)) return false;
  Common(b, a, 0x0A);
  const std::uint16_t joints = b.u16(0x0C);
  std::uint32_t scales, rotations, translations;
  // Nine tracks again, but a full-frame track is 4 bytes, which makes the record 36. The walk
  // below uses the same order as the keyed one.
  if (!b.need(0x14, 36, joints, &a.mJoints, "the joint records") ||
      !b.table(0x18, 4, &a.mScales, &scales, "the scales") ||
      !b.table(0x1C, 2, &a.mRotations, &rotations, "the rotations") ||
      !b.table(0x20, 4, &a.mTranslations, &translations, "the translations")) {
    return false;
  }
  for (std::uint32_t k = 0; k < 9u * joints; ++k) {
    const std::uint32_t values[3] = {scales, rotations, translations};
    if (!b.full(a.mJoints[k], values[k % 3], "a joint", k / 9)) return false;
  }
  a.mJointCount = joints;
  return true;
}

bool ReadCluster(Block& b, Z3DAnimCluster& a, bool keyed) {
  if (!b.fits(0x18)) return false;
  Common(b, a, 0x0A);
  std::uint32_t tracks, weights;
  // The weights come first because their count is the limit that each track is checked against.
  if (!b.table(0x14, 4, &a.mWeights, &weights, "the weights")) return false;
  // The block gives no cluster count: it is the number of track entries the table holds.
  if (keyed) {
    // This unchecked cast relies on read() passing `keyed` in step with the type that its
    // dynamic_cast has just confirmed.
    auto& k = static_cast<Z3DAnimClusterKey&>(a);
    if (!b.table(0x10, 6, &k.mTracks, &tracks, "the cluster tracks")) return false;
    for (std::uint32_t i = 0; i < tracks; ++i) {
      if (!b.keyed(k.mTracks[i], weights, "a cluster", i)) return false;
    }
  } else {
    auto& f = static_cast<Z3DAnimClusterFull&>(a);
    if (!b.table(0x10, 4, &f.mTracks, &tracks, "the cluster tracks")) return false;
    for (std::uint32_t i = 0; i < tracks; ++i) {
      if (!b.full(f.mTracks[i], weights, "a cluster", i)) return false;
    }
  }
  // The count is held in 16 bits. Without the limit, 65536 tracks would be cut to 0; with it, the
  // tracks past 65535 are left out.
  a.mCount = static_cast<std::uint16_t>(tracks > 0xFFFF ? 0xFFFF : tracks);
  return true;
}

// The index table and names of `count` material entries.
bool Entries(Block& b, Z3DMaterialEntries& e, std::uint16_t count, std::uint32_t indexField, std::uint32_t namesField,
             const char* what) {
  const std::uint16_t* index;
  if (!b.need(indexField, 2, count, &index, what)) return false;
  // With no entries the index table may be absent and `index` null, so both the allocation and the
  // copy are skipped.
  if (count != 0) {
    // The entries get a heap copy of the indices, separate from the image, while the tracks and
    // values stay pointers into the image.
    e.mMaterialIndex = new (std::nothrow) std::uint16_t[count];
    if (e.mMaterialIndex == nullptr) return b.refuse("the heap cannot hold %u material indices", count);
    std::memcpy(e.mMaterialIndex, index, 2u * count);
  }
  e.mNames = b.names(namesField);
  e.mCount = count;
  return true;
}

// Each entry holds four tracks, one per colour component, and each component has its own value
// table, at 0x24 to 0x30.
bool ReadColor(Block& b, Z3DAnimColor& a, bool keyed) {
  if (!b.fits(0x34)) return false;
  Common(b, a, 0x0C);
  const std::uint16_t count = b.u16(0x0E);
  for (int k = 0; k < 4; ++k) a.mUnread[k] = b.u16(0x10 + 2 * k);
  std::uint32_t values[4];
  if (keyed) {
    auto& c = static_cast<Z3DAnimColorKey&>(a);
    if (!b.need(0x18, 24, count, &c.mTracks, "the colour entries")) return false;
    for (int k = 0; k < 4; ++k) {
      if (!b.table(0x24 + 4 * k, 2, &c.mValues[k], &values[k], "a colour's values")) return false;
    }
    // Track i belongs to entry i / 4 and reads the table of component i % 4: track 6 is component
    // 2 of entry 1.
    for (std::uint32_t i = 0; i < 4u * count; ++i) {
      if (!b.keyed(c.mTracks[i], values[i % 4], "a colour", i / 4)) return false;
    }
  } else {
    auto& c = static_cast<Z3DAnimColorFull&>(a);
    if (!b.need(0x18, 16, count, &c.mTracks, "the colour entries")) return false;
    for (int k = 0; k < 4; ++k) {
      // Full-frame colour values are single bytes, where the keyed ones above take two bytes each;
      // their tracks shrink from 6 to 4 bytes, so an entry is 16 bytes instead of 24.
      if (!b.table(0x24 + 4 * k, 1, &c.mValues[k], &values[k], "a colour's values")) return false;
    }
    for (std::uint32_t i = 0; i < 4u * count; ++i) {
      if (!b.full(c.mTracks[i], values[i % 4], "a colour", i / 4)) return false;
    }
  }
  return Entries(b, a.mEntries, count, 0x1C, 0x20, "the material index table");
}

bool ReadTexPattern(Block& b, Z3DAnimTexPattern& a) {
  if (!b.fits(0x20)) return false;
  Common(b, a, 0x0A);
  const std::uint16_t count = b.u16(0x0C);
  a.mUnread = b.u16(0x0E);
  std::uint32_t values;
  if (!b.need(0x10, 8, count, &a.mTracks, "the pattern entries") ||
      !b.table(0x14, 2, &a.mValues, &values, "the texture indices")) {
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // Only part of the 8-byte entry is a track; its other bytes are not checked here.
    if (!b.full(a.mTracks[i].mTrack, values, "a pattern", i)) return false;
  }
  return Entries(b, a.mEntries, count, 0x18, 0x1C, "the material index table");
}

// Reads one of the two sets of a TTK1 block. Both have the same layout, so `base` (their first
// offset field) and `countAt` are all that differs: 0x14 and 0x0C for the first, 0x3C and 0x34 for
// the second.
bool ReadSRTSet(Block& b, Z3DTexSRTSet& s, std::uint32_t base, std::uint32_t countAt, bool first) {
  s.mTrackCount = b.u16(countAt);
  for (int k = 0; k < 3; ++k) s.mUnread[k] = b.u16(countAt + 2 + 2 * k);
  // The header counts three tracks to an entry, while an entry's 54 bytes hold nine keyed tracks,
  // three for each counted one. A count of 6 gives 2 entries.
  const std::uint16_t entries = static_cast<std::uint16_t>(s.mTrackCount / 3);
  // Offsets: entries, index table, names, ids, centres, scales, rotations, translations.
  const std::uint32_t f[8] = {base, base + 4, base + 8, base + 12, base + 16, base + 20, base + 24, base + 28};
  // An absent second set is recognised by the zero offset of its names. Its counts have been
  // stored by then, but its table pointers are left as they were. The first set is read without
  // this test, so it may lack names.
  if (!first && b.u32(f[2]) == 0) return true;  // no second set
  std::uint32_t scales, rotations, translations;
  if (!b.need(f[0], 54, entries, &s.mTracks, "the texture-matrix entries") ||
      !b.need(f[3], 1, entries, &s.mTexMatrixIds, "the texture-matrix ids") ||
      !b.need(f[4], 12, entries, &s.mCenters, "the centres") ||
      !b.table(f[5], 4, &s.mScales, &scales, "the scales") ||
      !b.table(f[6], 2, &s.mRotations, &rotations, "the rotations") ||
      !b.table(f[7], 4, &s.mTranslations, &translations, "the translations")) {
    return false;
  }
  for (std::uint32_t k = 0; k < 9u * entries; ++k) {
    const std::uint32_t values[3] = {scales, rotations, translations};
    if (!b.keyed(s.mTracks[k], values[k % 3], "a texture matrix", k / 9)) return false;
  }
  return Entries(b, s.mEntries, entries, f[1], f[2], "the material index table");
}

bool ReadTexSRT(Block& b, Z3DAnimTexSRT& a) {
  if (!b.fits(0x5C)) return false;
  Common(b, a, 0x0A);
  a.mRotationExponent = b.u8(0x09);
  a.mModeFlag = 0;
  // The second set is read only if the first one passed; otherwise its message would replace the
  // first one's.
  return ReadSRTSet(b, a.mSets[0], 0x14, 0x0C, true) && ReadSRTSet(b, a.mSets[1], 0x3C, 0x34, false);
}

bool ReadTevReg(Block& b, Z3DAnimTevReg& a) {
  if (!b.fits(0x58)) return false;
  Common(b, a, 0x0A);
  const std::uint16_t registers = b.u16(0x0C), konsts = b.u16(0x0E);
  for (int k = 0; k < 8; ++k) a.mUnread[k] = b.u16(0x10 + 2 * k);
  std::uint32_t regValues[4], konstValues[4];
  // An entry is 28 bytes: four keyed tracks of 6 bytes and 4 more bytes. That is why the checks
  // below go through mTracks instead of one flat run.
  if (!b.need(0x20, 28, registers, &a.mRegisterTracks, "the register entries") ||
      !b.need(0x24, 28, konsts, &a.mKonstTracks, "the constant-colour entries")) {
    return false;
  }
  for (int k = 0; k < 4; ++k) {
    // Registers and constant colours have separate value tables, four each: 0x38 to 0x44 and 0x48
    // to 0x54.
    if (!b.table(0x38 + 4 * k, 2, &a.mRegisterValues[k], &regValues[k], "a register's values") ||
        !b.table(0x48 + 4 * k, 2, &a.mKonstValues[k], &konstValues[k], "a constant colour's values")) {
      return false;
    }
  }
  for (std::uint32_t i = 0; i < 4u * registers; ++i) {
    if (!b.keyed(a.mRegisterTracks[i / 4].mTracks[i % 4], regValues[i % 4], "a register", i / 4)) return false;
  }
  for (std::uint32_t i = 0; i < 4u * konsts; ++i) {
    if (!b.keyed(a.mKonstTracks[i / 4].mTracks[i % 4], konstValues[i % 4], "a constant colour", i / 4)) return false;
  }
  // The two groups have their own index and name tables, so each is bound through its own entry
  // list.
  return Entries(b, a.mRegisters, registers, 0x28, 0x30, "the register material index table") &&
         Entries(b, a.mKonsts, konsts, 0x2C, 0x34, "the constant-colour material index table");
}

bool ReadVisibility(Block& b, Z3DAnimVisibility& a) {
  if (!b.fits(0x18)) return false;
  Common(b, a, 0x0A);
  const std::uint16_t count = b.u16(0x0C);
  a.mUnread = b.u16(0x0E);
  std::uint32_t values;
  // One 4-byte full-frame track per shape, reading single-byte values. There is no material index
  // table here, so the count is stored directly.
  if (!b.need(0x10, 4, count, &a.mTracks, "the shape entries") ||
      !b.table(0x14, 1, &a.mValues, &values, "the visibility values")) {
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!b.full(a.mTracks[i], values, "a shape", i)) return false;
  }
  a.mCount = count;
  return true;
}

bool ReadVtxColor(Block& b, Z3DAnimVtxColor& a, bool keyed) {
  if (!b.fits(0x40)) return false;
  Common(b, a, 0x0A);
  std::uint32_t values[4];
  for (int k = 0; k < 4; ++k) {
    // Both sets of tracks read the same four value tables, so these are located once, before the
    // loop over the sets.
    const bool ok = keyed ? b.table(0x30 + 4 * k, 2, &static_cast<Z3DAnimVtxColorKey&>(a).mValues[k], &values[k],
                                    "a colour's values")
                          : b.table(0x30 + 4 * k, 1, &static_cast<Z3DAnimVtxColorFull&>(a).mValues[k], &values[k],
                                    "a colour's values");
    if (!ok) return false;
  }
  // The fields of the two sets lie side by side: counts at 0x0C and 0x0E, tracks at 0x18 and 0x1C,
  // list tables at 0x20 and 0x24, index pools at 0x28 and 0x2C.
  for (std::uint32_t set = 0; set < 2; ++set) {
    const std::uint16_t count = b.u16(0x0C + 2 * set);
    if (keyed) {
      auto& k = static_cast<Z3DAnimVtxColorKey&>(a);
      if (!b.need(0x18 + 4 * set, 24, count, &k.mTracks[set], "the colour entries")) return false;
      for (std::uint32_t i = 0; i < 4u * count; ++i) {
        if (!b.keyed(k.mTracks[set][i], values[i % 4], "a vertex colour", i / 4)) return false;
      }
    } else {
      auto& f = static_cast<Z3DAnimVtxColorFull&>(a);
      if (!b.need(0x18 + 4 * set, 16, count, &f.mTracks[set], "the colour entries")) return false;
      for (std::uint32_t i = 0; i < 4u * count; ++i) {
        if (!b.full(f.mTracks[set][i], values[i % 4], "a vertex colour", i / 4)) return false;
      }
    }
    const std::uint8_t* lists;
    const std::uint16_t* pool;
    std::uint32_t poolCount;
    // The list table is taken as bytes, which asks for no alignment; its fields are read below
    // through Z3DRead16 and Z3DRead32.
    if (!b.need(0x20 + 4 * set, 8, count, &lists, "the vertex-list table") ||
        !b.table(0x28 + 4 * set, 2, &pool, &poolCount, "the vertex index pool")) {
      return false;
    }
    // At least one element is allocated, so the pointer is not null even for an empty set. The
    // parentheses clear the lists before they are filled.
    a.mLists[set] = new (std::nothrow) Z3DVtxColorList[count != 0 ? count : 1]();
    if (a.mLists[set] == nullptr) return b.refuse("the heap cannot hold %u vertex lists", count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint16_t vertices = Z3DRead16(lists + 8 * i);
      const std::uint32_t firstIndex = Z3DRead32(lists + 8 * i + 4);
      // Comparing against poolCount - firstIndex avoids a sum that could wrap, and the test before
      // it keeps the subtraction from going below zero. With a pool of 100 and a first index of
      // 90, up to 10 vertices pass.
      if (vertices != 0 && (pool == nullptr || firstIndex > poolCount || vertices > poolCount - firstIndex)) {
        return b.refuse("vertex list %u of set %u reads indices %u to %llu of %u", i, set, firstIndex,
                        static_cast<unsigned long long>(firstIndex) + vertices, poolCount);
      }
      // The first index of an empty list was not checked, so it is not used: such a list points at
      // the start of the pool, or is null without one.
      a.mLists[set][i] = {vertices, pool != nullptr ? pool + (vertices != 0 ? firstIndex : 0) : nullptr};
    }
    a.mCount[set] = count;
  }
  return true;
}

// The object of a type and the tags its loader variant reads.
Z3DAnimation* Make(std::uint32_t type, bool& keyed) {
  // `keyed` decides which tags the loader will read, so it must match the object made. Pattern and
  // visibility animations stay false, because TPT1 and VAF1 are handled in the full-frame half of
  // read(). Null stands for both an unknown type and a failed allocation.
  keyed = false;
  switch (type) {
    case kTypeTransformKey: keyed = true; return new (std::nothrow) Z3DAnimTransformKey();
    case kTypeTransformFull: return new (std::nothrow) Z3DAnimTransformFull();
    case kTypeColorKey: keyed = true; return new (std::nothrow) Z3DAnimColorKey();
    case kTypeColorFull: return new (std::nothrow) Z3DAnimColorFull();
    case kTypeTexPattern: return new (std::nothrow) Z3DAnimTexPattern();
    case kTypeClusterKey: keyed = true; return new (std::nothrow) Z3DAnimClusterKey();
    case kTypeClusterFull: return new (std::nothrow) Z3DAnimClusterFull();
    case kTypeTexSRT: keyed = true; return new (std::nothrow) Z3DAnimTexSRT();
    case kTypeTevReg: keyed = true; return new (std::nothrow) Z3DAnimTevReg();
    case kTypeVisibility: return new (std::nothrow) Z3DAnimVisibility();
    case kTypeVtxColorKey: keyed = true; return new (std::nothrow) Z3DAnimVtxColorKey();
    case kTypeVtxColorFull: return new (std::nothrow) Z3DAnimVtxColorFull();
    default: return nullptr;
  }
}

// The loader variants: each reads its own tags into the object of the file's type; a block of
// the other variant's tags, or for another kind of object, is skipped.
class Loader : public Z3DAnimLoader {
public:
  Loader(bool keyed, std::uint8_t* image, std::uint32_t fileSize, const char* name, ZCOErrorText* error)
      : mKeyed(keyed), mImage(image), mFileSize(fileSize), mName(name), mError(error) {}

  bool loadBlocks(Z3DAnimation* anim) override {
    // The tables are used in place, so a badly aligned image would spoil every address derived
    // from it.
    if (reinterpret_cast<std::uintptr_t>(mImage) % 4 != 0) {
      mError->set("%s: the image is not 4-byte aligned", mName);
      return false;
    }
    Z3DFileBlock blocks[kZ3DAnimBlockLimit];
    // The false flag goes with an image already converted; Z3DSwapAnimFileInPlace passes true
    // while the file is still in file order.
    const std::uint32_t n = Z3DListBlocks(mImage, mFileSize, false, kZ3DAnimBlockLimit, blocks);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint8_t* data = mImage + blocks[i].mOffset;
      const BlockSwap* swap = SwapOf(Z3DRead32(data));
      if (swap == nullptr) continue;
      if (blocks[i].mOffset % 4 != 0) {
        mError->set("%s: the block at 0x%X is not 4-byte aligned", mName, blocks[i].mOffset);
        return false;
      }
      Block b(data, blocks[i].mSize, *swap, blocks[i].mOffset, mName, mError);
      // A block of a kind read already would leave the first one's tables behind.
      const auto bit = 1u << static_cast<std::uint32_t>(swap - kSwaps);
      // Each of the 12 entries of kSwaps has its own bit. The bit is set before read() decides
      // whether the block concerns this object, so a repeated block is refused even if its kind
      // would be skipped.
      if ((mSeen & bit) != 0) return b.refuse("the file has a second block of this kind");
      mSeen |= bit;
      if (!read(b, swap->mTag, anim)) return false;
    }
    // A file without a block for this object also succeeds; the object then keeps its constructed
    // state.
    return true;
  }

private:
  template <typename T>
  static T* As(Z3DAnimation* anim) {
    // Gives null when the object is of another type, which read() takes as a reason to skip the
    // block.
    return dynamic_cast<T*>(anim);
  }

  // True means read or skipped; false comes only from a reader that has already written its
  // refusal.
  bool read(Block& b, std::uint32_t tag, Z3DAnimation* anim) {
    if (mKeyed) {
      switch (tag) {
        case Z3DTag("ANK1"):
          if (auto* a = As<Z3DAnimTransformKey>(anim)) return ReadTransformKey(b, *a);
          return true;
        case Z3DTag("CLK1"):
          if (auto* a = As<Z3DAnimClusterKey>(anim)) return ReadCluster(b, *a, true);
          return true;
        case Z3DTag("PAK1"):
          if (auto* a = As<Z3DAnimColorKey>(anim)) return ReadColor(b, *a, true);
          return true;
        case Z3DTag("TRK1"):
          if (auto* a = As<Z3DAnimTevReg>(anim)) return ReadTevReg(b, *a);
          return true;
        case Z3DTag("TTK1"):
          if (auto* a = As<Z3DAnimTexSRT>(anim)) return ReadTexSRT(b, *a);
          return true;
        case Z3DTag("VCK1"):
          if (auto* a = As<Z3DAnimVtxColorKey>(anim)) return ReadVtxColor(b, *a, true);
          return true;
        default:
          return true;
      }
    }
    switch (tag) {
      case Z3DTag("ANF1"):
        if (auto* a = As<Z3DAnimTransformFull>(anim)) return ReadTransformFull(b, *a);
        return true;
      case Z3DTag("CLF1"):
        if (auto* a = As<Z3DAnimClusterFull>(anim)) return ReadCluster(b, *a, false);
        return true;
      case Z3DTag("PAF1"):
        if (auto* a = As<Z3DAnimColorFull>(anim)) return ReadColor(b, *a, false);
        return true;
      case Z3DTag("TPT1"):
        if (auto* a = As<Z3DAnimTexPattern>(anim)) return ReadTexPattern(b, *a);
        return true;
      case Z3DTag("VAF1"):
        if (auto* a = As<Z3DAnimVisibility>(anim)) return ReadVisibility(b, *a);
        return true;
      case Z3DTag("VCF1"):
        if (auto* a = As<Z3DAnimVtxColorFull>(anim)) return ReadVtxColor(b, *a, false);
        return true;
      default:
        return true;
    }
  }

  bool mKeyed;
  std::uint32_t mSeen = 0;
  std::uint8_t* mImage;
  std::uint32_t mFileSize;
  const char* mName;
  ZCOErrorText* mError;
};

}  // namespace

void Z3DSwapAnimFileInPlace(void* image, std::uint32_t length) {
  auto* bytes = static_cast<std::uint8_t*>(image);
  // The magic is compared as bytes in file order. Converting the header changes that order, so a
  // second call on the same image stops here and does not swap it back. The length test covers the
  // header words up to 0x1C.
  if (bytes == nullptr || length < 0x20 || std::memcmp(bytes, "Z3D1", 4) != 0) return;
  const Z3DPortHooks& port = Z3DPort();
  const bool profiling = port.profilerOn();
  const std::uint64_t begin = profiling ? port.profilerNow() : 0;
  const std::uint32_t fileSize = Z3DFileExtent(bytes, length, true);
  Z3DFileBlock blocks[kZ3DAnimBlockLimit];
  // The offsets and sizes of all blocks are gathered before anything is swapped, so converting one
  // block cannot upset the walk to the next.
  const std::uint32_t n = Z3DListBlocks(bytes, fileSize, true, kZ3DAnimBlockLimit, blocks);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint8_t* block = bytes + blocks[i].mOffset;
    const std::uint32_t size = blocks[i].mSize;
    // The block is still in file order, so the tag needs a big-endian read; it must be taken
    // before the swap of word 0 below.
    const std::uint32_t tag = port::disc::load_be32(block);
    if (const BlockSwap* s = SwapOf(tag)) {
      Z3DSwapBlockRegions(block, size, s->mItems, s->mItemCount);
      for (std::uint32_t f = 0; f < s->mField16Count; ++f) Z3DSwap16At(block, size, s->mFields16[f]);
      for (std::uint32_t f = 0; f < s->mField32Count; ++f) Z3DSwap32At(block, size, s->mFields32[f]);
    }
    // Done for unknown tags as well, so that loadBlocks can later read the first two words of
    // every listed block in converted form.
    Z3DSwap32At(block, size, 0);
    Z3DSwap32At(block, size, 4);
  }
  // The header goes last, because finding the extent and the blocks above needs it in file order.
  // Swapping word 0 is also what marks the image as converted.
  for (std::uint32_t at : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x1Cu}) Z3DSwap32At(bytes, length, at);
  if (profiling) port.profilerAdd(kZ3DProfileSwap, port.profilerNow() - begin);
}

Z3DAnimation* Z3DAnimLoader::load(void* image, std::uint32_t length, const char* name, ZCOErrorText* error) {
  if (image == nullptr) return nullptr;
  Z3DSwapAnimFileInPlace(image, length);
  auto* bytes = static_cast<std::uint8_t*>(image);
  // Checked after the conversion, so a freshly converted image and one converted by an earlier
  // load both pass in the same form.
  if (length < 0x20 || Z3DRead32(bytes) != kZ3DAnimMagic) return nullptr;
  bool keyed = false;
  Z3DAnimation* anim = Make(Z3DRead32(bytes + 4), keyed);
  // The null returns up to here write neither to `error` nor to the report; only a refusal from
  // loadBlocks gives a reason.
  if (anim == nullptr) return nullptr;
  // A local text lets the loader report without testing whether the caller gave an `error`.
  ZCOErrorText text;
  Loader loader(keyed, bytes, Z3DFileExtent(bytes, length, false), name != nullptr ? name : "animation", &text);
  if (!loader.loadBlocks(anim)) {
    // A stage's solid heap frees no single block and refuses each free aloud: what was made there
    // stays, and goes with the heap.
    if (!ZCOHeap::inSolidHeap(anim)) delete anim;
    if (error != nullptr) {
      *error = text;
    } else {
      ZCOReportf("%s\n", text.text());
    }
    return nullptr;
  }
  // The object's tables point into the image, so the image must stay in place for as long as the
  // object is used.
  return anim;
}
