// Fuzz target: arbitrary bytes as a manager's scene block followed by enemy blocks, each read
// through the game's stream reader as the scene loader reads them; the enemies join the manager by
// name, more are created, then a few passes run on a flat floor with a nerve that walks them along
// their rails and picks the next nodes. The control byte's bit 6 picks the small-enemy form: the
// manager is a small-enemy manager and each enemy record carries its item id; the passes then also
// send the enemies messages (attacks, water, takes and releases), kill and drop them. Whatever the
// blocks hold, loading refuses what does not fit and the passes run without a fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/MinorEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Strategic/script/SpineBase.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/fuzz_rail_ring.h"

// The stub map's flat floor (app_fuzz_stubs.cpp).
extern bool gFuzzFlatFloor;

namespace {

// The map's current-map slot, reached without a map constructor (see player_params.cpp).
TMap** currentMapSlot();
template <TMap** Slot>
struct CurrentMapSlot {
  friend TMap** currentMapSlot() { return Slot; }
};
template struct CurrentMapSlot<&TMap::sCurrent>;

void releaseLoaded(TNameRef& object, const char* defaultName);
void releaseLoaded(TSceneActor& actor, const char* defaultName);

class FuzzEnemy : public TGenericEnemy {
public:
  static constexpr const char* kName = "<fuzz enemy>";
  FuzzEnemy() : TGenericEnemy(kName) {}
  ~FuzzEnemy() override { releaseLoaded(*this, kName); }
};

// Walk toward the node, steer, and take a next node in turn by every choice.
struct FuzzNerve : TNerveT<FuzzNerve> {
  bool execute(TSpineBase* spine) const override {
    auto* e = static_cast<TGenericEnemy*>(spine->getOwner());
    const std::int32_t step = spine->getStep();
    e->walkToTarget(3.0f, static_cast<float>(step % 120), 0.0f);
    e->walkToTargetSway(2.0f, 10.0f, 200.0f, 15.0f);
    e->turnToTarget(5.0f);
    e->followWaypoints();
    if (e->isNearCurPathNode() || step % 7 == 0) {
      switch (step % 6) {
        case 0: e->goToNextGraphNode(); break;
        case 1: e->goToRandomNextGraphNode(); break;
        case 2: e->goToGraphNodeAwayFromRuvio(); break;
        case 3: e->goToFreeRandomNextGraphNode(); break;
        case 4: e->goToGraphNodeAhead(45.0f); break;
        default: e->goToBranchGraphNode(); break;
      }
    }
    return step % 50 == 49;
  }
};

class FuzzManager : public EnemyManager {
public:
  static constexpr const char* kName = "<fuzz manager>";
  FuzzManager() : EnemyManager(kName), mParamBlock("/enemy/fuzz.prm", false) {}
  ~FuzzManager() override { releaseLoaded(*this, kName); }
  TGenericEnemy* createEnemy() override {
    if (mMade.size() >= 64) return nullptr;
    mMade.push_back(std::make_unique<FuzzEnemy>());
    return mMade.back().get();
  }
  TGenericEnemyParams mParamBlock;
  std::vector<std::unique_ptr<FuzzEnemy>> mMade;
};

class FuzzMinorEnemy : public TMinorEnemy {
public:
  static constexpr const char* kName = "<fuzz minor enemy>";
  FuzzMinorEnemy() : TMinorEnemy(kName) {}
  ~FuzzMinorEnemy() override { releaseLoaded(*this, kName); }
};

class FuzzMinorManager : public TMinorEnemyManager {
public:
  static constexpr const char* kName = "<fuzz minor manager>";
  FuzzMinorManager() : TMinorEnemyManager(kName), mParamBlock("/enemy/fuzz.prm", false) {}
  ~FuzzMinorManager() override { releaseLoaded(*this, kName); }
  TGenericEnemy* createEnemy() override {
    if (mMade.size() >= 64) return nullptr;
    mMade.push_back(std::make_unique<FuzzMinorEnemy>());
    return mMade.back().get();
  }
  TMinorEnemyParams mParamBlock;
  std::vector<std::unique_ptr<FuzzMinorEnemy>> mMade;
};

// The messages a small enemy is sent in turn (attacks, take, release, remove, water, unknown).
constexpr std::uint32_t kMinorMessages[] = {0, 1, 3, 4, 6, 7, 11, 12, 13, 15, 2, 99};


// What the stage heap would take back: the names a record gave and the light map.
void releaseLoaded(TNameRef& object, const char* defaultName) {
  if (object.mName != defaultName) delete[] object.mName;
  object.mName = defaultName;
}
void releaseLoaded(TSceneActor& actor, const char* defaultName) {
  releaseLoaded(static_cast<TNameRef&>(actor), defaultName);
  if (actor.mLightMap != nullptr) {
    delete[] actor.mLightMap->mEntries;
    delete actor.mLightMap;
    actor.mLightMap = nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  alignas(TMap) static unsigned char map[sizeof(TMap)];
  *currentMapSlot() = reinterpret_cast<TMap*>(map);
  gFuzzFlatFloor = true;
  static float table[4096 + 1024];
  for (int i = 0; i < 4096 + 1024; ++i) table[i] = static_cast<float>(std::sin(i * 6.283185307179586 / 4096.0));
  gZMathSinCos = {4096, 4, table, table + 1024};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x4000) return 0;
  Conductor conductor;
  gConductor = &conductor;
  std::vector<std::uint8_t> rails = fuzz_rail::ringFile();
  conductor.createRailGraphGroup(rails.data(), static_cast<std::uint32_t>(rails.size()));
  {
    TViewObjPtrListT root("root");
    TNameRefFactory factory;
    factory.mRoot = &root;
    TNameRefFactory* const previous = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    EnemyManager::forgetStage();
    // The first byte: the parameter limits and whether the manager has them, and the form.
    const std::uint8_t control = data[0];
    const bool minorForm = (control & 0x40) != 0;
    FuzzManager plain;
    FuzzMinorManager minor;
    EnemyManager& manager = minorForm ? static_cast<EnemyManager&>(minor) : plain;
    TGenericEnemyParams& params = minorForm ? static_cast<TGenericEnemyParams&>(minor.mParamBlock) : plain.mParamBlock;
    root.append(&manager);
    if ((control & 0x80) != 0) {
      params.mSLActiveEnemyNum.set(static_cast<std::uint8_t>(control & 0x0F));
      params.mSLInstanceNum.set(static_cast<std::uint8_t>((control >> 2) & 0x1F));
      manager.mParams = &params;
      if (minorForm) minor.mParamBlock.refreshRanges();
    }
    ZSPMemoryInputStream scene(data + 1, static_cast<std::int32_t>(size - 1));
    std::vector<std::unique_ptr<TGenericEnemy>> loaded;
    for (int block = 0; block < 12 && scene.remaining() > 0 && !scene.hasError(); ++block) {
      ZSPMemoryInputStream sub;
      char* type = TNameRef::readBlockHeader(scene, sub);
      TNameRef::releaseTypeName(type);
      if (scene.hasError()) break;
      if (block == 0) {
        manager.load(sub);
        continue;
      }
      if (minorForm) {
        loaded.push_back(std::make_unique<FuzzMinorEnemy>());
      } else {
        loaded.push_back(std::make_unique<FuzzEnemy>());
      }
      loaded.back()->load(sub);
      loaded.back()->afterLoad();
    }
    manager.createEnemies(static_cast<std::int32_t>(control & 0x1F));
    for (std::uint32_t i = 0; i < manager.mCount; ++i) {
      auto* e = dynamic_cast<TGenericEnemy*>(manager.mActors[i]);
      if (e == nullptr) continue;
      e->mSpine->setDefaultNerve(FuzzNerve::get());
      if (e->mTracer->mGraph == nullptr) e->mTracer->setGraph(conductor.getGraphByName("ring"));
      e->generateAt({static_cast<float>(i) * 10.0f, 50.0f, 0.0f});
    }
    TGfxContext context;
    for (int frame = 0; frame < 24; ++frame) {
      manager.perform(frame % 3 == 0 ? 0x1u : 0x1u | 0x4u, context);
      if (!minorForm) continue;
      for (std::uint32_t i = 0; i < manager.mCount; ++i) {
        auto* e = dynamic_cast<TMinorEnemy*>(manager.mActors[i]);
        if (e == nullptr) continue;
        const std::uint32_t pick = (i + static_cast<std::uint32_t>(frame)) % std::size(kMinorMessages);
        (void)e->receiveMessage(frame % 4 == 0 ? e : nullptr, kMinorMessages[pick]);
        if (frame == 20 && i % 3 == 0) e->kill();
        if (frame == 22 && i % 3 == 1) e->dropRewards();
        e->scaleHitSize();
        (void)e->findRuvio(static_cast<float>(frame % 3));
      }
    }
    if (manager.countAliveEnemies() < 0) __builtin_trap();
    (void)manager.getReusableEnemy();
    manager.killEnemiesWithin({0.0f, 0.0f, 0.0f}, 100.0f);
    manager.killAll();
    loaded.clear();
    TNameRefFactory::setInstance(previous);
  }
  gConductor = nullptr;
  return 0;
}
