/*
 * Runs a large walking enemy that loses one level at a time: masked at 2, unmasked at 1, and
 * beatable at 0. Its hit parts follow the model's joints and pass water, strong and player hits to
 * the walker, whose receiveMessage judges them by level and by the joint last hit. The nerves at
 * the end form its state machine: they choose animations, open and close the vulnerable time, move
 * along the rail graph and drop the level. perform sets sCurrent before the model is calculated,
 * because the head callback finds its walker through that static.
 */
#include "Enemy/HinoKuri2.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Camera/CameraQuake.h"
#include "Enemy/Conductor.h"
#include "Enemy/MinorEnemy.h"
#include "Enemy/RailGraph.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/shadow/Markers.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"
#include "port/route.h"

namespace {

constexpr char kHinoKuri2Rail[] = "hinokuri";
constexpr char kHinoKuri2WaterPath[] = "/enemy/hinokuri2water.prm";
constexpr char kHinoKuri2BodyModel[] = "hinokuri2_model.bmd";
constexpr char kHinoKuri2MaskModel[] = "hinokuri2_mask_model.bmd";
constexpr char kHinoKuri2MaskLeft[] = "hinokuri2_mask_model_l.bmd";
constexpr char kHinoKuri2MaskRight[] = "hinokuri2_mask_model_r.bmd";
constexpr char kHinoKuri2MaskCrack[] = "hinokuri2_clack";
constexpr char kHinoKuri2Trace[] = "enemy3";
// ナメクリマネージャー, ハムクリマネージャー
constexpr char kHinoKuri2SlugManager[] = "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
constexpr char kHinoKuri2ChestnutManager[] =
    "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// ヒノクリ２ヒットオブジェクト
constexpr char kHinoKuri2PartName[] =
    "\x83\x71\x83\x6D\x83\x4E\x83\x8A\x82\x51\x83\x71\x83\x62\x83\x67\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67";
constexpr std::uint32_t kHinoKuri2ModelFlags = 0x10000000;
constexpr std::uint32_t kHinoKuri2MsgStomp = 0;
constexpr std::uint32_t kHinoKuri2MsgHipDrop = 1;
constexpr std::uint32_t kHinoKuri2MsgStrong = 3;
constexpr std::uint32_t kHinoKuri2MsgTouch = 14;
constexpr std::uint32_t kHinoKuri2MsgWater = 15;
constexpr std::uint32_t kHinoKuri2CoinKind = 0x2000000E;
constexpr std::int32_t kHinoKuri2MaskHitAnm = 15;
constexpr std::int32_t kHinoKuri2MaskHitsOff = 3;
constexpr std::int32_t kHinoKuri2CallPeriod = 600;
// Swelling per control step: growing the head from 1.0 to 1.3 takes 75 steps.
constexpr float kHinoKuri2HeadScaleStep = 0.004f;
constexpr float kHinoKuri2HeadPartDrop = 140.0f;
constexpr float kHinoKuri2QuakeStrength = 0.8f;
constexpr std::int32_t kHinoKuri2QuakeWalk = 3;
constexpr std::int32_t kHinoKuri2QuakeLand = 4;

// Sound animations by body animation index (null: none).
const char* const kHinoKuri2Sounds[HinoKuri2::kAnmCount] = {
    "/scene/hinokuri2/bas/hinokuri2_appear.bas",
    "/scene/hinokuri2/bas/hinokuri2_close.bas",
    "/scene/hinokuri2/bas/hinokuri2_c_open.bas",
    "/scene/hinokuri2/bas/hinokuri2_c_open_wait.bas",
    "/scene/hinokuri2/bas/hinokuri2_c_to_wait.bas",
    "/scene/hinokuri2/bas/hinokuri2_damage.bas",
    "/scene/hinokuri2/bas/hinokuri2_dive.bas",
    "/scene/hinokuri2/bas/hinokuri2_down.bas",
    nullptr,
    nullptr,
    nullptr,
    "/scene/hinokuri2/bas/hinokuri2_jidanda.bas",
    "/scene/hinokuri2/bas/hinokuri2_jump.bas",
    nullptr,
    "/scene/hinokuri2/bas/hinokuri2_landing.bas",
    nullptr,
    "/scene/hinokuri2/bas/hinokuri2_open.bas",
    nullptr,
    "/scene/hinokuri2/bas/hinokuri2_return.bas",
    "/scene/hinokuri2/bas/hinokuri2_squat.bas",
    nullptr,
    "/scene/hinokuri2/bas/hinokuri2_turn.bas",
    nullptr,
    nullptr,
    "/scene/hinokuri2/bas/hinokuri2_walk.bas",
    nullptr,
    "/scene/hinokuri2/bas/hinokuri2_walk_to_wait_l.bas",
    "/scene/hinokuri2/bas/hinokuri2_walk_to_wait_r.bas",
};

// The animation changes the calculator cross-fades: {from, to}.
constexpr std::int32_t kHinoKuri2Fades[][2] = {{22, 24}, {11, 24}, {22, 11}, {24, 22}, {24, 9}, {14, 24}};

// The cast is unchecked, so these nerves must run on a spine whose owner is a HinoKuri2.
HinoKuri2& hinoOf(TSpineBase* spine) { return *static_cast<HinoKuri2*>(spine->getOwner()); }

// Gives the same turn between -180 and 180, both ends allowed: 350 becomes -10, and 3700 is cut by
// fmod to 100 and then passes both loops unchanged.
float hinoWrap180(float d) {
  // A difference of any size (a damaged record's yaw) into one turn first, so the turns below are few.
  if (std::fabs(d) > 3600.0f) d = std::fmod(d, 360.0f);
  while (d > 180.0f) d -= 360.0f;
  while (d < -180.0f) d += 360.0f;
  return d;
}

float hinoClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Just kind 0 is cast to a joint animation. Anything else gives null, for which the calculator
// uses the model's rest pose.
Z3DAnimTransform* hinoJointAnim(Z3DAnimation* anim) {
  return anim != nullptr && anim->mKind == 0 ? static_cast<Z3DAnimTransform*>(anim) : nullptr;
}

// A positive angle turns the z axis toward the x axis: at 90 degrees (0, 0, 1) becomes (1, 0, 0).
void hinoMtxRotY(Mtx out, float degrees) {
  const float s = sinDegTable(degrees);
  const float c = cosDegTable(degrees);
  const Mtx r = {{c, 0.0f, s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-s, 0.0f, c, 0.0f}};
  MTXCopyMatrix(r, out);
}

void hinoMtxTrans(Mtx out, const Vec& t) {
  const Mtx m = {{1.0f, 0.0f, 0.0f, t.x}, {0.0f, 1.0f, 0.0f, t.y}, {0.0f, 0.0f, 1.0f, t.z}};
  MTXCopyMatrix(m, out);
}

// Joint 23 of the body during its joint calculation: the head leans, and at level 1 swells.
void hinoHeadCallback(Z3DNode* node, std::int32_t phase) {
  // The callback receives a node and a phase but no walker, so the owner comes from the static
  // that perform sets.
  HinoKuri2* owner = HinoKuri2::sCurrent;
  Z3DModelInstance* model = gZ3DSys.mCurrentModel;
  if (phase != 0 || owner == nullptr || model == nullptr || model->mJointMatrices == nullptr) return;
  const auto* joint = static_cast<Z3DJoint*>(node);
  Mtx turn;
  hinoMtxRotY(turn, owner->mHeadLean);
  Mtx& m = model->mJointMatrices[joint->mIndex];
  // The lean is multiplied on the right, so it turns the head about the joint's own y axis and
  // leaves the joint's position alone.
  MTXMultiplyMatrix(m, turn, m);
  if (owner->mLevel == 1) {
    const float s = owner->mHeadScale;
    // Scaling the 3x3 part alone keeps the translation column, so the head swells in place instead
    // of moving away from the neck.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] *= s;
  }
  // The running matrix of the calculation takes the lean as well, but not the swelling, which
  // stays in this joint's stored matrix.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, turn, gZ3DCalcState.mMatrix);
}

}  // namespace

