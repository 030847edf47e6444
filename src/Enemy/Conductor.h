// The stage's one registry of what is performed outside the scene's ordinary groups: live-actor
// managers, enemy managers, actors without a manager, other objects, trigger areas, generators and
// shared model data. Each frame it performs them in a fixed order, the managers whose actors carry
// collision first so that others probe the moved collision, draws the batches of the shared models,
// and now and then makes an enemy appear on goop near the player. Other code asks it for managers
// by name and to make their enemies appear.
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class EnemyManager;
class LiveManager;
class TGenericEnemy;
class TLiveActor;
class TSharedModelData;
class TStageEnemyInfoTable;
class TRailGraph;
class TRailGraphGroup;

// "/conductor.prm".
class ConductorParams : public TParamBlock {
public:
  ConductorParams() : TParamBlock("/conductor.prm") {}
  TParamT<float> mEnemyFarClip{this, "mEnemyFarClip", 5000.0f};
  TParamT<float> mGenerateRadiusMax{this, "mGenerateRadiusMax", 1000.0f};
  TParamT<float> mGenerateRadiusMin{this, "mGenerateRadiusMin", 200.0f};
  TParamT<std::int32_t> mGenerateTime{this, "mGenerateTime", 300};
  TParamT<float> mGenerateProp{this, "mGenerateProp", 0.01f};
};

class Conductor : public TViewObj {
public:
  enum List : std::uint32_t {
    kManagers,
    kEnemyManagers,
    kActors,
    kOtherObjects,
    kAreas,
    kGenerators,
    kSharedModelData,
    kListCount,
  };
  // Radius of the view test of actors without a manager.
  static constexpr float kActorClipRadius = 300.0f;

  explicit Conductor(const char* name = "\x83R\x83\x93\x83_\x83N\x83^\x81[");  // コンダクター
  // Frees the list nodes, never the objects.
  ~Conductor() override;
  Conductor(const Conductor&) = delete;
  Conductor& operator=(const Conductor&) = delete;

  TNameRef* search(std::uint32_t key, const char* name) override;
  // The first registered area that answers to the name and that `accept` takes (null: any).
  TNameRef* searchAreas(std::uint32_t key, const char* name, bool (*accept)(const TNameRef*) = nullptr) const;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  void registerManager(LiveManager* manager) { append(kManagers, manager); }
  void registerEnemyManager(EnemyManager* manager) { append(kEnemyManagers, manager); }
  void registerActor(TLiveActor* actor) { append(kActors, actor); }
  void registerOtherObj(TViewObj* object) { append(kOtherObjects, object); }
  void registerArea(TViewObj* area) { append(kAreas, area); }
  void registerGenerator(TViewObj* generator) { append(kGenerators, generator); }
  void registerSharedModelData(TSharedModelData* data) { append(kSharedModelData, data); }
  void setStageEnemyInfoTable(TStageEnemyInfoTable* table) { mStageEnemyInfoTable = table; }
  // Drops every node naming the object: a manager or actor that goes before the conductor (tools
  // and tests; in the game everything goes with the stage heap). During a perform the node is only
  // emptied, and unlinked when the perform ends: the sweep may be standing on it.
  void forget(const void* object);
  std::int32_t count(List list) const { return mLists[list].count; }
  bool holds(List list, const void* object) const;

  // Stage set-up, in the order the in-stage director calls them. The rail file (null: none) stays
  // the stage's; the group reads it in place.
  void createRailGraphGroup(void* railData, std::uint32_t size);
  void initRailGraphs();
  void initManagerLinks();
  // The named rail (the null rail for an unknown name); null before the group is made.
  TRailGraph* getGraphByName(const char* name) const;

  // The first registered live manager that is, or holds, the named object (16-bit key, then the
  // name).
  LiveManager* findManagerByName(const char* name) const;
  // In area 3 whether the squid boss's manager has no enemy alive, elsewhere whether every actor
  // of the second fire chestnuts' manager was killed; true when the manager is absent.
  bool isBossManagerDone() const;

  // The appearance operations take the first live manager of the name (findManagerByName) and
  // act only when it is an enemy manager.
  // Makes one enemy of the named manager appear at the point: a dead one; with mode 1 or 2 else a
  // reusable or clipped one; with mode 2 else the first. Null when none is found.
  TGenericEnemy* makeOneEnemyAppear(const Vec& point, const char* managerName, std::int32_t mode);
  // Makes up to `most` enemies of the named manager appear at the point: the dead ones; with mode
  // 1 or 2 then the reusable clipped ones; with mode 2 then the reusable ones in view (which may
  // include ones made to appear by the steps before). Returns how many appeared.
  std::int32_t makeEnemiesAppear(const Vec& point, const char* managerName, std::int32_t most, std::int32_t mode);
  // Every enemy manager but the chained fire-dog boss's kills its enemies within the radius.
  void killEnemiesAround(const Vec& point, float radius);
  // Every mGenerateTime movement frames (frame count mod period = 1; a period of 0 or less never
  // comes round), one enemy of a manager picked from the stage's table appears at a random point
  // on goop around the player.
  void generateEnemyAroundRuvio();

  TRailGraphGroup* mRailGraphGroup = nullptr;
  ConductorParams mParams;
  TStageEnemyInfoTable* mStageEnemyInfoTable = nullptr;
  TNameRef* mAppearAreaGroup = nullptr;
  std::int32_t mGenerationEnabled = 1;

private:
  struct Node {
    Node* next;
    Node* prev;
    void* object;
  };
  struct Ring {
    std::int32_t count = 0;
    Node sentinel{&sentinel, &sentinel, nullptr};
  };

  void append(List list, void* object);
  // The manager as an enemy manager when it registered as one (their actors are all generic
  // enemies); null otherwise.
  EnemyManager* enemyManagerOf(LiveManager* manager) const;
  void performManagers(std::uint32_t passFlags, TGfxContext& context, bool withCollision);
  void performActors(std::uint32_t passFlags, TGfxContext& context, bool withCollision);
  void clipActors(const TGfxContext& context);
  void performViewObjs(List list, std::uint32_t passFlags, TGfxContext& context);
  // Unlinks the nodes emptied during a perform.
  void dropEmptied();

  Ring mLists[kListCount];
  std::int32_t mPerforming = 0;
  bool mEmptied = false;
};

// The current stage's conductor (made by the stage's factory; null outside a stage).
extern Conductor* gConductor;

// What the random generation asks of the player, the map and the goop: the defaults ask the
// current player, map and goop layer (without a map the ground is the point's own height, without
// goop nothing is polluted). Tests put their own in.
struct ConductorWorld {
  const Vec* (*playerPosition)();
  float (*groundHeight)(float x, float y, float z);
  bool (*isPolluted)(float x, float y, float z);
};
extern ConductorWorld gConductorWorld;
