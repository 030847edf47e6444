// The terrain: its models, its collision body, the alternative versions of the terrain (model sets)
// with the warp points between them, and the parts drawn late in numbered draw groups.
#pragma once

#include <cstdint>

#include "Map/CollisionBody.h"
#include "Map/JointModel.h"

class ZSPInputStream;
class TMap;

class Z3DMaterial;

class TMapModel final : public TJointModel {
public:
  static constexpr float kUnderpassReach = 200.0f;
  // The base set-up, then the texture-matrix and TEV-colour animations named like the model, and
  // the "underpass" joint turned into a projected texture.
  void init(TJointModelManager* manager, const char* name) override;
  void perform(std::uint32_t passFlags) override;
  // Shown (with its projection aimed from the camera's eye at the player) only while the player,
  // with state flag 0x2, is less than kUnderpassReach above its ground; hidden otherwise.
  void updateUnderpass();

  TJointModelNode* mUnderpassNode = nullptr;
  Z3DMaterial* mUnderpassMaterial = nullptr;
  float mProjectionScale = 0.5f;
  float mUnused = 1.0f;

private:
  void setUpUnderpass();
};

class TMapModelManager final : public TJointModelManager {
public:
  static constexpr std::int32_t kMaxModels = 16;
  explicit TMapModelManager(const char* name) : TJointModelManager(name) {}
  TJointModel* createModel() override { return new TMapModel(); }
  // Counts the terrain models ("map", then "map1" up to "map15" while they exist), builds them and
  // makes the terrain's collision body, entered later.
  void createTerrain();
  // The model-set nodes: the children of the first model's root.
  TJointModelNode* setNode(std::int32_t set) const;
  std::int32_t setCount() const;

  TFixedCollisionBody mBody;
};

struct TMapWarpRecord {
  std::int32_t mTarget = 0;
  std::int32_t mSource = 0;
  TMapVec mOffset = {};
};

class TMapModelSets {
public:
  static constexpr std::uint32_t kMaxPairs = 9;
  explicit TMapModelSets(TMapModelManager* models) : mModels(models) {}
  ~TMapModelSets() { delete[] mRecords; }
  TMapModelSets(const TMapModelSets&) = delete;
  TMapModelSets& operator=(const TMapModelSets&) = delete;

  // The warp points of the scene stream. False (no warps) when the data is damaged.
  bool load(ZSPInputStream& stream, const char* sceneName);
  void hideOthers();
  void select(std::int32_t set);

  // What standing on the ground under `player` asks for: a set switch and possibly a warp by
  // `warpOffset` (true returned then); then the stream volume the player is in moves or pushes it.
  bool update(const TMapVec& player, TMapVec* warpOffset);
  // The push of the stream volume holding `player`: false outside every stream volume. `always`
  // tells whether it moves the player anywhere (kind value above 1) or only in water.
  static bool streamPush(const TMapVec& player, TMapVec* push, bool* always);

  // The player's movement by a stream; the game's player unless replaced.
  static void (*sMovePlayerBy)(const TMapVec& by);
  static void (*sPushPlayerIfInWater)(const TMapVec& by);

  TMapModelManager* mModels;
  std::int32_t mPairCount = 0;
  TMapWarpRecord* mRecords = nullptr;
  std::int32_t mCurrent = 0;
};

class TMapDrawGroups {
public:
  struct Group {
    std::int32_t mPartCount = 0;
    std::int32_t* mSets = nullptr;
    std::int32_t* mParts = nullptr;
  };
  explicit TMapDrawGroups(TMapModelManager* models) : mModels(models) {}
  ~TMapDrawGroups();
  TMapDrawGroups(const TMapDrawGroups&) = delete;
  TMapDrawGroups& operator=(const TMapDrawGroups&) = delete;

  bool load(ZSPInputStream& stream, const char* sceneName);
  void showAllButGroups();
  bool showOnlyGroup(std::int32_t n);

  TMapModelManager* mModels;
  std::int32_t mGroupCount = 0;
  Group* mGroups = nullptr;

private:
  TJointModelNode* part(std::int32_t set, std::int32_t index) const;
};
