// State the audio DMA, the mailbox and the task layer share; nothing outside port/console/dsp uses it.
#pragma once

#include <cstdint>

#include "port/console/dsp/dsp_mixer.h"

// The installed mixer, or the silent one.
port::audio::DspMixer& DSPMixer();
// Appends a mail for the CPU; the queue grows rather than drop one.
void DSPQueueMail(std::uint32_t mail);
// In a handler: takes the next mail into `mail`; with none there (nothing can arrive while the
// interrupt lock is held) prints why and returns false instead of waiting for ever.
bool DSPTakeMailInHandler(const char* who, std::uint32_t* mail);
