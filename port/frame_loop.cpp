// The retrace wait that ends every game frame: the frame loop's choices, and the program's host for
// them (focus pause, the retrace wait with extra display frames, the present of the finished frame).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL3/SDL_events.h>

#include "nimbus/api.h"
#include "port/console/os/os_alarm.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "port/console/os/os_time.h"
#include "port/efb_readback.h"
#include "port/frame_loop.h"
#include "port/interp_test_display.h"
#include "port/later_subsystems.h"
#include "port/screenshots.h"
#include "port/prof.h"
#include "port/main.h"
#include "platform/clock.h"
#include "platform/malloc_scope.h"
#include "platform/thread.h"
#include "port/retrace.h"
#include "port/window_options.h"
#include "port/window_shot.h"

namespace port {
namespace {

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

std::int64_t counter_now() {
  return test_display::on() ? test_display::now() : static_cast<std::int64_t>(platform::perf_counter());
}
std::int64_t counter_frequency() { return static_cast<std::int64_t>(platform::perf_frequency()); }

FrameLoop& program_frame_loop();

void retrace_alarm_handler(OSAlarmRecord*, void*) { OSWakeQueue(retrace_queue()); }

void sleep_on_retrace_queue() { OSSleepOnQueue(retrace_queue()); }

// The frame loop of the program: the OS, the graphics layer and the files. Game main thread only.
class ProgramHost final : public FrameLoopHost {
 public:
  void pause_while_unfocused() override {
    if (!qol::focus_pause_wanted()) return;
    qol::set_focus_paused(true);
    while (qol::focus_pause_wanted() && !quit_queued()) platform::sleep_ns(15'000'000);
    qol::set_focus_paused(false);
  }
  int speed_factor() override { return qol::game_speed_factor(); }
  void count_fast_forward_retrace() override {
    const int state = OSBlockInterrupts();
    retrace_detail::add_fast_forward_retrace();
    OSSetInterruptState(state);
  }
  void wait_for_retrace() override;
  void note_game_frame_start() override {
    prof::note_frame_start();
    interp::on_retrace(last_retrace_time());
  }
  std::uint32_t next_frame_number() override { return retrace_detail::next_frame_number(); }
  std::uint32_t play_began_frame() override { return port::play_began_frame(); }
  std::uint32_t take_screenshot_request() override { return take_test_screenshot_request(); }

  bool frame_begun() override { return port::frame_begun(); }
  bool game_copied_a_frame() override { return retrace_detail::game_copied_a_frame(); }
  bool logic_frame_copied() override { return retrace_detail::logic_frame_copied(); }
  void clear_logic_frame_copied() override { retrace_detail::clear_logic_frame_copied(); }
  bool take_frame_handed_over() override { return retrace_detail::take_frame_handed_over(); }
  bool interpolation_active() override { return interp::display_frames_allowed(); }

  bool present_due_display_frame() override {
    const std::int64_t due = interp::next_display_deadline();
    if (!interp::display_frames_allowed() || due - counter_now() > counter_frequency() / 2000) return false;
    present_display_frame(due);
    return true;
  }
  bool quit_queued() override {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0 ||
           SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_WINDOW_CLOSE_REQUESTED,
                          SDL_EVENT_WINDOW_CLOSE_REQUESTED) > 0;
  }
  void exit_window_closed(std::uint32_t frames_without_picture) override {
    std::fprintf(stderr, "[port] window closed (no frame for %u retraces), exiting\n", frames_without_picture);
    port::exit_in_order(port::window_closed_exit_code());
  }

