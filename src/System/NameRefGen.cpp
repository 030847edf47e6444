// The factory's tables of own keys and its search order.
#include "System/NameRefGen.h"

#include <cstring>
#include <iterator>
#include <new>

#include "Screen/ConsoleStr.h"
#include "Screen/PauseMenu.h"
#include "Screen/ScrnFader.h"
#include "Screen/Talk2D.h"
#include "Screen/CardLoad.h"
#include "Player/ModelWater.h"
#include "Player/SplashManager.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/ActorManager.h"
#include "Strategic/HitActor.h"
#include "Strategic/Strategy.h"
#include "System/DrawStateObj.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"
#include "System/StageTables.h"
#include "Zscene/ZSGActor.h"

namespace {

// Turns a type name from scene data into a new object. Small maker functions, most of them
// template instances, give every table row the same signature without arguments, with default
// names and kinds fixed at compile time. The rows sit in five groups, and create() walks kOrder,
// trying a group's rows or a category factory at each step and the engine's factory last. Some
// makers also store their object in a global such as gPlayer or gConductor, so creating an object
// can change shared state as well as return a pointer.
template <class T>
TNameRef* make() {
  // The nothrow form gives null when memory runs out and then skips the constructor, so callers
  // have to expect null rather than an exception.
  return new (std::nothrow) T();
}

// A map event of the map's own factory function.
template <TMapEventKind kKind, const char* kName>
TNameRef* mapEvent() {
  return makeMapEvent(kKind, kName);
}

// A class made by its own factory function with the row's default name.
template <TNameRef* (*kMake)(const char*), const char* kName>
TNameRef* madeBy() {
  return kMake(kName);
}

// A class whose constructor takes the default name.
template <class T, const char* kName>
TNameRef* named() {
  return new (std::nothrow) T(kName);
}

// These names are arrays rather than literals in the rows because a string literal cannot be a
// template argument, while an array with static storage can.
constexpr char kTMBindShadowManager[] = "<TMBindShadowManager>";
constexpr char kTLightCommon[] = "<TLightCommon>";
constexpr char kTLightShadow[] = "<TLightShadow>";
constexpr char kEffectObjManager[] = "<EffectObjManager>";
constexpr char kEffectObjBase[] = "<EffectObjBase>";
// Shared by several rows, such as QuestionManager, AfterEffect and ScreenTexture, so a default
// name does not identify the class.
constexpr char kTViewObj[] = "<TViewObj>";
constexpr char kTGenerator[] = "<TGenerator>";
constexpr char kTOneShotGenerator[] = "<TOneShotGenerator>";
constexpr char kTAreaCylinder[] = "<TAreaCylinder>";
constexpr char kTTalk2D2[] = "<TTalk2D2>";
constexpr char kTModelWaterParticle[] = "<TModelWaterParticle>";
constexpr char kCPolarCamera[] = "<CPolarCamera>";
constexpr char kTSilhouette[] = "<TSilhouette>";
constexpr char kHitActor[] = "HitActor";
constexpr char kTStrategy[] = "<TStrategy>";
constexpr char kTKXConsole2[] = "<TKXConsole2>";
constexpr char kConsoleStr[] = "<ConsoleStr>";
constexpr char kTPauseMenu[] = "<TPauseMenu>";
constexpr char kTCardLoad[] = "<TCardLoad>";
constexpr char kGuide[] = "<Guide>";
constexpr char kTStageEnemyInfoTable[] = "<TStageEnemyInfoTable>";
constexpr char kTStageEnemyInfo[] = "<TStageEnemyInfo>";
constexpr char kRuvioPositionObj[] = "<RuvioPositionObj>";
constexpr char kCubeSetName[] = "?";

TNameRef* makeRuvScene() { return new (std::nothrow) KvZ3DScn("<KvZ3DScn>", 2); }

// Both player pointers are set before the object is returned, so a second "Ruvio" in the data
// replaces them, and a failed allocation leaves both null.
TNameRef* makeRuvio() {
  auto* player = new (std::nothrow) TRuvio();
  gPlayerCurrent = gPlayer = player;
  return player;
}

// Registers the light with the light manager when there is one. Without a manager the light is
// still made and returned, just not registered.
TNameRef* makePlayerLight() {
  auto* light = new (std::nothrow) TLightRuvio("<TLightRuvio>");
  // The stage set-up makes the light manager before any stage object.
  if (gLightManager != nullptr) gLightManager->mPlayerLight = light;
  return light;
}

TNameRef* makeScrnFader() { return new (std::nothrow) ScrnFader(0, 60.0f, "<ScrnFader>"); }

// Starts from the same first two arguments as makeScrnFader, then overrides the state the
// constructor left, so this fader begins open with no hold frames.
TNameRef* makeShineFader() {
  auto* fader = new (std::nothrow) ShineFader(0, 60.0f, "<ShineFader>");
  // Needed here because the next lines write through the pointer; makers that only return the
  // result can pass null on.
  if (fader == nullptr) return nullptr;
  fader->mState = ScrnFader::kOpen;
  fader->mHoldFrames = 0;
  return fader;
}

TNameRef* makeCardSave() { return new (std::nothrow) TCardSave("<TCardSave>", 0); }

TNameRef* makeSunGlass() {
  // Static storage keeps the array's address valid after this function returns, whether or not the
  // constructor keeps the pointer.
  static constexpr std::uint8_t kTint[4] = {0, 0, 0, 0x50};
  return new (std::nothrow) SunGlass("<SunGlass>", kTint);
}

TNameRef* makeSolvane() { return new (std::nothrow) Solvane("<Solvane>"); }

// Each instance writes one slot of gCubeSets, chosen by its kind, so the kind and the table name
// in a row must belong together. Making the same kind again replaces the slot's pointer without
// deleting the earlier set.
template <class TSet, std::uint32_t kKind, const char* kTable>
TNameRef* makeCubeSet() {
  auto* set = new (std::nothrow) TSet(kCubeSetName, kTable);
  gCubeSets[kKind] = set;
  return set;
}

// Like the three makers below, it publishes the newest object in a global, null included, so users
// of the global see the last one made.
TNameRef* makeCameraMapToolTable() {
  auto* table = new (std::nothrow) CameraMapToolTable();
  gCameraMapToolTable = table;
  return table;
}

TNameRef* makePositionHolder() {
  auto* holder = new (std::nothrow) PositionHolder();
  gPositionHolder = holder;
  return holder;
}

TNameRef* makeTargetArrow() {
  auto* arrow = new (std::nothrow) TTargetArrow(kCubeSetName);
  gTargetArrow = arrow;
  return arrow;
}

TNameRef* makeConductor() {
  auto* conductor = new (std::nothrow) Conductor();
  gConductor = conductor;
  return conductor;
}

using Row = TRuvNameRefGen::Row;

// The first group searched, ahead of the category factories: a key added here hides the same key
// anywhere later in the order.
constexpr Row kGroup1[] = {
    {"BindShadow", &named<TMBindShadowManager, kTMBindShadowManager>},
    {"normalLight", &named<TLightCommon, kTLightCommon>},
    {"shadowLight", &named<TLightShadow, kTLightShadow>},
    {"EffectObjManager", &madeBy<&makeEffectObjManager, kEffectObjManager>},
    {"EffectFire", &madeBy<&makeEffectFire, kEffectObjBase>},
    {"ObjChara", &make<TObjChara>},
    {"SmplChara", &make<TSmplChara>},
};

constexpr Row kGroup2[] = {
    {"LiveActor", &named<TLiveActor, kDefaultLiveActor>},
    {"LiveManager", &named<LiveManager, kDefaultLiveManager>},
    {"QuestionManager", &named<QuestionManager, kTViewObj>},
};

// Reached only after the boss, enemy and NPC factories have returned null for the name. AreaSphere
// and AreaCylinder are two keys for one maker with the same default name, so the resulting object
// does not show which key was used.
constexpr Row kGroup3[] = {
    {"AfterEffect", &madeBy<&makeAfterEffect, kTViewObj>},
    {"Generator", &madeBy<&makeGenerator, kTGenerator>},
    {"OneShotGenerator", &madeBy<&makeOneShotGenerator, kTOneShotGenerator>},
    {"AreaSphere", &madeBy<&makeAreaCylinder, kTAreaCylinder>},
    {"AreaCylinder", &madeBy<&makeAreaCylinder, kTAreaCylinder>},
    {"Talk2D", &named<TTalk2D2, kTTalk2D2>},
    {"RuvScene", &makeRuvScene},
    {"ScreenTexture", &madeBy<&makeScreenTexture, kTViewObj>},
    {"ModelWaterManager", &named<TModelWaterManager, kTModelWaterParticle>},
    {"SplashManager", &make<SplashManager>},
    {"PolarSubCamera", &named<CPolarSubCamera, kCPolarCamera>},
    {"MirrorCamera", &madeBy<&makeMirrorCamera, kDefaultMirrorCamera>},
    {"Ruvio", &makeRuvio},
    {"MLight", &makePlayerLight},
    {"MirrorModelManager", &madeBy<&makeMirrorModelManager, kNameMirrorModels>},
    {"MirrorMapDrawBuf", &makeMirrorMapDrawBuf},
    {"Silhouette", &madeBy<&makeSilhouette, kTSilhouette>},
    {"ScrnFader", &makeScrnFader},
    {"ShineFader", &makeShineFader},
    {"IdxGroup", &make<IdxGroupObj>},
    {"HitActor", &named<HitActor, kHitActor>},
    {"Strategy", &named<TStrategy, kTStrategy>},
};

// The cube rows differ in set class: CubeArea and the three CubeFast keys use TCubeIndexedSet, the
// others TCubeVolumeSet.
constexpr Row kGroup4[] = {
    {"KXConsole", &named<TKXConsole2, kTKXConsole2>},
    {"BalloonHelp", &named<BalloonHelp, kDefaultBalloonHelp>},
    {"SwitchHelp", &named<SwitchHelp, kDefaultSwitchHelp>},
    {"ConsoleStr", &named<ConsoleStr, kConsoleStr>},
    {"PauseMenu", &named<TPauseMenu, kTPauseMenu>},
    {"CardSave", &makeCardSave},
    {"CardLoad", &named<TCardLoad, kTCardLoad>},
    {"Guide", &named<Guide, kGuide>},
    {"SunGlass", &makeSunGlass},
    {"Solvane", &makeSolvane},
    {"CubeCamera", &makeCubeSet<TCubeVolumeSet, kCubeCamera, kCubeTableCamera>},
    {"CubeMirror", &makeCubeSet<TCubeVolumeSet, kCubeMirror, kCubeTableMirror>},
    {"CubeWire", &makeCubeSet<TCubeVolumeSet, kCubeWire, kCubeTableWire>},
    {"CubeStream", &makeCubeSet<TCubeVolumeSet, kCubeStream, kCubeTableStream>},
    {"CubeShadow", &makeCubeSet<TCubeVolumeSet, kCubeShadow, kCubeTableShadow>},
    {"CubeArea", &makeCubeSet<TCubeIndexedSet, kCubeArea, kCubeTableArea>},
    {"CubeFastA", &makeCubeSet<TCubeIndexedSet, kCubeFastA, kCubeTableFastA>},
    {"CubeFastB", &makeCubeSet<TCubeIndexedSet, kCubeFastB, kCubeTableFastB>},
    {"CubeFastC", &makeCubeSet<TCubeIndexedSet, kCubeFastC, kCubeTableFastC>},
    {"CubeSoundChange", &makeCubeSet<TCubeVolumeSet, kCubeSoundChange, kCubeTableSoundChange>},
    {"CubeSoundEffect", &makeCubeSet<TCubeVolumeSet, kCubeSoundEffect, kCubeTableSoundEffect>},
};

// The last group of own keys, searched after all five category factories. Three of its table keys
// make the same NameRefPtrAryT class, so their contents, not their type, tell them apart.
constexpr Row kGroup5[] = {
    {"MapEventSinkInPollution", &mapEvent<kMapEventSinkInPollution, kDefaultSinkInPollution>},
    {"MapEventSinkInPollutionReset", &mapEvent<kMapEventSinkInPollutionReset, kDefaultSinkInPollutionReset>},
    {"MapEventSinkShadowRuvio", &mapEvent<kMapEventSinkShadowRuvio, kDefaultSinkShadowRuvio>},
    {"MapEventZezozeSink", &mapEvent<kMapEventZezozeSink, kDefaultZezozeSink>},
    {"MapEventSinkRozere", &mapEvent<kMapEventSinkRozere, kDefaultSinkRozere>},
    {"BrenzoEventRozereGate", &mapEvent<kBrenzoEventRozereGate, kDefaultRozereGate>},
    {"BrenzoEventRedarGate", &mapEvent<kBrenzoEventRedarGate, kDefaultRedarGate>},
    {"BrenzoEventRozuvGate", &mapEvent<kBrenzoEventRedarGate, kDefaultRedarGate>},
    {"MareEventBumpyWall", &mapEvent<kMareEventBumpyWall, kDefaultBumpyWall>},
    {"MareEventWallRock", &mapEvent<kMareEventWallRock, kDefaultWallRock>},
    {"StageEnemyInfoHeader", &named<TStageEnemyInfoTable, kTStageEnemyInfoTable>},
    {"StageEnemyInfo", &named<TStageEnemyInfo, kTStageEnemyInfo>},
    {"EventTable", &make<EventTable>},
    {"StageEventInfo", &make<StageEventInfo>},
    {"CameraMapToolTable", &makeCameraMapToolTable},
    {"CubeGeneralInfoTable", &make<NameRefPtrAryT>},
    {"CubeGeneralInfo", &make<TCubeGeneralInfo>},
    {"CameraCubeInfo", &make<TCubeCameraInfo>},
    {"StreamGeneralInfoTable", &make<NameRefPtrAryT>},
    {"CubeStreamInfo", &make<TCubeStreamInfo>},
    {"ScenarioArchiveNameTable", &make<ScenarioArchiveNameTable>},
    {"ScenarioArchiveNamesInStage", &make<NameRefPtrAryT>},
    {"TalkCursor", &make<TalkCursor>},
    {"TargetArrow", &makeTargetArrow},
    {"PositionHolder", &makePositionHolder},
    {"RuvioPositionObj", &named<RuvioPositionObj, kRuvioPositionObj>},
    {"PerformList", &make<PerformList>},
    {"GXAlphaUpdate", &make<TGXAlphaUpdate>},
    {"ReInitGX", &make<TReInitGX>},
    {"Z3DSysSetViewMtx", &make<Z3DSysSetViewMtx>},
    {"KVRDrawInit", &make<KVRDrawInit>},
    {"ZBufferCatch", &make<ZBufferCatch>},
    {"AlphaCatch", &make<AlphaCatch>},
    {"Z3DSysFlag", &make<Z3DSysFlag>},
    {"Conductor", &makeConductor},
};

// Keeps a table's length beside its pointer, since the groups differ in size and a bare row
// pointer carries no count.
struct Group {
  const Row* rows;
  unsigned count;
};
// Counts come from the arrays, so adding a row needs no change here. A new group would also need a
// step in kOrder and a wider range check in ownKeys().
constexpr Group kGroups[5] = {
    {kGroup1, std::size(kGroup1)}, {kGroup2, std::size(kGroup2)}, {kGroup3, std::size(kGroup3)},
    {kGroup4, std::size(kGroup4)}, {kGroup5, std::size(kGroup5)},
};

// The row of the name in a group, null when the group lacks it.
const Row* rowOf(const Group& group, const char* typeName) {
  // A linear scan in which the first match wins, so a repeated key further down the group is never
  // reached. The comparison is exact, including case, and needs a terminated, non-null name.
  for (unsigned i = 0; i < group.count; ++i) {
    if (std::strcmp(group.rows[i].typeName, typeName) == 0) return &group.rows[i];
  }
  return nullptr;
}

// The search order: each group of own keys, with the category factories between them.
struct Step {
  // Index into kGroups, one less than the group number that ownKeys() takes.
  int group;  // 0 to 4, or -1 for a category factory
  TNameRef* (*category)(const char*);
};
// The order decides which maker wins when two know the same name. "PauseMenu", for example, misses
// groups 0, 1 and 2, is declined by the boss, enemy, NPC and map scene factories if they do not
// know it, and then matches in group 3, so makeMapObjObject is not asked.
constexpr Step kOrder[] = {
    {0, nullptr}, {-1, &makeBossObject},     {-1, &makeEnemyObject}, {1, nullptr},
    {-1, &makeNpcObject}, {2, nullptr},      {-1, &makeMapSceneObject}, {3, nullptr},
    {-1, &makeMapObjObject}, {4, nullptr},
};

}  // namespace

