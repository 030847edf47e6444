// Wave systems: conversion, building, the table, and loading wave groups into audio memory.
#include "Zsound/ZSIWaveSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIDiscLoader.h"
#include "Zsound/ZSIFileSwap.h"

namespace {

// Turns wave-system files into tables of waves and moves the sample data of wave groups in and out
// of audio memory. A file is first converted in place to the host's byte order, then a builder
// walks its archives and scenes and pairs each archive's waves with the ids of the scene at the
// same index. A file with one scene becomes a system with a direct id array; others get an id
// table whose chains hold the waves of the groups placed at the moment. Loading a group therefore
// takes memory, chains its waves and asks the disc loader for the data, and unloading undoes this.
// The system table and the wave area must be set up before anything is loaded.
constexpr std::uint32_t kArchiveListMin = 8;
constexpr std::uint32_t kArchiveMin = 120;
constexpr std::uint32_t kWaveMin = 44;
constexpr std::uint32_t kSceneTableMin = 12;
constexpr std::uint32_t kSceneMin = 24;
constexpr std::uint32_t kIdListMin = 8;
constexpr std::uint32_t kMaxArchives = 1024;
constexpr std::uint32_t kMaxWaves = 65536;

// Written on the game thread; the id tables are read by note starts on the audio thread.
struct State {
  // The two extra bytes hold the slash that setBanksFolder may add and the terminator.
  char banksFolder[kBanksFolderMax + 2] = "/Banks/";
  ZSIWaveSystemBase** systems = nullptr;
  std::uint32_t count = 0;
  std::uint32_t memoryUsed = 0;
  AramBlock area{};
};
State sState;

template <typename T>
T* NewWave() {
  void* p = audioAlloc(sizeof(T));
  return p != nullptr ? new (p) T() : nullptr;
}

// Null comes back both for a count of zero and for a full heap, so callers test the count as well
// before they call it a failure. Slots start as null, which lets gaps in an id array be
// recognised.
template <typename T>
T** NewPointers(std::uint32_t n) {
  if (n == 0) return nullptr;
  auto** p = static_cast<T**>(audioAlloc(static_cast<std::uint32_t>(sizeof(T*) * n)));
  if (p != nullptr) std::fill(p, p + n, nullptr);
  return p;
}

// ---- conversion ----

void ConvertList(ZSIFileSwap& s, std::uint32_t offset, bool entries) {
  if (!s.enter(offset, kIdListMin)) return;
  s.word(offset);
  const std::uint32_t count = s.word(offset + 4);
  if (count < 1 || count > kMaxWaves) return;
  for (std::uint32_t k = 0; k < count; ++k) {
    // word swaps a value in place and returns it in host order, so the result can be followed as
    // an offset at once. With entries set, the word each offset leads to is swapped too; otherwise
    // the list's offsets alone are.
    const std::uint32_t at = s.word(offset + 8 + 4 * k);
    if (entries && s.enter(at, 4)) s.word(at);
  }
}

void ConvertArchive(ZSIFileSwap& s, std::uint32_t offset) {
  if (!s.enter(offset, kArchiveMin)) return;
  const std::uint32_t waves = s.word(offset + 112);
  if (waves < 1 || waves > kMaxWaves) return;
  for (std::uint32_t w = 0; w < waves; ++w) {
    const std::uint32_t at = s.word(offset + 116 + 4 * w);
    if (!s.enter(at, kWaveMin)) continue;
    // These offsets have to match what WaveBuilder::wave reads: seven words, two halves and the
    // word at 40. The first bytes of the record are single values and need no swap. A field read
    // there but missing here would arrive with its bytes reversed.
    for (std::uint32_t f : {4u, 8u, 12u, 16u, 20u, 24u, 28u}) s.word(at + f);
    s.half(at + 32);
    s.half(at + 34);
    s.word(at + 40);
  }
}

// ---- building ----

struct WaveBuilder {
  ZSIFileView f;
  // Counts records that are left out while building goes on. The flag after it marks a heap that
  // ran out. Neither is reported where it happens; buildWaveSystem prints both once at the end.
  std::uint32_t skipped = 0;
  bool failed = false;

