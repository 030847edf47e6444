// Model drawing and loading beside plain work on the same data:
// - a frame of 200 instances of an 8-joint model (pose, view matrices and the packet draw into the
//   GX command stream) beside plain GX draws of the same vertices and state: per joint the same
//   matrix maths (rotation-translation from the joint's transform, chained to its parent, times
//   the view; checked once against the engine's), the joint's material list (recorded once, as
//   a program whose materials do not change would), position and normal matrix uploads and the
//   vertices sent one by one; and beside the vertices alone, one matrix upload a joint;
// - loading a 1 MiB model image (copy, in-place swap and load) beside the copy alone;
// - loading a model whose root has 65534 children beside a plain loader of the same tree: the same
//   copy, then the joint records read straight from the big-endian file into nodes of the joint's
//   size, one allocation a node, the hierarchy stream walked with a depth stack and a last-child
//   table to link them, and every node freed again (checked once against the engine's tree).
// Ratios of the CPU time per repetition, after a warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "bench/libs/Zorvane/Z3D/aligned_image.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "port/disc/endian.h"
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

// Plain GX draws of the same vertices and state. Everything the draws read is laid out once.
struct PlainState {
  PlainState() {
    Scene& s = scene();
    if (s.model == nullptr) return;
    for (int k = 0; k < 4096; ++k) sine[k] = ZMathSinS16(static_cast<std::int16_t>(k << 4));
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      const Z3DJoint* joint = s.model->mJoints[j];
      transforms[j] = joint->mTransform;
      parent[j] = -1;
    }
    // The chain's links, from the tree.
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      for (const Z3DNode* c = s.model->mJoints[j]->mChild; c != nullptr; c = c->mNext) {
        parent[static_cast<const Z3DJoint*>(c)->mIndex] = static_cast<int>(j);
      }
    }
    // One frame through the engine, for the recorded material lists.
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &s.buffer;
    MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -5);
    s.instances[0].calcJoints();
    s.instances[0].calcView();
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      for (const Z3DMaterial* m = s.model->mJoints[j]->mMaterials; m != nullptr; m = m->mNext) {
        const Z3DDisplayListBuffer* list = s.instances[0].mMaterialPackets[m->mIndex].mDisplayListBuffer;
        if (list == nullptr || list->mUsed == 0) continue;
        auto* bytes = static_cast<std::uint8_t*>(::operator new(list->mUsed, std::align_val_t{32}));
        std::memcpy(bytes, list->mFront, list->mUsed);
        materialLists[j].push_back({bytes, list->mUsed});
      }
    }
    s.buffer.clear();
    nimbus::gx::fifo::clear_buffer();
    world.resize(static_cast<std::size_t>(kInstances) * kJoints);
    view.resize(world.size());
    ready = true;
  }
  float sin_of(std::int16_t a) const { return sine[static_cast<std::uint16_t>(a) >> 4]; }
  float cos_of(std::int16_t a) const { return sine[static_cast<std::uint16_t>(a + 0x4000) >> 4]; }
  void local(std::uint32_t j, Mtx out) const {
    const Z3DTransformInfo& t = transforms[j];
    const float sx = sin_of(t.mRotation[0]), cx = cos_of(t.mRotation[0]), sy = sin_of(t.mRotation[1]);
    const float cy = cos_of(t.mRotation[1]), sz = sin_of(t.mRotation[2]), cz = cos_of(t.mRotation[2]);
    const Mtx m = {{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz, t.mTranslation[0]},
                   {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz, t.mTranslation[1]},
                   {-sy, sx * cy, cx * cy, t.mTranslation[2]}};
    std::memcpy(out, m, sizeof(Mtx));
  }
  // The joints' world and view matrices of every instance.
  void pose() {
    Scene& s = scene();
    for (int i = 0; i < kInstances; ++i) {
      Matrix* w = &world[static_cast<std::size_t>(i) * kJoints];
      Matrix* v = &view[static_cast<std::size_t>(i) * kJoints];
      for (std::uint32_t j = 0; j < kJoints; ++j) {
        Mtx m;
        local(j, m);
        MTXMultiplyMatrix(parent[j] < 0 ? s.instances[i].mBaseMatrix : w[parent[j]].m, m, w[j].m);
        MTXMultiplyMatrix(gZ3DSys.mViewMatrix, w[j].m, v[j].m);
      }
    }
  }
  struct List {
    const std::uint8_t* bytes;
    std::uint32_t size;
  };
  float sine[4096];
  Z3DTransformInfo transforms[kJoints];
  int parent[kJoints];
  std::vector<List> materialLists[kJoints];
  struct Matrix {
    Mtx m;
  };
  std::vector<Matrix> world, view;
  bool ready = false;
};

PlainState& plainState() {
  static PlainState p;
  return p;
}

