// The game sound object's stand-in: with KVR_PORT_SE_TEST it starts the audio interface the way
// the sound object's construction does, plays the listed sounds and runs the interface's frame
// step, so the test reaches the whole audio path; without it nothing is started.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "StandIn/StandIns.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "port/sound_test_list.h"

RSound* RSound::sInstance = nullptr;

namespace {

// The audio heap, larger than the game's 0x200000: it also holds the stream buffers the test may
// ask for; and the amount of audio memory handed to the kernel.
constexpr std::uint32_t kAudioHeapSize = 0x400000;
constexpr std::uint32_t kAudioMemoryEnd = 0xF40000;

// Game thread only.
std::vector<port::sound::SoundTestEntry>* gTest = nullptr;

void applyGameParameters() {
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
  // The game turns the stream buffers off, as it plays no streams; the sound test may ask for one.
}

}  // namespace

RSound::RSound(ZCOHeap* heap, void*, std::uint32_t, const void*, void*, std::uint32_t) {
  sInstance = this;
  const char* test = std::getenv("KVR_PORT_SE_TEST");
  if (test == nullptr) return;
  ZCOHeap* audioHeap = ZCOSolidHeap::create(kAudioHeapSize, heap, false);
  if (audioHeap == nullptr) {
    std::fprintf(stderr, "[port] sound: no room for the audio heap of %u bytes\n", kAudioHeapSize);
    return;
  }
  applyGameParameters();
  // Never destroyed: the audio threads use it until the process ends.
  mManager = new ZSIAudioManager();
  mManager->setInitMode(2);
  mManager->startKernel(audioHeap, kAudioMemoryEnd, 1);
  mManager->initialize(1);
  {
    ZCOMallocScope hostMemory;
    gTest = new std::vector<port::sound::SoundTestEntry>(port::sound::parse_sound_test(test));
  }
  std::fprintf(stderr, "[port] sound: audio interface started (%zu test sounds)\n", gTest->size());
}

void RSound::startSound(std::uint32_t id) {
  if (mManager != nullptr) mManager->startSoundDetached(id, nullptr, 0, 4);
}

void RSound::runSeTest() {
  if (mManager == nullptr) return;
  ++mTestCalls;
  for (const port::sound::SoundTestEntry& entry : *gTest) {
    if (entry.call != mTestCalls) continue;
    std::fprintf(stderr, "[port] SE test: call %u, sound %08lx\n", mTestCalls, static_cast<unsigned long>(entry.id));
    startSound(entry.id);
  }
  mManager->update();
}

void startSoundNoPos(std::uint32_t id, std::int32_t, void*, std::int32_t) {
  if (RSound* sound = RSound::instance()) sound->startSound(id);
}
