// The sun warp of the hub stage: looking straight at the sun from the marked spot sends the hero to
// area 9. The "[sunwarp]" lines show near the spot why it does or does not fire.
#include <cmath>

#include "Map/sky/Sun.h"
#include "System/RuvDirector.h"
#include "port/console/os/os.h"

namespace {

// On a movement pass TSunMgr::perform gathers a snapshot of hero, camera and stage state and hands
// it to warpCheck with the frame's graphics bit. warpCheck pairs it with the first screen point of
// the current sun model, logs while the hero is near the spot, then lets warpFires decide. A
// positive answer goes out through the mRequestStage callback; sunWarpStageRequest has that
// callback's shape and passes the code to the current director.
constexpr float kNearX = 2090.0f, kNearZ = -3000.0f, kNearRadius = 1200.0f;
constexpr std::uint16_t kSunWarpStage = 9;

}  // namespace

void sunWarpStageRequest(std::uint16_t code) {
  if (TRuvDirector* director = TRuvDirector::current()) director->requestStageChange(code, nullptr);
}

bool TSunMgr::warpCheck(const TSkyEnv& env, bool graphicsReady) {
  if (!graphicsReady) return false;
  const TSunModel* sun = TSunModel::current();
  // With no sun model both coordinates become 10000, far outside the 0.30 bound, so the check
  // still runs and the log can show the reason.
  const float sx = sun != nullptr ? sun->mScreen[0][0] : 10000.0f;
  const float sy = sun != nullptr ? sun->mScreen[0][1] : 10000.0f;
  if (env.area == 1 && env.hasHero) {
    const float dx = env.heroPosition.x - kNearX, dz = env.heroPosition.z - kNearZ;
    const float near = std::sqrt(dx * dx + dz * dz);
    // Counted modulo 30, so the cadence holds however long the hero stays near the spot.
    const bool print = near < kNearRadius && mDiagnosticCalls % 30 == 0;
    if (near < kNearRadius) mDiagnosticCalls = (mDiagnosticCalls + 1) % 30;
    if (print) {
      OSPrintReport("[sunwarp] enabled %d (shellu_available %d, shines %d, sun model %d) dist %.0f (need <400) gfx %d "
                    "Lcam %d moving %d sun %.2f,%.2f (need |x|,|y|<=0.30)\n",
                    (mSunFlags & kWarpEnabled) != 0 ? 1 : 0, env.sunWarpOpen ? 1 : 0, env.shines, mHasSunModel.load(),
                    near, graphicsReady ? 1 : 0, env.kind == 7 ? 1 : 0,
                    env.kindBlending ? 1 : 0, sx, sy);
      // Polar angles count 65536 to the turn: 360 / 65536 = 0.005493164, so a polarX of 8192
      // prints as 45 degrees.
      const float polarDeg = static_cast<float>(env.polarX) * 0.005493164f;
      Vec sunPos = sun != nullptr ? sun->mWorldPosition : Vec{0.0f, 0.0f, 0.0f};
      const float hx = sunPos.x - env.eye.x, hy = sunPos.y - env.eye.y, hz = sunPos.z - env.eye.z;
      const float sunElev = std::atan2(hy, std::sqrt(hx * hx + hz * hz)) * 57.29578f;
      OSPrintReport("[sunwarp] cam: look elev %.1f deg, pitch ratio %.3f, polar X %d (%.1f deg), X limits %d..%d "
                    "(%.1f..%.1f deg), fovy %.1f, aspect %.3f; sun elev %.1f deg, sun pos %.0f %.0f %.0f\n",
                    env.lookElevationDeg, env.pitchRatio, env.polarX, polarDeg, env.polarXMin, env.polarXMax,
                    static_cast<float>(env.polarXMin) * 0.005493164f, static_cast<float>(env.polarXMax) * 0.005493164f,
                    env.fovy, env.aspect, sunElev, sunPos.x, sunPos.y, sunPos.z);
    }
  }
  // Decided after the log, so the pass that fires can still be reported. A null callback drops the
  // request, yet the result is true.
  if (!warpFires(env, sx, sy)) return false;
  if (mRequestStage != nullptr) mRequestStage(kSunWarpStage);
  return true;
}

void TSunMgr::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 1) != 0) warpCheck(gatherSkyEnv(), (context.movementPhase & 2) != 0);
}
