// The video retrace: its periodic interrupt, the game-frame counter, the retrace wait that ends
// every game frame (VIAwaitRetrace) and the console SDK's small VI calls.
#pragma once

#include <cstdint>

struct OSThreadQueueRecord;
struct OSThreadRecord;

namespace port {

// 59.94 Hz.
inline constexpr std::int64_t kNtscRetracePeriodNs = 16'683'350;

// Game frames so far; incremented once per game frame by the retrace wait on the main thread.
std::uint32_t frame_count();
// Stores the period and retimes the interrupt once it is registered.
void set_retrace_period(std::int64_t period_ns);
std::int64_t retrace_period_ns();
// Registers the periodic interrupt (port::main, once) and records the calling thread as the game
// main thread.
void register_retrace_interrupt();
// The periodic interrupt's handler (OS timer thread).
void retrace_interrupt();
// The test display's retrace, on the game main thread with the interrupt lock held.
void fire_test_retrace();
// Performance-counter value of the last retrace; 0 before the first.
std::int64_t last_retrace_time();
// The game main thread's host id (recorded by register_retrace_interrupt); 0 before.
std::uint64_t game_main_thread_id();
OSThreadQueueRecord* retrace_queue();

// VIAwaitRetrace of every thread but the game main thread: an emulated thread sleeps on the
// retrace queue, a host thread on a host condition the interrupt signals; a handler returns at once.
void await_retrace_off_main_thread();

// Called by the scene framework right after it copies the finished picture to the display.
void note_display_copy();
// Draws, presents and begins the next frame for an extra display frame due at `due`; false when
// no display frame could be drawn. `logic_slot`: it is drawn over the logic frame's picture for
// the display slot kept for it after the retrace.
bool present_display_frame(std::int64_t due, bool logic_slot = false);
// Whether n is in a comma-separated KVR_PORT_SHOT list; the list ends at its first non-number.
bool in_shot_list(const char* list, std::uint32_t n);
// KVR_PORT_SHOT_DISPLAY ("[+]frame[:count]") at game frame n: the number of frames to dump from
// here (10 without a count), or -1. "+" counts from the frame at which play began (0: not yet).
std::int32_t display_dump_count(const char* text, std::uint32_t n, std::uint32_t play_began);

// The game frame at which play first began; recorded by the game's application loop (the
// stand-in game main records its first frame); 0 before.
void note_play_began(std::uint32_t frame);
std::uint32_t play_began_frame();

// For the main-thread wait (frame_loop.cpp): the retrace count under the interrupt lock, the
// flags the frame loop shares with the VI calls.
namespace retrace_detail {
void add_fast_forward_retrace();
std::uint32_t next_frame_number();
bool take_frame_handed_over();
bool game_copied_a_frame();
bool logic_frame_copied();
void clear_logic_frame_copied();

// The test display's fallback retrace, polled by the timer (interrupt context). The test display's
// retraces come when the game main thread waits for them; this one stands in for the monitor while
// that thread sleeps in an emulated wait other than its retrace wait (a queue, a message, a mutex,
// the disc, another thread) for a whole second, and after each further second of that one wait.
// Never while it runs, is ready or runs host code (the render thread, a readback, the present, the
// window system), however long: a retrace then would move the virtual clock off the display grid.
inline constexpr std::int64_t kTestFallbackAfterNs = 1'000'000'000;
class TestFallback {
 public:
  // One poll at host time now_ns; true when it made a retrace.
  bool poll(const OSThreadRecord* main_thread, std::int64_t now_ns);

 private:
  bool mBlocked = false;  // asleep in the wait mWait since mSince at the last poll
  std::uint64_t mWait = 0;
  std::int64_t mSince = 0;
};
}  // namespace retrace_detail

// For tests: the number of game frames to start from.
void set_frame_count_for_test(std::uint32_t n);

}  // namespace port

using VIRetraceCallback = void (*)(std::uint32_t retraceCount);

void VIAwaitRetrace();
std::uint32_t VIRetraceCount();
void VICommitSettings();
void VIQueueFrameBuffer(std::uint32_t address);
std::uint32_t VINextField();
void VISetBlanking(int blank);
VIRetraceCallback VIInstallPostRetraceCallback(VIRetraceCallback callback);
