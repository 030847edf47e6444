// The audio interface: audio DMA as a periodic interrupt whose period is one buffer's playing time.
#pragma once

#include <cstdint>

using AIDmaCallback = void (*)();

void AISetupInterface(void* unused);
AIDmaCallback AIInstallDmaCallback(AIDmaCallback callback);
// The buffer of the following firings; 4 bytes per stereo frame.
void AISetupDma(void* buffer, std::uint32_t length);
// 1: 48 kHz, any other value: 32 kHz; used from the next period computation on.
void AISetDspSampleRate(std::uint32_t rate);
void AIBeginDma();
void AIEndDma();
void AIClearStreamSampleCount();
void AISetStreamPlayState(std::uint32_t state);
void AISetStreamSampleRate(std::uint32_t rate);
void AISetStreamVolumeLeft(std::uint8_t volume);
void AISetStreamVolumeRight(std::uint8_t volume);

// The periodic handler: plays the current buffer and calls the DMA callback.
void AIDmaInterrupt();
