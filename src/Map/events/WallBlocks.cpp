/*
 * Moves pieces of the terrain in and out of a wall, keeping each drawn joint and its collision
 * together. TMareEventWallRock drives rocks that stay hidden until their goop layer is nearly
 * clean and then slide in along z once. TMareDentWallSequence pushes a row of blocks out along x
 * together and lets them return one by one. Both need their set-up first and move only in the
 * control pass of perform; a sequence also needs start(). A moving piece has its moving body
 * entered, a settled one its static body, and the state changes swap them.
 */
#include "Map/events/WallBlocks.h"

#include <cmath>
#include <new>

#include "Map/JointModel.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Map/events/MapEventSupport.h"
#include "Sound/SoundEffect.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Zparticle/ZPAEmitter.h"
#include "port/console/os/os.h"

namespace {

// "dav壁の岩", "イベント(davへこむ壁)"
constexpr char kRockName[] = "\x64\x61\x76\x95\xC7\x82\xCC\x8A\xE2";
constexpr char kSequenceName[] = "\x83\x43\x83\x78\x83\x93\x83\x67\x28\x64\x61\x76\x82\xD6\x82\xB1\x82\xDE\x95\xC7\x29";

struct RockRow {
  Vec scale;
  Vec position;
};
// Indexed by rock number. The effects use these rows, while the sound plays at the centre of the
// joint's box.
constexpr RockRow kRockRows[TMareEventWallRock::kRockCount] = {
    {{1.3f, 4.0f, 1.0f}, {-7085.0f, 1390.0f, 3600.0f}}, {{1.0f, 1.0f, 1.0f}, {-8300.0f, 2650.0f, 4300.0f}},
    {{0.9f, 1.2f, 1.0f}, {-7120.0f, 3430.0f, 3820.0f}}, {{2.3f, 1.0f, 1.0f}, {-5150.0f, 4700.0f, 4100.0f}},
    {{1.1f, 0.6f, 1.0f}, {-7606.0f, 5480.0f, 5400.0f}}, {{1.4f, 1.6f, 1.0f}, {-5000.0f, 7160.0f, 4950.0f}},
    {{1.3f, 1.3f, 1.0f}, {-6880.0f, 7780.0f, 5300.0f}},
};

struct SequenceRow {
  const char* switchName;
  std::int32_t blocks, firstBuilding, firstWait;
  float limits[7];  // blocks beyond the list push out 400
  std::uint8_t directions[7];
};
constexpr std::int32_t kOtherWait = 120;
constexpr SequenceRow kSequences[3] = {
    {"mareEP0", 8, 11, 3600, {400, 400, 400, 400, 400, 400, 400}, {1, 1, 1, 1, 1, 1, 1}},
    {"mareEP1", 15, 19, 3600, {400, 400, 400, 400, 400, 400, 400}, {1, 1, 1, 1, 1, 1, 1}},
    {"mareEP2", 7, 43, 2400, {900, 1300, 1300, 1300, 400, 300, 200}, {1, 1, 1, 1, 0, 0, 0}},
};
// The terrain's joint list is walked from this many nodes, less blocks and first building.
constexpr std::int32_t kJointListBase = 68;

}  // namespace

// ---- Wall rocks ------------------------------------------------------------------------------------

TMareWallRock::TMareWallRock() : TLiveActor(kRockName) {}

// index must be below kRockCount, as it picks a row of kRockRows. Rock 0 goes with goop layer 0
// but with joint 1 and building 01. On false mJoint is null, which keeps move() idle.
bool TMareWallRock::setUp(std::int32_t index) {
  mIndex = index;
  mJoint = mapevent::terrainJoint(index + 1);
  if (mJoint == nullptr) {
    OSPrintReport("[map] %s %d: the terrain has no joint %d; the rock stays out\n", kRockName, static_cast<int>(index),
                  static_cast<int>(index + 1));
    return false;
  }
  mapevent::loadBuildingBodies(mMovingBody, mStaticBody, index + 1, this);
  const Z3DJoint& joint = *mJoint->mJoint;
  mPosition = {(joint.mBoxMin.x + joint.mBoxMax.x) * 0.5f, (joint.mBoxMin.y + joint.mBoxMax.y) * 0.5f,
               (joint.mBoxMin.z + joint.mBoxMax.z) * 0.5f};
  // Box depth plus 100: a box from z 300 to 500 gives 300, the distance the joint is shifted out
  // and later slides back.
  mExtension = joint.mBoxMax.z - joint.mBoxMin.z + 100.0f;
  mapevent::jointData(mJoint).mTranslation[2] += mExtension;
  mJoint->hideLevel2();
  mapevent::recalcTerrain();
  mEffectScale = kRockRows[index].scale;
  mEffectPosition = kRockRows[index].position;
  return true;
}

