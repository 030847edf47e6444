// A frame of animated, skinned models beside a plain loop doing the same maths: 100 instances of a
// 30-joint skinned chain, each posed by a keyed joint animation (Hermite between keys on every
// joint's rotation), its envelopes weighted and its positions skinned on the processor. The plain
// loop evaluates the same keys, builds the same rotation-and-offset matrices from a sine table,
// chains them, weights the same envelopes and skins the same 118 positions, in flat arrays with no
// engine objects. Ratio of the CPU time per repetition, after a warm-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    ready = true;
  }
  AlignedImage modelImage, animImage;
  Z3DModelResource* model = nullptr;
  std::unique_ptr<Z3DAnimation> anim;
  std::unique_ptr<Z3DJointMatrixCalc> calc;
  std::vector<Z3DModelInstance> instances;
  std::unique_ptr<Z3DSkinDeformer[]> skins;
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

// The same work written plainly: per instance and joint, the Hermite of the keyed rotation between
// its two keys (the other eight tracks at their constants), sine and cosine from a 4096-entry table,
// the rotation-scale-offset matrix, the chain to the parent; per envelope, each joint's matrix
// times its inverse bind, weighted; then every position skinned by its joint's or envelope's matrix.
struct Key {
  float frame, value, tangent;
};
using M34 = float[3][4];

void mul34(const M34& a, const M34& b, M34& out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + (c == 3 ? a[r][3] : 0.0f);
    }
  }
}

float hermite(const Key* keys, int count, float t) {
  if (t <= keys[0].frame) return keys[0].value;
  if (t >= keys[count - 1].frame) return keys[count - 1].value;
  int i = 0;
  while (t >= keys[i + 1].frame) ++i;
  const Key& a = keys[i];
  const Key& b = keys[i + 1];
  // Written as the engine's interpolation is (the offset, its reciprocal span and their powers), so
  // that a rotation lands on the same table entry.
  const float u = t - a.frame, k = 1.0f / (b.frame - a.frame);
  const float s = u * k, s2 = s * s, s3 = s2 * s, u2 = u * u, u3 = u2 * u, k2 = k * k;
  return (2.0f * s3 - 3.0f * s2 + 1.0f) * a.value + (3.0f * s2 - 2.0f * s3) * b.value +
         (u - 2.0f * u2 * k + u3 * k2) * a.tangent + (u3 * k2 - u2 * k) * b.tangent;
}

