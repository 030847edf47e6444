// The stage's one strategy: its groups of actors and managers by index, performed in a fixed
// order, and the hit-check grid.
#pragma once

#include <cstdint>

#include "Zcontainer/ZGTNodeList.h"
#include "Zscene/ZSGViewObj.h"

class THitCheckGrid;
class IdxGroupObj;

class TStrategy : public TViewObj {
public:
  static constexpr std::uint32_t kGroupSlots = 16;
  static constexpr std::uint32_t kLoadingSlot = 15;

  explicit TStrategy(const char* name);
  ~TStrategy() override;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  TNameRef* search(std::uint32_t key, const char* name) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  IdxGroupObj* mGroups[kGroupSlots] = {};
  THitCheckGrid* mHitCheckGrid = nullptr;
  // Groups the slots cannot hold (an index past the slots, a slot taken twice, not a group):
  // kept so they stay searchable and alive as long as the stage.
  ZGTNodeList mUnslotted;
};

// The stage's strategy; set when one has loaded.
extern TStrategy* gpStrategy;
