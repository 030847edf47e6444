// The game thread's cost of the frame-buffer reads: a frame of 200 small draws with the sun's 17
// depth peeks after one token and 40 pixel metrics under 40 tokens, against the same frame without
// the reads. Game-thread CPU time (the render worker and the device's threads are not counted);
// the ratio is printed per repetition. The buffers the engine makes while measuring are counted:
// in the steady state the pool serves them all.
#include <time.h>

#include <benchmark/benchmark.h>

#include "bench/gx_bench_device.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/gx.h"
#include "port/efb_readback.h"
#include "port/gfx_hooks.h"

namespace {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void draws() {
  for (int i = 0; i < 200; ++i) {
    GXBegin(GX_TRIANGLES, 0, 3);
    for (int v = 0; v < 3; ++v) {
      GXVtxPos3f32(3.0f * (i % 200) + 10.0f * v, 10.0f + (i / 200), -0.5f);
      GXVtxClr4u8(255, 255, 255, 255);
    }
    GXEnd();
  }
}

void reads() {
  port::set_draw_sync_token(0x10);
  std::uint32_t z = 0;
  for (int i = 0; i < 17; ++i) GXPeekZ(static_cast<std::uint16_t>(300 + i), 224, &z);
  std::uint32_t out[6];
  for (std::uint16_t token = 0x100; token < 0x100 + 40; ++token) {
    port::set_draw_sync_token(token);
    port::efb::read_pixel_metric(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  }
  port::set_draw_sync_token(0);
}

// Lets the frame's readbacks land, as the frames between would.
void settle() { port::efb::drain_for_tests(2000); }

template <bool kReads>
void BM_Frame(benchmark::State& state) {
  const std::uint64_t before = port::efb::buffers_made();
  for (auto _ : state) {
    double spent = 0;
    kvr::bench::gx_frame([&] {
      const double start = thread_cpu_seconds();
      draws();
      if constexpr (kReads) reads();
      GXFlushAndWait();
      spent = thread_cpu_seconds() - start;
    });
    state.SetIterationTime(spent);
    state.PauseTiming();
    settle();
    port::efb::resolve_copies();
    state.ResumeTiming();
  }
  state.counters["buffers_made"] = static_cast<double>(port::efb::buffers_made() - before);
}

BENCHMARK(BM_Frame<true>)->Name("BM_FrameWithReads")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_Frame<false>)->Name("BM_FrameWithoutReads")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=3")) return 1;
  if (!kvr::bench::gx_bring_up("port_efb_peek_bench")) return 1;
  // The first frames make the pipelines and fill the buffer pool; they are not measured.
  for (int i = 0; i < 8; ++i) {
    kvr::bench::gx_frame([i] {
      if (i == 0) kvr::bench::gx_flat_colour_state();
      draws();
      reads();
    });
    settle();
    port::efb::resolve_copies();
  }
  kvr::bench::RatioReporter reporter({
      {"frame with 17 depth peeks and 40 pixel metrics / the same frame without, game-thread CPU",
       "BM_FrameWithReads", "BM_FrameWithoutReads"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  kvr::bench::gx_shut_down();
  return 0;
}