void TMareWallRock::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) != 0) move();
}

void TMareWallRock::move() {
  if (mJoint == nullptr) return;
  if (mRockState == kWaiting) {
    // Not counted yet (-1) reads as a large unsigned count: the rock waits.
    if (static_cast<std::uint32_t>(mapevent::goopLayerCount(mIndex)) >= 50u) return;
    // Not null here: without goop the count is -1, and that has already returned above.
    TPollution* goop = TPollution::current();
    // The body enters and takes the shifted place in the frame the joint appears, so what is seen
    // and what is touched agree.
    mMovingBody.enter();
    mJoint->unhideLevel2();
    mMovingBody.moveTo({0.0f, 0.0f, mExtension});
    mapevent::emitParticleScaled(105, &mEffectPosition, 0, mEffectScale);
    mapevent::emitParticleScaled(485, &mEffectPosition, 2, mEffectScale);
    goop->mRenderer.disableLayer(mIndex);
    mRockState = kSinking;
    return;
  }
  if (mRockState != kSinking || mapevent::demoRunning()) return;
  float& z = mapevent::jointData(mJoint).mTranslation[2];
  const float before = z;
  z -= 3.0f;
  // A depth the step cannot move (the model's box not finite or huge): to the wall's face.
  if (!mapevent::stepped(before, z)) z = 0.0f;
  mapevent::soundAt(0x3008, &mPosition);
  mapevent::rumbleLoop(19);
  mapevent::quake(0.5f);
  mapevent::recalcTerrain();
  // A start of 200 needs 67 steps: 66 leave 2, the next gives -1 and ends the slide. A depth reset
  // to 0 is not below 0, so it settles a frame later, at -3.
  if (z < 0.0f) {
    mMovingBody.leave();
    mStaticBody.enterAt({0.0f, 0.0f, 0.0f});
    mapevent::rumbleStop(19);
    mRockState = kInWall;
  } else {
    mMovingBody.moveTo({0.0f, 0.0f, z});
  }
}

void TMareEventWallRock::afterLoad() {
  for (std::int32_t i = 0; i < mRockCount; ++i) mRocks[i].setUp(i);
  // Set even when a rock failed its setUp, so that the others still move.
  mReady = true;
}

void TMareEventWallRock::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (!mReady) return;
  for (TMareWallRock& rock : mRocks) rock.perform(passFlags, context);
}

// ---- Dent-wall sequences -----------------------------------------------------------------------

TMareDentWallSequence::TMareDentWallSequence(std::int32_t sequence) : TViewObj(kSequenceName) {
  const SequenceRow& row = kSequences[sequence < 0 ? 0 : sequence > 2 ? 2 : sequence];
  mSwitchName = row.switchName;
  mFirstBuilding = row.firstBuilding;
  mBlocks = new (std::nothrow) Block[row.blocks];
  if (mBlocks == nullptr) return;
  mBlockCount = row.blocks;
  for (std::int32_t i = 0; i < mBlockCount; ++i) {
    mBlocks[i].mWaitFrames = i == 0 ? row.firstWait : kOtherWait;
    // The table holds 7 entries; in the row with 15 blocks, blocks 7 to 14 fall back to 400 and
    // direction 1.
    mBlocks[i].mLimit = i < 7 ? row.limits[i] : 400.0f;
    mBlocks[i].mDirection = i < 7 ? row.directions[i] : 1;
  }
}

