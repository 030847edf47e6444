// Fuzz target: the audio interface's start-up data. The input is parsed as init data (its sections
// with the tables they copy and convert, and the views of the info tables found), as a build file
// and as an info table; then the interface starts on it as init data given in memory, and the DSP
// mixer runs a DSP frame over the echo buses the start-up configured. Every block of the audio heap
// that the start-up takes is a block of its own, so the sanitizer sees a ring or table written
// past its end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Zcore/ZCOSolidHeap.h"
#include "Zsound/ZSIArchive.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIInitData.h"
#include "port/audio/audio.h"
#include "port/audio/dsp_mixer_core.h"
#include "port/console/dvd/dvd.h"
#include "tests/fuzz/zsound_fuzz_env.h"

// ---- what the start-up from init data in memory never calls: the kernel's threads, engine heaps
// (no sub-heap, no init data file), the disc and the PC audio layer ----
void setAudioThreadPriorities(std::uint8_t, std::uint8_t) {}
void startAudioThreads(ZCOHeap*, std::uint32_t, std::uint32_t) {}
ZCOHeap* audioHeap() { return nullptr; }
ZCOSolidHeap* ZCOSolidHeap::create(std::uint32_t, ZCOHeap*, bool) { return nullptr; }
void ZCOHeap::free(void*, ZCOHeap*) {}
void* operator new[](std::size_t, ZCOHeap*, std::int32_t) noexcept { return nullptr; }
int DVDOpen(const char*, DVDFileRecord*) { return 0; }
int DVDReleaseFile(DVDFileRecord*) { return 1; }
int DVDStartRead(DVDFileRecord*, void*, std::int32_t, std::uint32_t, void (*)(std::int32_t, DVDFileRecord*), std::int32_t) {
  return 0;
}
std::int32_t DVDReadBlocking(DVDFileRecord*, void*, std::int32_t, std::uint32_t, std::int32_t) { return -1; }
int DVDHasPendingReads() { return 0; }
void pauseDiscLoading() {}
void resumeDiscLoading() {}
namespace port::audio {
std::int32_t map_sound_mode(std::int32_t gameMode) { return gameMode; }
void set_reapply_sound_mode(void (*)()) {}
double capture_seconds() { return 0.0; }
}  // namespace port::audio

// ---- the disc and the archive registry, which the start-up reaches without reading anything ----
// One registered archive per input (the registry's slots would otherwise fill and keep headers of
// inputs that are gone).
namespace {
struct Archive {
  std::string name;
  std::uint8_t* header = nullptr;
  std::uint32_t size = 0;
} gArchive;
}  // namespace

