#include "Enemy/StageEnemyInfo.h"

#include "Enemy/Conductor.h"
#include "System/StageTables.h"
#include "port/game_rand.h"

TStageEnemyInfo::~TStageEnemyInfo() { delete[] mManagerName; }

void TStageEnemyInfo::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  delete[] mManagerName;
  mManagerName = stream.readStringNew();
  mMask = ZSGReadU32(stream);
  mWeight = ZSGReadS32(stream);
}

TStageEnemyInfoTable::TStageEnemyInfoTable(const char* name) : TNameRef(name) {
  if (gConductor != nullptr) gConductor->setStageEnemyInfoTable(this);
}

TStageEnemyInfoTable::~TStageEnemyInfoTable() {
  if (gConductor != nullptr && gConductor->mStageEnemyInfoTable == this) gConductor->setStageEnemyInfoTable(nullptr);
}

void TStageEnemyInfoTable::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const std::uint32_t count = ZSGReadU32(stream);
  mEntries.reserve(stageTableCapacityFor(count, stream));
  for (std::uint32_t i = 0; i < count && !stream.hasError(); ++i) {
    ZSPMemoryInputStream sub;
    TNameRef* entry = TNameRef::createFromStream(stream, sub);
    if (entry == nullptr) continue;
    // An entry that finds no room is not kept, but still reads its block.
    mEntries.pushBack(entry);
    entry->load(sub);
  }
}

void TStageEnemyInfoTable::afterLoad() {
  TNameRef::afterLoad();
  for (std::uint32_t i = 0; i < size(); ++i) at(i)->afterLoad();
}

TNameRef* TStageEnemyInfoTable::search(std::uint32_t key, const char* name) {
  if (TNameRef* self = TNameRef::search(key, name)) return self;
  for (std::uint32_t i = 0; i < size(); ++i) {
    if (TNameRef* found = at(i)->search(key, name)) return found;
  }
  return nullptr;
}

namespace {

// The weight an entry takes part with: 0 for entries of other classes, of other masks or of a
// weight below 0.
std::int64_t weightOf(const TNameRef* member, std::uint32_t mask) {
  const auto* entry = dynamic_cast<const TStageEnemyInfo*>(member);
  if (entry == nullptr || (entry->mMask & mask) == 0 || entry->mWeight < 0) return 0;
  return entry->mWeight;
}

}  // namespace

TStageEnemyInfo* TStageEnemyInfoTable::pickEntry(std::uint32_t mask) const {
  // 64 bits: many large weights cannot wrap the sum to a small or negative one.
  std::int64_t sum = 0;
  for (std::uint32_t i = 0; i < size(); ++i) sum += weightOf(at(i), mask);
  if (sum == 0) return nullptr;
  // The integer part of sum * rand / 32768, exact for every sum.
  const auto draw = static_cast<std::int64_t>(port::game_rand());
  std::int64_t d = (sum >> 15) * draw + (((sum & 0x7FFF) * draw) >> 15);
  for (std::uint32_t i = 0; i < size(); ++i) {
    const std::int64_t weight = weightOf(at(i), mask);
    if (weight == 0) continue;
    d -= weight;
    if (d < 1) return static_cast<TStageEnemyInfo*>(at(i));
  }
  return nullptr;
}
