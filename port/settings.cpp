// Loading and saving port_settings.ini, and what loading starts: audio output, replay, bug-report
// recorder, controller hints, the graphics layer's record, the graphics API and window position.
#include "port/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>

#include "nimbus/config.h"
#include "nimbus/io.h"
#include "port/gfx_backend.h"
#include "port/later_subsystems.h"
#include "platform/file.h"
#include "platform/malloc_scope.h"
#include "platform/process.h"
#include "port/replay.h"

namespace port {
namespace settings {
namespace {

// Written on the game main thread only: start-up, the window hook, the restart, exit handlers.
std::string g_path;
bool g_loaded = false;
std::int32_t g_msaa_at_start = 1;
void (*g_button_layout_hook)() = nullptr;
void (*g_output_mode_hook)(std::int32_t) = nullptr;
void (*g_change_hook)() = nullptr;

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

enum class OnDisplay { kYes, kNo, kUnknown };

// Whether the rectangle touches a display. Asks SDL's video subsystem, started just for this;
// without one (no display at all) nobody can tell.
OnDisplay rect_on_a_display(int x, int y, int w, int h) {
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return OnDisplay::kUnknown;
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
  return found ? OnDisplay::kYes : OnDisplay::kNo;
}

enum class ReadResult { kRead, kMissing, kRefused };

// Reads the whole file. Only a file that does not exist counts as missing (and is created); one
// that exists but cannot be used is refused with a message, so that the defaults never replace it.
// Non-regular files are refused before any open: opening a FIFO would wait for a writer.
ReadResult read_file(const std::string& path, std::string& text) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    std::fprintf(stderr, "[port] settings: cannot read %s: %s; the defaults are used and the file is left "
                 "untouched.\n", path.c_str(), std::strerror(errno));
    return ReadResult::kRefused;
  }
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "[port] settings: %s is not a regular file; the defaults are used and it is left "
                 "untouched.\n", path.c_str());
    return ReadResult::kRefused;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
    std::fprintf(stderr,
                 "[port] settings: %s is %llu bytes, more than the %llu a settings file may have; it "
                 "is left untouched and the defaults are used.\n",
                 path.c_str(), static_cast<unsigned long long>(info.st_size),
                 static_cast<unsigned long long>(kMaxFileBytes));
    return ReadResult::kRefused;
  }
  platform::ReadFile file;
  std::string error;
  if (!file.open(path, error)) {
    // The opener's sentence names the file and goes on here.
    if (!error.empty() && error.back() == '.') error.pop_back();
    std::fprintf(stderr, "[port] settings: %s; the defaults are used and the file is left untouched.\n",
                 error.c_str());
    return ReadResult::kRefused;
  }
  // The size checked above may have changed since; the open file's own size is the bound.
  const std::uint64_t size = file.size() < kMaxFileBytes ? file.size() : kMaxFileBytes;
  text.resize(static_cast<std::size_t>(size));
  const std::int64_t got = file.read_at(0, text.data(), text.size());
  if (got < 0) {
    std::fprintf(stderr, "[port] settings: cannot read %s; the defaults are used and the file is left "
                 "untouched.\n", path.c_str());
    return ReadResult::kRefused;
  }
  text.resize(static_cast<std::size_t>(got));
  return ReadResult::kRead;
}

