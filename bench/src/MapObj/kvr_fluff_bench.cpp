// The fluff manager and its 32 fluffs through the movement and calculation passes of a frame, each
// run as their objects' manager runs its actors. Beside it a plain loop does the same
// drift with the shared wind, sway on its circle and sinking for each floating fluff's position.
// The ratio is the fluffs' frame over that loop; the share is of a 30 fps frame.
//
// The manager comes from a synthetic scene (the terrain manager, the object group, the manager
// placed 2000 up over a flat floor) read through the game's factory, and makes its fluffs itself.
// Its ride drop lies below the fluffs' lowest point, so it keeps waiting with the wind still and no
// fluff is pushed or killed: every repetition does the same work. Each run checks that the fluffs
// still float, that the wind, the current and next fluff and every home stayed, and that they moved.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "MapObj/Fluff.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjNames.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

namespace fx = kvr::fixtures;
namespace names = mapobj_names;

constexpr char kCharacter[] = "fluff bench files";
constexpr char kManagerName[] = "fluff bench manager";
constexpr float kManagerY = 2000.0f;
// Below any fluff (they come back at 5000 under 0): the current one never reaches the wind's level.
constexpr std::int32_t kRideDrop = 3000;
// Passes enough for every fluff to have grown (1 / 0.01 of them) before the runs.
constexpr int kGrowingFrames = 200;

std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// The ride drop, a wind strength and the wind frames.
std::vector<std::uint8_t> managerFields() {
  std::vector<std::uint8_t> b = be32(static_cast<std::uint32_t>(kRideDrop));
  float strength = 2.0f;
  std::uint32_t bits;
  std::memcpy(&bits, &strength, sizeof bits);
  for (std::uint32_t v : {bits, 60u}) {
    const std::vector<std::uint8_t> w = be32(v);
    b.insert(b.end(), w.begin(), w.end());
  }
  return b;
}

fx::SceneBlock fluffScene() {
  fx::SceneBlock root("GroupObj", "fluff bench stage");
  fx::SceneBlock character("ObjChara", kCharacter);
  character.str("/fluffbench");
  fx::SceneBlock manager("MapObjManager", names::kTerrainManager);
  manager.str(kCharacter).u32(64).f32(30000.0f).f32(5000.0f);
  root.child(character).child(manager).child(fx::SceneBlock("GroupObj", names::kObjectGroup).childCount(0));
  fx::MapObjRecord r;
  r.type = "FluffManager";
  r.name = kManagerName;
  r.objName = "FluffManager";
  r.place = {0.0f, kManagerY, 0.0f};
  r.extra = managerFields();
  root.child(fx::map_obj_block(r));
  return root;
}

FluffManager* gManager = nullptr;
// The fluff manager and its fluffs in the order their objects' manager runs them; it runs the
// stage's other objects too, which are not this bench's.
std::vector<TLiveActor*>* gObjects = nullptr;
TGfxContext gContext;

void fluffFrame() {
  for (TLiveActor* o : *gObjects) TViewObj::runMasked(o, kZSGPassControl, gContext);
  for (TLiveActor* o : *gObjects) TViewObj::runMasked(o, kZSGPassCalc, gContext);
}

// The manager waiting with the current fluff, the next one hidden and every other fluff floating.
bool allFloat(const FluffManager& m) {
  if (m.mState != FluffManager::kStateWaiting || m.mFluffCount != FluffManager::kMaxFluffs) return false;
  for (std::int32_t i = 0; i < m.mFluffCount; ++i) {
    const Fluff* f = m.mFluffs[i];
    if (f == m.mNext ? !f->isDead() : f->mState != Fluff::kStateFloating) return false;
  }
  return true;
}

// What the fluffs' frame depends on: the current and next fluff, every home (a fluff that shrank
// away comes back at another) and the wind; and a fingerprint of every place, which fluffs that
// stopped leave unchanged.
struct Snapshot {
  const Fluff* current;
  const Fluff* next;
  double homes = 0.0, places = 0.0;
  Vec wind;
  explicit Snapshot(const FluffManager& m) : current(m.mCurrent), next(m.mNext), wind(FluffManager::sWind) {
    for (std::int32_t i = 0; i < m.mFluffCount; ++i) {
      const Fluff& f = *m.mFluffs[i];
      homes += f.mInitialPos.x + f.mInitialPos.y + f.mInitialPos.z;
      places += f.mPosition.x + f.mPosition.y + f.mPosition.z;
    }
  }
  bool sameWork(const Snapshot& o) const {
    return current == o.current && next == o.next && homes == o.homes && wind.x == o.wind.x && wind.y == o.wind.y &&
           wind.z == o.wind.z;
  }
};

void BM_FluffFrame(benchmark::State& state) {
  const Snapshot before(*gManager);
  for (auto _ : state) fluffFrame();
  const Snapshot after(*gManager);
  if (!allFloat(*gManager)) state.SkipWithError("a fluff stopped floating");
  else if (!after.sameWork(before)) state.SkipWithError("the wind rose or a fluff came back elsewhere");
  else if (after.places == before.places) state.SkipWithError("the fluffs did not move");
}

