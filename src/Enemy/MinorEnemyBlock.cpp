// The small enemy encased in a juice block: the block rises with the enemy inside, grows, floats
// (colours 2 and 3 move on until they run into something) and breaks, which kills the enemy.

#include <algorithm>
#include <cmath>

#include "Enemy/MinorEnemy.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Blocks.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/RenderMode.h"
#include "Zmath/ZMath.h"

namespace {

constexpr std::int32_t kBlockParticle = 205;
constexpr std::uint32_t kBreakSound = 0x293D;
constexpr float kStartScale = 0.1f;
constexpr float kWidthGrowth = 0.02f, kWidthMax = 1.5f;
constexpr float kHeightGrowth = 0.01f, kHeightMax = 0.6f;
// The rise follows sin(s x 130 / 80) degrees: up past the top and a little back.
constexpr float kRiseArc = 130.0f;
constexpr float kWallProbeFactor = 20.0f;
constexpr float kGroundAhead = 300.0f;
constexpr float kWobbleStep = 0.2f, kWobbleLift = 0.5f;
constexpr std::int32_t kBlinkPeriod = 20, kWobblePeriod = 30, kWobbleDown = 16;

// Red, green, blue of juice colours 1 to 3 (above 255 on purpose: the TEV colour saturates).
constexpr std::int16_t kJuiceColours[3][3] = {{450, 220, 80}, {280, 110, 340}, {480, 250, 340}};


bool isDead(const LinkedBlock& block) { return (block.mLiveFlag & TLiveActor::LIVE_DEAD) != 0; }

// A block killed by someone else is free in the pool at once and may encase another enemy before
// this one's frame: then it is no longer this enemy's block.
bool isTakenByAnother(const LinkedBlock& block, const TMinorEnemy& e) {
  return block.mLink != nullptr && block.mLink != &e;
}

void setAnmRate(TMinorEnemy& e, float rate) {
  if (e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(rate, kAnmBck);
}

}  // namespace

bool TMinorEnemy::becomeBlock() {
  const TModelWaterManager* water = TModelWaterManager::current();
  const std::uint8_t colour = water != nullptr ? water->mJuice : 0;
  if (colour < 1 || colour > 3) return false;
  if (mBlock != nullptr) return true;
  // A removed enemy is not encased (its block would only die with it).
  if ((mLiveFlag & LIVE_DEAD) != 0) return false;
  if (gpItemManager == nullptr) return false;
  // Every map object of the juice kind is a juice block (its record makes one).
  auto* block = static_cast<JuiceBlock*>(
      gpItemManager->makeObjAppearAt(mPosition.x, mPosition.y, mPosition.z, LinkedBlock::kJuiceKind, true));
  if (block == nullptr) return false;
  block->mScale = {kStartScale, kStartScale, kStartScale};
  block->mScaleX = block->mScaleY = block->mScaleZ = 0.0f;
  block->mRotation = {0.0f, mRotation.y, 0.0f};
  block->mLink = this;
  block->mLiveFlag &= ~MapObjBase::hiddenLiveFlag();
  mHitFlags |= kHitNoCheck;
  mLiveFlag |= LIVE_HIDDEN | LIVE_NO_GROUND_CHECK;
  mSpine->pushNerve(TMinorEnemyNerveBlock::get());
  mBlockColour = colour;
  mLiveFlag &= ~0x800u;
  const std::int16_t* rgb = kJuiceColours[colour - 1];
  block->mColour.r = rgb[0];
  block->mColour.g = rgb[1];
  block->mColour.b = rgb[2];
  mBlock = block;
  return true;
}

void TMinorEnemy::growBlock() {
  if (mBlock == nullptr) return;
  LinkedBlock& b = *mBlock;
  b.mScaleX = std::clamp(b.mScaleX + kWidthGrowth, 0.0f, kWidthMax);
  b.mScale.x = b.mScale.z = b.mScaleZ = b.mScaleX;
  b.mScaleY = std::clamp(b.mScaleY + kHeightGrowth, 0.0f, kHeightMax);
  b.mScale.y = b.mScaleY;
}

bool TMinorEnemy::updateBlock() {
  if (mBlock == nullptr || isTakenByAnother(*mBlock, *this)) return true;
  LinkedBlock& b = *mBlock;
  const std::int32_t s = mSpine->getStep();
  if (s <= kBlockRiseFrames) {
    const float t = static_cast<float>(s);
    b.mPosition.y = mPosition.y + kBlockRiseHeight * sinDegTable(t * kRiseArc / kBlockRiseFrames) * mBlockLiftScale;
    b.mRotation.y = mRotation.y + t * kBlockSpin / kBlockRiseFrames;
    return isDead(b);
  }
  if (s <= kBlockSettleFrames) return isDead(b);
  if (s > getBlockTime() - kBlockBlinkFrames) {
    if (s % kBlinkPeriod < kBlinkPeriod / 2) {
      b.mLiveFlag |= MapObjBase::hiddenLiveFlag();
    } else {
      b.mLiveFlag &= ~MapObjBase::hiddenLiveFlag();
    }
  }
  const TMap* map = TMap::current();
  const float yaw = mRotation.y;
  switch (mBlockColour) {
    case 3: {
      b.mPosition.y += kBlockSpeed;
      if (map != nullptr) {
        const TCollisionTriangle* roof = nullptr;
        const float top = b.mPosition.y + mBodyHeight;
        const float h = map->checkRoof(b.mPosition.x, top, b.mPosition.z, &roof);
        if (roof != nullptr && roof != getNoGroundTriangle() && h < top && roof->mOwner != &b) return true;
      }
      break;
    }
    case 2: {
      const Vec forward = {sinDegTable(yaw), 0.0f, cosDegTable(yaw)};
      b.mPosition.x += forward.x * kBlockSpeed;
      b.mPosition.z += forward.z * kBlockSpeed;
      if (map != nullptr) {
        float x = b.mPosition.x;
        float z = b.mPosition.z;
        if (map->resolveWall(&x, b.mPosition.y, &z, mBodyRadius * kWallProbeFactor)) return true;
        const TCollisionTriangle* ground = nullptr;
        const float h = map->checkGround(b.mPosition.x + forward.x * kGroundAhead, b.mPosition.y + mBodyHeight,
                                         b.mPosition.z + forward.z * kGroundAhead, &ground);
        if (h > b.mPosition.y) return true;
      }
      break;
    }
    default:
      return false;
  }
  // (0.2, 0, 0) turned by the yaw: a small sideways sway with a bob.
  const Vec side = {kWobbleStep * cosDegTable(yaw), 0.0f, -kWobbleStep * sinDegTable(yaw)};
  const float sign = s % kWobblePeriod < kWobbleDown ? -1.0f : 1.0f;
  b.mPosition.y += sign * kWobbleLift;
  b.mPosition.x += sign * side.x;
  b.mPosition.z += sign * side.z;
  return isDead(b);
}

void TMinorEnemy::leaveBlock() {
  startMapObjSoundAt(kBreakSound, mPosition);
  kill();
  // Another enemy's block now: neither followed nor broken.
  if (mBlock != nullptr && isTakenByAnother(*mBlock, *this)) mBlock = nullptr;
  if (mBlock != nullptr) mPosition = mBlock->mPosition;
  emitWithScale(this, kBlockParticle, 0, mPosition, {1.0f, 1.0f, 1.0f});
  setAnmRate(*this, getSixtiethsPerFrame());
  if (mBlock != nullptr) {
    mBlock->kill();
    mBlock = nullptr;
  }
}

void TMinorEnemy::forgetBlock() {
  if (mBlock != nullptr && !isTakenByAnother(*mBlock, *this)) mBlock->kill();
  mBlock = nullptr;
  if (mSpine->getCurrentNerve() == TMinorEnemyNerveBlock::get()) mSpine->setNerve(mSpine->getDefaultNerve());
}

bool TMinorEnemyNerveBlock::execute(TSpineBase* spine) const {
  auto& e = *static_cast<TMinorEnemy*>(spine->getOwner());
  const std::int32_t t = e.getBlockTime();
  if (spine->getStep() == 0) {
    e.traceNerve("block");
    setAnmRate(e, 0.0f);
    if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kBlockParticle, &e.mPosition, 0, &e);
  }
  setAnmRate(e, 0.0f);
  e.growBlock();
  if (!e.updateBlock() && spine->getStep() <= t) return false;
  e.leaveBlock();
  return true;
}
