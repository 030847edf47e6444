// Frame recording without a GPU: the render worker is stopped, every WebGPU handle is null and
// pipelines come from a fake resolver. Each script's packet is dumped and compared line by line.
#include "nimbus/gfx/recording.h"

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/services.h"

namespace {

using namespace nimbus::gfx;
using detail::Command;
using detail::CommandType;
using detail::FramePacket;
using detail::RenderPass;

// Runs recording calls against a packet owned by the fixture and checks what they left in it.
// SetUp opens the packet, a test pushes tasks, copies or state changes, and finish() seals the
// last pass; dump() then turns passes and ops into text that expect_dump compares as a whole.
// Refused and dropped calls are checked through the messages that capture() gathers in g_log. The
// layout hash test uses hand-built passes and needs no packet.
std::vector<std::string> g_log;

void capture(uint32_t, const char*, const char* message, uint32_t length) { g_log.emplace_back(message, length); }

// Pipeline handles that spell their clear configuration.
uint64_t fake_resolve(uint32_t type, const void* config, size_t size, const RenderTargetLayout&) {
  if (type != 0 || size != sizeof(clear::PipelineConfig)) {
    return 0;
  }
  clear::PipelineConfig c;
  std::memcpy(&c, config, sizeof(c));
  // Each flag sets its own hex digit, so a handle can be read back from the dump: colour only is
  // 0xc1100, depth only 0xc1001, all three 0xc1111.
  return 0xC1000 | (c.color ? 0x100 : 0) | (c.alpha ? 0x10 : 0) | (c.depth ? 0x1 : 0);
}

std::string command_text(const Command& c) {
  switch (c.type) {
    case CommandType::SetViewport:
      return fmt::format("V({},{},{},{},{},{})", c.viewport.x, c.viewport.y, c.viewport.width, c.viewport.height,
                         c.viewport.znear, c.viewport.zfar);
    case CommandType::SetScissor:
      return fmt::format("S({},{},{},{})", c.scissor.x, c.scissor.y, c.scissor.width, c.scissor.height);
    case CommandType::Draw: {
      // Reads every Draw payload as a clear, so a script that records another kind of Draw would
      // print nonsense here.
      ClearDrawData d;
      std::memcpy(&d, c.draw.data, sizeof(d));
      return fmt::format("Clear({:#x},{},{},{},{})", d.pipeline, d.x, d.y, d.width, d.height);
    }
    case CommandType::CustomDraw:
      return fmt::format("Custom({})", c.custom.size);
    default:
      return "?";
  }
}

// One line per pass and per op.
std::vector<std::string> dump(const FramePacket& p) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < p.passes.size(); ++i) {
    const RenderPass& r = p.passes[i];
    std::string line = fmt::format("pass {} {}{}{}{}", i, r.name, r.sealed ? " sealed" : "",
                                   r.skipExecution ? " skip" : "", r.finalPass ? " final" : "");
    // One letter per colour attachment: C when the pass clears it, L when it loads the old
    // contents.
    line += " color:";
    for (uint32_t s = 0; s < r.colorCount; ++s) {
      line += r.colors[s].clear ? "C" : "L";
    }
    line += r.depthClear ? " depth:C" : " depth:L";
    if (r.copyTarget) {
      line += fmt::format(" copy({},{},{},{})", r.copyRect[0], r.copyRect[1], r.copyRect[2], r.copyRect[3]);
    }
    for (const Command& c : r.commands) {
      line += " " + command_text(c);
    }
    lines.push_back(line);
  }
  static const char* kKinds[] = {"pass", "copy", "task"};
  for (size_t i = 0; i < p.ops.size(); ++i) {
    const detail::Op& op = p.ops[i];
    // The marks are running totals for the frame's buffers, not the op's own share: a second copy
    // takes u from 32 to 288.
    lines.push_back(fmt::format("op {} {} {} marks v{} u{} i{} s{} up{} n{}", i, kKinds[int(op.kind)], op.index,
                                op.marks.vertices, op.marks.uniforms, op.marks.indices, op.marks.storage,
                                op.marks.uploadData, op.marks.uploadCount));
  }
  return lines;
}

