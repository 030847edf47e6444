// The managers of map objects. MapObjManager manages its actors and loads what map objects share:
// the material tables, the static draw buffers, the animations of "/common/map" and the rope
// textures; the last one made is the one objects reach those through. MapObjBaseManager is a
// plain manager whose clip distances come from the scene.
#pragma once

#include <cstdint>

#include "Strategic/ActorManager.h"

class TAnmModelData;
class TDrawBufObj;
class Z3DMaterialTable;
struct Z3DModelInstance;

// The number of managed actors of an actor kind; 0 for an empty manager.
std::uint32_t countObjOfKind(const TActorManagerBase& manager, std::uint32_t kind);
// The material table of a stage file; null when the stage has none or it is refused (reported).
Z3DMaterialTable* loadMaterialTable(const char* path);
// Applies the table to the model's data, rebuilds its static materials and marks its packets;
// `unify` also shares the material textures. Nothing without a model or a table.
class TAnmModel;
void applyTable(TAnmModel* model, Z3DMaterialTable* table, std::uint32_t mode, bool unify);

class MapObjBaseManager : public LiveManager {
public:
  explicit MapObjBaseManager(const char* name) : LiveManager(name) {}
  // The live manager's fields, then the far distance and the sphere radius of the clip test.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  std::uint32_t countObjOfKind(std::uint32_t kind) const { return ::countObjOfKind(*this, kind); }

  // Manager flag: never clip the actors.
  static constexpr std::uint32_t kFlagNoClip = 0x2;
  float mClipFar = 0.0f;
  float mClipRadius = 0.0f;
};

class MapObjManager : public LiveManager {
public:
  // The material tables, in the order they are loaded.
  enum MaterialTable : std::uint32_t {
    kSky, kNozzleItem, kNozzleBox, kFlower, kArrowBoard, kWoodBox, kBarrel, kBrickBlock, kWaterMelonBlock,
    kHillTown, kLeafBoat, kHarbourShip, kSandBombBase, kMirror, kMaterialTableCount
  };
  enum DrawBuffer : std::uint32_t { kSunOpa, kSunXlu, kShadowOpa, kShadowXlu, kAfterIndirectOpa, kAfterIndirectXlu,
                                    kDrawBufferCount };
  static constexpr float kClipFar = 100000.0f;
  static constexpr float kClipRadius = 1000.0f;

  // Becomes the current manager; fills the record keys.
  explicit MapObjManager(const char* name);
  ~MapObjManager() override;
  void load(ZSPInputStream& stream) override;
  // Fixed clip distances, then the stage's spare blocks: one "NormalBlock", ten "JuiceBlock".
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Map objects move their collision before other actors probe it.
  bool firstActorHasBinder() const override { return true; }
  std::uint32_t countObjOfKind(std::uint32_t kind) const { return ::countObjOfKind(*this, kind); }

  Z3DMaterialTable* materialTable(MaterialTable which) const { return mMaterialTables[which]; }
  // Records the model's packets once into the sun (or shadow) static buffers; false when the stage
  // lacks them.
  bool enterStaticSun(Z3DModelInstance* model) const;
  bool enterStaticShadow(Z3DModelInstance* model) const;

  // The manager map objects reach shared resources through; null between stages.
  static MapObjManager* current() { return sCurrent; }
  // A stage's heap goes without running destructors.
  static void forgetCurrent() { sCurrent = nullptr; }

  float mClipFar = 0.0f;
  float mClipRadius = 0.0f;
  TAnmModelData* mMapAnmModelData = nullptr;
  TDrawBufObj* mDrawBuffers[kDrawBufferCount] = {};
  Z3DMaterialTable* mMaterialTables[kMaterialTableCount] = {};
  void* mCogwheelRope = nullptr;
  void* mBridgeRope = nullptr;

private:
  static MapObjManager* sCurrent;
};

// The stage is over: no current manager, no item manager (nor its shared coin).
void forgetMapObjStage();

// The current manager's material table; null (said once per table and stage) when the stage
// lacks it.
Z3DMaterialTable* sharedMaterialTable(MapObjManager::MaterialTable which);
