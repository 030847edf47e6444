// Camera quakes.
#include "Camera/CameraQuake.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "Camera/CameraMath.h"
#include "Zmath/ZMath.h"
#include "platform/float_int.h"

// Turns numbered shakes into angle offsets on a view that is already solved. A request passes
// canStart, then fill copies the block's amplitudes, velocities and frame count into a slot, so a
// running shake no longer reads its block. One apply call adds up the waves of the busy slots into
// pitch, yaw and roll, moves those slots on by one frame and frees the ones that have run out. A
// duration of zero marks a slot as free for both fill and apply.
TCameraQuakeSet* gpQuakeSet = nullptr;

namespace {

constexpr const char* kQuakeNames[kQuakeKindCount] = {
    "shakeHipDrop",       "shakeWallJump",       "shakeDamage",          "shakeEnemy",
    "shakeEnemy2",        "shakeBuildingAppear", "shakeKiller",          "shakeTamanoko",
    "shakeBohaSandCrash", "shakeBohaSlip",       "shakeBohaStep",        "shakeBohaRun",
    "shakeBohaGetup",     "shakeSandBombAppear", "shakeBopaDown",        "shakeBopaRode",
    "shakeBopaGetup",     "shakeBopaDownLoop",   "shakeBogeBeakHit",     "shakeBogeTumble",
    "shakeBogeLand",      "shakeBogeTeHit",      "shakeBowaLand1",       "shakeBowaLand2",
    "shakeBEelRoll",      "shakeBEelOut",        "shakeBEelHanukeIn",    "shakeBEelSuckOpen",
    "shakeBEelSuckLoop",  "shakeBEelSuckClose",  "shakeBEelDie",         "shakeBTelesaDamage",
    "shakeBTelesaHit",    "shakeBTelesaDown",    "shakeBTelesaAppear",   "shakeBTelesaRoll",
    "shakeCannonDemo",    "shakeBathtubGripBreaking", "shakeBathtubGripBreaking2", "shakeGraskHipdrop",
    "shakeBathtubKiller",
};

// The phase is a 16-bit angle with 65536 to the turn: velocity 5000 at elapsed 3 gives 15000,
// about 82 degrees. Elapsed 0 gives phase 0, so a shake sets in from no offset instead of with a
// jump.
std::int16_t Wave(float amplitude, std::int32_t elapsed, std::int32_t velocity) {
  const std::int16_t phase = static_cast<std::int16_t>(static_cast<std::int16_t>(elapsed) * velocity);
  // Truncated to 32 bits then wrapped to 16, with amplitudes past the 32-bit range held at its ends.
  const float v = amplitude * ZMathSinS16(phase);
  return static_cast<std::int16_t>(kvr::trunc_saturate<std::int32_t>(v));
}

}  // namespace

const char* quakeName(std::int32_t number) {
  return number >= 0 && number < kQuakeKindCount ? kQuakeNames[number] : nullptr;
}

// Needs a number within 0 to 40, because quakeName gives null for others and the format wants a
// string.
void TCameraQuakeBlock::setNumber(std::int32_t number) {
  std::snprintf(mPathBuffer, sizeof mPathBuffer, "/Camera/%s.prm", quakeName(number));
  mPath = mPathBuffer;
}

TCameraQuakeSet::TCameraQuakeSet() {
  for (std::int32_t i = 0; i < kQuakeKindCount; ++i) mBlocks[i].setNumber(i);
}

void TCameraQuakeSet::load() {
  for (auto& block : mBlocks) block.load();
}

void TCameraQuakeSet::fill(std::int32_t number, float strength, std::uint8_t keep) {
  const TCameraQuakeBlock& p = mBlocks[number];
  Slot* slot = nullptr;
  for (Slot& s : mSlots) {
    if (s.duration == 0) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr) {
    // All running: the one with the fewest frames left gives way (the first on ties).
    std::int32_t fewest = 0x7FFFFFFF;
    for (Slot& s : mSlots) {
      // Duration 40 at elapsed 35 leaves 5. A kept slot moves both values together, so its rest
      // does not shrink.
      const std::int32_t left = static_cast<std::uint16_t>(s.duration - s.elapsed);
      if (left < fewest) {
        fewest = left;
        slot = &s;
      }
    }
  }
  const std::uint16_t duration = p.mShakeTime.get();
  const float size = std::fabs(strength);
  const bool reversed = strength < 0.0f;
  const float amps[3] = {p.mShakeAmpX.get(), p.mShakeAmpY.get(), p.mShakeAmpZ.get()};
  const std::int16_t vels[3] = {p.mShakeVelX.get(), p.mShakeVelY.get(), p.mShakeVelZ.get()};
  slot->number = number;
  slot->keep = keep;
  slot->fading = 0;
  slot->duration = duration;
  slot->elapsed = 0;
  for (int a = 0; a < 3; ++a) {
    slot->axes[a].amplitude = amps[a] * size;
    // The amplitude runs out evenly over the full time: 500 over 40 frames loses 12.5 a frame.
    // canStart has already refused a zero duration, which would divide by zero here.
    slot->axes[a].step = slot->axes[a].amplitude / static_cast<float>(duration);
    // The amplitude takes only the size of the strength; its sign turns the wave round instead, so
    // a negative strength starts the swing the other way.
    slot->axes[a].velocity = reversed ? -vels[a] : vels[a];
  }
}

