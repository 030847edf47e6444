// The frame-buffer readback engine: each read of the frame buffer the game makes (a depth peek, a
// pixel metric) becomes GPU work recorded in order with the game's drawing, is read back through
// a mappable buffer without stalling the game thread and answers a later call. While a replay is
// recorded or played, results are handed over exactly 3 copy frames after their request so that
// runs repeat.
//
// Threads: requests and resolves on the game thread; encoding on the graphics core's render
// worker; completion and map callbacks on whatever thread the core or WebGPU calls back on. The
// engine lock guards the tables; the pool lock the buffer pool; the two are never held together.
#pragma once

#include <cstdint>
#include <vector>

#include <webgpu/webgpu.h>

#include "nimbus/gx/gx.h"
#include "port/efb_copies.h"
#include "port/efb_tables.h"

namespace port::efb {

enum class Kind : std::uint8_t { DepthPeek = 0, CopyReadback = 1, PixelMetric = 2 };

// The 24-bit depth at a logical pixel, from the peek with the same place after the same token in
// an earlier frame; 0 until one has come back. Always answers (true).
bool peek_z(std::uint16_t x, std::uint16_t y, std::uint32_t* depth);
// The count of covered logical pixels after the current token; 0xFFFFFF until one has come back.
std::uint32_t pixel_metric();
// The game's pixel-metric read: five counts and a clock count (0).
void read_pixel_metric(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, std::uint32_t* d, std::uint32_t* e,
                       std::uint32_t* f);

// The goop's read of the pass a token closed: false while no count has come back for the token.
bool goop_pixel_metric(std::int32_t* pixels);

// The game's copy settings, kept for the copies and the clears, then passed on.
void hook_copy_source(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height);
void hook_copy_destination(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool mipmap);
void hook_copy_clear(GXColor colour, std::uint32_t depth);
// The game's copy of the frame buffer to a texture in console memory: made on the GPU at once;
// R8 and depth copies (every colour copy with KVR_PORT_COPY_READBACK=all) are also read back and
// written into memory in the copy format's tiled layout at a later resolve.
void copy_tex(void* destination, bool clear);
// Frame-buffer clears that no copy tracks: to black before a goop mask's pixel count, and with the
// game's clear values when an interpolated display frame is redrawn.
void clear_to_black();
void clear_for_display_frame();

// Once per game frame: hands over deferred results that are due, drops the GPU copies of
// destinations the CPU has rewritten, stores the results that came back, then counts a copy frame.
void resolve_copies();
std::uint32_t copy_frame();

// A host-wait token (0 under KVR_PORT_EFB_HOLD); every engine wait ends it with OSEndHostWait.
int begin_host_wait();

// GPU buffers the engine has made so far (the pool makes none once it holds a frame's worth).
std::uint64_t buffers_made();

// Tests: the engine's tables under its lock.
std::uint32_t in_flight();
// Forgets answers, counts, queue and snapshot cache; readbacks still in flight deliver into
// nothing.
void reset_for_tests();
// Tests: schedules the copy readback the engine makes of `texture` (a snapshot of `format`,
// width x height) from the source rectangle to destWidth x destHeight texels; inside a graphics
// frame. The texels (row-major RGBA) of those come back, oldest first, are taken out afterwards.
bool schedule_copy_readback_for_tests(WGPUTexture texture, std::uint32_t format, std::uint32_t width,
                                      std::uint32_t height, const CopyRect& source, std::uint32_t destWidth,
                                      std::uint32_t destHeight);
std::vector<std::vector<std::uint8_t>> take_copy_readbacks_for_tests();
// Runs WebGPU's events until nothing is in flight or `rounds` rounds have passed.
void drain_for_tests(int rounds);

}  // namespace port::efb

extern "C" void GXPeekZ(std::uint16_t x, std::uint16_t y, std::uint32_t* depth);
