/*
 * Runs the stage's map. load reads its record from the scene stream and builds terrain, collision
 * grid and model sets; afterLoad then adds the objects and collision bodies that the current area
 * and scenario call for. In the control pass perform runs the area's checks, steps the camera's
 * underwater state, empties the per-frame collision and lets the model sets warp the player; in
 * the entry pass it sets which draw groups show before the terrain models run. The collision
 * queries go to the map's grid with differing flags and probe heights. The wall overlay keeps its
 * own alpha and draws one screen quad.
 */
#include "Map/Map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Isle/Isle.h"
#include "Map/objects/MapStaticObj.h"
#include "Map/events/MapEventSupport.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "System/Application.h"
#include "Camera/CameraHero.h"
#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAResource.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "Map/events/WallBlocks.h"
#include "MapObj/FileLoadBlock.h"
#include "MapObj/UnderwaterFilter.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "System/SceneNames.h"
#include "StandIn/SceneObjects.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

namespace {

constexpr char kTerrainModelsName[] = "\x92\x6e\x8c\x60\x83\x82\x83\x66\x83\x8b\x8a\xc7\x97\x9d";  // 地形モデル管理

void soundUnderwater(bool underwater) {
  if (RSound* sound = RSound::instance()) sound->setUnderwater(underwater);
}

// Stands in until a camera sets its own test, because TMapDrawWall::perform calls the pointer
// without checking it for null.
bool noWallPenetrated() { return false; }

void ambientSound(std::uint32_t id, const Vec* at) {
  // The gate is asked on every call, so stageChecks can request the same sound in each control
  // pass and leave the pacing to it.
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundAtPos(id, at, 4, nullptr, 0, 0);
}

}  // namespace

TMap* TMap::sCurrent = nullptr;
// updateUnderwater calls this without a null test, so a replacement has to be a real function. The
// ambient sound and wave pointers below are tested before use and may be null.
void (*TMap::sUnderwaterSink)(bool) = &soundUnderwater;
void (*TMap::sAmbientSound)(std::uint32_t, const Vec*) = &ambientSound;
float (*TMap::sWaveHeight)(float, float) = nullptr;
bool (*TMapDrawWall::sWallPenetrated)() = &noWallPenetrated;

TMap::TMap(const char* name)
    : TViewObj(name), mModels(kTerrainModelsName), mModelSets(&mModels), mDrawGroups(&mModels) {
  sCurrent = this;
}

void TMap::forgetCurrent() {
  sCurrent = nullptr;
  TMapCollisionGrid::forgetCurrent();
}

// The bodies are deleted here, while mGrid still exists; members are destroyed only after this
// body has run. A newer map that has already taken over sCurrent is left in place.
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
  // The cast gives null for an object of another type, so callers test the result before appending
  // to it.
  return dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

// A particle resource of the stage, registered once.
void registerParticle(const char* path, std::int32_t id) {
  ZPAResourceBank* bank = gParticleBank;
  // The id decides whether a resource is already there: a second path under a registered id is
  // ignored.
  if (bank != nullptr && bank->mResources.find(id) == nullptr) bank->registerResource(path, id);
}

// The view under the sea's two objects join the indirect scene: the filter with the sea, the
// indirect model always.
void makeUnderwaterObjects(bool withFilter) {
  // 水中カメラフィルタ, 水中カメラインダイレクト
  static constexpr char kNameFilter[] = "\x90\x85\x92\x86\x83\x4A\x83\x81\x83\x89\x83\x74\x83\x42\x83\x8B\x83\x5E";
  static constexpr char kNameIndirect[] =
      "\x90\x85\x92\x86\x83\x4A\x83\x81\x83\x89\x83\x43\x83\x93\x83\x5F\x83\x43\x83\x8C\x83\x4E\x83\x67";
  TViewObjPtrListT* scene = sceneGroup(kNameIndirectScene);
  if (scene == nullptr) {
    OSPrintReport("[map] the stage has no indirect scene; no underwater filter\n");
    return;
  }
  // Without its model (said by the set-up) an object stays and does nothing.
  if (withFilter) {
    if (auto* filter = new (std::nothrow) UnderwaterFilterModel(kNameFilter)) {
      filter->setup();
      scene->append(filter);
    }
  }
  if (auto* indirect = new (std::nothrow) UnderwaterIndirectModel(kNameIndirect)) {
    indirect->setup();
    scene->append(indirect);
  }
}