TMareDentWallSequence::~TMareDentWallSequence() { delete[] mBlocks; }

bool TMareDentWallSequence::setUp() {
  if (mBlocks == nullptr) return false;
  // The terrain's joints, last index first; the walk skips to the last block's node.
  TJointModelNode* list[256] = {};
  std::int32_t count = 0;
  for (std::int32_t index = 255; index >= 0; --index) {
    if (TJointModelNode* node = mapevent::terrainJoint(index)) list[count++] = node;
  }
  // With 8 blocks from building 11 the skip is 68 - 8 - 11 = 49. If the joints run from 0 to 67,
  // list[49] is joint 18, which goes to block 7, whose building is 11 + 7 = 18: joint and building
  // numbers match.
  const std::int32_t skip = mBlockCount + mFirstBuilding >= kJointListBase ? 0 : kJointListBase - mBlockCount - mFirstBuilding;
  // Checked before a body is loaded, so a refusal changes nothing in the collision.
  if (skip + mBlockCount > count) {
    OSPrintReport("[map] %s (%s): the terrain has %d joints, too few for %d blocks; the walls stay\n", kSequenceName,
                  mSwitchName, static_cast<int>(count), static_cast<int>(mBlockCount));
    return false;
  }
  for (std::int32_t j = 0; j < mBlockCount; ++j) {
    Block& block = mBlocks[mBlockCount - 1 - j];
    block.mJoint = list[skip + j];
    const Z3DJoint& joint = *block.mJoint->mJoint;
    block.mCentre = {(joint.mBoxMin.x + joint.mBoxMax.x) * 0.5f, (joint.mBoxMin.y + joint.mBoxMax.y) * 0.5f,
                     (joint.mBoxMin.z + joint.mBoxMax.z) * 0.5f};
    block.mEffectScale = {(joint.mBoxMax.x - joint.mBoxMin.x) / 100.0f, (joint.mBoxMax.y - joint.mBoxMin.y) / 100.0f,
                          (joint.mBoxMax.z - joint.mBoxMin.z) / 100.0f};
    // A box of 200 by 400 by 100 gives scale 2, 4, 1 and product 8, hence size 0.283 and value
    // 1.516.
    const float product = block.mEffectScale.x * block.mEffectScale.y * block.mEffectScale.z;
    block.mEffectSize = std::sqrt(product) * 0.1f;
    block.mEffectValue = product * 0.002f + 1.5f;
  }
  for (std::int32_t i = 0; i < mBlockCount; ++i) {
    mapevent::loadBuildingBodies(mBlocks[i].mMovingBody, mBlocks[i].mStaticBody, mFirstBuilding + i, this);
    mBlocks[i].mStaticBody.enter();
  }
  registerParticleOnDemand("/scene/map/map/ms_mare_blockup.zpa", kDustEffect);
  mReady = true;
  return true;
}

bool TMareDentWallSequence::start() {
  // Refused until the sequence is idle again, so a second call cannot swap the bodies in the
  // middle of a run.
  if (mSeqState != kIdle || !mReady) return false;
  for (std::int32_t i = 0; i < mBlockCount; ++i) {
    mBlocks[i].mMovingBody.enter();
    mBlocks[i].mStaticBody.leave();
    mBlocks[i].mAtLimit = false;
  }
  mSeqState = kPushing;
  return true;
}

void TMareDentWallSequence::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) != 0 && mReady) move();
}

// The dust of a moving block: one effect per block, kept alive while the block moves.
void TMareDentWallSequence::dustAt(const Block& block) {
  // The block's address serves as the effect's owner; mBlocks is allocated once, so the address
  // stays the same from frame to frame.
  if (ZPAParticleEmitter* dust = mapevent::emitParticle(kDustEffect, &block.mCentre, 1, &block)) {
    dust->mGlobalScale = block.mEffectScale;
    dust->mGlobalParticleScale[0] = dust->mGlobalParticleScale[1] = block.mEffectSize;
    dust->mRate = block.mEffectValue;
  }
}

