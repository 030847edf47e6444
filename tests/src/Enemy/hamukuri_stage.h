// Shared set-up of the chestnut tests: the small-enemy stage (map, item pool, the real player) with
// pooled bonus items and a cap, a chestnut manager of any kind of the family whose chestnuts are
// made and owned here, a recording player standing in for the real one, and frame steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Enemy/HamuKuri.h"
#include "Player/RuvioAccess.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tests/src/Enemy/recording_player.h"

namespace hamukuri_test {

namespace fx = kvr::fixtures;

constexpr MapObjData kOneUpRecord = {.name = "one_up_test", .actorKind = HamuKuri::kOneUpItem,
                                     .managerName = mapobj_names::kItemManager, .groupName = mapobj_names::kItemGroup,
                                     .anim = &minor_test::kNoModel, .hit = &minor_test::kPoolHit};
constexpr MapObjData kCrashBonusRecord = {.name = "crash_bonus_test", .actorKind = HamuKuri::kCrashBonusItem,
                                          .managerName = mapobj_names::kItemManager,
                                          .groupName = mapobj_names::kItemGroup, .anim = &minor_test::kNoModel,
                                          .hit = &minor_test::kPoolHit};
constexpr MapObjData kCapRecord = {.name = "cap_test", .actorKind = HamuKuri::kCapItem,
                                   .managerName = mapobj_names::kItemManager, .groupName = mapobj_names::kItemGroup,
                                   .anim = &minor_test::kNoModel, .hit = &minor_test::kPoolHit};

// A floor at 0 over ±3000, with the test's own squares and walls when given.
inline fx::ColFile plainFloor() {
  fx::ColFile f;
  fx::col_add_floor(f, 0, -3000.0f, -3000.0f, 3000.0f, 3000.0f, 0.0f);
  return f;
}

// The manager of kind M (a chestnut manager) with the defaults of its block (no file) and
// chestnuts of kind E made and owned here.
template <class M, class E>
class ChestnutManagerOf : public M {
public:
  explicit ChestnutManagerOf(std::uint32_t capacity = 8) : M() {
    this->mParams = this->makeParams();
    this->mCapacity = capacity;
    this->mActors = new TLiveActor*[capacity]{};
  }
  ~ChestnutManagerOf() override {
    for (auto& e : mMade) e->mManager = nullptr;
    this->mCount = 0;
    mMade.clear();
    delete this->mParams;
    this->mParams = nullptr;
  }
  ChestnutManagerOf(const ChestnutManagerOf&) = delete;
  ChestnutManagerOf& operator=(const ChestnutManagerOf&) = delete;
  // A chestnut initialised in the manager (the reports of its missing files swallowed) and brought
  // into play at `at`, on the ground.
  E& make(const Vec& at) {
    mMade.push_back(std::make_unique<E>());
    E& e = *mMade.back();
    ::testing::internal::CaptureStderr();
    e.init(this);
    e.mPosition = at;
    e.reset();
    ::testing::internal::GetCapturedStderr();
    e.mGroundHeight = at.y;
    return e;
  }
  HamuKuriParams& params() { return *this->getHamuParams(); }
  std::vector<std::unique_ptr<E>> mMade;
};
using ChestnutManager = ChestnutManagerOf<HamuKuriManager, HamuKuri>;

// The stage with `oneUps` 1-ups, `bonuses` crash-bonus items and one cap in the pool, and a
// recording player at `playerAt` in place of the stage's own.
class WalkerChestnutStage {
public:
  explicit WalkerChestnutStage(int oneUps = 1, int bonuses = 1, const fx::ColFile& ground = plainFloor(),
                         const Vec& playerAt = {0.0f, 0.0f, 2500.0f},
                         const mapobj_test::Stage::FolderFiles& mapFiles = {})
      : stage(0, 2, ground, {{&kOneUpRecord, oneUps}, {&kCrashBonusRecord, bonuses}, {&kCapRecord, 1}}, mapFiles) {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = playerAt;
    refreshPlayerGlobals();
  }
  ~WalkerChestnutStage() {
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  WalkerChestnutStage(const WalkerChestnutStage&) = delete;
  WalkerChestnutStage& operator=(const WalkerChestnutStage&) = delete;

  std::size_t living(std::uint32_t kind) const { return stage.living(kind).size(); }

  minor_test::MinorStage stage;
  RecordingPlayer player;
};

inline const TNerveBase* nerveOf(const HamuKuri& e) { return e.getSpine()->getCurrentNerve(); }

// Frames of the movement pass of each chestnut in turn.
inline void frames(const std::vector<HamuKuri*>& chestnuts, int n) {
  for (int i = 0; i < n; ++i) {
    for (HamuKuri* e : chestnuts) e->control();
  }
}
inline void frames(HamuKuri& e, int n) { frames(std::vector<HamuKuri*>{&e}, n); }

// The chestnut's nerve stack emptied and `nerve` current from its first step.
inline void startNerve(HamuKuri& e, const TNerveBase* nerve) {
  e.getSpine()->clearStack();
  e.getSpine()->setNerve(nerve);
}

// Dead, or on its way out.
inline bool dying(const HamuKuri& e) {
  return (e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0 || nerveOf(e) == TMinorEnemyNerveDie::get();
}

}  // namespace hamukuri_test
