// The display-frame clock, its pacing helpers and the display-frame camera (interp.h).
#include "port/interp.h"

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "nimbus/gx/gx.h"
#include "platform/clock.h"
#include "platform/malloc_scope.h"
#include "port/gfx_hooks.h"
#include "port/interp_shadows.h"
#include "port/interp_test_display.h"
#include "port/replay.h"
#include "port/retrace.h"
#include "port/settings.h"

namespace port::interp {

namespace {

// Only the first character counts, so "0" and "0.5" both switch off, while an unset or empty
// variable leaves the switch on.
bool off(const char* v) { return v != nullptr && v[0] == '0'; }

// The loop stops at the end of the shorter text, and the last comparison is true only if both
// ended there: "displays" does not match "display". The casts matter because tolower is undefined
// for negative char values.
bool equals_nocase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// Answers 0.0 when no rate can be found; Clock::monitor_hz then keeps the rate it has.
double host_monitor_hz() {
  if ((SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) == 0) return 0.0;
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  SDL_DisplayID display = 0;
  if (windows != nullptr && count > 0) display = SDL_GetDisplayForWindow(windows[0]);
  // The array from SDL_GetWindows belongs to the caller and is freed on every path past the video
  // check; SDL_free accepts null.
  SDL_free(windows);
  if (display == 0) display = SDL_GetPrimaryDisplay();
  const SDL_DisplayMode* mode = display != 0 ? SDL_GetCurrentDisplayMode(display) : nullptr;
  return mode != nullptr ? static_cast<double>(mode->refresh_rate) : 0.0;
}

// Null until installed. The default environment tests these pointers at each call, so they may be
// set before or after the program clock is made.
bool (*g_redraw)() = nullptr;
// The last display period the game thread worked out, for the presenting thread (the program has
// one clock; a test clock's periods land here too and nothing of the tests reads them).
std::atomic<double> g_published_period{0.0};
int (*g_speed_factor)() = nullptr;
void (*g_clear)() = nullptr;

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The eye of a view: -(R transposed x t).
void eye_of(const float (*v)[4], float out[3]) {
  // A view maps a world point p to R p + t, and the eye is the point that lands on zero. With R
  // the identity and t = (0, 0, -10) the eye is (0, 0, 10). The transpose stands in for the
  // inverse, which holds only while the rows of R are orthonormal.
  for (int c = 0; c < 3; ++c) out[c] = -(v[0][c] * v[0][3] + v[1][c] * v[1][3] + v[2][c] * v[2][3]);
}

// A vector of almost no length is left as it is rather than divided by nearly zero.
void normalise(float r[3]) {
  const float n = length3(r[0], r[1], r[2]);
  if (n <= 1e-9f) return;
  for (int i = 0; i < 3; ++i) r[i] /= n;
}

}  // namespace

// The special codes are reached only by their words or by an empty text: "0" and "-1" are plain
// numbers here and give 30, not kRateUnlimited or kRateDisplay.
std::int32_t parse_rate(const char* text) {
  if (text == nullptr || text[0] == '\0') return kRateFromSetting;
  if (equals_nocase(text, "display")) return kRateDisplay;
  if (equals_nocase(text, "unlimited")) return kRateUnlimited;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The clamp comes before the narrowing, so a huge number cannot wrap. "144" gives 144 and "5"
  // gives 30, both silently; "60fps" gives 60 and "abc" gives 30 (strtol answers 0), both with the
  // message below.
  const auto rate = static_cast<std::int32_t>(std::clamp(v, 30L, 1000L));
  if (end == text || *end != '\0') {
    // Read as before, but said once: a typo otherwise looks like a slow monitor.
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
      std::fprintf(stderr, "[port] KVR_PORT_FPS=\"%s\" is not a rate (a number, display or unlimited): %d used\n",
                   text, rate);
  }
  return rate;
}

// monitor_hz must be above zero; Clock::monitor_hz never hands out less than 30. Example: rate 144
// on a 60 Hz monitor is 6.94 ms without VSync and 16.67 ms with it.
double period_for(std::int32_t code, double monitor_hz, bool vsync) {
  const double monitor = 1000.0 / monitor_hz;
  double period;
  if (code == kRateUnlimited) {
    period = 0.0;
  } else if (code == kRateDisplay) {
    period = monitor;
  } else if (code == 60 || code == 120 || code == 240) {
    period = 1001.001 / code;  // 59.94 Hz and its multiples
  } else {
    // The lower bound of 1 keeps a zero or negative code that has no branch of its own from
    // dividing by zero or giving a negative period.
    period = 1000.0 / std::max(code, 1);
  }
  // The longer period wins, which also turns the 0 of unlimited into the monitor's period.
  if (vsync) period = std::max(period, monitor);
  return period;
}

// Reads the environment at each call, unlike Switches, which a clock keeps from the moment its
// environment was built.
bool env_switch_off(const char* name) { return off(std::getenv(name)); }

// Two conventions are mixed here: switches that are on by default go off at a leading '0', while
// those that are off by default go on by mere presence, so KVR_PORT_INTERP_NOHOLD=0 still sets
// no_hold.
Switches Switches::from(const char* (*get)(const char*)) {
  Switches s;
  s.redraw = !off(get("KVR_PORT_INTERP_REDRAW"));
  s.lag = !off(get("KVR_PORT_INTERP_LAG"));
  s.no_hold = get("KVR_PORT_INTERP_NOHOLD") != nullptr;
  s.log = get("KVR_PORT_INTERP_LOG") != nullptr;
  s.models = !off(get("KVR_PORT_INTERP_MODELS"));
  const char* joints = get("KVR_PORT_INTERP_JOINTS");
  s.world_joints = joints != nullptr && equals_nocase(joints, "world");
  s.texmtx = !off(get("KVR_PORT_INTERP_TEXMTX"));
  if (const char* fast = get("KVR_PORT_INTERP_FAST_DEG"); fast != nullptr && fast[0] != '\0') {
    // A text without a leading number yields 0 from strtof, which counts as "never stepped" and
    // not as the default of 45.
    s.fast_deg = std::strtof(fast, nullptr);
  }
  s.camera = !off(get("KVR_PORT_INTERP_CAMERA"));
  s.no_restore = get("KVR_PORT_INTERP_NORESTORE") != nullptr;
  return s;
}

// The rate and VSync settings are read again at every call, so a change takes effect on a running
// clock. The tick frequency, the monitor query and the switches are fixed when the environment is
// built.
Environment default_environment() {
  const platform::MallocScope host_memory;
  Environment env;
  env.now = [] {
    return test_display::on() ? test_display::now() : static_cast<std::int64_t>(platform::perf_counter());
  };
  env.frequency = static_cast<std::int64_t>(platform::perf_frequency());
  env.tick_ms = [] { return platform::monotonic_ns() / 1'000'000; };
  env.query_monitor_hz = test_display::on() ? &test_display::monitor_hz : &host_monitor_hz;
  env.setting_rate = [] { return settings_record.frame_rate; };
  env.setting_vsync = [] { return settings_record.vsync; };
  env.rate_override = [] { return parse_rate(std::getenv("KVR_PORT_FPS")); };
  // Without an installed callback the factor is 1, which display_frames_allowed accepts as normal
  // speed.
  env.speed_factor = [] { return g_speed_factor != nullptr ? g_speed_factor() : 1; };
  env.redraw = [] { return g_redraw != nullptr && g_redraw(); };
  env.side_random_stream = [](bool on) { replay::set_thread_stream(on); };
  env.efb_display_frame = [](bool on) { efb::set_display_frame(on); };
  env.wait_draw_complete = [] { GXWaitDrawComplete(); };
  env.clear_for_display_frame = [] {
    if (g_clear != nullptr) g_clear();
  };
  env.game_frame = [] { return port::frame_count(); };
  env.switches = Switches::from([](const char* name) -> const char* { return std::getenv(name); });
  return env;
}

// The frequency stays at its default, so one tick is a nanosecond. With the rate at kLogicRate,
// display_frames_allowed answers false and nothing is captured until a test puts in another rate.
Environment still_environment() {
  const platform::MallocScope host_memory;
  Environment env;
  env.now = [] { return std::int64_t{0}; };
  env.tick_ms = [] { return std::uint64_t{0}; };
  env.query_monitor_hz = [] { return 60.0; };
  env.setting_rate = [] { return kLogicRate; };
  env.setting_vsync = [] { return false; };
  env.rate_override = [] { return kRateFromSetting; };
  env.speed_factor = [] { return 1; };
  env.redraw = [] { return false; };
  env.side_random_stream = [](bool) {};
  env.efb_display_frame = [](bool) {};
  env.wait_draw_complete = [] {};
  env.clear_for_display_frame = [] {};
  env.game_frame = [] { return std::uint32_t{0}; };
  return env;
}

Clock::Clock(Environment env) : mEnv(std::move(env)) {
  mOccurrences.max_load_factor(1.0f);
  mOccurrences.rehash(8);
}

// ---- Rate ----------------------------------------------------------------------------------------

std::int32_t Clock::target_fps() {
  // The override is asked for once and then kept, with kRateUnread marking "not asked yet".
  // Changing the variable later has no effect on this clock, and an empty rate_override function
  // counts as absent.
  if (mOverride == kRateUnread) mOverride = mEnv.rate_override ? mEnv.rate_override() : kRateFromSetting;
  // The result may be a code (-1 or 0) instead of a frequency; period_for turns it into time. A
  // monitor of 30 Hz chosen through kRateDisplay therefore still differs from kLogicRate.
  return mOverride != kRateFromSetting ? mOverride : mEnv.setting_rate();
}

bool Clock::fps_overridden() {
  // Called for its side effect: it fills mOverride, which would otherwise still be kRateUnread and
  // look like an override.
  target_fps();
  return mOverride != kRateFromSetting;
}

double Clock::monitor_hz() {
  const std::uint64_t now = mEnv.tick_ms();
  // The window system is asked at most about every two seconds, since the period is worked out
  // many times a frame.
  if (mMonitorHz == 0.0 || now - mMonitorRead > 2000) {
    // Seeded before the query, so a failed first query still leaves a usable rate and period_for
    // never divides by zero.
    if (mMonitorHz == 0.0) mMonitorHz = 60.0;
    // A mode below 30 Hz is no refresh rate to pace by: the cached one stays.
    if (const double hz = mEnv.query_monitor_hz(); hz >= 30.0) mMonitorHz = hz;
    // Stamped after a failed query too, so a failure is also retried only after the interval.
    mMonitorRead = now;
  }
  return mMonitorHz;
}

double Clock::display_period_ms() {
  // Every call publishes its result, so the presenting thread sees a changed setting only after
  // the game thread has asked for the period again.
  const double period = period_for(target_fps(), monitor_hz(), mEnv.setting_vsync());
  g_published_period.store(period, std::memory_order_relaxed);
  return period;
}

double Clock::display_hz() {
  const double period = display_period_ms();
  return period > 0.0 ? 1000.0 / period : 0.0;
}

// ---- Logic states --------------------------------------------------------------------------------

void Clock::begin_logic_draw(const float (*view)[4], const float (*projection)[4]) {
  // Counting starts at 1, and the count is the label of the state drawn. Three slots let the pair
  // F and F + 1 survive while F + 2 is stored: for F = 5 they sit in slots 2 and 0, and draw 7
  // goes to slot 1. Draw 8 overwrites slot 2, after which the label check in interpolate_camera
  // refuses the pair.
  const std::uint32_t n = ++mDrawCount;
  mCapturing = target_fps() != kLogicRate;
  Camera& slot = mRing[n % 3];
  if (view != nullptr && projection != nullptr) {
    slot.label = static_cast<std::int32_t>(n);
    std::memcpy(slot.view, view, sizeof slot.view);
    std::memcpy(slot.projection, projection, sizeof slot.projection);
  } else {
    // The slot still holds a camera from three draws ago; the label keeps it from being blended as
    // this state's.
    slot.label = -1;
  }
  mOccurrences.clear();
  if (n % 64 == 0 && prune) prune(n);
}

// Only notes the newest state and its time. The blend moves on to it at the next on_retrace, which
// copies mStateFrame into mFromState.
void Clock::mark_logic_state() {
  mStateFrame = mDrawCount;
  mStateTime = mEnv.now();
  ++mLogicFrames;
}

// Counts from zero: the first sighting of a model since the last clear returns 0, the second 1.
// This tells apart several draws of one model in a pass. The host memory scope is needed because a
// new key allocates.
std::uint32_t Clock::take_occurrence(const void* model) {
  const platform::MallocScope host_memory;
  return mOccurrences[model]++;
}

int Clock::state_distance() const { return lag_answer(mEnv.switches.lag, mDrawCount, mFromState); }

// ---- Pacing --------------------------------------------------------------------------------------

bool Clock::display_frames_allowed() {
  // Needs a state already taken over by a retrace, normal speed, and a state marked within the
  // last 200 ms. When the logic stalls for longer, display frames stop instead of repeating the
  // same end state.
  return target_fps() != kLogicRate && mArmed && mEnv.speed_factor() <= 1 && ms(mEnv.now() - mStateTime) < 200.0;
}

void Clock::on_retrace(std::int64_t t) {
  if (mLogicFrames == 0) return;
  if (mArmed && mStateFrame == mFromState) return;  // no new state: alpha keeps growing
  // Only a step of exactly one state measures one logic period; if two states had passed, the
  // interval would be about double.
  if (mArmed && mStateFrame == mFromState + 1) {
    const double measured = ms(t - mFromTime);
    // Intervals outside 10 to 120 ms are taken as no logic period at all. The rest move the
    // estimate by a quarter of the difference: from 33.37 ms, a measured 50 ms gives about 37.5
    // ms.
    if (measured > 10.0 && measured < 120.0) mLogicPeriod += 0.25 * (measured - mLogicPeriod);
  }
  // From here alpha is 0 at time t and grows to 1 one logic period later.
  mFromState = mStateFrame;
  mFromTime = t;
  mArmed = true;
}

// At least 1 ms ahead, because the unlimited rate has a period of 0 and the deadline would not
// move.
void Clock::schedule_after(std::int64_t t) { mDeadline = t + ticks(std::max(display_period_ms(), 1.0)); }

void Clock::schedule_after_logic(std::int64_t t) {
  schedule_after(t);
  // A logic frame's present decays the peak as a display frame's does: after one slow present
  // (a hitch) a peak above the retrace would let no display frame fit, and nothing else would
  // bring it down again.
  mPresentPeak *= 0.97;
  if (mEnv.switches.log) std::fprintf(stderr, "[interp] %.3f logic frame (state %u)\n", ms(t), mStateFrame);
}

bool Clock::near_deadline(std::int64_t a, std::int64_t b) {
  const double apart = std::fabs(ms(a - b));
  // With the unlimited rate the period is 0 and the answer is false even for equal times, so
  // fill_until_retrace never hands a slot to the logic picture at that rate.
  return apart < 0.5 * display_period_ms();
}

bool Clock::logic_slot_on_retrace(std::int64_t slot, std::int64_t retrace, std::int64_t retrace_period) {
  if (std::fabs(ms(slot - retrace)) < 0.25) return true;
  const double period = display_period_ms();
  if (period <= 0.0) return false;
  const double ratio = ms(retrace_period) / period;
  // For a retrace period of 16.683 ms, a display period of 8.342 ms gives a ratio of 2 and passes,
  // while 6.944 ms (144 Hz) gives 2.40 and fails. The first test rejects ratios that round to 0,
  // which would otherwise come near a whole number as they approach zero.
  return std::round(ratio) >= 1.0 && std::fabs(ratio - std::round(ratio)) < 0.001 * ratio;
}

// How long before its deadline a display frame has to start. With the initial peak of 8 ms this is
// 11.2 ms, or 9.2 ms with no_hold or the unlimited rate.
std::int64_t Clock::present_hold_ticks() {
  const double margin = mEnv.switches.no_hold || display_period_ms() == 0.0 ? 0.0 : 2.0;
  return ticks(mPresentPeak + 1.2 + margin);
}

// The counterpart of fits_before and bound to the same 1 ms allowance: the extra tick is there
// because that comparison is strict. Change both together, or a start chosen here may be refused
// there.
std::int64_t Clock::latest_start_before(std::int64_t t) const { return t - ticks(mPresentPeak + 1.0) - 1; }

bool Clock::fits_before(std::int64_t now, std::int64_t t) const { return now + ticks(mPresentPeak + 1.0) < t; }

bool Clock::draw_display_frame(std::int64_t t, bool over_logic) {
  // Blending needs both ends, so the draw of state F + 1 must have begun.
  if (!mEnv.switches.redraw || !mArmed || mDrawCount < mFromState + 1) return false;
  // With a logic period of 33.37 ms, a deadline 16.68 ms after the from state's retrace gives
  // alpha 0.5. The clamp holds the newest state when logic is late instead of extrapolating past
  // it.
  mAlpha = static_cast<float>(std::clamp(ms(t - mFromTime) / mLogicPeriod, 0.0, 1.0));
  mOverLogic = over_logic;
  // Must be set before the redraw, because interpolate_camera refuses to work outside a display
  // frame.
  mInDisplayFrame = true;
  mEnv.side_random_stream(true);
  mEnv.efb_display_frame(true);
  const bool drawn = mEnv.redraw();
  mEnv.efb_display_frame(false);
  mEnv.side_random_stream(false);
  mInDisplayFrame = false;
  // Cleared here as well as in restore_camera, so a redraw that returns early cannot leave
  // uses_interpolated_positions with a stale view.
  mViewActive = false;
  if (mEnv.switches.log && drawn) {
    std::fprintf(stderr,
                 "[interp] %.3f display frame alpha %.3f (states %u-%u, frame %u)%s%s, %u models, camera moved %.0f, "
                 "texmtx %u patched / %zu recorded / %u rejected, joints: %u would snap (old), max turn %.0f deg, points %u/%u\n",
                 ms(t), static_cast<double>(mAlpha), mFromState, mFromState + 1, mEnv.game_frame(),
                 over_logic ? " over logic" : "", mCut ? " CUT" : "", mStats.models,
                 static_cast<double>(mCameraMoved), mStats.patches, mStats.recorded, mStats.rejected, mStats.would_snap,
                 static_cast<double>(mStats.max_turn), mStats.points, mStats.points_offered);
  }
  mStats = {};  // the next line counts from this attempt on, logic frames' captures included
  mOverLogic = false;
  return drawn;
}

void Clock::after_present(std::int64_t start, std::int64_t end) {
  const double f = ms(end - start);
  mPresentAverage = std::min(mPresentAverage + 0.2 * (f - mPresentAverage), 30.0);
  // Rises at once and falls by 3 percent a present, so one slow present makes the following ones
  // start earlier for a while. The cap counts a 200 ms hitch as 30 ms.
  mPresentPeak = std::max(std::min(f, 30.0), 0.97 * mPresentPeak);
  const double period = display_period_ms();
  if (period > 0.0) {
    // Advances from the old deadline and not from the present's end, which keeps the grid free of
    // drift. With deadline 100, period 8 and end 105 the next is 108; with end 120 the slot 108 is
    // already missed and the grid restarts at 128.
    mDeadline += ticks(period);
    if (mDeadline < end) mDeadline = end + ticks(period);
  } else {
    mDeadline = end + ticks(1.0);
  }
  if (mEnv.switches.log) std::fprintf(stderr, "[interp] %.3f presented, %.2f ms\n", ms(end), f);
}

// ---- Camera --------------------------------------------------------------------------------------

bool Clock::interpolate_camera(float (*view)[4], float (*projection)[4]) {
  const std::uint32_t f = mFromState;
  const Camera& a = mRing[f % 3];
  const Camera& b = mRing[(f + 1) % 3];
  // The labels prove that the slots still hold exactly F and F + 1, neither overwritten by a later
  // draw nor stored without a camera. Refusing happens before anything is touched, so the live
  // matrices stay as they were.
  if (!mInDisplayFrame || !mArmed || view == nullptr || projection == nullptr ||
      a.label != static_cast<std::int32_t>(f) || b.label != static_cast<std::int32_t>(f + 1)) {
    return false;
  }
  // Comes first, so that draws already issued are finished before the patches are undone and the
  // live matrices overwritten.
  mEnv.wait_draw_complete();
  // A display frame is a new pass, so model sightings count from 0 again, as they do in a logic
  // draw.
  mOccurrences.clear();
  if (undo_patches) undo_patches();
  if (mOverLogic) {
    mEnv.clear_for_display_frame();
    // One clear per display frame: a second camera call in the same redraw must not wipe what was
    // drawn since.
    mOverLogic = false;
  }
  std::memcpy(mSaved.view, view, sizeof mSaved.view);
  std::memcpy(mSaved.projection, projection, sizeof mSaved.projection);

  float ea[3], eb[3];
  eye_of(a.view, ea);
  eye_of(b.view, eb);
  const float dx = ea[0] - eb[0], dy = ea[1] - eb[1], dz = ea[2] - eb[2];
  const float moved2 = dx * dx + dy * dy + dz * dz;
  mCameraMoved = std::sqrt(moved2);
  const float axisDot = a.view[2][0] * b.view[2][0] + a.view[2][1] * b.view[2][1] + a.view[2][2] * b.view[2][2];
  const bool perspectiveA = a.projection[3][3] == 0.0f;
  // A jump is shown as a cut rather than as a sweep through the scene: the eye moved more than
  // 1000 units (compared squared), the view axes lie more than about 45 degrees apart (cosine
  // below 0.7), or the projection changed between perspective and orthographic.
  bool cut = !mEnv.switches.camera || moved2 > 1000000.0f || axisDot < 0.7f ||
             a.projection[3][3] != b.projection[3][3];
  // A zoom jump cuts as well. Going from 1.0 to 1.5 differs by 0.5, above the limit of 0.45, and
  // cuts; going from 1.2 to 1.5 differs by 0.3 and is blended.
  if (!cut && perspectiveA && std::fabs(a.projection[0][0] - b.projection[0][0]) > 0.3f * std::fabs(b.projection[0][0])) {
    cut = true;
  }
  if (cut) {
    // On a cut the newer state is shown whole, whatever alpha is.
    std::memcpy(view, b.view, sizeof b.view);
    std::memcpy(projection, b.projection, sizeof b.projection);
  } else {
    const float t = mAlpha;
    float r[3][4];
    // Blending rotation rows one by one shortens and skews them. So the view axis is blended and
    // normalised first, the right axis is made perpendicular to it, and the third row is built
    // from those two.
    for (int c = 0; c < 3; ++c) r[2][c] = a.view[2][c] + t * (b.view[2][c] - a.view[2][c]);
    normalise(r[2]);
    for (int c = 0; c < 3; ++c) r[0][c] = a.view[0][c] + t * (b.view[0][c] - a.view[0][c]);
    const float p = r[0][0] * r[2][0] + r[0][1] * r[2][1] + r[0][2] * r[2][2];
    for (int c = 0; c < 3; ++c) r[0][c] -= p * r[2][c];
    normalise(r[0]);
    // The cross product of the view axis and the right axis, in this order: swapping the factors
    // would mirror the picture. Both are unit length and perpendicular by now, so it needs no
    // normalising.
    r[1][0] = r[2][1] * r[0][2] - r[2][2] * r[0][1];
    r[1][1] = r[2][2] * r[0][0] - r[2][0] * r[0][2];
    r[1][2] = r[2][0] * r[0][1] - r[2][1] * r[0][0];
    float eye[3];
    // The eye is blended, not the translation column, because that column depends on the rotation
    // too; blending it directly would bend the camera's path while it turns.
    for (int c = 0; c < 3; ++c) eye[c] = ea[c] + t * (eb[c] - ea[c]);
    // Rebuilds the translation for the new rotation, the inverse of eye_of.
    for (int row = 0; row < 3; ++row) r[row][3] = -(r[row][0] * eye[0] + r[row][1] * eye[1] + r[row][2] * eye[2]);
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 4; ++c) view[row][c] = finite_or_live(r[row][c], b.view[row][c]);
    }
    for (int row = 0; row < 4; ++row) {
      for (int c = 0; c < 4; ++c) {
        projection[row][c] =
            finite_or_live(a.projection[row][c] + t * (b.projection[row][c] - a.projection[row][c]), b.projection[row][c]);
      }
    }
  }
  mReplaced = true;
  mViewActive = true;
  mCut = cut;
  return true;
}

