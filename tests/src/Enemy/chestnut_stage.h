// Shared set-up of the chestnut kinds' tests: the small-enemy stage (floor, water ledge, wall,
// the real player, items, a conductor, a water-drop manager) with the stage's cap as an item of
// the item manager, a head gear for the player (so that his cap can come off), and a kit that
// holds one chestnut manager of a kind (its parameters from no file: the defaults), registered
// with the conductor, and the chestnuts made in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/HamuKuri.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjGeneral.h"
#include "MapObj/MapObjNames.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Strategic/screenfx/Mirror.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tests/src/Enemy/recording_player.h"

namespace chestnut_test {

inline constexpr std::uint32_t kCapKind = HamuKuri::kCapItem;

// The cap as the item manager's takeable item (no model), before the records of the small-enemy
// stage.
inline constexpr MapObjData kCapRecord = {.name = "ruvio_cap", .actorKind = kCapKind,
                                          .managerName = mapobj_names::kItemManager,
                                          .groupName = mapobj_names::kItemGroup, .anim = &minor_test::kNoModel,
                                          .hit = &minor_test::kPoolHit, .flags = MapObjGeneral::kFlagTakeable};

class CapRecordTable {
public:
  CapRecordTable() {
    mRecords = {&kCapRecord, &minor_test::kJuiceRecord, &minor_test::kDropRecord};
    for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) mRecords.push_back(*at);
    mRecords.push_back(nullptr);
    setMapObjDataTable(mRecords.data());
  }
  ~CapRecordTable() { setMapObjDataTable(nullptr); }
  CapRecordTable(const CapRecordTable&) = delete;
  CapRecordTable& operator=(const CapRecordTable&) = delete;

private:
  std::vector<const MapObjData*> mRecords;
};

// The small-enemy stage, the cap's record, and a player that records his messages standing at
// `playerAt` in his cap (a head gear without models, so that the cap can come off).
class ChestnutStage {
public:
  explicit ChestnutStage(const Vec& playerAt = {0.0f, 0.0f, 5000.0f},
                         const kvr::fixtures::ColFile& ground = minor_test::terrain())
      : base(2, 2, ground) {
    player.mPosition = playerAt;
    player.mGroundPoly = getNoGroundTriangle();
    gPlayerCurrent = gPlayer = &player;
    refreshPlayerGlobals();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    player.mHeadGear = std::make_unique<TRuvioHeadGear>(&player, body());
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
  }
  ~ChestnutStage() {
    player.mHeadGear.reset();
    clearPlayerGlobals();
  }
  ChestnutStage(const ChestnutStage&) = delete;
  ChestnutStage& operator=(const ChestnutStage&) = delete;

  bool capOn() const { return player.hasCapOn(); }
  void setCapOn(bool on) {
    std::uint16_t& flags = player.mHeadGear->mFlags;
    flags = on ? (flags | TRuvioHeadGear::kCapWorn) : (flags & ~TRuvioHeadGear::kCapWorn);
  }
  // The cap items in play, and all of them.
  std::vector<MapObjBase*> caps() const { return base.living(kCapKind); }
  std::vector<MapObjBase*> allCaps() const { return base.poolOf(kCapKind); }
  std::size_t touches() const {
    return static_cast<std::size_t>(std::count(player.mMessages.begin(), player.mMessages.end(), 14u));
  }

  // The head gear's body: the program's one, without models.
  static ruvio::TRuvioModelSet& body() {
    static ruvio::TRuvioModelSet* const set = new ruvio::TRuvioModelSet();
    return *set;
  }

  minor_test::MinorStage base;
  CapRecordTable capTable;
  RecordingPlayer player;
};

// One manager of a kind with its chestnuts; the manager is registered with the current conductor
// under its own name, and its character is the stage's test files.
template <class Manager>
class Kit {
public:
  explicit Kit(minor_test::MinorStage& stage, std::uint32_t capacity = 8) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    manager = std::make_unique<Manager>();
    manager->mParams = manager->makeParams();
    manager->mCapacity = capacity;
    manager->mActors = new TLiveActor*[capacity]{};
    manager->mCharacter = stage.character();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (gConductor != nullptr) gConductor->registerManager(manager.get());
  }
  ~Kit() {
    for (auto& e : made) e->mManager = nullptr;
    manager->mCount = 0;
    made.clear();
    delete manager->mParams;
    manager->mParams = nullptr;
  }
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  HamuKuriParams& params() { return *manager->getHamuParams(); }

  // A chestnut of the manager (its createEnemy), initialised and, when `alive`, reset at `at`.
  template <class T>
  T& make(const Vec& at, bool alive = true) {
    TGenericEnemy* enemy = manager->createEnemy();
    EXPECT_NE(enemy, nullptr);
    made.emplace_back(enemy);
    auto* e = dynamic_cast<T*>(enemy);
    EXPECT_NE(e, nullptr) << "the manager makes another kind";
    enemy->mPosition = at;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    enemy->init(manager.get());
    if (alive) enemy->reset();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return *e;
  }
  // A chestnut of another class placed in this manager (a kind its manager does not make).
  template <class T>
  T& place(const Vec& at) {
    made.push_back(std::make_unique<T>());
    T& e = static_cast<T&>(*made.back());
    e.mPosition = at;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    e.init(manager.get());
    e.reset();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return e;
  }

  std::unique_ptr<Manager> manager;
  std::vector<std::unique_ptr<TGenericEnemy>> made;
};

// A moustache without a model (the stage has no moustache file), bound to nothing.
inline TMirrorActor* bareMoustache() {
  return new TMirrorActor(nullptr, 5, static_cast<TAnmModel*>(nullptr), "\x82\xD0\x82\xB0");  // ひげ
}

inline const TNerveBase* nerveOf(const TGenericEnemy& e) { return e.getSpine()->getCurrentNerve(); }

// Movement passes of the chestnuts, in turn.
inline void frames(std::initializer_list<TGenericEnemy*> enemies, int n) {
  for (int i = 0; i < n; ++i)
    for (TGenericEnemy* e : enemies) e->control();
}

}  // namespace chestnut_test
