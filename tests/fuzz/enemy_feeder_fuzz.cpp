// Fuzz target: one scene record of what feeds enemies into a stage. The first byte picks the kind
// (generator, one-shot generator, stage enemy table, area cylinder or sphere, the three launchers,
// the two launch pads), the rest is the record's body; the game's factory makes the object from
// the kind's type name and it reads the body through the game's stream reader, beside enemy
// managers of the names the records use. Then frames of its passes run with water hits and the
// table and area queries. Whatever the record holds, loading refuses what does not fit and the
// passes run without a fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sanitizer/lsan_interface.h>

#include "Enemy/AreaCylinder.h"
#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/Generator.h"
#include "Enemy/Launcher.h"
#include "Enemy/LaunchPad.h"
#include "Enemy/StageEnemyInfo.h"
#include "Enemy/HamuKuri.h"
#include "Strategic/ActorKinds.h"
#include "System/NameRefGen.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/fuzz_flat_world.h"

namespace {

constexpr const char* kForms[] = {"Generator",        "OneShotGenerator", "StageEnemyInfoHeader", "AreaCylinder",
                                  "AreaSphere",       "HamukuriLauncher", "NamekuriLauncher",     "CommonLauncher",
                                  "TobiPukuLaunchPad", "MoePukuLaunchPad"};
constexpr std::size_t kFormCount = sizeof kForms / sizeof kForms[0];

// What the stage heap would take back: a name a record gave (left to the heap when the object's
// default name is not known), a scene actor's light map and a table's members, then the object.
// The entries' default name as the factory gives it.
const char* gEntryDefaultName = nullptr;

void releaseObject(TNameRef* object, const char* defaultName) {
  if (auto* table = dynamic_cast<TStageEnemyInfoTable*>(object)) {
    for (std::uint32_t i = 0; i < table->size(); ++i) {
      TNameRef* entry = table->at(i);
      releaseObject(entry, dynamic_cast<TStageEnemyInfo*>(entry) != nullptr ? gEntryDefaultName : nullptr);
    }
  }
  if (defaultName == nullptr) {
    __lsan_ignore_object(object->mName);
  } else if (object->mName != defaultName) {
    delete[] object->mName;
  }
  if (auto* actor = dynamic_cast<TSceneActor*>(object); actor != nullptr && actor->mLightMap != nullptr) {
    delete[] actor->mLightMap->mEntries;
    delete actor->mLightMap;
    actor->mLightMap = nullptr;
  }
  delete object;
}

// A manager of a few enemies of one class, all free.
template <class TEnemy>
class FuzzManager : public EnemyManager {
public:
  explicit FuzzManager(const char* name) : EnemyManager(name) {
    mCapacity = 3;
    mActors = new TLiveActor*[mCapacity]{};
    for (int i = 0; i < 3; ++i) {
      mMade.push_back(std::make_unique<TEnemy>("enemy"));
      TEnemy& e = *mMade.back();
      e.mLiveFlag |= TLiveActor::LIVE_DEAD;
      addActor(&e);
      e.mManager = this;
    }
  }
  ~FuzzManager() override {
    for (auto& e : mMade) e->mManager = nullptr;
    mCount = 0;
    mMade.clear();
  }
  std::vector<std::unique_ptr<TEnemy>> mMade;
};

struct Drop : HitActor {
  Drop() : HitActor("drop") { mActorKind = kActorKindWaterDrop; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  fuzz_world::installSineTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x2000) return 0;
  const char* type = kForms[data[0] % kFormCount];
  // The block: size, type key and name, then the body as given.
  std::vector<std::uint8_t> block;
  auto put16 = [&](std::uint16_t v) { block.push_back(static_cast<std::uint8_t>(v >> 8)), block.push_back(static_cast<std::uint8_t>(v)); };
  const std::uint32_t typeLength = static_cast<std::uint32_t>(std::strlen(type));
  const std::uint32_t total = 4 + 2 + 2 + typeLength + static_cast<std::uint32_t>(size - 1);
  put16(static_cast<std::uint16_t>(total >> 16)), put16(static_cast<std::uint16_t>(total));
  put16(TNameRef::hashName(type));
  put16(static_cast<std::uint16_t>(typeLength));
  block.insert(block.end(), type, type + typeLength);
  block.insert(block.end(), data + 1, data + size);

  Conductor conductor;
  gConductor = &conductor;
  {
    TRuvNameRefGen factory;
    TNameRefFactory* const previous = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    FuzzManager<TGenericEnemy> plain("manager");
    FuzzManager<TGenericEnemy> targets("targets");
    FuzzManager<HamuKuri> walkers(kHamuKuriManagerName);
    FuzzManager<TGenericEnemy> blobs(kNameKuriManagerName);
    // Enemies of the fish managers' names (the fish class is not linked here: the pads keep them
    // without writing a launch).
    FuzzManager<TGenericEnemy> fish(kTobiPukuManagerName);
    FuzzManager<TGenericEnemy> fireFish(kMoePukuManagerName);

    if (gEntryDefaultName == nullptr) {
      TNameRef* probe = factory.create("StageEnemyInfo");
      gEntryDefaultName = probe != nullptr ? probe->mName : nullptr;
      delete probe;
    }
    ZSPMemoryInputStream scene(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream body;
    char* typeName = TNameRef::readBlockHeader(scene, body);
    TNameRef* made = typeName != nullptr ? factory.create(typeName) : nullptr;
    TNameRef::releaseTypeName(typeName);
    if (made != nullptr) {
      const char* const defaultName = made->mName;
      // A table's members may be of any class the factory makes, and what they allocate is the
      // stage heap's: not counted as leaks. Every other object's allocations are.
      const bool table = dynamic_cast<TStageEnemyInfoTable*>(made) != nullptr;
      if (table) __lsan_disable();
      made->load(body);
      if (table) __lsan_enable();
      made->afterLoad();
      Drop drop;
      TGfxContext context;
      auto* hit = dynamic_cast<HitActor*>(made);
      auto* view = dynamic_cast<TViewObj*>(made);
      for (int frame = 0; frame < 90; ++frame) {
        if (hit != nullptr && frame % 7 == 3) hit->receiveMessage(&drop, frame % 14 == 3 ? 15u : 0u);
        if (view != nullptr) view->perform(frame % 3 == 0 ? 0x3u : 0x1u, context);
        for (auto* m : {&fish, &fireFish}) {
          for (auto& e : m->mMade) {
            if (frame % 11 == 0) e->mLiveFlag |= TLiveActor::LIVE_DEAD;
          }
        }
      }
      if (auto* table = dynamic_cast<TStageEnemyInfoTable*>(made)) {
        for (std::uint32_t mask : {1u, 2u, 0xFFFFFFFFu}) (void)table->pickEntry(mask);
      }
      if (auto* area = dynamic_cast<TAreaCylinder*>(made)) {
        for (float y : {-1e9f, 0.0f, area->mBaseY, area->mBaseY + area->mHeight})
          (void)TAreaCylinder::isInside(area->mGroup, {area->mCentreX + area->mRadius, y, area->mCentreZ});
      }
      releaseObject(made, defaultName);
    }
    TNameRefFactory::setInstance(previous);
  }
  gConductor = nullptr;
  return 0;
}