// The walker whose perform ran last. The destructor clears it if it still points at the dying
// walker, so the callback and the calculator don't follow a stale pointer.
HinoKuri2* HinoKuri2::sCurrent = nullptr;

// ---- parameters ----------------------------------------------------------------------------------

HinoKuri2Params::HinoKuri2Params(const char* path) : TGenericEnemyParams(path, false) { load(); }

// ---- hit parts -----------------------------------------------------------------------------------

HinoKuri2HitPart::HinoKuri2HitPart(HinoKuri2* owner, std::int32_t joint)
    : HitActor(kHinoKuri2PartName), mOwner(owner), mJoint(joint) {}

bool HinoKuri2HitPart::isFoot() const { return mJoint == HinoKuri2::kJointFootL || mJoint == HinoKuri2::kJointFootR; }

// Moves the part to its joint in pass 0x1, then lets the feet strike what they overlap. The
// position has to be taken first, and a part whose owner is gone does nothing.
void HinoKuri2HitPart::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & 0x1u) == 0 || mOwner == nullptr) return;
  const TAnmModel* model = mOwner->mAnmModel;
  if (model == nullptr || model->mActive != 1) {
    // Without an active model there are no joint positions to read, so the part waits at the
    // walker's own position.
    mPosition = mOwner->mPosition;
  } else {
    mOwner->getJointPos(mJoint, &mPosition);
    if (mJoint == HinoKuri2::kJointHead) mPosition.y -= kHinoKuri2HeadPartDrop;
  }
  // The walk nerve turns mAttacking on and the squat nerve turns it off, so the feet do no harm
  // while the walker squats and shrinks.
  if (mOwner->mAttacking == 0 || !isFoot()) return;
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* other = mHitList[i];
    if (other == nullptr) continue;
    // These two kinds are struck just while the landing animation is current. The player is
    // touched by the feet in any animation as long as mAttacking is set.
    if ((other->mActorKind == 0x10000002u || other->mActorKind == 0x10000003u) &&
        mOwner->mCurAnim == HinoKuri2::kAnmLanding) {
      other->receiveMessage(this, kHinoKuri2MsgHipDrop);
    } else if (other->mActorKind == HinoKuri2::kPlayerKind) {
      sendPlayerMessage(this, kHinoKuri2MsgTouch);
    }
  }
}

bool HinoKuri2HitPart::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Feet refuse messages altogether; they deal hits but can't pass one on to the walker.
  if (mOwner == nullptr || sender == nullptr || isFoot()) return false;
  const bool water = sender->mActorKind == HinoKuri2::kWaterKind && message == kHinoKuri2MsgWater;
  const bool strong = sender->mActorKind == HinoKuri2::kStrongKind;
  // The player counts at the head part alone, so a stomp on the body part is turned away here.
  const bool player = mJoint == HinoKuri2::kJointHead && sender->mActorKind == HinoKuri2::kPlayerKind;
  if (!water && !strong && !player) return false;
  // Must be set before the call: the walker's receiveMessage has no joint argument and reads
  // mLastHitJoint to tell head from body.
  mOwner->mLastHitJoint = mJoint;
  return mOwner->receiveMessage(sender, message);
}

// ---- mask ----------------------------------------------------------------------------------------

void HinoKuri2Mask::flyOff() {
  // The flight is measured from mHeadMtx, which the walker stops refreshing once this state is
  // set, so the halves leave from the last place the mask was worn.
  mState = kFlying;
  mFrames = 0;
  mRightOffset = {0.0f, 0.0f, 0.0f};
  mLeftOffset = {0.0f, 0.0f, 0.0f};
  // The halves start with opposite z speeds and part from each other, while gravity builds up
  // their x speed from zero.
  mRightVelocity = {0.0f, 0.0f, -5.0f};
  mLeftVelocity = {0.0f, 0.0f, 5.0f};
}

// A worn mask follows the head as one model, a flying one moves its two halves, and in any other
// state nothing is done. Movement belongs to pass 0x2; the remaining passes are just handed to the
// models.
void HinoKuri2Mask::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mState == kWorn) {
    if (mModel == nullptr) return;
    if ((passFlags & 0x2u) != 0 && mModel->mModel != nullptr) {
      MTXCopyMatrix(mHeadMtx, mModel->mModel->mBaseMatrix);
      if (Z3DFramePlayer* crack = mModel->getAnmFrameCtrl(kAnmBtp)) {
        // The crack animation serves as a picture index: its frame is the number of hits taken, so
        // two hits show frame 2, and rate 0 keeps it from running on.
        crack->mFrame = static_cast<float>(mHits);
        crack->mRate = 0.0f;
      }
    }
    mModel->perform(passFlags, &context);
    return;
  }
  if (mState != kFlying) return;
  if ((passFlags & 0x2u) != 0) {
    // Tested before the step is made, so the halves move kFlightFrames + 1 times and the next 0x2
    // pass ends the flight.
    if (mFrames > kFlightFrames) {
      mState = kGone;
      if (mOwner != nullptr) mOwner->traceLine("mask-gone");
      return;
    }
    const float g = mOwner != nullptr && mOwner->getHinoParams() != nullptr ? mOwner->getHinoParams()->mSLGravityY.get() : 0.4f;
    // The halves fall along their x axis: the head matrix's, which lies on its side.
    mRightVelocity.x -= g;
    mLeftVelocity.x -= g;
    // The speed is changed before it is added. With a pull of 0.4, three steps give x speeds of
    // -0.4, -0.8 and -1.2, an x offset of -2.4 and a z offset of -15 on the right half.
    mRightOffset = vec3Add(mRightOffset, mRightVelocity);
    mLeftOffset = vec3Add(mLeftOffset, mLeftVelocity);
    ++mFrames;
    Mtx t, r;
    // Left: the offset in world axes, spinning one way.
    hinoMtxTrans(t, mLeftOffset);
    MTXMultiplyMatrix(t, mHeadMtx, mLeftMtx);
    // The spin is one degree a step: at step 10 the left half stands at 350 degrees and the right
    // one at 10.
    hinoMtxRotY(r, 360.0f - static_cast<float>(mFrames));
    MTXMultiplyMatrix(mLeftMtx, r, mLeftMtx);
    // Right: the offset in the head's axes, spinning the other way.
    hinoMtxTrans(t, mRightOffset);
    MTXMultiplyMatrix(mHeadMtx, t, mRightMtx);
    hinoMtxRotY(r, static_cast<float>(mFrames));
    MTXMultiplyMatrix(mRightMtx, r, mRightMtx);
    if (mLeft != nullptr && mLeft->mModel != nullptr) MTXCopyMatrix(mLeftMtx, mLeft->mModel->mBaseMatrix);
    if (mRight != nullptr && mRight->mModel != nullptr) MTXCopyMatrix(mRightMtx, mRight->mModel->mBaseMatrix);
  }
  // A blinked-out half loses pass 0x200 but still gets the others, so its model goes on being
  // updated.
  const std::uint32_t passes = halvesBlinkedOut() ? (passFlags & ~0x200u) : passFlags;
  if (mLeft != nullptr) mLeft->perform(passes, &context);
  if (mRight != nullptr) mRight->perform(passes, &context);
}