// Joins the lines into one string on each side, so a mismatch shows the whole script as a diff
// instead of stopping at the first line.
void expect_dump(const FramePacket& p, const std::vector<std::string>& expected) {
  const std::vector<std::string> actual = dump(p);
  std::string a, e;
  for (const auto& l : actual) a += l + "\n";
  for (const auto& l : expected) e += l + "\n";
  EXPECT_EQ(a, e);
}

// Registration needs a callback that is not null, yet neither stub is called here because nothing
// encodes the packet.
void execute(const TaskContext&, WGPUCommandEncoder, const void*, uint32_t, void*) {}
void draw(const DrawContext&, WGPURenderPassEncoder, const void*, uint32_t, void*) {}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nimbus::config().logHandler = &capture;
    nimbus::config().logLevel = 0;
    g_log.clear();
    nimbus::services().resolve_pipeline = &fake_resolve;
    // Sets the spacing of uniform blocks: the 16- and 32-byte blocks pushed by these tests start
    // at multiples of 256.
    shared_resources().limits.minUniformBufferOffsetAlignment = 256;
    shared_resources().limits.minStorageBufferOffsetAlignment = 32;
    // A test can leave a changed scissor behind, as DroppedCommandsAndViewportChanges does, so the
    // state is reset before the packet opens with it.
    reset_recording_state();
    start_recording(&packet_, 0);
    // The scene targets of a 640 x 528 EFB (there is no device to make them).
    packet_.passes[0].colors[0].width = 640;
    packet_.passes[0].colors[0].height = 528;
  }
  void TearDown() override {
    // A test that closed the packet itself leaves nothing current; for the others a second
    // finish() adds nothing.
    if (recording_state().currentPacket != nullptr) {
      finish();
      close_frame_packet();
    }
    nimbus::services().resolve_pipeline = nullptr;
    clear_registries();
  }

  // Varies only the rectangle and the clear flags; each call makes its own target, so the pass it
  // ends reports a copy.
  CopyParams copy(int32_t x, int32_t y, int32_t w, int32_t h, bool color, bool alpha, bool depth) {
    return CopyParams{std::make_shared<TextureRef>(), x, y, w, h, color, alpha, depth, {0.25f, 0.5f, 0.75f, 1.0f}, 0.0f, 6, 1, 0, 0};
  }

  FramePacket packet_;
};

// An EFB pass begins by recording the current viewport and scissor again, so this text recurs on
// the EFB lines. Its height is 480 although the target is 528 high.
const char* kStart = "V(0,0,640,480,0,1) S(0,0,640,480)";

// Each task ends the current pass and opens another that loads what was there. Nothing is drawn
// between the two tasks, so the pass between them is marked skip, while pass 0, which clears, and
// the final pass are kept.
TEST_F(RecordingTest, TwoEncoderTasksInARow) {
  const uint64_t type = register_encoder_task_type({"t", &execute, nullptr, nullptr});
  const uint8_t payload[128] = {1};
  EXPECT_TRUE(push_encoder_task(type, payload, 128));
  EXPECT_TRUE(push_encoder_task(type, nullptr, 0));
  finish();
  expect_dump(packet_, {
                           fmt::format("pass 0 EFB sealed color:C depth:C {}", kStart),
                           fmt::format("pass 1 EFB sealed skip color:L depth:L {}", kStart),
                           fmt::format("pass 2 EFB sealed final color:L depth:L {}", kStart),
                           "op 0 pass 0 marks v0 u0 i0 s0 up0 n0",
                           "op 1 task 0 marks v0 u0 i0 s0 up0 n0",
                           "op 2 pass 1 marks v0 u0 i0 s0 up0 n0",
                           "op 3 task 1 marks v0 u0 i0 s0 up0 n0",
                           "op 4 pass 2 marks v0 u3840 i0 s0 up0 n0",
                       });
  EXPECT_EQ(packet_.encoderTasks[0].size, 128u);
  EXPECT_EQ(packet_.encoderTasks[0].payload[0], 1);
}

