// The map root's own scene data: the terrain draw groups and the warp points between model sets.
// Outside data: every count is checked against what the stream still holds.
#include <cmath>
#include <cstring>
#include <new>

#include "Map/MapModel.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

namespace {

// Big-endian whatever the host: the bytes 00 00 01 02 give 258. On a short read the output keeps
// its old value.
bool readU32(ZSPInputStream& stream, std::uint32_t* out) {
  std::uint8_t b[4];
  if (stream.read(b, 4) != 4) return false;
  *out = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  return true;
}

// The integer already has host order, so copying its bits gives the float: 3F 80 00 00 becomes
// 1.0.
bool readF32(ZSPInputStream& stream, float* out) {
  std::uint32_t bits;
  if (!readU32(stream, &bits)) return false;
  std::memcpy(out, &bits, 4);
  return true;
}

}  // namespace

// Reads the pair count, the initial set, the two set numbers of each pair, then two named points
// for each pair in any order. Members change only after everything has been read, so a failed load
// leaves the earlier warps in place.
bool TMapModelSets::load(ZSPInputStream& stream, const char* sceneName) {
  std::uint32_t pairs;
  if (!readU32(stream, &pairs)) {
    OSPrintReport("[map] %s: the scene data ends before the warp points\n", sceneName);
    return false;
  }
  // With no pairs nothing more is read, not even an initial set, and the current set stays.
  if (pairs == 0) return true;
  std::uint32_t initial;
  // The limit keeps the fixed arrays below within bounds and matches the nine letters A to I.
  if (pairs > kMaxPairs || !readU32(stream, &initial)) {
    OSPrintReport("[map] %s: %u warp pairs refused\n", sceneName, pairs);
    return false;
  }
  std::uint32_t setA[kMaxPairs], setB[kMaxPairs];
  for (std::uint32_t j = 0; j < pairs; ++j) {
    if (!readU32(stream, &setA[j]) || !readU32(stream, &setB[j])) {
      OSPrintReport("[map] %s: the warp pairs are cut short\n", sceneName);
      return false;
    }
  }
  TMapVec points[2 * kMaxPairs] = {};
  bool seen[2 * kMaxPairs] = {};
  for (std::uint32_t i = 0; i < 2 * pairs; ++i) {
    char name[16];
    if (stream.readString(name, sizeof name) == nullptr || stream.hasError()) {
      OSPrintReport("[map] %s: a warp point name is cut short\n", sceneName);
      return false;
    }
    // "warp" + letter A..I + digit 1 or 0: numbers 2j (1) and 2j + 1 (0).
    const bool known = std::strlen(name) == 6 && std::strncmp(name, "warp", 4) == 0 && name[4] >= 'A' &&
                       name[4] <= 'I' && (name[5] == '0' || name[5] == '1');
    // Only the first three values, the position, are used, but all nine must be read or the next
    // name would start in the wrong place.
    float values[9];
    bool read = true;
    for (float& v : values) read = read && readF32(stream, &v);
    if (!read) {
      OSPrintReport("[map] %s: warp point %s is cut short\n", sceneName, name);
      return false;
    }
    // "warpB1" gives 1 * 2 + 0 = 2 and "warpB0" gives 3. An unknown name gets 99, above the
    // largest possible 2 * 9, so the next test drops it.
    const std::uint32_t number = known ? static_cast<std::uint32_t>((name[4] - 'A') * 2 + (name[5] == '0')) : 99;
    if (number >= 2 * pairs) {
      OSPrintReport("[map] %s: warp point %s is not one of this stage's pairs; left out\n", sceneName, name);
      continue;
    }
    if (!(std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]))) {
      OSPrintReport("[map] %s: warp point %s is not at a finite position; left out\n", sceneName, name);
      continue;
    }
    // A name that comes twice keeps its later position.
    points[number] = {values[0], values[1], values[2]};
    seen[number] = true;
  }
  auto* records = new (std::nothrow) TMapWarpRecord[2 * pairs];
  if (records == nullptr) return false;
  for (std::uint32_t j = 0; j < pairs; ++j) {
    TMapVec p = points[2 * j];
    TMapVec q = points[2 * j + 1];
    if (!seen[2 * j] || !seen[2 * j + 1]) {
      // Without both points there is no offset: the pair switches sets in place.
      OSPrintReport("[map] %s: warp pair %u lacks a point; it does not move the player\n", sceneName, j);
      p = q = TMapVec{};
    }
    // The two records of a pair are opposites. With p at x = 100 and q at x = 500, record 2j leads
    // to set B with an x offset of -400, and record 2j + 1 leads to set A with +400.
    records[2 * j] = {static_cast<std::int32_t>(setB[j]), static_cast<std::int32_t>(setA[j]),
                      {p.x - q.x, p.y - q.y, p.z - q.z}};
    records[2 * j + 1] = {static_cast<std::int32_t>(setA[j]), static_cast<std::int32_t>(setB[j]),
                          {q.x - p.x, q.y - p.y, q.z - p.z}};
  }
  delete[] mRecords;
  mRecords = records;
  mPairCount = static_cast<std::int32_t>(pairs);
  mCurrent = static_cast<std::int32_t>(initial);
  return true;
}

// ---- Draw groups -------------------------------------------------------------------------------

TMapDrawGroups::~TMapDrawGroups() {
  // Counts each group that load() began, even a half-filled one; deleting an array that was never
  // allocated does nothing.
  for (std::int32_t i = 0; i < mGroupCount; ++i) {
    delete[] mGroups[i].mSets;
    delete[] mGroups[i].mParts;
  }
  delete[] mGroups;
}

bool TMapDrawGroups::load(ZSPInputStream& stream, const char* sceneName) {
  std::uint32_t count;
  if (!readU32(stream, &count)) {
    OSPrintReport("[map] %s: the scene data ends before the draw groups\n", sceneName);
    return false;
  }
  if (count == 0) return true;
  // Each group needs at least its four-byte part count.
  if (count > static_cast<std::uint32_t>(stream.remaining()) / 4) {
    OSPrintReport("[map] %s: %u draw groups do not fit the scene data\n", sceneName, count);
    return false;
  }
  mGroups = new (std::nothrow) Group[count];
  if (mGroups == nullptr) return false;
  for (std::uint32_t g = 0; g < count; ++g) {
    std::uint32_t parts;
    // A part takes eight bytes, a set number and an index, so 40 remaining bytes allow at most 5
    // parts. This bounds the allocations and lets the reads below go unchecked.
    if (!readU32(stream, &parts) || parts > static_cast<std::uint32_t>(stream.remaining()) / 8) {
      OSPrintReport("[map] %s: draw group %u does not fit the scene data\n", sceneName, g);
      return false;
    }
    Group& group = mGroups[g];
    // Counted before its arrays are allocated, so that the destructor frees whichever of the two
    // was obtained when the other fails.
    ++mGroupCount;
    group.mSets = new (std::nothrow) std::int32_t[parts == 0 ? 1 : parts];
    group.mParts = new (std::nothrow) std::int32_t[parts == 0 ? 1 : parts];
    if (group.mSets == nullptr || group.mParts == nullptr) return false;
    for (std::uint32_t i = 0; i < parts; ++i) {
      std::uint32_t set, index;
      readU32(stream, &set);
      readU32(stream, &index);
      group.mSets[i] = static_cast<std::int32_t>(set);
      group.mParts[i] = static_cast<std::int32_t>(index);
      // Grows with each stored entry, so the count never runs ahead of the filled part of the
      // arrays.
      ++group.mPartCount;
    }
  }
  return true;
}