// ---- calculator ----------------------------------------------------------------------------------

HinoKuri2MtxCalc::HinoKuri2MtxCalc()
    : TFootIKMtxCalc(5, 6, HinoKuri2::kJointFootL, 12, 13, HinoKuri2::kJointFootR, 15.0f) {}

// Changes the animation the joints are read from. With a fade, the old one stays as the source at
// weight 1, and calcJoint lowers the weight until the new pose stands alone.
void HinoKuri2MtxCalc::select(Z3DAnimTransform* anim, bool crossFade) {
  if (crossFade) {
    if (anim != mAnim) {
      mPrevAnm = mAnim;
      // The old pose is frozen at the frame it had at the change; calcJoint writes this frame back
      // before reading that animation.
      mPrevFrame = mAnim != nullptr ? mAnim->mFrame : 0.0f;
    }
    mWeight = 1.0f;
  }
  mAnim = anim;
}

// Works out one joint's matrix: picks the rest pose, one of the two animations or a blend of both,
// then lets the foot solver act on the result.
void HinoKuri2MtxCalc::calcJoint(std::uint16_t joint) {
  gZ3DSys.mCurrentMatrixCalc = this;
  const Z3DModelInstance* model = gZ3DSys.mCurrentModel;
  // mOwner is set by the walker's constructor; the static is the fallback for a calculator without
  // one.
  const HinoKuri2* owner = mOwner != nullptr ? mOwner : HinoKuri2::sCurrent;
  const Z3DTransformInfo& rest = model->mModel->mJoints[joint]->mTransform;
  Z3DTransformInfo t;
  const auto poseOf = [&rest, joint](const Z3DAnimTransform* anim, Z3DTransformInfo& out) {
    // An animation may cover fewer joints than the model has. Joints beyond its count keep the
    // rest pose instead of reading past its data.
    if (anim != nullptr && joint < anim->mJointCount) {
      anim->getTransform(joint, out);
    } else {
      out = rest;
    }
  };
  if (mPrevAnm != nullptr) mPrevAnm->mFrame = mPrevFrame;
  // At level 2 the body and neck take the new animation's pose at once, even during a fade, and
  // their scale is forced to 1. The mask copies the neck's matrix, so a scale there would reach
  // the mask too.
  if (owner != nullptr && owner->mLevel == 2 &&
      (joint == HinoKuri2::kJointBody || joint == HinoKuri2::kJointNeck)) {
    poseOf(mAnim, t);
    t.mScale[0] = t.mScale[1] = t.mScale[2] = 1.0f;
    calcStyle(joint, t);
  } else if (mAnim == nullptr) {
    calcStyle(joint, rest);
  } else if (mWeight == 0.0f || mPrevAnm == nullptr) {
    poseOf(mAnim, t);
    // Weight 0 means the fade is over, and a missing previous animation means there was none; both
    // use the current pose alone.
    calcStyle(joint, t);
  } else if (mWeight == 1.0f) {
    poseOf(mPrevAnm, t);
    // Weight 1 is wholly the old pose, so the blend would add nothing.
    calcStyle(joint, t);
  } else {
    // The library's blend of two poses, in the style of this model.
    mBlend.mStyleFlag = (model->mModel->mFlags & 0xFu) == 0 ? 1 : 0;
    mBlend.mTargetAnm = mAnim;
    mBlend.mSourceAnm = mPrevAnm;
    mBlend.mWeight = mWeight;
    mBlend.calcJoint(joint);
    // The blend runs its own joint calculation, so this calculator claims the current slot again
    // before the feet are solved.
    gZ3DSys.mCurrentMatrixCalc = this;
  }
  solveFeetAt(joint);
  // Lowered when joint 0 passes, so the fade advances once per skeleton and not once per joint.
  // The clamp lands it on exactly 0, which the equality test above depends on.
  if (joint == 0) mWeight = hinoClamp(mWeight - kFadeStep, 0.0f, 1.0f);
}

// ---- the walker ----------------------------------------------------------------------------------

HinoKuri2::HinoKuri2(const char* name) : TGenericEnemy(name) {
  // This order decides each part's place in mHitParts. init and control pick parts by the kPart
  // indices, so the two orders must agree.
  const std::int32_t joints[kPartCount] = {kJointHead, kJointBody, kJointFootL, kJointFootR};
  for (std::int32_t i = 0; i < kPartCount; ++i) mHitParts[i] = new (std::nothrow) HinoKuri2HitPart(this, joints[i]);
  mWaterParams = new (std::nothrow) TWaterEmitParams(kHinoKuri2WaterPath);
  mLegCalc.mOwner = this;
  mMask.mOwner = this;
}

HinoKuri2::~HinoKuri2() {
  if (sCurrent == this) sCurrent = nullptr;
  // The parts may stand in the scene's enemy group: they are the stage's, like the group.
  for (HinoKuri2HitPart*& part : mHitParts) {
    // A part left in the scene's group can still be performed or hit. With a null owner its
    // methods return at once instead of reaching the dead walker.
    if (part != nullptr) part->mOwner = nullptr;
    if (!mPartsJoined) delete part;
    part = nullptr;
  }
  delete mWaterParams;
}

// init, control and perform use the hit parts without null checks, so a walker that failed to
// allocate one must not count as whole.
bool HinoKuri2::isWhole() const {
  if (!TGenericEnemy::isWhole()) return false;
  for (const HinoKuri2HitPart* part : mHitParts)
    if (part == nullptr) return false;
  return true;
}

// Only its own manager loads the walker's block.
HinoKuri2Params* HinoKuri2::getHinoParams() const {
  // The block is cast to this enemy's type, which holds just for the type its own manager creates.
  // With another manager the result is null, and callers need a fallback value.
  return dynamic_cast<const HinoKuri2Manager*>(getEnemyManager()) != nullptr ? static_cast<HinoKuri2Params*>(getParams())
                                                                            : nullptr;
}

// Reads mLevel, so after a level change it must be called once setLevel has run. Without a
// parameter block the walker has one hit point.
std::uint8_t HinoKuri2::levelHitPoints() const {
  const HinoKuri2Params* p = getHinoParams();
  if (p == nullptr) return 1;
  return mLevel == 0 ? p->mSLHitPointMaxLv0.get() : (mLevel == 1 ? p->mSLHitPointMaxLv1.get() : p->mSLHitPointMaxLv2.get());
}

float HinoKuri2::levelWalkSpeed() const {
  const HinoKuri2Params* p = getHinoParams();
  // Without parameters the present speed is kept, so setLevel then changes nothing here.
  if (p == nullptr) return mMoveSpeed;
  return mLevel == 0 ? p->mSLMarchSpeedLv0.get() : (mLevel == 1 ? p->mSLMarchSpeedLv1.get() : p->mSLMarchSpeedLv2.get());
}

float HinoKuri2::levelTurnSpeed() const {
  const HinoKuri2Params* p = getHinoParams();
  if (p == nullptr) return mTurnSpeed;
  return mLevel == 0 ? p->mSLTurnSpeedLv0.get() : (mLevel == 1 ? p->mSLTurnSpeedLv1.get() : p->mSLTurnSpeedLv2.get());
}