  // Offsets of the archives and of the scenes' id lists.
  std::uint32_t archiveCount = 0, sceneCount = 0;
  std::uint32_t archiveList = 0, sceneTable = 0;

  std::uint32_t archive(std::uint32_t g) const {
    return g < archiveCount ? f.u32(archiveList + 8 + 4 * g) : 0;
  }
  std::uint32_t idList(std::uint32_t g) const {
    if (g >= sceneCount) return 0;
    const std::uint32_t scene = f.u32(sceneTable + 12 + 4 * g);
    return f.record(scene, kSceneMin) ? f.u32(scene + 12) : 0;
  }
  // The number of ids in scene g's list that can be read.
  std::uint32_t idCount(std::uint32_t list) const {
    if (!f.record(list, kIdListMin)) return 0;
    const std::uint32_t n = std::min(f.u32(list + 4), kMaxWaves);
    // The offset array counts as a whole or not at all: if its last entry would lie past the end,
    // the list is treated as empty, not shortened. The count is limited first, which keeps 4 * n
    // small.
    return f.fits(list + 8, 4 * n) ? n : 0;
  }
  // Id k of a list, or -1 when its entry lies outside the file.
  std::int32_t id(std::uint32_t list, std::uint32_t k) const {
    const std::uint32_t at = f.u32(list + 8 + 4 * k);
    // Only the low 16 bits are the id, so 0x00020005 gives 5. The result is signed to leave -1
    // free for an unreadable entry.
    return f.record(at, 4) ? static_cast<std::int32_t>(f.u32(at) & 0xFFFF) : -1;
  }
  std::uint32_t waveCount(std::uint32_t arc) const {
    if (!f.record(arc, kArchiveMin)) return 0;
    const std::uint32_t n = std::min(f.u32(arc + 112), kMaxWaves);
    return f.fits(arc + 116, 4 * n) ? n : 0;
  }
  std::int32_t highestId() const {
    // Starting from -1 makes a file with no readable ids come out as zero slots once the callers
    // add 1.
    std::int32_t highest = -1;
    for (std::uint32_t g = 0; g < sceneCount; ++g) {
      const std::uint32_t list = idList(g);
      const std::uint32_t n = idCount(list);
      for (std::uint32_t k = 0; k < n; ++k) highest = std::max(highest, id(list, k));
    }
    return highest;
  }

