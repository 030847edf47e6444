/*
 * Runs the waiting, running and finished states of map events, and the events that raise terrain
 * buildings once their goop is almost gone. A sink's load checks the whole step table before it
 * changes the stage, and each step then passes through checkTrigger, start, update and finish,
 * with mCurrentStep and mTimer carrying the progress. A table shared by the sinks keeps two of
 * them off the same building. The variants hook into raiseStep and start to move further objects
 * along or to set their own timing.
 */
#include "Map/events/MapEvent.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Map/JointModel.h"
#include "Map/Pollution.h"
#include "Map/events/MapEventData.h"
#include "Strategic/HostScratch.h"
#include "Map/events/MapEventSupport.h"
#include "Sound/Bgm.h"
#include "Sound/SoundEffect.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Z3D/Z3DModel.h"
#include "Zscene/ZSGCamera.h"
#include "port/console/os/os.h"
#include "port/region.h"

namespace {

// "鏡内地形", "ゲートキーパー"
constexpr char kMirrorTerrainName[] = "\x8B\xBE\x93\xE0\x92\x6E\x8C\x60";
constexpr char kGateKeeperName[] = "\x83\x51\x81\x5B\x83\x67\x83\x4C\x81\x5B\x83\x70\x81\x5B";

TMapVec translationOf(TJointModelNode* node) {
  const float* t = mapevent::jointData(node).mTranslation;
  return {t[0], t[1], t[2]};
}

// A building's height from its box; 0 when a damaged model's box gives none, so that the building
// appears where it stands.
float heightOf(const TJointModelNode* building) {
  if (building == nullptr || building->mJoint == nullptr) return 0.0f;
  const float height = building->mJoint->mBoxMax.y - building->mJoint->mBoxMin.y;
  return std::isfinite(height) ? height : 0.0f;
}

// The buildings the stage's rising-building events move. A second event naming a building that
// one already moves would lower and raise the same joint twice (and enter its bodies twice): it is
// refused at load. A fixed table, not one on a heap that a stage takes away with it.
struct BuildingClaim {
  // The joint pointer is only a key to compare; nothing is read through it here.
  const TJointModelNode* building;
  const TMapEventSink* owner;
};
constexpr std::int32_t kClaimCapacity = 256;
BuildingClaim gClaims[kClaimCapacity] = {};  // game thread only
// Entries from 0 to gClaimCount - 1 are live; whatever lies beyond is stale and is not looked at.
std::int32_t gClaimCount = 0;

const TMapEventSink* claimOwner(const TJointModelNode* building) {
  for (std::int32_t i = 0; i < gClaimCount; ++i) {
    if (gClaims[i].building == building) return gClaims[i].owner;
  }
  return nullptr;
}

// Compacts the table in place and keeps the order: owners A, B, A, C without A become B, C with a
// count of 2. `kept` never passes `i`, so no entry is overwritten before it has been read.
void releaseClaims(const TMapEventSink* owner) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < gClaimCount; ++i) {
    if (gClaims[i].owner != owner) gClaims[kept++] = gClaims[i];
  }
  gClaimCount = kept;
}

}  // namespace

// Drops the claims of all events at once. A sink destroyed later finds no entry of its own and
// changes nothing.
void mapEventForgetClaims() { gClaimCount = 0; }

// ---- The base ----------------------------------------------------------------------------------

void TMapEvent::load(ZSPInputStream& stream) { TNameRef::load(stream); }

// The two state tests are separate, without an else, so an event whose start() sets kRunning gets
// its first update in the same call. Passes without the control bit change nothing, which keeps
// the timers at one count per control pass.
void TMapEvent::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) == 0 || mState == kFinished) return;
  if (mState == kWaiting && checkTrigger()) start();
  if (mState == kRunning && update()) finish();
}

TJointModelNode* TMapEvent::getBuilding(std::int32_t i) { return mapevent::terrainJoint(i); }

// ---- Sinks -------------------------------------------------------------------------------------

TMapEventSink::TMapEventSink(const char* name) : TMapEvent(name) { gPollutionAlmostCleanThreshold = 10; }

// The claims go first: an entry left behind would make a later sink's load refuse the building on
// account of an owner that no longer exists.
TMapEventSink::~TMapEventSink() {
  releaseClaims(this);
  delete[] mRumblePoints;
  delete[] mDone;
  delete[] mStaticBodies;
  delete[] mMovingBodies;
  delete[] mGoopJoints;
  delete[] mUncounted;
}