TEST_F(RecordingTest, EncoderTaskAndCustomDrawRefusals) {
  const uint64_t task = register_encoder_task_type({"t", &execute, nullptr, nullptr});
  const uint64_t drawType = register_draw_type({"d", &draw, nullptr});
  const uint8_t payload[129] = {};
  struct Case {
    bool custom;
    uint64_t type;
    const void* data;
    uint32_t size;
    std::string message;
  };
  const Case cases[] = {
      {false, 0, payload, 4, "push_encoder_task: invalid encoder task type"},
      {false, task, payload, 129, "push_encoder_task: payload size 129 exceeds inline payload size 128"},
      {false, task, nullptr, 4, "push_encoder_task: non-zero payload size with null payload"},
      {false, task + 1, payload, 4, fmt::format("push_encoder_task: unregistered encoder task type {:#x}", task + 1)},
      {true, 0, payload, 4, "push_custom_draw: invalid draw type"},
      {true, drawType, payload, 129, "push_custom_draw: payload size 129 exceeds inline payload size 128"},
      {true, drawType, nullptr, 1, "push_custom_draw: non-zero payload size with null payload"},
      {true, drawType + 7, payload, 4, fmt::format("push_custom_draw: unregistered draw type {:#x}", drawType + 7)},
  };
  for (const Case& c : cases) {
    // The log is emptied per case, so a size of 1 proves that each refusal reports exactly once.
    g_log.clear();
    const bool ok = c.custom ? push_custom_draw(c.type, c.data, c.size) : push_encoder_task(c.type, c.data, c.size);
    EXPECT_FALSE(ok) << c.message;
    ASSERT_EQ(g_log.size(), 1u) << c.message;
    EXPECT_EQ(g_log[0], c.message);
  }
  EXPECT_EQ(packet_.passes.size(), 1u) << "refusals record nothing";
  // 128 bytes is the largest inline payload accepted, one below the refused 129; this draw is what
  // sets hasDraws.
  EXPECT_TRUE(push_custom_draw(drawType, payload, 128));
  EXPECT_TRUE(packet_.passes[0].hasDraws);
}

