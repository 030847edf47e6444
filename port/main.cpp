// Program start-up in its fixed order, the event pump that begins each graphics frame, the
// game's display-list call and the restart.
#include "port/main.h"
#include "port/move_test.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>

#include "nimbus/api.h"
#include "nimbus/texture_replacement/scan.h"
#include "port/audio/audio.h"
#include "port/build_info.h"
#include "port/console/dvd/dvd.h"
#include "port/console/gd/gd.h"
#include "port/console/os/os.h"
#include "port/console/os/os_thread.h"
#include "port/crash.h"
#include "port/disc/disc_search.h"
#include "port/gfx_backend.h"
#include "port/haptics.h"
#include "port/input.h"
#include "port/later_subsystems.h"
#include "port/menu.h"
#include "port/movie_host.h"
#include "port/padfx.h"
#include "platform/clock.h"
#include "platform/exit_codes.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "port/presentation.h"
#include "port/region.h"
#include "port/replay.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "port/speaker.h"
#include "port/window_options.h"
#include "port/window_shot.h"
#include "platform/malloc_scope.h"

namespace port {
namespace {

constexpr const char* kAppName = "Super Ruvio Solvane";

// Game main thread only.
bool g_frame_begun = false;
bool g_window_paused = false;

bool env_set(const char* name) { return std::getenv(name) != nullptr; }
bool env_non_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Automation runs headless by default: any of these switches turns audio off and the window
// off-screen, unless the run asks otherwise.
void apply_automation_defaults() {
  static constexpr const char* kAutomation[] = {
      "KVR_PORT_WARP",      "KVR_PORT_PADSCRIPT", "KVR_PORT_KEYSCRIPT", "KVR_PORT_STICKSCRIPT",
      "KVR_PORT_SHOT",      "KVR_PORT_USER_DIR",  "KVR_PORT_CACHE_DIR", "KVR_PORT_SETTINGS",
      "KVR_PORT_MP",        "KVR_PORT_MP_GHOST_PLAY", "KVR_PORT_REPLAY", "KVR_PORT_VPAD",
      "KVR_PORT_NO_PADS",   "KVR_PORT_THP_SPEED", "KVR_PORT_DEBUG_CALL", "KVR_PORT_PROFILE"};
  bool automated = false;
  for (const char* name : kAutomation) automated = automated || env_non_empty(name);
  if (!automated) return;
  if (!env_set("KVR_PORT_AUDIO")) setenv("KVR_PORT_AUDIO", "0", 1);
  if (!env_set("KVR_PORT_OFFSCREEN") && !env_set("KVR_PORT_VISIBLE")) setenv("KVR_PORT_OFFSCREEN", "1", 1);
}

// KVR_PORT_CACHE_DIR / KVR_PORT_USER_DIR: created and handed to the layer when non-empty.
const char* folder_from_environment(const char* name) {
  const char* folder = std::getenv(name);
  if (folder == nullptr || folder[0] == '\0') return nullptr;
  std::string error;
  if (!platform::make_dirs(folder, error)) {
    std::fprintf(stderr, "[port] %s: cannot create %s: %s\n", name, folder, error.c_str());
  }
  return folder;
}

// KVR_PORT_TEXTURE_PACKS: a folder of replacement textures, scanned once the layer is up (the scan
// needs its cache folder, which holds the dump folder it skips).
void load_texture_packs() {
  const char* folder = std::getenv("KVR_PORT_TEXTURE_PACKS");
  if (folder == nullptr || folder[0] == '\0') return;
  try {
    const auto handles = nimbus::texture_replacement::load_registrations(std::filesystem::path(folder), 0);
    std::fprintf(stderr, "[port] KVR_PORT_TEXTURE_PACKS: %zu replacement texture(s) from %s\n", handles.size(), folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[port] KVR_PORT_TEXTURE_PACKS: cannot scan %s: %s\n", folder, e.what());
  }
}

bool graphics_self_test_chosen() {
  const char* gxtest = std::getenv("KVR_PORT_GXTEST");
  return gxtest != nullptr && gxtest[0] != '\0' && gxtest[0] != '0';
}
bool card_self_test_chosen() {
  const char* cardtest = std::getenv("KVR_PORT_CARDTEST");
  return cardtest != nullptr && cardtest[0] == '1';
}

[[noreturn]] void exit_window_closed() {
  std::fprintf(stderr, "[port] window closed, exiting\n");
  exit_in_order(window_closed_exit_code());
}

// A self-test whose subsystem does not exist yet: says so and counts as one failure.
int self_test_not_built(const char* tag, const char* name) {
  std::fprintf(stderr, "[%s] the %s is not built yet; nothing was tested\n", tag, name);
  return 1;
}

GameMain g_card_self_test = nullptr;
GameMain g_graphics_self_test = nullptr;

const char* region_disc_name() {
  switch (build_region()) {
    case Region::Europe: return "European";
    case Region::Japan: return "Japanese";
    case Region::US: break;
  }
  return "US";
}

void print_usage() {
  std::printf(
      "Usage: %s [DISC]\n"
      "Runs Super Ruvio Solvane from your own copy of the %s disc.\n"
      "\n"
      "DISC is a disc image (.iso, .tck, .kxm, .ciso, .tvd or .kxz) or an extracted disc\n"
      "folder. Without it the game takes KVR_PORT_DISC, the disc setting of\n"
      "port_settings.ini or a disc next to the program, and asks for one when there is none.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "\n"
      "The settings are in port_settings.ini next to the program (KVR_PORT_SETTINGS names\n"
      "another file). Without a GPU, set KVR_PORT_SOFTWARE_GPU=1 to draw with the software\n"
      "Vulkan driver. Exit codes and debug switches: docs/exit-codes.md, docs/switches.md.\n",
      program_name(), region_disc_name());
}

// The software Vulkan driver the set-up installs privately: KVR_PORT_SOFTWARE_GPU=1 uses it unless
// the environment names a Vulkan driver already. The loader reads the driver list, and the dynamic
// linker the library path, only from the environment the process started with: so this start
// executes the program again with both set.
void use_private_software_vulkan(char** argv) {
#if defined(KVR_MESA_ICD) && defined(KVR_MESA_LIBDIR)
  const char* software = std::getenv("KVR_PORT_SOFTWARE_GPU");
  if (software == nullptr || software[0] != '1') return;
  if (std::getenv("VK_DRIVER_FILES") != nullptr || std::getenv("VK_ICD_FILENAMES") != nullptr) return;
  if (access(KVR_MESA_ICD, R_OK) != 0) return;
  std::string library_path = KVR_MESA_LIBDIR;
  if (const char* old = std::getenv("LD_LIBRARY_PATH"); old != nullptr && old[0] != '\0') {
    library_path += ":";
    library_path += old;
  }
  setenv("VK_DRIVER_FILES", KVR_MESA_ICD, 1);
  setenv("VK_ICD_FILENAMES", KVR_MESA_ICD, 1);
  setenv("LD_LIBRARY_PATH", library_path.c_str(), 1);
  std::fprintf(stderr, "[port] KVR_PORT_SOFTWARE_GPU: using the software Vulkan driver %s\n", KVR_MESA_ICD);
  std::fflush(stderr);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "[port] KVR_PORT_SOFTWARE_GPU: cannot start again with it: %s\n", std::strerror(errno));
#else
  (void)argv;
#endif
}

bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace

[[noreturn]] void exit_in_order(int code) {
  // The exit may come in the middle of a game frame, a stage's heap current (the window closed
  // with no picture for a while): what the exit handlers give back of the engine's heaps waits for
  // the end of this scope, which never comes, instead of being refused aloud by that heap.
  const platform::MallocScope host_memory;
  std::fflush(stdout);
  padfx::shutdown();
  audio::stop_output();
  nimbus_api_shutdown();
  // exit, not _exit: the exit handlers save the settings and remove the start marker.
  std::exit(platform::host_exit_code(static_cast<std::uint32_t>(code)));
}

int handle_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      print_usage();
      return platform::kExitOk;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", program_name(), program_version());
      return platform::kExitOk;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "%s: unknown option '%s'\nTry '%s --help' for more information.\n", program_name(),
                   arg.c_str(), program_name());
      return kExitUsage;
    }
  }
  return -1;
}

