// The rail hook: a grip hanging 900 below a hook that travels its rail node by node, pausing at
// nodes flagged 0x800 for the node's first value in frames. The player hangs from the grip (as
// from a pole) and is carried along. It has no hit points and ignores every message.
//
// Factory keys "RedarHook" and "RedarHookManager"; the manager loads "/enemy/riccohook.prm". Each
// hook is its own scene object naming its manager and rail. A hook whose rail is missing, the
// null rail or shorter than two nodes stays where the scene put it (its grip still works), with
// one log line. With KVR_PORT_TRACE containing "enemy6" it logs its arrivals, pauses and grabs.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"

class RedarHook;

class RedarHookParams : public TGenericEnemyParams {
public:
  explicit RedarHookParams(const char* path);
  TParamT<float> mSLHitHeight{this, "mSLHitHeight", 900.0f};
  TParamT<float> mSLHitRadius{this, "mSLHitRadius", 120.0f};
  TParamT<float> mSLHangRadius{this, "mSLHangRadius", 30.0f};
  TParamT<float> mSLMoveSpeed{this, "mSLMoveSpeed", 4.0f};
};

// The invisible grip: a pole to the player, who hangs on it through its holder link.
class RedarHookGrip : public TLiveActor {
public:
  static constexpr std::uint32_t kActorKind = 0x400000BB;
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  // Below the hook whatever the hit height is.
  static constexpr float kDrop = 900.0f;

  RedarHookGrip(const char* name, RedarHook* hook);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Only the player is heard: 5 grabs, 7 and 8 let go.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  auto getRootMtx() const -> const float (*)[4] override { return nullptr; }
  float getDamageRadius() const override;

  // The hanging player; null while free.
  HitActor* mHanging = nullptr;
  RedarHook* mHook;
  // The hook's movement frame last carried (the grip may be performed by a group too).
  std::uint32_t mCarriedFrame = 0;
};

class RedarHook : public TGenericEnemy {
public:
  static constexpr std::uint32_t kPauseNodeFlag = 0x800;
  static constexpr float kArrivedDistance = 10.0f;
  static constexpr std::uint32_t kSoundEven = 0x3035;
  static constexpr std::uint32_t kSoundOdd = 0x3034;

  explicit RedarHook(const char* name = "\x83\x74\x83\x62\x83\x4E");  // フック
  ~RedarHook() override;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override { return false; }
  void init(TActorManagerBase* manager) override;
  // The grip joins the object group (the player's hit checks) if the group came after the hook.
  void afterLoad() override;
  void kill() override {}

  RedarHookParams* getHookParams() const;
  // Whether the rail can be travelled; a refused rail is logged once.
  bool hasUsableRail();
  float moveSpeed() const;

  RedarHookGrip* mGrip = nullptr;
  std::int32_t mPauseCount = 0;
  // Movement passes run (the grip carries the player once per pass).
  std::uint32_t mMoveFrames = 0;
  Vec mFrameMove = {0.0f, 0.0f, 0.0f};
  std::uint8_t mRailRefused = 0;
  std::uint8_t mGripListed = 0;

private:
  void listGrip();
};

class RedarHookManager : public EnemyManager {
public:
  explicit RedarHookManager(const char* name = "\x83\x74\x83\x62\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83");  // フックマネージャ
  ~RedarHookManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  // The hooks come from the scene file.
  TGenericEnemy* createEnemy() override { return nullptr; }
  RedarHookParams* getHookParams() const;
};

// Travel to the walk target; on arrival pause at a flagged node, then the next node.
struct RedarHookNerveMove : TNerveT<RedarHookNerveMove> {
  bool execute(TSpineBase* spine) const override;
};
