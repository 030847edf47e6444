/*
 * Each pad keeps one fish in play: on a pass with bit 0x1, a pad that is neither frozen nor dead
 * checks its last fish and, if there is none or it has died, takes another from gConductor. The
 * new fish is put at the pad and given a velocity made from the pad's rotation and the launch
 * speed read from the scene record. Both kinds of pad share this path and differ here in the fish
 * manager they name. Their manager owns the parameter block and passes perform on to its active
 * pads.
 */
#include "Enemy/LaunchPad.h"

#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/Generator.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "Zmath/ZMath.h"
#include "port/console/os/os.h"

namespace {


}  // namespace

TobiPukuLaunchParams::TobiPukuLaunchParams() : TMinorEnemyParams("/enemy/tobipukulaunch.prm", false) {
  load();
  refreshRanges();
}

void TobiPukuLaunchPad::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  if (mRecordRefused) return;
  const float speed = ZSGReadF32(stream);
  if (stream.hasError() || !std::isfinite(speed)) {
    OSPrintReport("[enemy] launch pad %s: the scene record ends before its launch speed or gives no number for it; "
                  "the pad stays dead\n",
                  mName != nullptr ? mName : "?");
    mRecordRefused = true;
    // A dead pad fails the first test in perform, so it never launches with a speed it could not
    // read.
    mLiveFlag |= LIVE_DEAD;
    return;
  }
  mLaunchSpeed = speed;
  reset();
}

void TobiPukuLaunchPad::init(TActorManagerBase* manager) {
  TMinorEnemy::init(manager);
  mActorKind = kKind;
  // Only a pad manager's block is a pad block.
  const auto* pads = dynamic_cast<const TobiPukuLaunchPadManager*>(getEnemyManager());
  mParams = pads != nullptr ? static_cast<TobiPukuLaunchParams*>(pads->mParams) : nullptr;
}

// Only forgets the fish, without touching it; the next eligible pass launches another even if the
// old one is still alive.
void TobiPukuLaunchPad::reset() {
  TMinorEnemy::reset();
  mCurrentFish = nullptr;
}

void TobiPukuLaunchPad::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((mLiveFlag & (LIVE_FROZEN | LIVE_DEAD)) != 0 || (passFlags & 0x1) == 0) return;
  if (mCurrentFish == nullptr || (mCurrentFish->mLiveFlag & LIVE_DEAD) != 0) launch();
}

const char* TobiPukuLaunchPad::fishManagerName() const { return kTobiPukuManagerName; }
const char* MoePukuLaunchPad::fishManagerName() const { return kMoePukuManagerName; }

// Each early return leaves mCurrentFish as it was, so the pad tries again on its next eligible
// pass.
void TobiPukuLaunchPad::launch() {
  if (gConductor == nullptr) return;
  TGenericEnemy* fish = gConductor->makeOneEnemyAppear(mPosition, fishManagerName(), 1);
  if (fish == nullptr) return;
  launchFish(fish);
  mCurrentFish = fish;
}

void TobiPukuLaunchPad::launchFish(TGenericEnemy* fish) {
  if (fish == nullptr) return;
  const float rx = mRotation.x;
  const float ry = mRotation.y;
  // Pitch splits the speed between height and ground, and yaw then turns the ground part: speed
  // 10, rx 30 and ry 90 give about (8.7, 5, 0).
  const Vec velocity = {mLaunchSpeed * cosDegTable(rx) * sinDegTable(ry), mLaunchSpeed * sinDegTable(rx),
                        mLaunchSpeed * cosDegTable(rx) * cosDegTable(ry)};
  fish->reset();
  // Written after reset() so that the pad's placement stands whatever reset() sets.
  fish->mPosition = mPosition;
  fish->mRotation = mRotation;
  const float dir[3] = {velocity.x, velocity.y, velocity.z};
  float rotation[3];
  calcRotationFromDir(rotation, dir);
  acceptFishLaunch(*fish, velocity, mPosition.y, this, rotation[0]);
  traceEnemyFeed("launch", *this, *fish, velocity);
}

TobiPukuLaunchPadManager::~TobiPukuLaunchPadManager() { delete mParams; }

void TobiPukuLaunchPadManager::load(ZSPInputStream& stream) {
  // Frees the block of an earlier load; pads borrow this pointer in init and never delete it.
  delete mParams;
  mParams = new (std::nothrow) TobiPukuLaunchParams();
  TMinorEnemyManager::load(stream);
}

void TobiPukuLaunchPadManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  const std::uint32_t n = activeCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (mActors[i] != nullptr) mActors[i]->perform(passFlags, context);
  }
}

namespace {

template <class TPad>
TGenericEnemy* makePad(const char* name) {
  // A null name selects the pad's own default name.
  return name != nullptr ? makeWhole<TPad>(name) : makeWhole<TPad>();
}

}  // namespace

TGenericEnemy* TobiPukuLaunchPadManager::createEnemy() { return makePad<TobiPukuLaunchPad>(nullptr); }
TGenericEnemy* MoePukuLaunchPadManager::createEnemy() { return makePad<MoePukuLaunchPad>(nullptr); }

TNameRef* makeTobiPukuLaunchPad(const char* defaultName) { return makePad<TobiPukuLaunchPad>(defaultName); }
TNameRef* makeMoePukuLaunchPad(const char* defaultName) { return makePad<MoePukuLaunchPad>(defaultName); }
TNameRef* makeTobiPukuLaunchPadManager(const char* defaultName) {
  return new (std::nothrow) TobiPukuLaunchPadManager(defaultName);
}
TNameRef* makeMoePukuLaunchPadManager(const char* defaultName) {
  return new (std::nothrow) MoePukuLaunchPadManager(defaultName);
}