void archiveTablesInit() {}
int registerArchive(const char* path, void* header, std::uint32_t headerSize) {
  if (header == nullptr) return 0;
  const char* slash = std::strrchr(path, '/');
  gArchive = {slash != nullptr ? slash + 1 : path, static_cast<std::uint8_t*>(header), headerSize};
  return 1;
}
std::int32_t findArchive(const char* headerName) {
  return gArchive.header != nullptr && gArchive.name == headerName ? 0 : -1;
}
const ArchiveEntry* archiveEntry(std::uint32_t id) {
  if ((id >> 16) != 0 || gArchive.header == nullptr) return nullptr;
  return archiveResolveEntry(gArchive.header, gArchive.size, id & 0xFFFF);
}
std::uint32_t archiveEntrySize(std::uint32_t id) {
  const ArchiveEntry* e = archiveEntry(id);
  return e != nullptr ? e->mSize : 0;
}
std::uint32_t loadArchiveEntrySync(std::uint32_t, void*, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t loadArchiveEntry(std::uint32_t, void*, std::uint32_t, std::uint32_t, AudioDiscCallback, std::uint32_t) {
  return 0;
}
std::uint32_t loadFileSync(const char*, void*) { return 0; }
bool requestMarker(std::uint32_t, std::int32_t*, AudioDiscCallback) { return false; }
bool requestLoadToMemory(std::uint32_t, const char*, void*, std::uint32_t, std::uint32_t, std::int32_t*,
                         AudioDiscCallback) {
  return false;
}

namespace {

int gNull = -1;

// Every block the parser asks for, freed after the input.
std::vector<std::vector<std::uint8_t>> gBlocks;
void* Alloc(std::uint32_t size) {
  if (size > (1u << 24)) return nullptr;
  gBlocks.emplace_back(size);
  return gBlocks.back().data();
}

std::uint32_t Touch(const ZSIInfoView& view) {
  std::uint32_t sum = view.mCategories + view.kindFlags(0) + view.kindFlags(2);
  for (std::uint32_t g = 0; g < kInfoGroups; ++g) {
    for (std::uint32_t i = 0; i <= view.mCounts[g] && i < 64; ++i) {
      if (const ZSIInfoRecord* r = view.record(g, i)) sum += r->mFlags + r->mPriority + r->mAltIndex;
    }
  }
  return sum;
}

// The interface started on the input, then one DSP frame of the mixer over its echo buses.
void StartInterface(const std::uint8_t* data, std::size_t size) {
  zsound_fuzz::ResetEngine();
  zsound_fuzz::SeparateAllocations();
  gArchive = {};
  zsiParams() = {};
  std::vector<std::uint8_t> init(data, data + size);
  {
    ZSIAudioManager manager;
    manager.setFlag(5, true);  // no streams: their own target reads stream files
    manager.setFlag(6, true);
    manager.setInitData(init.empty() ? nullptr : init.data(), static_cast<std::uint32_t>(init.size()));
    manager.setup();
    static port::audio::DspMixerCore mixer(port::audio::AramView{});
    static std::int16_t left[560], right[560];
    // The set-up's report goes to standard error, where the sanitizer's reports go too.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(gNull, 2);
    mixer.setup(64, dspVoiceBlock(0), dspFxDescriptor(0), dspTableWords());
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    mixer.reset(7, left, right, 0x1000);
    for (int s = 0; s < 7; ++s) mixer.mix_subframe(0);
  }
  gArchive = {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers' refusals are reports on standard output; the fuzzer does not need them.
  std::freopen("/dev/null", "w", stdout);
  gNull = open("/dev/null", O_WRONLY);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x20000) return 0;
  const auto n = static_cast<std::uint32_t>(size);
  std::uint32_t sum = 0;
  {
    // A buffer of exactly the input's size, so reads past it are caught.
    std::vector<std::uint8_t> file(data, data + size);
    ZSIInitTables t;
    parseInitData(file.empty() ? nullptr : file.data(), n, &t, Alloc);
    for (const ZSITable& table : t.mInfo) {
      ZSIInfoView view;
      buildInfoView(&view, table.mData, table.mSize);
      sum += Touch(view);
    }
    for (std::uint32_t i = 0; i < t.mBankCount; ++i) sum += t.mBanks[i].mData != nullptr ? t.mBanks[i].mData[0] : 0;
    for (std::uint32_t i = 0; i < t.mWaveCount; ++i) sum += t.mWaves[i].mData != nullptr ? t.mWaves[i].mData[t.mWaves[i].mSize - 1] : 0;
    for (std::uint32_t r = 0; r < t.mRowCount; ++r) sum += t.mRows[r * kAllocationRowSize + kAllocationRowSize - 1];
  }
  {
    std::vector<std::uint8_t> file(data, data + size);
    ZSIBuildFile b;
    if (parseBuildFile(file.empty() ? nullptr : file.data(), n, &b)) {
      sum += static_cast<std::uint32_t>(std::strlen(b.mArchiveHeaderName) + std::strlen(b.mSeInfoName));
      for (std::uint32_t i = 0; i < b.mBankCount; ++i) sum += static_cast<std::uint32_t>(std::strlen(buildListEntry(b.mBankList, i)));
      for (std::uint32_t i = 0; i < b.mWaveCount; ++i) sum += static_cast<std::uint32_t>(std::strlen(buildListEntry(b.mWaveList, i)));
    }
  }
  {
    std::vector<std::uint8_t> table(data, data + size);
    convertInfoTable(table.empty() ? nullptr : table.data(), n);
    ZSIInfoView view;
    buildInfoView(&view, table.empty() ? nullptr : table.data(), n);
    sum += Touch(view);
    convertStreamList(table.empty() ? nullptr : table.data(), n);
    convertEffectPresets(table.empty() ? nullptr : table.data(), n);
  }
  gBlocks.clear();
  StartInterface(data, size);
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
