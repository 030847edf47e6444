// One game frame of particles: 10,000 live particles of one emitter (a cube of random speeds under
// gravity and air resistance, drawn as camera-facing quads) calculated twice, as the game does at
// 30 frames a second, and drawn once into the GX FIFO block; beside it the same arithmetic and the
// same GX vertex calls over plain arrays. The reporter prints the ratio per repetition and the
// frame's share of the 33.3 ms of a 30 fps frame.
//
//   kvr_zparticle_bench              (9 interleaved repetitions unless told otherwise)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "tools/fixtures/particle/particle_writer.h"

namespace {

namespace fx = kvr::fixtures::particle;

constexpr std::uint32_t kParticles = 10000;
constexpr int kCalcsPerFrame = 2;
constexpr double kFrameMs = 1000.0 / 30.0;
// Three rows of four, rotation then translation: no turn, only a shift of -500 along z. A particle
// at z = 100 comes to -400 in view space.
const Mtx kView = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -500}};

// One emitter whose rate equals the whole particle count and whose emission is limited to a single
// frame, with one gravity field pulling down y. arraysOf relies on there being a field, as it
// reads the first one without checking.
fx::ParticleFile benchFile() {
  fx::ParticleFile f;
  f.emitter->volumeType = 0;
  f.emitter->volumeSize = 200;
  f.emitter->rate = static_cast<float>(kParticles);
  f.emitter->maxFrame = 1;
  f.emitter->lifetime = 32000;
  f.emitter->velocityRandom = 4;
  f.emitter->airResistance = 0.75f;
  fx::FieldSpec gravity;
  gravity.magnitude = 0.05f;
  gravity.direction[1] = -1;
  f.fields = {gravity};
  return f;
}

// The particle world of one benchmark run, filled with its 10,000 particles by a first step.
struct World {
  // Needs the root heap that main builds before any benchmark runs, since the world's own heap is
  // created inside it.
  World() : file(fx::particle_file(benchFile())) {
    heap = ZCOExpHeap::create(8u << 20, ZCOHeap::rootHeap(), false);
    bank = std::make_unique<ZPAResourceBank>(4, 4, heap);
    bank->registerResourceImage(file.data(), static_cast<std::uint32_t>(file.size()), 1);
    system = std::make_unique<ZPAEmitterSystem>(bank.get(), kParticles, 2, 4, heap);
    emitter = system->createEmitter(1, 0, 0, nullptr, nullptr);
    system->calcAll();
  }
  // The system and the bank were created with this heap, so they go first, the system ahead of the
  // bank it was given. The resets must be explicit: the members' own destructors run only after
  // this body, when the heap is already destroyed.
  ~World() {
    system.reset();
    bank.reset();
    heap->destroy();
  }
  std::vector<std::uint8_t> file;
  ZCOExpHeap* heap;
  std::unique_ptr<ZPAResourceBank> bank;
  std::unique_ptr<ZPAEmitterSystem> system;
  ZPAParticleEmitter* emitter;
};

void BM_ParticleFrame(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    for (int i = 0; i < kCalcsPerFrame; ++i) w.system->calcAll();
    w.system->drawAll({kView, 45.0f, 1.218f});
    benchmark::DoNotOptimize(nimbus::gx::fifo::written().data());
    // Emptied every frame, so the vertex data of one iteration does not pile up on that of the
    // next.
    nimbus::gx::fifo::clear_buffer();
  }
  state.counters["particles"] = static_cast<double>(w.system->countParticles());
}

// The same particles as arrays, with the emitter's constants.
struct Arrays {
  std::vector<float> age, ratio, lifetime, moment, drag, air;
  std::vector<float> bx, by, bz, vx, vy, vz, kx, ky, kz, lx, ly, lz, mx, my, mz, gx, gy, gz;
  float force[3], scale[3], halfWidth, halfHeight;
};

// Copies the particles as they stand after the world's first step, so the plain loop starts from
// the library's own state. Later changes to the arrays do not reach the world.
Arrays arraysOf(const World& w) {
  Arrays a;
  for (ZSPPtrLink* l = w.emitter->mParticles.first(); l != nullptr; l = l->next()) {
    const ZPAParticle& p = *l->objectAs<ZPAParticle>();
    a.age.push_back(p.mAge), a.ratio.push_back(p.mAgeRatio), a.lifetime.push_back(p.mLifetime);
    a.moment.push_back(p.mMoment), a.drag.push_back(p.mDrag), a.air.push_back(p.mAirResistance);
    a.bx.push_back(p.mBasePosition.x), a.by.push_back(p.mBasePosition.y), a.bz.push_back(p.mBasePosition.z);
    a.vx.push_back(p.mBaseVelocity.x), a.vy.push_back(p.mBaseVelocity.y), a.vz.push_back(p.mBaseVelocity.z);
    a.kx.push_back(p.mKeptVelocity.x), a.ky.push_back(p.mKeptVelocity.y), a.kz.push_back(p.mKeptVelocity.z);
    a.lx.push_back(p.mLocalPosition.x), a.ly.push_back(p.mLocalPosition.y), a.lz.push_back(p.mLocalPosition.z);
    // Zero is only a placeholder: calcArrays sets the movement before it reads it.
    a.mx.push_back(0), a.my.push_back(0), a.mz.push_back(0);
    a.gx.push_back(p.mGlobalPosition.x), a.gy.push_back(p.mGlobalPosition.y), a.gz.push_back(p.mGlobalPosition.z);
  }
  const ZPAField& f = *w.emitter->mFieldList.mFields.first()->objectAs<ZPAField>();
  a.force[0] = f.mForce.x, a.force[1] = f.mForce.y, a.force[2] = f.mForce.z;
  a.scale[0] = a.scale[1] = a.scale[2] = 1;
  a.halfWidth = w.bank->mResources.find(1)->mData[0]->mShape->mBaseSizeX * 25.0f;
  a.halfHeight = w.bank->mResources.find(1)->mData[0]->mShape->mBaseSizeY * 25.0f;
  return a;
}