std::int32_t HinoKuri2::randomReadyTime() const {
  const HinoKuri2Params* p = getHinoParams();
  const std::int32_t lo = p != nullptr ? p->mSLPolIntervalMin.get() : 2000;
  const std::int32_t hi = p != nullptr ? p->mSLPolIntervalMax.get() : 3000;
  // Spreads the wait evenly from the lower bound upward and drops the fraction: with 2000 and
  // 3000, a random 0.25 gives 2250.
  return lo + static_cast<std::int32_t>(static_cast<float>(hi - lo) * gameRandUnit());
}

// Forgets the node the walker came from before the next one is chosen, so the choice starts afresh
// after a break in the walk.
void HinoKuri2::restartRail() {
  mTracer->mPrevious = -1;
  goToNextGraphNode();
}

// Switches the walker to a level and refreshes what depends on it: speeds, body scale and rail.
// Hit points are left alone, so callers that want the new level's full count set them afterwards.
void HinoKuri2::setLevel(std::int32_t level) {
  const std::int32_t before = mLevel;
  // Clamped to 0 to 2, so a manager index of 5 means level 2. It must be stored before the speeds
  // are fetched, since those getters read mLevel.
  mLevel = level < 0 ? 0 : (level > 2 ? 2 : level);
  mMoveSpeed = levelWalkSpeed();
  mTurnSpeed = levelTurnSpeed();
  if (const HinoKuri2Params* p = getHinoParams()) mBodyScale = p->mSLBodyScale.get();
  if (gConductor != nullptr) mTracer->setGraph(gConductor->getGraphByName(kHinoKuri2Rail));
  restartRail();
  if (before != mLevel) {
    traceLine("level");
  }
}

// The flag means "no check", so switching checks on clears it. The walker's own body and its parts
// are set apart because reset leaves the body off and takes hits through the parts.
void HinoKuri2::setHitChecks(bool body, bool parts) {
  if (body) {
    mHitFlags &= ~kHitNoCheck;
  } else {
    mHitFlags |= kHitNoCheck;
  }
  for (HinoKuri2HitPart* part : mHitParts) {
    if (part == nullptr) continue;
    if (parts) {
      part->mHitFlags &= ~kHitNoCheck;
    } else {
      part->mHitFlags |= kHitNoCheck;
    }
  }
}

void HinoKuri2::traceLine(const char* what) const {
  // Leaves before the name is turned into hex, so a switched-off trace costs just this test.
  if (!port::trace_family_on(kHinoKuri2Trace)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kHinoKuri2Trace, "%s %s at %.3f %.3f %.3f level %d hp %d", what, hex, mPosition.x, mPosition.y,
                     mPosition.z, static_cast<int>(mLevel), static_cast<int>(mHitPoints));
}

void HinoKuri2::traceNerve(const char* nerve) const {
  if (!port::trace_family_on(kHinoKuri2Trace)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kHinoKuri2Trace, "nerve %s %s at %.3f %.3f %.3f level %d hp %d", hex, nerve, mPosition.x,
                     mPosition.y, mPosition.z, static_cast<int>(mLevel), static_cast<int>(mHitPoints));
}

// Builds the models, starts the state machine, sizes the hit parts and picks the level. The order
// matters: reset runs before the level is known, so hit points are set again at the end.
void HinoKuri2::init(TActorManagerBase* manager) {
  if (mModelKeeper == nullptr && manager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, 4);
  // The models are made once; a second init finds mAnmModel set and keeps them.
  if (mModelKeeper != nullptr && mAnmModel == nullptr) {
    mAnmModel = mModelKeeper->create(kHinoKuri2BodyModel, 0);
    mMask.mModel = mModelKeeper->create(kHinoKuri2MaskModel, 0);
    mMask.mLeft = mModelKeeper->create(kHinoKuri2MaskLeft, 0);
    mMask.mRight = mModelKeeper->create(kHinoKuri2MaskRight, 0);
    if (mMask.mModel != nullptr) mMask.mModel->setBtp(kHinoKuri2MaskCrack);
  }
  TGenericEnemy::init(manager);
  if (gConductor != nullptr) mTracer->setGraph(gConductor->getGraphByName(kHinoKuri2Rail));
  mSpine->initNerve(HinoKuri2NerveAppear::get());
  reset();
  const HinoKuri2Params* p = getHinoParams();
  if (p != nullptr) mGravity = p->mSLGravityY.get();
  createAnmSound();

  setupHit(kActorKind, 5, 0, mBodyRadius, mBodyHeight, mBodyRadius, mBodyHeight);
  // Joining twice would put the same parts in the group twice. The flag also tells the destructor
  // that it no longer owns them.
  if (!mPartsJoined) {
    // Head first, then the body and the feet 16 and 9.
    if (TViewObjPtrListT* group = findSceneEnemyGroup()) {
      for (std::int32_t i : {kPartHead, kPartBody, kPartFoot16, kPartFoot9}) group->append(mHitParts[i]);
      mPartsJoined = true;
    }
  }
  // Starting sizes for head and body; control recomputes their damage sizes as the head swells.
  // The feet keep their fixed 70 by 120.
  const float scale = p != nullptr ? p->mSLBodyScale.get() : 1.0f;
  const float headR = (p != nullptr ? p->mSLHeadHitR.get() : 50.0f) * scale * mHeadScale;
  const float headH = (p != nullptr ? p->mSLHeadHitH.get() : 20.0f) * scale * mHeadScale;
  mHitParts[kPartHead]->setupHit(kActorKind, 5, 0x41000000u, headR, headH, headR, headH);
  mHitParts[kPartBody]->setupHit(kActorKind, 5, 0xC1000000u, headR, headH, headR, headH);
  mHitParts[kPartFoot9]->setupHit(kActorKind, 5, 0x90000000u, 70.0f, 120.0f, 70.0f, 120.0f);
  mHitParts[kPartFoot16]->setupHit(kActorKind, 5, 0x90000000u, 70.0f, 120.0f, 70.0f, 120.0f);
  // Follows the setupHit calls because the bounding radius is worked out from the sizes they set.
  for (HinoKuri2HitPart* part : mHitParts) part->calcBoundRadius();
  setHitChecks(false, true);
  if (mAnmModel != nullptr) mAnmModel->setJointCallback(kJointNeck, hinoHeadCallback);

  const std::uint8_t area = gApplication.mCurArea;
  const std::uint8_t scenario = gApplication.mCurScenario;
  std::int32_t level;
  // Areas 0 and 1 put on the mask in one scenario each, 7 and 4, and start at level 1 in the
  // others. Elsewhere the level comes from the walker's index in its manager.
  if (area == 0) {
    level = scenario == 7 ? 2 : 1;
  } else if (area == 1) {
    level = scenario == 4 ? 2 : 1;
  } else {
    level = mManagerIndex;
  }
  setLevel(level);
  // Follows setLevel, which loads mBodyScale from the parameters.
  mScale = {mBodyScale, mBodyScale, mBodyScale};
  mHitPoints = levelHitPoints();
  if (mAnmModel != nullptr && mAnmModel->mBck != nullptr) {
    mAnmModel->mBck->setCalcMode(3);
    // Hands the body's joint calculation to mLegCalc; without this the fades chosen in
    // setAnimation and the foot solving would have no effect.
    mAnmModel->mBck->mCustomCalc = &mLegCalc;
  }
}

