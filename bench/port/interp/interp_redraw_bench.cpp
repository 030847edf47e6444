// The cost of display-frame interpolation on a stage of 200 skinned 30-joint models swaying by a
// keyed joint animation, 40 point arrays of 64 points (cloth rows) and 2000 particles, two logic
// states apart:
// - a display frame's redraw (material entry, view matrices and the packet draw into the GX
//   command stream, the points and particles read as their draw reads them) with the joints, the
//   points and the particles blended at alpha 0.5 and the camera blended, beside the same redraw
//   drawn with the logic frame's matrices and positions, as a ratio of CPU time per repetition;
// - a logic frame's capture: every model's joint and envelope matrices stored, and two texture
//   matrices a model checked against the blended calculation and stored, as a share of a 30 fps
//   frame.
// Nine repetitions after a warm-up, interleaved.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Zmath/ZMath.h"
#include "bench/libs/Zorvane/Z3D/aligned_image.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "port/interp.h"
#include "port/interp_arrays.h"
#include "port/interp_joints.h"
#include "port/interp_particles.h"
#include "port/interp_texmtx.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
namespace pi = port::interp;

constexpr int kInstances = 200;
constexpr std::uint32_t kJoints = 30;
constexpr std::int16_t kFrames = 60;
constexpr int kTexMatricesPerModel = 2;
constexpr float kAlpha = 0.5f;
constexpr int kPointArrays = 40;
constexpr int kPointsPerArray = 64;
constexpr int kParticles = 2000;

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

// The model library's parent path, as the program gives it to the store.
std::uint32_t parentPath(const void* model, std::int32_t* out, std::uint32_t capacity) {
  return static_cast<const Z3DModelInstance*>(model)->jointIndexPath(out, capacity);
}