// Answers false in every case. A step count of 0 makes the loops over steps do nothing, so
// afterLoad and outside callers can still be run on a refused event.
bool TMapEventSink::refuse(const char* what, std::int32_t value) {
  OSPrintReport("[map] %s: %s (%d) refused in the scene data; the event does not run\n", mName, what, value);
  mState = kFinished;
  mStepCount = 0;
  return false;
}

// Each allocation may answer null on its own. The ones that succeeded stay in their members for
// the destructor to free, and the caller refuses the event.
bool TMapEventSink::allocateSteps(std::int32_t n) {
  mRumblePoints = new (std::nothrow) Vec[n]();
  mDone = new (std::nothrow) std::uint8_t[n]();
  mStaticBodies = new (std::nothrow) TSwitchableCollisionBody[n];
  mMovingBodies = new (std::nothrow) TDynamicCollisionBody[n];
  mGoopJoints = new (std::nothrow) std::uint16_t[n][2]();
  mUncounted = new (std::nothrow) std::uint8_t[n]();
  return mRumblePoints != nullptr && mDone != nullptr && mStaticBodies != nullptr && mMovingBodies != nullptr &&
         mGoopJoints != nullptr && mUncounted != nullptr;
}

void TMapEventSink::load(ZSPInputStream& stream) {
  TMapEvent::load(stream);
  // The area's threshold holds for the stage whatever this event's data: the constructor of every
  // sink, refused or not, has just put it back to 10.
  const std::uint8_t area = mapevent::currentArea();
  if (area == 0 || area == 2) gPollutionAlmostCleanThreshold = 30;
  // Scratch for the load only: the stage's solid heap, current here, cannot take it back.
  const HostScratchPtr<mapevent::TSinkData> data = makeHostScratch<mapevent::TSinkData>();
  if (data == nullptr) {
    refuse("no memory for the steps", 0);
    return;
  }
  const char* why = "";
  std::int32_t value = 0;
  if (!mapevent::readSinkData(stream, dataForm(), data.get(), &why, &value)) {
    refuse(why, value);
    return;
  }
  // Every building must be a joint of the terrain, and every gate a joint of the goop, before
  // anything of the stage is touched.
  mFirstBuilding = data->mFirstBuilding;
  // getBuilding adds mFirstBuilding, which is why that is set ahead of the loop: with a first
  // building of 3, step 0 is joint 3 and step 1 is joint 4.
  for (std::int32_t i = 0; i < data->mStepCount; ++i) {
    if (getBuilding(i) == nullptr) {
      refuse("a building that the terrain does not have, joint", i + mFirstBuilding);
      return;
    }
    if (mapevent::goopJoint(data->mSteps[i].mLayer, data->mSteps[i].mJoint) == nullptr) {
      refuse("a goop joint that the goop does not have, in step", i);
      return;
    }
    // A claim by this same event is no conflict; it comes from an earlier load of it.
    const TMapEventSink* owner = claimOwner(getBuilding(i));
    if (owner != nullptr && owner != this) {
      refuse("a building that another map event of the scene moves, joint", i + mFirstBuilding);
      return;
    }
  }
  // Checked before any claim is written, since the loop that adds them has no bound of its own.
  // With 250 claims in the table, 6 more steps fit and 7 are refused. The count still includes
  // this event's own earlier claims, which are released further down.
  if (gClaimCount + data->mStepCount > kClaimCapacity) {
    refuse("more buildings than the stage's map events can move, steps", data->mStepCount);
    return;
  }
  if (!allocateSteps(data->mStepCount) || !takeData(*data)) {
    refuse("no memory for the steps", data->mStepCount);
    return;
  }
  // Set only once the arrays exist and the variant has taken its data, so a nonzero mStepCount
  // means that every per-step array can be indexed.
  mStepCount = data->mStepCount;
  releaseClaims(this);  // a second load of this event replaces its steps
  for (std::int32_t i = 0; i < mStepCount; ++i) gClaims[gClaimCount++] = {getBuilding(i), this};
  for (std::int32_t i = 0; i < mStepCount; ++i) {
    mGoopJoints[i][0] = data->mSteps[i].mLayer;
    mGoopJoints[i][1] = data->mSteps[i].mJoint;
    mDone[i] = 0;
    // The building stays hidden until start() or completeStep() shows it.
    getBuilding(i)->hideLevel2();
    char path[64];
    // The collision file follows the step and not the joint: step 0 loads building01.col whatever
    // mFirstBuilding is. Both bodies use the same file, one for the rise and one for the rest.
    std::snprintf(path, sizeof path, "/scene/map/map/building%02d.col", static_cast<int>(i + 1));
    mMovingBodies[i].initFromFile(path, 0, this);
    mStaticBodies[i].initFromFile(path, 0, this);
  }
  // A nonzero distance replaces the height of the building's box in start(). A variant's afterLoad
  // runs later and may set another.
  if (area == 0) mRiseDistance = 200.0f;
}