TEST_F(RecordingTest, CopySplitWithFullAndPartialClears) {
  // Full, colour and alpha and depth: cleared by the next pass's load operations.
  split_pass_for_copy(copy(0, 0, 640, 528, true, true, true));
  // Full, colour without alpha: a clear draw over the whole target.
  split_pass_for_copy(copy(0, 0, 640, 528, true, false, false));
  // Partial colour-only clear, reaching past the right edge: clamped.
  split_pass_for_copy(copy(600, 20, 100, 50, true, false, false));
  // Partial depth: a depth-only clear draw.
  split_pass_for_copy(copy(-10, -10, 110, 60, false, false, true));
  // Entirely outside: no clear draw, the copy keeps its rectangle.
  split_pass_for_copy(copy(700, 0, 10, 10, true, true, true));
  finish();
  // A copy is listed on the pass it ends and its clear on the pass after. Clear draws are clamped
  // to the target: x 600 with width 100 becomes width 40, and -10,-10 with 110 x 60 becomes 100 x
  // 50 at the origin. Each copy also pushes a 32-byte parameter block at the next multiple of 256,
  // which gives the marks 32, 288, 544, 800 and 1056; finish() adds 3840 to reach 4896.
  expect_dump(packet_,
              {
                  fmt::format("pass 0 EFB sealed color:C depth:C copy(0,0,640,528) {}", kStart),
                  fmt::format("pass 1 EFB sealed color:C depth:C copy(0,0,640,528) {}", kStart),
                  fmt::format("pass 2 EFB sealed color:L depth:L copy(600,20,100,50) Clear(0xc1100,0,0,640,528) {}",
                              kStart),
                  fmt::format("pass 3 EFB sealed color:L depth:L copy(-10,-10,110,60) Clear(0xc1100,600,20,40,50) {}",
                              kStart),
                  fmt::format("pass 4 EFB sealed color:L depth:L copy(700,0,10,10) Clear(0xc1001,0,0,100,50) {}",
                              kStart),
                  fmt::format("pass 5 EFB sealed final color:L depth:L {}", kStart),
                  "op 0 pass 0 marks v0 u32 i0 s0 up0 n0",
                  "op 1 pass 1 marks v0 u288 i0 s0 up0 n0",
                  "op 2 pass 2 marks v0 u544 i0 s0 up0 n0",
                  "op 3 pass 3 marks v0 u800 i0 s0 up0 n0",
                  "op 4 pass 4 marks v0 u1056 i0 s0 up0 n0",
                  "op 5 pass 5 marks v0 u4896 i0 s0 up0 n0",
              });
  // The copy parameter block of the clamped copy keeps the unclamped rectangle.
  CopyParameterBlock block;
  // This is the third copy's block: the first two took offsets 0 and 256.
  std::memcpy(&block, packet_.uniforms.data + 512, sizeof(block));
  EXPECT_FLOAT_EQ(block.offset[0], 600.0f / 640.0f);
  EXPECT_FLOAT_EQ(block.scale[0], 100.0f / 640.0f);
  // The offset sits in the low 32 bits and the size in the high 32.
  EXPECT_EQ(packet_.passes[2].copyUniformOffset, 512u | (uint64_t(32) << 32));
}

TEST_F(RecordingTest, ResolvePassWithAllOptionsOff) {
  ResolvedPass result;
  result.width = 99;
  // Even with no option set the call splits the pass and reports the size; the texture and format
  // stay empty.
  ASSERT_TRUE(resolve_pass(ResolveOptions{}, result));
  EXPECT_EQ(result.width, 640u);
  EXPECT_EQ(result.height, 528u);
  EXPECT_FALSE(result.colorTexture);
  EXPECT_EQ(result.colorFormat, 0u);
  finish();
  expect_dump(packet_, {
                           fmt::format("pass 0 EFB sealed color:C depth:C {}", kStart),
                           fmt::format("pass 1 EFB sealed final color:L depth:L {}", kStart),
                           "op 0 pass 0 marks v0 u0 i0 s0 up0 n0",
                           "op 1 pass 1 marks v0 u3840 i0 s0 up0 n0",
                       });
}

TEST_F(RecordingTest, OffscreenAtFrameStartReappendsTheEfb) {
  // The untouched EFB pass steps aside for the offscreen one and comes back after it as pass 1
  // with its clears still set, so the EFB still starts the frame cleared.
  begin_offscreen(64, 64);
  EXPECT_TRUE(offscreen_active());
  EXPECT_EQ(recording_state().currentPass, 0u) << "the offscreen pass takes the EFB's place";
  end_offscreen();
  EXPECT_FALSE(offscreen_active());
  finish();
  expect_dump(packet_, {
                           "pass 0 Offscreen sealed skip color:C depth:C V(0,0,64,64,0,1) S(0,0,64,64)",
                           fmt::format("pass 1 EFB sealed final color:C depth:C {} {}", kStart, kStart),
                           "op 0 pass 0 marks v0 u0 i0 s0 up0 n0",
                           "op 1 pass 1 marks v0 u3840 i0 s0 up0 n0",
                       });
  EXPECT_EQ(packet_.passes[0].depthClearValue, 0.0f);
}