  bool name(std::uint32_t arc, char* out) {
    out[0] = '\0';
    if (!f.record(arc, kArchiveMin)) return false;
    const auto* text = reinterpret_cast<const char*>(f.mData + arc);
    const std::size_t n = strnlen(text, kWaveArchiveNameBytes);
    // A length equal to the limit means that no terminator was found. The output was already made
    // empty above, so the group keeps an empty name. Otherwise n + 1 bytes are copied to take the
    // terminator along.
    if (n == kWaveArchiveNameBytes) {
      std::printf("wave system: the archive name at 0x%x has no end within its %u bytes; it is left out\n", arc,
                  kWaveArchiveNameBytes);
      return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
  }

  ZSIWave* wave(std::uint32_t at, ZSIWaveGroup* group, std::uint32_t id) {
    if (!f.record(at, kWaveMin)) {
      ++skipped;
      return nullptr;
    }
    ZSIWave* w = NewWave<ZSIWave>();
    if (w == nullptr) {
      failed = true;
      return nullptr;
    }
    ZSIWaveInfo& i = w->mInfo;
    i.mPad0 = f.u8(at);
    i.mFormat = f.u8(at + 1);
    i.mBaseKey = f.u8(at + 2);
    i.mPad3 = 0;
    i.mSampleRate = f.f32(at + 4);
    i.mDataOffset = f.u32(at + 8);
    i.mDataSize = f.u32(at + 12);
    i.mLoop = f.u32(at + 16);
    i.mLoopStart = f.u32(at + 20);
    i.mLoopEnd = f.u32(at + 24);
    i.mSampleCount = f.u32(at + 28);
    i.mLoopHist1 = static_cast<std::int16_t>(f.u16(at + 32));
    i.mLoopHist2 = static_cast<std::int16_t>(f.u16(at + 34));
    i.mZero = 0;
    i.mLoaded = group->loadedFlag();
    w->mWord40 = f.u32(at + 40);
    w->mGroup = group;
    w->mId = id;
    return w;
  }

  // Fills a group's name and waves from archive `g` and the ids of scene `g`.
  void fillGroup(ZSIWaveGroup* group, std::uint32_t g) {
    AramBlock::reset(&group->mBlock);
    const std::uint32_t arc = archive(g);
    name(arc, group->mName);
    const std::uint32_t list = idList(g);
    // Wave k belongs to id k, so anything beyond the shorter of the two lists has no partner: five
    // waves and three ids give three waves.
    const std::uint32_t n = std::min(waveCount(arc), idCount(list));
    group->mWaves = NewPointers<ZSIWave>(n);
    if (n != 0 && group->mWaves == nullptr) {
      failed = true;
      return;
    }
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::int32_t waveId = id(list, k);
      if (waveId < 0) {
        ++skipped;
        continue;
      }
      if (ZSIWave* w = wave(f.u32(arc + 116 + 4 * k), group, static_cast<std::uint32_t>(waveId))) {
        // The count moves only when a wave was built, which leaves no null entries in the group.
        // If the second of three waves is skipped, the third lands in slot 1, so a slot is not the
        // wave's index in the file.
        group->mWaves[group->mWaveCount++] = w;
      }
    }
  }
};

// Both counts are limited and then checked against the file, and a table that doesn't fit counts
// as empty. The builder's other methods rely on this when they compare an index with the counts
// before reading.
bool Prepare(WaveBuilder& b) {
  b.archiveList = b.f.u32(16);
  b.sceneTable = b.f.u32(20);
  if (b.f.record(b.archiveList, kArchiveListMin)) {
    const std::uint32_t n = std::min(b.f.u32(b.archiveList + 4), kMaxArchives);
    b.archiveCount = b.f.fits(b.archiveList + 8, 4 * n) ? n : 0;
  }
  if (b.f.record(b.sceneTable, kSceneTableMin)) {
    const std::uint32_t n = std::min(b.f.u32(b.sceneTable + 8), kMaxArchives);
    b.sceneCount = b.f.fits(b.sceneTable + 12, 4 * n) ? n : 0;
  }
  return true;
}

// Puts the wave at the head of the chain for its id, so the group placed last is found first when
// several share an id. The wave must not be in the chain already: a wave that is the head would be
// linked to itself.
void Register(ZSIWaveSystem* sys, ZSIWave* w) {
  if (w->mId >= sys->mIdCount) return;
  ZSIWave*& head = sys->mIdTable[w->mId];
  w->mPrevSameId = nullptr;
  w->mNextSameId = head;
  if (head != nullptr) head->mPrevSameId = w;
  head = w;
}

void Unregister(ZSIWaveSystem* sys, ZSIWave* w) {
  if (w->mId >= sys->mIdCount) return;
  ZSIWave*& head = sys->mIdTable[w->mId];
  // A wave is in a chain if it is the head or has a predecessor. Without this test, one that was
  // never chained would fall into the branch for the head and cut off the waves of other groups.
  bool listed = head == w || w->mPrevSameId != nullptr;
  if (!listed) return;
  if (w->mPrevSameId != nullptr) w->mPrevSameId->mNextSameId = w->mNextSameId;
  else head = w->mNextSameId;
  if (w->mNextSameId != nullptr) w->mNextSameId->mPrevSameId = w->mPrevSameId;
  w->mPrevSameId = w->mNextSameId = nullptr;
}

// The group of a load or unload request, or null.
ZSIWaveGroup* GroupOf(ZSIWaveSystemBase* system, std::uint32_t group, ZSIWaveSystem** multi) {
  *multi = nullptr;
  if (system == nullptr) return nullptr;
  // A single system has one group, so the group number is ignored. The multi pointer stays null,
  // which tells callers that there are no id chains to maintain.
  if (system->getType() == kWaveSystemTypeSingle) return &static_cast<ZSISingleWaveSystem*>(system)->mGroup;
  auto* sys = static_cast<ZSIWaveSystem*>(system);
  if (group >= sys->mGroupCount) return nullptr;
  *multi = sys;
  return sys->mGroups[group];
}

}  // namespace

