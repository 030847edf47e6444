// Input latency: from an SDL event in SDL's queue to the status record PADRead fills, through the
// window layer's pump, the router and the pad layer; beside SDL's own round trip of the same event
// (push, then poll). Keys and a virtual controller's button. Offscreen video; run with
//   --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// and compare the medians (the min and max aggregates are added below).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/input/gamepad.h"
#include "nimbus/input/install.h"
#include "nimbus/input/pad.h"
#include "nimbus/services.h"
#include "nimbus/window.h"
#include "platform/folders.h"

namespace {

SDL_Joystick* g_virtual = nullptr;

bool start() {
  // A folder of this run's own: runs side by side (two CI clones on one machine) must not share
  // the configuration the input layer writes. Kept in a plain array: it is removed at exit, after
  // the destructors of static objects may have run.
  static char folder[4096];
  if (folder[0] == '\0') {
    std::string made;
    std::string error;
    if (!platform::make_private_temp_dir("kvr_input_bench.", made, error)) {
      std::fprintf(stderr, "input_latency_bench: %s\n", error.c_str());
      return false;
    }
    if (made.size() >= sizeof folder) {
      std::error_code ignored;
      std::filesystem::remove(made, ignored);
      std::fprintf(stderr, "input_latency_bench: the temporary folder's path %s is too long.\n", made.c_str());
      return false;
    }
    made.copy(folder, made.size());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  nimbus::InitConfig config{};
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.configPath = folder;
  config.allowJoystickBackgroundEvents = true;
  nimbus::set_config(config);
  nimbus::input::install_services();
  if (!nimbus::window::initialize() || !nimbus::window::reserve_user_events() ||
      !nimbus::window::create_window(nimbus::Backend::Null) || !nimbus::services().gamepad_initialize()) {
    return false;
  }
  nimbus::window::show_window();
  PADInit();
  PADSetKeyboardEnabled(0, true);
  PADSetKeyButtonBinding(0, {SDL_SCANCODE_J, PAD_BUTTON_A, 0});
  SDL_VirtualJoystickDesc desc;
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.vendor_id = 0x1234;
  desc.product_id = 0x0009;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.name = "bench pad";
  const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  g_virtual = SDL_OpenJoystick(id);
  nimbus::window::poll_events();
  return g_virtual != nullptr && nimbus::gamepad::port_of_instance(static_cast<int32_t>(id)) == 0;
}

// Every benchmark starts with the key and the button released and everything drained.
void release_all() {
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_UP;
  e.key.windowID = SDL_GetWindowID(nimbus::window::get_sdl_window());
  e.key.scancode = SDL_SCANCODE_J;
  SDL_PushEvent(&e);
  SDL_SetJoystickVirtualButton(g_virtual, SDL_GAMEPAD_BUTTON_SOUTH, false);
  nimbus::window::poll_events();
}

SDL_Event key_event(bool down) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.windowID = SDL_GetWindowID(nimbus::window::get_sdl_window());
  e.key.scancode = SDL_SCANCODE_J;
  e.key.down = down;
  return e;
}

// SDL alone: the key event pushed and polled back.
void BM_SdlKeyRoundTrip(benchmark::State& state) {
  release_all();
  bool down = true;
  for (auto _ : state) {
    SDL_Event e = key_event(down);
    SDL_PushEvent(&e);
    SDL_Event out;
    while (SDL_PollEvent(&out)) {
      benchmark::DoNotOptimize(out);
    }
    down = !down;
  }
}

// The key event pushed, pumped by the window layer and read back by PADRead.
void BM_KeyToPadRead(benchmark::State& state) {
  release_all();
  bool down = true;
  std::array<PADStatusRecord, 4> status{};
  for (auto _ : state) {
    SDL_Event e = key_event(down);
    SDL_PushEvent(&e);
    nimbus::window::poll_events();
    PADRead(status.data());
    if (((status[0].button & PAD_BUTTON_A) != 0) != down) {
      state.SkipWithError("the key did not reach PADRead");
      break;
    }
    down = !down;
  }
}

// SDL alone: a virtual controller's button set and its gamepad event polled back.
void BM_SdlPadRoundTrip(benchmark::State& state) {
  release_all();
  bool down = true;
  for (auto _ : state) {
    SDL_SetJoystickVirtualButton(g_virtual, SDL_GAMEPAD_BUTTON_SOUTH, down);
    SDL_Event out;
    while (SDL_PollEvent(&out)) {
      benchmark::DoNotOptimize(out);
    }
    down = !down;
  }
}

// The virtual controller's button set, pumped by the window layer and read back by PADRead.
void BM_PadToPadRead(benchmark::State& state) {
  release_all();
  bool down = true;
  std::array<PADStatusRecord, 4> status{};
  for (auto _ : state) {
    SDL_SetJoystickVirtualButton(g_virtual, SDL_GAMEPAD_BUTTON_SOUTH, down);
    nimbus::window::poll_events();
    PADRead(status.data());
    if (((status[0].button & PAD_BUTTON_A) != 0) != down) {
      state.SkipWithError("the button did not reach PADRead");
      break;
    }
    down = !down;
  }
}

double min_of(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double max_of(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

void with_extremes(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_SdlKeyRoundTrip)->Apply(with_extremes);
BENCHMARK(BM_KeyToPadRead)->Apply(with_extremes);
BENCHMARK(BM_SdlPadRoundTrip)->Apply(with_extremes);
BENCHMARK(BM_PadToPadRead)->Apply(with_extremes);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
  if (!start()) {
    std::fprintf(stderr, "input_latency_bench: start failed: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  nimbus::gamepad::reset_for_test();
  SDL_CloseJoystick(g_virtual);
  nimbus::window::shutdown();
  return 0;
}
