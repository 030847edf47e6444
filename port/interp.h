// Display frames between logic frames: the display rate in force, the clock of logic states and
// its blend factor, the pacing helpers of the retrace wait, the driver that draws one display
// frame, and the camera blended for it.
//
// The game's logic runs at 30 frames a second whatever the display does. At any other display
// rate the retrace wait draws extra display frames; each one redraws the stage with the state
// blended a fraction alpha of the way from the stored logic state F ("from state") to F + 1.
//
// Threads: the game thread only (the retrace wait runs on it too); published_display_period_ms
// is the one call for the presenting thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace port::interp {

// Rate codes of KVR_PORT_FPS and of the frame_rate setting.
inline constexpr std::int32_t kRateUnread = -2;
inline constexpr std::int32_t kRateFromSetting = -3;  // variable absent or empty
inline constexpr std::int32_t kRateDisplay = -1;      // match the monitor
inline constexpr std::int32_t kRateUnlimited = 0;
inline constexpr std::int32_t kLogicRate = 30;

// The code of a KVR_PORT_FPS text: "display" (any case), "unlimited", else a number held to 30..1000.
std::int32_t parse_rate(const char* text);
// The display period in ms for a rate code; 0 for unlimited without VSync. VSync caps every
// choice at the monitor's rate.
double period_for(std::int32_t code, double monitor_hz, bool vsync);

// The switches read once from the environment ("off": the first character is '0').
struct Switches {
  bool redraw = true;       // KVR_PORT_INTERP_REDRAW
  bool lag = true;          // KVR_PORT_INTERP_LAG
  bool no_hold = false;     // KVR_PORT_INTERP_NOHOLD set
  bool log = false;         // KVR_PORT_INTERP_LOG set
  bool models = true;       // KVR_PORT_INTERP_MODELS
  bool world_joints = false;  // KVR_PORT_INTERP_JOINTS "world"
  bool texmtx = true;       // KVR_PORT_INTERP_TEXMTX
  float fast_deg = 45.0f;   // KVR_PORT_INTERP_FAST_DEG; 0 or less: never stepped
  bool camera = true;       // KVR_PORT_INTERP_CAMERA
  bool no_restore = false;  // KVR_PORT_INTERP_NORESTORE set

  static Switches from(const char* (*get)(const char*));
};

// True when the environment switch `name` is set to a value starting with '0' (the blending it
// names is off).
bool env_switch_off(const char* name);

// What the clock reads of the world and calls in it. Each member has a working default for the
// program (see default_environment); tests give a clock of their own.
struct Environment {
  std::function<std::int64_t()> now;            // performance-counter ticks
  std::int64_t frequency = 1'000'000'000;       // ticks per second
  std::function<std::uint64_t()> tick_ms;       // the millisecond tick of the monitor cache
  std::function<double()> query_monitor_hz;     // the window's display mode; 0 when unknown
  std::function<std::int32_t()> setting_rate;   // the frame_rate setting
  std::function<bool()> setting_vsync;
  std::function<std::int32_t()> rate_override;  // the KVR_PORT_FPS code (kRateFromSetting: absent)
  std::function<int()> speed_factor;            // fast forward: 1, 2 or 4
  std::function<bool()> redraw;                 // the application's display-frame redraw
  std::function<void(bool)> side_random_stream;
  std::function<void(bool)> efb_display_frame;
  std::function<void()> wait_draw_complete;
  std::function<void()> clear_for_display_frame;
  std::function<std::uint32_t()> game_frame;   // for the log
  Switches switches;
};
Environment default_environment();
// An environment without the program, for tests: time stands at 0, the monitor runs at 60 Hz, the
// rate is the logic rate, VSync is off, nothing is redrawn; switches at their defaults.
Environment still_environment();

// A view (3 x 4 rows: rotation and translation) and a projection (4 x 4).
struct Camera {
  std::int32_t label = -1;  // the logic draw count it was stored with; -1: none
  float view[3][4] = {};
  float projection[4][4] = {};
};

// Counters of one display-frame attempt, kept while logging is on.
struct Stats {
  std::uint32_t models = 0, patches = 0, rejected = 0, would_snap = 0, points = 0, points_offered = 0;
  float max_turn = 0.0f;
  std::size_t recorded = 0;  // texture-matrix captures of the logic frame
};