// The patches are undone even if no camera was replaced. Clearing mReplaced makes a second call
// harmless to the matrices, which would otherwise get an old copy. The result reflects only the
// no_restore switch, not whether anything was put back.
bool Clock::restore_camera(float (*view)[4], float (*projection)[4]) {
  mViewActive = false;
  mEnv.wait_draw_complete();
  if (undo_patches) undo_patches();
  if (mReplaced && view != nullptr && projection != nullptr) {
    std::memcpy(view, mSaved.view, sizeof mSaved.view);
    std::memcpy(projection, mSaved.projection, sizeof mSaved.projection);
  }
  mReplaced = false;
  return !mEnv.switches.no_restore;
}

// ---- The retrace wait ----------------------------------------------------------------------------

std::int64_t fill_until_retrace(Clock& clock, RetraceWaitHost& host) {
  // Each turn takes one deadline and sleeps, draws or leaves. The conditions are tested again
  // after every sleep, since the retrace may have come meanwhile.
  while (!host.retrace_came() && clock.display_frames_allowed() && host.frame_begun()) {
    const std::int64_t now = host.now();
    const std::int64_t retrace = host.expected_retrace();
    const std::int64_t due = clock.next_display_deadline();
    const std::int64_t hold = clock.present_hold_ticks();
    if (host.logic_picture_pending() && clock.near_deadline(due, retrace)) {
      if (clock.logic_slot_on_retrace(due, retrace, host.retrace_period())) {
        // Moves the grid onto the retrace and leaves that slot to the logic picture; returning 0
        // tells the caller that it belongs to the retrace itself.
        clock.set_deadline(retrace);
        return 0;
      }
      // The only exit with a slot other than the retrace: the logic picture is to be shown at this
      // later time and the grid stays unmoved.
      if (due > retrace) return due;
      // A slot before the retrace: drawn over the logic picture like any other.
    }
    std::int64_t start = due - hold;
    // A slot just past the retrace would otherwise wait for the game's next frame to finish and
    // show late: it is drawn while it still fits before the retrace (its tag holds it until due).
    if (due > retrace && start < retrace) start = std::min(start, clock.latest_start_before(retrace));
    if (start > now) {
      // The start may lie beyond the retrace, in which case nothing more fits into this wait and
      // only the retrace is waited for.
      if (start < retrace) {
        host.sleep_until(start);
      } else {
        host.wait_retrace();
      }
    } else if (clock.fits_before(now, retrace)) {
      // A slot past the retrace shows the window that the retrace opens: the newest state is
      // there already, so the window opens now instead of holding the older one at alpha 1.
      const bool past = due > retrace;
      if (past) clock.on_retrace(retrace);
      if (host.present_display_frame(due)) continue;
      // Refused: what it lacks does not come while the game thread waits here. The next try is
      // one period on, at the new deadline: its hold would bring it back at once and again after
      // every refusal, a spin until the retrace. The slot past the retrace has the newest state
      // already: nothing is tried after it.
      if (past) break;
      host.sleep_until(clock.next_display_deadline());
    } else {
      // The start time has come, but a present as slow as the recent peak would run past the
      // retrace, so the loop gives up the slot.
      break;
    }
  }
  return 0;
}

