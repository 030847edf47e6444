/*
 * Turns the object's map name into a row of float values, builds a wave state from that row and
 * reduces the state to one height. A touch by a player standing on the object pushes the state;
 * executeState steps it and stores mFloatHeight. setModelBaseMtx then lifts the drawn matrix by
 * that height, while mPosition keeps the placement. calcExtra counts its own calls and emits the
 * ripples apart from all this.
 */
#include "MapObj/MapObjFloatOnSea.h"
#include "System/NameRefGen.h"

#include <cstring>
#include <new>

#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAResource.h"
#include "port/console/os/os.h"

namespace {

constexpr MapObjFloatRow kFloatRows[] = {
    {"redarShip", 150, 400, 0.01f, 0.01f, 0.5f, 80, 3, 1, 0, 40},
    {"ukisima", 150, 400, 0.01f, 0.01f, 0.1f, 80, 3, 1, 6.25f, 40},
    {"Buoy", 100, 100, 0.01f, 0.01f, 0.2f, 40, 2, 1, 3.2f, 40},
    {"redarLog", 100, 100, 0.01f, 0.01f, 0.25f, 90, 3, 1, 4.5f, 40},
    {"redarYachtL", 250, 400, 0.001f, 0.005f, 0.1f, 40, 3, 1, 0, 40},
    {"redarYachtS", 250, 400, 0.001f, 0.005f, 0.15f, 40, 3, 1, 0, 40},
    {"redarBoatL", 250, 400, 0.001f, 0.005f, 0.08f, 40, 3, 1, 0, 40},
    {"redarBoatS", 250, 400, 0.001f, 0.005f, 0.05f, 40, 3, 1, 0, 40},
    {"redarShipLog", 1000, 500, 0, 0, 0, 0, 1, 0.5f, 0, 100},
    {"redarShipBrz", 1000, 500, 0, 0, 0, 0, 1, 0.5f, 0, 100},
    {"mareWaterJump", 150, 400, 0.01f, 0.01f, 0.3f, 80, 3, 1, 6.5f, 40},
};

constexpr char kRippleFileB[] = "/scene/mapObj/ms_obj_hamon_b.zpa";
constexpr char kRippleFileA[] = "/scene/mapObj/ms_obj_hamon_a.zpa";
constexpr float kBaseOffset = 40.0f;

void registerOnce(const char* file, std::int32_t id) {
  // Once per stage: the bank goes with the stage.
  if (gParticleBank != nullptr && gParticleBank->mResources.find(id) == nullptr) gParticleBank->registerResource(file, id);
}

}  // namespace

const MapObjFloatRow* findFloatRow(const char* name) {
  if (name == nullptr) return nullptr;
  // The match is exact and case-sensitive: "Buoy" finds its row, "buoy" gives null.
  for (const MapObjFloatRow& row : kFloatRows) {
    if (std::strcmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

MapObjFloatOnSea::MapObjFloatOnSea(const char* name) : MapObjBase(name) {}

void MapObjFloatOnSea::initMapObj() {
  MapObjBase::initMapObj();
  // The tilting block's own sizes, kept by a name the table lacks.
  mHalfX = mScale.x * 50.0f;
  mHalfZ = mScale.z * 50.0f;
  const MapObjFloatRow* row = findFloatRow(mMapObjName);
  if (row != nullptr) {
    mHalfX = row->halfX, mHalfZ = row->halfZ;
    mLeanGain = row->leanGain, mReturnGain = row->returnGain, mLeanScale = row->leanScale;
    mRippleScale = row->rippleScale;
  } else {
    OSPrintReport("[mapobj] %s (%s): no floating values for this name; it keeps the tilting block's and does not "
                  "sink\n",
                  mMapObjName != nullptr ? mMapObjName : "(no name)", mName != nullptr ? mName : "");
  }
  mRipplePeriod = 15;
  registerOnce(kRippleFileB, kRippleEffectB);
  registerOnce(kRippleFileA, kRippleEffectA);
  // A failed allocation leaves mFloat null; touchPlayer and executeState test for that, and
  // mFloatHeight stays 0.
  mFloat.reset(new (std::nothrow) WaveFloatState());
  if (mFloat == nullptr) return;
  if (row != nullptr) {
    initWaveFloat(*mFloat, row->baseOffset, row->maxSink, row->sinkStep, row->riseStep);
  } else {
    // Zero sink depth and steps go with the report above: an unlisted platform rides the wave
    // without sinking.
    initWaveFloat(*mFloat, kBaseOffset, 0.0f, 0.0f, 0.0f);
  }
}

void MapObjFloatOnSea::touchPlayer(HitActor* actor) {
  MapObjBase::touchPlayer(actor);
  if (mFloat != nullptr && isPlayerOnObj(*this)) pushWaveFloat(*mFloat);
}

void MapObjFloatOnSea::executeState() {
  MapObjBase::executeState();
  if (mFloat == nullptr) return;
  // The state is advanced before the height is read, so mFloatHeight belongs to this pass.
  stepWaveFloat(*mFloat);
  mFloatHeight = getWaveFloatHeight(*mFloat, mPosition.x, mPosition.z);
}

void MapObjFloatOnSea::setModelBaseMtx() {
  MapObjBase::setModelBaseMtx();
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  // The height is added to what the base call has just put in the matrix. Without that rewrite
  // first, the offset would pile up from call to call.
  mAnmModel->mModel->mBaseMatrix[1][3] += mFloatHeight;
}

void MapObjFloatOnSea::calcExtra() {
  mRipplePoint = {mPosition.x, 0.0f, mPosition.z};
  // The count is tested before it is raised, so a period of 15 emits on every 17th call: 16 calls
  // take it from 0 to 16, the next one emits and resets it.
  if (mRippleCount > mRipplePeriod) {
    const Vec scale = {mRippleScale, mRippleScale, mRippleScale};
    emitWithScale(this, kRippleEffectB, 3, mRipplePoint, scale);
    emitWithScale(this, kRippleEffectA, 1, mRipplePoint, scale);
    mRippleCount = 0;
  } else {
    ++mRippleCount;
  }
}

TNameRef* makeMapObjFloatOnSea(const char* defaultName) { return new (std::nothrow) MapObjFloatOnSea(defaultName); }
