// Fuzz target: a stage list loaded through the game's factory as the application loads it, the
// scenario archive names looked up for every area and scenario, the tree's searches, its view
// objects' passes and the hit check of a strategy's groups.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Player/ModelWater.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/Strategy.h"
#include "System/NameRefGen.h"
#include "System/StageTables.h"
#include "Zscene/ZSGViewObj.h"
#include "tests/fuzz/fuzz_stage_heap.h"

namespace {

// "ステージ毎シナリオアーカイブ名群", as the application looks it up.
constexpr const char* kTableName =
    "\x83X\x83" "e\x81[\x83W\x96\x88\x83V\x83i\x83\x8A\x83I\x83" "A\x81[\x83J\x83" "C\x83u\x96\xBC\x8CQ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(size));
  fuzz_stage::gStaging = true;
  if (TNameRef* root = factory.loadRoot(stream)) {
    root->afterLoad();
    TNameRef* table = root->search(TNameRef::hashName(kTableName), kTableName);
    for (std::uint32_t area = 0; area < 70; ++area) {
      for (std::uint32_t scenario = 0; scenario < 12; ++scenario) {
        if (const char* file = scenarioArchiveFileName(table, area, scenario)) (void)std::strlen(file);
      }
    }
    root->search(TNameRef::hashName("scenario 0"), "scenario 0");
    if (auto* view = dynamic_cast<TViewObj*>(root)) {
      for (std::uint32_t flags : {0x003u, 0x008u, 0x080u, 0x3FFFu, 0x60000000u}) {
        TGfxContext context;
        TViewObj::runMasked(view, flags, context);
      }
    }
    // The hit check of the strategy's groups, as the director runs it, and the steps between.
    if (gpHitCheckGrid != nullptr) {
      gpHitCheckGrid->checkAll();
      clearActorHitCounts();
    }
  }
  fuzz_stage::gStaging = false;
  factory.mRoot = nullptr;
  TNameRefFactory::setInstance(nullptr);
  fuzz_stage::releaseStage();
  // The objects went with their heap, destructors unrun: the next input must not find them.
  standin::clearStageObjectPointers();
  TModelWaterManager::forgetCurrent();
  gpStrategy = nullptr;
  gpHitCheckGrid = nullptr;
  return 0;
}
