// The script interpreter on a loop-heavy script beside a plain C++ loop doing the same arithmetic:
// instructions per second, and the interpreter's time over the native loop's.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ratio_reporter.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

namespace op = kvr::fixtures;

// Assembles a counting loop as script code, runs it in a new interpreter for each iteration and
// compares its result with the same sum done in C++. Both loops take their length from kRounds, so
// the two times cover equal work and their ratio is the slowdown.
constexpr int kRounds = 200000;
// Must match the loop in loopScript: 13 instructions from the first pushVar to the jump. The last
// round skips the jump but reaches the end instruction, so the total is exactly 13 * 200000 =
// 2600000.
constexpr int kInstructionsPerRound = 13;

// acc = (acc + i * 3) % 1000003 for i = 0 .. kRounds - 1, in globals 1 and 0.
std::vector<uint8_t> loopScript() {
  op::ScriptAsm a;
  a.setGlobals(2);
  a.label("top").pushVar(0, 1).pushVar(0, 0).pushInt(3).op(op::kOpMul).op(op::kOpAdd).pushInt(1000003);
  a.op(op::kOpMod).store(0, 1).inc(0, 0).pushInt(kRounds).op(op::kOpLt).jumpIfFalse("out").jump("top");
  a.label("out").op(op::kOpEnd);
  return a.build();
}

int32_t nativeLoop(int32_t rounds) {
  int32_t acc = 0;
  for (int32_t i = 0; i < rounds;) {
    // The sum stays below 1000003 + 3 * 200000, well inside 32 bits. The first rounds give 0, 3
    // and 9.
    acc = (acc + i * 3) % 1000003;
    benchmark::DoNotOptimize(acc);
    ++i;
  }
  return acc;
}

void BM_ScriptLoop(benchmark::State& state) {
  std::vector<uint8_t> bin = loopScript();
  TSpcScript script(bin.data(), static_cast<uint32_t>(bin.size()), "bench.sb");
  script.init();
  int32_t acc = 0;
  for (auto _ : state) {
    // One run with a budget that covers the whole loop.
    TSpcInterpreter interp(&script, nullptr, 1 << 30, 32, 32, 32);
    interp.run();
    acc = interp.mVars.at(1).mInt;
    benchmark::DoNotOptimize(acc);
  }
  // Checked after the timed loop, so it costs no measured time; a wrong result aborts instead of
  // reporting a meaningless speed.
  if (acc != nativeLoop(kRounds)) {
    std::fprintf(stderr, "the script computed %d, the native loop %d\n", acc, nativeLoop(kRounds));
    std::abort();
  }
  state.counters["instructions/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRounds * kInstructionsPerRound, benchmark::Counter::kIsRate);
}

void BM_NativeLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nativeLoop(kRounds));
}

BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  kvr::bench::RatioReporter reporter(
      {{"script loop time over native loop time (interpreter slowdown)", "BM_ScriptLoop", "BM_NativeLoop"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> rates;
  // Instructions divided by microseconds are millions per second: 2600000 in 26000 us is 100 M.
  for (double us : reporter.times("BM_ScriptLoop")) rates.push_back(kRounds * kInstructionsPerRound / us);
  kvr::bench::print_spread("script instructions per second", rates, "M");
  benchmark::Shutdown();
  return 0;
}