void HinoKuri2::reset() {
  TGenericEnemy::reset();
  mLiveFlag |= LIVE_NO_SHADOW;
  // A fresh random wait before the walker may stop to open or stamp.
  mReadyTimer = randomReadyTime();
  mHitPoints = levelHitPoints();
  setHitChecks(false, true);
  mMaskHits = 0;
}

void HinoKuri2::kill() {
  setHitChecks(false, false);
  TLiveActor::kill();
  traceLine("killed");
}

// A missing model counts as a finished animation, so nerves that wait for the end aren't held up
// by it.
bool HinoKuri2::willAnmEnd() const { return mAnmModel == nullptr || mAnmModel->willAnmEnd(kAnmBck, nullptr); }

// Both must hold: the end of some other animation doesn't advance a nerve waiting for this one.
bool HinoKuri2::anmEnds(std::int32_t anm) const { return mCurAnim == anm && willAnmEnd(); }

float HinoKuri2::bckFrame() const {
  const Z3DFramePlayer* f = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  return f != nullptr ? f->mFrame : 0.0f;
}

bool HinoKuri2::bckPasses(float frame) const { return mAnmModel != nullptr && mAnmModel->bckPassedFrame(frame); }

// Starts an animation together with its fade, sound and speed. Asking for the one already playing
// doesn't restart it, but the sound and rate are set again; a negative index is ignored.
void HinoKuri2::setAnimation(std::int32_t anm) {
  if (anm < 0) return;
  if (mAnmModel != nullptr && mAnmModel->mBck != nullptr) {
    const std::int32_t playing = mAnmModel->getCurAnmIndex(kAnmBck);
    if (anm != playing) {
      bool fade = false;
      // The pairs have a direction: 11 to 24 fades, while 24 to 11 isn't listed and switches at
      // once.
      for (const auto& pair : kHinoKuri2Fades) fade = fade || (pair[0] == playing && pair[1] == anm);
      mAnmModel->setBckByIndex(anm);
      // Must follow setBckByIndex, since mBck->mAnim is the new animation only after that call.
      mLegCalc.select(hinoJointAnim(mAnmModel->mBck->mAnim), fade);
    }
  }
  mCurAnim = anm;
  if (mAnmSound != nullptr) setAnmSound(anm < kAnmCount ? kHinoKuri2Sounds[anm] : nullptr);
  const HinoKuri2Params* p = getHinoParams();
  const bool walking = anm == 23 || anm == kAnmWalk || anm == kAnmWalkToWaitL || anm == kAnmWalkToWaitR;
  // The parameter speeds up or slows down the walking animations at level 0; the rest play at rate
  // 1.
  const float rate = mLevel == 0 && walking && p != nullptr ? p->mSLWalkSpeedRateLv0.get() : 1.0f;
  if (mAnmModel != nullptr) mAnmModel->setAnmRate(rate, kAnmBck);
}

bool HinoKuri2::playerWithin(float radius) const {
  // Compares squares, and uses the distance that control refreshed before running the nerves.
  // Without a player it is false.
  return currentPlayerPosition() != nullptr && mDistToRuvio * mDistToRuvio < radius * radius;
}

void HinoKuri2::quakeWithin(std::int32_t n, float radius) const {
  if (gpQuakeSet != nullptr && playerWithin(radius)) gpQuakeSet->start(n, kHinoKuri2QuakeStrength);
}

void HinoKuri2::emitWaterGush() {
  TModelWaterManager* water = TModelWaterManager::current();
  if (mWaterParams == nullptr || water == nullptr) return;
  Vec at = mPosition;
  // At level 0 the water rises from a set height above the walker's position; at higher levels it
  // comes from the head joint.
  if (mLevel == 0) {
    const HinoKuri2Params* p = getHinoParams();
    at.y += p != nullptr ? p->mSLWaterEmitPos.get() : 1000.0f;
  } else {
    getJointPos(kJointHead, &at);
  }
  // The emitter takes its place from the parameters, so the position is written into them just
  // before emitting.
  mWaterParams->mPos.set(TParamVec{at.x, at.y, at.z});
  water->emitWater(*mWaterParams);
  traceLine("gush");
}

// One step of the living walker. Timers, rail, hit sizes and player distance are brought up to
// date before the base control runs the nerves; the head's lean comes after, because it needs the
// turn just made.
void HinoKuri2::control() {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  const HinoKuri2Params* p = getHinoParams();
  if (mReadyTimer > 0) --mReadyTimer;
  if (mLevel == 1 && p != nullptr) {
    const float most = static_cast<float>(p->mSLHitPointMaxLv1.get());
    // Grows with the share of hit points lost: with a full-damage scale of 1.5, a maximum of 10
    // and 4 left, it is 0.5 * 6 / 10 + 1 = 1.3. A maximum of 0 skips the division and gives 1.
    const float target =
        most > 0.0f ? (p->mSLDamageHeadScale.get() - 1.0f) * (most - static_cast<float>(mHitPoints)) / most + 1.0f : 1.0f;
    mHeadScale = approachF32(mHeadScale, target, kHinoKuri2HeadScaleStep, kHinoKuri2HeadScaleStep);
  } else {
    mHeadScale = 1.0f;
  }
  const TRuvDirector* director = TRuvDirector::current();
  // The beat comes from the director's step count rather than a timer of the walker's own, so
  // walkers sharing a stage call on the same step, step 0 included.
  if (director != nullptr && director->mCalcSteps % kHinoKuri2CallPeriod == 0 && gConductor != nullptr) {
    const char* manager = gameRandUnit() > 0.5f ? kHinoKuri2SlugManager : kHinoKuri2ChestnutManager;
    Vec at = mPosition;
    if (mAnmModel == nullptr || mAnmModel->mActive != 1) {
      at.y += 100.0f;
    } else {
      getJointPos(20, &at);
    }
    mCalls += gConductor->makeEnemiesAppear(at, manager, 1, 0);
  }
  followWaypoints();

  // The head's swelling enters both the head and body sizes, so the targets grow with what is
  // shown.
  const float scale = mBodyScale * mHeadScale;
  if (p != nullptr) {
    HinoKuri2HitPart& head = *mHitParts[kPartHead];
    head.mDamageRadius = p->mSLHeadHitR.get() * scale;
    head.mDamageHeight = p->mSLHeadHitH.get() * scale;
    HinoKuri2HitPart& body = *mHitParts[kPartBody];
    body.mDamageRadius = (mLevel == 0 ? p->mSLBodyHitR0.get() : p->mSLBodyHitR.get()) * scale;
    body.mDamageHeight = (mLevel == 0 ? p->mSLBodyHitH0.get() : p->mSLBodyHitH.get()) * scale;
    head.calcBoundRadius();
    body.calcBoundRadius();
  }
  // Must come before the base control: the nerves' quake and stamp tests read this distance.
  updateDistToRuvio();
  // The nerves, the ground and the frame's move and turn.
  TLiveActor::control();

  // The wrap turns a step from 359 to 2 degrees into 3 instead of -357, and the clamp stops a
  // sudden change of yaw from throwing the head over.
  const float turned = hinoClamp(hinoWrap180(mRotation.y - mLastYaw), -30.0f, 30.0f);
  mLastYaw = mRotation.y;
  const float bank = p != nullptr ? p->mSLBankProp.get() : 0.5f;
  const float limit = p != nullptr ? p->mSLBankLimit.get() : 10.0f;
  // The lean goes against the turn: turning 4 degrees with a factor of 0.5 moves it by -2, and the
  // next line brings it back to -1.9. With no turning it settles at 0.
  mHeadLean = hinoClamp(hinoWrap180(mHeadLean - turned * bank), -limit, limit);
  mHeadLean = approachF32(mHeadLean, 0.0f, 0.1f, 0.1f);
  if (mHitCooldown > 0) --mHitCooldown;
}