std::uint32_t ZSIWave::getAddress() const {
  // The offset in the file is relative to the group's sample data, so the address exists only
  // while that data has a place: a block at 0x4000 and an offset of 0x200 give 0x4200. Zero means
  // not placed.
  if (mGroup == nullptr || !mGroup->mBlock.isPlaced()) return 0;
  return mGroup->mBlock.mAddress + mInfo.mDataOffset;
}

void setBanksFolder(const char* path) {
  // Looking one character past the limit is enough to notice a longer path without reading the
  // rest of it. Such a path changes nothing and the previous folder stays.
  const std::size_t n = strnlen(path, kBanksFolderMax + 1);
  if (n > kBanksFolderMax) {
    std::printf("setBanksFolder: the folder %.*s... is longer than %u characters; it is not taken\n", 40, path,
                kBanksFolderMax);
    return;
  }
  std::memcpy(sState.banksFolder, path, n);
  sState.banksFolder[n] = '\0';
  // File names are appended directly to the folder, so it has to end in a slash: "/Snd" becomes
  // "/Snd/" and an empty path becomes "/".
  if (n == 0 || path[n - 1] != '/') {
    sState.banksFolder[n] = '/';
    sState.banksFolder[n + 1] = '\0';
  }
}

const char* getBanksFolder() { return sState.banksFolder; }

bool convertWaveSystemFile(std::uint8_t* data, std::uint32_t size) {
  if (!zsiFileNeedsConversion(data, size, "WSYS", kWaveSystemMinSize, kWaveSystemMaxSize)) return false;
  std::uint32_t declared;
  // The file's own size is needed to set up the converter, so it is swapped by hand on a copy. The
  // word in the file stays as it is until the converter reaches it, otherwise it would be swapped
  // twice. The smaller of the declared and the given size sets the limit.
  std::memcpy(&declared, data + 4, 4);
  declared = __builtin_bswap32(declared);
  ZSIFileSwap s(data, std::min(declared, size));
  s.word(4);
  s.word(8);
  s.word(12);
  // Header fields read through the converter stay inside the file (0 past its end).
  const std::uint32_t archives = s.word(16);
  const std::uint32_t scenes = s.word(20);
  if (s.enter(archives, kArchiveListMin)) {
    s.word(archives);
    const std::uint32_t count = std::min(s.word(archives + 4), kMaxArchives);
    for (std::uint32_t a = 0; a < count; ++a) ConvertArchive(s, s.word(archives + 8 + 4 * a));
  }
  if (s.enter(scenes, kSceneTableMin)) {
    s.word(scenes);
    s.word(scenes + 4);
    const std::uint32_t count = s.word(scenes + 8);
    if (count >= 1 && count <= kMaxArchives) {
      for (std::uint32_t g = 0; g < count; ++g) {
        const std::uint32_t at = s.word(scenes + 12 + 4 * g);
        if (!s.enter(at, kSceneMin)) continue;
        for (std::uint32_t w : {0u, 4u, 8u}) s.word(at + w);
        // Only the first of the three lists has its entries followed, since the ids used for
        // building come from it. For the other two the offsets alone are swapped.
        ConvertList(s, s.word(at + 12), true);
        ConvertList(s, s.word(at + 16), false);
        ConvertList(s, s.word(at + 20), false);
      }
    }
  }
  zsiFileMarkConverted(data);
  return true;
}