// ---- The program clock ---------------------------------------------------------------------------

namespace {
std::unique_ptr<Clock>& program_clock() {
  // A function-local static is constructed at its first use, so the pointer exists however early
  // clock() is called.
  static std::unique_ptr<Clock> c;
  return c;
}
std::function<void()> g_undo_patches;
std::function<void(std::uint32_t)> g_prune;
}  // namespace

Clock& clock() {
  std::unique_ptr<Clock>& c = program_clock();
  if (!c) replace_clock(default_environment());
  return *c;
}

// The clock and its tables live in host memory: the first use may come with a stage heap current.
void replace_clock(Environment env) {
  const platform::MallocScope host_memory;
  std::unique_ptr<Clock>& c = program_clock();
  // The two hooks outlive the clock they were installed on, so their owner need not install them
  // again. Everything else starts fresh: camera ring, deadline, occurrence counts and the cached
  // override. The old clock is destroyed below, so a reference taken from clock() earlier must not
  // be used afterwards.
  std::function<void()> undo = c ? c->undo_patches : std::function<void()>{};
  std::function<void(std::uint32_t)> prune = c ? c->prune : std::function<void(std::uint32_t)>{};
  c = std::make_unique<Clock>(std::move(env));
  c->undo_patches = std::move(undo);
  c->prune = std::move(prune);
}

