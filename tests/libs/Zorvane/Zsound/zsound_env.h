// Test environment of the audio kernel: the engine's root heap and the audio heap inside it, the
// kernel's callback table, and console calls of the frame ring and DAC mixer that are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIKernelCallbacks.h"

namespace zsound_test {

// What the frame ring and DAC mixer sent; reset by each test that reads it.
struct FrameCalls {
  std::vector<std::uint32_t> yields;  // left-buffer addresses of started frames
  int masks = 0;
  std::vector<void*> dma;
  void clear() { *this = {}; }
};
inline FrameCalls gCalls;

inline void RecordYield(std::uint8_t, std::uint32_t left, std::uint32_t) { gCalls.yields.push_back(left); }
inline std::int32_t RecordMask() {
  ++gCalls.masks;
  return -1;
}
inline void RecordDma(void* buffer, std::uint32_t) { gCalls.dma.push_back(buffer); }
inline const DspFrameIo kRecordingIo{RecordYield, RecordMask, RecordDma};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    setupAudioHeap(nullptr);
    kernelCallbacksInit();
    dspSetFrameIo(&kRecordingIo);
  }
};

}  // namespace zsound_test
