// The audio task's layer: registration, the DSP interrupt's dispatch to the task's callbacks and
// the ring of 16 commands whose replies are matched to their callbacks in order.
#include <atomic>
#include <thread>

#include "port/console/dsp/ai.h"
#include "port/console/dsp/dsp.h"
#include "port/console/dsp/dsp_local.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"

namespace {

constexpr int kRingEntries = 16;
constexpr std::uintptr_t kAudioMicrocodeSize = 7'392;
constexpr std::uintptr_t kAudioDataSize = 8'192;
constexpr std::uint32_t kAudioStartValue = 0x100000;
constexpr std::uintptr_t kInterruptRegister = 0xCC00500Au;

// Task pointers and the pending reset change only with interrupts blocked or in the DSP
// interrupt; the run state is also polled by senders that wait for the start.
struct TaskState {
  DSPTaskRecord audioTask{};
  DSPTaskRecord* registered = nullptr;
  DSPTaskRecord* current = nullptr;
  std::atomic<std::uint8_t> audioRunning{0};
  std::uint8_t resetPending = 0;
  std::int32_t resetArguments[3] = {};
};
TaskState gTask;

// The write index is the sender's (interrupts blocked), the read index the DSP interrupt's.
struct CommandRing {
  struct Entry {
    std::uint16_t tag;
    DSPReplyCallback callback;
  };
  Entry entries[kRingEntries] = {};
  int write = 0;
  int read = 0;
};
CommandRing gRing;

std::atomic<bool> gMixReplyPending{false};

std::uint32_t MixReplied(std::uint32_t) {
  gMixReplyPending.store(false, std::memory_order_release);
  return 0;
}

// Spinning senders pass scheduling points, so better emulated threads still get the processor.
template <typename Done>
void SpinUntil(Done done) {
  while (!done()) {
    OSPreemptionCheck();
    std::this_thread::yield();
  }
}

}  // namespace

void DSPSetupCommandQueue(DSPTaskCallback requestCallback) {
  for (CommandRing::Entry& e : gRing.entries) e.callback = nullptr;
  DSPTaskRecord& task = gTask.audioTask;
  task = {};
  task.priority = 240;
  task.microcodeSize = kAudioMicrocodeSize;
  task.dataSize = kAudioDataSize;
  task.startValue = kAudioStartValue;
  task.init = DSPAudioTaskInit;
  task.request = requestCallback;
  AISetupInterface(nullptr);
  DSPRegisterPriorTask(&task);
}

void DSPRegisterPriorTask(DSPTaskRecord* task) {
  const int enabled = OSBlockInterrupts();
  if (gTask.registered != nullptr) {
    OSSetInterruptState(enabled);
    OSPrintReport("Already inited prior DSP task\n");
    return;
  }
  gTask.registered = task;
  task->state = 0;
  task->flags = 1;
  DSPStartMicrocode(task);
  OSSetInterruptState(enabled);
}

void DSPAudioTaskInit(DSPTaskRecord*) {
  std::uint32_t mail;
  DSPTakeMailInHandler("DSPAudioTaskInit", &mail);
  // The start mail 0xDCD10000 has arrived already: the task runs whatever its payload says.
  DSPMarkAudioTaskRunning();
}

int DSPAudioTaskRunning() { return gTask.audioRunning.load(std::memory_order_acquire) == 1 ? 1 : 0; }

void DSPMarkAudioTaskRunning() { gTask.audioRunning.store(1, std::memory_order_release); }