// Where a save writes: the path itself, or the file at the end of its chain of symbolic links
// (a link stays a link). Relative link targets count from the link's folder.
std::string write_target(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target = path;
  std::error_code error;
  for (int depth = 0; depth < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++depth) {
    const fs::path next = fs::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target.string();
}

// The system's reason at the end of an opener's sentence ("Could not open \"...\" for writing:
// Permission denied."), without the path it repeats.
std::string reason_of(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  const std::size_t colon = text.rfind(": ");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

// Writes the record to g_path through a temporary file; false with a sentence naming the file and
// the system's reason.
bool write_file(std::string& error) {
  const std::string text = format_text(settings_record);
  const std::string target = write_target(g_path);
  struct stat old_file;
  const bool keep_mode = ::stat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode);
  nimbus::io::AtomicFileWriter writer =
      nimbus::io::AtomicFileWriter::open(nimbus::io::path_from_utf8(target),
                                         nimbus::io::InitialContent::Empty);
  if (!writer.is_open()) {
    error = "cannot write " + target + ".tmp (" + reason_of(SDL_GetError()) + ")";
    return false;
  }
  if (!nimbus::io::write_exact(writer.stream, text.data(), text.size()) ||
      (keep_mode && ::chmod(writer.tempPath.c_str(), old_file.st_mode & 07777) != 0)) {
    const std::string temp = writer.tempPath;
    const std::string why = reason_of(SDL_GetError());
    writer.discard();
    error = "cannot write " + temp + " (" + why + ")";
    return false;
  }
  if (!writer.commit()) {
    error = "cannot replace " + target + " (" + reason_of(SDL_GetError()) + ")";
    return false;
  }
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
  // Not marked loaded while refused: nothing overwrites the file this run.
  g_loaded = false;
  std::string text;
  switch (read_file(path, text)) {
    case ReadResult::kRefused: return "refused";
    case ReadResult::kMissing: {
      // Written before it is announced: a folder nobody may write into gets one line, not two.
      std::string error;
      if (!replay::is_playing() && !write_file(error)) {
        std::fprintf(stderr, "[port] settings: %s; the defaults are used and not saved.\n", error.c_str());
        return "unsaved";
      }
      g_loaded = true;
      std::fprintf(stderr, "[port] settings: %s %s\n", "created", path.c_str());
      return "created";
    }
    case ReadResult::kRead: break;
  }
  apply_text(settings_record, text);
  if (settings_record.disc_refused_length != 0) {
    std::fprintf(stderr,
                 "[port] settings: the disc path in %s is %u bytes long, more than the %zu the disc setting "
                 "holds; it is not used, and the file is left untouched.\n",
                 path.c_str(), settings_record.disc_refused_length, sizeof(Settings::disc) - 1);
    return "refused";
  }
  g_loaded = true;
  std::fprintf(stderr, "[port] settings: %s %s\n", "loaded", path.c_str());
  return "loaded";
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
  if (g_output_mode_hook != nullptr) g_output_mode_hook(copy.output);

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

  config.windowPosX = -1;
  config.windowPosY = -1;
  if (s.position_set) {
    switch (rect_on_a_display(s.x, s.y, s.width, s.height)) {
      case OnDisplay::kYes:
        // A negative coordinate is left to the window hook, which moves the window at the first frame.
        if (s.x >= 0 && s.y >= 0) {
          config.windowPosX = s.x;
          config.windowPosY = s.y;
        }
        break;
      case OnDisplay::kNo: s.position_set = false; break;
      // No display to ask (a run without one): the saved position stays for the next run.
      case OnDisplay::kUnknown: break;
    }
  }

  if (g_button_layout_hook != nullptr) g_button_layout_hook();
  input::virtual_pad_setup();
  std::atexit(save);
}

void save() {
  if (!g_loaded || replay::is_playing()) return;
  // Also an exit handler, run with whatever heap the game left current (a stage's solid heap when
  // the window closes mid-stage): the text, paths and messages are host memory.
  const platform::MallocScope host_memory;
  std::string error;
  if (!write_file(error)) std::fprintf(stderr, "[port] settings: %s\n", error.c_str());
}

void set_button_layout_hook(void (*hook)()) { g_button_layout_hook = hook; }
void set_output_mode_hook(void (*hook)(std::int32_t)) { g_output_mode_hook = hook; }
void set_change_hook(void (*hook)()) { g_change_hook = hook; }

void mark_changed() {
  if (g_change_hook != nullptr) {
    g_change_hook();
  } else {
    save();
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
