// The stage's one registry of what is performed outside the scene's ordinary groups: live-actor
// managers, enemy managers, actors without a manager, other objects, trigger areas and generators.
// Each frame it performs them in a fixed order, the managers whose actors carry collision first so
// that others probe the moved collision, and draws the batches of the shared models (whose own
// registry lists them).
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"
#include "Zscene/ZSGViewObj.h"

class LiveManager;
class TLiveActor;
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
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  void registerManager(LiveManager* manager) { append(kManagers, manager); }
  void registerActor(TLiveActor* actor) { append(kActors, actor); }
  void registerOtherObj(TViewObj* object) { append(kOtherObjects, object); }
  void registerArea(TViewObj* area) { append(kAreas, area); }
  void registerGenerator(TViewObj* generator) { append(kGenerators, generator); }
  void setStageEnemyInfoTable(TNameRef* table) { mStageEnemyInfoTable = table; }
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

  // The first registered live manager that is, or holds, the named object.
  LiveManager* findManagerByName(const char* name) const;

  TRailGraphGroup* mRailGraphGroup = nullptr;
  ConductorParams mParams;
  TNameRef* mStageEnemyInfoTable = nullptr;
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