class Clock {
public:
  explicit Clock(Environment env);

  // Rate.
  std::int32_t target_fps();
  bool fps_overridden();
  double monitor_hz();
  double display_period_ms();
  double display_hz();

  // Logic states.
  void begin_logic_draw(const float (*view)[4], const float (*projection)[4]);
  void end_logic_draw() { mCapturing = false; }
  void mark_logic_state();

  // Queries.
  bool in_display_frame() const { return mInDisplayFrame; }
  bool display_view_active() const { return mViewActive; }
  float display_alpha() const { return mAlpha; }
  std::uint32_t logic_frame_count() const { return mLogicFrames; }
  std::uint32_t logic_draw_count() const { return mDrawCount; }
  std::uint32_t state_frame() const { return mStateFrame; }
  std::uint32_t from_state() const { return mFromState; }
  bool capturing() const { return mCapturing; }
  bool armed() const { return mArmed; }
  double logic_period_ms() const { return mLogicPeriod; }
  bool cut() const { return mCut; }
  int state_distance() const;
  const Switches& switches() const { return mEnv.switches; }
  Stats& stats() { return mStats; }
  // How often the model was seen in this pass before, counting this sighting.
  std::uint32_t take_occurrence(const void* model);

  // Pacing helpers of the retrace wait (ticks).
  bool display_frames_allowed();
  void on_retrace(std::int64_t t);
  std::int64_t next_display_deadline() const { return mDeadline; }
  void set_deadline(std::int64_t t) { mDeadline = t; }
  void schedule_after(std::int64_t t);
  void schedule_after_logic(std::int64_t t);
  bool near_deadline(std::int64_t a, std::int64_t b);
  // The logic frame's own picture may take the display slot at the retrace: the slot lies on it
  // (within a quarter millisecond), or the retrace period is a whole number of display periods,
  // so that the grid moved onto the retrace once stays there.
  bool logic_slot_on_retrace(std::int64_t slot, std::int64_t retrace, std::int64_t retrace_period);
  std::int64_t present_hold_ticks();
  bool fits_before(std::int64_t now, std::int64_t t) const;
  // The last start of a present that still fits before t.
  std::int64_t latest_start_before(std::int64_t t) const;
  bool draw_display_frame(std::int64_t t, bool over_logic);
  void after_present(std::int64_t start, std::int64_t end);

  // The camera of a display frame: replaces the live view and projection with the blend of the
  // two stored ones (false: no display frame may be drawn), and puts them back.
  bool interpolate_camera(float (*view)[4], float (*projection)[4]);
  bool restore_camera(float (*view)[4], float (*projection)[4]);
  const Camera& ring_slot(std::uint32_t n) const { return mRing[n % 3]; }

  // Called at the start of every display frame's camera and at its restore: the patches of the
  // last display frame go (the joint and texture-matrix interpolation installs it).
  std::function<void()> undo_patches;
  // Called every 64th logic draw with the draw count: drop what was not captured lately.
  std::function<void(std::uint32_t)> prune;

private:
  double ms(std::int64_t ticks) const { return static_cast<double>(ticks) * 1000.0 / static_cast<double>(mEnv.frequency); }
  std::int64_t ticks(double ms) const { return static_cast<std::int64_t>(ms * static_cast<double>(mEnv.frequency) / 1000.0); }

  Environment mEnv;
  std::int32_t mOverride = kRateUnread;
  double mMonitorHz = 0.0;
  std::uint64_t mMonitorRead = 0;

  std::uint32_t mDrawCount = 0;
  std::uint32_t mStateFrame = 0;
  std::int64_t mStateTime = 0;
  std::uint32_t mLogicFrames = 0;
  std::uint32_t mFromState = 0;
  std::int64_t mFromTime = 0;
  bool mArmed = false;
  double mLogicPeriod = 33.3667;
  bool mCapturing = false;
  bool mInDisplayFrame = false;
  bool mViewActive = false;
  float mAlpha = 0.0f;
  bool mOverLogic = false;
  std::int64_t mDeadline = 0;
  double mPresentPeak = 8.0;
  double mPresentAverage = 4.0;

