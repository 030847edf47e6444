// The GX path's fatal stops, each logging its message at the fatal level and ending the process, and
// the process ending while the FIFO processor decodes.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "nimbus/gx/decode.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/gx/state.h"
#include "tests/platform/test_support.h"

namespace {

namespace fifo = nimbus::gx::fifo;

class GxFatalTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override { fifo::shutdown(); }
};

TEST_F(GxFatalTest, MalformedStreamLogsItsDumpThenStops) {
  std::vector<uint8_t> stream(40, 0);
  stream[0] = 0x18;
  EXPECT_DEATH(fifo::decode(stream.data(), 40),
               R"(\[error\] \[nimbus::gx::fifo\]   hex dump \(pos 0-16\):\[18\] 00.*\[fatal\] \[nimbus::gx::fifo\] )"
               R"(command_processor: unknown opcode 0x18 at pos 0)");
  const uint8_t unknown[] = {0x50, 0x12, 0x34, 0x61, 0x22, 0x00, 0x00, 0x01};
  EXPECT_DEATH(fifo::decode(unknown, sizeof(unknown)), "Unknown Nimbus subcommand: 1234 at pos 0");
}

TEST_F(GxFatalTest, ApiMisuseStops) {
  static const uint16_t indices[4] = {};
  EXPECT_DEATH(GXBeginIndexed(0, 3, indices, 4), "GXBeginIndexed: index count must describe whole triangles");
  EXPECT_DEATH(GXBeginIndexed(0, 0, indices, 3), "GXBeginIndexed: vertex count must be nonzero");
  EXPECT_DEATH(GXSetPixelFmt(8, 0), "GXSetPixelFmt: unsupported pixel format 8");
  EXPECT_DEATH(
      {
        alignas(32) static uint8_t list[64];
        GXOpenDisplayList(list, sizeof(list));
        GXBegin(GX_TRIANGLES, 0, GX_AUTO);
      },
      "GXBegin: GX_AUTO not supported in display lists");
  EXPECT_DEATH(nimbus::gx::channel_index(6), "unimplemented color channel 6");
}

TEST_F(GxFatalTest, ObjectIdsNeverWrapToZero) {
  GXTextureObject tex;
  nimbus::gx::api::set_next_object_ids(0xFFFFFFFF, 0xFFFFFFFF);
  GXSetupTexObj(&tex, nullptr, 1, 1, GX_TF_I8, 0, 0, false);
  EXPECT_EQ(tex.id, 0xFFFFFFFFu);
  EXPECT_DEATH(GXSetupTexObj(&tex, nullptr, 1, 1, GX_TF_I8, 0, 0, false), "texObj ID overflow");
  GXTlutObject tlut;
  GXSetupTlutObj(&tlut, nullptr, GX_TL_IA8, 1);
  EXPECT_DEATH(GXSetupTlutObj(&tlut, nullptr, GX_TL_IA8, 1), "tlutObj ID overflow");
  nimbus::gx::api::set_next_object_ids(1, 1);
}

TEST_F(GxFatalTest, FifoMisuseStops) {
  fifo::init();
  fifo::write_u32(0);
  fifo::write_u32(0);
  fifo::begin_streaming();
  fifo::publish();
  EXPECT_DEATH(fifo::patch_u32(0, 1), "fifo::patch_u32: offset 0 is below the published watermark");
  EXPECT_DEATH(fifo::patch_u32(6, 1), R"(fifo::patch_u32: invalid patch offset 6 \(buffer size 8\))");
  EXPECT_DEATH(
      {
        uint8_t list[32];
        fifo::begin_display_list(list, sizeof(list));
        fifo::patch_u32(0, 1);
      },
      "invalid patch offset 0");
  fifo::shutdown();  // nothing decodes what is published now
  fifo::write_u32(0);
  fifo::publish();
  EXPECT_DEATH(fifo::clear_buffer(), "fifo::clear_buffer: published commands are still pending");
  fifo::end_streaming();
}

// The processor's two modes, handing the decoded lines back to memory and keeping them; it takes
// its mode from the switch as it starts.
constexpr const char* kKeepLines[] = {nullptr, "1"};

void start_processor_keeping_lines(const char* keep) {
  const platform::test::ScopedEnv keepLines("KVR_PORT_KEEP_LINES", keep);
  fifo::init();
}

// Draws streamed past several growths of the block, so that the processor is still decoding.
void stream_points(int draws) {
  GXStartup(nullptr, 0);
  fifo::begin_streaming();
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  for (int i = 0; i < draws; ++i) {
    GXSetDepthTest(true, static_cast<uint32_t>(i) & 7, true);
    GXBegin(GX_POINTS, 0, 1);
    GXVtxPos3f32(static_cast<float>(i), 0.0f, 0.0f);
    GXEnd();
  }
}

// A malformed command decoded on the processor, in the middle of a streamed range and under the
// buffer mutex, stops the process with its message in either mode.
TEST_F(GxFatalTest, MalformedStreamOnTheProcessorStopsInEitherMode) {
  for (const char* keep : kKeepLines) {
    SCOPED_TRACE(keep != nullptr ? "lines kept" : "lines evicted");
    EXPECT_DEATH(
        {
          start_processor_keeping_lines(keep);
          stream_points(2000);
          fifo::write_u8(0x18);
          fifo::flush_and_wait();
        },
        "command_processor: unknown opcode 0x18 at pos");
  }
}

// The program ending from the game thread while the processor still decodes (it is let go from a
// draw-done stop at the start of the stream just before the exit): the processor is stopped and
// joined at exit, and the exit code is the program's, in either mode.
TEST_F(GxFatalTest, ExitWhileTheProcessorDecodesEndsWithTheProgramsCode) {
  static std::atomic<int> stop{0};  // 1: the processor waits at the stop, 2: let go
  for (const char* keep : kKeepLines) {
    SCOPED_TRACE(keep != nullptr ? "lines kept" : "lines evicted");
    EXPECT_EXIT(
        {
          fifo::set_draw_done_callback([] {
            stop.store(1);
            stop.notify_all();
            stop.wait(1);
          });
          start_processor_keeping_lines(keep);
          fifo::write_u8_u32(0x61, 0x45000002);
          stream_points(100000);
          stop.wait(0);
          stop.store(2);
          stop.notify_all();
          std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
  }
}

}  // namespace