// Runs a pass for the parts, the model and the mask, in that order. The mask comes after the base
// perform so that it copies the neck matrix the model has just produced.
void HinoKuri2::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Must be first: the joint callback fires while the model is calculated and reads this pointer.
  sCurrent = this;
  for (HinoKuri2HitPart* part : mHitParts) part->perform(passFlags, context);
  if ((passFlags & 0x200u) != 0 && mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    Z3DModelResource* resource = mAnmModel->mModel->mModel;
    // Shapes 2 to 4 differ by level: bit 0 of their flags is cleared at level 1 and set at the
    // others. The flags lie in the model resource, not the instance, so they are written again in
    // each 0x200 pass.
    for (std::uint16_t s = 2; resource != nullptr && s <= 4 && s < resource->mShapeCount; ++s) {
      Z3DShape* shape = resource->mShapes[s];
      if (shape == nullptr) continue;
      if (mLevel == 1) {
        shape->mFlags &= ~1u;
      } else {
        shape->mFlags |= 1u;
      }
    }
  }
  TGenericEnemy::perform(passFlags, context);
  // When the mask breaks, the level is already 1, so the test for flying is what keeps the halves
  // moving and drawn.
  if ((mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN)) == 0 && (mLevel == 2 || mMask.mState == HinoKuri2Mask::kFlying)) {
    // While the halves fly, mHeadMtx stays as it was; copying the neck again would drag them along
    // with the walking head.
    if ((passFlags & 0x2u) != 0 && mMask.mState != HinoKuri2Mask::kFlying && mAnmModel != nullptr &&
        mAnmModel->mModel != nullptr && mAnmModel->mModel->mModel != nullptr &&
        kJointNeck < mAnmModel->mModel->mModel->mJointCount && mAnmModel->mModel->mJointMatrices != nullptr) {
      MTXCopyMatrix(mAnmModel->mModel->mJointMatrices[kJointNeck], mMask.mHeadMtx);
    }
    mMask.perform(passFlags, context);
  }
  if ((passFlags & 0x4u) != 0 && (mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN)) == 0 && gQuestionManager != nullptr)
    gQuestionManager->request(mPosition, mShadowRadius);
}

// Decides what a hit does at the present level, using the joint the hit part recorded just before.
// During the cooldown after a mask hit nothing gets through.
bool HinoKuri2::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (mHitCooldown > 0 || sender == nullptr) return false;
  const bool water = sender->mActorKind == kWaterKind && message == kHinoKuri2MsgWater;
  const bool stomp = sender->mActorKind == kPlayerKind && message == kHinoKuri2MsgStomp;
  const bool strong = sender->mActorKind == kStrongKind;
  const bool head = mLastHitJoint == kJointHead;
  const bool body = mLastHitJoint == kJointBody;
  const TNerveBase* current = mSpine->getCurrentNerve();
  switch (mLevel) {
    case 0:
      // At level 0 the body takes water and stomps without effect; the head is what counts.
      if (body && (water || stomp)) return true;
      if (head && water) {
        traceLine("hit-water-head");
        // Freeze is pushed on top of the running nerve, which remains beneath it. The test keeps
        // further drops from stacking one freeze on another.
        if (current != HinoKuri2NerveFreeze::get()) mSpine->pushNerve(HinoKuri2NerveFreeze::get());
        return false;
      }
      if (head && stomp) {
        traceLine("hit-stomp-head");
        mHitPoints = 0;
        if (current != HinoKuri2NerveDefeat::get()) {
          // Cleared first, so nothing that was waiting on the stack can resume after the defeat.
          mSpine->clearStack();
          mSpine->setNerve(HinoKuri2NerveDefeat::get());
        }
      }
      return false;
    case 1: {
      if (body && water) return true;
      // At level 1 the head can be hurt just while the open or damage nerve has set mVulnerable.
      if (mVulnerable == 0) return false;
      if (head && water) {
        const std::int32_t drop = getDropIndex(sender);
        // A sender that isn't a known drop has index -1 and deals 0, so it is accepted without
        // harm.
        const std::int32_t d = drop >= 0 ? TModelWaterManager::current()->mAttack[drop] : 0;
        if (d <= 0) return true;
        // Worked out in a signed integer because the stored count is unsigned 8-bit: 2 points
        // minus 3 gives -1 and is stored as 0 instead of wrapping to 255.
        const std::int32_t left = static_cast<std::int32_t>(mHitPoints) - d;
        mHitPoints = static_cast<std::uint8_t>(left > 0 ? left : 0);
        ++mHitCount;
        traceLine("hit-water-head");
        // The damage nerve reads the count and carries the chain on: one that merely froze the
        // walker without keeping the interrupted nerve would leave the machine with nothing to run.
        if (current != HinoKuri2NerveDamage::get()) mSpine->setNerve(HinoKuri2NerveDamage::get());
        return true;
      }
      if (head && strong) {
        traceLine("hit-strong-head");
        mHitPoints = 0;
        if (current != HinoKuri2NerveDamage::get()) mSpine->setNerve(HinoKuri2NerveDamage::get());
        return true;
      }
      return water || strong;
    }
    default: {
      bool strongWater = false;
      if (water) {
        const std::int32_t drop = getDropIndex(sender);
        // Weak drops don't hurt the mask: the drop's attack must be at least 2.
        strongWater = drop >= 0 && TModelWaterManager::current()->mAttack[drop] >= 2;
      }
      if (body && (strongWater || strong)) {
        // Two counters: mMaskHits decides when the mask breaks, while the mask's own mHits picks
        // the crack frame shown.
        ++mMaskHits;
        ++mMask.mHits;
        const HinoKuri2Params* p = getHinoParams();
        // Without this pause a stream of drops would use up the three hits within a few frames.
        mHitCooldown = p != nullptr ? p->mSLInvincibleTimer.get() : 300;
        traceLine(strong ? "hit-strong-mask" : "hit-water-mask");
        if (mMaskHits >= kHinoKuri2MaskHitsOff) {
          mMaskHits = 0;
          // The level has to fall before the hit points are fetched, so that the walker gets level
          // 1's count.
          setLevel(1);
          mMask.flyOff();
          mHitPoints = levelHitPoints();
          traceLine("mask-off");
        } else if (strong && mMask.mModel != nullptr) {
          mMask.mModel->setBckByIndex(kHinoKuri2MaskHitAnm);
        }
        return true;
      }
      return water || strong;
    }
  }
}

// ---- manager -------------------------------------------------------------------------------------

HinoKuri2Manager::HinoKuri2Manager(const char* name) : EnemyManager(name) {}

HinoKuri2Manager::~HinoKuri2Manager() { resetParams(); }

void HinoKuri2Manager::load(ZSPInputStream& stream) {
  // Made before the base load and just once. getHinoParams casts this manager's block to
  // HinoKuri2Params, so it must be of that type.
  if (mParams == nullptr) mParams = new (std::nothrow) HinoKuri2Params();
  EnemyManager::load(stream);
}

