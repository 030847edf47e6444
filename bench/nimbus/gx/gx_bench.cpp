// The game thread's cost per GX call (the FIFO append) beside a plain memcpy of the same bytes, the
// FIFO processor's decoding beside a byte scan of the same stream, and a streamed frame of 2,000
// draws (calls, per-draw publication, decoding on the processor, the closing flush) beside the same
// calls alone. Each pair runs interleaved in one process (the streamed frame's game-thread CPU and
// its calls alone within every iteration); the reporter prints the per-repetition ratios as
// min / median / max.
//
//   nimbus_gx_bench                  (9 interleaved repetitions unless told otherwise)
//   streamed_frame_runs.sh BIN [RUNS [OTHER_BIN]] (the streamed frame's figure from RUNS processes, 9
//                                      unless told otherwise: where the threads land varies between
//                                      processes; with OTHER_BIN, runs alternate with another build's)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "nimbus/gx/decode.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/stream.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

namespace fifo = nimbus::gx::fifo;

constexpr int kVertices = 1024;
constexpr int kCallsPerVertex = 3;
constexpr int kStateCalls = 1024;

// Position, colour and texture coordinate: three emitter calls, 24 bytes a vertex.
void BM_GxVertexCalls(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kVertices; ++i) {
      const auto f = static_cast<float>(i);
      GXVtxPos3f32(f, f + 1.0f, f + 2.0f);
      GXVtxClr4u8(static_cast<uint8_t>(i), 2, 3, 255);
      GXVtxTex2f32(f * 0.5f, f * 0.25f);
    }
    benchmark::DoNotOptimize(fifo::written().data());
    fifo::clear_buffer();
  }
  state.SetItemsProcessed(state.iterations() * kVertices * kCallsPerVertex);
}

// The same 24 bytes a vertex, in the same three pieces, copied with memcpy into a buffer.
void BM_MemcpyVertexBytes(benchmark::State& state) {
  std::vector<uint8_t> out(kVertices * 24);
  for (auto _ : state) {
    uint8_t* p = out.data();
    for (int i = 0; i < kVertices; ++i) {
      const auto f = static_cast<float>(i);
      const float pos[3] = {f, f + 1.0f, f + 2.0f};
      const uint8_t color[4] = {static_cast<uint8_t>(i), 2, 3, 255};
      const float tex[2] = {f * 0.5f, f * 0.25f};
      std::memcpy(p, pos, 12);
      std::memcpy(p + 12, color, 4);
      std::memcpy(p + 16, tex, 8);
      p += 24;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices * kCallsPerVertex);
}

// Register setters: one BP word each, with the shadow update.
void BM_GxStateCalls(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kStateCalls; ++i) GXSetDepthTest(true, static_cast<uint32_t>(i) & 7, (i & 8) != 0);
    benchmark::DoNotOptimize(fifo::written().data());
    fifo::clear_buffer();
  }
  state.SetItemsProcessed(state.iterations() * kStateCalls);
}

void BM_MemcpyStateBytes(benchmark::State& state) {
  std::vector<uint8_t> out(kStateCalls * 5);
  for (auto _ : state) {
    uint8_t* p = out.data();
    for (int i = 0; i < kStateCalls; ++i) {
      const uint8_t word[5] = {0x61, 0x40, 0, 0, static_cast<uint8_t>(1 | (i & 7) << 1 | (i & 8) << 1)};
      std::memcpy(p, word, 5);
      p += 5;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kStateCalls);
}

// A frame-like stream: per draw a depth mode, a blend mode, a matrix upload, a colour register
// and a triangle of three 16-byte vertices, values changing from draw to draw.
struct DecodeStream {
  std::vector<uint8_t> bytes;
  int64_t commands = 0;
};

const DecodeStream& decode_stream() {
  static const DecodeStream stream = [] {
    kvr::fixtures::GxStream s;
    s.cp(0x50, 0x2200).cp(0x60, 0).cp(0x70, 0x40016009);
    int64_t commands = 3;
    for (uint32_t d = 0; d < 2000; ++d) {
      s.bp(0x40000001 | (d & 7) << 1 | 0x10);
      s.bp(0x41000000 | 0x4A0 | (d & 1));
      std::vector<uint32_t> m(12);
      for (uint32_t k = 0; k < 12; ++k) m[k] = nimbus::gx::float_to_bits(static_cast<float>(d + k));
      s.xf(static_cast<uint16_t>((d % 10) * 12), m);
      s.bp(0xE0000000 | (d & 0x7FF));
      s.draw(0x90, 0, 3);
      for (int v = 0; v < 3; ++v) s.f32(static_cast<float>(d)).f32(static_cast<float>(v)).f32(0).u32(0xFF00FFFF);
      commands += 5;
    }
    return DecodeStream{s.data(), commands};
  }();
  return stream;
}

void BM_Decode(benchmark::State& state) {
  const DecodeStream& s = decode_stream();
  nimbus::gx::processor_calls() = nimbus::gx::ProcessorCalls{};
  for (auto _ : state) {
    const auto result = fifo::decode(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()));
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * s.commands);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}

