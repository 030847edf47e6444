// The retrace wait that ends every game frame: focus pause, fast forward, extra display frames,
// the frame counter, test shots and display dumps, and the present of the finished frame.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL3/SDL_events.h>

#include "nimbus/api.h"
#include "port/console/os/os_alarm.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "port/console/os/os_time.h"
#include "port/later_subsystems.h"
#include "port/prof.h"
#include "port/main.h"
#include "port/platform/clock.h"
#include "port/platform/exit_codes.h"
#include "port/platform/thread.h"
#include "port/retrace.h"
#include "port/window_options.h"
#include "port/window_shot.h"

namespace port {
namespace {

// Game main thread only.
std::uint32_t g_fast_forward = 0;
std::uint32_t g_no_frame_retraces = 0;
std::uint32_t g_pending_shot = 0;
std::int32_t g_dump_countdown = 0;
std::uint32_t g_dump_number = 0;
OSAlarmRecord g_display_alarm{};
bool g_alarm_ready = false;

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

std::int64_t counter_now() { return static_cast<std::int64_t>(platform::perf_counter()); }
std::int64_t counter_frequency() { return static_cast<std::int64_t>(platform::perf_frequency()); }

bool quit_queued() {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0 ||
         SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_WINDOW_CLOSE_REQUESTED,
                        SDL_EVENT_WINDOW_CLOSE_REQUESTED) > 0;
}

void retrace_alarm_handler(OSAlarmRecord*, void*) { OSWakeQueue(retrace_queue()); }

void sleep_on_retrace_queue() { OSSleepOnQueue(retrace_queue()); }

void test_shots(std::uint32_t n) {
  static const char* const shots = std::getenv("KVR_PORT_SHOT");
  static const char* const display = std::getenv("KVR_PORT_SHOT_DISPLAY");
  if (shots != nullptr && in_shot_list(shots, n)) g_pending_shot = n;
  if (const std::uint32_t requested = take_test_screenshot_request(); requested != 0) g_pending_shot = requested;
  if (display != nullptr) {
    if (const std::int32_t count = display_dump_count(display, n, play_began_frame()); count >= 0) {
      g_dump_countdown = count;
    }
  }
}

void dump_display_frame(char letter) {
  if (g_dump_countdown <= 0) return;
  --g_dump_countdown;
  char name[32];
  std::snprintf(name, sizeof name, "disp_%03u_%c.bmp", g_dump_number++, letter);
  screenshot::save_efb(name);
}

void await_retrace_on_main_thread() {
  if (qol::focus_pause_wanted()) {
    qol::set_focus_paused(true);
    while (qol::focus_pause_wanted() && !quit_queued()) platform::sleep_ns(15'000'000);
    qol::set_focus_paused(false);
  }

  const int speed = qol::game_speed_factor();
  int state = 0;
  bool waited = false;
  if (speed > 1 && ++g_fast_forward % static_cast<std::uint32_t>(speed) != 0) {
    state = OSBlockInterrupts();
    retrace_detail::add_fast_forward_retrace();
  } else {
    state = OSBlockInterrupts();
    waited = true;
  }
  if (waited) {
    const std::uint32_t c = VIRetraceCount();
    while (VIRetraceCount() == c && interp::active() && frame_begun()) {
      if (!g_alarm_ready) {
        OSSetupAlarm(&g_display_alarm);
        g_alarm_ready = true;
      }
      const std::int64_t now = counter_now();
      const std::int64_t retrace =
          last_retrace_time() + retrace_period_ns() * counter_frequency() / 1'000'000'000;
      const std::int64_t due = interp::next_due();
      const std::int64_t lead = interp::draw_lead();
      if (retrace_detail::logic_frame_copied() && interp::due_near(due, retrace)) {
        interp::set_due(retrace);
        break;
      }
      if (due - lead > now) {
        if (due - lead < retrace) {
          std::int64_t ticks = (due - lead - now) * kOSTicksPerSecond / counter_frequency();
          if (ticks < 1) ticks = 1;
          OSArmAlarmIn(&g_display_alarm, ticks, retrace_alarm_handler);
          sleep_on_retrace_queue();
          OSDisarmAlarm(&g_display_alarm);
        } else {
          sleep_on_retrace_queue();
        }
      } else if (interp::fits_before(now, retrace)) {
        OSSetInterruptState(state);
        present_display_frame(due);
        state = OSBlockInterrupts();
      } else {
        break;
      }
    }
    while (VIRetraceCount() == c) sleep_on_retrace_queue();
  }
  OSSetInterruptState(state);

  prof::note_frame_start();
  interp::note_logic_frame(last_retrace_time());
  const std::uint32_t n = retrace_detail::next_frame_number();
  if (n == 1 || n % 600 == 0) std::fprintf(stderr, "[port] frame %u (retrace %u)\n", n, VIRetraceCount());
  test_shots(n);

  static const bool present_early = env_set("KVR_PORT_PRESENT_EARLY");
  static const bool present_all = env_set("KVR_PORT_PRESENT_ALL");
  static const bool no_hold = env_set("KVR_PORT_INTERP_NOHOLD");
  const bool handed_over = retrace_detail::take_frame_handed_over();
  const bool h = present_early || handed_over || interp::active();
  const bool skip = frame_begun() && retrace_detail::game_copied_a_frame() &&
                    !(retrace_detail::logic_frame_copied() && h) && !present_all;
  if (skip) {
    const std::int64_t due = interp::next_due();
    if (interp::active() && due - counter_now() <= counter_frequency() / 2000) {
      present_display_frame(due);
    } else {
      ++g_no_frame_retraces;
      if (quit_queued() && g_no_frame_retraces > 60) {
        std::fprintf(stderr, "[port] window closed (no frame for %u retraces), exiting\n", g_no_frame_retraces);
        std::fflush(stdout);
        padfx::apply_effects();
        std::exit(platform::host_exit_code(platform::kExitOk));
      }
      take_window_screenshot(n);
    }
    window::frame_hook(false, true);
    return;
  }

  const int token = OSBeginHostWait();
  if (frame_begun()) {
    efb::resolve_copies();
    if (g_pending_shot != 0) {
      static const bool window_shot = env_set("KVR_PORT_SHOT_WINDOW");
      static const bool present_shot = env_set("KVR_PORT_SHOT_PRESENT");
      char name[32];
      if (!window_shot) {
        std::snprintf(name, sizeof name, "shot_%u.bmp", g_pending_shot);
        if (!screenshot::save_efb(name)) {
          std::fprintf(stderr, "[port] screenshot %s: EFB readback not possible here\n", name);
        }
      }
      if (present_shot) {
        std::snprintf(name, sizeof name, "present_%u.bmp", g_pending_shot);
        if (!screenshot::save_present(name)) {
          std::fprintf(stderr, "[port] screenshot %s: present capture not possible here\n", name);
        }
      }
      g_pending_shot = 0;
    }
    dump_display_frame('L');
    take_window_screenshot(n);
    gx::flush_and_wait();
    if (interp::active() && last_retrace_time() > 0 && !no_hold && interp::frame_period_ms() > 0) {
      nimbus_api_set_frame_tag(static_cast<std::uint64_t>(last_retrace_time()));
    }
    end_begun_frame();
  }
  retrace_detail::clear_logic_frame_copied();
  g_no_frame_retraces = 0;
  prof::report_and_watchdog();
  pump_and_begin_frame();
  OSEndHostWait(token);
  window::frame_hook(true, true);
  interp::logic_frame_presented(last_retrace_time());
}

}  // namespace