std::int32_t DSPSendCommand(const std::uint32_t* words, std::uint32_t count, DSPReplyCallback callback) {
  SpinUntil([] { return DSPAudioTaskRunning() != 0; });
  const int enabled = OSBlockInterrupts();
  DSPSendMailToDsp(count);
  std::int32_t result = -1;
  if (callback != nullptr) {
    if ((gRing.write + 1) % kRingEntries == gRing.read) {
      result = 0;
    } else {
      gRing.entries[gRing.write] = {static_cast<std::uint16_t>(words[0] >> 16), callback};
      result = gRing.write + 1;
      gRing.write = (gRing.write + 1) % kRingEntries;
    }
  }
  const std::uint32_t n = count != 0 ? count : 2;
  for (std::uint32_t i = 0; i < n; ++i) DSPSendMailToDsp(words[i]);
  OSSetInterruptState(enabled);
  return result;
}

std::int32_t DSPSendActivityMask() {
  const std::uint64_t mask = DSPMixer().voice_activity_mask();
  const std::uint32_t words[2] = {static_cast<std::uint32_t>(mask >> 32), static_cast<std::uint32_t>(mask)};
  return DSPSendCommand(words, 0, nullptr);
}

std::int32_t DSPSendMixCommand(std::uint16_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                               std::uint32_t e) {
  const std::uint32_t words[5] = {0x81000000u | a, b, c, d, e};
  gMixReplyPending.store(true, std::memory_order_release);
  if (DSPSendCommand(words, 5, MixReplied) == 0) {
    // Not registered: its reply will match nothing, so waiting for it would never end.
    OSPrintReport("DSPSendMixCommand: 15 commands await replies; not waiting for this one\n");
    gMixReplyPending.store(false, std::memory_order_release);
    return 0;
  }
  SpinUntil([] { return !gMixReplyPending.load(std::memory_order_acquire); });
  return 0;
}

std::int32_t DSPSendResetCommand(std::uint8_t a, std::uint32_t b, std::uint32_t c) {
  const std::uint32_t words[3] = {0x82000000u + (std::uint32_t{a} << 16) + DSPMixer().output_level(), b, c};
  return DSPSendCommand(words, 3, nullptr);
}

void DSPTaskYield(std::uint8_t a, std::uint32_t b, std::uint32_t c) {
  if (DSPAudioTaskRunning() != 0) {
    DSPSendResetCommand(a, b, c);
    gTask.resetPending = 0;
    return;
  }
  gTask.resetArguments[0] = a;
  gTask.resetArguments[1] = static_cast<std::int32_t>(b);
  gTask.resetArguments[2] = static_cast<std::int32_t>(c);
  gTask.resetPending = 1;
}

std::uint32_t DSPHandleReply(std::uint32_t reply) {
  // An empty ring has no oldest command; its stale entries must not be completed again.
  if (gRing.read == gRing.write) return reply;
  const CommandRing::Entry entry = gRing.entries[gRing.read];
  if ((reply & 0xFFFF) != entry.tag) return reply;
  gRing.read = (gRing.read + 1) % kRingEntries;
  return entry.callback != nullptr ? entry.callback(reply) : 0;
}

void __DSPHandler() {
  // The interrupt acknowledge of the console's DSP register; nothing reads it here.
  auto* reg = reinterpret_cast<volatile std::uint16_t*>(kInterruptRegister);
  *reg = static_cast<std::uint16_t>((*reg & 0xFF57) | 0x80);
  if (gTask.audioRunning.load(std::memory_order_acquire) <= 1) gTask.current = gTask.registered;
  std::uint32_t mail;
  if (!DSPTakeMailInHandler("__DSPHandler", &mail)) return;
  DSPTaskRecord* task = gTask.current;
  if (mail == kDSPMailTaskStarted) {
    if (task == nullptr) return;
    task->state = 1;
    if (task == gTask.registered) gTask.audioRunning.store(1, std::memory_order_release);
    if (task->init != nullptr) task->init(task);
    return;
  }
  if (mail == kDSPMailTaskRequest) {
    if (task != nullptr && task->request != nullptr) task->request(task);
    return;
  }
  OSPanic(__FILE__, 267, "__DSPHandler(): Unknown msg from DSP 0x%08X - task sync failed!\n", mail);
}