void TMapEventSink::registerGoopJoints() {
  TPollution* goop = TPollution::current();
  if (goop == nullptr) return;
  TPollutionJointCounter& counter = goop->mJointCounter;
  for (std::int32_t i = 0; i < mStepCount; ++i) {
    TPollutionJoint* joint = stepGoopJoint(i);
    if (joint == nullptr) continue;
    // Only the first entries of the counter get their counts back: a step registered beyond them
    // would wait for ever. Said at load, and the step is never taken as clean.
    if (counter.mCount >= TPollutionJointCounter::kCounted) {
      OSPrintReport("[map] %s: step %d's goop joint cannot be counted (the goop counts %d joints); "
                    "its building never rises\n",
                    mName, static_cast<int>(i), static_cast<int>(TPollutionJointCounter::kCounted));
      mUncounted[i] = 1;
      continue;
    }
    // The counter is handed the address of the joint's own count, so the joint has to stay alive
    // as long as the counter holds the entry.
    counter.add(joint, &joint->mPollutedCount);
  }
}

// Shows the goop joint of each step and hides the one numbered after it in the same layer.
// completeStep swaps the two when the building is up.
void TMapEventSink::showGoopJointsForReset() {
  for (std::int32_t i = 0; i < mStepCount; ++i) {
    if (TPollutionJoint* joint = stepGoopJoint(i)) joint->showAll();
    if (TJointModelNode* next = mapevent::goopJoint(mGoopJoints[i][0], mGoopJoints[i][1] + 1)) next->hideLevel2();
  }
}

void TMapEventSinkInPollutionReset::afterLoad() {
  registerGoopJoints();
  showGoopJointsForReset();
}

// Answers null for a step out of range as well as for a missing joint, so callers need a single
// test.
TPollutionJoint* TMapEventSink::stepGoopJoint(std::int32_t i) const {
  if (i < 0 || i >= mStepCount) return nullptr;
  return mapevent::goopJoint(mGoopJoints[i][0], mGoopJoints[i][1]);
}

bool TMapEventSink::stepIsClean(std::int32_t i) const {
  std::int32_t count;
  return stepIsClean(i, &count);
}

// `count` is written on every path, -1 standing for no joint. The test uses that same value, so a
// trace shows the number that decided.
bool TMapEventSink::stepIsClean(std::int32_t i, std::int32_t* count) const {
  const TPollutionJoint* joint = stepGoopJoint(i);
  // One read: the readback may store a new count meanwhile.
  *count = joint != nullptr ? joint->pollutedCount() : -1;
  return joint != nullptr && mUncounted[i] == 0 && TPollutionJoint::almostClean(*count);
}

// True for an event without steps, which includes a refused one: nothing waits for it.
bool TMapEventSink::isFinishedAll() const {
  for (std::int32_t i = 0; i < mStepCount; ++i) {
    if (mDone[i] == 0) return false;
  }
  return true;
}

bool TMapEventSink::isStepPending(std::int32_t i) const { return i >= 0 && i < mStepCount && mDone[i] == 0; }

TJointModelNode* TMapEventSink::getBuilding(std::int32_t i) { return mapevent::terrainJoint(i + mFirstBuilding); }

