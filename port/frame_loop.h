// The game-frame half of the main thread's retrace wait: fast forward, the frame counter, test
// shots and display dumps, and the choice to present the finished frame or keep drawing into it.
// What it does to the OS, the graphics layer and the files goes through FrameLoopHost, so that the
// choices can be played against a recording host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace port {

// The switches the frame loop reads once from the environment.
struct FrameLoopSwitches {
  const char* shots = nullptr;           // KVR_PORT_SHOT: frame numbers, comma-separated
  const char* display_dumps = nullptr;   // KVR_PORT_SHOT_DISPLAY: "[+]frame[:count]"
  bool window_shot = false;              // KVR_PORT_SHOT_WINDOW
  bool present_shot = false;             // KVR_PORT_SHOT_PRESENT
  bool present_early = false;            // KVR_PORT_PRESENT_EARLY
  bool present_all = false;              // KVR_PORT_PRESENT_ALL

  static FrameLoopSwitches from_environment();
};

class FrameLoopHost {
 public:
  virtual ~FrameLoopHost() = default;

  // Blocks while the window lacks focus and the settings ask for a pause.
  virtual void pause_while_unfocused() = 0;
  // 1, 2 or 4.
  virtual int speed_factor() = 0;
  // Under the interrupt lock: a retrace that fast forward counts without waiting for it.
  virtual void count_fast_forward_retrace() = 0;
  // Waits for the next retrace, drawing extra display frames while they are due.
  virtual void wait_for_retrace() = 0;
  // After either of the two above: the frame's start for the profiler and interpolation.
  virtual void note_game_frame_start() = 0;
  virtual std::uint32_t next_frame_number() = 0;
  // The game frame at which play began; 0 before.
  virtual std::uint32_t play_began_frame() = 0;
  // One-shot screenshot asked for by test code (a frame number, 0 for none).
  virtual std::uint32_t take_screenshot_request() = 0;

  virtual bool frame_begun() = 0;
  virtual bool game_copied_a_frame() = 0;
  virtual bool logic_frame_copied() = 0;
  virtual void clear_logic_frame_copied() = 0;
  virtual bool take_frame_handed_over() = 0;
  virtual bool interpolation_active() = 0;

  // Not presenting: presents an extra display frame when interpolation has one due within half a
  // millisecond; false when none is.
  virtual bool present_due_display_frame() = 0;
  // Presenting the logic frame: when the retrace wait kept it a display slot after the retrace,
  // a display frame drawn over the logic picture for that slot is presented instead (true).
  virtual bool present_kept_logic_slot() { return false; }
  // Pumps the events: whether a quit or a close of the window is queued.
  virtual bool quit_queued() = 0;
  // The window-closed exit of a game that stopped presenting; does not return in the program.
  virtual void exit_window_closed(std::uint32_t frames_without_picture) = 0;

  // Presenting, in this order: begin (a host wait, the frame-buffer copies resolved), the shots,
  // end (the draw finished, the frame presented), then begin_next_frame.
  virtual void begin_present() = 0;
  virtual bool save_frame_buffer(const std::string& file) = 0;
  virtual bool save_presented_picture(const std::string& file) = 0;
  // The window shot of the logic picture about to be presented, which the game copied in program
  // frame `copied_in` (0: no new picture of the game's since the last present).
  virtual void request_window_screenshot(const std::string& file, std::uint32_t copied_in) = 0;
  // The display dump: the picture of this frame as the player sees it.
  virtual void dump_display_frame(const std::string& file) = 0;
  virtual void end_present() = 0;
  virtual void begin_next_frame() = 0;

  // The per-frame window hook.
  virtual void frame_hook(bool presented) = 0;
};

// Game main thread only.
class FrameLoop {
 public:
  FrameLoop(FrameLoopHost& host, const FrameLoopSwitches& switches) : mHost(host), mSwitches(switches) {}

  // One game frame's retrace wait.
  void game_frame();
  // A display dump of an extra display frame (letter I) when a dump is counting down.
  void dump_display_frame(char letter);
  // With the test display: one line for each presented picture, with the time it is presented for
  // (virtual ms) and the display dump taken of it. Letters: L the logic frame's picture, K a display
  // frame drawn over the logic frame's picture in its slot, I a display frame between logic frames.
  void note_test_present(char letter, std::int64_t time);

 private:
  void test_shots(std::uint32_t n);
  void take_window_screenshot(std::uint32_t n);
  void ask_window_shots();

  FrameLoopHost& mHost;
  FrameLoopSwitches mSwitches;
  std::uint32_t mFastForward = 0;
  std::uint32_t mFramesWithoutPicture = 0;
  std::uint32_t mPendingShot = 0;
  // Window shots named in frames since the last logic picture was presented: each shows the next
  // one that is, never a display frame between (or a logic picture that was already on screen).
  std::vector<std::uint32_t> mWindowShots;
  // The program frame in which the game copied the logic picture not yet presented (0: none).
  std::uint32_t mCopiedIn = 0;
  std::int32_t mDumpCountdown = 0;
  std::uint32_t mDumpNumber = 0;
  std::string mLastDump;
};

}  // namespace port