// The largest difference between the plain world matrices and the engine's, over all instances.
float plainMatrixDifference() {
  Scene& s = scene();
  PlainState& p = plainState();
  if (!p.ready) return INFINITY;
  MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -5);
  p.pose();
  float worst = 0;
  for (int i = 0; i < kInstances; ++i) {
    s.instances[i].calcJoints();
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
          worst = std::fmax(worst, std::fabs(s.instances[i].mJointMatrices[j][r][c] -
                                             p.world[static_cast<std::size_t>(i) * kJoints + j].m[r][c]));
        }
      }
    }
  }
  return worst;
}

// The plain draws only count when their matrices are the engine's, bit for bit.
bool gPlainMatricesAgree = false;

void BM_PlainGXFrameWithState(benchmark::State& state) {
  Scene& s = scene();
  PlainState& p = plainState();
  if (!p.ready || !gPlainMatricesAgree) {
    state.SkipWithError("the plain draws' matrices are not the engine's");
    return;
  }
  MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -5);
  const auto count = static_cast<std::uint16_t>(2 * (kQuadsPerJoint + 1));
  for (auto _ : state) {
    p.pose();
    GXResetVtxDescriptor();
    GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
    GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    for (int i = 0; i < kInstances; ++i) {
      for (std::uint32_t j = 0; j < kJoints; ++j) {
        for (const PlainState::List& l : p.materialLists[j]) GXInvokeDisplayList(l.bytes, l.size);
        const Mtx& v = p.view[static_cast<std::size_t>(i) * kJoints + j].m;
        GXUploadPosMatrix(v, 0);
        GXUploadNrmMatrix(v, 0);
        GXBegin(GX_TRIANGLESTRIP, 0, count);
        for (std::uint16_t k = 0; k < count; ++k) {
          GXVtxPos3f32(s.positions[3 * k], s.positions[3 * k + 1], s.positions[3 * k + 2]);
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

// What the engine keeps of a joint, in a node of the joint's size: the links, the record's fields.
struct PlainJoint {
  PlainJoint* child = nullptr;
  PlainJoint* next = nullptr;
  std::uint16_t index = 0;
  std::uint8_t kind = 1, scaleCompensate = 0;
  float scale[3], translation[3];
  std::int16_t rotation[3];
  float radius;
  float boxMin[3], boxMax[3];
};
static_assert(sizeof(PlainJoint) <= sizeof(Z3DJoint));

struct alignas(Z3DJoint) PlainJointCell {
  PlainJoint joint;
  unsigned char rest[sizeof(Z3DJoint) - sizeof(PlainJoint)];
};

float be_f32(const std::uint8_t* p) {
  const std::uint32_t bits = port::disc::load_be32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// The plain load: blocks listed, joints read and linked. Returns the root, or null for a file it
// cannot read; `joints` holds every node for the release.
PlainJoint* plainLoad(const std::uint8_t* file, std::uint32_t size, std::vector<PlainJoint*>& joints) {
  using port::disc::load_be16;
  using port::disc::load_be32;
  const std::uint8_t* info = nullptr;
  const std::uint8_t* jointBlock = nullptr;
  const std::uint32_t count = load_be32(file + 0x0C);
  std::uint32_t at = 0x20;
  for (std::uint32_t b = 0; b < count && at + 8 <= size; ++b) {
    const std::uint32_t tag = load_be32(file + at), bytes = load_be32(file + at + 4);
    if (tag == 0x494E4631) info = file + at;       // INF1
    if (tag == 0x4A4E5431) jointBlock = file + at;  // JNT1
    if (bytes < 8 || bytes > size - at) break;
    at += bytes;
  }
  if (info == nullptr || jointBlock == nullptr) return nullptr;
  const std::uint16_t n = load_be16(jointBlock + 0x08);
  const std::uint8_t* records = jointBlock + load_be32(jointBlock + 0x0C);
  const std::uint8_t* remap = jointBlock + load_be32(jointBlock + 0x10);
  joints.clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* r = records + 64u * load_be16(remap + 2 * i);
    auto* cell = new PlainJointCell;
    PlainJoint& j = cell->joint;
    j = PlainJoint{};
    j.index = static_cast<std::uint16_t>(i);
    j.kind = static_cast<std::uint8_t>(load_be16(r));
    j.scaleCompensate = r[2];
    for (int k = 0; k < 3; ++k) {
      j.scale[k] = be_f32(r + 0x04 + 4 * k);
      j.rotation[k] = static_cast<std::int16_t>(load_be16(r + 0x10 + 2 * k));
      j.translation[k] = be_f32(r + 0x18 + 4 * k);
      j.boxMin[k] = be_f32(r + 0x28 + 4 * k);
      j.boxMax[k] = be_f32(r + 0x34 + 4 * k);
    }
    j.radius = be_f32(r + 0x24);
    joints.push_back(&j);
  }
  std::vector<PlainJoint*> lastChild(n, nullptr);
  PlainJoint* parents[kZ3DMaxJointDepth + 1] = {nullptr};
  PlainJoint* current[kZ3DMaxJointDepth + 1] = {nullptr};
  PlainJoint* root = nullptr;
  std::uint32_t depth = 0;
  for (const std::uint8_t* e = info + load_be32(info + 0x14); load_be16(e) != 0; e += 4) {
    const std::uint16_t op = load_be16(e), index = load_be16(e + 2);
    if (op == 0x01 && depth < kZ3DMaxJointDepth) {
      ++depth;
      parents[depth] = current[depth] = current[depth - 1];
    } else if (op == 0x02) {
      if (depth == 0) break;
      --depth;
    } else if (op == 0x10 && index < n) {
      PlainJoint* joint = joints[index];
      if (PlainJoint* parent = parents[depth]) {
        PlainJoint*& tail = lastChild[parent->index];
        (tail == nullptr ? parent->child : tail->next) = joint;
        tail = joint;
      } else {
        root = joint;
      }
      current[depth] = joint;
    }
  }
  return root;
}

void plainRelease(std::vector<PlainJoint*>& joints) {
  for (PlainJoint* j : joints) delete reinterpret_cast<PlainJointCell*>(j);
  joints.clear();
}

// The plain tree against the engine's: the same root, the same children in the same order with
// the same fields. Empty when they agree, else what differs.
std::string plainTreeDifference() {
  const std::vector<std::uint8_t>& file = wideFile();
  AlignedImage image(file);
  Z3DModelResource* model = Z3DModelLoaderDataBase::load(image.bytes, image.size, 0);
  if (model == nullptr) return "the engine did not load the model";
  std::vector<PlainJoint*> joints;
  PlainJoint* root = plainLoad(file.data(), static_cast<std::uint32_t>(file.size()), joints);
  std::string why;
  if (root == nullptr || model->mRoot == nullptr || joints.size() != model->mJointCount) why = "no tree, or not as many joints";
  std::vector<std::pair<const PlainJoint*, const Z3DNode*>> todo;
  if (why.empty()) todo.push_back({root, model->mRoot});
  while (why.empty() && !todo.empty()) {
    const auto [p, e] = todo.back();
    todo.pop_back();
    if ((p == nullptr) != (e == nullptr)) {
      why = "the trees differ in shape";
      break;
    }
    if (p == nullptr) continue;
    const auto* j = static_cast<const Z3DJoint*>(e);
    const bool same = p->index == j->mIndex && p->kind == j->mKind && p->scaleCompensate == j->mScaleCompensate &&
                      std::memcmp(p->scale, j->mTransform.mScale, sizeof p->scale) == 0 &&
                      std::memcmp(p->rotation, j->mTransform.mRotation, sizeof p->rotation) == 0 &&
                      std::memcmp(p->translation, j->mTransform.mTranslation, sizeof p->translation) == 0 &&
                      p->radius == j->mRadius && std::memcmp(p->boxMin, &j->mBoxMin, sizeof p->boxMin) == 0 &&
                      std::memcmp(p->boxMax, &j->mBoxMax, sizeof p->boxMax) == 0;
    if (!same) why = "joint " + std::to_string(p->index) + " differs";
    todo.push_back({p->next, e->mNext});
    todo.push_back({p->child, e->mChild});
  }
  plainRelease(joints);
  Z3DDisposeModelResource(model);
  return why;
}

bool gPlainTreeAgrees = false;

void BM_CopyAndPlainLoadWideTree(benchmark::State& state) {
  if (!gPlainTreeAgrees) {
    state.SkipWithError("the plain loader does not build the engine's tree");
    return;
  }
  const std::vector<std::uint8_t>& file = wideFile();
  AlignedImage image(file);
  std::vector<PlainJoint*> joints;
  joints.reserve(65535);
  for (auto _ : state) {
    std::memcpy(image.bytes, file.data(), file.size());
    PlainJoint* root = plainLoad(image.bytes, image.size, joints);
    if (root == nullptr) {
      state.SkipWithError("the plain load found no tree");
      return;
    }
    benchmark::DoNotOptimize(root);
    plainRelease(joints);
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}

BENCHMARK(BM_ModelFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_PlainGXFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_PlainGXFrameWithState)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_CopyAndLoad1MiB)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_Copy1MiB)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_CopyAndLoadWideTree)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_CopyAndPlainLoadWideTree)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  scene();
  const float matrices = plainMatrixDifference();
  gPlainMatricesAgree = matrices == 0.0f;
  std::printf("plain draws' matrices against the engine's: largest difference %g\n", matrices);
  const std::string tree = plainTreeDifference();
  gPlainTreeAgrees = tree.empty();
  std::printf("plain loader against the engine's tree: %s\n", tree.empty() ? "the same tree" : tree.c_str());
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio frame of 200 instances of an 8-joint model / plain GX draws of the same vertices and state (goal <= 1.5)",
        "BM_ModelFrame", "BM_PlainGXFrameWithState"},
       {"CPU time ratio frame of 200 instances of an 8-joint model / the same vertices alone as plain GX draws",
        "BM_ModelFrame", "BM_PlainGXFrame"},
       {"CPU time ratio copy and load of a 1 MiB model / the copy alone", "BM_CopyAndLoad1MiB", "BM_Copy1MiB"},
       {"CPU time ratio copy and load of a root with 65534 child joints / the same tree loaded plainly",
        "BM_CopyAndLoadWideTree", "BM_CopyAndPlainLoadWideTree"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