// One step for every particle. The order matters: velocities change first, then the movement is
// made from them, then the local position, and last the global one.
void calcArrays(Arrays& a) {
  const std::size_t n = a.age.size();
  for (std::size_t i = 0; i < n; ++i) {
    a.age[i] += 1.0f;
    a.ratio[i] = a.age[i] / a.lifetime[i];
    // The field's force gathers in a velocity of its own, which air resistance below does not
    // touch; after n steps it has grown by n times the force.
    a.kx[i] += a.force[0], a.ky[i] += a.force[1], a.kz[i] += a.force[2];
    // The commas keep all three products under the one condition. With a factor of 0.75 a speed of
    // 4 falls to 3 after one step and to 2.25 after the second of the frame.
    if (a.air[i] < 1.0f) a.vx[i] *= a.air[i], a.vy[i] *= a.air[i], a.vz[i] *= a.air[i];
    // Scales this step's movement only; the stored velocities stay as they are, so the factor does
    // not compound.
    const float k = a.drag[i] * a.moment[i];
    a.mx[i] = (a.vx[i] + a.kx[i]) * k, a.my[i] = (a.vy[i] + a.ky[i]) * k, a.mz[i] = (a.vz[i] + a.kz[i]) * k;
    a.lx[i] += a.mx[i], a.ly[i] += a.my[i], a.lz[i] += a.mz[i];
    // Rebuilt from the base position each time rather than added to, so only the local position
    // accumulates.
    a.gx[i] = a.lx[i] * a.scale[0] + a.bx[i], a.gy[i] = a.ly[i] * a.scale[1] + a.by[i], a.gz[i] = a.lz[i] * a.scale[2] + a.bz[i];
  }
}

// Only the centre goes through the view matrix. The corners are then offset along the view's x and
// y at the same depth, which is what keeps each quad facing the camera.
void drawArrays(const Arrays& a) {
  const float w = a.halfWidth, h = a.halfHeight;
  for (std::size_t i = 0; i < a.age.size(); ++i) {
    const float qx = kView[0][0] * a.gx[i] + kView[0][1] * a.gy[i] + kView[0][2] * a.gz[i] + kView[0][3];
    const float qy = kView[1][0] * a.gx[i] + kView[1][1] * a.gy[i] + kView[1][2] * a.gz[i] + kView[1][3];
    const float qz = kView[2][0] * a.gx[i] + kView[2][1] * a.gy[i] + kView[2][2] * a.gz[i] + kView[2][3];
    // The count of 4 must match the position and texture pairs that follow. They run round the
    // quad from top left through top right and bottom right to bottom left; with a centre of (10,
    // 20) and half sizes of 5 the first corner is (5, 25).
    GXBegin(GX_QUADS, 0, 4);
    GXVtxPos3f32(qx - w, qy + h, qz), GXVtxTex2f32(0, 0);
    GXVtxPos3f32(qx + w, qy + h, qz), GXVtxTex2f32(1, 0);
    GXVtxPos3f32(qx + w, qy - h, qz), GXVtxTex2f32(1, 1);
    GXVtxPos3f32(qx - w, qy - h, qz), GXVtxTex2f32(0, 1);
    GXEnd();
  }
}

void BM_ArraysFrame(benchmark::State& state) {
  // Needed only as the source of the arrays; it is not stepped or drawn again, and its setup lies
  // outside the timed loop.
  World w;
  Arrays a = arraysOf(w);
  for (auto _ : state) {
    for (int i = 0; i < kCalcsPerFrame; ++i) calcArrays(a);
    drawArrays(a);
    benchmark::DoNotOptimize(nimbus::gx::fifo::written().data());
    nimbus::gx::fifo::clear_buffer();
  }
  state.counters["particles"] = static_cast<double>(a.age.size());
}

// The reporter in main finds both benchmarks by these names as strings, so a rename has to be made
// there too.
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArraysFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  // Must come before the benchmarks run, as each World takes its heap from the root heap.
  if (ZCOExpHeap::buildRootHeap(1, false) == nullptr || !ZMathInitSinCosTable(13)) return 1;
  kvr::bench::RatioReporter reporter({
      {"particle library / plain arrays, one 30 fps frame of 10,000 particles", "BM_ParticleFrame", "BM_ArraysFrame"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> shares;
  // Read after the run, when the reporter has the times. The division takes them as milliseconds,
  // the unit set at registration: 2 ms gives 100 * 2 / 33.3, about 6 percent of a frame.
  for (double ms : reporter.times("BM_ParticleFrame")) shares.push_back(100.0 * ms / kFrameMs);
  kvr::bench::print_spread("particle library's share of a 30 fps frame", shares, "%", 1);
  benchmark::Shutdown();
  return 0;
}
