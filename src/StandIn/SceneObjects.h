// Stand-ins for the scene objects of later subsystems that the game's factory makes and the
// in-stage director drives. Each carries the class name of what it stands in for (so a test can
// ask for the class the factory made) and the stand-in mark (so the registry can say which
// objects are not real yet); it loads its key and name, leaves the rest of its block unread (the
// block's end bounds it), performs nothing, and answers the director's calls with the least a
// running stage needs. A subsystem that lands deletes its classes here and its registry row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Player/Ruvio.h"
#include "StandIn/StandIns.h"
#include "Strategic/gxstate/Light.h"
#include "Strategic/gxstate/LightManager.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Silhouette.h"
#include "Strategic/shadow/BindShadow.h"
#include "Strategic/shadow/Markers.h"
#include "Zcontainer/ZSPPtrList.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGViewObj.h"

class TDrawSyncHandler;
class TPlayerPad;

// The mark of an object whose class is a stand-in; null for objects of real classes.
const TStandInMark* standInMarkOf(const TNameRef* object);

// The base of the view objects of later subsystems.
class TStandInViewObj : public TViewObj {
public:
  explicit TStandInViewObj(const char* name) : TViewObj(name) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}
};

// The base of plain named objects of later subsystems.
class TStandInNameRef : public TNameRef {
public:
  explicit TStandInNameRef(const char* name) : TNameRef(name) {}
};

#define KVR_STANDIN_CLASS(Class, Base)                                     \
  class Class : public Base, public TStandInMark {                         \
  public:                                                                  \
    explicit Class(const char* name) : Base(name) {}                       \
    const char* standInClass() const override { return #Class; }           \
  }
// A stand-in class made from another stand-in class (the mark is inherited).
#define KVR_STANDIN_SUBCLASS(Class, Base)                          \
  class Class : public Base {                                      \
  public:                                                          \
    using Base::Base;                                              \
    const char* standInClass() const override { return #Class; }   \
  }

// ---- Actor framework ----------------------------------------------------------------------------







#include "Strategic/ParticleMgr.h"  // RuvioParticleManager, EmitterViewObj


// ---- Enemy framework and gimmicks ----------------------------------------------------------------

// The conductor, the stage enemy table, the generators, the area cylinders and the effect objects
// are the enemy framework's (Enemy/Conductor.h, Enemy/StageEnemyInfo.h, Enemy/Generator.h,
// Enemy/AreaCylinder.h, Enemy/EffectObj.h).
#include "Enemy/AreaCylinder.h"
#include "Enemy/Generator.h"
#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Enemy/StageEnemyInfo.h"

// ---- Player character ----------------------------------------------------------------------------

// The position table is the player's (Player/RuvioPositionObj.h).
#include "Player/RuvioPositionObj.h"

// ---- Map, collision and goop ---------------------------------------------------------------------

// ---- Camera -----------------------------------------------------------------------------------

// The game camera is the camera subsystem's (Camera/PolarSubCamera.h).

// The box volume sets and their records are the camera's (Camera/CubeVolume.h).

// ---- 2D game screens ------------------------------------------------------------------------------

// The HUD and its balloon help.
#include "Screen/BalloonHelp.h"
#include "Screen/KXConsole.h"

// The save screen.
#include "Screen/CardSave.h"

// The title and file select is the screens' (Screen/CardLoad.h).

// The guide screen.
#include "Screen/Guide.h"

// An island inhabitant, as far as the talk window reads it: its kind (the hit actor's), its happy
// flag and its scale (the scene actor's placement, which it loads as a live actor does). It stands
// where it is placed and draws nothing. Once loaded it joins the director's talk targets as a
// readable object, so that the player starts a talk with it from the wait (a real inhabitant is
// talked to by contact).
class TNpcBase : public TLiveActor, public TStandInMark {
public:
  explicit TNpcBase(const char* name, std::uint32_t kind = 0) : TLiveActor(name) { mActorKind = kind; }
  const char* standInClass() const override { return "TNpcBase"; }
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}
  bool mHappy = false;
};

// ---- Services of later subsystems that the in-stage director calls ---------------------------------

namespace standin {

// Clears the process-wide pointers to the scene objects above: a stage visit starts without the
// objects of the one before, whose memory went with its heap.
void clearStageObjectPointers();
// The fruit of a type that a fruit basket found in the scene holds: the baskets are not built, so
// none holds any.
std::int32_t fruitBasketCount(TNameRef* basket, std::int32_t type);

// Draw-sync receivers of later subsystems (circle shadows, goop, the player): they take the tokens
// and do nothing with them.
TDrawSyncHandler* drawSyncReceiver();
// Quality-of-life options of the PC layer.
bool autoSave();
bool continueAfterShine();
void showQolMessage(const char* text);
// Multiplayer world sync and modes: no session runs.
bool mpIsConnected();
bool mpWorldKeepsRunning(std::uint8_t directorState);
bool mpApplyingRemoteEvents();
void mpPuppetFrame();
TViewObj* mpPuppetResetAll();
TViewObj* mpPlayerListView();
void mpOnShineCollected(std::int32_t shine);
void mpReportShine(std::int32_t shine);
bool mpVetoAreaChange(std::uint8_t area);
// The caterpillar boss's on-demand particle registration; the boss brings its own list.
void registerCaterpillarBossParticles();
// The map-object manager's surf-squid model data: a squid's own model of it (model flags 3), TEV
// colour register `tevRegister` of every material bound to `colour`, `animation` started. Recorded
// for the tests (the last kSurfSquidCallCapacity calls).
struct SurfSquidCall {
  const void* squid;
  const std::int16_t* colour;
  std::uint32_t modelFlags;
  std::uint32_t tevRegister;
  const char* animation;
};
inline constexpr std::size_t kSurfSquidCallCapacity = 16;
void surfSquidModel(const SurfSquidCall& call);
std::size_t surfSquidCallCount();
const SurfSquidCall* surfSquidCallAt(std::size_t index);
void clearSurfSquidCalls();
}  // namespace standin
