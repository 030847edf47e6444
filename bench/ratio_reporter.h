// A console reporter that also prints, for named pairs of benchmarks, the ratio of their real
// times per repetition as min / median / max (the pair's runs of one repetition ran close
// together, interleaved with the others).
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace kvr::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    std::string label;
    std::string measured;
    std::string baseline;
  };
  explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Pair& p : pairs_) {
      const auto& a = times_[p.measured];
      const auto& b = times_[p.baseline];
      const size_t n = std::min(a.size(), b.size());
      if (n == 0) continue;
      std::vector<double> r;
      for (size_t i = 0; i < n; ++i) r.push_back(a[i] / b[i]);
      std::sort(r.begin(), r.end());
      std::printf("%s: min %.2f, median %.2f, max %.2f over %zu repetitions\n", p.label.c_str(), r.front(), r[n / 2],
                  r.back(), n);
    }
  }

 private:
  std::vector<Pair> pairs_;
  std::map<std::string, std::vector<double>> times_;
};

// argv with the repetitions and random interleaving added unless the caller gave them.
inline std::vector<char*> with_repetitions(int argc, char** argv, const char* repetitions) {
  static std::string reps;
  static std::string interleave = "--benchmark_enable_random_interleaving=true";
  reps = repetitions;
  std::vector<char*> args(argv, argv + argc);
  const auto given = [&](const char* prefix) {
    return std::any_of(args.begin(), args.end(),
                       [&](char* a) { return std::string_view(a).rfind(prefix, 0) == 0; });
  };
  if (!given("--benchmark_repetitions")) args.push_back(reps.data());
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  return args;
}

}  // namespace kvr::bench
