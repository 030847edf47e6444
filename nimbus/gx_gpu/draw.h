// Draw submission: one decoded GX primitive becomes one draw of the current pass, or extends the
// previous one. Vertex bytes go to the frame's vertex buffer unchanged (the shader decodes them),
// indices are generated for what the GPU cannot draw directly, indexed attributes' arrays are
// uploaded once per frame, and the pipeline, texture bind group and uniform block are rebuilt only
// when the decoded state's dirty bits say so.
//
// Threads: FIFO processor thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <vector>

#include "nimbus/gx_gpu/draw_command.h"
#include "nimbus/gx/processor_calls.h"

namespace nimbus::gx {

// The processor's draw entry (ProcessorCalls::draw).
void submit_draw(const DrawRequest& request);
void record_draw(uint32_t primitive, uint32_t format, uint32_t vertexCount, uint64_t vertexRange, uint64_t indexRange,
                 uint32_t indexCount);
// Appends 16-bit indices for the primitive's vertices starting at firstVertex; returns how many.
// Quads: an incomplete last group is dropped; strips and fans of fewer than 3 vertices give none.
uint32_t generate_indices(std::vector<uint16_t>& out, uint32_t primitive, uint32_t firstVertex, uint32_t count);
// The shared buffers are per frame: forget what was pushed (ProcessorCalls::reset_frame_draw_state).
void reset_frame_draw_state();
// The whole draw state back to its start (tests and layer restarts).
void reset_draw_state();

// A merged draw never passes this: its indices are 16-bit.
inline constexpr uint32_t kMaxMergedVertices = 65536;

// The fog range table for the current state: one factor per column of the active target.
std::vector<float> fog_range_table(uint32_t targetWidth);

}  // namespace nimbus::gx
