// A frame of animated, skinned models beside a loop that only copies their matrices: 100 instances
// of a 30-joint skinned chain, each posed by a keyed joint animation (Hermite between keys on
// every joint's rotation), its envelopes weighted and its positions skinned on the processor;
// the baseline copies the same joint and envelope matrices of every instance. Ratio of the CPU
// time per repetition.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Zmath/ZMath.h"
#include "bench/libs/Zorvane/Z3D/aligned_image.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

constexpr int kInstances = 100;
constexpr std::uint32_t kJoints = 30;
constexpr std::int16_t kFrames = 60;

struct MatrixCopy {
  Mtx m;
};

// Every joint sways about z through four keys; joints after the first keep their unit offset.
std::vector<std::uint8_t> swayFile() {
  std::vector<fx::JointTracks> joints(kJoints);
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    const float a = static_cast<float>(0x400 + 0x20 * j);
    joints[j][7] = fx::KeyTrack::hermite({{0, 0, 0}, {20, a, 0}, {40, -a, 0}, {60, 0, 0}});
    if (j != 0) joints[j][5] = fx::KeyTrack::constant(1.0f);
  }
  return fx::anim_joints(joints, kFrames);
}

// Built once, outside every timing; lives for the whole run.
struct Scene {
  Scene() : modelImage(fx::model_file(fx::skinned_chain(kJoints))), animImage(swayFile()) {
    ZMathInitSinCosTable(12);
    model = Z3DModelLoaderDataBase::load(modelImage.bytes, modelImage.size, 0);
    anim.reset(Z3DAnimLoader::load(animImage.bytes, animImage.size, "sway"));
    auto* joints = dynamic_cast<Z3DAnimTransform*>(anim.get());
    if (model == nullptr || joints == nullptr) return;
    calc.reset(Z3DJointMatrixCalc::create(0, joints));
    model->mCalc = calc.get();
    instances.resize(kInstances);
    skins = std::make_unique<Z3DSkinDeformer[]>(kInstances);
    for (int i = 0; i < kInstances; ++i) {
      if (!instances[i].setup(model, 0, 1)) return;
      instances[i].setSkinDeformer(&skins[i]);
    }
    copies.resize(static_cast<std::size_t>(kInstances) * (2 * kJoints - 1));
    ready = true;
  }
  AlignedImage modelImage, animImage;
  Z3DModelResource* model = nullptr;
  std::unique_ptr<Z3DAnimation> anim;
  std::unique_ptr<Z3DJointMatrixCalc> calc;
  std::vector<Z3DModelInstance> instances;
  std::unique_ptr<Z3DSkinDeformer[]> skins;
  std::vector<MatrixCopy> copies;
  bool ready = false;
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_AnimatedSkinnedFrame(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the model or its animation did not load");
    return;
  }
  float frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      // Frames between the keys, different for each instance.
      s.anim->mFrame = frame + 0.37f * static_cast<float>(i);
      while (s.anim->mFrame >= kFrames) s.anim->mFrame -= kFrames;
      s.instances[i].calcJointsAlt();
    }
    frame = frame + 1.0f >= kFrames ? 0.0f : frame + 1.0f;
    benchmark::ClobberMemory();
  }
}

// The same matrices as the frame makes, joint and envelope, only copied.
void BM_CopyMatrices(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the model or its animation did not load");
    return;
  }
  for (auto _ : state) {
    MatrixCopy* out = s.copies.data();
    for (const Z3DModelInstance& instance : s.instances) {
      for (std::uint32_t j = 0; j < kJoints; ++j) std::memcpy(out++, instance.mJointMatrices[j], sizeof(Mtx));
      for (std::uint32_t e = 0; e + 1 < kJoints; ++e) std::memcpy(out++, instance.mEnvelopeMatrices[e], sizeof(Mtx));
    }
    benchmark::DoNotOptimize(s.copies.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_AnimatedSkinnedFrame)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_CopyMatrices)->Unit(benchmark::kMicrosecond)->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, nullptr)) return 1;
  scene();
  kvr::bench::RatioReporter reporter(
      {{"time ratio frame of 100 animated skinned 30-joint instances / copying their matrices",
        "BM_AnimatedSkinnedFrame", "BM_CopyMatrices"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
