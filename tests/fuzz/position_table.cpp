// Fuzz target of the player's position table: bytes as the body of a "RuvioPositionObj" block
// (key, name, entries), loaded through the game's factory as a scene's block and on their own;
// the table must hold 0 to 8 entries. (Other types' loads have fuzz targets of their own.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Player/ModelWater.h"
#include "Player/RuvioPositionObj.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/Strategy.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGViewObj.h"
#include "tests/fuzz/fuzz_stage_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  // The block: its size, the type name's key and the type name, then the body.
  static constexpr char kType[] = "RuvioPositionObj";
  const std::size_t header = 4 + 2 + 2 + sizeof kType - 1;
  std::vector<std::uint8_t> block(header + size);
  const auto blockSize = static_cast<std::uint32_t>(block.size());
  for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(blockSize >> (24 - 8 * i));
  block[7] = sizeof kType - 1;
  std::memcpy(block.data() + 8, kType, sizeof kType - 1);
  std::memcpy(block.data() + header, data, size);
  fuzz_stage::gStaging = true;
  ZSPMemoryInputStream stream(block.data(), static_cast<std::int32_t>(block.size()));
  auto* table = dynamic_cast<RuvioPositionObj*>(factory.loadRoot(stream));
  if (table == nullptr) std::abort();  // the block always fits
  table->afterLoad();
  if (table->mCount < 0 || table->mCount > RuvioPositionObj::kMaxEntries) std::abort();
  auto* direct = new RuvioPositionObj();
  ZSPMemoryInputStream body(bytes.data(), static_cast<std::int32_t>(size));
  direct->load(body);
  if (direct->mCount < 0 || direct->mCount > RuvioPositionObj::kMaxEntries) std::abort();
  fuzz_stage::gStaging = false;
  factory.mRoot = nullptr;
  TNameRefFactory::setInstance(nullptr);
  // The objects go with their heap, destructors unrun, as a stage's do.
  fuzz_stage::releaseStage();
  standin::clearStageObjectPointers();
  TModelWaterManager::forgetCurrent();
  gpStrategy = nullptr;
  gpHitCheckGrid = nullptr;
  return 0;
}