// A quake that can start: a known number with frames, and a strength and file amplitudes that give
// a real shake (a NaN or infinite one would throw the view to no place).
bool TCameraQuakeSet::canStart(std::int32_t number, float strength) const {
  // The range test comes first since the number indexes mBlocks.
  if (number < 0 || number >= kQuakeKindCount || mBlocks[number].mShakeTime.get() == 0) return false;
  const TCameraQuakeBlock& p = mBlocks[number];
  for (const float amp : {p.mShakeAmpX.get(), p.mShakeAmpY.get(), p.mShakeAmpZ.get()}) {
    if (!std::isfinite(amp * strength)) return false;  // a NaN or infinite strength fails here too
  }
  return true;
}

// Takes a new slot on each accepted call, so the same quake can run several times over and the
// waves add up.
void TCameraQuakeSet::start(std::int32_t number, float strength) {
  if (!canStart(number, strength)) return;
  fill(number, strength, 0);
}

// Called every frame, this holds a quake at full size: keep lasts for one apply, which then
// lengthens the duration instead of lowering the amplitude. After 100 held frames a 40-frame quake
// stands at 100 of 140 and still has its whole 40-frame fade to come. Once fading, a slot is not
// picked up again and a new one is filled.
void TCameraQuakeSet::startOrKeep(std::int32_t number, float strength) {
  if (!canStart(number, strength)) return;
  for (Slot& s : mSlots) {
    if (s.duration != 0 && s.number == number && s.fading == 0) {
      s.keep = 1;
      return;
    }
  }
  fill(number, strength, 1);
}

void TCameraQuakeSet::apply(const Vec& eye, Vec* target, Vec* up) {
  mRoll = 0;
  bool running = false;
  for (const Slot& s : mSlots) running = running || s.duration != 0;
  // With no slot busy the target skips the trip through polar form and stays exactly as the solver
  // left it.
  if (running) {
    float dist;
    std::int16_t pitch, yaw;
    cartesianToPolar(eye, *target, &dist, &pitch, &yaw);
    for (Slot& s : mSlots) {
      if (s.duration == 0) continue;
      pitch = static_cast<std::int16_t>(pitch + Wave(s.axes[0].amplitude, s.elapsed, s.axes[0].velocity));
      yaw = static_cast<std::int16_t>(yaw + Wave(s.axes[1].amplitude, s.elapsed, s.axes[1].velocity));
      mRoll = static_cast<std::int16_t>(mRoll + Wave(s.axes[2].amplitude, s.elapsed, s.axes[2].velocity));
      ++s.elapsed;
      if (s.keep != 0) {
        ++s.duration;
        s.keep = 0;
      } else {
        s.fading = 1;
        for (Axis& a : s.axes) a.amplitude -= a.step;
        // The fresh slot has duration 0, which frees it.
        if (static_cast<std::uint16_t>(s.elapsed) >= s.duration) s = Slot{};
      }
    }
    polarToCartesian(eye, target, dist, pitch, yaw);
  }
  // The roll turns the up vector about the line of sight.
  Vec sight{target->x - eye.x, target->y - eye.y, target->z - eye.z};
  const float len = std::sqrt(sight.x * sight.x + sight.y * sight.y + sight.z * sight.z);
  // A line of sight this short gives no axis to turn about, so the up vector is left alone.
  if (len < 1.0f / 512.0f || mRoll == 0) return;
  sight = {sight.x / len, sight.y / len, sight.z / len};
  Mtx turn;
  MTXMakeRotationAboutAxis(turn, &sight, -mRoll * kS16ToDeg * 3.14159265f / 180.0f);
  MTXTransformVector(turn, up, up);
}