void present_display_frame(std::int64_t due) {
  const std::int64_t start = counter_now();
  const bool copied = retrace_detail::logic_frame_copied();
  if (!interp::draw_display_frame(start > due ? start : due, copied)) {
    interp::postpone_due(start);
    return;
  }
  if (copied) efb::resolve_copies();
  dump_display_frame('I');
  static const bool no_hold = env_set("KVR_PORT_INTERP_NOHOLD");
  if (!no_hold && due > 0 && interp::frame_period_ms() > 0) nimbus_api_set_frame_tag(static_cast<std::uint64_t>(due));
  const int token = OSBeginHostWait();
  end_begun_frame();
  retrace_detail::clear_logic_frame_copied();
  prof::report_and_watchdog();
  pump_and_begin_frame();
  OSEndHostWait(token);
  window::frame_hook(true, false);
  interp::display_frame_presented(start, counter_now());
}

// The picture the window shows: the game window is never covered for the layer's own capture, so
// the shot needs no check of other windows. It is saved when the layer has read it back.
void take_window_screenshot(std::uint32_t n) {
  static const char* const shots = std::getenv("KVR_PORT_SHOT");
  static const bool window_shot = env_set("KVR_PORT_SHOT_WINDOW");
  if (shots == nullptr || !window_shot || !in_shot_list(shots, n)) return;
  request_window_screenshot("shot_" + std::to_string(n) + ".bmp");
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
  if (port::platform::current_thread_id() != port::game_main_thread_id()) {
    port::await_retrace_off_main_thread();
    return;
  }
  port::await_retrace_on_main_thread();
}