  void begin_present() override {
    mHostWait = OSBeginHostWait();
    if (port::frame_begun()) efb::resolve_copies();
  }
  bool save_frame_buffer(const std::string& file) override { return screenshot::save_efb(file.c_str()); }
  bool save_presented_picture(const std::string& file) override { return screenshot::save_present(file.c_str()); }
  void request_window_screenshot(const std::string& file, std::uint32_t copied_in) override {
    // The trace names the frame whose drawing a picture holds: this line ties the shot to it.
    if (copied_in != 0) {
      std::fprintf(stderr, "[port] window shot %s: the picture copied in frame %u\n", file.c_str(), copied_in);
    } else {
      std::fprintf(stderr, "[port] window shot %s: no new picture since the last one\n", file.c_str());
    }
    port::request_window_screenshot(file);
  }
  void dump_display_frame(const std::string& file) override { port::request_window_screenshot(file); }
  void end_present() override {
    if (!port::frame_begun()) return;
    static const bool no_hold = env_set("KVR_PORT_INTERP_NOHOLD");
    gx::flush_and_wait();
    mLogicTime = last_retrace_time();
    if (interp::display_frames_allowed() && mLogicTime > 0 && !no_hold && interp::display_period_ms() > 0 &&
        !test_display::on()) {
      nimbus_api_set_frame_tag(static_cast<std::uint64_t>(mLogicTime));
    }
    program_frame_loop().note_test_present('L', mLogicTime);
    end_begun_frame();
  }
  void begin_next_frame() override {
    prof::report_and_watchdog();
    pump_and_begin_frame();
    OSEndHostWait(mHostWait);
  }
  bool present_kept_logic_slot() override;
  void frame_hook(bool presented) override {
    window::frame_hook(presented, true);
    if (presented) interp::schedule_after_logic(mLogicTime > 0 ? mLogicTime : last_retrace_time());
    mLogicTime = 0;
  }