// The lowest clean step wins and the others wait for a later call, since mCurrentStep, mTimer and
// mBuilding describe one rise at a time.
bool TMapEventSink::checkTrigger() {
  for (std::int32_t i = 0; i < mStepCount; ++i) {
    std::int32_t count;
    if (mDone[i] == 0 && stepIsClean(i, &count)) {
      if (goopTraceOn())
        OSPrintReport("[trace] goop event %s step %d clean at joint count %d\n", mName, static_cast<int>(i),
                      static_cast<int>(count));
      mCurrentStep = i;
      return true;
    }
  }
  return false;
}

// Starts a step on request without looking at its goop. Only a waiting event accepts it, because
// start() would overwrite the building, rest height and timer of a rise under way.
void TMapEventSink::startStep(std::int32_t i) {
  // A building that is up stays up: raising it again would sink it and lift its object twice.
  if (i < 0 || i >= mStepCount || mState != kWaiting || mDone[i] != 0) return;
  mCurrentStep = i;
  start();
}

float TMapEventSink::getBuildingHeight() const { return heightOf(mBuilding); }

// The state is set before the building is looked up: with no building, update() answers true at
// once and the event goes on to finish() instead of hanging.
void TMapEventSink::start() {
  mState = kRunning;
  mBuilding = getBuilding(mCurrentStep);
  if (mBuilding == nullptr) return;
  if (goopTraceOn()) OSPrintReport("[trace] goop event %s step %d starts\n", mName, static_cast<int>(mCurrentStep));
  mBuilding->showAll();
  Z3DTransformInfo& data = mapevent::jointData(mBuilding);
  // Must be read before the joint is lowered; completeStep restores this height.
  mRestY = data.mTranslation[1];
  const float d = mRiseDistance != 0.0f ? mRiseDistance : getBuildingHeight();
  data.mTranslation[1] -= d;
  mapevent::recalcTerrain();
  // The divisor is the number of frames between delay and settle, so mDuration has to exceed their
  // sum. The Rozere step 1 gives 1500 / (600 - 240), about 4.17 units per frame.
  mRiseSpeed = d / static_cast<float>(mDuration - (mDelay + mSettle));
  mTimer = mDuration;
  // Entered after the lowering, so that the collision starts where the sunken building is.
  mMovingBodies[mCurrentStep].enterAt(translationOf(mBuilding));
}

// The hook for variants: they call this and then move their own object by the same mRiseSpeed,
// which keeps both in step.
void TMapEventSink::raiseStep() {
  mapevent::jointData(mBuilding).mTranslation[1] += mRiseSpeed;
  mapevent::recalcTerrain();
}

bool TMapEventSink::update() {
  if (mBuilding == nullptr) return true;
  // Both bounds are strict. With 600, 120 and 120 the building moves while the timer goes from 479
  // to 121, which is 359 frames for a speed worked out over 360; completeStep makes up the
  // remainder by setting the rest height.
  if (mSettle < mTimer && mTimer < mDuration - mDelay) raiseStep();
  // Done in the delay and the settle too, because the map empties its per-frame collision lists
  // and a body left out would be missing for that frame.
  mMovingBodies[mCurrentStep].moveTo(translationOf(mBuilding));
  if (mTimer > mSettle) {
    // The step whose building is joint 1. With a first building of 1 that is step 0, so step 1
    // rises quietly once step 0 is done. With 0 it is step 1 itself, not yet done, and with 2 it
    // is -1, which the range test rejects.
    const std::int32_t other = 1 - mFirstBuilding;
    const bool quiet = mapevent::currentArea() == 2 && mCurrentStep == 1 && other >= 0 && other < mStepCount &&
                       mDone[other] != 0;
    if (!quiet) {
      mapevent::rumble(19);
      mapevent::soundAt(0x3008, &mRumblePoints[mCurrentStep]);
    }
  }
  if (mTimer > 0) {
    --mTimer;
    return false;
  }
  return true;
}

// Serves both the end of a rise and steps completed without one, so it relies on nothing that
// start() has set up except where the building is the one that ran.
void TMapEventSink::completeStep(std::int32_t i) {
  if (i < 0 || i >= mStepCount) return;
  TJointModelNode* building = getBuilding(i);
  if (building == nullptr) return;
  building->showAll();
  // Only the building that ran was lowered; one completed without running stands where it is.
  if (building == mBuilding) mapevent::jointData(building).mTranslation[1] = mRestY;
  mapevent::recalcTerrain();
  mMovingBodies[i].leave();
  mStaticBodies[i].enter();
  mDone[i] = 1;
  // Undoes what showGoopJointsForReset set up: the cleaned joint disappears, and the next one is
  // shown and gets its heights worked out anew, after the building has reached its final place.
  if (resetsGoopJoints()) {
    if (TPollutionJoint* joint = stepGoopJoint(i)) joint->hideLevel2();
    if (auto* next = static_cast<TPollutionJoint*>(mapevent::goopJoint(mGoopJoints[i][0], mGoopJoints[i][1] + 1))) {
      next->showAll();
      next->recomputeHeights();
    }
  }
}