void BM_ByteScan(benchmark::State& state) {
  const DecodeStream& s = decode_stream();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint8_t b : s.bytes) sum += b;  // one pass over every byte, as fast as the compiler can make it
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * s.commands);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}

constexpr int kFrameDraws = 2000;

void frame_state() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
}

// A scene's draws: a matrix select, a depth mode and a triangle, values changing from draw to draw.
void frame_calls() {
  for (int i = 0; i < kFrameDraws; ++i) {
    const auto f = static_cast<float>(i);
    GXSelectPosMatrix((i & 1) * 3);
    GXSetDepthTest(true, static_cast<uint32_t>(i) & 7, (i & 8) != 0);
    GXBegin(GX_TRIANGLES, 0, 3);
    GXVtxPos3f32(f, 0.0f, -0.5f);
    GXVtxClr4u8(255, 0, 0, 255);
    GXVtxPos3f32(f + 9.0f, 0.0f, -0.5f);
    GXVtxClr4u8(0, 255, 0, 255);
    GXVtxPos3f32(f, 11.0f, -0.5f);
    GXVtxClr4u8(0, 0, 255, 255);
    GXEnd();
  }
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times one frame as wall time.
template <typename Frame>
void time_frames(benchmark::State& state, Frame frame) {
  for (auto _ : state) {
    const auto wall = std::chrono::steady_clock::now();
    frame();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
  }
  state.SetItemsProcessed(state.iterations() * kFrameDraws);
}

// One frame as the game streams it: the calls, each draw published as it ends, the processor
// decoding beside them, and the flush that waits for the last byte.
void streamed_frame() {
  fifo::begin_streaming();
  frame_calls();
  GXFlushAndWait();
  fifo::end_streaming();
}

// The same calls with nothing published or decoded.
void calls_alone_frame() {
  frame_calls();
  benchmark::DoNotOptimize(fifo::written().data());
  fifo::clear_buffer();
}

// Wall time of the streamed frame and of the calls alone, each benchmark on its own.
template <bool kStreamed>
void BM_GxFrameWall(benchmark::State& state) {
  frame_state();
  GXFlushAndWait();
  nimbus::gx::processor_calls() = nimbus::gx::ProcessorCalls{};
  time_frames(state, kStreamed ? streamed_frame : calls_alone_frame);
}

// A frame's CPU on this thread against the calls alone, both in every iteration: a run of frames of
// the calls alone, then a run of the measured frames. A repetition's ratio then compares frames that
// ran within a few milliseconds of each other, so load that comes and goes on a shared machine falls
// on both sides alike; two benchmarks' repetitions, seconds apart, gave ratios from below 1 to nearly
// 2 for the same build. The first frames of each run are not counted: the first streamed frame wakes
// a processor that slept through the calls alone, and the first frame of calls alone finds the
// block's lines where the processor left them. The benchmark's time is that of an iteration's
// counted measured frames; the counters give both sides per frame and the ratio.
constexpr int kPairedFrames = 12;
constexpr int kPairedWarmUp = 2;

template <typename Frame>
void time_paired_with_calls(benchmark::State& state, Frame measured) {
  frame_state();
  GXFlushAndWait();
  nimbus::gx::processor_calls() = nimbus::gx::ProcessorCalls{};
  const auto timed = [](auto frame) {
    double seconds = 0.0;
    for (int i = 0; i < kPairedFrames; ++i) {
      const double cpu = thread_cpu_seconds();
      frame();
      if (i >= kPairedWarmUp) seconds += thread_cpu_seconds() - cpu;
    }
    return seconds;
  };
  double alone = 0.0;
  double total = 0.0;
  for (auto _ : state) {
    alone += timed(calls_alone_frame);
    const double run = timed(measured);
    total += run;
    state.SetIterationTime(run);
  }
  state.SetItemsProcessed(state.iterations() * kFrameDraws);
  const double frames = static_cast<double>(state.iterations()) * (kPairedFrames - kPairedWarmUp);
  state.counters["frame_us"] = total / frames * 1e6;
  state.counters["calls_alone_us"] = alone / frames * 1e6;
  state.counters["ratio"] = alone > 0.0 ? total / alone : 0.0;
}

void BM_GxStreamedFrameGameCpu(benchmark::State& state) { time_paired_with_calls(state, streamed_frame); }

// The processor's share of the same frame: decoding its bytes on this thread, no processor beside
// it. Slower than the calls alone, the processor is still decoding when the game thread flushes, and
// the flush then sleeps.
void BM_GxFrameDecodeCpu(benchmark::State& state) {
  frame_state();
  GXFlushAndWait();
  frame_calls();
  const std::span<const uint8_t> written = fifo::written();
  const std::vector<uint8_t> bytes(written.begin(), written.end());
  fifo::clear_buffer();
  time_paired_with_calls(state, [&bytes] {
    benchmark::DoNotOptimize(fifo::decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
  });
}

BENCHMARK(BM_GxVertexCalls);
BENCHMARK(BM_MemcpyVertexBytes);
BENCHMARK(BM_GxStateCalls);
BENCHMARK(BM_MemcpyStateBytes);
BENCHMARK(BM_Decode);
BENCHMARK(BM_ByteScan);
BENCHMARK(BM_GxStreamedFrameGameCpu)->UseManualTime();
BENCHMARK(BM_GxFrameWall<true>)->Name("BM_GxStreamedFrameWall")->UseManualTime();
BENCHMARK(BM_GxFrameWall<false>)->Name("BM_GxFrameCallsAloneWall")->UseManualTime();
BENCHMARK(BM_GxFrameDecodeCpu)->UseManualTime();

}  // namespace

// The ratio reporter, keeping also the paired benchmark's ratio of every repetition.
class FrameReporter : public kvr::bench::RatioReporter {
 public:
  using RatioReporter::RatioReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto ratio = run.counters.find("ratio");
      if (ratio != run.counters.end()) pairedRatios[run.run_name.function_name].push_back(ratio->second.value);
    }
    RatioReporter::ReportRuns(runs);
  }

  // By benchmark, in the order the repetitions ran.
  std::map<std::string, std::vector<double>> pairedRatios;
};

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  fifo::init();
  GXStartup(nullptr, 0);
  GXFlushAndWait();
  FrameReporter reporter({
      {"GX vertex calls / memcpy of their bytes (goal <= 3)", "BM_GxVertexCalls", "BM_MemcpyVertexBytes"},
      {"GX state calls / memcpy of their bytes (goal <= 3)", "BM_GxStateCalls", "BM_MemcpyStateBytes"},
      {"decode / byte scan of the same stream", "BM_Decode", "BM_ByteScan"},
      {"streamed 2,000-draw frame / the calls alone, wall time", "BM_GxStreamedFrameWall", "BM_GxFrameCallsAloneWall"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Every repetition's figure in the order they ran: a frame whose cost settles at two levels
  // shows as two clusters, which the median alone hides.
  kvr::bench::print_spread(
      "decoding the frame's bytes / the calls alone, CPU (above 1 the processor falls behind)",
      reporter.pairedRatios["BM_GxFrameDecodeCpu"], "");
  const std::vector<double>& each = reporter.pairedRatios["BM_GxStreamedFrameGameCpu"];
  if (!each.empty()) {
    kvr::bench::print_spread("streamed 2,000-draw frame / the calls alone, game thread CPU (goal <= 1.5)", each, "");
    std::printf("streamed 2,000-draw frame / the calls alone, game thread CPU, each repetition:");
    for (const double r : each) std::printf(" %.2f", r);
    std::printf("\n");
  }
  fifo::shutdown();
  benchmark::Shutdown();
  return 0;
}