struct Plain {
  Plain() {
    // The engine's table entries, read once (the scene set the table up).
    scene();
    for (int i = 0; i < 4096; ++i) sine[i] = ZMathSinS16(static_cast<std::int16_t>(i << 4));
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      const float a = static_cast<float>(0x400 + 0x20 * j);
      const Key k[4] = {{0, 0, 0}, {20, a, 0}, {40, -a, 0}, {60, 0, 0}};
      std::memcpy(keys[j], k, sizeof k);
      M34 inv = {{1, 0, 0, 0}, {0, 1, 0, -static_cast<float>(j)}, {0, 0, 1, 0}};
      std::memcpy(inverseBind[j], inv, sizeof inv);
    }
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      for (float x : {-0.5f, 0.5f}) positions.insert(positions.end(), {x, 0.0f, 0.0f});
    }
    for (std::uint32_t j = 0; j + 1 < kJoints; ++j) {
      for (float x : {-0.5f, 0.5f}) positions.insert(positions.end(), {x, static_cast<float>(j) + 0.5f, 0.0f});
    }
    skinned.resize(static_cast<std::size_t>(kInstances) * positions.size());
  }
  float sin_of(float angle) const { return sine[static_cast<std::uint32_t>(static_cast<std::int32_t>(angle)) >> 4 & 4095]; }
  float cos_of(float angle) const { return sin_of(angle + 16384.0f); }

  void frame(float first) {
    float* out = skinned.data();
    for (int i = 0; i < kInstances; ++i) {
      float t = first + 0.37f * static_cast<float>(i);
      while (t >= kFrames) t -= kFrames;
      for (std::uint32_t j = 0; j < kJoints; ++j) {
        const float tracks[9] = {1, 1, 1, 0, 0, hermite(keys[j], 4, t), 0, j != 0 ? 1.0f : 0.0f, 0};
        const float sx = sin_of(tracks[3]), cx = cos_of(tracks[3]), sy = sin_of(tracks[4]), cy = cos_of(tracks[4]);
        const float sz = sin_of(tracks[5]), cz = cos_of(tracks[5]);
        M34 local = {{cy * cz * tracks[0], (sx * sy * cz - cx * sz) * tracks[1], (cx * sy * cz + sx * sz) * tracks[2], tracks[6]},
                     {cy * sz * tracks[0], (sx * sy * sz + cx * cz) * tracks[1], (cx * sy * sz - sx * cz) * tracks[2], tracks[7]},
                     {-sy * tracks[0], sx * cy * tracks[1], cx * cy * tracks[2], tracks[8]}};
        if (j == 0) {
          std::memcpy(joints[0], local, sizeof local);
        } else {
          mul34(joints[j - 1], local, joints[j]);
        }
      }
      for (std::uint32_t e = 0; e + 1 < kJoints; ++e) {
        M34 a, b;
        mul34(joints[e], inverseBind[e], a);
        mul34(joints[e + 1], inverseBind[e + 1], b);
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 4; ++c) envelopes[e][r][c] = 0.5f * a[r][c] + 0.5f * b[r][c];
        }
      }
      const float* p = positions.data();
      for (std::uint32_t v = 0; v < positions.size() / 3; ++v, p += 3, out += 3) {
        const M34& m = v < 2 * kJoints ? joints[v / 2] : envelopes[(v - 2 * kJoints) / 2];
        for (int r = 0; r < 3; ++r) out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
      }
    }
  }
  float sine[4096];
  Key keys[kJoints][4];
  M34 inverseBind[kJoints];
  M34 joints[kJoints];
  M34 envelopes[kJoints - 1];
  std::vector<float> positions;
  std::vector<float> skinned;
};

Plain& plain() {
  static Plain p;
  return p;
}

// The baseline is only fair if it does the engine's maths: the largest difference between the two
// sets of joint and envelope matrices of the last instance at one frame, relative to the entry
// (at least 1). They agree to rounding, not bit for bit: the differences of the first joints' rotations
// add up along the 30-joint chain, to about 1e-3 at its end.
float relative(float engine, float plain) { return std::fabs(engine - plain) / std::max(1.0f, std::fabs(engine)); }

float plain_loop_difference() {
  Scene& s = scene();
  if (!s.ready) return INFINITY;
  const float first = 13.0f;
  const int last = kInstances - 1;
  s.anim->mFrame = first + 0.37f * static_cast<float>(last);
  while (s.anim->mFrame >= kFrames) s.anim->mFrame -= kFrames;
  s.instances[last].calcJointsAlt();
  plain().frame(first);
  float worst = 0;
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        worst = std::max(worst, relative(s.instances[last].mJointMatrices[j][r][c], plain().joints[j][r][c]));
        if (j + 1 < kJoints) {
          worst = std::max(worst, relative(s.instances[last].mEnvelopeMatrices[j][r][c], plain().envelopes[j][r][c]));
        }
      }
    }
  }
  return worst;
}

// The plain loop only counts when its matrices are the engine's to within this.
constexpr float kAgreement = 1e-2f;
bool gPlainLoopAgrees = false;

void BM_PlainLoopFrame(benchmark::State& state) {
  if (!gPlainLoopAgrees) {
    state.SkipWithError("the plain loop's matrices are not the engine's");
    return;
  }
  Plain& plain = ::plain();
  float frame = 0;
  for (auto _ : state) {
    plain.frame(frame);
    frame = frame + 1.0f >= kFrames ? 0.0f : frame + 1.0f;
    benchmark::DoNotOptimize(plain.skinned.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_AnimatedSkinnedFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_PlainLoopFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  scene();
  const float difference = plain_loop_difference();
  gPlainLoopAgrees = difference <= kAgreement;
  std::printf("plain loop against the engine's matrices: largest relative difference %g (at most %g to count)\n",
              difference, kAgreement);
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio frame of 100 animated skinned 30-joint instances / the same maths in a plain loop (goal <= 2)",
        "BM_AnimatedSkinnedFrame", "BM_PlainLoopFrame"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