void set_display_frame_redraw(bool (*redraw)()) { g_redraw = redraw; }
void set_program_calls(int (*speed_factor)(), void (*clear_for_display_frame)()) {
  g_speed_factor = speed_factor;
  g_clear = clear_for_display_frame;
}

std::int32_t target_fps() { return clock().target_fps(); }
bool fps_overridden() { return clock().fps_overridden(); }
double monitor_hz() { return clock().monitor_hz(); }
double display_period_ms() { return clock().display_period_ms(); }
double published_display_period_ms() { return g_published_period.load(std::memory_order_relaxed); }
double display_hz() { return clock().display_hz(); }
void begin_logic_draw(const float (*view)[4], const float (*projection)[4]) { clock().begin_logic_draw(view, projection); }
void end_logic_draw() { clock().end_logic_draw(); }
void mark_logic_state() { clock().mark_logic_state(); }
bool in_display_frame() { return clock().in_display_frame(); }
bool display_view_active() { return clock().display_view_active(); }
float display_alpha() { return clock().display_alpha(); }
std::uint32_t logic_frame_count() { return clock().logic_frame_count(); }
int state_distance() { return clock().state_distance(); }
bool display_frames_allowed() { return clock().display_frames_allowed(); }
void on_retrace(std::int64_t t) { clock().on_retrace(t); }
std::int64_t next_display_deadline() { return clock().next_display_deadline(); }
void set_deadline(std::int64_t t) { clock().set_deadline(t); }
void schedule_after(std::int64_t t) { clock().schedule_after(t); }
void schedule_after_logic(std::int64_t t) { clock().schedule_after_logic(t); }
bool near_deadline(std::int64_t a, std::int64_t b) { return clock().near_deadline(a, b); }
std::int64_t present_hold_ticks() { return clock().present_hold_ticks(); }
bool fits_before(std::int64_t now, std::int64_t t) { return clock().fits_before(now, t); }
bool draw_display_frame(std::int64_t t, bool over_logic) { return clock().draw_display_frame(t, over_logic); }
void after_present(std::int64_t start, std::int64_t end) { clock().after_present(start, end); }
bool interpolate_camera(float (*view)[4], float (*projection)[4]) { return clock().interpolate_camera(view, projection); }
bool restore_camera(float (*view)[4], float (*projection)[4]) { return clock().restore_camera(view, projection); }

