// 200 turning stage machines (the rows of kMakers: windmills, water wheels, cranes and drums, each row a class,
// its record and scene fields, and its share of the 200) through their movement and calculation
// passes of a frame: each one's angle step, sounds, hits and the model matrix its calculation
// builds. Beside it a plain loop steps the same number of angles and builds a rotation matrix at
// each object's place: the work a turning object cannot do without. The ratio is the machines'
// frame over that loop; the share is of a 30 fps frame.
//
// The objects come from a synthetic scene (a character folder with a two-joint model, the terrain
// manager, the placed objects of synthetic records) read through the game's factory. Nobody sprays
// or touches them, so every repetition does the same work; each run checks they all still turn.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

namespace fx = kvr::fixtures;
namespace names = mapobj_names;

constexpr int kObjects = 200;
constexpr char kCharacter[] = "machine bench files";

std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
std::vector<std::uint8_t> f32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return be32(u);
}
// Item-hiding fields that hide nothing.
std::vector<std::uint8_t> hidesNothing() {
  std::vector<std::uint8_t> b;
  for (std::uint32_t v : {9999u, 0u, 0u, 0u}) {
    const std::vector<std::uint8_t> w = be32(v);
    b.insert(b.end(), w.begin(), w.end());
  }
  return b;
}

// One kind of machine: its factory key, its record, its scene fields and its share of the objects.
// Further machines join as rows.
struct Maker {
  const char* type;
  const char* record;
  std::vector<std::uint8_t> (*fields)();
  int share;
};
const Maker kMakers[] = {
    {"MiniWindmill", "bench_mini_windmill", &hidesNothing, 2},
    {"BiaWatermill", "bench_watermill", [] { return std::vector<std::uint8_t>{}; }, 1},
    {"BiaWatermillVertical", "bench_vertical_wheel", [] { return f32(1500.0f); }, 1},
    {"BigWindmill", "bench_big_windmill", [] { return std::vector<std::uint8_t>{}; }, 1},
    {"CraneRotY", "bench_crane", [] { return f32(90.0f); }, 1},
    {"SlotDrum", "bench_slot_drum", [] { return std::vector<std::uint8_t>{}; }, 1},
};

