// Test support for the GX command path: a recorder standing in for everything the FIFO processor
// calls outside the GX path, captured log lines, and a fixture that starts each test from a fresh
// FIFO, decoded state and viewport state.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/viewport.h"

namespace gxtest {

// The decoded state a draw was handed out with (a few fields the tests set between draws).
struct StateAtDraw {
  uint32_t depthFunc;
  uint8_t lineWidth;
  uint8_t colorChannelCount;
};

struct RecordedDraw {
  uint32_t primitive;
  uint32_t format;
  uint32_t vertexCount;
  uint32_t vertexSize;
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indices;
  uint32_t indexCount;
  StateAtDraw state;
};

struct LogLine {
  uint32_t level;
  std::string module;
  std::string message;
};

// What the processor handed out. Written on the processor thread; tests read it after a flush,
// which orders the two.
struct Recorder {
  std::vector<RecordedDraw> draws;
  std::vector<nimbus::gx::Viewport> viewports;
  std::vector<nimbus::gx::Scissor> scissors;
  std::vector<std::string> events;  // debug groups, offscreen passes, copies, releases, ...
  nimbus::gx::Size efbSize{640, 528};
  nimbus::gx::Size targetSize{0, 0};
  bool offscreen = false;
  int drawDoneCalls = 0;
};

Recorder& recorder();
// The ProcessorCalls table that records into recorder().
nimbus::gx::ProcessorCalls recording_calls();

// Log lines since the fixture started (any thread).
std::vector<LogLine> log_lines();
bool logged(const std::string& text);

// The decoded state back to its start-up values.
void reset_decoded_state();

// The bytes written to the FIFO block since its last reset.
std::vector<uint8_t> written();
// written(), then drops the block's contents.
std::vector<uint8_t> take_written();

class GxFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Decodes bytes on the processor: appends them to the FIFO and flushes.
  void run(const std::vector<uint8_t>& bytes);
};

}  // namespace gxtest