bool check_display() {
  // The Null back end presents nothing: without a display it runs on SDL's off-screen video.
  if (env_set("KVR_PORT_NULLGFX") && !display_named() && std::getenv("SDL_VIDEO_DRIVER") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  }
  // Without either variable no video driver can work, and probing them only adds their noise.
  const bool named = display_named() || SDL_GetHint(SDL_HINT_VIDEO_DRIVER) != nullptr;
  if (!named || !SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    std::fprintf(stderr,
                 "%s: no display to open the game window on (%s); run it in a desktop session, or under "
                 "xvfb-run\n",
                 program_name(), named ? SDL_GetError() : "neither DISPLAY nor WAYLAND_DISPLAY is set");
    return false;
  }
  // The video stays up until the layer holds its own: closing the only connection to an X server
  // (xvfb-run) makes it reset, and a window opened during the reset fails.
  return true;
}

bool apply_environment_to_config(nimbus::InitConfig& config) {
  if (const char* folder = folder_from_environment("KVR_PORT_CACHE_DIR")) config.cachePath = folder;
  if (const char* folder = folder_from_environment("KVR_PORT_USER_DIR")) config.configPath = folder;
  // Texture dumps and replacement packs are opt-in: by default no folder is read and nothing dumped.
  if (const char* dump = std::getenv("KVR_PORT_TEXTURE_DUMP"); dump != nullptr && std::strcmp(dump, "1") == 0) {
    config.dumpTextures = true;
  }
  apply_automation_defaults();
  const bool null_gfx = env_set("KVR_PORT_NULLGFX");
  if (null_gfx) {
    config.desiredBackend = gfx::kLayerNull;
  }
  if (null_gfx || env_set("KVR_PORT_OFFSCREEN")) {
    config.windowPosX = config.windowPosY = kOffscreenPosition;
    SDL_SetHint(SDL_HINT_WINDOW_ACTIVATE_WHEN_SHOWN, "0");
  }
  return null_gfx;
}

