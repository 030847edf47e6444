// The audio thread and the interrupt-level callbacks that feed it.
#include "Zsound/ZSIAudioThread.h"

#include <atomic>
#include <new>

#include "Zsound/ZSIArchive.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIDiscLoader.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "port/audio/audio.h"
#include "port/console/dsp/ai.h"
#include "port/console/dsp/dsp.h"
#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"

namespace {

// Runs a message loop on the audio thread and feeds it from the DAC and DSP callbacks.
// startAudioThreads prepares the heap and tables and then spawns the threads its flags ask for.
// The callbacks post small message numbers, which audioThreadMain takes from the queue and hands
// to audioThreadHandle. They all share one AudioThreads object, whose running mark holds posts
// back until the queue has been set up.
constexpr std::uint32_t kStackWords = 512;
constexpr int kQueueSlots = 16;

struct AudioThreads {
  OSThreadRecord audio{};
  OSThreadRecord disc{};
  alignas(32) std::uint64_t audioStack[kStackWords] = {};
  alignas(32) std::uint64_t discStack[kStackWords] = {};
  std::uint8_t audioPriority = 0;
  std::uint8_t discPriority = 0;
  bool prioritiesGiven = false;
  OSMessageRing queue{};
  OSMessage slots[kQueueSlots] = {};
  // Read by the interrupt callbacks on other host threads.
  std::atomic<std::uint8_t> running{0};
  std::atomic<std::uint32_t> subframesLeft{0};
  bool mailInstalled = false;
  bool dacSignalled = false;
  bool started = false;
};
// In static storage and never destroyed: the threads and the timer thread's callbacks use it until
// the process ends, and no engine heap may hold it.
AudioThreads& Threads() {
  alignas(AudioThreads) static unsigned char storage[sizeof(AudioThreads)];
  static AudioThreads* threads = ::new (storage) AudioThreads();
  return *threads;
}

void Post(std::uint32_t message) {
  AudioThreads& t = Threads();
  // The acquire load pairs with the release store in audioThreadPrepareQueue: a callback that sees
  // the mark also sees a fully set up ring. Messages that come earlier are dropped.
  if (t.running.load(std::memory_order_acquire) == 0) return;
  OSPostMessage(&t.queue, reinterpret_cast<OSMessage>(static_cast<std::uintptr_t>(message)), 0);
}

}  // namespace

void setAudioThreadPriorities(std::uint8_t audio, std::uint8_t disc) {
  AudioThreads& t = Threads();
  t.audioPriority = audio;
  t.discPriority = disc;
  t.prioritiesGiven = true;
}

void startAudioThreads(ZCOHeap* heap, std::uint32_t audioMemoryEnd, std::uint32_t flags) {
  AudioThreads& t = Threads();
  // Without a call to setAudioThreadPriorities beforehand, the priorities follow from the caller's
  // own: 16 gives 13 for audio and 14 for disc. 16 is also assumed when there is no current
  // thread.
  if (!t.prioritiesGiven) {
    const std::int32_t mine = OSCurrentThread() != nullptr ? OSCurrentThread()->priority : 16;
    t.audioPriority = static_cast<std::uint8_t>(mine - 3);
    t.discPriority = static_cast<std::uint8_t>(mine - 2);
  }
  setupAudioHeap(heap);
  aramAreaInit(audioMemoryEnd);
  kernelCallbacksInit();
  archiveTablesInit();
  port::audio::install();
  // The pattern must be written before the thread is spawned, because filling a stack in use would
  // destroy its frames.
  fillStackPattern(t.audioStack, kStackWords);
  if ((flags & kStartAudioThread) != 0) {
    // The stack is passed by its high end, with its size in bytes: 512 words of 8 bytes, or 4096.
    OSSpawnThread(&t.audio, audioThreadMain, nullptr, t.audioStack + kStackWords, sizeof t.audioStack,
                  t.audioPriority, kOSThreadDetached);
    OSUnsuspendThread(&t.audio);
  }
  fillStackPattern(t.discStack, kStackWords);
  if ((flags & kStartDiscThread) != 0) {
    audioDiscLoaderInit();
    OSSpawnThread(&t.disc, audioDiscThread, nullptr, t.discStack + kStackWords, sizeof t.discStack, t.discPriority,
                  kOSThreadDetached);
    OSUnsuspendThread(&t.disc);
  }
}

