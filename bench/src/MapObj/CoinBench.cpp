// 300 resting scene coins under one item manager through the manager's passes of a frame (movement,
// calculation, view, entry): the shared rotation's turn, each coin's resting step with its timers
// and its touches over a small hit list, the rotation copied into each coin's model and the model's
// view and entry work. Beside it a plain loop copies the same rotation rows with each coin's
// translation into 300 matrices: the work a spinning coin cannot do without. The ratio is what the
// coins' frame costs over that copy; the share is of a 30 fps frame.
//
// The coins come from a synthetic scene (a character folder with their model, the manager, 300
// placed coins of a synthetic record) read through the game's factory. Placed coins never expire
// and the hit list holds no player, so every repetition does the same work; each run checks that.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "Strategic/AnmModel.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModelInstance.h"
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

constexpr int kCoins = 300;
constexpr char kCoinObject[] = "bench_coin";
constexpr char kCharacter[] = "coin bench files";
// The pooled coins and the two bottles the manager adds behind the placed coins, with room to spare.
constexpr std::uint32_t kManagerCapacity = 400;

// The yellow coin's record under a name of its own: the shared-rotation model with its animation
// frozen (the first joint is what is drawn), a touch cylinder, a shadow.
constexpr MapObjHitSize kCoinSize[] = {{70.0f, 100.0f, 70.0f, 100.0f}};
constexpr MapObjHitInfo kCoinHit = {1, 0x80000000u, 0.0f, kCoinSize};
constexpr MapObjData kBenchCoin = {.name = kCoinObject, .actorKind = Coin::kYellowKind,
                                   .managerName = names::kItemManager, .groupName = names::kItemGroup,
                                   .hit = &kCoinHit, .shadowSize = 50.0f, .flags = 0x8144100};

// The bench record ahead of the built-in table, which has the records of what the manager adds.
std::vector<const MapObjData*> recordTable() {
  std::vector<const MapObjData*> records = {&kBenchCoin};
  for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) records.push_back(*at);
  records.push_back(nullptr);
  return records;
}

// What a coin's hit list holds in the bench: an actor that counts the touches it is told of. Its
// kinds (an enemy, another object) get a touch message each and never collect the coin.
class TouchCounter : public HitActor {
public:
  TouchCounter(const char* name, std::uint32_t kind) : HitActor(name) { mActorKind = kind; }
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    if (message == MapObjBase::kMsgTouch) ++touches;
    return true;
  }
  std::uint64_t touches = 0;
};

struct CoinScene {
  ItemManager* manager = nullptr;
  std::vector<Coin*> coins;
  std::vector<TouchCounter*> touched;
};

CoinScene* gScene = nullptr;
TGfxContext gContext;

// The passes the frame gives the manager, one after the other.
void managerFrame(ItemManager& manager) {
  manager.perform(kZSGPassControl, gContext);
  manager.perform(kZSGPassCalc, gContext);
  manager.perform(kZSGPassViewCalc, gContext);
  manager.perform(kZSGPassEntry, gContext);
}

// Empty when the coins are as the bench needs them (alive, touchable, never expiring, the shared
// rotation and their own place in the matrix their model draws), else what is wrong.
std::string checkCoins(const CoinScene& scene) {
  const float(*r)[4] = scene.manager->sharedRotation();
  for (const Coin* coin : scene.coins) {
    if ((coin->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) return std::string(coin->mName) + " is dead";
    if (!coin->isTouchable()) return std::string(coin->mName) + " is not touchable";
    if ((coin->mMapObjFlags & Item::kFlagNeverExpires) == 0) return std::string(coin->mName) + " may expire";
    if (coin->mHitCount != scene.touched.size()) return std::string(coin->mName) + " lost its hit list";
    const Z3DModelInstance* model = coin->mAnmModel != nullptr ? coin->mAnmModel->mModel : nullptr;
    if (model == nullptr || model->mJointMatrices == nullptr) return std::string(coin->mName) + " has no model";
    const float(*shown)[4] = model->mJointMatrices[0];
    const float t[3] = {coin->mPosition.x, coin->mPosition.y, coin->mPosition.z};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col)
        if (shown[row][col] != r[row][col]) return std::string(coin->mName) + " does not show the shared rotation";
      if (shown[row][3] != t[row]) return std::string(coin->mName) + " is not drawn at its place";
    }
  }
  return {};
}