ZSIWaveSystemBase* buildWaveSystem(const std::uint8_t* data, std::uint32_t size) {
  const std::uint32_t n = zsiFileBuildSize(data, size);
  if (n < kWaveSystemMinSize) {
    std::printf("wave system: %u bytes of data is less than a wave-system header (%u)\n", n, kWaveSystemMinSize);
    return nullptr;
  }
  WaveBuilder b{{data, n}};
  Prepare(b);
  ZSIWaveSystemBase* result = nullptr;
  // With one scene the waves can be placed by id for good. Any other count, zero included, takes
  // the second branch, where the id table starts empty and is filled as groups are attached.
  if (b.sceneCount == 1) {
    ZSISingleWaveSystem* sys = NewWave<ZSISingleWaveSystem>();
    if (sys == nullptr) return nullptr;
    // Waves placed by id: the array holds the highest id + 1 slots.
    b.fillGroup(&sys->mGroup, 0);
    const std::int32_t highest = b.highestId();
    // A highest id of 7 gives eight slots, of which unused ones stay null; no ids at all gives -1
    // + 1 = 0. When two waves share an id, the later one in the group takes the slot.
    sys->mWaveCount = static_cast<std::uint32_t>(highest + 1);
    sys->mWaves = NewPointers<ZSIWave>(sys->mWaveCount);
    if (sys->mWaveCount != 0 && sys->mWaves == nullptr) {
      sys->mWaveCount = 0;
      b.failed = true;
    }
    for (std::uint32_t k = 0; k < sys->mGroup.mWaveCount && sys->mWaves != nullptr; ++k) {
      ZSIWave* w = sys->mGroup.mWaves[k];
      if (w->mId < sys->mWaveCount) sys->mWaves[w->mId] = w;
    }
    result = sys;
  } else {
    ZSIWaveSystem* sys = NewWave<ZSIWaveSystem>();
    if (sys == nullptr) return nullptr;
    sys->mGroups = NewPointers<ZSIWaveGroup>(b.sceneCount);
    // The loop ends at the first shortage of memory, so the groups present have the same index as
    // their scenes. The group during which it happened is still kept, with the waves it got.
    for (std::uint32_t g = 0; g < b.sceneCount && sys->mGroups != nullptr && !b.failed; ++g) {
      ZSIWaveGroup* group = NewWave<ZSIWaveGroup>();
      if (group == nullptr) {
        b.failed = true;
        break;
      }
      b.fillGroup(group, g);
      sys->mGroups[sys->mGroupCount++] = group;
    }
    sys->mIdCount = static_cast<std::uint32_t>(b.highestId() + 1);
    sys->mIdTable = NewPointers<ZSIWave>(sys->mIdCount);
    if (sys->mIdCount != 0 && sys->mIdTable == nullptr) {
      // With the count at zero, the range checks in Register and Unregister turn every id away, so
      // the missing table is not touched. The same is done for the wave array of a single system.
      sys->mIdCount = 0;
      b.failed = true;
    }
    result = sys;
  }
  if (b.skipped != 0) {
    std::printf("wave system: %u records lie outside the %u bytes of the file and were left out\n", b.skipped, n);
  }
  if (b.failed) std::printf("wave system: the audio heap ran out while building; the system is incomplete\n");
  return result;
}

void initWaveSystemTable(std::uint32_t count) {
  sState.systems = NewPointers<ZSIWaveSystemBase>(count);
  // If the table can't be allocated the count stays zero, and the other functions then refuse
  // every index instead of following a null pointer.
  sState.count = sState.systems != nullptr ? count : 0;
}

ZSIWaveSystemBase* getWaveSystem(std::uint32_t index) { return index < sState.count ? sState.systems[index] : nullptr; }

void setWaveSystem(std::uint32_t index, ZSIWaveSystemBase* system) {
  if (index < sState.count) sState.systems[index] = system;
}

bool loadWaveSystem(std::uint32_t index, std::uint8_t* data, std::uint32_t size) {
  if (index >= sState.count) {
    std::printf("loadWaveSystem: index %u is outside the table of %u\n", index, sState.count);
    return false;
  }
  // The result is ignored because false also covers data that needs no conversion. Data that can't
  // be used shows up in the build below.
  convertWaveSystemFile(data, size);
  const std::int32_t before = audioHeapFreeSize();
  ZSIWaveSystemBase* system = buildWaveSystem(data, size);
  // Usage is measured as the drop in free heap: 5000 bytes before and 4200 after add 800. It is
  // added before the null check, so what an unsuccessful build took is counted as well.
  sState.memoryUsed += static_cast<std::uint32_t>(before - audioHeapFreeSize());
  if (system == nullptr) return false;
  sState.systems[index] = system;
  return true;
}

std::uint32_t waveMemoryUsed() { return sState.memoryUsed; }

void initWaveArea() {
  std::uint32_t size = 0;
  const std::uint32_t base = aramAreaAllocRest(&size);
  AramBlock::reset(&sState.area);
  AramBlock::initHeap(&sState.area, base, size, 0);
}

