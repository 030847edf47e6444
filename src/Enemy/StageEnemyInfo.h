// The stage's weighted list of enemy managers that the conductor's random generation around the
// player picks from, and its entries. Both come from the scene file.
#pragma once

#include <cstdint>

#include "Zcontainer/ZGTPtrVector.h"
#include "Zscene/ZSGNameRef.h"

// One manager the random generation may pick, in the situations of its mask, with its weight.
class TStageEnemyInfo : public TNameRef {
public:
  explicit TStageEnemyInfo(const char* name = "<TStageEnemyInfo>") : TNameRef(name) {}
  ~TStageEnemyInfo() override;
  // After the named object's block: the manager name, the mask and the weight (big-endian).
  void load(ZSPInputStream& stream) override;

  char* mManagerName = nullptr;  // owned; null when the block held none
  std::uint32_t mMask = 0;
  std::int32_t mWeight = 0;
};

// Registers itself as the current conductor's table when made. Members are made by the factory
// from their type names; members of other classes are kept (and searched) but never picked. The
// members go with the stage heap, not with the table.
class TStageEnemyInfoTable : public TNameRef {
public:
  explicit TStageEnemyInfoTable(const char* name = "<TStageEnemyInfoTable>");
  ~TStageEnemyInfoTable() override;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  TNameRef* search(std::uint32_t key, const char* name) override;

  // A weighted random entry among those whose mask shares a bit with `mask` (one game_rand draw,
  // made only when some entry can win); null when none can. A weight below 0 counts as 0, and an
  // entry of weight 0 never wins.
  TStageEnemyInfo* pickEntry(std::uint32_t mask) const;

  std::uint32_t size() const { return static_cast<std::uint32_t>(mEntries.size()); }
  TNameRef* at(std::uint32_t index) const { return static_cast<TNameRef*>(mEntries[index]); }
  void append(TNameRef* entry) { mEntries.pushBack(entry); }

  ZGTPtrVector mEntries;
};
