// Shared set-up of the ghost families' tests: the small-enemy stage with managers and placed
// ghosts loaded from scene blocks through the game's factory, pooled large bottles, and look-ups
// of what was loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Enemy/Telesa.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace ghost_test {

namespace fx = kvr::fixtures;
using minor_test::MinorStage;
using minor_test::SceneBlock;

inline constexpr std::int32_t kCarriesNothing = 101;

// A manager of `type`; with `withModels` its character is the stage's, whose folder holds the
// test's model files.
inline SceneBlock managerBlock(const char* type, const char* name, std::uint32_t capacity, bool withModels = false) {
  fx::EnemyManagerBlockSpec spec;
  spec.type = type;
  spec.name = name;
  spec.capacity = capacity;
  if (withModels) spec.character = minor_test::kCharacter;
  return fx::enemy_manager_block(spec);
}

// A placed small enemy of `type` joining the manager `manager`; `extra` is written after its
// carried item (the disguise number of the disguised kind).
inline SceneBlock enemyBlock(const char* type, const std::string& name, const Vec& at, const char* manager,
                             std::optional<std::uint32_t> extra = std::nullopt) {
  fx::EnemyBlockSpec spec;
  spec.type = type;
  spec.name = name;
  spec.position = {at.x, at.y, at.z};
  spec.manager = manager;
  spec.rail = "";
  spec.carriedItem = kCarriesNothing;
  SceneBlock b = fx::enemy_block(spec);
  if (extra.has_value()) b.u32(*extra);
  return b;
}

// The large bottle in the item pool, without a model.
inline constexpr MapObjData kBottleRecord = {.name = "bottle_large", .actorKind = TelesaManager::kBottleKind,
                                             .managerName = mapobj_names::kItemManager,
                                             .groupName = mapobj_names::kItemGroup, .anim = &minor_test::kNoModel,
                                             .hit = &minor_test::kPoolHit};

// The stage with the blocks loaded after its objects, `bottles` large bottles free in the item
// pool and `files` in the character's folder (managers made with their models find them there).
class GhostStage {
public:
  explicit GhostStage(std::vector<SceneBlock> blocks, int bottles = 2,
                      std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {})
      : s(2, 2, minor_test::terrain(), {{&kBottleRecord, bottles}}, {},
          minor_test::MinorStageScene{std::move(blocks), std::move(files)}) {}
  template <class T>
  T* find(const std::string& name) {
    return s.stage.find<T>(name);
  }
  std::vector<MapObjBase*> bottles() const { return s.living(TelesaManager::kBottleKind); }

  MinorStage s;
};

}  // namespace ghost_test