// Puts steps whose goop is already almost clean in place without a rise. The state changes only
// from kWaiting, so a step that is running still ends through finish().
void TMapEventSink::completeCleanSteps() {
  for (std::int32_t i = 0; i < mStepCount; ++i) {
    if (mDone[i] == 0 && stepIsClean(i)) completeStep(i);
  }
  if (mState == kWaiting && isFinishedAll()) mState = kFinished;
}

void TMapEventSink::finish() {
  // Has to come before mBuilding is cleared: completeStep compares against it to know whether the
  // rest height must be restored.
  completeStep(mCurrentStep);
  mBuilding = nullptr;
  mCurrentStep = -1;
  if (std::strcmp(mName, mapevent::kRedarGateEventName) == 0) {
    endEventBgm2(0);
  } else {
    endEventBgm(0);
  }
  TMapEvent::finish();
}

// ---- The shadow variant ------------------------------------------------------------------------

TMapEventSinkShadowRuvio::~TMapEventSinkShadowRuvio() {
  // The arrays belong to this event; the objects that mStepObjects points to belong to the scene
  // and are left alone.
  delete[] mStepObjectNames;
  delete[] mStepObjects;
}

std::uint32_t TMapEventSinkShadowRuvio::dataForm() const { return mapevent::TSinkData::kStepObjects; }

// The names are copied because `data` is scratch memory of the load, while afterLoad needs them
// later to find the objects.
bool TMapEventSinkShadowRuvio::takeData(const mapevent::TSinkData& data) {
  mStepObjectNames = new (std::nothrow) char[data.mStepCount][64]();
  mStepObjects = new (std::nothrow) TPositionedObj*[data.mStepCount]();
  if (mStepObjectNames == nullptr || mStepObjects == nullptr) return false;
  for (std::int32_t i = 0; i < data.mStepCount; ++i)
    std::memcpy(mStepObjectNames[i], data.mSteps[i].mObject, sizeof mStepObjectNames[i]);
  return true;
}

// The objects are looked up here and not in load. Each is lowered by its building's height, to
// come up again in raiseStep; a step whose object is missing raises its building alone.
void TMapEventSinkShadowRuvio::afterLoad() {
  for (std::int32_t i = 0; i < mStepCount; ++i) {
    mStepObjects[i] = dynamic_cast<TPositionedObj*>(mapevent::findObject(mStepObjectNames[i]));
    TJointModelNode* building = getBuilding(i);
    if (mStepObjects[i] == nullptr) {
      OSPrintReport("[map] %s: no object \"%s\" rises with step %d\n", mName, mStepObjectNames[i], static_cast<int>(i));
      continue;
    }
    mStepObjects[i]->mPosition.y -= heightOf(building);
  }
}

void TMapEventSinkShadowRuvio::raiseStep() {
  TMapEventSink::raiseStep();
  if (TPositionedObj* object = mStepObjects[mCurrentStep]) object->mPosition.y += mRiseSpeed;
}

// ---- The Rozere variant ------------------------------------------------------------------------

std::uint32_t TMapEventSinkRozere::dataForm() const { return mapevent::TSinkData::kHeroPlace; }

bool TMapEventSinkRozere::takeData(const mapevent::TSinkData& data) {
  mHeroPosition = data.mHeroPosition;
  mHeroAngle = data.mHeroAngle;
  return true;
}

