// Stand-in of the game's sound object: until the game's own sound module exists, the stand-in game
// main starts the audio interface the way that module's construction does and runs its frame step,
// so that KVR_PORT_SE_TEST plays sounds from the disc's audio data through the whole audio path.
#include "port/game_sound_standin.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"

namespace port::sound {
namespace {

// The game's audio heap and the amount of audio memory it hands the kernel. The stand-in's heap is
// larger than the game's 0x200000: it also holds the stream buffers (below).
constexpr std::uint32_t kAudioHeapSize = 0x400000;
constexpr std::uint32_t kAudioMemoryEnd = 0xF40000;

// Game thread only.
ZSIAudioManager* g_manager = nullptr;
std::vector<SoundTestEntry> g_test;
std::uint32_t g_calls = 0;

void apply_game_parameters() {
  setInitDataPath("/AudioRes/rSound.aaf");
  setSoundNamePath("/AudioRes/rSound.asn");
  setBankPath("/AudioRes/Banks/");
  setSequencePath("/AudioRes/Seqs/");
  setStreamPath("/AudioRes/Streams/");
  setTrackPoolSize(185);
  setSequenceSlots(4);
  setSequenceHandles(8);
  setPlayerCount(8);
  setResidentAreaSize(61440);
  setDataBuffers(3);
  setDataBufferSize(41727);
  setResidentPieces(1);
  setChannelMasterVolume(0.802f);
  setDspScale(5.0f);
  // The game also turns the stream buffers off, as it plays no streams; the sound test may ask
  // for one, so the stand-in keeps them.
}

}  // namespace

bool wanted() { return std::getenv("KVR_PORT_SE_TEST") != nullptr; }

void start() {
  if (g_manager != nullptr) return;
  if (ZCOHeap::rootHeap() == nullptr) ZCOExpHeap::buildRootHeap(1, false);
  ZCOHeap* heap = ZCOSolidHeap::create(kAudioHeapSize, ZCOHeap::rootHeap(), false);
  if (heap == nullptr) {
    std::fprintf(stderr, "[port] sound: no room for the audio heap of %u bytes\n", kAudioHeapSize);
    return;
  }
  apply_game_parameters();
  // Never destroyed: the audio threads use it until the process ends.
  g_manager = new ZSIAudioManager();
  g_manager->setInitMode(2);
  g_manager->startKernel(heap, kAudioMemoryEnd, 1);
  g_manager->initialize(1);
  if (const char* text = std::getenv("KVR_PORT_SE_TEST")) g_test = parse_sound_test(text);
  std::fprintf(stderr, "[port] sound: audio interface started (%zu test sounds)\n", g_test.size());
}

void update() {
  if (g_manager == nullptr) return;
  ++g_calls;
  for (const SoundTestEntry& entry : g_test) {
    if (entry.call != g_calls) continue;
    std::fprintf(stderr, "[port] SE test: call %u, sound %08lx\n", g_calls, static_cast<unsigned long>(entry.id));
    g_manager->startSoundDetached(entry.id, nullptr, 0, 4);
  }
  g_manager->update();
}

}  // namespace port::sound