 private:
  int mHostWait = 0;
  // The display slot after the retrace that the retrace wait kept for the logic frame (0: none).
  std::int64_t mLogicSlot = 0;
  std::int64_t mLogicTime = 0;
  OSAlarmRecord mDisplayAlarm{};
  bool mAlarmReady = false;
};

// Under the interrupt lock, so that no retrace comes between the check and the sleep; extra
// display frames are drawn with the lock released.
class ProgramRetraceWait final : public interp::RetraceWaitHost {
 public:
  ProgramRetraceWait(OSAlarmRecord& alarm, int& state) : mAlarm(alarm), mState(state), mCount(VIRetraceCount()) {}
  std::int64_t now() override { return counter_now(); }
  bool retrace_came() override { return VIRetraceCount() != mCount; }
  bool frame_begun() override { return port::frame_begun(); }
  std::int64_t expected_retrace() override {
    return last_retrace_time() + retrace_period();
  }
  std::int64_t retrace_period() override { return retrace_period_ns() * counter_frequency() / 1'000'000'000; }
  bool logic_picture_pending() override { return retrace_detail::logic_frame_copied(); }
  void sleep_until(std::int64_t t) override {
    if (test_display::on()) {
      if (t < expected_retrace()) {
        test_display::advance_to(t);
      } else {
        test_retrace();
      }
      return;
    }
    std::int64_t ticks = (t - counter_now()) * kOSTicksPerSecond / counter_frequency();
    if (ticks < 1) ticks = 1;
    OSArmAlarmIn(&mAlarm, ticks, retrace_alarm_handler);
    sleep_on_retrace_queue();
    OSDisarmAlarm(&mAlarm);
  }
  void wait_retrace() override {
    if (test_display::on()) {
      test_retrace();
      return;
    }
    sleep_on_retrace_queue();
  }
  // The test display's retrace: at most one a real retrace period, so that what runs on real time
  // (movie decoding, audio) keeps up; the other threads run meanwhile.
  void test_retrace() {
    const std::int64_t left = retrace_period_ns() - test_display::real_ns_since_retrace();
    if (left > 0) {
      OSArmAlarmIn(&mAlarm, std::max<std::int64_t>(1, left * kOSTicksPerSecond / 1'000'000'000), retrace_alarm_handler);
      sleep_on_retrace_queue();
      OSDisarmAlarm(&mAlarm);
    }
    if (!retrace_came()) fire_test_retrace();
  }
  bool present_display_frame(std::int64_t deadline) override {
    OSSetInterruptState(mState);
    const bool presented = port::present_display_frame(deadline);
    mState = OSBlockInterrupts();
    // A refused frame is tried again a period on: the wait sleeps to it, which also moves the
    // test display's clock (it moves only where the game thread waits).
    return presented;
  }
  std::uint32_t count() const { return mCount; }

 private:
  OSAlarmRecord& mAlarm;
  int& mState;
  std::uint32_t mCount;
};

void ProgramHost::wait_for_retrace() {
  int state = OSBlockInterrupts();
  if (!mAlarmReady) {
    OSSetupAlarm(&mDisplayAlarm);
    mAlarmReady = true;
  }
  ProgramRetraceWait wait(mDisplayAlarm, state);
  mLogicSlot = interp::fill_until_retrace(interp::clock(), wait);
  if (test_display::on()) wait.wait_retrace();
  while (VIRetraceCount() == wait.count()) sleep_on_retrace_queue();
  OSSetInterruptState(state);
}

bool ProgramHost::present_kept_logic_slot() {
  const std::int64_t slot = mLogicSlot;
  mLogicSlot = 0;
  return slot != 0 && port::present_display_frame(slot, true);
}

FrameLoop& program_frame_loop() {
  static const bool calls = [] {
    interp::set_program_calls(&qol::game_speed_factor, &efb::clear_for_display_frame);
    return true;
  }();
  (void)calls;
  static ProgramHost host;
  static FrameLoop loop(host, FrameLoopSwitches::from_environment());
  return loop;
}

}  // namespace

FrameLoopSwitches FrameLoopSwitches::from_environment() {
  FrameLoopSwitches switches;
  switches.shots = std::getenv("KVR_PORT_SHOT");
  switches.display_dumps = std::getenv("KVR_PORT_SHOT_DISPLAY");
  switches.window_shot = env_set("KVR_PORT_SHOT_WINDOW");
  switches.present_shot = env_set("KVR_PORT_SHOT_PRESENT");
  switches.present_early = env_set("KVR_PORT_PRESENT_EARLY");
  switches.present_all = env_set("KVR_PORT_PRESENT_ALL");
  return switches;
}

void FrameLoop::test_shots(std::uint32_t n) {
  if (mSwitches.shots != nullptr && in_shot_list(mSwitches.shots, n)) mPendingShot = n;
  if (const std::uint32_t requested = mHost.take_screenshot_request(); requested != 0) mPendingShot = requested;
  if (mSwitches.display_dumps != nullptr) {
    if (const std::int32_t count = display_dump_count(mSwitches.display_dumps, n, mHost.play_began_frame());
        count >= 0) {
      mDumpCountdown = count;
    }
  }
}

void FrameLoop::dump_display_frame(char letter) {
  if (mDumpCountdown <= 0) return;
  const platform::MallocScope scope;
  --mDumpCountdown;
  char name[32];
  std::snprintf(name, sizeof name, "disp_%03u_%c.bmp", mDumpNumber++, letter);
  mHost.dump_display_frame(name);
  mLastDump = name;
}

void FrameLoop::note_test_present(char letter, std::int64_t time) {
  if (!test_display::on()) return;
  std::fprintf(stderr, "[port] test display present %c %.4f ms%s%s\n", letter,
               static_cast<double>(time) * 1000.0 / static_cast<double>(counter_frequency()),
               mLastDump.empty() ? "" : " ", mLastDump.c_str());
  mLastDump.clear();
}

// The picture the window shows: the game window is never covered for the layer's own capture, so
// the shot needs no check of other windows. It is saved when the layer has read it back.
void FrameLoop::take_window_screenshot(std::uint32_t n) {
  if (mSwitches.shots == nullptr || !mSwitches.window_shot || !in_shot_list(mSwitches.shots, n)) return;
  // The loop outlives the stage heaps current while the game runs.
  const platform::MallocScope scope;
  mWindowShots.push_back(n);
}

// Right before the logic picture is presented: the layer captures the picture of the next present.
void FrameLoop::ask_window_shots() {
  const platform::MallocScope scope;
  for (const std::uint32_t shot : mWindowShots) {
    mHost.request_window_screenshot("shot_" + std::to_string(shot) + ".bmp", mCopiedIn);
  }
  mWindowShots.clear();
}

void FrameLoop::game_frame() {
  mHost.pause_while_unfocused();
  const int speed = mHost.speed_factor();
  if (speed > 1 && ++mFastForward % static_cast<std::uint32_t>(speed) != 0) {
    mHost.count_fast_forward_retrace();
  } else {
    mHost.wait_for_retrace();
  }
  mHost.note_game_frame_start();
  const std::uint32_t n = mHost.next_frame_number();
  if (n == 1 || n % 600 == 0) std::fprintf(stderr, "[port] frame %u (retrace %u)\n", n, VIRetraceCount());
  test_shots(n);
  // The game copies its picture in the frame before the first wait that sees the copy; under load
  // one wait follows each frame, unloaded a second one may come before the picture is handed over.
  if (!mHost.logic_frame_copied()) {
    mCopiedIn = 0;
  } else if (mCopiedIn == 0) {
    mCopiedIn = n - 1;
  }

  const bool handed_over = mHost.take_frame_handed_over();
  const bool h = mSwitches.present_early || handed_over || mHost.interpolation_active();
  const bool skip = mHost.frame_begun() && mHost.game_copied_a_frame() && !(mHost.logic_frame_copied() && h) &&
                    !mSwitches.present_all;
  if (skip) {
    if (!mHost.present_due_display_frame()) {
      ++mFramesWithoutPicture;
      if (mHost.quit_queued() && mFramesWithoutPicture > 60) {
        mHost.exit_window_closed(mFramesWithoutPicture);
        return;
      }
    }
    // This frame's own picture is not presented: the shot is the next logic picture that is.
    take_window_screenshot(n);
    mHost.frame_hook(false);
    return;
  }

  take_window_screenshot(n);
  if (mHost.frame_begun()) ask_window_shots();
  if (mHost.present_kept_logic_slot()) {
    mCopiedIn = 0;
    mFramesWithoutPicture = 0;
    return;
  }
  mHost.begin_present();
  if (mHost.frame_begun()) {
    if (mPendingShot != 0) {
      // The game thread's current heap may be a stage's solid heap, which cannot free the names.
      const platform::MallocScope scope;
      if (!mSwitches.window_shot) {
        const std::string name = "shot_" + std::to_string(mPendingShot) + ".bmp";
        if (!mHost.save_frame_buffer(name)) {
          std::fprintf(stderr, "[port] screenshot %s: EFB readback not possible here\n", name.c_str());
        }
      }
      if (mSwitches.present_shot) {
        const std::string name = "present_" + std::to_string(mPendingShot) + ".bmp";
        if (!mHost.save_presented_picture(name)) {
          std::fprintf(stderr, "[port] screenshot %s: present capture not possible here\n", name.c_str());
        }
      }
      mPendingShot = 0;
    }
    dump_display_frame('L');
    mHost.end_present();
  }
  mHost.clear_logic_frame_copied();
  mCopiedIn = 0;
  mFramesWithoutPicture = 0;
  mHost.begin_next_frame();
  mHost.frame_hook(true);
}

bool present_display_frame(std::int64_t due, bool logic_slot) {
  const std::int64_t start = counter_now();
  const bool copied = retrace_detail::logic_frame_copied();
  if (!interp::draw_display_frame(start > due ? start : due, copied)) {
    interp::schedule_after(start);
    return false;
  }
  if (copied) efb::resolve_copies();
  program_frame_loop().dump_display_frame('I');
  static const bool no_hold = env_set("KVR_PORT_INTERP_NOHOLD");
  // The test display's times are not the presenting thread's clock: nothing to hold a present to.
  if (!no_hold && due > 0 && interp::display_period_ms() > 0 && !test_display::on()) {
    nimbus_api_set_frame_tag(static_cast<std::uint64_t>(due));
  }
  program_frame_loop().note_test_present(logic_slot ? 'S' : copied ? 'K' : 'I', due);
  const int token = OSBeginHostWait();
  end_begun_frame();
  retrace_detail::clear_logic_frame_copied();
  prof::report_and_watchdog();
  pump_and_begin_frame();
  OSEndHostWait(token);
  window::frame_hook(true, false);
  interp::after_present(start, counter_now());
  return true;
}

bool in_shot_list(const char* list, std::uint32_t n) {
  const char* cursor = list;
  for (;;) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(cursor, &end, 10);
    if (end == cursor) return false;
    if (value == n) return true;
    if (*end != ',') return false;
    cursor = end + 1;
  }
}

std::int32_t display_dump_count(const char* text, std::uint32_t n, std::uint32_t play_began) {
  const bool relative = text[0] == '+';
  const char* number = relative ? text + 1 : text;
  char* end = nullptr;
  const unsigned long frame = std::strtoul(number, &end, 10);
  if (end == number) return -1;
  if (relative && play_began == 0) return -1;  // play has not begun: nothing to count from
  if ((relative ? play_began + frame : frame) != n) return -1;
  return *end == ':' ? static_cast<std::int32_t>(std::strtol(end + 1, nullptr, 10)) : 10;
}

}  // namespace port

void VIAwaitRetrace() {
  if (platform::current_thread_id() != port::game_main_thread_id()) {
    port::await_retrace_off_main_thread();
    return;
  }
  port::program_frame_loop().game_frame();
}
