// Five 10-segment beams of four passes each, asked for and drawn by the beam manager through the GX
// layer (set-up, per-pass state, fans; the FIFO, the decoder and draw submission) on WebGPU's Null
// back end, one frame per run. Beside it a plain loop writes the same 480 vertices (big-endian
// positions and r g b a colours) from the same rings into memory: the work no beam draw can do
// without. The ratio is what the manager's GX path costs over those writes; an empty frame's ratio
// shows how much of it is the frame itself.
//
// Before the runs the manager's stream is recorded into a display list once and checked to hold
// the plain loop's first fan.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Enemy/BeamManager.h"
#include "Z3D/Z3DSys.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "bench/gx_bench_device.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/layer_device.h"

namespace {

constexpr int kBeamBenchBeams = 5;
constexpr int kBeamBenchPasses = 4;
constexpr std::size_t kBeamBenchVertexBytes = 16;

BeamManager* gBeams = nullptr;
std::vector<std::uint8_t> gBeamPlain(64 * 1024);

void askForBeams() {
  for (int i = 0; i < kBeamBenchBeams; ++i) {
    const float x = -400.0f + 200.0f * static_cast<float>(i);
    gBeams->addBeam({x, 600.0f, 0.0f}, {x + 50.0f, 0.0f, 30.0f * static_cast<float>(i)}, 120.0f, 1, 1, 0);
  }
}

std::uint8_t* beamPutF32(std::uint8_t* out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  u = __builtin_bswap32(u);
  std::memcpy(out, &u, 4);
  return out + 4;
}

std::uint8_t* beamPutVertex(std::uint8_t* p, const Vec& v, const GXColor& c, std::uint8_t alpha) {
  p = beamPutF32(beamPutF32(beamPutF32(p, v.x), v.y), v.z);
  *p++ = c.r, *p++ = c.g, *p++ = c.b, *p++ = alpha;
  return p;
}

// The vertices of every pass of every beam asked for, as the fans carry them.
std::size_t plainBeamWrites(std::uint8_t* out) {
  std::uint8_t* p = out;
  const GXColor& c = gBeams->mColour;
  for (int b = 0; b < kBeamBenchBeams; ++b) {
    const BeamRecord& beam = gBeams->mBeams[b];
    for (int pass = 0; pass < kBeamBenchPasses; ++pass) {
      const bool clearTip = pass == 3 && beam.mFadeApex != 0;
      p = beamPutVertex(p, beam.mApex, c, clearTip ? 0 : c.a);
      for (std::int32_t i = 0; i <= beam.mSegmentsUsed; ++i) p = beamPutVertex(p, beam.mRing[i], c, c.a);
      p = beamPutVertex(p, beam.mBase, c, c.a);
      for (std::int32_t i = 0; i <= beam.mSegmentsUsed; ++i) p = beamPutVertex(p, beam.mRing[i], c, c.a);
    }
  }
  return static_cast<std::size_t>(p - out);
}

void BM_BeamsThroughGX(benchmark::State& state) {
  for (auto _ : state) {
    kvr::bench::gx_frame([] {
      askForBeams();
      TGfxContext context;
      gBeams->perform(kZSGPassDraw, context);
    });
    benchmark::ClobberMemory();
  }
}

// The frame around the beams alone: what of the first run's time is the frame's, not the beams'.
void BM_EmptyGXFrame(benchmark::State& state) {
  for (auto _ : state) {
    kvr::bench::gx_frame([] {});
    benchmark::ClobberMemory();
  }
}

void BM_PlainBeamVertexWrites(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) {
    n = plainBeamWrites(gBeamPlain.data());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_BeamsThroughGX)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_EmptyGXFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainBeamVertexWrites)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

// The manager's stream of one drawing pass holds the plain loop's first fan.
bool beamStreamChecked() {
  static std::uint8_t list[64 * 1024] alignas(32);
  askForBeams();
  const std::size_t plain = plainBeamWrites(gBeamPlain.data());
  GXOpenDisplayList(list, sizeof list);
  TGfxContext context;
  gBeams->perform(kZSGPassDraw, context);
  const std::uint32_t size = GXCloseDisplayList();
  const std::size_t fan = 12 * kBeamBenchVertexBytes;
  return size != 0 && plain == static_cast<std::size_t>(kBeamBenchBeams) * kBeamBenchPasses * 2 * fan &&
         memmem(list, size, gBeamPlain.data(), fan) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  if (!nimbus::test::bring_up({.backend = nimbus::Backend::Null, .logLevel = 3})) {
    std::fprintf(stderr, "kvr_beam_bench: no device on the Null back end\n");
    return 1;
  }
  nimbus::gx::install_layer_services();
  nimbus::gfx::initialize();
  nimbus::gx::fifo::init();
  ZCOExpHeap::buildRootHeap(1, false);
  if (gZMathSinCos.mSin == nullptr && !ZMathInitSinCosTable(12)) return 1;
  kvr::bench::gx_frame([] { GXStartup(nullptr, 0); });
  MTXMakeIdentity(gZ3DSys.mViewMatrix);
  static BeamManager beams;
  gBeams = &beams;
  if (!beamStreamChecked()) {
    std::fprintf(stderr, "kvr_beam_bench: the beam stream lacks the plain loop's vertices\n");
    return 1;
  }
  kvr::bench::RatioReporter reporter(
      {{"five 10-segment beams of four passes through the GX layer (Null back end) over plain writes of the same vertices",
        "BM_BeamsThroughGX", "BM_PlainBeamVertexWrites"},
       {"an empty GX frame (Null back end) over the same plain writes", "BM_EmptyGXFrame", "BM_PlainBeamVertexWrites"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("five beams drawn in one 30 fps frame, share of the frame",
                                reporter.seconds("BM_BeamsThroughGX"));
  benchmark::Shutdown();
  gBeams = nullptr;
  kvr::bench::gx_shut_down();
  return 0;
}