void check_null_backend_selected(std::uint32_t backend) {
  if (backend == gfx::kLayerNull) return;
  std::fprintf(stderr, "[port] KVR_PORT_NULLGFX: Nimbus did not select the Null backend (got %d); exiting\n",
               static_cast<int>(backend));
  std::fflush(stderr);
  std::exit(platform::host_exit_code(platform::kExitNullBackend));
}

void check_start_headroom(bool null_gfx) {
  // What the graphics layer's start maps beyond what the process holds before it (measured on the
  // Null back end and on the software Vulkan driver, with some margin; see docs/host-layer.md).
  // A driver that finds no memory there crashes inside itself, so a shortfall is found first.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t needed = null_gfx ? kNullStartHeadroomMiB * kMiB : kGpuStartHeadroomMiB * kMiB;
  if (platform::address_space_available(needed)) return;
  char what[256];
  std::snprintf(what, sizeof what,
                "the address-space limit (ulimit -v %llu KiB) leaves less than the %zu MiB the graphics layer's "
                "start needs%s",
                static_cast<unsigned long long>(platform::address_space_limit() / 1024), needed / kMiB,
                null_gfx ? " on the Null back end" : "");
  platform::exit_out_of_memory(what);
}

bool frame_begun() { return g_frame_begun; }

void end_begun_frame() {
  if (!g_frame_begun) return;
  // The graphics layer keeps what it allocates here and may release it on its own threads.
  platform::MallocScope scope;
  close_window_screenshots();
  nimbus_api_end_frame();
  g_frame_begun = false;
}

void pump_and_begin_frame() {
  platform::MallocScope scope;
  for (;;) {
    for (const nimbus::Event* event = nimbus_api_update(); event->type != nimbus::EventType::End; ++event) {
      if (event->type == nimbus::EventType::Quit) exit_window_closed();
      if (event->type == nimbus::EventType::Paused) g_window_paused = true;
      if (event->type == nimbus::EventType::Resumed) g_window_paused = false;
    }
    if (restart_scheduled()) restart_game();
    if (!g_window_paused && nimbus_api_begin_frame()) break;
    platform::sleep_ns(5'000'000);
  }
  g_frame_begun = true;
}

void gd_init_list_watched(GDListObject* list, void* buffer, std::uint32_t size) {
  GDInitListObject(list, buffer, size);
  crash::watch_covers(reinterpret_cast<std::uintptr_t>(buffer), size);
}

void call_display_list(const void* data, std::uint32_t length) {
  OSPreemptionCheck();
  platform::MallocScope scope;
  static const bool no_draw = env_set("KVR_PORT_NODRAW");
  static const bool gx_sync = env_set("KVR_PORT_GXSYNC");
  if (no_draw) return;
  if (!gx_sync) return gx::run_display_list(data, length);
  // One list at a time, so that a fatal error of the layer names the list that caused it.
  gx::flush_and_wait();
  set_display_list_in_progress(data, length);
  gx::run_display_list(data, length);
  gx::flush_and_wait();
  set_display_list_in_progress(nullptr, 0);
}

void restart_game() {
  std::fprintf(stderr, "[port] restarting (settings menu)\n");
  settings::save();
  std::fflush(stderr);
  std::fflush(stdout);
  padfx::shutdown();
  audio::stop_output();
  nimbus_api_shutdown();
  // The restarted process may keep this process id: a marker left here would read as a start
  // that never finished and switch the graphics API.
  gfx::remove_start_marker();
  restart_process();
}