void TMareDentWallSequence::move() {
  const bool demo = mapevent::demoRunning();
  switch (mSeqState) {
    case kPushing: {
      // Stays true only when no block is still short of its limit. A block held by a demo clears
      // it, so the state cannot advance meanwhile.
      bool all = true;
      for (std::int32_t i = 0; i < mBlockCount; ++i) {
        Block& block = mBlocks[i];
        if (block.mAtLimit) continue;
        if (demo) {
          mapevent::rumbleStop(19);
          all = false;
          continue;
        }
        const float limit = signedLimit(block);
        float& x = mapevent::jointData(block.mJoint).mTranslation[0];
        const float before = x;
        x += block.mDirection == 1 ? 1.0f : -1.0f;
        mapevent::rumbleLoop(19);
        mapevent::quake(0.5f);
        mapevent::soundAt(0x3008, &block.mCentre);
        dustAt(block);
        // With direction 1, steps of 1 reach a limit of 400 in 400 frames. A step lost in rounding
        // also ends here, so one such joint cannot hold up the others.
        if ((block.mDirection == 1 ? x >= limit : x <= limit) || !mapevent::stepped(before, x)) {
          x = limit;
          block.mAtLimit = true;
          block.mMovingBody.leave();
          block.mStaticBody.enterAt({limit, 0.0f, 0.0f});
        } else {
          block.mMovingBody.moveTo({x, 0.0f, 0.0f});
          all = false;
        }
      }
      if (all) {
        startSoundNoPosGated(18509);
        mapevent::rumbleStop(19);
        mCurrentBlock = 0;
        mSeqTimer = mBlocks[0].mWaitFrames;
        mSeqState = kWaiting;
      }
      mapevent::recalcTerrain();
      break;
    }
    case kWaiting:
      if (demo) break;
      // The swap comes on the call after the timer reaches 0, so a wait of 120 takes 121 calls;
      // calls during a demo are not counted.
      if (mSeqTimer != 0) {
        --mSeqTimer;
        break;
      }
      mBlocks[mCurrentBlock].mMovingBody.enter();
      mBlocks[mCurrentBlock].mStaticBody.leave();
      mSeqState = kReturning;
      break;
    case kReturning: {
      Block& block = mBlocks[mCurrentBlock];
      mapevent::soundAt(0x3008, &block.mCentre);
      dustAt(block);
      float& x = mapevent::jointData(block.mJoint).mTranslation[0];
      const float before = x;
      // From 400, 80 steps of 5 reach 0 and the 81st call settles the block. From 3, the step
      // overshoots to -2 and the next call sets x to exactly 0.
      const bool out = block.mDirection == 1 ? x > 0.0f : x < 0.0f;
      if (out) x += block.mDirection == 1 ? -5.0f : 5.0f;
      if (out && mapevent::stepped(before, x)) {
        block.mMovingBody.moveTo({x, 0.0f, 0.0f});
      } else {
        x = 0.0f;
        block.mMovingBody.leave();
        block.mStaticBody.enterAt({0.0f, 0.0f, 0.0f});
        mapevent::rumbleStop(19);
        ++mCurrentBlock;
        // After the last block mCurrentBlock equals mBlockCount and is no valid index; the end of
        // the next push sets it back to 0.
        if (mCurrentBlock >= mBlockCount) {
          mSeqTimer = 120;
          mSeqState = kResting;
        } else {
          mSeqTimer = mBlocks[mCurrentBlock].mWaitFrames;
          mSeqState = kWaiting;
        }
      }
      mapevent::recalcTerrain();
      break;
    }
    case kResting:
      if (demo) break;
      if (mSeqTimer != 0) {
        --mSeqTimer;
      } else {
        // From here on start() is accepted again.
        mSeqState = kIdle;
      }
      break;
    default:
      break;
  }
}

void createDentWallSequences(TViewObjPtrListT* group) {
  for (std::int32_t s = 0; s < 3; ++s) {
    auto* sequence = new (std::nothrow) TMareDentWallSequence(s);
    if (sequence == nullptr) continue;
    // The result can be dropped: setUp sets mReady only on success, and start() and perform() do
    // nothing without it.
    sequence->setUp();
    if (group != nullptr) group->append(sequence);
  }
}