// Areas that get the far sea, the indirect sea and the underwater filter. Area 2 is left out
// because afterLoad decides it separately, by the island stage and its sea model.
bool seaArea(std::uint8_t area) {
  switch (area) {
    case 0: case 1: case 3: case 4: case 5: case 6: case 9: case 13: case 20: return true;
    default: return false;
  }
}

}  // namespace

// File numbers start at 1 and array places at 0: a count of 2 loads building01.col and
// building02.col into places 0 and 1. The body is stored whatever initFromFile finds, so a
// building's place follows from its number. The loop also ends at the array's size.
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
    // Enters the body into the collision grid, which is why this runs from afterLoad, once load
    // has set up the grid.
    body->enter();
    mBuildingBodies[mBuildingBodyCount++] = body;
  }
}

// A null group means the object is not appended to a list here. When a named group is not found,
// the object is still remembered and returned, after a report; null comes back only when memory
// runs out.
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
  // Area 2 counts as sea only on the island stage and only with the sea model mounted. Otherwise
  // it falls to the second branch and gets the underwater indirect model without the filter.
  const bool islandSea = area == 2 && port::isle::is_island_stage() &&
                         ZCOFileLoader::getResourceByPath("/scene/map/map/sea.bmd") != nullptr;
  if (seaArea(area) || islandSea) {
    makeStaticObj(kNameFarSea, "sea", nullptr);
    makeStaticObj(kNameSeaIndirect, "SeaIndirect", kNameIndirectScene);
    makeUnderwaterObjects(true);
  } else if (area == 2) {
    makeUnderwaterObjects(false);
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
    case 5:
      registerParticle("/scene/mapObj/SandSteam.zpa", 106);
      break;
    case 8:
      makeStaticObj(kNameWaterIndirect, "SeaIndirect", kNameMapGroup);
      // The two scenario lists overlap at 5, which registers all three resources; scenario 0 gets
      // the first two and scenario 1 only the last.
      if (scenario == 0 || scenario == 2 || scenario == 5 || scenario == 6) {
        registerParticle("/scene/map/pollution/ms_newfire_b.zpa", 476);
        registerParticle("/scene/map/pollution/ms_newfire_a.zpa", 101);
      }
      if (scenario == 1 || scenario == 3 || scenario == 5 || scenario == 7) {
        registerParticle("/scene/map/map/ms_monte_yuge.zpa", 342);
      }
      break;
    case 9: {
      // Scenario 5 gets the gate and also the seven buildings, since it takes the else branch of
      // the next test.
      if (scenario == 5) makeStaticObj(kNameExGate, "Mare5ExGate", kNameMapGroup);
      if (scenario == 0) {
        registerParticle("/scene/map/map/ms_mare_objup_a.zpa", 105);
        registerParticle("/scene/map/map/ms_mare_objup_b.zpa", 485);
      } else {
        makeBuildingBodies(7);
      }
      if (TViewObjPtrListT* mapGroup = sceneGroup(kNameMapGroup)) {
        createDentWallSequences(mapGroup);
      } else {
        OSPrintReport("[map] the stage has no map group; the dented walls stay out\n");
      }
      break;
    }
    case 13: {
      auto* mirror = new (std::nothrow) TMirrorTerrainModel(kNameMirrorTerrain);
      // Needs the terrain models that load created. On failure the object is neither remembered
      // nor put into the mirror scene.
      if (mirror == nullptr || !mirror->init(mModels)) {
        OSPrintReport("[map] the mirror's terrain model is left out\n");
        break;
      }
      mMirrorTerrain = mirror;
      if (TViewObjPtrListT* scene = sceneGroup(kNameMirrorScene)) scene->append(mirror);
      break;
    }
    case 15:
      // The title's file select: the wall the screen opens in front of the option area.
      if (TViewObjPtrListT* mapGroup = sceneGroup(kNameMapGroup)) {
        if (auto* wall = new (std::nothrow) OptionWall()) {
          wall->setUp();
          mapGroup->append(wall);
        }
      } else {
        OSPrintReport("[map] the stage has no map group; no option wall\n");
      }
      break;
    default:
      break;
  }
}

// The mirror shares the first terrain model's data and the manager's animations but has an
// instance of its own, so its placement does not move the real terrain. mModel is set last, and
// perform tests it, so a set-up that stopped halfway draws nothing.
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
  // The matrix carries rotation and position only; the scale goes to the instance separately. Both
  // must be in place before mModel->perform uses the instance below.
  if ((passFlags & 2u) != 0) {
    makeRotTransMtx(mInstance->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z,
                    degToAngle16(mRotation.x), degToAngle16(mRotation.y),
                    degToAngle16(mRotation.z));
    mInstance->mScale = mScale;
  }
  mModel->perform(passFlags, nullptr);
}

