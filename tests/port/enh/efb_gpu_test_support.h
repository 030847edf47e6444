// What the frame-buffer read tests on the GPU share: the state of their drawn bands.
#pragma once

#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace efb_test {

// Position and colour straight through one stage, depth always passing and written.
inline void common_state() {
  gxgpu::describe_position_color();
  gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
  GXSetDepthTest(true, 7, true);
}

}  // namespace efb_test
