// Fuzz target: one scene record of an enemy family, a manager's or one of its enemies'. The first
// byte picks the form (the factory key of the record), the rest is the record's body; the game's
// factory makes the object from the key and it reads the body through the game's stream reader.
// With the first byte's bit 7 set, two bytes (big-endian) give the body's length and what follows
// the body is the parameter file every parameter block of the stage's set-up reads.
// The stage: a flat floor with a strip of water, a ring of rail, the player standing on it, the family's manager
// (the record itself, or one made from a fixed record named "manager" that enemy records join),
// enemies it creates beside the record's own, and a beam manager. Then ~90 frames of the manager's passes, with water
// hits, stomps and attacks from the player and the player put in every enemy's hit list so the
// touches run. Whatever the record holds, loading refuses what does not fit and the passes run
// without a fault. What the stage's set-up allocates is the stage heap's (taken back after the
// input, as the game takes back a stage's heap); what the frames allocate and keep is a leak.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "System/NameRefGen.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/fuzz_rail_ring.h"
#include "tests/fuzz/fuzz_stage_heap.h"
#include "tests/fuzz/fuzz_flat_world.h"

// The stub map's flat floor and its water strip (app_fuzz_stubs.cpp), and the parameter file
// (enemy_family_fuzz_stubs.cpp).
extern bool gFuzzFlatFloor;
extern bool gFuzzWaterStrip;
extern const std::uint8_t* gFuzzParamFile;
extern std::int32_t gFuzzParamFileSize;

