// The game's depth read at a frame-buffer pixel. The frame buffer lives on the GPU, so a read
// cannot be answered at once: each call asks the graphics layer for a depth readback after the
// frame in flight and answers from the newest one already back.
#pragma once

#include <cstdint>

namespace port::efb {

// The 24-bit depth at a logical pixel of the frame buffer; false (depth left alone) while no
// readback has come back yet or the pixel lies outside it. Any thread; never waits on the GPU.
bool peek_z(std::uint16_t x, std::uint16_t y, std::uint32_t* depth);

}  // namespace port::efb