void HinoKuri2Manager::makeModelDataList() {
  // The row with a null name ends the table, so new models go above it.
  static const ModelRow kModels[] = {{kHinoKuri2BodyModel, kHinoKuri2ModelFlags, 0},
                                     {kHinoKuri2MaskModel, kHinoKuri2ModelFlags, 0},
                                     {kHinoKuri2MaskLeft, kHinoKuri2ModelFlags, 0},
                                     {kHinoKuri2MaskRight, kHinoKuri2ModelFlags, 0},
                                     {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* HinoKuri2Manager::createEnemy() { return makeWhole<HinoKuri2>(HinoKuri2::kDefaultName); }

// ---- nerves --------------------------------------------------------------------------------------

bool HinoKuri2NerveAppear::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("appear");
    e.setAnimation(HinoKuri2::kAnmAppear);
  }
  // A nerve returns false to run again next step and true when it is done, having queued what
  // follows.
  if (!e.anmEnds(HinoKuri2::kAnmAppear)) return false;
  e.goToFreeRandomNextGraphNode();
  spine->pushNerveAfter(HinoKuri2NerveWalk::get());
  return true;
}

bool HinoKuri2NerveWalk::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  const std::int32_t step = spine->getStep();
  // Set on each step, so the feet strike again after a squat had switched them off.
  e.mAttacking = 1;
  if (step == 0) {
    e.traceNerve("walk");
    e.setAnimation(HinoKuri2::kAnmWalk);
  }
  if (e.isNearCurPathNode()) {
    // A negative result means no branch here, so the walk just goes on to another free node.
    if (e.goToBranchGraphNode() < 0) {
      e.goToFreeRandomNextGraphNode();
      spine->pushNerveAfter(HinoKuri2NerveWalk::get());
    } else {
      // Queued in reverse: the turn runs first, then the jump, and the walk at the bottom takes
      // over once the landing ends.
      spine->pushNerveAfter(HinoKuri2NerveWalk::get());
      spine->pushNerveAfter(HinoKuri2NerveJumpStart::get());
      spine->pushNerveAfter(HinoKuri2NerveTurn::get());
    }
    return true;
  }
  if (gApplication.mCurScenario > 1 && e.mReadyTimer < 1) {
    // Level 0 has no opening or stamping, so it draws a new wait and walks on.
    if (e.mLevel != 0) {
      spine->pushNerveAfter(HinoKuri2NerveReady::get());
      return true;
    }
    e.mReadyTimer = e.randomReadyTime();
  }
  if (e.mCurAnim == HinoKuri2::kAnmWalk) e.walkToTarget(e.mMoveSpeed, e.mTurnSpeed, 0.0f);
  if (e.mLevel != 0 && (e.mLiveFlag & 0x84u) == 0 && (e.bckPasses(85.0f) || e.bckPasses(36.0f))) {
    const HinoKuri2Params* p = e.getHinoParams();
    e.quakeWithin(kHinoKuri2QuakeWalk, p != nullptr ? p->mSLWalkShake.get() : 4000.0f);
  }
  return false;
}

bool HinoKuri2NerveTurn::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  const Vec target = e.getWalkTargetPos();
  // Yaw 0 faces along z: a target straight along +x gives 90 degrees.
  const float want = std::atan2(target.x - e.mPosition.x, target.z - e.mPosition.z) * 57.29578f;
  const float diff = hinoWrap180(want - e.mRotation.y);
  if (spine->getStep() == 0) {
    e.traceNerve("turn");
    // Turns of up to 15 degrees are made without the turning animation.
    if (std::fabs(diff) > 15.0f && e.mCurAnim != HinoKuri2::kAnmTurn) e.setAnimation(HinoKuri2::kAnmTurn);
  }
  const float change = hinoClamp(diff, -e.mTurnSpeed, e.mTurnSpeed);
  e.mRotation.y = wrapDegrees360(e.mRotation.y + change);
  // Ends once the step needed is under half the turn speed. At speed 2 and 4.5 degrees to go, the
  // steps are 2, 2 and 0.5, and the last one finishes it.
  return std::fabs(change) < 0.5f * e.mTurnSpeed;
}

bool HinoKuri2NerveJumpStart::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("jump-start");
    e.setAnimation(HinoKuri2::kAnmJumpStart);
  }
  if (!e.willAnmEnd()) return false;
  // The node's second value (B x 0.01) is the jump's upward speed.
  float up = 0.0f;
  const TRailGraph* graph = e.mTracer->mGraph;
  // The bounds test covers a tracer with no current node; the upward speed then stays 0. A value
  // of 2000 gives a speed of 20.
  if (graph != nullptr && e.mTracer->mCurrent >= 0 && e.mTracer->mCurrent < graph->getNodeCount())
    up = static_cast<float>(graph->getNode(e.mTracer->mCurrent).mNode->mValueB) * 0.01f;
  const Vec t = e.getWalkTargetPos();
  const float to[3] = {t.x, t.y, t.z};
  const float from[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
  float v[3];
  calcJumpVelocity(to, from, up, e.getGravity(), TLiveActor::kMaxFallSpeed, v);
  e.mVelocity = {v[0], v[1], v[2]};
  // Must be set with the velocity, because the jump nerve takes the clearing of this flag as the
  // landing.
  e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  spine->pushNerveAfter(HinoKuri2NerveJump::get());
  return true;
}

bool HinoKuri2NerveJump::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.traceNerve("jump");
    e.setAnimation(HinoKuri2::kAnmJump);
  }
  if (e.willAnmEnd() && e.mCurAnim != HinoKuri2::kAnmJumpLoop) e.setAnimation(HinoKuri2::kAnmJumpLoop);
  const Vec t = e.getWalkTargetPos();
  const Vec d = vec3Sub(t, e.mPosition);
  const bool near = vec3Dot(d, d) < 100.0f * 100.0f;
  // Ends within 100 units of the target or on touching ground. Step 0 is left out of the ground
  // test so that the jump gets at least one step.
  if (near || (step >= 1 && (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0)) {
    spine->pushNerveAfter(HinoKuri2NerveLand::get());
    return true;
  }
  return false;
}

bool HinoKuri2NerveLand::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("land");
    // While this animation is current, the foot parts send their hip-drop message to the two kinds
    // they look for.
    e.setAnimation(HinoKuri2::kAnmLanding);
    const HinoKuri2Params* p = e.getHinoParams();
    e.quakeWithin(kHinoKuri2QuakeLand, p != nullptr ? p->mSLJumpShake.get() : 4000.0f);
  }
  // Queues nothing: the walk put on the stack before the jump comes next.
  return e.willAnmEnd();
}

bool HinoKuri2NerveReady::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("ready");
    e.setAnimation(HinoKuri2::kAnmReady);
  }
  if (!e.anmEnds(HinoKuri2::kAnmReady)) return false;
  ++e.mLoopCount;
  const HinoKuri2Params* p = e.getHinoParams();
  // With the fallback of 2, the first end raises the count to 1 and waits, and the second lets the
  // nerve go on.
  if (e.mLoopCount < (p != nullptr ? p->mSLPrePolWait.get() : 2)) return false;
  // The open nerve uses the same counter and doesn't clear it on entry, so it must be left at 0.
  e.mLoopCount = 0;
  const float prob = p != nullptr ? p->mSLStampProb.get() : 0.5f;
  // Scales the random number to a fraction: at 0.5, values below 16384 lead to opening and the
  // rest to stamping.
  if (prob > static_cast<float>(port::game_rand()) * (1.0f / 32768.0f)) {
    spine->pushNerveAfter(HinoKuri2NerveOpen::get());
  } else {
    spine->pushNerveAfter(HinoKuri2NerveStamp::get());
  }
  return true;
}