  Camera mRing[3];
  Camera mSaved;
  bool mReplaced = false;
  bool mCut = false;
  float mCameraMoved = 0.0f;
  std::unordered_map<const void*, std::uint32_t> mOccurrences;
  Stats mStats;
};

// What the retrace wait of the game thread offers the display frames drawn before the retrace:
// the program's OS and graphics layer, or a test clock.
class RetraceWaitHost {
public:
  virtual ~RetraceWaitHost() = default;
  virtual std::int64_t now() = 0;
  // The retrace count changed since the wait began.
  virtual bool retrace_came() = 0;
  virtual bool frame_begun() = 0;
  // The last retrace time plus the retrace period.
  virtual std::int64_t expected_retrace() = 0;
  virtual std::int64_t retrace_period() = 0;
  // The game copied its logic frame to the display since the last present.
  virtual bool logic_picture_pending() = 0;
  // Sleeps until t or the retrace, whichever comes first.
  virtual void sleep_until(std::int64_t t) = 0;
  virtual void wait_retrace() = 0;
  // Draws and presents one display frame for the deadline; false: none could be drawn.
  virtual bool present_display_frame(std::int64_t deadline) = 0;
};

// The loop of the retrace wait: draws the display frames that fit before the retrace. Returns the
// display slot after the retrace that the logic frame's picture is to take (0: its retrace). A
// slot off the retrace keeps the grid: moving the grid onto the retrace would make the one uneven
// step that display frames are there to remove, so the picture of that slot is drawn over the
// logic frame's at the slot's own alpha.
std::int64_t fill_until_retrace(Clock& clock, RetraceWaitHost& host);

// The clock of the running program (made with default_environment on first use).
Clock& clock();
// Tests: a fresh program clock with the given environment.
void replace_clock(Environment env);
// The application's display-frame redraw, installed by the game at start-up.
void set_display_frame_redraw(bool (*redraw)());
// The program's fast-forward factor and frame-buffer clear for a display frame drawn over the
// logic picture, installed by the frame loop (they live above this library).
void set_program_calls(int (*speed_factor)(), void (*clear_for_display_frame)());

// The program clock's calls by the names the game and the retrace wait use.
std::int32_t target_fps();
bool fps_overridden();
double monitor_hz();
double display_period_ms();
// The display period (ms) the game thread last worked out, for the presenting thread: reading it
// touches neither the clock, nor the settings, nor the window system. 0 before the first.
double published_display_period_ms();
double display_hz();
void begin_logic_draw(const float (*view)[4], const float (*projection)[4]);
void end_logic_draw();
void mark_logic_state();
bool in_display_frame();
bool display_view_active();
float display_alpha();
std::uint32_t logic_frame_count();
int state_distance();
bool display_frames_allowed();
void on_retrace(std::int64_t t);
std::int64_t next_display_deadline();
void set_deadline(std::int64_t t);
void schedule_after(std::int64_t t);
void schedule_after_logic(std::int64_t t);
bool near_deadline(std::int64_t a, std::int64_t b);

std::int64_t present_hold_ticks();
bool fits_before(std::int64_t now, std::int64_t t);
bool draw_display_frame(std::int64_t t, bool over_logic);
void after_present(std::int64_t start, std::int64_t end);
bool interpolate_camera(float (*view)[4], float (*projection)[4]);
bool restore_camera(float (*view)[4], float (*projection)[4]);

// Records a point array (`count` points of `stride` floats) of a logic frame under `key`; on a
// display frame between logic frames writes interpolated points into it and answers true.
bool capture_points(const void* key, float* points, std::uint32_t count, std::uint32_t stride, std::uint32_t flags);
// Writes the logic frame's points recorded under `key` back into the array.
void restore_points(const void* key, float* points);
// The current display frame is drawn with interpolated camera and positions.
bool uses_interpolated_positions();
// The state distance of the program clock (see state_distance).
int lag_enabled();
// The rule itself: draw count n, from state m; 99 for a distance of 1 with the option off.
int lag_answer(bool option_on, std::uint32_t n, std::uint32_t m);

// A blend result that is not finite keeps the live value; the first such case is logged.
float finite_or_live(float blended, float live);

}  // namespace port::interp
