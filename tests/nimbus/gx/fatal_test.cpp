// The GX path's fatal stops: each logs its message at the fatal level and ends the process.
#include <gtest/gtest.h>

#include "nimbus/gx/decode.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/gx/state.h"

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

}  // namespace