void BM_CoinFrame(benchmark::State& state) {
  CoinScene& scene = *gScene;
  for (TouchCounter* t : scene.touched) t->touches = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    managerFrame(*scene.manager);
    ++frames;
  }
  // Every frame touched each counter once per coin, and no coin changed its phase.
  for (const TouchCounter* t : scene.touched) {
    if (t->touches != frames * scene.coins.size()) {
      state.SkipWithError("a coin skipped its touches");
      return;
    }
  }
  if (const std::string wrong = checkCoins(scene); !wrong.empty()) state.SkipWithError(wrong.c_str());
}

void BM_PlainRotationCopy(benchmark::State& state) {
  const CoinScene& scene = *gScene;
  std::vector<Vec> places;
  for (const Coin* coin : scene.coins) places.push_back(coin->mPosition);
  struct Matrix {
    float m[3][4];
  };
  std::vector<Matrix> matrices(places.size());
  const float(*r)[4] = scene.manager->sharedRotation();
  for (auto _ : state) {
    for (size_t i = 0; i < places.size(); ++i) {
      const float t[3] = {places[i].x, places[i].y, places[i].z};
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) matrices[i].m[row][col] = r[row][col];
        matrices[i].m[row][3] = t[row];
      }
    }
    benchmark::DoNotOptimize(matrices.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_CoinFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainRotationCopy)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

// The character folder with the models, the item manager and the placed coins.
fx::SceneBlock coinScene() {
  fx::SceneBlock root("GroupObj", "coin bench stage");
  fx::SceneBlock character("ObjChara", kCharacter);
  character.str("/coinbench");
  fx::SceneBlock manager("ItemManager", names::kItemManager);
  manager.str(kCharacter).u32(kManagerCapacity).f32(3000.0f).f32(500.0f);
  root.child(character).child(manager);
  fx::SceneBlock objects("GroupObj", "coin bench objects");
  // A 20 × 15 grid of coins 150 apart, at two heights.
  for (int i = 0; i < kCoins; ++i) {
    fx::MapObjRecord r;
    r.type = "Coin";
    r.name = "bench coin " + std::to_string(i);
    r.objName = kCoinObject;
    r.place = {-1500.0f + 150.0f * static_cast<float>(i % 20), 100.0f * static_cast<float>(i % 2),
               -1100.0f + 150.0f * static_cast<float>(i / 20)};
    objects.child(fx::map_obj_block(r));
  }
  root.child(objects);
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  ZMathInitSinCosTable(12);
  const std::vector<const MapObjData*> records = recordTable();
  setMapObjDataTable(records.data());
  fx::ArchiveBuilder files("coinbench");
  for (const char* file : {"bench_coin.bmd", "coin.bmd", "bottle_large.bmd"})
    files.addFile(0, file, fx::model::model_file(fx::model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
  Mounted mounted(files);
  if (!mounted.ok()) {
    std::fprintf(stderr, "coin bench: the model archive did not mount\n");
    return 1;
  }
  TRuvNameRefGen factory;
  if (kvr::bench::load_scene(factory, coinScene().build(), "coin bench") == nullptr) return 1;

  CoinScene scene;
  scene.manager = gpItemManager;
  if (scene.manager == nullptr) {
    std::fprintf(stderr, "coin bench: no item manager\n");
    return 1;
  }
  for (int i = 0; i < kCoins; ++i) {
    const std::string name = "bench coin " + std::to_string(i);
    auto* coin = dynamic_cast<Coin*>(TNameRefFactory::searchRoot(TNameRef::hashName(name.c_str()), name.c_str()));
    if (coin == nullptr || coin->mManager != scene.manager) {
      std::fprintf(stderr, "coin bench: %s is missing or not the manager's\n", name.c_str());
      return 1;
    }
    scene.coins.push_back(coin);
  }
  TouchCounter enemy("bench enemy", 0x10000001u), other("bench object", 0x08000001u);
  scene.touched = {&enemy, &other};
  for (Coin* coin : scene.coins) {
    coin->addHit(&enemy);
    coin->addHit(&other);
  }
  // One frame first: the calculation pass draws each coin with the shared rotation from then on.
  managerFrame(*scene.manager);
  if (const std::string wrong = checkCoins(scene); !wrong.empty()) {
    std::fprintf(stderr, "coin bench: %s\n", wrong.c_str());
    return 1;
  }
  gScene = &scene;
  kvr::bench::RatioReporter reporter(
      {{"300 resting coins' frame under their item manager over the plain rotation copy", "BM_CoinFrame",
        "BM_PlainRotationCopy"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("300 resting coins, one 30 fps frame, share of the frame",
                                 reporter.seconds("BM_CoinFrame"));
  benchmark::Shutdown();
  gScene = nullptr;
  // The scene's objects live on the engine's heap, which goes with the process.
  TNameRefFactory::setInstance(nullptr);
  setMapObjDataTable(nullptr);
  return 0;
}
