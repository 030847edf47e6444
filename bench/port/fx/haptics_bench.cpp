// Cost of one Bluetooth report of the haptics stream: at full load (48 live events, all 30
// continuous effects playing, the speaker's report 0x36 with its Opus frame) against a quiet
// report (muted engine, report 0x32), and the full one as a share of the 10.667 ms between two
// reports. Repetitions of the two are interleaved in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "port/haptics.h"
#include "port/haptics_report.h"
#include "port/settings.h"
#include "port/speaker.h"
#include "tools/fixtures/fx/fx_fixtures.h"

namespace {

namespace haptics = port::haptics;

double g_time = 100.0;
double bench_clock() { return g_time; }

// Every rumble type on, the turbo nozzle firing, 48 long events, the speaker on and fed.
void full_load() {
  haptics::set_clock_for_test(&bench_clock);
  haptics::init_with({});
  port::settings_record = port::settings::defaults();
  port::settings_record.rumble_mode = 2;
  port::settings_record.controller_speaker = 2;
  port::speaker::init_with(false);
  port::speaker::set_stream_active_for_test(true);
  fixtures::fx::GameView v = fixtures::fx::with_trigger_nozzle(5, 1, 10, 10);
  for (int type = 0; type < 25; ++type) v = fixtures::fx::with_rumble(v, type, type, 0.5f);
  fixtures::fx::install(v);
  haptics::update();
  for (int i = 0; i < 48; ++i) {
    haptics::start_effect("bench", haptics::kWorld, 100.0f + i, 200.0f, 0.3f, 0.5f, 0.5f, 0.2f, 0.0f, 1000.0f, 0.1f,
                          0.0f, 0.0);
  }
}

void quiet() {
  haptics::set_clock_for_test(&bench_clock);
  haptics::init_with({});
  port::settings_record = port::settings::defaults();
  port::speaker::init_with(false);
  fixtures::fx::install(fixtures::fx::GameView{});
  haptics::update();
}

void feed_ring() {
  static const std::vector<std::int32_t> samples(80, 3000);
  while (port::speaker::ring_fill() < 1200) {
    port::speaker::mix_into_ring(samples.data(), samples.data(), 80);
    port::speaker::update_level(80);
  }
}

// Renders and builds one report a round; `feed` stands for the mixer's tap, 4 or 5 sub-frames a
// report.
void ReportRounds(benchmark::State& state, bool feed) {
  std::uint8_t report[port::speaker::kReport36Size];
  std::int8_t block[haptics::kSampleBlockSize];
  std::uint8_t n = 0;
  double due = g_time;
  for (auto _ : state) {
    if (feed) feed_ring();
    haptics::render_sample_block(false, due, block, nullptr);
    std::size_t length = 0;
    if (!port::speaker::build_report(report, block, n, n, &length)) haptics::build_report_32(report, block, n, n);
    benchmark::DoNotOptimize(report);
    due += haptics::kReportPeriod;
    ++n;
  }
}

void BM_ReportFullLoad(benchmark::State& state) {
  full_load();
  ReportRounds(state, true);
}
BENCHMARK(BM_ReportFullLoad)->Unit(benchmark::kMicrosecond);

void BM_ReportQuiet(benchmark::State& state) {
  quiet();
  ReportRounds(state, false);
}
BENCHMARK(BM_ReportQuiet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  kvr::bench::RatioReporter reporter({{"full-load report / quiet report", "BM_ReportFullLoad", "BM_ReportQuiet"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> share;
  for (const double us : reporter.times("BM_ReportFullLoad")) share.push_back(us / (haptics::kReportPeriod * 1e6));
  kvr::bench::print_spread("full-load report / report period (10.667 ms)", share, "", 4);
  benchmark::Shutdown();
  return 0;
}