AramBlock* getWaveArea() { return &sState.area; }

void resetWaveArea() {
  sState.area.mFirstChild = nullptr;
  sState.area.mChildCount = 0;
  sState.area.mUsed = 0;
}

ZSIWaveGroup* waveGroup(std::uint32_t systemIndex, std::uint32_t group) {
  ZSIWaveSystem* multi = nullptr;
  return GroupOf(getWaveSystem(systemIndex), group, &multi);
}

std::uint32_t attachWaveGroup(std::uint32_t systemIndex, std::uint32_t group, std::uint32_t size) {
  ZSIWaveSystem* multi = nullptr;
  ZSIWaveGroup* g = GroupOf(getWaveSystem(systemIndex), group, &multi);
  // Turning away a group that already has a place also keeps its waves from being chained twice.
  if (g == nullptr || g->mBlock.isPlaced() || size == 0) return 0;
  if (AramBlock::alloc(&g->mBlock, &sState.area, size) == 0) return 0;
  // The waves are chained before their data arrives, so being found by id doesn't mean being
  // playable. The loaded flag starts at 0 here for that reason.
  g->mLoaded = 0;
  registerWaveGroup(systemIndex, group);
  return g->mBlock.mAddress;
}

void registerWaveGroup(std::uint32_t systemIndex, std::uint32_t group) {
  ZSIWaveSystem* multi = nullptr;
  ZSIWaveGroup* g = GroupOf(getWaveSystem(systemIndex), group, &multi);
  if (g == nullptr || multi == nullptr) return;
  for (std::uint32_t k = 0; k < g->mWaveCount; ++k) Register(multi, g->mWaves[k]);
}

bool loadWaveGroup(std::uint32_t systemIndex, std::uint32_t group) {
  ZSIWaveGroup* g = waveGroup(systemIndex, group);
  if (g == nullptr || g->mBlock.isPlaced()) return false;
  char path[kWavePathMax + 1];
  char full[64];
  const int n = std::snprintf(path, sizeof path, "%s%s", sState.banksFolder, g->mName);
  audioRootPath(full, path);
  if (n < 0 || static_cast<std::uint32_t>(n) > kWavePathMax || std::strlen(full) > kWavePathMax) {
    std::printf("loadWaveGroup: the archive path %s%s is longer than %u characters; it is not loaded\n",
                sState.banksFolder, g->mName, kWavePathMax);
    return false;
  }
  // The size is looked up first because the block must hold the whole archive. A size of 0 stops
  // here, before any memory is taken.
  const std::uint32_t size = discFileSize(path);
  if (size == 0) return false;
  const std::uint32_t address = attachWaveGroup(systemIndex, group, size);
  if (address == 0) return false;
  // True from this function means the load was requested, not finished; the loader is given the
  // group's loaded flag for that. If the request is refused, the unload gives back the block and
  // takes the waves out of their chains again, so the group can be tried later.
  if (!requestLoadToAram(0, path, address, 0, 0, &g->mLoaded, nullptr)) {
    unloadWaveGroup(systemIndex, group);
    return false;
  }
  return true;
}

bool unloadWaveGroup(std::uint32_t systemIndex, std::uint32_t group) {
  ZSIWaveSystem* multi = nullptr;
  ZSIWaveGroup* g = GroupOf(getWaveSystem(systemIndex), group, &multi);
  if (g == nullptr || !g->mBlock.isPlaced()) return false;
  // The flag drops before the memory is given back, so the group no longer counts as loaded while
  // its block is being freed. The zeroed address and the unchaining then remove the remaining ways
  // to reach the old data.
  g->mLoaded = 0;
  AramBlock::free(&g->mBlock);
  g->mBlock.mAddress = 0;
  if (multi != nullptr) {
    for (std::uint32_t k = 0; k < g->mWaveCount; ++k) Unregister(multi, g->mWaves[k]);
  }
  return true;
}

bool audioFileExists(const char* path) {
  char full[64];
  audioRootPath(full, path);
  // Only -1 means missing; entry 0 counts as found.
  return discEntryOf(full) != -1;
}