// What a floating fluff keeps for its drift and sway.
struct PlainFluff {
  Vec home, position, push;
  float drift[2];
  float windFactor, yawSin, yawCos, swayAngle, swayStep, swayRadius, sinkSpeed, damping;
};

void BM_PlainDriftSway(benchmark::State& state) {
  std::vector<PlainFluff> fluffs;
  for (std::int32_t i = 0; i < gManager->mFluffCount; ++i) {
    const Fluff& f = *gManager->mFluffs[i];
    if (f.isDead()) continue;
    fluffs.push_back({f.mInitialPos, f.mPosition, f.mPushVelocity, {f.mDrift[0], f.mDrift[1]}, f.mWindFactor, f.mYawSin,
                      f.mYawCos, f.mSwayAngle, f.mSwayStep, f.mSwayRadius, f.mSinkSpeed, f.mDamping});
  }
  for (auto _ : state) {
    const Vec& w = FluffManager::sWind;
    const bool still = w.x * w.x + w.y * w.y + w.z * w.z <= Fluff::kStillWind;
    for (PlainFluff& f : fluffs) {
      f.position.y -= f.sinkSpeed;
      if (f.position.y < 0.0f) f.position.y = Fluff::kRespawnY;
      f.drift[0] += w.x * f.windFactor + f.push.x;
      f.drift[1] += w.z * f.windFactor + f.push.z;
      f.push.x *= f.damping;
      f.push.y *= f.damping;
      f.push.z *= f.damping;
      const float sway = f.swayRadius * std::sin(degToRad(f.swayAngle));
      f.position.x = f.home.x + (f.yawCos + f.yawSin) * sway + f.drift[0];
      f.position.z = f.home.z + (f.yawSin - f.yawCos) * sway + f.drift[1];
      f.position.y += w.y * f.windFactor;
      if (still) {
        f.swayAngle += f.swayStep;
        if (f.swayAngle > 360.0f) f.swayAngle -= 360.0f;
      }
    }
    benchmark::DoNotOptimize(fluffs.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_FluffFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainDriftSway)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  ZMathInitSinCosTable(12);
  // The map before the scene: the manager probes its ground as it is placed.
  auto* map = new TMap("map");
  auto* body = new TFixedCollisionBody();
  std::vector<std::uint8_t> floors;
  kvr::bench::install_floor(*map, *body, floors, kvr::bench::flat_floor_file());
  fx::ArchiveBuilder files("fluffbench");
  Mounted mounted(files);
  if (!mounted.ok()) {
    std::fprintf(stderr, "fluff bench: the archive did not mount\n");
    return 1;
  }
  TRuvNameRefGen factory;
  if (kvr::bench::load_scene(factory, fluffScene().build(), "fluff bench") == nullptr) return 1;
  gManager = dynamic_cast<FluffManager*>(TNameRefFactory::searchRoot(TNameRef::hashName(kManagerName), kManagerName));
  const auto* objects = dynamic_cast<MapObjManager*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(names::kTerrainManager), names::kTerrainManager));
  std::vector<TLiveActor*> fluffObjects;
  for (std::uint32_t i = 0; gManager != nullptr && objects != nullptr && i < objects->mCount; ++i) {
    TLiveActor* o = objects->mActors[i];
    const auto* fluff = dynamic_cast<const Fluff*>(o);
    if (o == gManager || (fluff != nullptr && fluff->mFluffManager == gManager)) fluffObjects.push_back(o);
  }
  if (gManager == nullptr || gManager->mFluffCount != FluffManager::kMaxFluffs ||
      fluffObjects.size() != 1 + FluffManager::kMaxFluffs) {
    std::fprintf(stderr, "fluff bench: the manager or its %d fluffs are missing from their objects' manager\n",
                 static_cast<int>(FluffManager::kMaxFluffs));
    return 1;
  }
  gObjects = &fluffObjects;
  for (int i = 0; i < kGrowingFrames; ++i) fluffFrame();
  if (!allFloat(*gManager)) {
    std::fprintf(stderr, "fluff bench: the fluffs do not all float after %d frames\n", kGrowingFrames);
    return 1;
  }
  kvr::bench::RatioReporter reporter(
      {{"the fluff manager and its 32 fluffs' movement and calculation over the plain drift and sway",
        "BM_FluffFrame", "BM_PlainDriftSway"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("the fluff manager and its 32 fluffs, one 30 fps frame, share of the frame",
                                reporter.seconds("BM_FluffFrame"));
  benchmark::Shutdown();
  gManager = nullptr;
  gObjects = nullptr;
  // The scene's objects, the map and its floor live on the engine's heap, which goes with the process.
  TNameRefFactory::setInstance(nullptr);
  return 0;
}