// The blended texture-matrix calculation, as the program gives it to the store.
void texRecalc(const void* texmtx, const float (*effect)[4], const float (*view)[4], bool flag,
               const pi::TexTransform* previous, const pi::TexTransform& transform, float weight, float out[12]) {
  Z3DTexSRT from{}, to{};
  if (previous != nullptr) std::memcpy(&from, previous->data(), sizeof from);
  std::memcpy(&to, transform.data(), sizeof to);
  auto* matrix = const_cast<Z3DTexMatrix*>(static_cast<const Z3DTexMatrix*>(texmtx));
  matrix->calcBlended(effect, view, flag ? 1u : 0u, previous != nullptr ? &from : nullptr, to, weight, out);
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
      MTXMakeTranslation(instances[i].mBaseMatrix, static_cast<float>(i % 20), static_cast<float>(i / 20), -30);
    }
    if (!buffer.setup(8)) return;
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &buffer;
    MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -5);

    // Texture matrices of mapping mode 1 with a scrolling transform, their words in a list.
    texMatrices.resize(static_cast<std::size_t>(kInstances) * kTexMatricesPerModel);
    for (std::size_t k = 0; k < texMatrices.size(); ++k) {
      Z3DTexMatrix& t = texMatrices[k];
      t.mInfo.mProjection = 0;
      t.mInfo.mMode = 1;
      t.mInfo.mSRT.mScaleS = t.mInfo.mSRT.mScaleT = 1.0f;
      t.mInfo.mSRT.mRotation = static_cast<std::int16_t>(0x100 * k);
      t.mInfo.mSRT.mTransS = 0.01f * static_cast<float>(k);
    }
    texWords.assign(texMatrices.size() * 12, 0.0f);
    texResults.assign(texMatrices.size() * 12, 0.0f);
    points.assign(static_cast<std::size_t>(kPointArrays) * kPointsPerArray * 3, 0.0f);
    particles.assign(static_cast<std::size_t>(kParticles) * 3, 0.0f);

    pi::Environment env = pi::still_environment();
    env.rate_override = [] { return 60; };
    env.redraw = [this] { return displayRedraw(); };
    clock = std::make_unique<pi::Clock>(std::move(env));
    joints_store = std::make_unique<pi::JointStore>(parentPath);
    tex_store = std::make_unique<pi::TexMtxStore>(
        texRecalc, [this](const void* m) { return joints_store->last_multi_draw(m); });
    clock->undo_patches = [this] { tex_store->undo_patches(); };
    ready = true;
  }

  // The logic frame `frame`'s pose: frames between the keys, different for each instance.
  void pose(float frame) {
    for (int i = 0; i < kInstances; ++i) {
      anim->mFrame = frame + 0.37f * static_cast<float>(i);
      while (anim->mFrame >= kFrames) anim->mFrame -= kFrames;
      instances[i].calcJointsAlt();
    }
    for (std::size_t k = 0; k < texMatrices.size(); ++k) {
      Z3DTexMatrix& t = texMatrices[k];
      t.mInfo.mSRT.mTransS += 0.05f;
      t.setInputFromMode(instances[k / kTexMatricesPerModel].mBaseMatrix, gZ3DSys.mViewMatrix, true);
      t.calc();
      std::memcpy(&texResults[12 * k], t.mResult, sizeof(Mtx));
    }
  }

  // The arrays' logic frame `frame`: cloth points wave, particles drift and age.
  void moveArrays(float frame) {
    for (std::size_t i = 0; i < points.size(); i += 3) {
      const float k = static_cast<float>(i / 3);
      points[i] = k;
      points[i + 1] = 10.0f * std::sin(0.1f * k + 0.5f * frame);
      points[i + 2] = 2.0f * frame;
    }
    for (std::size_t i = 0; i < particles.size(); i += 3) {
      const float k = static_cast<float>(i / 3);
      particles[i] = k + 3.0f * frame;
      particles[i + 1] = 5.0f * frame;
      particles[i + 2] = -k;
    }
    age = frame + 1.0f;
  }

  // The points and particles handed over as their draws hand them, and read as a draw reads them.
  // Every logic frame stores the particles, as the game's draws do; display frames blend them from
  // the record before the newest to the live ones.
  // `handOver` false: the arrays are only read (the unblended redraw).
  void drawArrays(bool handOver = true) {
    const pi::ArrayClock c = pi::array_clock(*clock);
    float sum = 0.0f;
    for (int a = 0; a < kPointArrays; ++a) {
      float* row = &points[static_cast<std::size_t>(a) * kPointsPerArray * 3];
      const bool replaced = handOver && point_store.capture(c, row, row, kPointsPerArray, 3, nullptr, 0.0f);
      for (int i = 0; i < kPointsPerArray * 3; ++i) sum += row[i];
      if (replaced) point_store.restore(row, row);
    }
    for (int p = 0; p < kParticles; ++p) {
      float* position = &particles[static_cast<std::size_t>(p) * 3];
      if (handOver) particle_store.interpolate(c, position, position, age);
      sum += position[0] + position[1] + position[2];
    }
    particle_store.restore();
    benchmark::DoNotOptimize(sum);
  }

  // What the logic frame's draw pass hands the stores: every model's joints, then its texture
  // matrices.
  void capture() {
    for (int i = 0; i < kInstances; ++i) {
      Z3DModelInstance& m = instances[i];
      joints_store->capture_model_joints(*clock, &m, m.mJointMatrices, m.mModel->mJointCount, m.mEnvelopeMatrices,
                                         m.mModel->mEnvelopeCount);
      tex_store->note_effect(*clock, m.mBaseMatrix);
      tex_store->set_capture(*clock, true);
      for (int t = 0; t < kTexMatricesPerModel; ++t) {
        const std::size_t k = static_cast<std::size_t>(i) * kTexMatricesPerModel + t;
        pi::TexTransform transform;
        std::memcpy(transform.data(), &texMatrices[k].mInfo.mSRT, transform.size());
        tex_store->capture_state(*clock, &m, &texMatrices[k], &texWords[12 * k], 12, true, transform,
                                 &texResults[12 * k], gZ3DSys.mViewMatrix);
      }
      tex_store->set_capture(*clock, false);
    }
  }

  // A logic frame; `retrace`: the retrace before it makes the previous state the one blended from.
  void logicFrame(float frame, bool retrace) {
    pose(frame);
    moveArrays(frame);
    clock->mark_logic_state();
    if (retrace) clock->on_retrace(0);
    clock->begin_logic_draw(gZ3DSys.mViewMatrix, projection);
    capture();
    drawArrays();
    clock->end_logic_draw();
  }

  // The stage's models drawn: entry, view matrices (through whichever joint hooks are in force)
  // and the packets into the command stream; then the points and particles, handed to their stores
  // or not.
  void redraw(bool handOver) {
    for (Z3DModelInstance& m : instances) {
      m.submit();
      m.calcView();
    }
    buffer.drawAll();
    buffer.clear();
    nimbus::gx::fifo::clear_buffer();
    drawArrays(handOver);
  }

  bool displayRedraw() {
    if (!clock->interpolate_camera(gZ3DSys.mViewMatrix, projection)) return false;
    redraw(true);
    clock->restore_camera(gZ3DSys.mViewMatrix, projection);
    return true;
  }

  AlignedImage modelImage, animImage;
  Z3DModelResource* model = nullptr;
  std::unique_ptr<Z3DAnimation> anim;
  std::unique_ptr<Z3DJointMatrixCalc> calc;
  std::vector<Z3DModelInstance> instances;
  std::unique_ptr<Z3DSkinDeformer[]> skins;
  Z3DPacketBuffer buffer;
  std::vector<Z3DTexMatrix> texMatrices;
  std::vector<float> texWords, texResults;
  std::vector<float> points, particles;
  float age = 0.0f;
  pi::PointStore point_store;
  pi::ParticleStore particle_store;
  float projection[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -1, 0}};
  std::unique_ptr<pi::Clock> clock;
  std::unique_ptr<pi::JointStore> joints_store;
  std::unique_ptr<pi::TexMtxStore> tex_store;
  std::uint64_t blended = 0;  // models whose joints a display frame replaced with blended ones
  bool ready = false;
};

