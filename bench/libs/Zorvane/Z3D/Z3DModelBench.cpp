// Model drawing and loading beside plain work on the same data:
// - a frame of 200 instances of an 8-joint model (pose, view matrices and the packet draw into the
//   GX command stream) beside the same vertices drawn as plain GX draws, one matrix upload a joint;
// - loading a 1 MiB model image (copy, in-place swap and load) beside the copy alone;
// - loading a model whose root has 65534 children beside the copy alone.
// Ratios of the CPU time per repetition.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "bench/libs/Zorvane/Z3D/aligned_image.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

constexpr int kInstances = 200;
constexpr std::uint32_t kJoints = 8, kQuadsPerJoint = 6;

// Built once, outside every timing; lives for the whole run.
struct Scene {
  Scene() : image(fx::model_file(fx::joint_chain(kJoints, kQuadsPerJoint))) {
    ZMathInitSinCosTable(12);
    Z3DPort().callDisplayList = GXInvokeDisplayList;
    model = Z3DModelLoaderDataBase::load(image.bytes, image.size, 0);
    if (model == nullptr) return;
    instances.resize(kInstances);
    for (int i = 0; i < kInstances; ++i) {
      instances[i].setup(model, 0, 1);
      MTXMakeTranslation(instances[i].mBaseMatrix, static_cast<float>(i % 20), static_cast<float>(i / 20), -30);
    }
    buffer.setup(8);
    const float* p = static_cast<const float*>(model->mVertexData.mArrays[0]);
    positions.assign(p, p + 3 * 2 * (kQuadsPerJoint + 1));
  }
  AlignedImage image;
  Z3DModelResource* model = nullptr;
  std::vector<Z3DModelInstance> instances;
  Z3DPacketBuffer buffer;
  std::vector<float> positions;
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_ModelFrame(benchmark::State& state) {
  Scene& s = scene();
  if (s.model == nullptr) {
    state.SkipWithError("the model did not load");
    return;
  }
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &s.buffer;
  MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -5);
  for (auto _ : state) {
    for (Z3DModelInstance& instance : s.instances) {
      instance.calcJoints();
      instance.calcView();
    }
    s.buffer.drawAll();
    s.buffer.clear();
    nimbus::gx::fifo::clear_buffer();
  }
}

// The same vertices as plain GX draws: per instance and joint, the joint's matrix (computed here as
// the model would: the parent's times a translation) uploaded, and its strip sent vertex by vertex.
void BM_PlainGXFrame(benchmark::State& state) {
  Scene& s = scene();
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  const auto count = static_cast<std::uint16_t>(2 * (kQuadsPerJoint + 1));
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      Mtx m, step;
      MTXMakeTranslation(step, 0, 1, 0);
      MTXMultiplyMatrix(gZ3DSys.mViewMatrix, s.instances[i].mBaseMatrix, m);
      for (std::uint32_t j = 0; j < kJoints; ++j) {
        if (j != 0) MTXMultiplyMatrix(m, step, m);
        GXUploadPosMatrix(m, 0);
        GXBegin(GX_TRIANGLESTRIP, 0, count);
        for (std::uint16_t v = 0; v < count; ++v) {
          GXVtxPos3f32(s.positions[3 * v], s.positions[3 * v + 1], s.positions[3 * v + 2]);
        }
        GXEnd();
      }
    }
    nimbus::gx::fifo::clear_buffer();
  }
}

// A model of about 1 MiB: long strips on eight joints.
const std::vector<std::uint8_t>& bigFile() {
  static const std::vector<std::uint8_t> file = fx::model_file(fx::joint_chain(8, 18000));
  return file;
}

// Each round copies the file into place (the loader converts it in place) and loads it; the
// copy-only runs are the baseline of the ratio.
void CopyAndLoad(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  AlignedImage image(file);
  for (auto _ : state) {
    std::memcpy(image.bytes, file.data(), file.size());
    Z3DModelResource* model = Z3DModelLoaderDataBase::load(image.bytes, image.size, 0);
    if (model == nullptr) {
      state.SkipWithError("the model did not load");
      return;
    }
    benchmark::DoNotOptimize(model);
    Z3DDisposeModelResource(model);
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}

void CopyOnly(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  AlignedImage image(file);
  for (auto _ : state) {
    std::memcpy(image.bytes, file.data(), file.size());
    benchmark::DoNotOptimize(image.bytes);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}

void BM_CopyAndLoad1MiB(benchmark::State& state) { CopyAndLoad(state, bigFile()); }
void BM_Copy1MiB(benchmark::State& state) { CopyOnly(state, bigFile()); }

// A root with 65534 children: building the tree must stay linear in the joints.
const std::vector<std::uint8_t>& wideFile() {
  static const std::vector<std::uint8_t> file = fx::model_file(fx::flat_joints(65535));
  return file;
}

void BM_CopyAndLoadWideTree(benchmark::State& state) { CopyAndLoad(state, wideFile()); }
void BM_CopyWideTree(benchmark::State& state) { CopyOnly(state, wideFile()); }

BENCHMARK(BM_ModelFrame)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_PlainGXFrame)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_CopyAndLoad1MiB)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_Copy1MiB)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_CopyAndLoadWideTree)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_CopyWideTree)->Unit(benchmark::kMicrosecond)->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, nullptr)) return 1;
  scene();
  kvr::bench::RatioReporter reporter(
      {{"time ratio frame of 200 instances of an 8-joint model / the same vertices as plain GX draws", "BM_ModelFrame",
        "BM_PlainGXFrame"},
       {"time ratio copy and load of a 1 MiB model / the copy alone", "BM_CopyAndLoad1MiB", "BM_Copy1MiB"},
       {"time ratio copy and load of a root with 65534 child joints / the copy alone", "BM_CopyAndLoadWideTree",
        "BM_CopyWideTree"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