// The order of the reads is the layout of the record: base name, draw groups, grid sizes, model
// sets. A part that is refused ends the load, because the position of the data behind it is then
// unknown.
void TMap::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  // Reports name the stage's scene file, where the map's block lies.
  char name[96];
  std::snprintf(name, sizeof name, "/scene/map/scene.bin (%s)", mName != nullptr ? mName : "map");
  if (!mDrawGroups.load(stream, name)) return;
  mModels.createTerrain();
  if (!mGrid.init(stream)) {
    OSPrintReport("[map] %s: the collision grid record is refused\n", name);
    return;
  }
  // Hiding comes before the sets are read, so that loading them starts from this state.
  mModelSets.hideOthers();
  mModelSets.load(stream, name);
  // Must follow mGrid.init, which releases the cells and pools and would discard anything entered
  // earlier.
  mModels.mBody.enter();
  // The files are numbered without gaps: with map1, map2 and map4 present, the search ends at 3
  // and map4 is not loaded. 63 is the length of mExtraBodies.
  for (std::int32_t n = 1; n <= 63; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "/scene/map/map%d.col", n);
    if (ZCOFileLoader::getResourceByPath(path) == nullptr) break;
    auto* body = new (std::nothrow) TFixedCollisionBody();
    if (body == nullptr) break;
    // Building and entering are split by the flag: the file is built first without entering, then
    // enter links the triangles once.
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
    stageChecks();
    // Runs before the frame lists are cleared, so its ground probe still sees the triangles that
    // moving bodies entered earlier.
    checkUnderwater();
    mGrid.clearFrameLists();
    if (gPlayerCurrent != nullptr) {
      // A reference to the player's own position, so the additions below move the player at once.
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
    // The flag 0x2000000 selects group 1 and 0x4000000 group 0; with both set, group 1 wins. If
    // that group cannot be shown, the return skips the models for the whole pass. Visibility has
    // to be settled before mModels.perform.
    if ((passFlags & 0x2000000) != 0 || (passFlags & 0x4000000) != 0) {
      if (!mDrawGroups.showOnlyGroup((passFlags & 0x2000000) != 0 ? 1 : 0)) return;
    } else {
      mDrawGroups.showAllButGroups();
    }
  }
  mModels.perform(passFlags);
}

// An eye exactly on the surface counts as above. This also covers places without water:
// surfaceHeight then returns the eye's own y, so the two are equal and the state becomes above.
// The sink is called only when the state flips; since it starts as under water, the first step in
// the open sends one false.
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

void TMap::stageChecks() {
  const std::uint8_t area = mapevent::currentArea();
  if (area == 7) {
    // The floor the player is on shows its own model set; between floors of scenario 0 the set stays.
    const auto* floors = dynamic_cast<const TCubeIndexedSet*>(gCubeSets[kCubeArea]);
    // Comparing first avoids selecting a set that already shows. A negative floor index means that
    // the player is on none of them.
    if (floors != nullptr && floors->mCurrent != mModelSets.mCurrent) {
      if (floors->mCurrent >= 0) {
        mModelSets.select(floors->mCurrent);
      } else if (gApplication.mCurScenario != 0) {
        mModelSets.select(3);
      }
    }
  } else if (area == 3) {
    static const Vec kFountain{1815.0f, 1500.0f, 1550.0f};
    if (sAmbientSound != nullptr) sAmbientSound(0x3000, &kFountain);
  }
}

float TMap::surfaceHeight(float x, float y, float z) const {
  const TCollisionTriangle* ground;
  // The probe starts 50 higher because checkGround passes over triangles lying wholly above the
  // point. With y = 100, flat water at 120 is found from 150 but would be missed from 100.
  const float h = checkGround(x, y + 50.0f, z, &ground);
  return waterSurfaceOf(h, ground, x, y, z);
}

float TMap::waterSurfaceOf(float probed, const TCollisionTriangle* ground, float x, float y, float z) {
  // A null ground is treated as kind 0. Off the water the caller's y comes back unchanged, which
  // readers such as updateUnderwater take as not submerged.
  const std::uint16_t kind = ground != nullptr ? ground->mKind : 0;
  if (!TCollisionTriangle::isWaterKind(kind)) return y;
  if (kind == 258 || kind == 259) return waveHeight(x, z);
  return probed;
}

