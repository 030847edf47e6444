// The DSP: its mailbox with the emulated DSP behind it, and the audio task's command queue.
#pragma once

#include <cstdint>

struct DSPTaskRecord;
using DSPTaskCallback = void (*)(DSPTaskRecord* task);
// Called with the reply mail when the oldest outstanding command is answered.
using DSPReplyCallback = std::uint32_t (*)(std::uint32_t reply);

struct DSPTaskRecord {
  std::uint32_t state;  // 0 registered, 1 running
  std::int32_t priority;
  std::uint32_t flags;
  void* microcode;
  std::uintptr_t microcodeSize;
  void* data;
  std::uintptr_t dataSize;
  std::uint32_t startValue;
  DSPTaskCallback init;
  DSPTaskCallback resume;
  DSPTaskCallback done;
  DSPTaskCallback request;
  DSPTaskRecord* next;
  DSPTaskRecord* previous;
};

// The audio task's tag: the upper 16 bits of every reply mail.
inline constexpr std::uint32_t kDSPAudioTaskTag = 0xF355u;
inline constexpr std::uint32_t kDSPMailTaskStarted = 0xDCD10000u;
inline constexpr std::uint32_t kDSPMailTaskRequest = 0xDCD10004u;
inline constexpr std::uint32_t kDSPMailStartPayload = 0x8071FEEDu;

// Mailbox. The mail queue has its own lock; any thread may use it.
int DSPHasMailForCpu();
// The oldest mail, 0 when there is none.
std::uint32_t DSPReadMailFromDsp();
// One word to the emulated DSP. A command runs on the caller's thread when its last word arrives.
// Only the audio task's command sender calls it, with interrupts blocked.
void DSPSendMailToDsp(std::uint32_t mail);
void DSPStartMicrocode(DSPTaskRecord* task);
// Queues the request mail and (0xF355 << 16) | value, and raises the DSP interrupt after the delay.
void DSPPostTaskMail(std::uint16_t value, std::int64_t delayNs);

// Audio task.
void DSPSetupCommandQueue(DSPTaskCallback requestCallback);
void DSPRegisterPriorTask(DSPTaskRecord* task);
void DSPAudioTaskInit(DSPTaskRecord* task);
int DSPAudioTaskRunning();
void DSPMarkAudioTaskRunning();
// -1 without a callback, 0 when 15 commands already wait (the command still goes out), else the
// entry's number 1 to 16.
std::int32_t DSPSendCommand(const std::uint32_t* words, std::uint32_t count, DSPReplyCallback callback);
std::int32_t DSPSendActivityMask();
// Waits for the reply, which arrives by interrupt: the caller must not hold the interrupt lock.
std::int32_t DSPSendMixCommand(std::uint16_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                               std::uint32_t e);
std::int32_t DSPSendResetCommand(std::uint8_t a, std::uint32_t b, std::uint32_t c);
void DSPTaskYield(std::uint8_t a, std::uint32_t b, std::uint32_t c);
// Completes the oldest outstanding command when the reply's low 16 bits are its tag; otherwise
// returns the mail unchanged.
std::uint32_t DSPHandleReply(std::uint32_t reply);
// The DSP interrupt: runs in interrupt context on the timer thread.
void __DSPHandler();