namespace {

// A form: the record's factory key and the factory key of its family's manager (the record's own
// key for a manager's record; null for an object that is no enemy manager and stands alone).
struct Form {
  const char* type;
  const char* manager;
};

// New forms go at the end: a seed's form byte is its index here.
constexpr Form kForms[] = {
    {"GessoManager", "GessoManager"},
    {"Gesso", "GessoManager"},
    {"LandGesso", "GessoManager"},
    {"SurfGesso", "GessoManager"},
    {"HamuKuriManager", "HamuKuriManager"},
    {"HamuKuri", "HamuKuriManager"},
    {"FireHamuKuriManager", "FireHamuKuriManager"},
    {"FireHamuKuri", "FireHamuKuriManager"},
    {"NameKuriManager", "NameKuriManager"},
    {"DiffusionNameKuriManager", "DiffusionNameKuriManager"},
    {"NameKuri", "NameKuriManager"},
    {"MameGessoManager", "MameGessoManager"},
    {"MameGesso", "MameGessoManager"},
    {"PakkunManager", "PakkunManager"},
    {"Pakkun", "PakkunManager"},
    {"StayPakkun", "PakkunManager"},
    {"ElecNokonokoManager", "ElecNokonokoManager"},
    {"ElecNokonoko", "ElecNokonokoManager"},
    {"TobiPukuManager", "TobiPukuManager"},
    {"PukuPuku", "TobiPukuManager"},
    {"MoePukuManager", "MoePukuManager"},
    {"MoePuku", "MoePukuManager"},
    {"TabePukuManager", "TabePukuManager"},
    {"TabePuku", "TabePukuManager"},
    {"TelesaManager", "TelesaManager"},
    {"Telesa", "TelesaManager"},
    {"SeeTelesa", "TelesaManager"},
    {"LoopTelesa", "TelesaManager"},
    {"BoxTelesa", "TelesaManager"},
    {"RuvioModokiTelesa", "TelesaManager"},
    {"KageRuvioModokiManager", "KageRuvioModokiManager"},
    {"KageRuvioModoki", "KageRuvioModokiManager"},
    {"DebuTelesaManager", "DebuTelesaManager"},
    {"DebuTelesa", "DebuTelesaManager"},
    {"HaneHamuKuriManager", "HaneHamuKuriManager"},
    {"HaneHamuKuri", "HaneHamuKuriManager"},
    {"HaneHamuKuri2", "HaneHamuKuriManager"},
    {"DoroHaneKuriManager", "DoroHaneKuriManager"},
    {"DoroHaneKuri", "DoroHaneKuriManager"},
    {"DangoHamuKuriManager", "DangoHamuKuriManager"},
    {"BossDangoHamuKuriManager", "BossDangoHamuKuriManager"},
    {"BossDangoHamuKuri", "BossDangoHamuKuriManager"},
    {"DoroHamuKuriManager", "DoroHamuKuriManager"},
    {"DoroHamuKuri", "DoroHamuKuriManager"},
    {"ChuuHanaManager", "ChuuHanaManager"},
    {"PoiHanaManager", "PoiHanaManager"},
    {"PoiHana", "PoiHanaManager"},
    {"PoiHanaRed", "PoiHanaManager"},
    {"SleepPoiHana", "PoiHanaManager"},
    {"IgaigaManager", "IgaigaManager"},
    {"GorogoroManager", "GorogoroManager"},
    {"TamaNokoManager", "TamaNokoManager"},
    {"TamaNoko", "TamaNokoManager"},
    {"RedarHookManager", "RedarHookManager"},
    {"RedarHook", "RedarHookManager"},
    {"BombHeiManager", "BombHeiManager"},
    {"BombHei", "BombHeiManager"},
    {"KillerManager", "KillerManager"},
    {"Killer", "KillerManager"},
    {"CannonManager", "CannonManager"},
    {"Cannon", "CannonManager"},
    {"RodeManager", "RodeManager"},
    {"Rode", "RodeManager"},
    {"KumokunManager", "KumokunManager"},
    {"Kumokun", "KumokunManager"},
    {"RocketManager", "RocketManager"},
    {"Rocket", "RocketManager"},
    {"SamboFlowerManager", "SamboFlowerManager"},
    {"SamboFlower", "SamboFlowerManager"},
    {"HanaSamboManager", "HanaSamboManager"},
    {"HanaSambo", "HanaSamboManager"},
    {"SamboHeadManager", "SamboHeadManager"},
    {"SamboHead", "SamboHeadManager"},
    {"KazekunManager", "KazekunManager"},
    {"Kazekun", "KazekunManager"},
    {"BeamManager", nullptr},
    {"YumboManager", "YumboManager"},
    {"Yumbo", "YumboManager"},
    {"SealManager", "SealManager"},
    {"OrangeSeal", "SealManager"},
    {"EffectEnemyManager", "EffectEnemyManager"},
    {"EffectEnemy", "EffectEnemyManager"},
    {"HauntLegManager", "HauntLegManager"},
    {"ERuvioManager", "ERuvioManager"},
    {"ERuvio", "ERuvioManager"},
    {"HinoKuri2Manager", "HinoKuri2Manager"},
    {"HinoKuri2", "HinoKuri2Manager"},
    {"FruitsBoatManager", "FruitsBoatManager"},
    {"FruitsBoatManagerB", "FruitsBoatManagerB"},
    {"FruitsBoatManagerC", "FruitsBoatManagerC"},
    {"FruitsBoatManagerD", "FruitsBoatManagerD"},
    {"FruitsBoat", "FruitsBoatManager"},
    {"EggGenManager", "EggGenManager"},
    {"EggGenerator", "EggGenManager"},
    {"WireTrapManager", "WireTrapManager"},
    {"WireTrap", "WireTrapManager"},
    {"AmiNokoManager", "AmiNokoManager"},
    {"AmiNoko", "AmiNokoManager"},
    {"KukkuManager", "KukkuManager"},
    {"Kukku", "KukkuManager"},
    {"AmenboManager", "AmenboManager"},
    {"Amenbo", "AmenboManager"},
};
constexpr std::size_t kFormCount = sizeof kForms / sizeof kForms[0];

// The name enemy records give their manager.
constexpr char kManagerName[] = "manager";

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v);
}
void putString(Bytes& b, const char* s) {
  const std::size_t n = std::strlen(s);
  put16(b, static_cast<std::uint32_t>(n));
  b.insert(b.end(), s, s + n);
}

// A scene block: size, type key and name, then the body as given.
Bytes block(const char* type, const std::uint8_t* body, std::size_t size) {
  Bytes b;
  const std::uint32_t typeLength = static_cast<std::uint32_t>(std::strlen(type));
  put32(b, 4 + 2 + 2 + typeLength + static_cast<std::uint32_t>(size));
  put16(b, TNameRef::hashName(type));
  put16(b, typeLength);
  b.insert(b.end(), type, type + typeLength);
  b.insert(b.end(), body, body + size);
  return b;
}

// The fixed manager record: its name, no character, room for 8, no shared animation copies.
Bytes managerBody() {
  Bytes b;
  put16(b, TNameRef::hashName(kManagerName));
  putString(b, kManagerName);
  putString(b, "");
  put32(b, 8);
  put32(b, 0);
  return b;
}

// The beam manager's record: its name only.
Bytes beamManagerBody() {
  Bytes b;
  put16(b, TNameRef::hashName("beams"));
  putString(b, "beams");
  return b;
}

