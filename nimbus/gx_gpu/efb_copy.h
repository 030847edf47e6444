// Frame-buffer copies on the FIFO processor: a copy trigger makes or reuses the copy's texture,
// has the graphics core copy the current target into it at this point of the frame and clear the
// target as asked, and records the texture under its destination address, where the texture
// binding finds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nimbus/gx/processor_calls.h"

namespace nimbus::gx {

// The copy's texture size and the rectangle of the target it reads, in target pixels.
struct CopyGeometry {
  int32_t rect[4];  // x, y, width, height
  uint32_t width;
  uint32_t height;
  float verticalRatio;  // target rows per logical row
  // A same-sized copy kept at the console's size from a scaled target (R8): each texel takes the
  // target pixel under its logical centre, at the unrounded `sample` rectangle (target pixels), as
  // the CPU readback does. A filtered resample of the rounded rectangle would blend neighbouring
  // rows at a fractional scale, and a copy drawn back and copied again would blur further each time.
  bool pointSample;
  float sample[4];  // x, y, width, height
};
CopyGeometry copy_geometry(const uint32_t source[4], uint32_t targetWidth, uint32_t targetHeight, uint32_t format,
                           Size logical, Size target, int32_t scaleMode);

// ProcessorCalls::execute_efb_copy. Outside a recorded frame the copy, with the copy state it was
// triggered with, waits for the next frame (at most 64 of them; more are dropped with a warning).
void execute_efb_copy(uint64_t destination, bool clear);
// At a frame's begin, before anything is recorded into its first pass and while the processor is
// idle: the waiting copies read the targets as the last frame left them, in the order they came;
// their own clears are left to the frame's clear of the whole target, which follows them.
void run_held_efb_copies();
size_t held_efb_copy_count();
// The targets were made anew: what the waiting copies would read is gone.
void drop_held_efb_copies();

}  // namespace nimbus::gx
