// The audio thread: mixes a DAC buffer for every audio DMA message and runs the kernel's update for
// every finished DSP sub-frame; and the start of it and of the audio disc thread.
#pragma once

#include <cstdint>

class ZCOHeap;
struct DSPTaskRecord;
struct OSMessageRing;

inline constexpr std::uint16_t kAudioTaskId = 0xF355;
enum : std::uint32_t { kAudioMessageDac = 0, kAudioMessageDsp = 1, kAudioMessageStop = 3 };
// Flag bits of startAudioThreads.
enum : std::uint32_t { kStartDiscThread = 1, kStartAudioThread = 2 };

void setAudioThreadPriorities(std::uint8_t audio, std::uint8_t disc);
void startAudioThreads(ZCOHeap* heap, std::uint32_t audioMemoryEnd, std::uint32_t flags);
void stopAudioThread();
void setSubframesLeft(std::uint32_t n);
std::uint32_t subframesLeft();
void* audioThreadMain(void* argument);
void dspMailInterrupt(DSPTaskRecord* task);
// What the DSP mail interrupt does with one mail.
enum class AudioMail { Ignored, Reply, Posted, MaskSent };
AudioMail audioRouteMail(std::uint32_t mail);
// The thread body in parts: the queue and the running mark; one message handled (false: the
// thread would end); the set-up of the DAC, DSP and audio DMA.
void audioThreadPrepareQueue();
bool audioThreadHandle(std::uint32_t message);
void audioThreadStartDevices();
void dacDmaCallback();
void audioTrace(const char* text);
// Whether the thread body has started; the queue it takes its messages from.
bool audioThreadRunning();
OSMessageRing* audioThreadQueue();
