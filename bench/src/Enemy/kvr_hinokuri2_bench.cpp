// HinoKuri2's joint calculation beside the plain calculator on the same model and animation: 16
// instances of a 26-joint body posed by its walk (every joint swaying, both legs reaching below
// the ground, so the leg step solves both feet each frame) over a flat floor. Three calculations:
// the plain style-0 calculator with the walk; HinoKuri2's calculator with the walk alone (the two
// leg solutions); and the same in a cross-fade from the ready animation (the two poses blended on
// every joint, then the legs). Ratios of the CPU time per repetition, after a warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Enemy/HinoKuri2.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/libs/Zorvane/Z3D/aligned_image.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fm = kvr::fixtures::model;

constexpr int kHinoBenchInstances = 16;
constexpr std::uint32_t kHinoBenchJoints = 26;
constexpr std::int16_t kHinoBenchFrames = 60;

// A joint placement of the legs: hips 5 and 12 at 120 up, knees 6 and 13 at 60 (a little ahead),
// feet 9 and 16 at 5 (below the 15 the feet stand at), 40 to each side. The body's own joints are
// all children of the root, so each one's translation is its place on the body.
void hinoBenchLeg(std::vector<fm::JointTracks>& joints, int hip, int knee, int foot, float side) {
  const auto place = [&](int j, float x, float y, float z) {
    joints[static_cast<std::size_t>(j)][2] = fm::KeyTrack::constant(x);
    joints[static_cast<std::size_t>(j)][5] = fm::KeyTrack::constant(y);
    joints[static_cast<std::size_t>(j)][8] = fm::KeyTrack::constant(z);
  };
  place(hip, side, 120.0f, 0.0f);
  place(knee, side, 60.0f, 10.0f);
  place(foot, side, 5.0f, 0.0f);
}

// Every joint swaying about z through four keys (amplitude `a` in 16-bit units), legs placed.
std::vector<std::uint8_t> hinoBenchAnim(float a) {
  std::vector<fm::JointTracks> joints(kHinoBenchJoints);
  for (std::uint32_t j = 0; j < kHinoBenchJoints; ++j)
    joints[j][7] = fm::KeyTrack::hermite({{0, 0, 0}, {20, a, 0}, {40, -a, 0}, {60, 0, 0}});
  hinoBenchLeg(joints, 5, 6, 9, -40.0f);
  hinoBenchLeg(joints, 12, 13, 16, 40.0f);
  return fm::anim_joints(joints, kHinoBenchFrames, 0, 2);
}

// Built once, outside every timing; lives for the whole run.
struct HinoBenchScene {
  HinoBenchScene()
      : modelImage(fm::model_file(fm::flat_joints(kHinoBenchJoints))),
        walkImage(hinoBenchAnim(256.0f)),
        readyImage(hinoBenchAnim(1024.0f)) {
    ZMathInitSinCosTable(12);
    kvr::bench::install_floor(map, body, floors, kvr::bench::flat_floor_file());
    model = Z3DModelLoaderDataBase::load(modelImage.bytes, modelImage.size, 0);
    walk.reset(Z3DAnimLoader::load(walkImage.bytes, walkImage.size, "walk"));
    ready.reset(Z3DAnimLoader::load(readyImage.bytes, readyImage.size, "ready"));
    walkJoints = dynamic_cast<Z3DAnimTransform*>(walk.get());
    readyJoints = dynamic_cast<Z3DAnimTransform*>(ready.get());
    if (model == nullptr || walkJoints == nullptr || readyJoints == nullptr) return;
    plain.reset(Z3DJointMatrixCalc::create(0, walkJoints));
    hino.mAnim = walkJoints;
    instances.resize(kHinoBenchInstances);
    for (int i = 0; i < kHinoBenchInstances; ++i) {
      if (!instances[static_cast<std::size_t>(i)].setup(model, 0, 1)) return;
      Z3DModelInstance& m = instances[static_cast<std::size_t>(i)];
      m.mScale = {1.9f, 1.9f, 1.9f};
      makeRotTransMtx(m.mBaseMatrix, -1500.0f + 200.0f * static_cast<float>(i), 0.0f, 0.0f, 0, 0, 0);
    }
    ready_ = true;
  }
  TMap map{"map"};
  TFixedCollisionBody body;
  std::vector<std::uint8_t> floors;
  AlignedImage modelImage, walkImage, readyImage;
  Z3DModelResource* model = nullptr;
  std::unique_ptr<Z3DAnimation> walk, ready;
  Z3DAnimTransform* walkJoints = nullptr;
  Z3DAnimTransform* readyJoints = nullptr;
  std::unique_ptr<Z3DJointMatrixCalc> plain;
  HinoKuri2MtxCalc hino;
  std::vector<Z3DModelInstance> instances;
  bool ready_ = false;
};