TEST_F(RecordingTest, DrawBudgetBoundary) {
  // Memory is reserved first because size is then set by hand, to stand for a nearly full buffer
  // without pushing any vertices.
  packet_.vertices.reserve(kVertexWindow.size, false);
  packet_.vertices.size = kVertexWindow.size - 1024 - 100;
  // The budget keeps 1024 back: window - 1124 + 100 lands exactly on that limit, and 101 passes it
  // by one.
  EXPECT_TRUE(frame_draw_budget(100));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(frame_draw_budget(101));
  EXPECT_FALSE(frame_draw_budget(101));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, fmt::format("[nimbus] frame over its draw budget (verts {}, uniforms 0, indices 0): dropping "
                                 "draws\n",
                                 kVertexWindow.size - 1124))
      << "printed once per packet";
}

TEST_F(RecordingTest, FinishAddsTheUniformWindowAndCloses) {
  const uint8_t block[16] = {};
  EXPECT_EQ(push_uniform(block, 16), (Range{0, 16}));
  EXPECT_EQ(push_uniform(block, 16), (Range{256, 16}));
  finish();
  // The second block ends at 256 + 16 = 272, and finish() adds 3840 on top without aligning first.
  EXPECT_EQ(packet_.uniforms.size, 272u + 3840u);
  finish();  // nothing current: nothing happens
  EXPECT_EQ(packet_.uniforms.size, 272u + 3840u);
  const auto [packet, slot] = close_frame_packet();
  EXPECT_EQ(packet, &packet_);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(packet_.statistics.uniforms, 4112u);
  g_log.clear();
  // With the packet closed, a push returns an empty range and logs once.
  EXPECT_EQ(push_verts(block, 4, 4), (Range{0, 0}));
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0], "push_verts: called outside an active frame");
  EXPECT_TRUE(frame_draw_budget(1u << 30)) << "no frame: every draw may be recorded";
}

TEST_F(RecordingTest, DroppedCommandsAndViewportChanges) {
  set_viewport(0, 0, 640, 480, 0, 1);  // the current values: nothing recorded
  set_scissor(1, 2, 3, 4);
  EXPECT_EQ(packet_.passes[0].commands.size(), 3u);
  finish();
  g_log.clear();
  Command odd{};
  // This value has no printable name, so the message ends after the space.
  odd.type = static_cast<CommandType>(9);
  push_command(odd);
  set_scissor(5, 6, 7, 8);
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "Dropping command ");
  EXPECT_EQ(g_log[1], "Dropping command SetScissor");
  EXPECT_EQ(recording_state().scissor, (detail::Scissor{5, 6, 7, 8})) << "stored even when dropped";
}

RenderPass colour_pass(uint32_t width, uint32_t height) {
  RenderPass pass;
  pass.colorCount = 1;
  pass.colors[0].kind = AttachmentKind::Color;
  pass.colors[0].format = WGPUTextureFormat_BGRA8Unorm;
  pass.colors[0].width = width;
  pass.colors[0].height = height;
  pass.depthFormat = WGPUTextureFormat_Depth32Float;
  return pass;
}

TEST(LayoutHashTest, SizesDoNotChangeTheHash) {
  const RenderPass a = colour_pass(640, 528);
  RenderPass b = colour_pass(64, 64);
  const RenderTargetLayout la = make_render_target_layout(a);
  const RenderTargetLayout lb = make_render_target_layout(b);
  EXPECT_EQ(la.hash, lb.hash);
  EXPECT_EQ(lb.slots[0].width, 64u) << "sizes are carried";
  b.hasDepthOps = false;
  EXPECT_NE(make_render_target_layout(b).hash, la.hash) << "without depth ops the depth format is 0";
  // Each change is undone before the next, so every comparison differs from the first pass in one
  // field besides the size.
  b.hasDepthOps = true;
  b.colors[0].kind = AttachmentKind::Normal;
  EXPECT_NE(make_render_target_layout(b).hash, la.hash);
  b.colors[0].kind = AttachmentKind::Color;
  b.sampleCount = 4;
  EXPECT_NE(make_render_target_layout(b).hash, la.hash);
}

}  // namespace
