// Viewport and scissor mapping from EFB coordinates to the render target.
#include "nimbus/gx/viewport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "nimbus/gx/state.h"

namespace nimbus::gx {
namespace {

// Converts viewports and scissors from EFB coordinates to target pixels and hands them to the pass
// through the processor_calls() table. The set functions store the EFB form, scale it with the
// current sizes and mode, and go on to the apply functions, which store the target form and call
// out. A requested scaling mode waits in g_pendingMode; conversions keep using g_mode until the
// per-frame update moves it over.
ViewportState g_viewport;
// -1 means that no mode is waiting, so it cannot itself be requested as a mode.
std::atomic<int32_t> g_pendingMode{-1};
std::atomic<int32_t> g_mode{kScaleKeepAspect};

// Guards the divisions in the scale functions: a logical size of 0 would divide by zero, and a
// target size of 0 would collapse the rectangle.
bool unscaled(Size logical, Size target, int32_t mode) {
  return mode == kScaleOff || logical.width == 0 || logical.height == 0 || target.width == 0 || target.height == 0;
}

Size active_target_size() {
  // Without a hook the size is 0x0, which unscaled() turns into "leave the coordinates as they
  // are".
  const auto size = processor_calls().active_target_size;
  return size != nullptr ? size() : Size{0, 0};
}

// x, width or height changed (a NaN counts as changed): the uniform block carries them.
bool affects_uniforms(const Viewport& a, const Viewport& b) {
  return !(a.x == b.x) || !(a.width == b.width) || !(a.height == b.height);
}

// The range is tested before the cast because converting a double that does not fit into int32_t
// is undefined.
int32_t clamp_edge(double v, int32_t low, int32_t high) {
  if (!(v >= low)) return low;  // NaN too
  if (v >= high) return high;
  return static_cast<int32_t>(v);
}

}  // namespace

Size logical_efb_size() {
  const ProcessorCalls& calls = processor_calls();
  if (calls.offscreen_active != nullptr && calls.offscreen_active()) {
    return active_target_size();
  }
  return calls.efb_size != nullptr ? calls.efb_size() : Size{640, 528};
}

Viewport scale_viewport(const Viewport& efb, Size logical, Size target, int32_t mode) {
  if (unscaled(logical, target, mode)) return efb;
  // A 640 wide EFB on a 1280 wide target gives 2, so x 10 becomes 20. The depth range is passed
  // through unscaled.
  const float sx = static_cast<float>(target.width) / static_cast<float>(logical.width);
  const float sy = static_cast<float>(target.height) / static_cast<float>(logical.height);
  return {efb.x * sx, efb.y * sy, efb.width * sx, efb.height * sy, efb.nearZ, efb.farZ};
}

Scissor scale_scissor(const Scissor& efb, Size logical, Size target, int32_t mode) {
  if (unscaled(logical, target, mode)) return efb;
  const float sx = static_cast<float>(target.width) / static_cast<float>(logical.width);
  const float sy = static_cast<float>(target.height) / static_cast<float>(logical.height);
  const auto tw = static_cast<int32_t>(std::min<uint32_t>(target.width, INT32_MAX));
  const auto th = static_cast<int32_t>(std::min<uint32_t>(target.height, INT32_MAX));
  // In double: x + width of two large 32-bit values must not wrap.
  const int32_t left = clamp_edge(std::floor(static_cast<double>(static_cast<float>(efb.x) * sx)), 0, tw);
  const int32_t top = clamp_edge(std::floor(static_cast<double>(static_cast<float>(efb.y) * sy)), 0, th);
  // With a factor of 1.5, x 3 and width 3 give left floor(4.5) = 4 and right ceil(9) = 9, so the
  // width is 5 and no partly covered pixel is lost.
  const double right = std::ceil(static_cast<double>(static_cast<float>(static_cast<double>(efb.x) + efb.width) * sx));
  const double bottom = std::ceil(static_cast<double>(static_cast<float>(static_cast<double>(efb.y) + efb.height) * sy));
  // The lower bound is left, not 0, so the width cannot go negative. A scissor wholly to the right
  // of a 960 wide target ends as left 960, width 0.
  const int32_t r = clamp_edge(right, left, tw);
  const int32_t b = clamp_edge(bottom, top, th);
  return {left, top, r - left, b - top};
}

Viewport scale_viewport(const Viewport& efb) {
  return scale_viewport(efb, logical_efb_size(), active_target_size(), viewport_scale_mode());
}

Scissor scale_scissor(const Scissor& efb) {
  return scale_scissor(efb, logical_efb_size(), active_target_size(), viewport_scale_mode());
}

void set_viewport(const Viewport& efb) {
  // Compared before the stored value is overwritten. apply_viewport repeats the test on the target
  // form, which can change with the target size while the EFB viewport stays the same.
  if (affects_uniforms(efb, g_viewport.efbViewport)) {
    decoded_state().dirty |= kDirtyUniforms;
  }
  g_viewport.efbViewport = efb;
  apply_viewport(scale_viewport(efb));
}

void apply_viewport(const Viewport& target) {
  if (affects_uniforms(target, g_viewport.targetViewport)) {
    decoded_state().dirty |= kDirtyUniforms;
  }
  g_viewport.targetViewport = target;
  call_out(processor_calls().set_pass_viewport, target);
}

void set_scissor(const Scissor& efb) {
  g_viewport.efbScissor = efb;
  apply_scissor(scale_scissor(efb));
}

void apply_scissor(const Scissor& target) {
  g_viewport.targetScissor = target;
  call_out(processor_calls().set_pass_scissor, target);
}

// A second request before the next update replaces the first.
void set_viewport_scale_mode(int32_t mode) { g_pendingMode.exchange(mode, std::memory_order_acq_rel); }

void apply_viewport_scale_mode() {
  // Reading and clearing are one atomic step, so a mode set at the same moment is either taken now
  // or kept for the next update.
  const int32_t mode = g_pendingMode.exchange(-1, std::memory_order_acq_rel);
  if (mode == -1) return;
  g_mode.store(mode, std::memory_order_relaxed);
  call_out(processor_calls().set_aspect_lock, mode == kScaleKeepAspect);
}

ViewportState& viewport_state() { return g_viewport; }
int32_t viewport_scale_mode() { return g_mode.load(std::memory_order_relaxed); }

}  // namespace nimbus::gx