// Made by the factory from a block and loaded from its body, with the name the factory gave it;
// null when the factory makes none.
struct Made {
  TNameRef* object = nullptr;
  const char* defaultName = nullptr;
};
Made makeFromBlock(const Bytes& bytes) {
  ZSPMemoryInputStream scene(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  ZSPMemoryInputStream body;
  char* typeName = TNameRef::readBlockHeader(scene, body);
  TNameRef* made = typeName != nullptr ? TNameRefFactory::instance()->create(typeName) : nullptr;
  TNameRef::releaseTypeName(typeName);
  if (made == nullptr) return {};
  const char* const defaultName = made->mName;
  made->load(body);
  return {made, defaultName};
}

// What the stage heap would take back: a name a record gave, a scene actor's light map, then the
// object itself.
void release(TNameRef* object, const char* defaultName) {
  if (object->mName != defaultName) delete[] object->mName;
  object->mName = defaultName;
  if (auto* actor = dynamic_cast<TSceneActor*>(object); actor != nullptr && actor->mLightMap != nullptr) {
    delete[] actor->mLightMap->mEntries;
    delete actor->mLightMap;
    actor->mLightMap = nullptr;
  }
  delete object;
}

// What splashes the enemies: a water drop.
struct Drop : HitActor {
  Drop() : HitActor("drop") { mActorKind = kActorKindWaterDrop; }
};

// Messages from the player: a stomp and an attack at fixed frames, and others (0 to 15) the
// input's bytes pick.
constexpr std::uint32_t kStomp = 0, kAttack = 11, kWater = 15;

// What the player is doing, in turn from a byte of the input every 30 frames: walking, jumping,
// falling, diving, punching, swimming, dying.
constexpr std::uint32_t kPlayerStatuses[] = {TRuvio::kStatusWalk, TRuvio::kStatusJump,  TRuvio::kStatusFall,
                                             TRuvio::kStatusDive, TRuvio::kStatusPunch, TRuvio::kStatusInWater,
                                             TRuvio::kStatusDying, TRuvio::kStatusWait};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  fuzz_world::installFlatMap();
  gFuzzWaterStrip = true;
  fuzz_world::installSineTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x2000) return 0;
  const Form& form = kForms[(data[0] & 0x7F) % kFormCount];
  const bool lone = form.manager == nullptr;
  const bool managerForm = lone || std::strcmp(form.type, form.manager) == 0;
  const std::uint8_t* body = data + 1;
  std::size_t bodySize = size - 1;
  const std::uint8_t* params = nullptr;
  std::size_t paramsSize = 0;
  if ((data[0] & 0x80) != 0) {
    if (size < 3) return 0;
    body = data + 3;
    bodySize = (static_cast<std::size_t>(data[1]) << 8) | data[2];
    if (bodySize > size - 3) bodySize = size - 3;
    params = body + bodySize;
    paramsSize = size - 3 - bodySize;
  }

  Conductor conductor;
  gConductor = &conductor;
  std::vector<std::uint8_t> rails = fuzz_rail::ringFile();
  conductor.createRailGraphGroup(rails.data(), static_cast<std::uint32_t>(rails.size()));
  {
    TViewObjPtrListT root("root");
    TRuvNameRefGen factory;
    factory.mRoot = &root;
    TNameRefFactory* const previous = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    EnemyManager::forgetStage();

    auto* player = new TRuvio();
    gPlayerCurrent = gPlayer = player;
    refreshPlayerGlobals();
    const float start[3] = {0.0f, 0.0f, 0.0f};
    player->setStartPosition(start, 0.0f);

    fuzz_stage::gStaging = true;
    gFuzzParamFile = params;
    gFuzzParamFileSize = static_cast<std::int32_t>(paramsSize);
    if (lone) {
      // An object of its own (the beams'): loaded, then the frames of its passes, drawing included.
      const Made made = makeFromBlock(block(form.type, body, bodySize));
      auto* object = dynamic_cast<TViewObj*>(made.object);
      if (object == nullptr) __builtin_trap();
      root.append(object);
      object->afterLoad();
      fuzz_stage::gStaging = false;
      gFuzzParamFile = nullptr;
      TGfxContext context;
      for (int frame = 0; frame < 90; ++frame) object->perform(frame % 3 == 0 ? 0xFu : 0x1u, context);
      release(object, made.defaultName);
    } else {
      // The stage's beam manager, which the wind spirits ask for their beams.
      const Bytes beamsBody = beamManagerBody();
      const Made beamsMade = makeFromBlock(block("BeamManager", beamsBody.data(), beamsBody.size()));
      auto* beams = dynamic_cast<TViewObj*>(beamsMade.object);
      if (beams == nullptr) __builtin_trap();
      root.append(beams);
      // The manager: the record's, or the fixed one the enemy record names.
      const Bytes fixed = managerBody();
      const Made managerMade = makeFromBlock(managerForm ? block(form.manager, body, bodySize)
                                                         : block(form.manager, fixed.data(), fixed.size()));
      auto* manager = dynamic_cast<EnemyManager*>(managerMade.object);
      // Every key is a landed family's: the factory makes its real class (never a stand-in).
      if (manager == nullptr) __builtin_trap();
      root.append(manager);

      // The enemy record's own enemy, which joins the manager by name.
      Made enemyMade;
      if (!managerForm) {
        enemyMade = makeFromBlock(block(form.type, body, bodySize));
        if (dynamic_cast<TGenericEnemy*>(enemyMade.object) == nullptr) __builtin_trap();
        enemyMade.object->afterLoad();
      }
      TNameRef* const enemyObject = enemyMade.object;
      manager->afterLoad();
      manager->createEnemies(4);
      for (std::uint32_t i = 0; i < manager->mCount; ++i) {
        auto* e = dynamic_cast<TGenericEnemy*>(manager->mActors[i]);
        if (e == nullptr || e == enemyObject) continue;
        if (e->mTracer != nullptr && e->mTracer->mGraph == nullptr)
          e->mTracer->setGraph(conductor.getGraphByName("ring"));
        e->generateAt({static_cast<float>(i) * 150.0f - 200.0f, 0.0f, 300.0f});
      }
      // The actors of the frames: the manager's, and the record's enemy if it joined none.
      std::vector<HitActor*> actors;
      for (std::uint32_t i = 0; i < manager->mCount; ++i) {
        if (auto* e = dynamic_cast<HitActor*>(manager->mActors[i])) actors.push_back(e);
      }
      auto* loose = dynamic_cast<HitActor*>(enemyObject);
      if (loose != nullptr) {
        for (HitActor* e : actors) {
          if (e == loose) loose = nullptr;
        }
      }
      if (loose != nullptr) actors.push_back(loose);

      fuzz_stage::gStaging = false;
      gFuzzParamFile = nullptr;

      Drop drop;
      TGfxContext context;
      for (int frame = 0; frame < 90; ++frame) {
        const std::uint32_t pass = frame % 3 == 0 ? 0x3u : 0x1u;
        manager->perform(pass, context);
        if (loose != nullptr) loose->perform(pass, context);
        beams->perform(frame % 3 == 0 ? 0xFu : 0x1u, context);
        for (std::size_t i = 0; i < actors.size(); ++i) {
          HitActor* e = actors[i];
          // Touches: the player, and the next enemy.
          if (frame % 5 == static_cast<int>(i % 5)) e->addHit(player);
          if (frame % 7 == 3 && actors.size() > 1) e->addHit(actors[(i + 1) % actors.size()]);
          if (frame % 9 == 4) (void)e->receiveMessage(&drop, kWater);
          if (frame % 13 == 12)
            (void)e->receiveMessage(player, data[(static_cast<std::size_t>(frame) + i) % size] & 0x0Fu);
          if (frame == 45) (void)e->receiveMessage(player, kStomp);
          if (frame == 60) (void)e->receiveMessage(player, kAttack);
        }
        if (frame == 75) manager->killEnemiesWithin(player->mPosition, 400.0f);
        // The player walks across the strip of water and back, jumping over the enemies at times.
        if (frame % 30 == 0) player->mStatus = kPlayerStatuses[data[(size - 1 - frame / 30) % size] % 8];
        const bool up = (player->mStatus & TRuvio::kStatusAirborne) != 0;
        player->mPosition = {static_cast<float>((frame * 37) % 1200) - 200.0f, up ? 60.0f : 0.0f, 300.0f};
        player->mVelocity = {up ? 0.0f : 5.0f, up ? -8.0f : 0.0f, 0.0f};
      }

      // Teardown: the manager first (it lets its enemies go), then the enemies it made, the
      // record's enemy and the player.
      std::vector<TLiveActor*> made;
      for (std::uint32_t i = 0; i < manager->mCount; ++i) {
        if (manager->mActors[i] != nullptr && manager->mActors[i] != enemyObject) made.push_back(manager->mActors[i]);
      }
      release(manager, managerMade.defaultName);
      for (TLiveActor* e : made) delete e;
      if (enemyObject != nullptr) release(enemyObject, enemyMade.defaultName);
      release(beams, beamsMade.defaultName);
    }
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
    delete player;
    TNameRefFactory::setInstance(previous);
  }
  gConductor = nullptr;
  fuzz_stage::releaseStage();
  return 0;
}
