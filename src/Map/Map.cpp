#include "Map/Map.h"

#include <cstdio>
#include <new>

#include "Map/events/MapEventSupport.h"
#include "Map/events/WallBlocks.h"
#include "Sound/RSound.h"
#include "System/SceneNames.h"
#include "StandIn/SceneObjects.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

namespace {

constexpr char kTerrainModelsName[] = "\x92\x6e\x8c\x60\x83\x82\x83\x66\x83\x8b\x8a\xc7\x97\x9d";  // 地形モデル管理

void soundUnderwater(bool underwater) {
  if (RSound* sound = RSound::instance()) sound->setUnderwater(underwater);
}

bool noWallPenetrated() { return false; }

}  // namespace

TMap* TMap::sCurrent = nullptr;
void (*TMap::sUnderwaterSink)(bool) = &soundUnderwater;
bool (*TMapDrawWall::sWallPenetrated)() = &noWallPenetrated;

TMap::TMap(const char* name)
    : TViewObj(name), mModels(kTerrainModelsName), mModelSets(&mModels), mDrawGroups(&mModels) {
  sCurrent = this;
}

void TMap::forgetCurrent() {
  sCurrent = nullptr;
  TMapCollisionGrid::forgetCurrent();
}

TMap::~TMap() {
  for (std::int32_t i = 0; i < mExtraBodyCount; ++i) delete mExtraBodies[i];
  if (sCurrent == this) sCurrent = nullptr;
}

void TMap::afterLoad() {
  auto* mapGroup = dynamic_cast<TViewObjPtrListT*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameMapGroup), kNameMapGroup));
  if (mapevent::currentArea() == 9) {
    if (mapGroup != nullptr) {
      createDentWallSequences(mapGroup);
    } else {
      OSPrintReport("[map] the stage has no map group; the dented walls stay out\n");
    }
  }
}

void TMap::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const char* name = mName != nullptr ? mName : "map";
  if (!mDrawGroups.load(stream, name)) return;
  mModels.createTerrain();
  if (!mGrid.init(stream)) return;
  mModelSets.hideOthers();
  mModelSets.load(stream, name);
  mModels.mBody.enter();
  for (std::int32_t n = 1; n <= 63; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "/scene/map/map%d.col", n);
    if (ZCOFileLoader::getResourceByPath(path) == nullptr) break;
    auto* body = new (std::nothrow) TFixedCollisionBody();
    if (body == nullptr) break;
    body->initFromFile(path, TCollisionBody::kBuildNoEnter, nullptr);
    body->enter();
    mExtraBodies[mExtraBodyCount++] = body;
    std::fprintf(stderr, "[isle] %s: %d triangles\n", path, static_cast<int>(body->triangleCount()));
  }
  if (mExtraBodyCount > 0) {
    std::fprintf(stderr, "[isle] collision: %u of %u check data, %u of %u list entries used by static collision\n",
                 mGrid.trianglesUsed(), mGrid.triangleCapacity(), mGrid.staticEntriesUsed(), mGrid.entryCapacity());
  }
}

void TMap::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) != 0) {
    mGrid.clearFrameLists();
    if (gPlayerCurrent != nullptr) {
      Vec& position = gPlayerCurrent->mPosition;
      TMapVec offset;
      if (mModelSets.update({position.x, position.y, position.z}, &offset)) {
        // Warps move the player by the pair's offset, facing as before.
        position.x += offset.x;
        position.y += offset.y;
        position.z += offset.z;
      }
    }
  }
  if ((passFlags & kZSGPassEntry) != 0) {
    if ((passFlags & 0x2000000) != 0 || (passFlags & 0x4000000) != 0) {
      if (!mDrawGroups.showOnlyGroup((passFlags & 0x2000000) != 0 ? 1 : 0)) return;
    } else {
      mDrawGroups.showAllButGroups();
    }
  }
  mModels.perform(passFlags);
}

void TMap::updateUnderwater(float cameraY, float surfaceY) {
  if (cameraY >= surfaceY) {
    if (!mCameraAboveWater) {
      mCameraAboveWater = true;
      sUnderwaterSink(false);
    }
  } else if (mCameraAboveWater) {
    mCameraAboveWater = false;
    sUnderwaterSink(true);
  }
}

float TMap::checkGround(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkGround(x, y, z, 0, out);
}
float TMap::checkGroundAt(const TMapVec& p, const TCollisionTriangle** out) const {
  return mGrid.checkGround(p.x, p.y, p.z, 0, out);
}
float TMap::checkGroundNear(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkGround(x, y + 78.0f, z, 0, out);
}
float TMap::checkGroundIgnoreWater(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkGround(x, y, z, TMapCollisionGrid::kQuerySkipWater, out);
}
float TMap::checkGroundIgnoreWaterAt(const TMapVec& p, const TCollisionTriangle** out) const {
  return mGrid.checkGround(p.x, p.y, p.z, TMapCollisionGrid::kQuerySkipWater, out);
}
float TMap::checkGroundForDrops(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkGround(x, y, z, TMapCollisionGrid::kQueryDropMode, out);
}
float TMap::checkRoof(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkRoof(x, y, z, 0, out);
}
float TMap::checkRoofAt(const TMapVec& p, const TCollisionTriangle** out) const {
  return mGrid.checkRoof(p.x, p.y, p.z, 0, out);
}
float TMap::checkRoofForDrops(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkRoof(x, y, z, TMapCollisionGrid::kQueryDropMode, out);
}
bool TMap::checkWalls(TWallCheck& record) const { return mGrid.checkWalls(record) != 0; }

bool TMap::isTouchingWall(float x, float y, float z, float radius) const {
  const TCollisionTriangle* result;
  TWallCheck check;
  check.mX = x;
  check.mY = y;
  check.mZ = z;
  check.mRadius = radius;
  check.mMaxResults = 1;
  check.mResults = &result;
  return mGrid.checkWalls(check) != 0;
}

bool TMap::resolveWall(float* x, float y, float* z, float radius) const {
  const TCollisionTriangle* result;
  TWallCheck check;
  check.mX = *x;
  check.mY = y;
  check.mZ = *z;
  check.mRadius = radius;
  check.mMaxResults = 1;
  check.mResults = &result;
  if (mGrid.checkWalls(check) == 0) return false;
  *x = check.mX;
  *z = check.mZ;
  return true;
}

const TCollisionTriangle* TMap::intersectLine(const TMapVec& from, const TMapVec& to, std::uint32_t flags,
                                              TMapVec* out) const {
  return mGrid.intersectLine(from, to, flags, out);
}

bool TMap::isInsideBounds(float x, float z) const {
  return -mGrid.halfX() < x && x < mGrid.halfX() && -mGrid.halfZ() < z && z < mGrid.halfZ();
}

void TMapDrawWall::stepAlpha(bool wallPenetrated) {
  if (wallPenetrated) {
    if (mAlpha < kMaxAlpha) mAlpha += 3;
  } else {
    mAlpha -= 5;
    if (mAlpha < 0) mAlpha = 0;
  }
}

void TMapDrawWall::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassDraw) == 0) return;
  stepAlpha(sWallPenetrated());
}
