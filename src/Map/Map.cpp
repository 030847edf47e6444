#include "Map/Map.h"

#include <cstdio>
#include <new>

#include "Isle/Isle.h"
#include "Map/objects/MapStaticObj.h"
#include "Map/events/MapEventSupport.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "System/Application.h"
#include "Z3D/Z3DModelInstance.h"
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
  for (std::int32_t i = 0; i < mBuildingBodyCount; ++i) delete mBuildingBodies[i];
  if (sCurrent == this) sCurrent = nullptr;
}

namespace {

constexpr char kNameFarSea[] = "\x94\x67\x81\x69\x89\x93\x8c\x69\x81\x6a";              // 波（遠景）
constexpr char kNameSeaIndirect[] = "\x83\x43\x83\x93\x83\x5f\x83\x43\x83\x8c\x83\x4e\x83\x67\x94\x67";  // インダイレクト波
constexpr char kNameWaterIndirect[] = "\x90\x85\x83\x43\x83\x93\x83\x5f\x83\x43\x83\x8c\x83\x4e\x83\x67";  // 水インダイレクト
constexpr char kNameExGate[] = "\x64\x61\x76\x82\x54\x82\x64\x82\x77\x83\x51\x81\x5b\x83\x67";  // dav５ＥＸゲート
constexpr char kNameMirrorScene[] = "\x8b\xbe\x83\x56\x81\x5b\x83\x93";  // 鏡シーン
constexpr char kNameMirrorTerrain[] =
    "\x83\x73\x83\x93\x83\x69\x8b\xbe\x97\x70\x92\x6e\x8c\x60\x83\x82\x83\x66\x83\x8b";  // ピンナ鏡用地形モデル

TViewObjPtrListT* sceneGroup(const char* name) {
  return dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

bool seaArea(std::uint8_t area) {
  switch (area) {
    case 0: case 1: case 3: case 4: case 5: case 6: case 9: case 13: case 20: return true;
    default: return false;
  }
}

}  // namespace

void TMap::makeBuildingBodies(std::int32_t count) {
  for (std::int32_t n = 1; n <= count && mBuildingBodyCount < kMaxBuildingBodies; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "/scene/map/map/building%02d.col", static_cast<int>(n));
    auto* body = new (std::nothrow) TSwitchableCollisionBody();
    if (body == nullptr) {
      OSPrintReport("[map] no memory for the collision of %s\n", path);
      return;
    }
    body->initFromFile(path, 0, nullptr);
    body->enter();
    mBuildingBodies[mBuildingBodyCount++] = body;
  }
}

MapStaticObj* TMap::makeStaticObj(const char* name, const char* kind, const char* group) {
  auto* object = new (std::nothrow) MapStaticObj(name);
  if (object == nullptr) {
    OSPrintReport("[map] no memory for the static object %s\n", kind);
    return nullptr;
  }
  object->initFromKind(kind);
  if (group != nullptr) {
    if (TViewObjPtrListT* list = sceneGroup(group)) {
      list->append(object);
    } else {
      OSPrintReport("[map] the stage has no group for the static object %s\n", kind);
    }
  }
  if (mMadeObjectCount < 3) mMadeObjects[mMadeObjectCount++] = object;
  return object;
}

void TMap::afterLoad() {
  const std::uint8_t area = mapevent::currentArea();
  const std::uint8_t scenario = gApplication.mCurScenario;
  if (scenario > 9) return;
  const bool islandSea = area == 2 && port::isle::is_island_stage() &&
                         ZCOFileLoader::getResourceByPath("/scene/map/map/sea.bmd") != nullptr;
  // The underwater filter and indirect camera objects belong to the map objects and join the
  // indirect scene when those are built.
  if (seaArea(area) || islandSea) {
    makeStaticObj(kNameFarSea, "sea", nullptr);
    makeStaticObj(kNameSeaIndirect, "SeaIndirect", kNameIndirectScene);
  }
  switch (area) {
    case 1:
      if (scenario != 5 && scenario != 9) makeBuildingBodies(2);
      break;
    case 2:
      if (scenario != 0) makeBuildingBodies(2);
      break;
    case 6:
      if (scenario != 0) makeBuildingBodies(1);
      break;
    case 8:
      makeStaticObj(kNameWaterIndirect, "SeaIndirect", kNameMapGroup);
      break;
    case 9: {
      if (scenario == 5) makeStaticObj(kNameExGate, "Mare5ExGate", kNameMapGroup);
      if (scenario != 0) makeBuildingBodies(7);
      if (TViewObjPtrListT* mapGroup = sceneGroup(kNameMapGroup)) {
        createDentWallSequences(mapGroup);
      } else {
        OSPrintReport("[map] the stage has no map group; the dented walls stay out\n");
      }
      break;
    }
    case 13: {
      auto* mirror = new (std::nothrow) TMirrorTerrainModel(kNameMirrorTerrain);
      if (mirror == nullptr || !mirror->init(mModels)) {
        OSPrintReport("[map] the mirror's terrain model is left out\n");
        break;
      }
      mMirrorTerrain = mirror;
      if (TViewObjPtrListT* scene = sceneGroup(kNameMirrorScene)) scene->append(mirror);
      break;
    }
    default:
      break;
  }
}

bool TMirrorTerrainModel::init(TMapModelManager& terrain) {
  if (terrain.mModelCount == 0 || terrain.mModels[0] == nullptr || terrain.mModels[0]->mModelData == nullptr)
    return false;
  mInstance = new (std::nothrow) Z3DModelInstance();
  if (mInstance == nullptr || !mInstance->setup(terrain.mModels[0]->mModelData, 0, 1)) return false;
  mModel = new (std::nothrow) TAnmModel(&terrain.mAnimData);
  if (mModel == nullptr) return false;
  mModel->setModel(mInstance, 0);
  return true;
}

void TMirrorTerrainModel::perform(std::uint32_t passFlags, TGfxContext&) {
  if (mModel == nullptr) return;
  if ((passFlags & 2u) != 0) {
    makeRotTransMtx(mInstance->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z,
                    static_cast<std::int16_t>(mRotation.x * 182.04445f), static_cast<std::int16_t>(mRotation.y * 182.04445f),
                    static_cast<std::int16_t>(mRotation.z * 182.04445f));
    mInstance->mScale = mScale;
  }
  mModel->perform(passFlags, nullptr);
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
    if (gpRuvio != nullptr) {
      Vec& position = gpRuvio->mPosition;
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
