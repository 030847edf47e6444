// The haunted leg: a walker that also climbs walls, stands aligned with the ground or wall under
// it and hunts objects: bumping into a map object or item it hops at it twice and, if it is still
// near and free, takes it and carries it on its foot until it is defeated. A small hit object at
// the foot passes stomps on to the leg. Each leg wears one of eight colour pairs; the manager
// spreads its legs over the stage's rail graph "main" (a stage without one leaves them where they
// are, logged).
//
// Factory key "HauntLegManager" (the manager makes its legs); it loads "/enemy/hauntLeg.prm". With
// KVR_PORT_TRACE containing "enemy8" it logs its nerve starts and the hunt's events.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpineBase.h"
#include "nimbus/gx/objects.h"

class HauntLeg;

// The foot's hit object: stomps (messages 0 and 1) defeat its leg, water is taken without effect.
class HauntLegHuntObject : public HitActor {
public:
  explicit HauntLegHuntObject(
      HauntLeg* owner,
      const char* name = "\x83\x6E\x83\x93\x83\x67\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67");  // ハントオブジェクト
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  HauntLeg* mOwner;
  bool mInSceneGroup = false;
};

class HauntLeg : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000025;
  static constexpr std::uint32_t kHuntCategories[] = {0x4000, 0x2000};
  // Squared distance within which touching the player hurts him.
  static constexpr float kTouchDistSq = 10000.0f;
  // Distance to the target under which the second hop takes it.
  static constexpr float kTakeDistance = 200.0f;
  static constexpr float kHopSpeed = 10.0f;
  static constexpr std::int32_t kColourPairs = 8;
  enum : std::int32_t { kAnmWalk = 0, kAnmWander = 1, kAnmWait = 2 };
  enum : std::int32_t { kFootJoint = 2, kKneeJoint = 1 };

  explicit HauntLeg(const char* name = "\x83\x6E\x83\x93\x83\x67\x83\x8C\x83\x62\x83\x4F");  // ハントレッグ
  ~HauntLeg() override;

  auto getRootMtx() const -> const float (*)[4] override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void control() override;
  void startWalk() override;
  void startWander() override;
  void startDefeat() override;
  void setWaitAnm() override;
  void startChase() override;
  void touchRuvio() override;
  void createModel() override;
  // The hunt: a map object or item it bumps into becomes its target. It is never pushed.
  bool canBePushed(const TLiveActor* other) const override;

  // The hunting test (what canBePushed asks); true when `other` became the target.
  bool huntTarget(TLiveActor* other);
  // The colour pair of the leg's index in its manager, on every material of its model.
  void applyColours(std::int32_t index);
  bool isGrabbing() const;
  // Taken out of play without its defeat (message 13), it lets go of what it carries first.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // What it carries let go (message 6), if anything.
  void letGo();

  HauntLegHuntObject* mHuntObject = nullptr;
  std::uint8_t mCarrying = 0;
  std::uint8_t mFirstHop = 1;
  TLiveActor* mTarget = nullptr;
  Vec mHopVelocity = {0.0f, 0.0f, 0.0f};
  float mKneeBend = 0.0f;
  GXColorS10 mColourA = {0, 0, 120, 255};
  GXColorS10 mColourB = {0, 0, 250, 255};

private:
  // The root matrix while clipped: no rotation, at the position.
  mutable Mtx mClippedRoot;
};

class HauntLegManager : public TMinorEnemyManager {
public:
  explicit HauntLegManager(const char* name =
                               "\x83\x6E\x83\x93\x83\x67\x83\x8C\x83\x62\x83\x4F\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83"
                               "\x83\x81\x5B");  // ハントレッグマネージャー
  ~HauntLegManager() override;
  void load(ZSPInputStream& stream) override;
  // "hauntleg.bmd" (0x10220000).
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // Each leg on a random node of "main", raised by 5, in play and coloured.
  void initEnemyGroup() override;

  // How many times a leg found no usable rail "main" (tests read it).
  std::int32_t mNoRailReports = 0;
};

// Two hops at the target; the second takes it when it is near and free.
struct HauntLegNerveGrab : TNerveT<HauntLegNerveGrab> {
  bool execute(TSpineBase* spine) const override;
};