HinoBenchScene& hinoScene() {
  static HinoBenchScene s;
  return s;
}

// One frame of every instance through `calc`, each a little further on in the walk; `fade` sets
// the cross-fade weight before each instance (a negative one: none).
void hinoBenchFrame(HinoBenchScene& s, Z3DJointMatrixCalc* calc, float& frame, float fade) {
  s.model->mCalc = calc;
  for (int i = 0; i < kHinoBenchInstances; ++i) {
    float f = frame + 0.37f * static_cast<float>(i);
    while (f >= kHinoBenchFrames) f -= kHinoBenchFrames;
    s.walkJoints->mFrame = f;
    if (fade >= 0.0f) {
      s.hino.mPrevAnm = s.readyJoints;
      s.hino.mPrevFrame = f;
      s.hino.mWeight = fade;
    }
    s.instances[static_cast<std::size_t>(i)].calcJointsAlt();
  }
  frame += 1.0f;
  if (frame >= kHinoBenchFrames) frame -= kHinoBenchFrames;
  benchmark::DoNotOptimize(s.instances.data());
}

void BM_PlainCalculator(benchmark::State& state) {
  HinoBenchScene& s = hinoScene();
  if (!s.ready_) {
    state.SkipWithError("the model or its animations did not load");
    return;
  }
  float frame = 0.0f;
  for (auto _ : state) hinoBenchFrame(s, s.plain.get(), frame, -1.0f);
}

void BM_HinoKuri2Legs(benchmark::State& state) {
  HinoBenchScene& s = hinoScene();
  if (!s.ready_) {
    state.SkipWithError("the model or its animations did not load");
    return;
  }
  s.hino.mPrevAnm = nullptr;
  s.hino.mWeight = 0.0f;
  float frame = 0.0f;
  for (auto _ : state) hinoBenchFrame(s, &s.hino, frame, -1.0f);
}

void BM_HinoKuri2CrossFade(benchmark::State& state) {
  HinoBenchScene& s = hinoScene();
  if (!s.ready_) {
    state.SkipWithError("the model or its animations did not load");
    return;
  }
  float frame = 0.0f;
  for (auto _ : state) hinoBenchFrame(s, &s.hino, frame, 0.5f);
}

BENCHMARK(BM_PlainCalculator)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_HinoKuri2Legs)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_HinoKuri2CrossFade)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  HinoBenchScene& s = hinoScene();
  kvr::bench::RatioReporter reporter(
      {{"16 bodies through HinoKuri2's calculator (two leg solutions) over the plain calculator", "BM_HinoKuri2Legs",
        "BM_PlainCalculator"},
       {"16 bodies through HinoKuri2's calculator in a cross-fade (blend and legs) over the plain calculator",
        "BM_HinoKuri2CrossFade", "BM_PlainCalculator"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (s.ready_) {
    // One more frame of each: the plain calculator leaves the first body's feet as animated (below
    // the floor plus the standing height), HinoKuri2's stands them at that height.
    float frame = 0.0f;
    const Mtx* m = s.instances[0].mJointMatrices;
    hinoBenchFrame(s, s.plain.get(), frame, -1.0f);
    std::printf("plain: first body's feet at heights %.3f and %.3f\n", m[9][1][3], m[16][1][3]);
    frame = 0.0f;
    hinoBenchFrame(s, &s.hino, frame, 0.5f);
    std::printf("HinoKuri2's: first body's feet at heights %.3f and %.3f (floor 0, standing height %.1f)\n",
                m[9][1][3], m[16][1][3], s.hino.mFootOffset);
  }
  benchmark::Shutdown();
  return 0;
}
