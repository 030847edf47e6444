// Loading and saving port_settings.ini, and what loading starts: audio output, replay, bug-report
// recorder, controller hints, the graphics layer's record, the graphics API and window position.
#include "port/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>

#include "nimbus/config.h"
#include "nimbus/io.h"
#include "port/gfx_backend.h"
#include "port/audio/audio.h"
#include "port/later_subsystems.h"
#include "port/platform/file.h"
#include "port/platform/process.h"
#include "port/replay.h"

namespace port {
namespace settings {
namespace {

// Written on the game main thread only: start-up, the window hook, the restart, exit handlers.
std::string g_path;
bool g_loaded = false;
std::int32_t g_msaa_at_start = 1;

// A settings file is a few kilobytes; anything this large is not one, and is left untouched.
constexpr std::uint64_t kMaxFileBytes = 1u << 20;

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

void set_controller_hints(const char* allowed) {
  for (const char* hint : {SDL_HINT_JOYSTICK_HIDAPI, SDL_HINT_JOYSTICK_RAWINPUT, SDL_HINT_JOYSTICK_WGI,
                           SDL_HINT_JOYSTICK_DIRECTINPUT, SDL_HINT_XINPUT_ENABLED, SDL_HINT_JOYSTICK_GAMEINPUT}) {
    SDL_SetHint(hint, "0");
  }
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, allowed);
}

// Whether the rectangle touches a display. Asks SDL's video subsystem, started just for this.
bool rect_on_a_display(int x, int y, int w, int h) {
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
  bool found = false;
  int count = 0;
  if (SDL_DisplayID* displays = SDL_GetDisplays(&count); displays != nullptr) {
    const SDL_Rect window{x, y, w, h};
    for (int i = 0; i < count && !found; ++i) {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(displays[i], &bounds)) {
        found = window.x <= bounds.x + bounds.w && bounds.x <= window.x + window.w &&
                window.y <= bounds.y + bounds.h && bounds.y <= window.y + window.h;
      }
    }
    SDL_free(displays);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return found;
}

// Reads the whole file; false when it cannot be opened (a folder cannot). A file too large to be
// a settings file is refused with a message.
bool read_file(const std::string& path, std::string& text, bool& refused) {
  refused = false;
  platform::ReadFile file;
  std::string error;
  if (!file.open(path, error)) return false;
  if (file.size() > kMaxFileBytes) {
    std::fprintf(stderr,
                 "[port] settings: %s is %llu bytes, more than the %llu a settings file may have; it "
                 "is left untouched and the defaults are used.\n",
                 path.c_str(), static_cast<unsigned long long>(file.size()),
                 static_cast<unsigned long long>(kMaxFileBytes));
    refused = true;
    return true;
  }
  text.resize(static_cast<std::size_t>(file.size()));
  const std::int64_t got = file.read_at(0, text.data(), text.size());
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return true;
}

}  // namespace

std::string path_from_environment() {
  if (const char* path = std::getenv("KVR_PORT_SETTINGS"); path != nullptr && path[0] != '\0') return path;
  const std::string folder = platform::executable_dir();
  return (folder.empty() ? std::string(".") : folder) + "/port_settings.ini";
}

const char* load_file_only(const std::string& path) {
  settings_record = defaults();
  g_path = path;
  std::string text;
  bool refused = false;
  if (read_file(path, text, refused)) {
    if (refused) {
      // Not marked loaded: nothing overwrites the file this run.
      g_loaded = false;
      return "refused";
    }
    apply_text(settings_record, text);
    g_loaded = true;
    std::fprintf(stderr, "[port] settings: %s %s\n", "loaded", path.c_str());
    return "loaded";
  }
  g_loaded = true;
  std::fprintf(stderr, "[port] settings: %s %s\n", "created", path.c_str());
  save();
  return "created";
}

void load(nimbus::InitConfig& config) {
  Settings& s = settings_record;
  load_file_only(path_from_environment());
  if (env_set("KVR_PORT_FRAMESTATS")) s.frame_stats = true;

  // The environment's output mode applies to this run only; the saved setting stays.
  Settings copy = s;
  if (const char* output = std::getenv("KVR_PORT_AUDIO_OUTPUT"); output != nullptr) {
    apply_key(copy, "audio", "output", output);
  }
  audio::set_output_mode(copy.output);

  replay::start(config);
  bugreport::start();

  if (const char* no_pads = std::getenv("KVR_PORT_NO_PADS");
      no_pads != nullptr && no_pads[0] != '\0' && std::string(no_pads) != "0") {
    set_controller_hints("0x0000/0x0000");
    std::fprintf(stderr, "[port] input: KVR_PORT_NO_PADS: physical controllers ignored\n");
  }
  std::uint16_t vendor = 0, product = 0;
  const char* pad_name = nullptr;
  if (padfx::virtual_pad_kind(vendor, product, pad_name)) {
    char allowed[32];
    std::snprintf(allowed, sizeof allowed, "0x%04x/0x%04x", vendor, product);
    set_controller_hints(allowed);
    std::fprintf(stderr, "[port] input: KVR_PORT_VPAD: physical controllers ignored, virtual %s only\n",
                 pad_name);
  }

  config.windowWidth = static_cast<std::uint32_t>(s.width);
  config.windowHeight = static_cast<std::uint32_t>(s.height);
  config.startFullscreen = s.fullscreen;
  config.allowJoystickBackgroundEvents = s.background_input;
  config.msaa = static_cast<std::uint32_t>(s.msaa);
  config.vsync = s.vsync;
  g_msaa_at_start = s.msaa;

  gfx::choose_backend(config, g_path);

  if (s.position_set) {
    if (rect_on_a_display(s.x, s.y, s.width, s.height)) {
      // A negative coordinate is left to the window hook, which moves the window at the first frame.
      if (s.x >= 0 && s.y >= 0) {
        config.windowPosX = s.x;
        config.windowPosY = s.y;
      }
    } else {
      s.position_set = false;
    }
  }
  if (!s.position_set) {
    config.windowPosX = -1;
    config.windowPosY = -1;
  }

  input::virtual_pad_setup();
  std::atexit(save);
}

void save() {
  if (!g_loaded || replay::is_playing()) return;
  const std::string text = format_text(settings_record);
  nimbus::io::AtomicFileWriter writer =
      nimbus::io::AtomicFileWriter::open(nimbus::io::path_from_utf8(g_path.data(), g_path.size()),
                                         nimbus::io::InitialContent::Empty);
  if (!writer.is_open()) {
    std::fprintf(stderr, "[port] settings: cannot write %s.tmp\n", g_path.c_str());
    return;
  }
  if (!nimbus::io::write_exact(writer.stream, text.data(), text.size())) {
    const std::string temp = writer.tempPath;
    writer.discard();
    std::fprintf(stderr, "[port] settings: cannot write %s\n", temp.c_str());
    return;
  }
  if (!writer.commit()) {
    std::fprintf(stderr, "[port] settings: cannot replace %s\n", g_path.c_str());
  }
}

const std::string& path() { return g_path; }
bool loaded() { return g_loaded; }
std::int32_t msaa_at_start() { return g_msaa_at_start; }

void reset_for_test() {
  g_loaded = false;
  g_path.clear();
  settings_record = defaults();
}

}  // namespace settings

namespace speaker {
bool enabled() { return settings_record.controller_speaker != 0; }
}  // namespace speaker

}  // namespace port
