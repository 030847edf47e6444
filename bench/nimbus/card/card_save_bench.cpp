// A full save (create, write 8 blocks, close, each change committed) on both card back ends, beside
// the same bytes written once with the atomic writer alone. Repetitions are interleaved; each
// back end's time is divided by the writer's time of the same repetition, and the ratios are
// printed as min / median / max.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "nimbus/card/card_kxi_folder.h"
#include "nimbus/card/card_raw_file.h"
#include "nimbus/io.h"
#include "platform/folders.h"
#include "tools/fixtures/card/card_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace nimbus::card;

constexpr int kRepetitions = 9;
// Both card saves and the lone writer use this size, so their times differ by back end and not by
// amount of data.
constexpr uint32_t kSaveBytes = 8 * kBlockSize;

// The static's initialiser runs on the first call only, so every later call returns the same
// private directory. Keeping both cards and the writer's file under it puts them on one file
// system. If it cannot be made, the process exits with 1, as no benchmark could run.
const fs::path& folder() {
  static const fs::path path = [] {
    std::string made;
    std::string error;
    if (!platform::make_private_temp_dir("kvr_card_bench", made, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return fs::path(made);
  }();
  return path;
}

const fixtures::card::Bytes& save_data() {
  static const fixtures::card::Bytes data = fixtures::card::pattern(kSaveBytes, 5);
  return data;
}

// Expects a card that is already open and formatted. Each iteration times two commits, one after
// the create and one after the write. A failure in either step marks the run as skipped and
// returns at once.
void full_save(benchmark::State& state, ICard& card) {
  for (auto _ : state) {
    FileHandle h;
    if (card.create_file("save", kSaveBytes, h) != 0 || card.commit() != 0) {
      state.SkipWithError("create failed");
      return;
    }
    card.seek(h, 0, 0);
    if (card.write(h, save_data().data(), kSaveBytes) != 0 || card.commit() != 0) {
      state.SkipWithError("write failed");
      return;
    }
    card.close_file(h);
    // The clean-up is kept off the clock. It deletes "save" so that the next iteration creates it
    // anew instead of meeting the old one, and so that saves do not pile up on the card.
    state.PauseTiming();
    card.delete_by_name("save");
    card.commit();
    state.ResumeTiming();
  }
}

void BM_KxiFolderSave(benchmark::State& state) {
  CardKxiFolder card;
  card.set_identity("ABCE", "7Q");
  card.open(folder() / "Card A");
  card.format(0, kDefaultMegabits, 0);
  full_save(state, card);
  card.close();
}

void BM_RawImageSave(benchmark::State& state) {
  CardRawFile card;
  card.set_identity("ABCE", "7Q");
  card.open(folder() / "card.raw");
  if (card.format(0, kDefaultMegabits, 0) != 0) {
    state.SkipWithError("format failed");
    return;
  }
  full_save(state, card);
}

void BM_AtomicWriterAlone(benchmark::State& state) {
  const fs::path path = folder() / "alone.kxi";
  // The buffer is filled before the loop, so only the write is timed. Its first 64 bytes stay
  // zero, which makes the file 64 bytes longer than the save data.
  std::vector<uint8_t> file(64 + kSaveBytes);
  std::memcpy(file.data() + 64, save_data().data(), kSaveBytes);
  for (auto _ : state) {
    if (!nimbus::io::write_file_atomic(path, file)) {
      state.SkipWithError("write failed");
      return;
    }
  }
}

BENCHMARK(BM_KxiFolderSave)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_RawImageSave)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_AtomicWriterAlone)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  // Interleave the repetitions of the three benchmarks unless asked otherwise.
  if (!kvr::bench::initialize(argc, argv, nullptr)) return 1;
  nimbus::config().logLevel = 3;
  kvr::bench::RatioReporter reporter;  // ms per save
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  // Runs after the last benchmark, since all of them work inside this directory. With the error
  // code passed, a failed removal does not throw and the results are still printed.
  fs::remove_all(folder(), ec);

  using kvr::bench::print_spread;
  using kvr::bench::ratios;
  const auto find = [&](const char* name) { return reporter.times(name); };
  const std::vector<double> alone = find("BM_AtomicWriterAlone");
  std::printf("\n%zu interleaved repetitions of a %u-byte save\n", alone.size(), kSaveBytes);
  print_spread("atomic writer alone", alone, " ms");
  print_spread("KXI folder save", find("BM_KxiFolderSave"), " ms");
  print_spread("raw image save", find("BM_RawImageSave"), " ms");
  // A ratio of 3 means that a save took three times as long as the lone write, for example 6 ms
  // against 2 ms.
  print_spread("time ratio KXI folder save / atomic writer", ratios(find("BM_KxiFolderSave"), alone), "");
  print_spread("time ratio raw image save / atomic writer", ratios(find("BM_RawImageSave"), alone), "");
  return 0;
}
