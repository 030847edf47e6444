// Pools and their manager: the water height a water triangle stands for, draining, and the
// square of water drawn at the surface.
#include "MapObj/Pool.h"
#include "MapObj/MapObjUtil.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Map/MapCollision.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Z3D/Z3DSys.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "port/route.h"

// Set by the manager's constructor and cleared by its destructor; pools use it to register
// themselves.
PoolManager* gpPoolManager = nullptr;

// ---- Pool -------------------------------------------------------------------------------------------

void Pool::initMapObj() {
  MapObjBase::initMapObj();
  if (mObjData == nullptr || mObjData->actorKind == 0) return;
  // mManager is recorded only when addActor() accepts the pool, so a repeated initialisation does
  // not add it twice. The pool's place in the manager's list matters, because poolOf() uses a
  // triangle's number as the index into it.
  if (mManager == nullptr && gpPoolManager != nullptr && gpPoolManager->addActor(this)) mManager = gpPoolManager;
}

void Pool::makeObjAppeared() {
  MapObjBase::makeObjAppeared();
  // Refills the pool, so one that was drained comes back at its starting height.
  mHeight = mInitialHeight;
}

void Pool::perform(std::uint32_t passFlags, TGfxContext& context) {
  MapObjBase::perform(passFlags, context);
  // The water is drawn after the base's own pass, and not for a dead or hidden pool.
  if ((passFlags & kZSGPassDraw) != 0 && mState != kStateDead && (mLiveFlag & hiddenLiveFlag()) == 0)
    draw(gZ3DSys.mViewMatrix);
}

void Pool::executeState() {
  MapObjBase::executeState();
  // Everything from here on only feeds the trace and changes nothing in the game.
  if (!port::trace_family_on("mapobj6")) return;
  const TRuvio* player = getPlayerActor();
  if (player == nullptr) return;
  const bool inside = std::fabs(player->mPosition.x - mPosition.x) <= kHalfSide &&
                      std::fabs(player->mPosition.z - mPosition.z) <= kHalfSide;
  const bool inPool = (player->mFlags & TRuvio::kFlagInPool) != 0;
  const bool swimming = (player->mStatus & TRuvio::kStatusInWater) != 0;
  // Packs the three answers into one number so that a single comparison spots a change: inside and
  // in the pool but not swimming is 4 + 2 = 6. A line is traced only when the number differs from
  // the last one.
  const std::int32_t state = (inside ? 4 : 0) | (inPool ? 2 : 0) | (swimming ? 1 : 0);
  if (state == mTracedPlayer) return;
  mTracedPlayer = state;
  port::trace_family("mapobj6", "step %d pool surface %.9g player inside %d in-pool %d swimming %d water %.9g at %.9g %.9g %.9g status %08x",
                      directorCalcStep(), surfaceY(), inside ? 1 : 0, inPool ? 1 : 0, swimming ? 1 : 0, player->mWaterHeight,
                      player->mPosition.x, player->mPosition.y, player->mPosition.z, player->mStatus);
}

// Lowers the water by one step and returns true while the pool still holds water. The height is
// tested after the step, and a height equal to kEmptyBelow still counts as water. With a step of 2
// and a limit of 0, a height of 3 gives 1 and true, then -1, which kills the pool and returns
// false.
bool Pool::drain() {
  mHeight -= mDrainStep;
  if (mHeight >= kEmptyBelow) return true;
  makeObjDead();
  traceMapObj("mapobj6", "pool-drained", *this, mPosition);
  return false;
}

void Pool::draw(const Mtx view) const {
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  // The view matrix alone is loaded, so the corners below are given in world coordinates.
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(1);
  // Lighting is off and the material comes from the register, so mColour reaches the rasteriser
  // unchanged.
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, mColour);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  // With the first three inputs zero, the stage passes the rasterised colour straight through; the
  // alpha inputs do the same.
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCRas);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCARas);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
  // Both tests ask for alpha above 0, so fully transparent water writes neither colour nor depth.
  GXSetAlphaTest(gxc::kCompareGreater, 0, gxc::kAlphaOpAnd, gxc::kCompareGreater, 0);
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  // Mode 0 culls nothing, so the surface also shows from below.
  GXSetFaceCulling(0);
  const float y = mPosition.y + mHeight;
  const float x = mPosition.x, z = mPosition.z;
  // The count of 4 must match the vertices sent before GXEnd().
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3f32(x - kHalfSide, y, z - kHalfSide);
  GXVtxPos3f32(x + kHalfSide, y, z - kHalfSide);
  GXVtxPos3f32(x + kHalfSide, y, z + kHalfSide);
  GXVtxPos3f32(x - kHalfSide, y, z + kHalfSide);
  GXEnd();
}

// ---- Manager ----------------------------------------------------------------------------------------

PoolManager::PoolManager(const char* name) : MapObjBaseManager(name) { gpPoolManager = this; }

PoolManager::~PoolManager() {
  // Clears the pointer only if it is still this manager's, so a manager created later stays
  // current.
  if (gpPoolManager == this) gpPoolManager = nullptr;
}

std::uint8_t PoolManager::poolIndexOf(const TCollisionTriangle& triangle) {
  // The pool number is the low byte of the attribute: 0x0102 names pool 2.
  return static_cast<std::uint8_t>(triangle.mAttribute & 0xFF);
}

Pool* PoolManager::poolOf(const TCollisionTriangle& triangle) const {
  const std::uint8_t index = poolIndexOf(triangle);
  // An index past the list names no pool: nothing is read beyond the manager's actors.
  if (index == kNoPool || index >= mCount || mActors == nullptr) return nullptr;
  // The list holds map objects in general, so an entry that is not a Pool yields null.
  return dynamic_cast<Pool*>(mActors[index]);
}

float PoolManager::getWaterHeight(const TCollisionTriangle* triangle) const {
  // No triangle has no height to stand on: its water is taken 100 above 0.
  if (triangle == nullptr) return kAboveTriangle;
  // A triangle without an owner belongs to no pool, and its own top sets the level: a top of 250
  // gives 350.
  if (triangle->mOwner == nullptr) return triangle->mMaxY + kAboveTriangle;
  const Pool* pool = poolOf(*triangle);
  if (pool == nullptr) return kNoPoolHeight;
  return pool->surfaceY();
}

// False comes back only from the call that empties the pool. No triangle, no owner, no pool or an
// already dead pool all give true with nothing drained, so true does not prove that water is left.
bool PoolManager::drainPool(const TCollisionTriangle* triangle) const {
  if (triangle == nullptr || triangle->mOwner == nullptr) return true;
  Pool* pool = poolOf(*triangle);
  if (pool == nullptr || pool->isDead()) return true;
  return pool->drain();
}

// Returns null when the allocation fails, as does the maker below.
TNameRef* makePool(const char* defaultName) { return new (std::nothrow) Pool(defaultName); }
TNameRef* makePoolManager(const char* defaultName) { return new (std::nothrow) PoolManager(defaultName); }