void TMap::checkUnderwater() {
  const TRuvDirector* director = TRuvDirector::current();
  // This and the following early returns leave the state as it was. After a demo the next step
  // compares afresh and reports at most one crossing.
  if (director != nullptr && director->mDemoState != 0) return;
  const CPolarSubCamera* camera = gpCamera;
  if (camera == nullptr) return;
  if (camera->isCameraAnimationQueued() || camera->mKind == CPolarSubCamera::kKindAnimation) return;
  const std::uint8_t area = mapevent::currentArea();
  if (area == 16 || area == 57) return;
  if (gpCameraHero != nullptr && (gpCameraHero->mStateFlags & 2u) != 0) return;
  const Vec& eye = camera->mPosition;
  const bool wasAbove = mCameraAboveWater;
  const float surface = surfaceHeight(eye.x, eye.y, eye.z);
  updateUnderwater(eye.y, surface);
  // Tests of the program follow the state through its changes (KVR_PORT_TRACE holding "underwater").
  static const bool trace = [] {
    // Read once, when a call first gets this far; changing the variable later has no effect.
    const char* words = std::getenv("KVR_PORT_TRACE");
    return words != nullptr && std::strstr(words, "underwater") != nullptr;
  }();
  if (trace && wasAbove != mCameraAboveWater)
    OSPrintReport("[trace] map camera %s water at eye %.9g %.9g %.9g surface %.9g\n",
                  mCameraAboveWater ? "above" : "under", eye.x, eye.y, eye.z, surface);
}

// The grid writes *out on hits and misses alike, so the ground and roof queries need a non-null
// out. A miss gives the shared no-ground triangle.
float TMap::checkGround(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkGround(x, y, z, 0, out);
}
float TMap::checkGroundAt(const TMapVec& p, const TCollisionTriangle** out) const {
  return mGrid.checkGround(p.x, p.y, p.z, 0, out);
}
// Raises the probe by the same 78 that the grid allows as a step. A flat floor 50 above y is
// passed over by checkGround but found here, because its lowest point is then below the probe.
float TMap::checkGroundNear(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkGround(x, y + 78.0f, z, 0, out);
}
float TMap::checkGroundIgnoreWater(float x, float y, float z, const TCollisionTriangle** out) const {
  return mGrid.checkGround(x, y, z, TMapCollisionGrid::kQuerySkipWater, out);
}
float TMap::checkGroundIgnoreWaterAt(const TMapVec& p, const TCollisionTriangle** out) const {
  return mGrid.checkGround(p.x, p.y, p.z, TMapCollisionGrid::kQuerySkipWater, out);
}
// Drop mode makes the search pass over the triangle kinds that isDropKind names.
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

// Room for one result is enough for a yes or no. The grid may push the record's position, but the
// record is a local copy and the caller's point stays put.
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

// As isTouchingWall, but the pushed x and z are handed back. With a single result the search stops
// at the first wall, so one call resolves one wall and not both sides of a corner.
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

// Unlike the ground queries, out may be null here and is written only on a hit.
const TCollisionTriangle* TMap::intersectLine(const TMapVec& from, const TMapVec& to, std::uint32_t flags,
                                              TMapVec* out) const {
  return mGrid.intersectLine(from, to, flags, out);
}

bool TMap::isInsideBounds(float x, float z) const {
  // Strict at both ends, so a point exactly on the border is outside. Before the grid is set up
  // both halves are 0 and no point is inside.
  return -mGrid.halfX() < x && x < mGrid.halfX() && -mGrid.halfZ() < z && z < mGrid.halfZ();
}

// From 0 it takes 50 steps of 3 to reach 150, and from there 30 steps of 5 to fade out. The clamp
// turns 3 - 5 = -2 into 0, so the next rise starts from 0.
void TMapDrawWall::stepAlpha(bool wallPenetrated) {
  if (wallPenetrated) {
    if (mAlpha < kMaxAlpha) mAlpha += 3;
  } else {
    mAlpha -= 5;
    if (mAlpha < 0) mAlpha = 0;
  }
}

TMapDrawWall::TMapDrawWall(const char* name) : TViewObj(name) {
  constexpr char kPath[] = "/common/timg/wall.bti";
  void* image = ZCOFileLoader::getResourceByPath(kPath);
  const std::uint32_t size = image != nullptr ? ZCOFileLoader::getResourceSize(image, nullptr) : 0xFFFFFFFF;
  // 0xFFFFFFFF is the value for an unknown size; it is also used when there is no image, so both
  // cases leave mTexture null.
  if (image == nullptr || size == 0xFFFFFFFF) {
    OSPrintReport("[map] %s is missing; the wall overlay draws without it\n", kPath);
    return;
  }
  auto* texture = new (std::nothrow) ZTLTexture();
  if (texture != nullptr && !texture->setImage(image, size)) {
    OSPrintReport("[map] %s refused; the wall overlay draws without it\n", kPath);
    delete texture;
    texture = nullptr;
  }
  mTexture = texture;
}

