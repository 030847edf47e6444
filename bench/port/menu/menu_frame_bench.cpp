// The settings menu's cost on the game thread: one GUI frame (new frame, the menu's draw, the
// render into draw lists) with the menu open on a page, beside the same frame with the menu
// closed; headless, so no GPU work is counted. Pages: Gameplay (five sections, 17 rows) and
// Keyboard & Mouse (the longest page, 21 key bindings).
#include <cstdio>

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
void BM_GameplayPageFrame(benchmark::State& state) { run_page(state, 5); }
void BM_KeyboardMousePageFrame(benchmark::State& state) { run_page(state, 3); }

BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_GameplayPageFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_KeyboardMousePageFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  port::settings_record = port::settings::defaults();
  start_gui();
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio GUI frame with the menu on Gameplay / an empty GUI frame", "BM_GameplayPageFrame",
        "BM_EmptyGuiFrame"},
       {"CPU time ratio GUI frame with the menu on Keyboard & Mouse / an empty GUI frame", "BM_KeyboardMousePageFrame",
        "BM_EmptyGuiFrame"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("GUI frame with the menu on Gameplay as a share of a 30 fps frame",
                                reporter.seconds("BM_GameplayPageFrame"));
  kvr::bench::print_frame_share("GUI frame with the menu on Keyboard & Mouse as a share of a 30 fps frame",
                                reporter.seconds("BM_KeyboardMousePageFrame"));
  kvr::bench::print_frame_share("empty GUI frame as a share of a 30 fps frame", reporter.seconds("BM_EmptyGuiFrame"));
  ImGui::DestroyContext();
  benchmark::Shutdown();
  return 0;
}
