// The fruit cargo ships: large boats the player boards and rides. A ship sails its rail (or waits
// at stop nodes until the player comes aboard), pitches with the sea wave and rocks like a
// pendulum when the player lands on it; its own collision body moves with its hull while anything
// is near enough to stand on it. Four variants differ only in model, collision and hit cylinder,
// chosen by the kind of the manager the ship is bound to. Ships take no damage and answer no
// message.
//
// Factory keys "FruitsBoat", "FruitsBoatB/C/D" (one object) and "FruitsBoatManager",
// "FruitsBoatManagerB/C/D" (kinds 0 to 3; parameters "/enemy/fruitsBoat.prm"). With
// KVR_PORT_TRACE containing "enemy8" it logs its stops, boarding and the starts of its rocking.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"

class TCollisionBody;
class TCollisionBodyList;
class Z3DAnimTransform;
struct Z3DFramePlayer;

class FruitsBoatParams : public TGenericEnemyParams {
public:
  explicit FruitsBoatParams(const char* path);
  // Sailing speed along the rail, units a frame.
  TParamT<float> mSLMoveSpeed{this, "mSLMoveSpeed", 4.0f};
  // Turn limit toward a rail node, degrees a frame (rails without a spline).
  TParamT<float> mSLRotSpeed{this, "mSLRotSpeed", 0.1f};
  // Playback rate of a path animation, animation frames a sixtieth of a second.
  TParamT<float> mSLBckMoveSpeed{this, "mSLBckMoveSpeed", 0.2f};
};

// What a kind of ship is made of.
struct FruitsBoatKind {
  const char* model;
  const char* collision;
  const char* folder;
  float attackRadius;
  float attackHeight;
  const char* shipAnm;  // null: none
};

class FruitsBoatManager : public EnemyManager {
public:
  static constexpr std::uint32_t kKindCount = 4;
  // The row of a kind; kinds above 2 take kind 3's.
  static const FruitsBoatKind& kindRow(std::uint32_t kind);

  explicit FruitsBoatManager(const char* name = "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44\x83\x7D\x83"
                                                "\x6C\x81\x5B\x83\x57\x83\x83",  // フルーツ運搬船マネージャ
                             std::uint32_t kind = 0);
  ~FruitsBoatManager() override;
  // Its own block from "/enemy/fruitsBoat.prm", then the enemy manager's record.
  void load(ZSPInputStream& stream) override;
  // The kind's model (0x10210000).
  void makeModelDataList() override;
  FruitsBoatParams* boatParams() const;

  std::uint32_t mKind = 0;
};

class FruitsBoat : public TGenericEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x4000007B;
  static constexpr std::uint32_t kHitFlags = 0xC0000000u;
  // Actor flag word bits of the ship's own states.
  static constexpr std::uint32_t kFlagStopped = 0x20000000u;
  static constexpr std::uint32_t kFlagAboard = 0x40000000u;
  static constexpr std::uint32_t kFlagSet = 0x20;
  // Rail node flags: the start node waits for the player; a passing node stops the ship again.
  static constexpr std::uint32_t kNodeWaitAtStart = 0x80;
  static constexpr std::uint32_t kNodeStop = 0x100;
  // Ground triangles of this kind (top bit masked off) play the ship's animation.
  static constexpr std::uint16_t kShipAnmGround = 7;
  static constexpr float kTiltLimit = 8.0f;
  static constexpr float kTiltPerUnit = 0.0003f;
  static constexpr float kPitchProbe = 300.0f;
  // The collision follows the hull only with the player (or his ride creature) this near.
  static constexpr float kFollowDistance = 1000.0f;
  static constexpr std::uint32_t kSoundSail = 0x302e;

  explicit FruitsBoat(const char* name = "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44");  // フルーツ運搬船
  ~FruitsBoat() override;

  void load(ZSPInputStream& stream) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // The hull joint's matrix, which riders and the collision follow.
  auto getTakeMtx() const -> const float (*)[4] override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void updateBinder() override;
  void control() override;
  void requestShadow() override;

  // The manager's kind (0 without a ship manager).
  std::uint32_t shipKind() const;
  const FruitsBoatParams* boatParams() const;
  TCollisionBody* body() const;
  bool stopped() const { return (mLiveFlag & kFlagStopped) != 0; }
  bool aboard() const { return (mLiveFlag & kFlagAboard) != 0; }

  // Control's steps, apart for the tests.
  void pitchWithWave();
  void checkBoarding();
  void rock();
  void moveAlongRail();
  void playShipAnm();
  // Whether the collision follows the hull this frame.
  bool collisionFollows() const;
  // A ship without a rail follows the manager's joint animation of the rail's name, when there is
  // one: its frames at the animation's own play mode and mSLBckMoveSpeed a sixtieth of a second.
  // False (the ship stays idle) when the manager has no such animation.
  bool initPathAnm(const char* name);
  // One frame of the path animation: the place, angles and scale from its joints 0 and 1.
  void followPathAnm();
  // "enemy8" lines: "<event> <name in hex> at ...".
  void trace(const char* event) const;

  float mShadowSize[2] = {800.0f, 800.0f};
  Vec mTiltAxis = {1.0f, 0.0f, 0.0f};
  float mTiltAngle = 0.0f;
  float mTiltSpeed = 0.0f;
  TCollisionBodyList* mCollision = nullptr;
  // The manager's animation (not owned) and the ship's own frame control of it.
  Z3DAnimTransform* mPathAnm = nullptr;
  Z3DFramePlayer* mPathFrames = nullptr;

private:
  // The horizontal axis the player at (x, z) tips the ship about; false when he stands on the
  // centre (the axis unchanged). `distance` gets his distance from the centre.
  bool tiltAxisToward(const Vec& at, Vec* axis, float* distance) const;
};

struct FruitsBoatNerveRailMove : TNerveT<FruitsBoatNerveRailMove> {
  bool execute(TSpineBase* spine) const override;
};
// The path animation; never done.
struct FruitsBoatNerveAnmMove : TNerveT<FruitsBoatNerveAnmMove> {
  bool execute(TSpineBase* spine) const override;
};
