// Stand-ins for the console and the kernel pieces the audio fuzz targets leave out, and the engine
// set-up they share.
#include "tests/fuzz/zsound_fuzz_env.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIBank.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDiscLoader.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "Zsound/ZSISeqTrack.h"
#include "Zsound/ZSIWaveSystem.h"
#include "port/audio/audio.h"
#include "port/console/dsp/dsp.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "tools/fixtures/audio/bank_fixtures.h"

namespace {

constexpr std::size_t kArena = 24u << 20;
alignas(32) std::uint8_t gArena[kArena];
std::size_t gUsed = 0;
// Arena level once the one-time set-up is done; each reset rewinds gUsed to it, so what the set-up
// took from the arena stays in place.
std::size_t gMark = 0;

// Blocks come from the aligned form of new[], so they must go back through the aligned delete[]
// with the same 32; the default deleter of unique_ptr would not pass the alignment.
struct AlignedFree {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{32}); }
};
bool gSeparate = false;
std::vector<std::unique_ptr<std::uint8_t[], AlignedFree>> gBlocksMade;

}  // namespace

// ---- the audio heap ----
void* audioAlloc(std::uint32_t size) {
  // gUsed does not move in this mode. A request for 0 bytes still gets a block of one byte, and
  // one larger than the whole arena is refused with null, as the arena would refuse it.
  if (gSeparate) {
    if (size > kArena) return nullptr;
    auto* p = static_cast<std::uint8_t*>(::operator new[](size == 0 ? 1 : size, std::align_val_t{32}));
    gBlocksMade.emplace_back(p);
    return p;
  }
  // Rounds the start up to 32 bytes: with gUsed at 33 the block starts at 64. A request that does
  // not fit returns null and leaves gUsed as it was, so a smaller one can still succeed.
  const std::size_t start = (gUsed + 31) & ~std::size_t{31};
  if (start + size > kArena) return nullptr;
  gUsed = start + size;
  return gArena + start;
}
std::int32_t audioHeapFreeSize() { return static_cast<std::int32_t>(kArena - gUsed); }
std::uint32_t aramAreaAllocRest(std::uint32_t* size) {
  *size = 0;
  return 0;
}

// ---- the disc, never reached by these targets ----
void audioRootPath(char* destination, const char* path) { std::snprintf(destination, 64, "%s", path); }
std::uint32_t discFileSize(const char*) { return 0; }
std::int32_t discEntryOf(const char*) { return -1; }
// No load is ever started, so the callback is never called and nothing marks data as loaded.
bool requestLoadToAram(std::uint32_t, const char*, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t*,
                       AudioDiscCallback) {
  return false;
}

// ---- the DSP frame's pan curves ----
float curveSin(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }
// Maps the clamped input onto 0.5 to 1: 0.5 gives 0.75, and anything below 0 gives 0.5.
float curveSinOffset(float x) { return 0.5f + 0.5f * curveSin(x); }

// ---- the console ----
int OSBlockInterrupts() { return 0; }
int OSSetInterruptState(int state) { return state; }
int OSPrintReport(const char*, ...) { return 0; }
// Aborts after printing, so a panic in the kernel ends the run as a crash the fuzzer records.
void OSPanic(const char* file, int line, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::fprintf(stderr, "%s:%d: ", file, line);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::abort();
}
std::int32_t DSPSendMixCommand(std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
namespace port::audio {
void set_engine_dsp(const EngineDsp&) {}
}  // namespace port::audio

namespace zsound_fuzz {

namespace {
// Attached to the DSP layer once, at set-up, so later resets clear these arrays in place.
DspVoiceBlock gBlocks[64];
DspFxDescriptor gFx[4];
std::vector<std::uint8_t> gBank, gSystem;
}  // namespace

void ResetEngine() {
  static bool ready = false;
  if (!ready) {
    kernelCallbacksInit();
    initBankTables(256);
    initWaveSystemTable(256);
    trackPoolCreate(48, 4);
    channelsInit();
    dspAttachBlocks(gBlocks, gFx);
    dspInitHandles();
    voiceQueueInit(32);
    gMark = gUsed;
    ready = true;
  }
  // Only the level is rewound: the arena's bytes keep what the last input wrote there.
  gUsed = gMark;
  gBlocksMade.clear();
  std::memset(static_cast<void*>(gBlocks), 0, sizeof gBlocks);
  std::memset(static_cast<void*>(gFx), 0, sizeof gFx);
  dspInitHandles();
  dspSetOutputMode(1);
  dspSetSubframesPerUpdate(1);
  channelsInit();
  voiceQueueInit(32);
  trackPoolReset();
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (SeqTrack* root = rootTrack(i)) rootUnregister(root);
  }
  // Fresh tables: an input may have made tables of its own, now freed.
  initBankTables(256);
  initWaveSystemTable(256);
  AramBlock::reset(getWaveArea());
  AramBlock::initHeap(getWaveArea(), 0x10000, 0x100000, 0);
  seqTableCacheClear();
}

void SeparateAllocations() { gSeparate = true; }

// Call after ResetEngine, which sets the bank and wave tables up anew. The file images are built
// once and kept; each call loads from fresh copies, because loading converts the bytes in place
// and the kept images must stay unconverted.
void LoadFixtureBank() {
  using namespace fixtures::audio;
  if (gBank.empty()) {
    BankSpec b;
    OscSpec env;
    env.attack = {{0, 2, 32767}, {13, 0, 0}};
    env.release = {{0, 5, 0}, {15, 0, 0}};
    b.oscillators = {env};
    InstrumentSpec in;
    in.oscillators = {0, -1};
    // Two key regions, the second split by velocity, so that notes can reach both waves.
    in.keys = {{60, {{127, 0}}}, {127, {{64, 1}, {127, 0}}}};
    in.sense[0] = SenseSpec{};
    b.instruments[0] = in;
    PercussionSpec p;
    p.entries[36].velocities = {{127, 1}};
    b.percussion[0] = p;
    gBank = ibnk(b);
    WaveSpec w0, w1;
    w0.loop = true;
    w0.loopEnd = w0.sampleCount = 64;
    w1.format = 0;
    w1.offset = 0x100;
    w1.sampleCount = 160;
    gSystem = wsys({{{"fuzz.aw", {w0, w1}, {0, 1}}}});
  }
  std::vector<std::uint8_t> bank = gBank, system = gSystem;
  // The built objects keep copies; the converted files can go.
  loadWaveSystem(0, system.data(), static_cast<std::uint32_t>(system.size()));
  loadBank(0, bank.data(), static_cast<std::uint32_t>(bank.size()));
  setBankWaveSystem(0, 0);
  attachWaveGroup(0, 0, 0x400);
  if (ZSIWaveGroup* g = waveGroup(0, 0)) *g->loadedFlag() = 0x400;
}

}  // namespace zsound_fuzz
