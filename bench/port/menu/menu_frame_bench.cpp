// The settings menu's cost on the game thread: one GUI frame (new frame, the menu's draw, the
// render into draw lists) with the menu open on each page, beside the same frame with the menu
// closed; headless, so no GPU work is counted. The largest page is the one with the longest frame.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "imgui.h"
#include "port/menu.h"
#include "port/settings.h"

namespace {

void start_gui() {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1920.0f, 1080.0f);
  io.DeltaTime = 1.0f / 60.0f;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  port::menu::load_fonts();
}

void gui_frame() {
  ImGui::NewFrame();
  port::menu::draw(nullptr);
  ImGui::Render();
  benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
}

void run_page(benchmark::State& state, int page) {
  port::menu::set_page(page);
  if (page >= 0 && !port::menu::is_open()) port::menu::toggle();
  if (page < 0 && port::menu::is_open()) port::menu::toggle();
  for (int i = 0; i < 5; ++i) gui_frame();  // the window's first frames size it
  for (auto _ : state) gui_frame();
  if (port::menu::is_open()) port::menu::toggle();
}

void BM_EmptyGuiFrame(benchmark::State& state) { run_page(state, -1); }
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

std::string page_benchmark(int page) { return "BM_MenuPage" + std::to_string(page); }

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  port::settings_record = port::settings::defaults();
  start_gui();
  std::vector<kvr::bench::RatioReporter::Pair> pairs;
  for (int page = 0; page < port::menu::kPageCount; ++page) {
    benchmark::RegisterBenchmark(page_benchmark(page).c_str(), [page](benchmark::State& state) { run_page(state, page); })
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(0.1);
    pairs.push_back({std::string("CPU time ratio GUI frame with the menu on ") + port::menu::kPages[page].name +
                         " / an empty GUI frame",
                     page_benchmark(page), "BM_EmptyGuiFrame"});
  }
  kvr::bench::RatioReporter reporter(pairs, kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The largest page: the one with the longest median frame.
  int largest = -1;
  double longest = 0.0;
  for (int page = 0; page < port::menu::kPageCount; ++page) {
    std::vector<double> t = reporter.seconds(page_benchmark(page));
    if (t.empty()) continue;
    std::sort(t.begin(), t.end());
    if (t[t.size() / 2] > longest) longest = t[t.size() / 2], largest = page;
  }
  if (largest >= 0) {
    const std::string what = std::string("GUI frame with the menu on its largest page (") +
                             port::menu::kPages[largest].name + ") as a share of a 30 fps frame";
    kvr::bench::print_frame_share(what.c_str(), reporter.seconds(page_benchmark(largest)));
    const std::vector<double> ratio = kvr::bench::ratios(reporter.times(page_benchmark(largest)),
                                                         reporter.times("BM_EmptyGuiFrame"));
    kvr::bench::print_spread("CPU time ratio largest page's GUI frame / an empty GUI frame", ratio, "");
  }
  kvr::bench::print_frame_share("empty GUI frame as a share of a 30 fps frame", reporter.seconds("BM_EmptyGuiFrame"));
  ImGui::DestroyContext();
  benchmark::Shutdown();
  return 0;
}