void TMapEventSinkRozere::afterLoad() {
  TMapEventSinkInPollutionReset::afterLoad();
  // A refused event leaves the mirrored terrain as the stage has it.
  if (mStepCount == 0) return;
  // The mirrored terrain is a map model of the mirror scene; its first joint moves with step 0.
  if (auto* mirror = dynamic_cast<TJointModelManager*>(mapevent::findObject(kMirrorTerrainName))) {
    if (mirror->mModelCount > 0 && mirror->mModels[0] != nullptr && mirror->mModels[0]->mJoint != nullptr) {
      mMirrorTerrain = mirror->mModels[0];
      // Lowered by the same 1700 that start() gives step 0 as its rise distance, so the mirrored
      // terrain comes up level with the real one.
      mapevent::jointData(mMirrorTerrain).mTranslation[1] -= 1700.0f;
      mMirrorTerrain->hideLevel2();
    }
  }
  mGateKeeper = dynamic_cast<TLiveActor*>(mapevent::findObject(kGateKeeperName));
  if (mGateKeeper == nullptr && mDone[0] == 0) {
    OSPrintReport("[map] %s: the scene has no gate keeper; step 0, which waits for its defeat, never starts\n", mName);
  }
}

// Step 0 ignores its goop and the loop starts at 1, so cleaning alone cannot start it. The later
// steps do not wait for step 0.
bool TMapEventSinkRozere::checkTrigger() {
  // Step 0 waits for the gate keeper's defeat; the others for their goop.
  if (mStepCount > 0 && mDone[0] == 0 && mGateKeeper != nullptr &&
      (mGateKeeper->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) {
    mCurrentStep = 0;
    // Stays on through the whole rise of step 0; finish() turns it off again.
    mapevent::setAllGoopLayerFlag(2, true);
    return true;
  }
  for (std::int32_t i = 1; i < mStepCount; ++i) {
    if (mDone[i] == 0 && stepIsClean(i)) {
      mCurrentStep = i;
      return true;
    }
  }
  return false;
}

// The timing has to be set before the base start(), which derives the speed and the timer from it.
// Step 0 rises at 1700 / (1320 - 720), about 2.83 units per frame. Steps after 1 keep the values
// already there.
void TMapEventSinkRozere::start() {
  if (mCurrentStep == 1) {
    mDuration = 600, mDelay = 120, mSettle = 120;
    mRiseDistance = 1500.0f;
  } else if (mCurrentStep == 0) {
    mDuration = 1320, mDelay = 120, mSettle = 600;
    mRiseDistance = 1700.0f;
    mShineTime = 360;
    const Vec origin{0.0f, 0.0f, 0.0f};
    mapevent::emitParticle(89, &origin, 0, this);
    mapevent::emitParticle(481, &origin, 2, this);
  }
  TMapEventSink::start();
  if (mCurrentStep != 0) return;
  if (mMirrorTerrain != nullptr) mMirrorTerrain->showAll();
  if (port::game_behaviour() != port::kBehaviourJapan) startSoundNoPosGated(18509);
  mRumblePoints[0] = {7170.0f, 3675.0f, -185.0f};
  mapevent::requestDemoCamera("rozere0_event0", nullptr);
}

// The base moves the real building and the mirrored terrain follows by the same amount, during
// step 0 only.
void TMapEventSinkRozere::raiseStep() {
  TMapEventSink::raiseStep();
  if (mCurrentStep == 0 && mMirrorTerrain != nullptr) mapevent::jointData(mMirrorTerrain).mTranslation[1] += mRiseSpeed;
}

bool TMapEventSinkRozere::update() { return TMapEventSink::update(); }

void TMapEventSinkRozere::finish() {
  // Remembered up front because the base finish() sets mCurrentStep to -1, and the goop flag is
  // cleared after it.
  const bool stepZero = mCurrentStep == 0;
  if (stepZero && mMirrorTerrain != nullptr) mapevent::jointData(mMirrorTerrain).mTranslation[1] = 0.0f;
  TMapEventSink::finish();
  if (stepZero) mapevent::setAllGoopLayerFlag(2, false);
}

// An object that is null or no map event counts as not finished, so a caller waiting on a wrong
// object goes on waiting.
bool mapEventFinishedAll(TNameRef* object) {
  const auto* event = dynamic_cast<TMapEvent*>(object);
  return event != nullptr && event->isFinishedAll();
}

// Does nothing for a null object or one that is no sink; startStep itself turns away a bad or
// finished step.
void mapEventSinkStartStep(TNameRef* object, std::int32_t step) {
  if (auto* sink = dynamic_cast<TMapEventSink*>(object)) sink->startStep(step);
}