constexpr MapObjHitSize kSize[] = {{100.0f, 200.0f, 100.0f, 200.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimEntry kEntries[] = {{"machine.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kAnim = {1, 1, kEntries};

std::vector<MapObjData> makerRecords() {
  std::vector<MapObjData> out;
  std::uint32_t kind = 0x40000B00;
  for (const Maker& m : kMakers)
    out.push_back({.name = m.record, .actorKind = kind++, .managerName = names::kTerrainManager,
                   .groupName = names::kObjectGroup, .anim = &kAnim, .hit = &kHit});
  return out;
}

// The bench records ahead of the built-in table.
std::vector<const MapObjData*> recordTable(const std::vector<MapObjData>& own) {
  std::vector<const MapObjData*> records;
  for (const MapObjData& r : own) records.push_back(&r);
  for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) records.push_back(*at);
  records.push_back(nullptr);
  return records;
}

std::vector<MapObjBase*>* gObjects = nullptr;
TGfxContext gContext;

void machineFrame(const std::vector<MapObjBase*>& objects) {
  for (MapObjBase* o : objects) o->perform(kZSGPassControl, gContext);
  for (MapObjBase* o : objects) o->perform(kZSGPassCalc, gContext);
}

// A fingerprint of every object's angles: a machine that stopped leaves it unchanged.
double angleSum(const std::vector<MapObjBase*>& objects) {
  double sum = 0.0;
  for (const MapObjBase* o : objects) sum += o->mRotation.x + o->mRotation.y + o->mRotation.z;
  return sum;
}

void BM_MachineFrame(benchmark::State& state) {
  const std::vector<MapObjBase*>& objects = *gObjects;
  const double before = angleSum(objects);
  for (auto _ : state) machineFrame(objects);
  for (const MapObjBase* o : objects)
    if (o->isDead()) {
      state.SkipWithError("a machine died");
      return;
    }
  if (angleSum(objects) == before) state.SkipWithError("the machines stopped turning");
}

void BM_PlainAngleSteps(benchmark::State& state) {
  const std::vector<MapObjBase*>& objects = *gObjects;
  std::vector<Vec> places;
  std::vector<float> angles, speeds;
  for (const MapObjBase* o : objects) {
    places.push_back(o->mPosition);
    angles.push_back(o->mRotation.z);
    speeds.push_back(0.3f);
  }
  struct Matrix {
    float m[3][4];
  };
  std::vector<Matrix> matrices(places.size());
  for (auto _ : state) {
    for (size_t i = 0; i < places.size(); ++i) {
      float a = angles[i] - speeds[i];
      if (a < 0.0f) a += 360.0f;
      angles[i] = a;
      const float r = a * 0.017453294f, s = std::sin(r), c = std::cos(r);
      float(*m)[4] = matrices[i].m;
      m[0][0] = c, m[0][1] = -s, m[0][2] = 0.0f, m[0][3] = places[i].x;
      m[1][0] = s, m[1][1] = c, m[1][2] = 0.0f, m[1][3] = places[i].y;
      m[2][0] = 0.0f, m[2][1] = 0.0f, m[2][2] = 1.0f, m[2][3] = places[i].z;
    }
    benchmark::DoNotOptimize(matrices.data());
    benchmark::DoNotOptimize(angles.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MachineFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainAngleSteps)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

std::string objectName(int i) { return "bench machine " + std::to_string(i); }

// The character folder with the model, the terrain manager, the group and the placed machines, the
// makers' rows in turn by their shares.
fx::SceneBlock machineScene() {
  fx::SceneBlock root("GroupObj", "machine bench stage");
  fx::SceneBlock character("ObjChara", kCharacter);
  character.str("/machinebench");
  fx::SceneBlock manager("MapObjManager", names::kTerrainManager);
  // Room for the giant windmills' blades as well.
  manager.str(kCharacter).u32(kObjects * 5).f32(30000.0f).f32(5000.0f);
  root.child(character).child(manager).child(fx::SceneBlock("GroupObj", names::kObjectGroup).childCount(0));
  // The bridge the vertical wheels of any name but the first turn.
  fx::MapObjRecord bridge;
  bridge.name = "BiaTurnBridge 1";
  bridge.objName = "BiaTurnBridge";
  root.child(fx::map_obj_block(bridge));
  std::vector<const Maker*> turn;
  for (const Maker& m : kMakers)
    for (int k = 0; k < m.share; ++k) turn.push_back(&m);
  for (int i = 0; i < kObjects; ++i) {
    const Maker& m = *turn[static_cast<size_t>(i) % turn.size()];
    fx::MapObjRecord r;
    r.type = m.type;
    r.name = objectName(i);
    r.objName = m.record;
    r.place = {-2000.0f + 200.0f * static_cast<float>(i % 20), 0.0f, -1000.0f + 200.0f * static_cast<float>(i / 20)};
    r.extra = m.fields();
    root.child(fx::map_obj_block(r));
  }
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  ZMathInitSinCosTable(12);
  const std::vector<MapObjData> own = makerRecords();
  const std::vector<const MapObjData*> records = recordTable(own);
  setMapObjDataTable(records.data());
  fx::ArchiveBuilder files("machinebench");
  files.addFile(0, "machine.bmd", fx::model::model_file(fx::model::flat_joints(2)));
  Mounted mounted(files);
  if (!mounted.ok()) {
    std::fprintf(stderr, "machine bench: the model archive did not mount\n");
    return 1;
  }
  TRuvNameRefGen factory;
  if (kvr::bench::load_scene(factory, machineScene().build(), "machine bench") == nullptr) return 1;
  std::vector<MapObjBase*> objects;
  for (int i = 0; i < kObjects; ++i) {
    const std::string name = objectName(i);
    auto* o = dynamic_cast<MapObjBase*>(TNameRefFactory::searchRoot(TNameRef::hashName(name.c_str()), name.c_str()));
    if (o == nullptr || o->isDead() || o->mAnmModel == nullptr) {
      std::fprintf(stderr, "machine bench: %s is missing, dead or without its model\n", name.c_str());
      return 1;
    }
    objects.push_back(o);
  }
  machineFrame(objects);
  gObjects = &objects;
  kvr::bench::RatioReporter reporter(
      {{"200 turning machines' movement and calculation over the plain angle steps and matrices", "BM_MachineFrame",
        "BM_PlainAngleSteps"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("200 turning machines, one 30 fps frame, share of the frame",
                                 reporter.seconds("BM_MachineFrame"));
  benchmark::Shutdown();
  gObjects = nullptr;
  // The scene's objects live on the engine's heap, which goes with the process.
  TNameRefFactory::setInstance(nullptr);
  setMapObjDataTable(nullptr);
  return 0;
}