void stopAudioThread() {
  AudioThreads& t = Threads();
  if (t.running.load(std::memory_order_acquire) == 0) return;
  // A result of 0 is treated as the stop message not having been queued, and the thread is then
  // aborted from outside instead of ending itself.
  if (OSPostMessage(&t.queue, reinterpret_cast<OSMessage>(std::uintptr_t{kAudioMessageStop}), 0) == 0) {
    OSAbortThread(&t.audio);
  }
}

void setSubframesLeft(std::uint32_t n) { Threads().subframesLeft.store(n, std::memory_order_release); }
std::uint32_t subframesLeft() { return Threads().subframesLeft.load(std::memory_order_acquire); }
bool audioThreadRunning() { return Threads().running.load(std::memory_order_acquire) != 0; }
OSMessageRing* audioThreadQueue() { return &Threads().queue; }

void audioThreadPrepareQueue() {
  AudioThreads& t = Threads();
  // The ring has to be ready before the mark is set, since callbacks may post from that moment on.
  OSSetupMessageRing(&t.queue, t.slots, kQueueSlots);
  t.running.store(1, std::memory_order_release);
}

void audioThreadStartDevices() {
  AudioThreads& t = Threads();
  dacInit();
  // Keeps the mail handler from being installed a second time if the devices are started again.
  if (!t.mailInstalled) {
    t.mailInstalled = true;
    DSPSetupCommandQueue(dspMailInterrupt);
  }
  dspInit();
  AISetDspSampleRate(0);
  // Installed before the DMA begins, so that the first finished buffer already finds its callback.
  AIInstallDmaCallback(dacDmaCallback);
  AIBeginDma();
}

bool audioThreadHandle(std::uint32_t message) {
  switch (message) {
    case kAudioMessageDac:
      dacDmaDone();
      return true;
    case kAudioMessageDsp: {
      const std::uint32_t left = subframesLeft();
      // A DSP message with no sub-frame outstanding makes audioThreadMain return, so the count
      // must be set again before the next message after it reaches 0. With a count of 3, two
      // messages run dspFrameUpdate, leaving 2 and then 1, and the third leaves 0 and calls
      // dspKickFrame.
      if (left == 0) return false;
      setSubframesLeft(left - 1);
      if (left - 1 > 0) {
        profileBegin(3, "SFR_DSP");
        dspFrameUpdate();
        profileEnd(3);
      } else {
        dspKickFrame();
      }
      return true;
    }
    case kAudioMessageStop:
      OSFinishCurrentThread(nullptr);
    default:
      return true;
  }
}

void* audioThreadMain(void*) {
  AudioThreads& t = Threads();
  audioThreadPrepareQueue();
  audioThreadStartDevices();
  for (;;) {
    OSMessage message = nullptr;
    OSTakeMessage(&t.queue, &message, kOSMessageBlock);
    if (!audioThreadHandle(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(message)))) return nullptr;
  }
}

AudioMail audioRouteMail(std::uint32_t mail) {
  // The upper half of a mail must carry the task id. In the lower half a high byte of 0xFF marks a
  // sub-frame mail: 0xF355FF00 is posted to the thread, while 0xF3550100 goes to DSPHandleReply.
  if (mail >> 16 != kAudioTaskId) return AudioMail::Ignored;
  if ((mail & 0xFF00) != 0xFF00) {
    DSPHandleReply(mail);
    return AudioMail::Reply;
  }
  if (Threads().running.load(std::memory_order_acquire) != 0) {
    Post(kAudioMessageDsp);
    return AudioMail::Posted;
  }
  // While the audio thread is not running nobody would take the message, so the mask is sent from
  // here.
  DSPSendActivityMask();
  return AudioMail::MaskSent;
}

void dspMailInterrupt(DSPTaskRecord*) {
  if (DSPHasMailForCpu() == 0) return;
  audioRouteMail(DSPReadMailFromDsp());
}

void dacDmaCallback() {
  AudioThreads& t = Threads();
  // Only the profiling mark is limited to the first call; the message is posted on every one.
  if (!t.dacSignalled) {
    t.dacSignalled = true;
    profileBegin(4, "UPDATE-DAC");
    profileEnd(4);
  }
  Post(kAudioMessageDac);
}

void audioTrace(const char*) {}
