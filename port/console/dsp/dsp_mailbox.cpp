// The DSP mailbox and the emulated DSP behind it: a command runs the mixer when its last word
// arrives, and the reply comes back by interrupt a little later.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "port/console/aram/host_ring.h"
#include "port/console/dsp/dsp.h"
#include "port/console/dsp/dsp_local.h"
#include "port/console/os/os_interrupt.h"

namespace {

constexpr std::int64_t kStartDelayNs = 1'000'000;
constexpr std::int64_t kReplyDelayNs = 100'000;
constexpr std::int64_t kFrameReplyDelayNs = 200'000;
constexpr std::uint32_t kAcknowledgeTag = 0xCDD1u;
constexpr int kCollectedWords = 16;

class SilentMixer final : public port::audio::DspMixer {
 public:
  void mix_frame(std::uint64_t) override {}
  void setup(std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void reset(std::uint8_t, std::uint32_t, std::uint32_t, std::uint16_t) override {}
  void push_buffer(const void*, std::uint32_t, std::uint32_t) override {}
  std::int64_t adjust_rate(std::int64_t nominalNs) override { return nominalNs; }
  std::uint64_t voice_activity_mask() override { return 0; }
  std::uint16_t output_level() override { return 0x4000; }
  bool paused_by_focus() override { return false; }
};
SilentMixer gSilent;
std::atomic<port::audio::DspMixer*> gMixer{nullptr};

// The DSP mail lock guards the ring; it is a leaf (taken under no other of the layer's locks
// except the interrupt lock, and nothing is taken while it is held).
struct MailQueue {
  std::mutex lock;
  HostRing<std::uint32_t> ring{256};
};
MailQueue& Mails() {
  static MailQueue* queue = new (std::malloc(sizeof(MailQueue))) MailQueue();
  return *queue;
}

// The emulated DSP's command receiver. Written only by the audio task's command sender, with
// interrupts blocked: no lock.
struct Receiver {
  std::int32_t remaining = -1;  // -1 while waiting for a header
  std::uint32_t header = 0;
  std::uint32_t words[kCollectedWords] = {};
  std::int32_t collected = 0;
};
Receiver gReceiver;

void DspInterrupt(void*) { __DSPHandler(); }

void RaiseDspInterrupt(std::int64_t delayNs) { OSPostOneShotInterrupt(DspInterrupt, nullptr, delayNs); }

void Execute(const Receiver& r) {
  port::audio::DspMixer& mixer = DSPMixer();
  const std::uint32_t w0 = r.words[0];
  if (r.header == 0) {
    mixer.mix_frame(std::uint64_t{w0} << 32 | r.words[1]);
    DSPPostTaskMail(0xFF00, kFrameReplyDelayNs);
    return;
  }
  const std::uint32_t kind = w0 >> 24;
  if (kind == 0x81 && r.collected >= 5) {
    mixer.setup(static_cast<std::uint16_t>(w0 & 0xFFFF), r.words[1], r.words[2], r.words[3], r.words[4]);
    DSPPostTaskMail(static_cast<std::uint16_t>(w0 >> 16), kReplyDelayNs);
    return;
  }
  if (kind == 0x82) {
    if (r.collected >= 3) {
      mixer.reset(static_cast<std::uint8_t>(w0 >> 16), r.words[1], r.words[2], static_cast<std::uint16_t>(w0 & 0xFFFF));
    }
    return;
  }
  DSPPostTaskMail(static_cast<std::uint16_t>(w0 >> 16), kReplyDelayNs);
}

}  // namespace

port::audio::DspMixer& DSPMixer() {
  port::audio::DspMixer* mixer = gMixer.load(std::memory_order_acquire);
  return mixer != nullptr ? *mixer : gSilent;
}

namespace port::audio {
DspMixer* set_dsp_mixer(DspMixer* mixer) { return gMixer.exchange(mixer, std::memory_order_acq_rel); }
}  // namespace port::audio

void DSPQueueMail(std::uint32_t mail) {
  MailQueue& q = Mails();
  std::lock_guard<std::mutex> guard(q.lock);
  q.ring.push_back(mail);
}

bool DSPTakeMailInHandler(const char* who, std::uint32_t* mail) {
  if (DSPHasMailForCpu() == 0) {
    std::fprintf(stderr, "[port] %s: no mail from the DSP is waiting; the interrupt is ignored\n", who);
    return false;
  }
  *mail = DSPReadMailFromDsp();
  return true;
}

int DSPHasMailForCpu() {
  MailQueue& q = Mails();
  std::lock_guard<std::mutex> guard(q.lock);
  return q.ring.empty() ? 0 : 1;
}

std::uint32_t DSPReadMailFromDsp() {
  MailQueue& q = Mails();
  std::lock_guard<std::mutex> guard(q.lock);
  if (q.ring.empty()) return 0;
  const std::uint32_t mail = q.ring.front();
  q.ring.pop_front();
  return mail;
}

void DSPSendMailToDsp(std::uint32_t mail) {
  Receiver& r = gReceiver;
  if (r.remaining == -1) {
    // Acknowledgements of the task handler arrive between commands and mean nothing to the DSP.
    if (mail >> 16 == kAcknowledgeTag) return;
    r.header = mail;
    r.remaining = mail != 0 ? static_cast<std::int32_t>(mail) : 2;
    r.collected = 0;
    return;
  }
  if (r.collected < kCollectedWords) r.words[r.collected] = mail;
  ++r.collected;
  if (--r.remaining == 0) {
    r.remaining = -1;
    Execute(r);
  }
}

void DSPStartMicrocode(DSPTaskRecord*) {
  DSPQueueMail(kDSPMailTaskStarted);
  DSPQueueMail(kDSPMailStartPayload);
  RaiseDspInterrupt(kStartDelayNs);
}

void DSPPostTaskMail(std::uint16_t value, std::int64_t delayNs) {
  DSPQueueMail(kDSPMailTaskRequest);
  DSPQueueMail(kDSPAudioTaskTag << 16 | value);
  RaiseDspInterrupt(delayNs);
}