// A row found makes its object or nothing: a failed allocation ends the search.
TNameRef* TRuvNameRefGen::create(const char* typeName) {
  for (const Step& step : kOrder) {
    if (step.group >= 0) {
      // Returns whatever the row makes, even null, so a later factory cannot supply a different
      // object for a key the game owns.
      if (const Row* row = rowOf(kGroups[step.group], typeName)) return row->make();
    } else if (TNameRef* made = step.category(typeName)) {
      // Only a non-null result ends the search here. A category factory's null looks the same
      // whether the name is unknown or the object could not be made, so the search goes on.
      return made;
    }
  }
  // Asked last, so an engine key that also appears in a group above is served by that group.
  return createEngineObject(typeName);
}

// Groups count from 1 here but from 0 in kGroups: group 3 reads kGroups[2], the rows of kGroup3.
// The count pointer is written on every path and must not be null.
const TRuvNameRefGen::Row* TRuvNameRefGen::ownKeys(int group, unsigned* count) {
  if (group < 1 || group > 5) {
    *count = 0;
    // With the count already set to zero, a caller looping over the rows does nothing and never
    // touches the null pointer.
    return nullptr;
  }
  *count = kGroups[group - 1].count;
  // Points into the constant table itself, so the caller must not free it and it stays valid for
  // the whole run.
  return kGroups[group - 1].rows;
}