bool uses_interpolated_positions() {
  const Clock& c = clock();
  // False at the start of a redraw until interpolate_camera succeeds, and false again once
  // restore_camera has run.
  return c.in_display_frame() && c.display_view_active();
}

int lag_answer(bool option_on, std::uint32_t n, std::uint32_t m) {
  // Unsigned subtraction keeps the distance right when the draw count wraps. For n = 8, m = 7 the
  // answer is 0; for n = 9, m = 7 it is 1, or 99 with the option off; for n = m it is -1.
  const int distance = static_cast<int>(n - m);
  if (!option_on && distance == 2) return 99;
  return distance - 1;
}

// The result is a copy of the moment and does not follow the clock; take a new one after a retrace
// or a camera call.
ShadowClock shadow_clock() {
  Clock& c = clock();
  ShadowClock s;
  s.rate_is_logic_rate = c.target_fps() == kLogicRate;
  s.in_display_frame = c.in_display_frame();
  s.display_view_active = c.display_view_active();
  s.lag = c.switches().lag;
  s.alpha = c.display_alpha();
  s.state_frame = c.state_frame();
  s.from_state = c.from_state();
  s.logic_draw_count = c.logic_draw_count();
  return s;
}

// Returns a distance, not a flag: 0 is the normal answer one draw after the from state, and -1 and
// 99 are possible.
int lag_enabled() { return clock().state_distance(); }

// Checks a single element, so interpolate_camera replaces only the broken entries of a matrix and
// keeps the other blended ones.
float finite_or_live(float blended, float live) {
  if (std::isfinite(blended)) return blended;
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) std::fprintf(stderr, "[interp] a blend that is not finite keeps the live value\n");
  return live;
}

}  // namespace port::interp
