// Viewport and scissor: kept in EFB coordinates as GX sets them, converted to the current render
// target (whose size differs from the EFB's) and handed to the graphics core's pass. Also the
// viewport scaling mode that frame-buffer code reads.
//
// Threads: FIFO processor thread (and the graphics core beginning a pass on its behalf), except the
// pending scaling mode, which the window code sets from the main thread.
#pragma once

#include <cstdint>

#include "nimbus/gx/processor_calls.h"

namespace nimbus::gx {

// 0 scales GX coordinates to the target keeping its aspect, 1 stretches, 2 does not scale.
inline constexpr int32_t kScaleKeepAspect = 0;
inline constexpr int32_t kScaleStretch = 1;
inline constexpr int32_t kScaleOff = 2;

// The size GX coordinates refer to: the offscreen pass's while one is active, else the EFB's.
Size logical_efb_size();

// Conversions; unchanged when the mode is 2 or any size is 0. The scissor's edges are rounded
// outward and clamped to the target.
Viewport scale_viewport(const Viewport& efb, Size logical, Size target, int32_t mode);
Scissor scale_scissor(const Scissor& efb, Size logical, Size target, int32_t mode);
// The same with the current sizes and mode.
Viewport scale_viewport(const Viewport& efb);
Scissor scale_scissor(const Scissor& efb);

// From the viewport registers: stores the EFB viewport, converts and applies it.
void set_viewport(const Viewport& efb);
// A viewport in target pixels: stores it and hands it to the pass.
void apply_viewport(const Viewport& target);
void set_scissor(const Scissor& efb);
void apply_scissor(const Scissor& target);

// Any thread: the mode to apply at the next per-frame update.
void set_viewport_scale_mode(int32_t mode);
// Per-frame update: applies a pending mode and locks the window's aspect exactly for mode 0.
void apply_viewport_scale_mode();

struct ViewportState {
  Viewport efbViewport{0, 0, 640, 480, 0, 1};
  Viewport targetViewport{0, 0, 640, 480, 0, 1};
  Scissor efbScissor{0, 0, 640, 480};
  Scissor targetScissor{0, 0, 640, 480};
};
ViewportState& viewport_state();
// The applied scaling mode; written by the per-frame update, read by the processor.
int32_t viewport_scale_mode();

}  // namespace nimbus::gx