Scene& scene() {
  static Scene s;
  return s;
}

// The joint hooks of the program, on the bench's store and clock.
void installJointHooks() {
  Z3DPort().captureModelJoints = [](Z3DModelInstance* model, Mtx* joints, std::uint32_t jointCount, Mtx* envelopes,
                                    std::uint32_t envelopeCount) {
    Scene& s = scene();
    const std::uint32_t result =
        s.joints_store->capture_model_joints(*s.clock, model, joints, jointCount, envelopes, envelopeCount);
    if (result != 0) ++s.blended;
    return result;
  };
  Z3DPort().restoreModelJoints = [](Z3DModelInstance*, Mtx* joints, std::uint32_t jointCount, Mtx* envelopes,
                                    std::uint32_t envelopeCount) {
    scene().joints_store->copy_saved_matrices(joints, jointCount, envelopes, envelopeCount);
  };
}

// Two logic states stored, the second one live: the state every display frame below blends from.
bool prepare() {
  Scene& s = scene();
  if (!s.ready) return false;
  s.logicFrame(0.0f, false);
  s.logicFrame(1.0f, true);
  return s.tex_store->records() == s.texMatrices.size();
}

void BM_BlendedRedraw(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the model or its animation did not load");
    return;
  }
  installJointHooks();
  s.blended = 0;
  const std::uint32_t particlesBefore = s.particle_store.blended;
  const std::uint32_t pointsBefore = s.point_store.points_offered;
  bool drawn = true;
  for (auto _ : state) {
    drawn = s.clock->draw_display_frame(static_cast<std::int64_t>(kAlpha * 33.3667e6), false) && drawn;
    benchmark::ClobberMemory();
  }
  resetZ3DPort();
  if (!drawn) {
    state.SkipWithError("a display frame was refused");
  } else if (s.blended != static_cast<std::uint64_t>(state.iterations()) * kInstances) {
    state.SkipWithError("not every model's joints were blended");
  } else if (s.particle_store.blended - particlesBefore != static_cast<std::uint32_t>(state.iterations()) * kParticles) {
    state.SkipWithError("not every particle was blended");
  } else if (s.point_store.points_offered - pointsBefore !=
             static_cast<std::uint32_t>(state.iterations()) * kPointArrays * kPointsPerArray) {
    state.SkipWithError("not every point array was blended");
  }
}

void BM_UnblendedRedraw(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the model or its animation did not load");
    return;
  }
  resetZ3DPort();
  for (auto _ : state) {
    s.redraw(false);
    benchmark::ClobberMemory();
  }
}

// One logic frame's capture, with the pose already computed: the clock's logic state and camera,
// then the joint and texture-matrix stores. The next frame's poses stay the same, so each
// repetition does the same work.
void BM_LogicCapture(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the model or its animation did not load");
    return;
  }
  for (auto _ : state) {
    s.clock->mark_logic_state();
    s.clock->begin_logic_draw(gZ3DSys.mViewMatrix, s.projection);
    s.capture();
    s.clock->end_logic_draw();
    benchmark::ClobberMemory();
  }
  if (s.tex_store->records() != s.texMatrices.size()) state.SkipWithError("a texture matrix was rejected");
  // The blended redraw needs its two states back.
  prepare();
}

BENCHMARK(BM_BlendedRedraw)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_UnblendedRedraw)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_LogicCapture)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  if (!prepare()) {
    std::printf("set-up failed: the model did not load or a texture matrix was rejected\n");
    return 1;
  }
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio display frame of 200 skinned 30-joint models, 40 x 64 points and 2000 particles, all and the "
        "camera blended / the same redraw unblended",
        "BM_BlendedRedraw", "BM_UnblendedRedraw"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("logic frame capture (200 models' joints, 400 texture matrices) as a share of a 30 fps frame",
                                reporter.seconds("BM_LogicCapture"));
  benchmark::Shutdown();
  return 0;
}
