// The event scripts' player builtins on the real player: a script that warps the player, asks the
// area cube table after it, switches its nozzle, forces its wait and puts an object in front of it,
// round after round, beside a C++ loop making the same calls directly. CPU time after a warm-up;
// the ratio is the cost of reaching the player through the interpreter and its builtins.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "Camera/CubeVolume.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

namespace op = kvr::fixtures;

constexpr int kRounds = 20000;
constexpr float kFront = 400.0f;

struct Stage {
  Stage() {
    player.mStatus = TRuvio::kStatusWait;
    gPlayerCurrent = gPlayer = &player;
    cubes.mCount = 1;
    cubes.mCubes[0].mPosition = {250.0f, 0.0f, 0.0f};
    cubes.mCubes[0].mSize = {200.0f, 100.0f, 200.0f};
    gCubeSets[kCubeArea] = &cubes;
  }
  ~Stage() {
    gCubeSets[kCubeArea] = nullptr;
    clearPlayerGlobals();
  }
  TRuvio player;
  TCubeVolumeSet cubes{"<bench cubes>", ""};
  TSceneActor target{"target"};
};

Stage* gStage = nullptr;

// Globals: 0 the round, 1 the rounds the player stood in the cube.
std::vector<uint8_t> builtinScript(std::int32_t targetHandle) {
  op::ScriptAsm a;
  a.setGlobals(2);
  a.label("top");
  a.pushVar(0, 0).pushInt(1000).op(op::kOpMod).pushInt(0).pushInt(0).pushInt(90).native("warpRuvio", 4).op(op::kOpDrop);
  a.pushInt(0).native("isInsideCube", 1).pushVar(0, 1).op(op::kOpAdd).store(0, 1);
  a.pushVar(0, 0).pushInt(1).op(op::kOpAnd).pushInt(4).op(op::kOpMul).native("changeNozzle", 1).op(op::kOpDrop);
  a.native("setRuvioWaiting", 0).op(op::kOpDrop);
  a.pushInt(targetHandle).native("warpFrontToRuvio", 1).op(op::kOpDrop);
  a.inc(0, 0).pushInt(kRounds).op(op::kOpLt).jumpIfFalse("out").jump("top");
  a.label("out").op(op::kOpEnd);
  return a.build();
}

// The same calls made directly; the rounds in the cube.
std::int32_t directLoop(Stage& s) {
  TRuvio& p = s.player;
  std::int32_t inside = 0;
  for (std::int32_t i = 0; i < kRounds;) {
    warpPlayer(Vec{static_cast<float>(i % 1000), 0.0f, 0.0f}, 90.0f);
    const Vec at{p.mPosition.x, p.mPosition.y + 10.0f, p.mPosition.z};
    inside += s.cubes.isInCube(at, 0) ? 1 : 0;
    p.mWaterGun.changeNozzle((i & 1) * 4, true);
    p.changeStatus(TRuvio::kStatusWait, 0, true);
    const std::int16_t a = p.mFacing;
    const Vec front{p.mPosition.x + kFront * ZMathSinS16(a), p.mPosition.y, p.mPosition.z + kFront * ZMathCosS16(a)};
    s.target.setPosition(&front);
    Vec rotation{0.0f, 0.0f, 0.0f};
    s.target.getRotation(&rotation);
    rotation.y = static_cast<float>(static_cast<std::int32_t>(a) - 0x8000) * 360.0f / 65536.0f;
    s.target.setRotation(&rotation);
    benchmark::DoNotOptimize(inside);
    ++i;
  }
  return inside;
}

void BM_ScriptBuiltins(benchmark::State& state) {
  std::vector<uint8_t> bin = builtinScript(static_cast<std::int32_t>(SpcHandleOf(&gStage->target)));
  TSpcEventScript script(bin.data(), static_cast<uint32_t>(bin.size()), "bench.sb");
  script.init();
  std::int32_t inside = 0;
  for (auto _ : state) {
    TSpcInterpreter interp(&script, nullptr, 1 << 30, 32, 32, 32);
    interp.run();
    inside = interp.mVars.at(1).mInt;
    benchmark::DoNotOptimize(inside);
  }
  const std::int32_t direct = directLoop(*gStage);
  if (inside != direct || inside == 0) {
    std::fprintf(stderr, "the script counted %d rounds in the cube, the direct loop %d\n", inside, direct);
    std::abort();
  }
}

void BM_DirectCalls(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(directLoop(*gStage));
}

BENCHMARK(BM_ScriptBuiltins)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  if (!ZMathInitSinCosTable(12)) return 2;
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"player builtins from a script over the same calls from C++", "BM_ScriptBuiltins", "BM_DirectCalls"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> perRound;
  for (double us : reporter.times("BM_ScriptBuiltins")) perRound.push_back(us * 1000.0 / kRounds);
  kvr::bench::print_spread("script time per round of five builtins", perRound, " ns", 1);
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
