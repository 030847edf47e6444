// The stage's map: owns the collision grid, the terrain models, the model sets and the draw groups,
// answers the collision queries of the whole game, and keeps the camera's underwater state. Also
// the overlay that fades in while the camera is pushed into a wall.
#pragma once

#include <cstdint>

#include "Map/MapCollision.h"
#include "Map/MapModel.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGViewObj.h"

class TAnmModel;
class MapStaticObj;

class TMap final : public TViewObj {
public:
  explicit TMap(const char* name);
  ~TMap() override;

  void load(ZSPInputStream& stream) override;
  // Makes the stage's map groups and the objects the map itself adds to them.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  float checkGround(float x, float y, float z, const TCollisionTriangle** out) const;
  float checkGroundAt(const TMapVec& p, const TCollisionTriangle** out) const;
  float checkGroundNear(float x, float y, float z, const TCollisionTriangle** out) const;
  float checkGroundIgnoreWater(float x, float y, float z, const TCollisionTriangle** out) const;
  float checkGroundIgnoreWaterAt(const TMapVec& p, const TCollisionTriangle** out) const;
  float checkGroundForDrops(float x, float y, float z, const TCollisionTriangle** out) const;
  float checkRoof(float x, float y, float z, const TCollisionTriangle** out) const;
  float checkRoofAt(const TMapVec& p, const TCollisionTriangle** out) const;
  float checkRoofForDrops(float x, float y, float z, const TCollisionTriangle** out) const;
  bool checkWalls(TWallCheck& record) const;
  bool isTouchingWall(float x, float y, float z, float radius) const;
  bool resolveWall(float* x, float y, float* z, float radius) const;
  const TCollisionTriangle* intersectLine(const TMapVec& from, const TMapVec& to, std::uint32_t flags,
                                          TMapVec* out) const;
  bool isInsideBounds(float x, float z) const;
  void changeModelSet(std::int32_t set) { mModelSets.select(set); }

  // One step of the camera's underwater state: the sound hears of each crossing once.
  void updateUnderwater(float cameraY, float surfaceY);
  // The movement pass's underwater step: the game camera against the water surface over it,
  // unless a demo, a camera animation, areas 16 and 57 or the player's flag 0x2 hold it.
  void checkUnderwater();
  // The water surface over (x, z) probed from y + 50: y itself where the ground found is not water.
  float surfaceHeight(float x, float y, float z) const;
  // The water surface for a probed ground: y off the water, the sea wave over wave water (kinds 258
  // and 259), the probed height over other water. The one rule of every surface query.
  static float waterSurfaceOf(float probed, const TCollisionTriangle* ground, float x, float y, float z);
  // The sea wave's height at (x, z): the stage's wave answers it once made; 0 without a wave.
  static float waveHeight(float x, float z) { return sWaveHeight != nullptr ? sWaveHeight(x, z) : 0.0f; }
  // Set by the sea-wave map object, which lies above the map.
  static float (*sWaveHeight)(float x, float z);
  // Where the underwater state goes; the game's sound object unless replaced.
  static void (*sUnderwaterSink)(bool underwater);
  // The stage's own ambient sound at a point, started when the sound's gate lets it pass.
  static void (*sAmbientSound)(std::uint32_t id, const Vec* at);
  // The movement pass's checks of single areas: area 7's floors choose the model set, area 3's
  // fountain sounds.
  void stageChecks();

  static TMap* current() { return sCurrent; }
  // A stage's heap goes without running destructors: each new stage starts without a map (and
  // without its collision grid).
  static void forgetCurrent();

  TMapCollisionGrid mGrid;
  TMapModelManager mModels;
  TMapModelSets mModelSets;
  TMapDrawGroups mDrawGroups;
  bool mCameraAboveWater = false;
  // Extra terrain collision of the island test ("/scene/map/map<n>.col").
  TFixedCollisionBody* mExtraBodies[63] = {};
  std::int32_t mExtraBodyCount = 0;
  // The switchable building collision that afterLoad makes ("/scene/map/map/building<nn>.col").
  static constexpr std::int32_t kMaxBuildingBodies = 7;
  TSwitchableCollisionBody* mBuildingBodies[kMaxBuildingBodies] = {};
  std::int32_t mBuildingBodyCount = 0;
  // The objects afterLoad makes: the far sea, the sea's indirect picture and the area's own one.
  MapStaticObj* mMadeObjects[3] = {};
  std::int32_t mMadeObjectCount = 0;
  class TMirrorTerrainModel* mMirrorTerrain = nullptr;

private:
  void makeBuildingBodies(std::int32_t count);
  MapStaticObj* makeStaticObj(const char* name, const char* kind, const char* group);

  static TMap* sCurrent;
};

// The terrain drawn again into the mirror scene (area 13): an instance of the first terrain
// model's data, placed by the actor's position, rotation and scale.
class TMirrorTerrainModel final : public TSceneActor {
public:
  explicit TMirrorTerrainModel(const char* name) : TSceneActor(name) {}
  // False when the terrain has no model data or memory runs out.
  bool init(TMapModelManager& terrain);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  Z3DModelInstance* mInstance = nullptr;
  TAnmModel* mModel = nullptr;
};

// The wall overlay: its alpha steps towards 150 by 3 while the camera reports a penetrated wall and
// back to 0 by 5 otherwise.
class TMapDrawWall final : public TViewObj {
public:
  static constexpr std::int32_t kMaxAlpha = 150;
  explicit TMapDrawWall(const char* name);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void stepAlpha(bool wallPenetrated);
  // The screen quad, grown by 150 - alpha beyond each edge, in the wall colour at the alpha.
  void draw();

  class ZTLTexture* mTexture = nullptr;

  // Whether the game camera is pushed into a wall; set by the camera.
  static bool (*sWallPenetrated)();

  std::uint8_t mColor[3] = {80, 80, 200};
  std::uint8_t mMaxAlpha = kMaxAlpha;
  std::int32_t mAlpha = 0;
};