void TMapDrawWall::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassDraw) == 0) return;
  // The alpha moves once for each draw pass, not in the control pass. At 0 no GX state is touched.
  stepAlpha(sWallPenetrated());
  if (mAlpha > 0) draw();
}

void TMapDrawWall::draw() {
  // GX values of the overlay's recipe.
  enum : std::uint32_t {
    kChannelColor0A0 = 4, kSourceRegister = 0, kDiffuseNone = 0, kAttenuationNone = 2, kTexGen2x4 = 1,
    kFromTex0 = 4, kIdentity = 60, kPostIdentity = 125, kNull = 255, kZero = 15, kRasColour = 10,
    kAlphaZero = 7, kTexAlpha = 4, kRasAlpha = 5, kAdd = 0, kBiasZero = 0, kScale1 = 0, kPrev = 0,
    kAlways = 7, kAlphaOpAnd = 0, kBlend = 1, kSrcAlpha = 4, kInvSrcAlpha = 5, kLogicCopy = 3, kCullNone = 0,
  };
  Mtx identity;
  MTXMakeIdentity(identity);
  // With an identity position matrix the vertices below are taken directly as screen coordinates.
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kChannelColor0A0, false, kSourceRegister, kSourceRegister, 0, kDiffuseNone,
                          kAttenuationNone);
  // The alpha travels in the material colour; with lighting off the channel passes it on as the
  // rasterised colour and alpha.
  GXSetChannelMaterial(kChannelColor0A0, GXColor{mColor[0], mColor[1], mColor[2], static_cast<std::uint8_t>(mAlpha)});
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(0, kTexGen2x4, kFromTex0, kIdentity, false, kPostIdentity);
  GXSetTevStageCount(1);
  if (mTexture != nullptr) {
    mTexture->loadToUnit(0);
    GXSetTevStageSources(0, 0, 0, kChannelColor0A0);
    // The stage computes d + (1 - c) * a + c * b, here texture alpha times overlay alpha. The
    // branch without a texture puts the overlay alpha in d, so it passes unchanged.
    GXSetTevAlphaInputs(0, kAlphaZero, kTexAlpha, kRasAlpha, kAlphaZero);
  } else {
    GXSetTevStageSources(0, kNull, kNull, kChannelColor0A0);
    GXSetTevAlphaInputs(0, kAlphaZero, kAlphaZero, kAlphaZero, kRasAlpha);
  }
  // Colour comes from the channel alone; the texture shapes only the transparency.
  GXSetTevColorInputs(0, kZero, kZero, kZero, kRasColour);
  GXSetTevColorCombine(0, kAdd, kBiasZero, kScale1, true, kPrev);
  GXSetTevAlphaCombine(0, kAdd, kBiasZero, kScale1, true, kPrev);
  GXSetBlendState(kBlend, kSrcAlpha, kInvSrcAlpha, kLogicCopy);
  GXSetAlphaTest(kAlways, 0, kAlphaOpAnd, kAlways, 0);
  GXSetDepthTest(false, kAlways, false);
  GXSetZCompareBeforeTex(true);
  GXSetFaceCulling(kCullNone);
  // At alpha 30, d is 120 and the quad runs from (-120, -120) to (w + 120, h + 120). At 150 it
  // fits the screen exactly, so the picture closes in from the edges as it fades in.
  const auto d = static_cast<std::int16_t>(kMaxAlpha - mAlpha);
  const auto w = static_cast<std::int16_t>(getVirtualScreenWidth());
  const auto h = static_cast<std::int16_t>(getVirtualScreenHeight());
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos2s16(static_cast<std::int16_t>(-d), static_cast<std::int16_t>(-d));
  GXVtxTex2u16(0, 0);
  GXVtxPos2s16(static_cast<std::int16_t>(w + d), static_cast<std::int16_t>(-d));
  GXVtxTex2u16(1, 0);
  GXVtxPos2s16(static_cast<std::int16_t>(w + d), static_cast<std::int16_t>(h + d));
  GXVtxTex2u16(1, 1);
  GXVtxPos2s16(static_cast<std::int16_t>(-d), static_cast<std::int16_t>(h + d));
  GXVtxTex2u16(0, 1);
  GXEnd();
}