int stand_in_game_main() {
  long retraces = 300;
  long result = 0;
  if (const char* text = std::getenv("KVR_PORT_STANDIN_MAIN"); text != nullptr && text[0] != '\0') {
    char* end = nullptr;
    retraces = std::strtol(text, &end, 10);
    if (*end == ':') result = std::strtol(end + 1, nullptr, 10);
  }
  // The game's first act is to set up the disc: without game data this asks for it (or hands a
  // disc of another region over to its build) before any frame of the game runs.
  DVDBuildEntryTable();
  std::fprintf(stderr, "[port] stand-in game main: waiting %ld retraces, then returning %ld\n", retraces, result);
  // Play begins with the first frame the stand-in waits for.
  note_play_began(frame_count() + 1);
  for (long i = 0; i < retraces; ++i) VIAwaitRetrace();
  return static_cast<int>(result);
}

void set_card_self_test(GameMain card_test) { g_card_self_test = card_test; }

int window_closed_exit_code() {
  if (graphics_self_test_chosen() || card_self_test_chosen()) {
    std::fprintf(stderr, "[port] the self-test did not finish\n");
    return 1;
  }
  return platform::kExitOk;
}
void set_graphics_self_test(GameMain gx_test) { g_graphics_self_test = gx_test; }

int main(int argc, char** argv, GameMain game_main) {
  platform::limit_malloc_arenas();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (const int code = handle_options(argc, argv); code >= 0) return code;
  use_private_software_vulkan(argv);
  // First: a start that cannot open a window writes nothing (settings, user folders, replay).
  if (!check_display()) return kExitNoDisplay;
  remember_command_line(argc, argv);

  nimbus::InitConfig config{};
  config.appName = kAppName;
  config.logHandler = nimbus_log_callback;
  config.logLevel = 1;
  config.windowWidth = 1280;
  config.windowHeight = 960;

  settings::set_button_layout_hook(&input::apply_button_layout);
  settings::set_output_mode_hook(&audio::set_output_mode);
  settings::set_change_hook(&window::note_settings_change);
  move_test::set_exit_handler(&exit_in_order);
  replay::set_disc_identity_source(&disc::identity_text);
  settings::load(config);
  OSSetPalSettings(pal60_mode(), pal_language());
  // Before any window exists: a disc of another region is handed over to its build here.
  disc::early_data_folder();

  const bool null_gfx = apply_environment_to_config(config);
  // The layer's record has no fields for the two memory sizes of the console layer; nothing to set.
  // Before the start marker: a run refused for want of memory did not try the graphics API.
  check_start_headroom(null_gfx);
  if (!null_gfx) gfx::write_start_marker();

  const nimbus::InitResult result = nimbus_api_initialize(&config);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);  // check_display's hold; the layer keeps its own
  if (null_gfx) check_null_backend_selected(result.backend);
  gfx::report_backend_in_use(result.backend);
  load_texture_packs();
  if (!null_gfx) menu::load_fonts();
  nimbus_api_set_window_title(kAppName);
  nimbus_api_set_present_callbacks(present_pacing_callback, present_stats_callback);
  std::fprintf(stderr, "[port] Nimbus initialised (backend %d, %ux%u)\n", static_cast<int>(result.backend),
               result.windowSize.width, result.windowSize.height);

  OSStartup();
  register_retrace_interrupt();
  install_movie_host();
  haptics::init();
  padfx::init();
  speaker::init();
  pump_and_begin_frame();

  int code = 0;
  if (graphics_self_test_chosen()) {
    code = g_graphics_self_test != nullptr ? g_graphics_self_test()
                                           : self_test_not_built("gxtest", "graphics self-test");
  } else if (card_self_test_chosen()) {
    code = g_card_self_test != nullptr ? g_card_self_test()
                                       : self_test_not_built("cardtest", "memory-card self-test");
  } else {
    std::fprintf(stderr, "[port] entering game main()\n");
    std::fflush(stderr);
    // The stand-in serves the tests of start-up; the game's main ends the process itself.
    const char* stand_in = std::getenv("KVR_PORT_STANDIN_MAIN");
    code = stand_in != nullptr || game_main == nullptr ? stand_in_game_main() : game_main();
  }
  std::fprintf(stderr, "[port] game main() returned %d\n", code);

  end_begun_frame();
  padfx::shutdown();
  audio::stop_output();
  nimbus_api_shutdown();
  return platform::host_exit_code(static_cast<std::uint32_t>(code));
}

}  // namespace port
