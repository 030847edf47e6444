// Fuzz target: arbitrary bytes as a manager's scene block followed by enemy blocks, each read
// through the game's stream reader as the scene loader reads them; the enemies join the manager by
// name, more are created, then a few passes run on a flat floor with a nerve that walks them along
// their rails and picks the next nodes. The control byte's bit 6 picks the small-enemy form: the
// manager is a small-enemy manager and each enemy record carries its item id; the passes then also
// send the enemies messages (attacks, water, takes and releases), kill and drop them. A manager
// block whose type is one of the chestnut kinds' managers (the form table below) makes that real
// manager, whose records are its own chestnuts, fuzzed the small-enemy way. Whatever the blocks
// hold, loading refuses what does not fit and the passes run without a fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/DangoHamuKuri.h"
#include "Enemy/DoroHamuKuri.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/HaneHamuKuri.h"
#include "Enemy/MinorEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/script/SpineBase.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/fuzz_rail_ring.h"
#include "tests/fuzz/fuzz_flat_world.h"

namespace {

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

// The real managers a manager block's type makes (their own chestnuts are the records).
struct ChestnutForm {
  const char* type;
  HamuKuriManager* (*make)();
};
constexpr ChestnutForm kChestnutForms[] = {
    {"HaneHamuKuriManager", [] { return static_cast<HamuKuriManager*>(new HaneHamuKuriManager()); }},
    {"DoroHaneKuriManager", [] { return static_cast<HamuKuriManager*>(new DoroHaneKuriManager()); }},
    {"DangoHamuKuriManager", [] { return static_cast<HamuKuriManager*>(new DangoHamuKuriManager()); }},
    {"BossDangoHamuKuriManager", [] { return static_cast<HamuKuriManager*>(new BossDangoHamuKuriManager()); }},
    {"DoroHamuKuriManager", [] { return static_cast<HamuKuriManager*>(new DoroHamuKuriManager()); }},
};
const ChestnutForm* chestnutFormOf(const char* type) {
  for (const ChestnutForm& form : kChestnutForms) {
    if (type != nullptr && std::strcmp(form.type, type) == 0) return &form;
  }
  return nullptr;
}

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
  fuzz_world::installFlatMap();
  fuzz_world::installSineTable();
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
    std::unique_ptr<HamuKuriManager> chestnuts;
    const char* chestnutsName = nullptr;
    // The loaded chestnuts' own names, given back before they go (the stage heap would take the
    // names their records gave).
    std::vector<std::pair<TGenericEnemy*, const char*>> defaultNames;
    EnemyManager* current = &manager;
    for (int block = 0; block < 12 && scene.remaining() > 0 && !scene.hasError(); ++block) {
      ZSPMemoryInputStream sub;
      char* type = TNameRef::readBlockHeader(scene, sub);
      const ChestnutForm* form = block == 0 ? chestnutFormOf(type) : nullptr;
      TNameRef::releaseTypeName(type);
      if (scene.hasError()) break;
      if (block == 0) {
        if (form != nullptr) {
          chestnuts.reset(form->make());
          chestnutsName = chestnuts->mName;
          current = chestnuts.get();
          root.append(current);
          // Its own block, from no file: the defaults.
          current->load(sub);
          if (current->mParams != nullptr && (control & 0x80) != 0) {
            current->mParams->mSLActiveEnemyNum.set(static_cast<std::uint8_t>(control & 0x0F));
            current->mParams->mSLInstanceNum.set(static_cast<std::uint8_t>((control >> 2) & 0x1F));
          }
          continue;
        }
        manager.load(sub);
        continue;
      }
      if (chestnuts != nullptr) {
        TGenericEnemy* chestnut = chestnuts->createEnemy();
        if (chestnut == nullptr) continue;
        loaded.emplace_back(chestnut);
        defaultNames.emplace_back(chestnut, chestnut->mName);
      } else if (minorForm) {
        loaded.push_back(std::make_unique<FuzzMinorEnemy>());
      } else {
        loaded.push_back(std::make_unique<FuzzEnemy>());
      }
      loaded.back()->load(sub);
      loaded.back()->afterLoad();
    }
    current->createEnemies(static_cast<std::int32_t>(control & 0x1F));
    for (std::uint32_t i = 0; i < current->mCount; ++i) {
      auto* e = dynamic_cast<TGenericEnemy*>(current->mActors[i]);
      if (e == nullptr) continue;
      e->mSpine->setDefaultNerve(FuzzNerve::get());
      if (e->mTracer->mGraph == nullptr) e->mTracer->setGraph(conductor.getGraphByName("ring"));
      e->generateAt({static_cast<float>(i) * 10.0f, 50.0f, 0.0f});
    }
    TGfxContext context;
    for (int frame = 0; frame < 24; ++frame) {
      current->perform(frame % 3 == 0 ? 0x1u : 0x1u | 0x4u, context);
      if (!minorForm && chestnuts == nullptr) continue;
      for (std::uint32_t i = 0; i < current->mCount; ++i) {
        auto* e = dynamic_cast<TMinorEnemy*>(current->mActors[i]);
        if (e == nullptr) continue;
        const std::uint32_t pick = (i + static_cast<std::uint32_t>(frame)) % std::size(kMinorMessages);
        (void)e->receiveMessage(frame % 4 == 0 ? e : nullptr, kMinorMessages[pick]);
        if (frame == 20 && i % 3 == 0) e->kill();
        if (frame == 22 && i % 3 == 1) e->dropRewards();
        e->scaleHitSize();
        (void)e->findRuvio(static_cast<float>(frame % 3));
      }
    }
    if (current->countAliveEnemies() < 0) __builtin_trap();
    (void)current->getReusableEnemy();
    current->killEnemiesWithin({0.0f, 0.0f, 0.0f}, 100.0f);
    current->killAll();
    for (auto& [chestnut, name] : defaultNames) releaseLoaded(*chestnut, name);
    loaded.clear();
    if (chestnuts != nullptr) {
      // The ones it made itself go as the stage would take them; each leaves the manager as it goes.
      while (chestnuts->mCount > 0) delete chestnuts->mActors[chestnuts->mCount - 1];
      delete chestnuts->mParams;
      chestnuts->mParams = nullptr;
      // Its animation data (the model list is not made here).
      delete chestnuts->mAnmData;
      chestnuts->mAnmData = nullptr;
      releaseLoaded(*chestnuts, chestnutsName);
      chestnuts.reset();
    }
    TNameRefFactory::setInstance(previous);
  }
  gConductor = nullptr;
  return 0;
}