bool HinoKuri2NerveOpen::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("open");
    e.setAnimation(HinoKuri2::kAnmCOpen);
    return false;
  }
  const HinoKuri2Params* p = e.getHinoParams();
  // Each finished animation picks the next: crack open, wait while vulnerable, open, hold, close,
  // then walk. The animation itself is the state, so a step left out here would stop the chain.
  if (e.anmEnds(HinoKuri2::kAnmCOpen)) {
    e.setAnimation(HinoKuri2::kAnmCOpenWait);
    e.mVulnerable = 1;
  } else if (e.anmEnds(HinoKuri2::kAnmCOpenWait)) {
    ++e.mLoopCount;
    // The test is "more than", so the fallback of 2 lets the waiting animation end three times
    // before the walker opens.
    if (e.mLoopCount > (p != nullptr ? p->mSLPolWaitCount.get() : 2)) {
      e.mVulnerable = 0;
      e.setAnimation(HinoKuri2::kAnmOpen);
      e.mLoopCount = 0;
    }
  } else if (e.anmEnds(HinoKuri2::kAnmOpen)) {
    e.setAnimation(HinoKuri2::kAnmOpenHold);
  } else if (e.anmEnds(HinoKuri2::kAnmOpenHold)) {
    e.setAnimation(HinoKuri2::kAnmClose);
  } else if (e.anmEnds(HinoKuri2::kAnmClose)) {
    // Closing restores the full count, so damage must be finished within one opening.
    e.mHitPoints = e.levelHitPoints();
    e.mReadyTimer = e.randomReadyTime();
    spine->pushNerveAfter(HinoKuri2NerveWalk::get());
    return true;
  }
  return false;
}

bool HinoKuri2NerveStamp::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  const HinoKuri2Params* p = e.getHinoParams();
  if (spine->getStep() == 0) {
    e.traceNerve("stamp");
    e.setAnimation(HinoKuri2::kAnmJidanda);
    e.mLoopCount = 0;
  } else if (e.anmEnds(HinoKuri2::kAnmJidanda)) {
    // One is added before the test: with the fallback of 10, the eleventh end of the animation is
    // the one that stops the stamping.
    if (e.mLoopCount + 1 > (p != nullptr ? p->mSLStampCount.get() : 10)) {
      e.mLoopCount = 0;
      e.mReadyTimer = e.randomReadyTime();
      spine->pushNerveAfter(HinoKuri2NerveWalk::get());
      return true;
    }
    ++e.mLoopCount;
  }
  // The two frames are the moments of impact; each shakes the camera and, on a shorter range of
  // its own, hits the player.
  if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0 && (e.bckPasses(62.0f) || e.bckPasses(28.0f))) {
    e.quakeWithin(kHinoKuri2QuakeLand, p != nullptr ? p->mSLJumpShake.get() : 4000.0f);
    if (e.playerWithin(p != nullptr ? p->mSLStampQuakeLen.get() : 2000.0f)) sendPlayerMessage(&e, kHinoKuri2MsgStrong);
  }
  return false;
}

bool HinoKuri2NerveDamage::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.traceNerve("damage");
    // Stays set through the damage time, so more hits on the head can follow the first.
    e.mVulnerable = 1;
    e.setAnimation(HinoKuri2::kAnmDamage);
  } else if (e.anmEnds(HinoKuri2::kAnmDamage)) {
    e.setAnimation(HinoKuri2::kAnmCOpen);
    e.setAnimation(HinoKuri2::kAnmCOpenWait);
  }
  if (e.mHitCount > 0) {
    if (e.mCurAnim != HinoKuri2::kAnmDamage) e.setAnimation(HinoKuri2::kAnmDamage);
    // receiveMessage counts the hits and this nerve uses them up, so several in one step give one
    // reaction.
    e.mHitCount = 0;
    if (e.mHitPoints == 0) {
      e.mVulnerable = 0;
      spine->pushNerveAfter(HinoKuri2NerveSquat::get());
      return true;
    }
  }
  const HinoKuri2Params* p = e.getHinoParams();
  // Counted from the start of the nerve; later hits don't prolong it. Without parameters it lasts
  // 1800 steps.
  if (step < (p != nullptr ? p->mSLDamageTimer.get() : 1800)) return false;
  e.mVulnerable = 0;
  if (e.mHitPoints == 0) {
    spine->pushNerveAfter(HinoKuri2NerveSquat::get());
    return true;
  }
  // On the first step after the time is up the closing animation starts; the steps after that wait
  // for its end.
  if (e.mCurAnim != HinoKuri2::kAnmCToWait) {
    e.setAnimation(HinoKuri2::kAnmCToWait);
    return false;
  }
  if (!e.willAnmEnd()) return false;
  e.restartRail();
  // Cleared before the walk is queued; the other way round would throw the walk away too.
  spine->clearStack();
  spine->pushNerveAfter(HinoKuri2NerveWalk::get());
  e.mHitPoints = e.levelHitPoints();
  e.mReadyTimer = e.randomReadyTime();
  return true;
}

bool HinoKuri2NerveSquat::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  // Stops the feet from hurting the player until a walk nerve sets it again.
  e.mAttacking = 0;
  if (spine->getStep() == 0) {
    e.traceNerve("squat");
    e.setAnimation(HinoKuri2::kAnmSquat);
    return false;
  }
  if (!e.anmEnds(HinoKuri2::kAnmSquat)) return false;
  const HinoKuri2Params* p = e.getHinoParams();
  e.quakeWithin(kHinoKuri2QuakeLand, p != nullptr ? p->mSLJumpShake.get() : 4000.0f);
  e.setAnimation(HinoKuri2::kAnmSquatDown);
  spine->pushNerveAfter(HinoKuri2NerveShrink::get());
  return true;
}

bool HinoKuri2NerveShrink::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("shrink");
    e.setAnimation(HinoKuri2::kAnmShrink);
    // Comes before the level drops, so the water still leaves from the head joint.
    e.emitWaterGush();
    return false;
  }
  if (!e.willAnmEnd()) return false;
  e.setLevel(e.mLevel - 1);
  // Must follow setLevel, which leaves the hit points at the old value.
  e.mHitPoints = e.levelHitPoints();
  e.restartRail();
  spine->clearStack();
  spine->pushNerveAfter(HinoKuri2NerveWalk::get());
  return true;
}

bool HinoKuri2NerveDefeat::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("defeat");
    e.setAnimation(HinoKuri2::kAnmDefeat);
    if (gpItemManager != nullptr)
      gpItemManager->makeItemAppearAt(e.mPosition.x, e.mPosition.y, e.mPosition.z, kHinoKuri2CoinKind, false);
    // Off from the first step, so the defeated walker can't be hit again while its last animation
    // plays.
    e.setHitChecks(false, false);
    e.emitWaterGush();
    return false;
  }
  if (!e.willAnmEnd()) return false;
  e.restartRail();
  spine->clearStack();
  spine->pushNerveAfter(HinoKuri2NerveWalk::get());
  // Comes after the animation has ended and the walk is queued, so the stack isn't left empty
  // behind a dead walker.
  e.kill();
  return true;
}

bool HinoKuri2NerveFreeze::execute(TSpineBase* spine) const {
  HinoKuri2& e = hinoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("freeze");
    e.setAnimation(HinoKuri2::kAnmReady);
  }
  const HinoKuri2Params* p = e.getHinoParams();
  // Ends by time, not by animation, and queues nothing: the nerve that the freeze was pushed over
  // is next.
  return spine->getStep() >= (p != nullptr ? p->mSLFreezeTimerLv0.get() : 1800);
}
