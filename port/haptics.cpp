// Rumble modes, the haptics engine's frame update and its synthesis.
#include "port/haptics.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_hidapi.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_stdinc.h>

#include "nimbus/input/pad.h"
#include "port/fx_game.h"
#include "port/haptics_state.h"
#include "port/later_subsystems.h"
#include "port/padfx.h"
#include "platform/clock.h"
#include "port/replay.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "port/speaker.h"
#include "platform/malloc_scope.h"

namespace port::haptics {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The shape of a one-shot effect as the tables give it.
struct Shape {
  const char* name;
  std::uint32_t category;
  // Frequencies are in Hz and times in seconds; decay is the time constant of an exponential, not
  // a length. The weights low and high serve the two-motor values that update computes, and render
  // does not use them. The tables fill these fields by position, so their order matters.
  float amplitude, startFrequency, endFrequency, noiseMix, low, high, attack, hold, decay;
};

// Effects started by sound ids (low 16 bits).
constexpr Shape kWallBump{"wall bump", kMovement, 0.3f, 90, 70, 0.2f, 0.6f, 0.5f, 0.002f, 0, 0.05f};
constexpr Shape kWallBumpHard{"wall bump hard", kMovement, 0.5f, 100, 70, 0.25f, 0.8f, 0.7f, 0.002f, 0, 0.06f};
constexpr Shape kWaterEntry{"water entry", kMovement, 0.5f, 45, 30, 0.8f, 0.8f, 0.4f, 0.03f, 0.05f, 0.25f};
constexpr Shape kWaterExit{"water exit", kMovement, 0.35f, 40, 90, 0.5f, 0.6f, 0.4f, 0.06f, 0, 0.15f};
constexpr Shape kTarboGulp{"tarbo gulp", kWorld, 0.45f, 55, 28, 0.1f, 0.9f, 0.2f, 0.01f, 0.03f, 0.08f};
constexpr Shape kShineGet{"shine get", kWorld, 0.7f, 60, 180, 0.15f, 0.7f, 0.6f, 0.3f, 0.6f, 0.6f};
constexpr Shape kCoin{"coin", kWorld, 0.3f, 260, 300, 0.05f, 0, 0.7f, 0.002f, 0, 0.03f};
constexpr Shape kTarboJuice{"tarbo juice", kWorld, 0.35f, 80, 110, 0.5f, 0.5f, 0.5f, 0.02f, 0.08f, 0.1f};
constexpr Shape kOneUp{"1-up", kWorld, 0.45f, 120, 320, 0.05f, 0.2f, 0.8f, 0.02f, 0.2f, 0.06f};
constexpr Shape kRedCoin{"red/blue coin", kWorld, 0.4f, 300, 340, 0.05f, 0.1f, 0.8f, 0.002f, 0, 0.035f};
constexpr Shape kRedCoin2{"red/blue coin 2", kWorld, 0.4f, 340, 380, 0.05f, 0.1f, 0.8f, 0.002f, 0, 0.035f};

struct SoundShape {
  // Both ends belong to the range; a single id has first equal to last.
  std::uint16_t first, last;
  const Shape* shape;
};
// Searched from the top by handle_sound, before the footstep ranges, and the first match ends the
// search.
constexpr SoundShape kSoundShapes[] = {
    {6146, 6146, &kWallBump},       {6473, 6475, &kWallBump},     {6147, 6147, &kWallBumpHard},
    {6472, 6472, &kWallBumpHard},   {6501, 6501, &kWallBumpHard}, {6149, 6150, &kWaterEntry},
    {6456, 6456, &kWaterEntry},     {6173, 6174, &kWaterExit},    {6457, 6457, &kWaterExit},
    {6471, 6471, &kTarboGulp},      {14459, 14459, &kShineGet},   {18452, 18452, &kShineGet},
    {18449, 18449, &kCoin},         {30997, 30997, &kCoin},       {18495, 18496, &kTarboJuice},
    {18497, 18497, &kOneUp},
};

// Footsteps: attack 0.003 s, hold 0, pan by bit 2 of the id.
struct Step {
  const char* name;
  // Amplitude stands after the weights here, unlike in Shape, and the rows below rely on that
  // order.
  float startFrequency, endFrequency, noiseMix, low, high, amplitude, decay;
};
constexpr Step kStepStone{"step stone", 170, 140, 0.3f, 0.2f, 0.8f, 0.22f, 0.025f};
constexpr Step kStepSoil{"step soil", 70, 60, 0.25f, 0.6f, 0.3f, 0.18f, 0.035f};
constexpr Step kStepSand{"step sand", 90, 70, 0.85f, 0.5f, 0.5f, 0.16f, 0.05f};
constexpr Step kStepWood{"step wood", 115, 100, 0.2f, 0.5f, 0.6f, 0.22f, 0.04f};
constexpr Step kStepMetal{"step metal", 230, 220, 0.1f, 0.2f, 0.9f, 0.24f, 0.09f};
constexpr Step kStepGrass{"step grass", 60, 50, 0.9f, 0.4f, 0.2f, 0.12f, 0.04f};
constexpr Step kStepSoft{"step soft", 60, 50, 0.3f, 0.5f, 0.2f, 0.12f, 0.04f};
constexpr Step kStepWater{"step water", 50, 40, 0.7f, 0.5f, 0.4f, 0.16f, 0.08f};
constexpr Step kStepGoop{"step goop", 35, 28, 0.35f, 0.8f, 0.2f, 0.2f, 0.12f};
constexpr Step kTarboStep{"tarbo step", 45, 40, 0.2f, 1.0f, 0.3f, 0.32f, 0.06f};

struct StepRange {
  std::uint16_t first, last;
  const Step* step;
};
// An id in a gap between ranges plays nothing: 6400, for example, lies after the second stone
// range and before 6416.
constexpr StepRange kStepRanges[] = {
    {6176, 6199, &kStepStone}, {6392, 6399, &kStepStone}, {6200, 6215, &kStepSoil},  {6216, 6231, &kStepSand},
    {6232, 6263, &kStepWood},  {6264, 6287, &kStepMetal}, {6320, 6351, &kStepMetal}, {6288, 6319, &kStepGrass},
    {6352, 6391, &kStepSoft},  {6416, 6431, &kStepSoft},  {6436, 6443, &kStepWater}, {6444, 6451, &kStepGoop},
    {6466, 6467, &kTarboStep},
};

// Effects started by the player's state.
constexpr Shape kDive{"dive", kMovement, 0.35f, 70, 40, 0.5f, 0.6f, 0.4f, 0.04f, 0.05f, 0.12f};
constexpr Shape kWallKick{"wall kick", kMovement, 0.5f, 130, 100, 0.2f, 0.5f, 0.9f, 0.003f, 0.02f, 0.05f};
constexpr Shape kDiveIn{"dive in", kMovement, 0.35f, 45, 30, 0.7f, 0.8f, 0.3f, 0.05f, 0.05f, 0.2f};
constexpr Shape kSurface{"surface", kMovement, 0.35f, 35, 80, 0.4f, 0.6f, 0.4f, 0.05f, 0.05f, 0.2f};
constexpr Shape kRocketLaunch{"rocket launch", kQuirl, 1.0f, 36, 28, 0.3f, 1.0f, 0.7f, 0.005f, 0.05f, 0.25f};

// The continuous effects: 0 to 4 for QUIRL and the slide, 5 + n for rumble type n.
struct EffectShape {
  const char* name;
  std::uint32_t category;
  // Pan runs from -1 (left) to 1 (right). Tremolo is a rate in Hz, and 0 turns it off. There is no
  // amplitude, because update sets the strength anew as a target.
  float frequency, noiseMix, low, high, pan, tremolo;
};
// The row number is the index into Engine::effects, so rows must not be moved. Rumble type 20 is
// row 25, "rumble RUVIO_WEAK", whose category update changes at run time, as it does for row 26.
constexpr EffectShape kEffectShapes[kEffectCount] = {
    {"quirl spray", kQuirl, 150, 0.55f, 0.2f, 0.9f, 0.3f, 0},
    {"quirl hover", kQuirl, 55, 0.1f, 0.7f, 0.3f, 0, 7},
    {"quirl turbo", kQuirl, 75, 0.7f, 0.8f, 0.6f, 0, 22},
    {"rocket charge", kQuirl, 40, 0.2f, 0.6f, 0.4f, 0, 0},
    {"slide", kMovement, 45, 0.6f, 0.6f, 0.3f, 0, 0},
    {"rumble RUVIO_HIPDROP", kMovement, 38, 0.15f, 1.0f, 0.35f, 0, 0},
    {"rumble RUVIO_DAMAGE", kDamage, 150, 0.45f, 0.5f, 1.0f, 0, 0},
    {"rumble RUVIO_LANDING", kMovement, 55, 0.1f, 0.9f, 0.25f, 0, 0},
    {"rumble RUVIO_0_1SEC_FULL", kWorld, 70, 0.1f, 0.8f, 0.8f, 0, 0},
    {"rumble RUVIO_HIP_ATTACK2", kMovement, 34, 0.2f, 1.0f, 0.4f, 0, 0},
    {"rumble RUVIO_DAMAGE2", kDamage, 170, 0.5f, 0.6f, 1.0f, 0, 0},
    {"rumble 06", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 07", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble RUVIO_1SEC_SIN", kWorld, 30, 0.05f, 1.0f, 0.2f, 0, 0},
    {"rumble RUVIO_1SEC_SIN_HALF", kWorld, 30, 0.05f, 1.0f, 0.2f, 0, 0},
    {"rumble 10", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 11", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 12", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 13", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 14", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 15", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 16", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 17", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 18", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble MAPOBJ_APPEAR", kWorld, 26, 0.3f, 1.0f, 0.3f, 0, 0},
    {"rumble RUVIO_WEAK", kWorld, 95, 0.1f, 0.3f, 0.6f, 0, 0},
    {"rumble RUVIO_HARD", kWorld, 60, 0.15f, 0.9f, 0.6f, 0, 0},
    {"rumble RUVIO_ELECTRIC_DAMAGE", kDamage, 190, 0.6f, 0.3f, 1.0f, 0, 0},
    {"rumble 23", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
    {"rumble 24", kWorld, 28, 0.35f, 1.0f, 0.5f, 0, 0},
};
constexpr int kSpray = 0, kHover = 1, kTurbo = 2, kCharge = 3, kSlide = 4, kFirstRumble = 5;

double (*g_clock)() = nullptr;

void default_set_motor(std::int32_t port, std::uint32_t command) { PADSetMotor(port, command); }
std::int32_t default_is_adapter(std::uint32_t port) { return PADIsAdapter(port); }
constexpr PadCalls kDefaultPadCalls{&default_set_motor, &default_is_adapter};
// Not null at any time: set_pad_calls_for_test puts the default table back when given null, so
// callers use it without a check.
const PadCalls* g_pad = &kDefaultPadCalls;

// The range test comes first because the category indexes the array; an unknown category is
// silent. Callers hold effectMutex, since update rewrites the switches under it.
bool plays(const Engine& e, std::uint32_t category) { return category < 4 && e.categories[category] != 0; }

std::int32_t round_half_away(double v) { return static_cast<std::int32_t>(std::round(v)); }

// x ^= x << 13; x ^= x >> 17; x ^= x << 5; read as s32 over 2^31.
float next_noise(std::uint32_t& x) {
  // A state of 0 would stay 0 and give no noise, so generators need a non-zero seed. The factor
  // below is 1 / 2^31, which brings the result into -1 to 1.
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<float>(static_cast<std::int32_t>(x)) * 4.656612873077393e-10f;
}

float advance_phase(float phase, double frequency, double dt) {
  // One subtraction is enough while a step stays under a full turn: 150 Hz at 48000 samples per
  // second advances about 0.02 radians. Wrapping keeps the phase small, so the float it is stored
  // in does not lose precision over time.
  double p = phase + frequency * kTwoPi * dt;
  if (p > kTwoPi) p -= kTwoPi;
  return static_cast<float>(p);
}

void start_shape(const Shape& s, float pan = 0.0f, double delay = 0.0) {
  start_effect(s.name, s.category, s.startFrequency, s.endFrequency, s.noiseMix, s.low, s.high, s.amplitude, s.attack,
               s.hold, s.decay, pan, delay);
}

void fill_table(Engine& e) {
  // render may run on an audio thread at the same moment, so the table is filled under its lock.
  // Only the fixed traits are set; level, target and phase keep what reset_engine gave them.
  std::lock_guard lock(e.effectMutex);
  for (int i = 0; i < kEffectCount; ++i) {
    Effect& f = e.effects[static_cast<std::size_t>(i)];
    const EffectShape& s = kEffectShapes[i];
    f.name = s.name;
    f.category = s.category;
    f.frequency = s.frequency;
    f.noiseMix = s.noiseMix;
    f.low = s.low;
    f.high = s.high;
    f.pan = s.pan;
    f.tremolo = s.tremolo;
  }
  e.tableFilled = true;
}

void handle_sound(Engine& e, std::uint32_t id, double t) {
  // The upper half of the id plays no part: 0x00024811 becomes 18449 and plays the coin.
  const std::uint16_t b = static_cast<std::uint16_t>(id & 0xFFFF);
  if (b == 4097 || b == 4105 || (b >= 4415 && b <= 4417)) {
    // These ids start no event. They push a deadline forward, and update holds the slide effect's
    // target at 0.3 until it passes, so ids that come less than 0.15 s apart make one unbroken
    // slide.
    e.slideUntil = t + 0.15;
    return;
  }
  if (b == 18501 || b == 18502) {
    start_shape(kRedCoin);
    // The second tone starts 0.07 s later. It enters the event list now, and envelope returns 0
    // for its negative age until then.
    start_shape(kRedCoin2, 0.0f, 0.07);
    return;
  }
  for (const SoundShape& s : kSoundShapes) {
    if (b >= s.first && b <= s.last) {
      start_shape(*s.shape);
      return;
    }
  }
  for (const StepRange& r : kStepRanges) {
    if (b >= r.first && b <= r.last) {
      const Step& s = *r.step;
      // Steps lean to one side: id 6176 has bit 2 clear and plays at full strength on the left and
      // 0.4 on the right, while 6180 does the reverse.
      start_effect(s.name, kMovement, s.startFrequency, s.endFrequency, s.noiseMix, s.low, s.high, s.amplitude, 0.003f,
                   0.0f, s.decay, (b & 4) != 0 ? 0.6f : -0.6f, 0.0);
      return;
    }
  }
}

void track_player(Engine& e, const fx::GameView& v) {
  Engine::Tracker& tr = e.tracker;
  // Status 0x891 counts as airborne by both tests: bits 6 to 8 hold 2 and bit 11 is set.
  const bool airborne = ((v.status >> 6) & 7) == 2 || (v.status & 0x800) != 0;
  const bool inWater = (v.status & 0x2000) != 0;
  // The first update after a reset has no earlier state to compare with, so it records the state
  // and starts nothing. Otherwise, a start in water would play "dive in".
  if (!tr.initialised) {
    tr.initialised = true;
    tr.lowestSpeed = 0.0f;
  } else {
    // Keeps the fastest fall of the whole flight, because the landing below is judged by it and
    // not by the speed in the frame of contact.
    if (airborne) tr.lowestSpeed = std::min(tr.lowestSpeed, v.verticalSpeed);
    // Compares with the last update so that a status held for many frames starts its effect once.
    if (v.status != tr.status) {
      if (v.status == 0x891) start_shape(kDive);
      if (v.status == 0x2000886) start_shape(kWallKick);
    }
    if (tr.airborne && !airborne && !inWater && tr.lowestSpeed < -15.0f) {
      // Strength grows from 0 at a speed of -15 to 1 at -75 and faster. At -45 it is 0.5, which
      // gives 42.5 falling to 30 Hz, amplitude 0.5 and decay 0.1 s.
      const float s = std::min(1.0f, (-15.0f - tr.lowestSpeed) / 60.0f);
      start_effect("landing", kMovement, 50.0f - 15.0f * s, 35.0f - 10.0f * s, 0.15f, 1.0f, 0.3f, 0.15f + 0.7f * s,
                   0.004f, 0.01f, 0.06f + 0.08f * s, 0.0f, 0.0);
    }
    // Clears the minimum of the previous flight, which would make a small hop land as hard as that
    // one. The speed of this first airborne frame is dropped with it.
    if (!tr.airborne && airborne) tr.lowestSpeed = 0.0f;
    if (inWater != tr.inWater) start_shape(inWater ? kDiveIn : kSurface);
  }
  // Stored last, since all the comparisons above need the values of the previous update.
  tr.status = v.status;
  tr.airborne = airborne;
  tr.inWater = inWater;
}

struct QuirlPowers {
  float spray = 0, hover = 0, turbo = 0, charge = 0;
  // Stays false on track_quirl's early return. update then leaves the last spray and charge
  // frequencies in place, so an effect that is still fading out does not jump in pitch.
  bool frequencies = false;
  float sprayFrequency = 0, chargeFrequency = 0;
};

QuirlPowers track_quirl(Engine& e, const fx::GameView& v) {
  QuirlPowers q;
  if (!v.carriesQuirl || !v.waterGun) return q;
  const fx::Nozzle& n = v.nozzle;
  // A fuller tank makes a stronger spray: half full gives 0.35 + 0.65 x 0.5 = 0.675. A capacity
  // below 1 takes the constant and avoids a division by zero.
  const float base = n.tankCapacity < 1 ? 0.35f
                                        : 0.35f + 0.65f * static_cast<float>(v.water) / static_cast<float>(n.tankCapacity);
  // Reaches 1 at an analogue value of 150, so 75 gives 0.5. Without a controller the spray keeps
  // its weakest setting.
  const float t = v.controller ? std::min(1.0f, static_cast<float>(v.analogR) / 150.0f) : 0.0f;
  const std::int32_t k = v.nozzleKind;
  std::int32_t trig = 0;
  float c = 0.0f;
  if (n.triggerClass) {
    trig = n.triggerState;
    c = n.maxCharge > 0.0f ? n.charge / n.maxCharge : 0.0f;
  }
  const bool emitting = padfx::quirl_emitting(v);
  // At most one of the four powers is set in an update, because the branches exclude each other.
  // Kind 5 uses two of them: charge while its trigger state is 0, turbo once it is 1.
  if (k == 4 && trig == 1) {
    q.hover = 0.45f;
  } else if (k == 5 && trig == 1) {
    q.turbo = 0.6f;
  } else if ((k == 1 || k == 5) && trig == 0 && c > 0.02f) {
    // A charge ratio of 0.5 gives 0.15 + 0.225 = 0.375. Ratios up to 0.02 count as no charge.
    q.charge = 0.15f + 0.45f * std::min(c, 1.0f);
  } else if (emitting && (k == 0 || k == 2 || k == 3)) {
    // Half a tank and a half-pressed trigger give 0.675 x (0.24 + 0.12) = 0.243, played at 160 Hz.
    q.spray = base * (0.48f * t + 0.12f);
  }
  // Fires on the change to state 1. The previous kind must be 1 too, so switching to a nozzle that
  // is already in that state launches nothing. The test has to come before the tracker takes the
  // new values.
  if (k == 1 && trig == 1 && e.tracker.triggerState != 1 && e.tracker.nozzleKind == 1) start_shape(kRocketLaunch);
  e.tracker.triggerState = trig;
  e.tracker.nozzleKind = k;
  q.frequencies = true;
  q.sprayFrequency = 130.0f + 60.0f * t;
  q.chargeFrequency = 40.0f + 120.0f * c;
  return q;
}

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

std::uint16_t motor_value(float sum, float scale) {
  // The sum is capped before scaling, so the strength setting still lowers a mix that is too loud:
  // a sum of 1.4 at scale 0.5 gives 0.5 x 65535, rounded to 32768.
  return static_cast<std::uint16_t>(round_half_away(static_cast<double>(std::min(sum, 1.0f) * scale) * 65535.0));
}

// Step 5.3: which output the gamepad gets.
void choose_device(Engine& e, SDL_Gamepad* gamepad, bool hd) {
  e.output = gamepad;
  // With an adapter the transport stays at the kNone that stop_stream left, and the motor commands
  // of control_motor go through instead.
  if (g_pad->isAdapter(0) != 0) return;
  std::uint16_t vendor = 0, product = 0;
  const char* vpadName = nullptr;
  const bool vpad = padfx::virtual_pad_kind(vendor, product, vpadName);
  if (PADGetControllerType(0) == SDL_GAMEPAD_TYPE_PS5 && !e.switches.noPads && !vpad && !replay::is_playing()) {
    const SDL_JoystickConnectionState connection = SDL_GetGamepadConnectionState(gamepad);
    if (connection == SDL_JOYSTICK_CONNECTION_WIRELESS) {
      const char* path = SDL_GetGamepadPath(gamepad);
      e.hid = path != nullptr ? SDL_hid_open_path(path) : nullptr;
      if (e.hid != nullptr) {
        // Ends a motor rumble that is still running. On a streaming transport update sends no
        // further motor commands that would do so.
        if (hd) SDL_RumbleGamepad(gamepad, 0, 0, 0);
        speaker::send_enable(gamepad);
        // Set before the thread starts. If the start fails, the last line of the function replaces
        // it with the motor fallback.
        e.transport = kBluetooth;
        if (start_report_thread(false)) {
          log_line("[haptics] Bluetooth: haptics reports 0x32 every 10.667 ms on %s\n", path);
          return;
        }
        // Without the thread nothing feeds the controller: the fallback below, as for a device
        // that does not open.
        SDL_hid_close(e.hid);
        // Cleared after the close so that no later step uses or closes the old handle.
        e.hid = nullptr;
      } else {
        log_line("[haptics] Bluetooth: cannot open the HID device (%s): %s\n", path != nullptr ? path : "no path",
                 SDL_GetError());
      }
    } else if (connection == SDL_JOYSTICK_CONNECTION_WIRED && open_usb_audio()) {
      if (hd) SDL_RumbleGamepad(gamepad, 0, 0, 0);
      speaker::send_enable(gamepad);
      e.transport = kUsbAudio;
      return;
    }
  }
  // Reached when no stream could be opened or none applies. With HD rumble off and just the
  // speaker on, there is nothing for the motors to do.
  e.transport = hd ? kTwoMotors : kNone;
}

void choose_transport(Engine& e, SDL_Gamepad* gamepad, bool hd, bool spk) {
  const Switches& sw = e.switches;
  // Without the dump variable any change restarts the output. With a dump file set, a running dump
  // that is still wanted goes on untouched when the gamepad or a mode changes. If the variable is
  // set but empty, the gamepad is used as usual.
  if (!sw.dumpSet) {
    stop_stream();
    if (gamepad != nullptr && (hd || spk)) choose_device(e, gamepad, hd);
  } else if (!((hd || spk) && !sw.dump.empty() && e.transport == kDump)) {
    stop_stream();
    if (hd || spk) {
      if (!sw.dump.empty()) {
        // A dump that reached its end frame is not started again by a later change of gamepad or
        // mode; init_with clears the flag.
        if (!e.dumpEnded) start_dump(sw.dump);
      } else if (gamepad != nullptr) {
        choose_device(e, gamepad, hd);
      }
    }
  }
  // Recorded even when nothing could be opened, so update does not try the devices again in every
  // frame but waits for a change or for reset().
  e.config = Engine::Config{true, gamepad, hd, spk};
}

// Closes nothing itself: it overwrites the transport and the switches, so the stream must be
// stopped before. The two locks are taken one after the other and not nested.
void reset_engine(Engine& e, const Switches& sw) {
  {
    std::lock_guard lock(e.effectMutex);
    for (Effect& f : e.effects) f = Effect{};
    e.events.clear();
    // Silent until an update in HD mode finds the game playing.
    e.muted = true;
    e.scale = 0.5f;
    e.categories = {1, 1, 1, 1};
  }
  {
    std::lock_guard lock(e.queueMutex);
    e.queue.clear();
  }
  e.tableFilled = false;
  e.tracker = Engine::Tracker{};
  e.slideUntil = 0.0;
  e.dumpEnded = false;
  // 0xFFFF stands for "nothing sent yet", so that a first value of 0 already counts as a change.
  e.lastLow = e.lastHigh = e.lastTrigger = 0xFFFF;
  e.lastSend = 0.0;
  e.config = Engine::Config{};
  // Matches no mode, so the first update sends a hard stop to the motor.
  e.lastMode = -1;
  e.status = "Rumble: original.";
  e.lastStatusLog = 0.0;
  e.switches = sw;
  e.transport = kNone;
  e.pulse = 0;
  e.mode = settings_record.rumble_mode;
  e.reports = 0;
  e.errors = 0;
}

}  // namespace

Engine& engine() {
  // Allocated once and not freed, so the exit handler and the audio threads can still use it while
  // the process shuts down.
  static Engine* e = platform::host_new<Engine>();
  return *e;
}

const char* category_name(std::uint32_t category) {
  static constexpr const char* kNames[] = {"quirl", "movement", "world", "damage"};
  return category < 4 ? kNames[category] : "?";
}

const char* transport_name(int transport) {
  static constexpr const char* kNames[] = {"none", "two motors", "DualSense haptics over USB audio",
                                           "DualSense haptics over Bluetooth", "dump (test)"};
  return transport >= 0 && transport <= 4 ? kNames[transport] : "?";
}

Switches switches_from_environment() {
  Switches sw;
  // Level 1 logs effects as they start and motor values as they change; from 2 on, running rumble
  // powers and repeated motor commands are logged too.
  if (const char* v = std::getenv("KVR_PORT_HAPTICS_LOG")) sw.logLevel = std::atoi(v);
  if (const char* v = std::getenv("KVR_PORT_HAPTICS_DUMP")) {
    sw.dumpSet = true;
    sw.dump = v;
  }
  if (const char* v = std::getenv("KVR_PORT_HAPTICS_DUMP_END")) {
    // Text that is no number gives 0, which means the dump has no end frame.
    sw.dumpEnd = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
  }
  if (const char* v = std::getenv("KVR_PORT_HAPTICS_BT_LAYOUT")) sw.mono6k = strcasecmp(v, "mono6k") == 0;
  // Unset, empty and "0" leave the pads on; any other text turns the switch on.
  if (const char* v = std::getenv("KVR_PORT_NO_PADS")) sw.noPads = v[0] != '\0' && std::strcmp(v, "0") != 0;
  return sw;
}

void init() { init_with(switches_from_environment()); }

void init_with(const Switches& switches) {
  Engine& e = engine();
  // Every exit path, also those that never reach the controller shutdown, stops the report thread
  // before the process goes and finishes a dump.
  static const bool stopsAtExit = std::atexit(stop_stream) == 0;
  (void)stopsAtExit;
  // Must come before the reset, which sets the transport to kNone and would hide from stop_stream
  // that motors are still running.
  stop_stream();
  reset_engine(e, switches);
}

double now() {
  // The result is in seconds. Event starts, the slide deadline and the send timer share this
  // clock, so a test clock moves them all together.
  if (g_clock != nullptr) return g_clock();
  static const double reciprocal = 1.0 / static_cast<double>(platform::perf_frequency());
  return static_cast<double>(platform::perf_counter()) * reciprocal;
}

void set_clock_for_test(double (*clock)()) { g_clock = clock; }

void set_pad_calls_for_test(const PadCalls* calls) { g_pad = calls != nullptr ? calls : &kDefaultPadCalls; }

void control_motor(std::int32_t port, std::int32_t command) {
  Engine& e = engine();
  const std::int32_t mode = settings_record.rumble_mode;
  e.mode = mode;
  const auto cmd = static_cast<std::uint32_t>(command);
  if (mode == 0) {
    // The level is cleared together with the motor, otherwise a later change to mode 1 would
    // report the old pulse.
    if (port == 0) e.pulse.exchange(0);
    g_pad->setMotor(port, PAD_MOTOR_STOP_HARD);
    return;
  }
  // In HD mode update produces the rumble of port 0 itself, so the game's pulses are dropped
  // there. Other ports and an adapter still get them.
  if (mode == 2 && port == 0 && g_pad->isAdapter(0) == 0) return;
  // The log shows what reaches the pads even with none connected: each change of a port's command.
  static std::uint32_t logged[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  if (e.switches.logLevel != 0 && port >= 0 && port < 4 && logged[port] != cmd) {
    logged[port] = cmd;
    log_line("[haptics] frame %u: pad %d motor %s\n", frame_count(), port,
             cmd == 1 ? "rumble" : cmd == 2 ? "hard stop" : "stop");
  }
  if (port == 0) {
    // rumble x 2.55, halves away from zero, in whole numbers so that 50 % gives 128.
    const std::int32_t percent = std::clamp(settings_record.rumble, 0, 100);
    e.pulse.exchange(command == 1 ? (percent * 255 + 50) / 100 : 0);
  }
  g_pad->setMotor(port, cmd);
}

std::int32_t pulse_level() {
  const Engine& e = engine();
  // Mode 2 can store a pulse too, for an adapter, but it is not reported here.
  return e.mode.load() == 1 ? e.pulse.load() : 0;
}

void queue_audio_event(std::uint32_t soundId) {
  Engine& e = engine();
  if (e.mode.load() != 2) return;
  // The sound code queues from the game thread, with a stage's heap current; the queue's memory
  // is given away at the next update, which may come after that heap is released.
  const platform::MallocScope host_memory;
  std::lock_guard lock(e.queueMutex);
  // A full queue drops the new sound, whereas start_effect makes room by dropping its oldest
  // event.
  if (e.queue.size() < kMaxQueuedSounds) e.queue.push_back(soundId);
}

// Gives the strength at an age in seconds: a linear rise, a level part, then an exponential fall.
// For "water entry" (0.03, 0.05, 0.25) an age of 0.015 gives 0.5, 0.06 gives 1 and 0.33 gives
// about 0.37. The fall does not reach zero by itself, so update removes old events.
float envelope(float attack, float hold, float decay, double age) {
  if (age < 0.0) return 0.0f;
  if (age < attack) return attack > 0.0f ? static_cast<float>(age / attack) : 1.0f;
  if (age - attack < hold) return 1.0f;
  if (decay <= 0.0f) return 0.0f;
  return static_cast<float>(std::exp(-(age - attack - hold) / decay));
}

void start_effect(const char* name, std::uint32_t category, float startFrequency, float endFrequency, float noiseMix,
                  float lowWeight, float highWeight, float amplitude, float attack, float hold, float decay, float pan,
                  double delay) {
  Engine& e = engine();
  const double t = now();
  std::lock_guard lock(e.effectMutex);
  // An effect that comes while muted or switched off is lost; it does not wait for the sound to
  // return.
  if (e.muted || !plays(e, category)) return;
  if (e.events.size() >= kMaxEvents) e.events.erase(e.events.begin());
  // Counted after the removal above. The number varies the noise seed, so two effects started
  // together do not hiss in step.
  const auto count = static_cast<std::uint32_t>(e.events.size());
  e.events.push_back(Event{name, category, startFrequency, endFrequency, noiseMix, lowWeight, highWeight, amplitude,
                           attack, hold, decay, pan, t + delay, 0.0f, (count * 7919u) ^ 0x2545F491u});
  if (e.switches.logLevel != 0) {
    log_line("[haptics] frame %u: %s (%s) amp %.2f\n", frame_count(), name, category_name(category),
             static_cast<double>(amplitude));
  }
}

// Writes frames stereo pairs, so out needs room for 2 x frames floats. The lock is held for the
// whole block, because phases, noise states and levels advance here and update changes the same
// lists from the game thread.
void render(float* out, std::uint32_t frames, double sampleRate, double startTime) {
  std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
  Engine& e = engine();
  std::lock_guard lock(e.effectMutex);
  if (e.muted) return;
  const double dt = 1.0 / sampleRate;
  for (Event& ev : e.events) {
    if (!plays(e, ev.category)) continue;
    // Pan weakens the far side and leaves the near one at full strength: 0.6 gives 0.4 left and 1
    // right.
    const float left = ev.pan > 0.0f ? 1.0f - ev.pan : 1.0f;
    const float right = ev.pan < 0.0f ? 1.0f + ev.pan : 1.0f;
    const double total = static_cast<double>(ev.attack) + ev.hold + ev.decay;
    for (std::uint32_t i = 0; i < frames; ++i) {
      // The age comes from the clock time of the block, so a delayed event begins at its exact
      // sample, even in the middle of a block.
      const double a = startTime - ev.start + i * dt;
      const float env = envelope(ev.attack, ev.hold, ev.decay, a);
      if (env <= 0.0f) continue;
      // The pitch glides over attack, hold and decay together and then stays at its end value. The
      // coin's total is 0.032 s, so at 0.016 s it has gone from 260 to 280 Hz.
      const double progress = total > 0.0 ? std::min(1.0, a / total) : 1.0;
      const double frequency = ev.startFrequency + (ev.endFrequency - ev.startFrequency) * progress;
      ev.phase = advance_phase(ev.phase, frequency, dt);
      const float n = next_noise(ev.noise);
      const float sample = env * ((1.0f - ev.noiseMix) * std::sin(ev.phase) + n * ev.noiseMix) * ev.amplitude;
      out[2 * i] += sample * left;
      out[2 * i + 1] += sample * right;
    }
  }
  // The share of the old level kept per sample, for a time constant of 30 ms at any sample rate.
  // Targets change once per update, and without this smoothing the steps would be felt as clicks.
  const auto k = static_cast<float>(std::exp(-dt / 0.03));
  for (Effect& f : e.effects) {
    // An effect without a target still runs until its level has faded to 0.0005.
    if (!plays(e, f.category) || !(f.target > 0.0f || f.level > 0.0005f)) continue;
    const float left = f.pan > 0.0f ? 1.0f - f.pan : 1.0f;
    const float right = f.pan < 0.0f ? 1.0f + f.pan : 1.0f;
    for (std::uint32_t i = 0; i < frames; ++i) {
      f.level += (f.target - f.level) * (1.0f - k);
      f.phase = advance_phase(f.phase, f.frequency, dt);
      float p = f.level;
      if (f.tremolo != 0.0f) {
        f.tremoloPhase = advance_phase(f.tremoloPhase, f.tremolo, dt);
        // Swings the strength between 0.2 and 1 times the level.
        p = f.level * (0.6f + 0.4f * std::sin(f.tremoloPhase));
      }
      const float n = next_noise(f.noise);
      const float sample = ((1.0f - f.noiseMix) * std::sin(f.phase) + n * f.noiseMix) * p;
      out[2 * i] += sample * left;
      out[2 * i + 1] += sample * right;
    }
  }
  // At the default scale 0.5 the drive is 1.2, and a sum of 1 comes out just under 1, since
  // tanh(1.2) is about 0.834. Larger sums are bent towards 1.199 and cut at 1, so many effects at
  // once saturate softly.
  const float drive = 2.0f * e.scale * 1.2f;
  for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(frames); ++i) {
    out[i] = std::clamp(std::tanh(out[i] * drive) * 1.1994722f, -1.0f, 1.0f);
  }
}

void update() {
  Engine& e = engine();
  if (!e.tableFilled) fill_table(e);
  const Settings& s = settings_record;
  e.mode = s.rumble_mode;
  const std::int32_t index = PADGetControllerIndex(0);
  SDL_Gamepad* gamepad = index >= 0 ? PADGetGamepadByIndex(static_cast<std::uint32_t>(index)) : nullptr;
  const bool hd = s.rumble_mode == 2;
  const bool spk = speaker::enabled();
  if (s.rumble_mode != e.lastMode) {
    // Ends a pulse that the old mode may have left running.
    g_pad->setMotor(0, PAD_MOTOR_STOP_HARD);
    e.lastMode = s.rumble_mode;
  }
  if (e.switches.dumpEnd != 0 && e.transport == kDump && frame_count() >= e.switches.dumpEnd) {
    stop_stream();
    e.dumpEnded = true;
  }
  if (!e.config.set || e.config.gamepad != gamepad || e.config.hd != hd || e.config.speaker != spk) {
    choose_transport(e, gamepad, hd, spk);
  }
  if (!hd) {
    {
      // The stream may stay open for the speaker in this mode, so render has to be silenced here.
      std::lock_guard lock(e.effectMutex);
      e.muted = true;
      e.events.clear();
    }
    e.status = s.rumble_mode == 1 ? "Rumble: original (the game's motor pulses)." : "Rumble off.";
    return;
  }

  const fx::GameView view = fx::game_view();
  const bool playing = fx::playing(view);
  const double t = now();
  {
    std::lock_guard lock(e.effectMutex);
    e.muted = !playing;
    e.scale = static_cast<float>(s.rumble) / 100.0f;
    e.categories = {s.hd_quirl ? std::uint8_t{1} : std::uint8_t{0}, s.hd_movement ? std::uint8_t{1} : std::uint8_t{0},
                    s.hd_world ? std::uint8_t{1} : std::uint8_t{0}, s.hd_damage ? std::uint8_t{1} : std::uint8_t{0}};
    // Five time constants after the hold the envelope is below 0.7 %. The coin goes after 0.152 s.
    // A delayed event has a negative age and stays.
    std::erase_if(e.events, [t](const Event& ev) {
      return t - ev.start > 5.0 * ev.decay + static_cast<double>(ev.attack) + ev.hold;
    });
    // Targets are built anew in each update; an effect that is not set again below fades out.
    for (Effect& f : e.effects) f.target = 0.0f;
    if (!playing) e.events.clear();
  }
  if (!playing) {
    std::lock_guard lock(e.queueMutex);
    e.queue.clear();
  }
  if (!playing) {
    // Forgets the player's state, so the first update back in play does not take the difference
    // for a landing or a dive.
    e.tracker = Engine::Tracker{};
  } else {
    std::vector<std::uint32_t> ids;
    {
      std::lock_guard lock(e.queueMutex);
      // Takes the whole list in one step, so the sound code waits briefly at most and handle_sound
      // runs without this lock.
      ids.swap(e.queue);
    }
    for (const std::uint32_t id : ids) handle_sound(e, id, t);
    track_player(e, view);
    const QuirlPowers q = track_quirl(e, view);

    // Taken after the calls above, because start_effect locks the same mutex itself.
    std::lock_guard lock(e.effectMutex);
    e.effects[kSpray].target = q.spray;
    e.effects[kHover].target = q.hover;
    e.effects[kTurbo].target = q.turbo;
    e.effects[kCharge].target = q.charge;
    if (q.frequencies) {
      e.effects[kSpray].frequency = q.sprayFrequency;
      e.effects[kCharge].frequency = q.chargeFrequency;
    }
    e.effects[kSlide].target = t < e.slideUntil ? 0.3f : 0.0f;
    if (view.rumbleManager && view.rumbleEnabled && !view.rumblePaused && view.rumbleChannels) {
      for (const fx::RumbleChannel& c : view.channels) {
        // Types 0 to 24 map to rows 5 to 29; anything else would index past the table.
        if (!c.active || c.type < 0 || c.type > 24) continue;
        float& target = e.effects[static_cast<std::size_t>(kFirstRumble + c.type)].target;
        // When several channels carry the same type, the strongest counts and they do not add up.
        target = std::max(target, std::clamp(c.level, 0.0f, 1.0f));
      }
      // Rumble types 20 and 21 follow the quirl switch while a nozzle charges or its trigger is
      // active, and the world switch otherwise. track_quirl must have run, since it updates the
      // trigger state.
      const std::uint32_t weak = q.charge == 0.0f && e.tracker.triggerState == 0 ? kWorld : kQuirl;
      e.effects[kFirstRumble + 20].category = weak;
      e.effects[kFirstRumble + 21].category = weak;
      if (e.switches.logLevel > 1) {
        for (int i = kFirstRumble; i < kEffectCount; ++i) {
          const Effect& f = e.effects[static_cast<std::size_t>(i)];
          if (f.target > 0.0f) {
            log_line("[haptics] frame %u: %s power %.2f\n", frame_count(), f.name, static_cast<double>(f.target));
          }
        }
      }
    }
  }

  // Motor equivalents.
  float low = 0.0f, high = 0.0f, trigger = 0.0f;
  float scale = 0.0f;
  {
    std::lock_guard lock(e.effectMutex);
    for (const Event& ev : e.events) {
      // A wall bump at its peak adds 0.3 x 0.6 = 0.18 to low and 0.3 x 0.5 = 0.15 to high. At
      // scale 0.5 the motors get 5898 and 4915.
      const float a = envelope(ev.attack, ev.hold, ev.decay, t - ev.start) * ev.amplitude;
      low += a * ev.low;
      high += a * ev.high;
      if (ev.category == kQuirl) trigger += a;
    }
    for (const Effect& f : e.effects) {
      if (!plays(e, f.category)) continue;
      low += f.low * f.target;
      high += f.high * f.target;
      if (f.category == kQuirl) trigger += f.target;
    }
    scale = e.scale;
  }
  const std::uint16_t lowValue = motor_value(low, scale);
  const std::uint16_t highValue = motor_value(high, scale);
  const std::uint16_t triggerValue = motor_value(trigger, scale);
  const bool changed = lowValue != e.lastLow || highValue != e.lastHigh;
  // Motor commands last 200 ms, so a steady rumble is sent again after 100 ms or it would stop.
  // Zero needs no repeat.
  const bool elapsed = t - e.lastSend > 0.1;
  if (e.transport == kTwoMotors && e.output != nullptr) {
    if (changed || (elapsed && (lowValue != 0 || highValue != 0))) {
      SDL_RumbleGamepad(e.output, lowValue, highValue, 200);
      if (e.switches.logLevel > 1 || (e.switches.logLevel != 0 && changed)) {
        log_line("[haptics] frame %u: motors low %5u high %5u\n", frame_count(), lowValue, highValue);
      }
    }
    const SDL_GamepadType type = SDL_GetGamepadType(e.output);
    // The quirl's share goes to the right trigger, with the same repeat rule as the motors.
    if ((type == SDL_GAMEPAD_TYPE_XBOX360 || type == SDL_GAMEPAD_TYPE_XBOXONE) &&
        (triggerValue != e.lastTrigger || (triggerValue != 0 && elapsed))) {
      SDL_RumbleGamepadTriggers(e.output, 0, triggerValue, 200);
    }
  } else if (e.switches.logLevel != 0 && changed) {
    log_line("[haptics] frame %u: motor equivalent low %5u high %5u (%s)\n", frame_count(), lowValue, highValue,
             transport_name(e.transport));
  }
  // Advances even when no motor is driven, so it times the repeats and does not prove that
  // something was sent.
  if (elapsed || changed) e.lastSend = t;
  e.lastLow = lowValue;
  e.lastHigh = highValue;
  e.lastTrigger = triggerValue;

  char status[128];
  std::snprintf(status, sizeof status, "Rumble: HD, %s%s.", transport_name(e.transport), "");
  e.status = status;
  const int tr = e.transport;
  if (e.switches.logLevel != 0 && (tr == kBluetooth || tr == kDump) && t - e.lastStatusLog > 5.0) {
    e.lastStatusLog = t;
    log_line("[haptics] %s: %u reports so far, %u write errors\n", transport_name(tr), e.reports.load(),
             e.errors.load());
  }
}

bool stream_active() {
  const int t = engine().transport;
  return t == kUsbAudio || t == kBluetooth || t == kDump;
}

int transport() { return engine().transport; }

bool dump_recording() {
  const Engine& e = engine();
  return e.transport == kDump && e.recording;
}

void reset() {
  stop_stream();
  // An unset configuration makes the next update choose the output again, even if gamepad and
  // modes are the same.
  engine().config = Engine::Config{};
}

void stop_stream() {
  Engine& e = engine();
  // The report thread ends first, while the transport still has the value it was started with.
  stop_report_thread_and_files();
  if (e.transport == kTwoMotors && e.output != nullptr) {
    // Without these zeros the last command could run on for up to 200 ms.
    SDL_RumbleGamepad(e.output, 0, 0, 0);
    SDL_RumbleGamepadTriggers(e.output, 0, 0, 0);
  }
  e.transport = kNone;
  // The gamepad may be closed after this, so the pointer must not outlive the stream.
  e.output = nullptr;
  e.lastLow = e.lastHigh = e.lastTrigger = 0xFFFF;
}

std::string status_text() { return engine().status; }

bool open_usb_audio() {
  Engine& e = engine();
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    log_line("[haptics] USB: open failed: %s\n", SDL_GetError());
    return false;
  }
  int count = 0;
  SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
  SDL_AudioDeviceID device = 0;
  const char* name = nullptr;
  // The list is null when SDL fails; the loop is then skipped and the search ends as "not found".
  // The first matching name wins.
  for (int i = 0; devices != nullptr && i < count; ++i) {
    const char* n = SDL_GetAudioDeviceName(devices[i]);
    if (n != nullptr && (SDL_strcasestr(n, "DualSense") != nullptr || SDL_strcasestr(n, "Wireless Controller") != nullptr)) {
      device = devices[i];
      name = n;
      break;
    }
  }
  SDL_free(devices);
  if (device == 0) {
    log_line("[haptics] USB: no DualSense audio device found\n");
    return false;
  }
  SDL_AudioSpec format{};
  int frames = 0;
  // The haptics use the third and fourth channel, which a stereo device does not have.
  if (!SDL_GetAudioDeviceFormat(device, &format, &frames) || format.channels <= 3) {
    log_line("[haptics] USB: '%s' has %d channels (needs 4)\n", name, format.channels);
    return false;
  }
  const SDL_AudioSpec spec{SDL_AUDIO_F32, 4, 48000};
  e.usbStream = SDL_OpenAudioDeviceStream(device, &spec, &usb_audio_callback, nullptr);
  if (e.usbStream == nullptr) {
    log_line("[haptics] USB: open failed: %s\n", SDL_GetError());
    return false;
  }
  // SDL opens the device stream paused, so the callback does not run before this.
  SDL_ResumeAudioStreamDevice(e.usbStream);
  log_line("[haptics] USB: haptics on '%s' (%d ch, %d Hz)\n", name, format.channels, format.freq);
  return true;
}

void usb_audio_callback(void*, SDL_AudioStream* stream, int bytesAsked, int) {
  if (bytesAsked < 16) return;
  Engine& e = engine();
  // A frame is four floats, 16 bytes: a request for 8192 bytes gives 512 frames. A remainder is
  // left out.
  const auto frames = static_cast<std::uint32_t>(bytesAsked / 16);
  // The buffers grow and do not shrink, so after the largest request the audio thread allocates no
  // more.
  if (e.usbRender.size() < 2 * static_cast<std::size_t>(frames)) e.usbRender.resize(2 * static_cast<std::size_t>(frames));
  if (e.usbFrames.size() < 4 * static_cast<std::size_t>(frames)) e.usbFrames.resize(4 * static_cast<std::size_t>(frames));
  render(e.usbRender.data(), frames, 48000.0, now());
  std::fill(e.usbFrames.begin(), e.usbFrames.begin() + 4 * static_cast<std::ptrdiff_t>(frames), 0.0f);
  speaker::usb_fill(e.usbFrames.data(), static_cast<std::int32_t>(frames));
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Written after the speaker's fill, so channels 2 and 3 carry the haptics whatever was in them
    // before.
    e.usbFrames[4 * i + 2] = e.usbRender[2 * i];
    e.usbFrames[4 * i + 3] = e.usbRender[2 * i + 1];
  }
  SDL_PutAudioStreamData(stream, e.usbFrames.data(), static_cast<int>(frames * 16));
}

std::vector<EventInfo> live_events() {
  Engine& e = engine();
  // Copied under the lock, so the caller gets a list that update and the audio thread no longer
  // change.
  std::lock_guard lock(e.effectMutex);
  std::vector<EventInfo> out;
  for (const Event& ev : e.events) {
    out.push_back(EventInfo{ev.name, ev.category, ev.startFrequency, ev.endFrequency, ev.noiseMix, ev.amplitude,
                            ev.attack, ev.hold, ev.decay, ev.pan, ev.start});
  }
  return out;
}

void motor_values(std::uint16_t& low, std::uint16_t& high, std::uint16_t& trigger) {
  const Engine& e = engine();
  // Reads 0xFFFF in all three until an HD update has run, and again after the stream stops.
  low = e.lastLow;
  high = e.lastHigh;
  trigger = e.lastTrigger;
}

std::uint32_t report_count() { return engine().reports; }
std::uint32_t write_errors() { return engine().errors; }

}  // namespace port::haptics
