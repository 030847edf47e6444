// A test clock for display and retrace times, and a reader of the frames it presents.
//
// SimulatedDisplay plays the game thread against a display-frame clock: logic at 30 Hz on a
// 59.94 Hz retrace, one game frame every two retraces. A game frame marks its logic state, stores
// a camera whose eye moves along x at a constant speed, copies its picture and waits for the
// retrace that presents it; the second retrace wait of the frame has no picture pending. The
// retrace waits are the program's own loop (port::interp::fill_until_retrace); presents take a
// fixed time on the test clock and show at their deadline, as the graphics layer holds a tagged
// present until its tag. Each presented frame records its presentation time and the eye shown.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "port/interp.h"

namespace interp_test {

struct Presented {
  std::int64_t time;  // ns on the test clock
  float eye_x;        // the marker: where the camera's eye is shown
  bool logic;         // the logic frame's own picture
  float alpha = 0.0f;
  std::uint32_t from = 0;
};

class SimulatedDisplay final : public port::interp::RetraceWaitHost {
public:
  static constexpr std::int64_t kRetrace = 16'683'350;
  static constexpr float kSpeed = 30.0f;  // units of eye movement per logic state

  // A display clock at the rate (a KVR_PORT_FPS code) on a monitor of the given refresh.
  SimulatedDisplay(std::int32_t rate, double monitor_hz, bool vsync = false) {
    port::interp::Environment env = port::interp::still_environment();
    env.now = [this] { return mNow; };
    env.tick_ms = [this] { return static_cast<std::uint64_t>(mNow / 1'000'000); };
    env.query_monitor_hz = [monitor_hz] { return monitor_hz; };
    env.rate_override = [rate] { return rate; };
    env.setting_vsync = [vsync] { return vsync; };
    env.redraw = [this] { return redraw(); };
    mClock = std::make_unique<port::interp::Clock>(std::move(env));
  }

  port::interp::Clock& clock() { return *mClock; }

  // Runs `logic_frames` game frames from the first retrace.
  void run(int logic_frames) {
    mNow = kRetrace;
    mLastRetrace = mNow;
    for (int k = 0; k < logic_frames; ++k) {
      mClock->on_retrace(mLastRetrace);
      mNow += 2'000'000;  // the frame's own work
      mClock->mark_logic_state();
      const std::uint32_t n = mClock->logic_draw_count() + 1;
      set_camera(mLive, static_cast<float>(n) * kSpeed);
      mClock->begin_logic_draw(mLive.view, mLive.projection);
      mClock->end_logic_draw();
      mPending = true;
      mPictureEye = static_cast<float>(n - 1) * kSpeed;
      wait_for_retrace();
      mClock->on_retrace(mLastRetrace);
      present_logic_frame();
      wait_for_retrace();
    }
  }

  // ---- RetraceWaitHost ----
  std::int64_t now() override { return mNow; }
  bool retrace_came() override { return mNow >= mLastRetrace + kRetrace; }
  bool frame_begun() override { return true; }
  std::int64_t expected_retrace() override { return mLastRetrace + kRetrace; }
  std::int64_t retrace_period() override { return kRetrace; }
  bool logic_picture_pending() override { return mPending; }
  void sleep_until(std::int64_t t) override { mNow = std::min(std::max(t, mNow), mLastRetrace + kRetrace); }
  void wait_retrace() override { mNow = mLastRetrace + kRetrace; }
  bool present_display_frame(std::int64_t deadline) override { return present(deadline); }

  std::vector<Presented> frames;
  std::int64_t present_cost = 1'000'000;
  std::uint32_t cuts = 0;
  // The stage redraw refuses every display frame (no stage is running), and how often one was
  // asked for.
  bool refuse = false;
  std::uint32_t refusals = 0;

private:
  struct Cam {
    float view[3][4];
    float projection[4][4];
  };

  static void set_camera(Cam& c, float eye_x) {
    const float view[3][4] = {{1, 0, 0, -eye_x}, {0, 1, 0, -100}, {0, 0, 1, -500}};
    const float projection[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -1, 0}};
    std::memcpy(c.view, view, sizeof view);
    std::memcpy(c.projection, projection, sizeof projection);
  }

  bool redraw() {
    if (refuse) return ++refusals, false;
    if (!mClock->interpolate_camera(mLive.view, mLive.projection)) return false;
    // Rotation is the identity, so the eye is minus the translation.
    mShownEye = -mLive.view[0][3];
    if (mClock->cut()) ++cuts;
    mClock->restore_camera(mLive.view, mLive.projection);
    return true;
  }

  void wait_for_retrace() {
    const std::int64_t kept = port::interp::fill_until_retrace(*mClock, *this);
    mNow = mLastRetrace + kRetrace;
    mLastRetrace = mNow;
    mKeptSlot = kept;
  }

  bool present(std::int64_t deadline) {
    const std::int64_t start = mNow;
    if (!mClock->draw_display_frame(std::max(start, deadline), mPending)) {
      mClock->schedule_after(start);
      mNow += 100'000;  // a refused frame costs a little time too
      return false;
    }
    mNow += present_cost;
    frames.push_back({std::max(deadline, mNow), mShownEye, false, mClock->display_alpha(), mClock->from_state()});
    mPending = false;
    mClock->after_present(start, mNow);
    return true;
  }

  void present_logic_frame() {
    const std::int64_t kept = mKeptSlot;
    mKeptSlot = 0;
    if (!mPending) return;
    if (kept != 0 && present(kept)) return;
    // Tagged with its retrace: the graphics layer shows it then.
    mNow += present_cost;
    frames.push_back({mLastRetrace, mPictureEye, true});
    mPending = false;
    mClock->schedule_after_logic(mLastRetrace);
  }

  std::unique_ptr<port::interp::Clock> mClock;
  std::int64_t mNow = 0;
  std::int64_t mLastRetrace = 0;
  std::int64_t mKeptSlot = 0;
  bool mPending = false;
  float mPictureEye = 0.0f;
  float mShownEye = 0.0f;
  Cam mLive{};
};

}  // namespace interp_test
