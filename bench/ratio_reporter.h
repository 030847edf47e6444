// What the benchmarks share for their ratio reports: a console reporter that keeps each repetition's
// real or CPU time by benchmark and prints, for named pairs, the ratio of their times per repetition as
// min / median / max (the pair's runs of one repetition ran close together, interleaved with the
// others); the spread printer, the share of a frame and the start-up with interleaved repetitions.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace kvr::bench {

// Each repetition's a / b, over the repetitions both have.
inline std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) out.push_back(a[i] / b[i]);
  return out;
}

// "what: min 1.00<unit>, median 1.10<unit>, max 1.20<unit>"; nothing for no values.
inline void print_spread(const char* what, std::vector<double> values, const char* unit, int decimals = 2) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  std::printf("%s: min %.*f%s, median %.*f%s, max %.*f%s\n", what, decimals, values.front(), unit, decimals,
              values[values.size() / 2], unit, decimals, values.back(), unit);
}

// Each time (in seconds) as a percentage of one frame at `fps`, printed as a spread: the form every
// per-frame cost of the game is reported in.
inline void print_frame_share(const char* what, const std::vector<double>& seconds, double fps = 30.0,
                              int decimals = 4) {
  std::vector<double> shares;
  shares.reserve(seconds.size());
  for (double s : seconds) shares.push_back(100.0 * s * fps);
  print_spread(what, std::move(shares), " %", decimals);
}

// The game's movement passes in one 30 fps display frame.
constexpr int kLogicStepsPerFrame = 4;

// Times of one logic step as times of a display frame that runs `steps` of them.
inline std::vector<double> per_display_frame(std::vector<double> seconds, int steps = kLogicStepsPerFrame) {
  for (double& s : seconds) s *= steps;
  return seconds;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    std::string label;
    std::string measured;
    std::string baseline;
  };
  // Which time of a repetition the pairs and times() use: the real time, or the CPU time (of the
  // thread, or of the process for a benchmark that measures the process), which a loaded machine
  // disturbs less.
  enum class Clock { Real, Cpu };
  explicit RatioReporter(std::vector<Pair> pairs = {}, Clock clock = Clock::Real)
      : pairs_(std::move(pairs)), clock_(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double time = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        times_[run.run_name.function_name].push_back(time);
        seconds_[run.run_name.function_name].push_back(time / benchmark::GetTimeUnitMultiplier(run.time_unit));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Pair& p : pairs_) {
      std::vector<double> r = ratios(times(p.measured), times(p.baseline));
      if (r.empty()) continue;
      std::sort(r.begin(), r.end());
      std::printf("%s: min %.2f, median %.2f, max %.2f over %zu repetitions\n", p.label.c_str(), r.front(),
                  r[r.size() / 2], r.back(), r.size());
    }
  }

  // A benchmark's time per repetition (by the reporter's clock), in its unit and in the order the repetitions ran; empty
  // for one that did not run.
  std::vector<double> times(const std::string& name) const {
    const auto it = times_.find(name);
    return it != times_.end() ? it->second : std::vector<double>{};
  }

  // The same in seconds, whatever unit the benchmark reports in.
  std::vector<double> seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it != seconds_.end() ? it->second : std::vector<double>{};
  }

 private:
  std::vector<Pair> pairs_;
  Clock clock_;
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> seconds_;
};

// argv with random interleaving added, and `repetitions` and `min_time` unless null, where the
// caller did not give them (a default minimum time rather than MinTime() in the code, so that a quick
// run can ask for less).
inline std::vector<char*> with_repetitions(int argc, char** argv, const char* repetitions,
                                           const char* min_time = nullptr) {
  static std::string reps;
  static std::string min;
  static std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  const auto given = [&](const char* prefix) {
    return std::any_of(args.begin(), args.end(),
                       [&](char* a) { return std::string_view(a).rfind(prefix, 0) == 0; });
  };
  if (repetitions != nullptr && !given("--benchmark_repetitions")) {
    reps = repetitions;
    args.push_back(reps.data());
  }
  if (min_time != nullptr && !given("--benchmark_min_time")) {
    min = min_time;
    args.push_back(min.data());
  }
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  return args;
}

// Initialises the library with with_repetitions()'s arguments; false, with the reason printed, for
// an argument it does not know.
inline bool initialize(int argc, char** argv, const char* repetitions, const char* min_time = nullptr) {
  std::vector<char*> args = with_repetitions(argc, argv, repetitions, min_time);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// The whole main of a benchmark measured as one frame's share: nine repetitions unless asked
// otherwise, set-up once the arguments are read, then the share of a 30 fps frame that benchmark
// `name` takes, printed under `what`.
inline int frame_share_main(int argc, char** argv, void (*setUp)(), const char* what, const char* name) {
  if (!initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  setUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_frame_share(what, reporter.seconds(name));
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvr::bench
