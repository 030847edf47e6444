// Behaviour mapping per build, PAL settings in effect, the European video format and the restart.
#include "port/region.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "port/later_subsystems.h"
#include "platform/exit_codes.h"
#include "platform/process.h"
#include "port/retrace.h"
#include "port/settings.h"

namespace port {
namespace {

// Each fixed at its first query; read and written on the game main thread or by one emulated
// thread at a time.
std::int32_t g_behaviour = -1;
std::int32_t g_pal60 = -1;
std::int32_t g_language = -1;
std::int32_t g_video_format = -1;
bool g_restart_requested = false;

std::vector<std::string> g_command_line;

constexpr std::int32_t kPalPeriodNs = 20'000'000;

const char* behaviour_name(std::int32_t behaviour) {
  return behaviour == kBehaviourUS ? "US" : behaviour == kBehaviourJapan ? "Japan" : "Europe";
}

// The setting (or its KVR_PORT_BEHAVIOUR override) and where it came from.
std::int32_t setting_in_effect(std::int32_t setting, const char*& source) {
  source = "settings";
  if (const char* text = std::getenv("KVR_PORT_BEHAVIOUR"); text != nullptr) {
    source = "KVR_PORT_BEHAVIOUR";
    return parse_behaviour_name(text);
  }
  return setting;
}

std::int32_t env_int_or(const char* name, std::int32_t fallback) {
  const char* text = std::getenv(name);
  // No number keeps the fallback; one past 32 bits stays out of every range (never its low bits).
  return text != nullptr ? settings::parse_int_clamped(text, fallback, INT32_MIN, INT32_MAX) : fallback;
}

void set_video_format(std::int32_t format) {
  g_video_format = format;
  set_retrace_period(format == 1 ? kPalPeriodNs : kNtscRetracePeriodNs);
  std::fprintf(stderr, "[port] video: %s\n", format == 1 ? "PAL 50 Hz" : "PAL 60 Hz (EURGB60)");
}

}  // namespace

std::int32_t parse_behaviour_name(const char* text) {
  if (strcasecmp(text, "us") == 0) return 1;
  if (strcasecmp(text, "jp") == 0 || strcasecmp(text, "japan") == 0) return 2;
  if (strcasecmp(text, "eu") == 0 || strcasecmp(text, "europe") == 0 || strcasecmp(text, "pal") == 0) {
    return 3;
  }
  return 0;
}

std::int32_t behaviour_for(Region build, std::int32_t setting) {
  switch (setting) {
    case 1: return kBehaviourUS;
    case 2: return kBehaviourJapan;
    case 3: return kBehaviourEurope;
    default: return static_cast<std::int32_t>(build);  // the build's own region
  }
}

std::int32_t behaviour_for_setting(std::int32_t setting) {
  const char* source = nullptr;
  return behaviour_for(build_region(), setting_in_effect(setting, source));
}

std::int32_t game_behaviour() {
  if (g_behaviour >= 0) return g_behaviour;
  const char* source = nullptr;
  const std::int32_t s = setting_in_effect(settings_record.behaviour, source);
  g_behaviour = behaviour_for(build_region(), s);
  std::fprintf(stderr, "[port] game behaviour: %s (%s; disc build %s)\n", behaviour_name(g_behaviour),
               s == 0 ? "match disc" : source,
               behaviour_name(static_cast<std::int32_t>(build_region())));
  return g_behaviour;
}

std::int32_t pal60_mode() {
  if (g_pal60 < 0) {
    const std::int32_t mode = env_int_or("KVR_PORT_PAL60", settings_record.pal_video);
    g_pal60 = mode >= 0 && mode <= 2 ? mode : 1;
  }
  return g_pal60;
}

std::int32_t pal_language() {
  if (g_language < 0) {
    const std::int32_t language = env_int_or("KVR_PORT_PAL_LANGUAGE", settings_record.pal_language);
    g_language = language >= 0 && language <= 4 ? language : 0;
  }
  return g_language;
}

std::int32_t video_mode() {
  if (build_region() != Region::Europe) return 0;
  if (g_video_format < 0) set_video_format(1);
  return g_video_format;
}

std::int32_t digital_cable_status() {
  return build_region() != Region::Europe && std::getenv("KVR_PORT_PROGRESSIVE") != nullptr ? 1 : 0;
}

void set_video_mode(std::int32_t tv_mode) {
  if (build_region() != Region::Europe) return;
  // Bits 0, 1 and 4 cleared leave 4 exactly for the PAL modes 4..7 and the EURGB60 modes 20..23.
  if ((tv_mode & ~0x13) != 4) return;
  const std::int32_t format = tv_mode >> 2;
  if (format != g_video_format) set_video_format(format);
}

bool pal60_setting_pending() {
  return (std::getenv("KVR_PORT_PAL60") == nullptr && settings_record.pal_video != pal60_mode()) ||
         (std::getenv("KVR_PORT_PAL_LANGUAGE") == nullptr && settings_record.pal_language != pal_language());
}

void restart_needed() { g_restart_requested = true; }

bool restart_scheduled() {
  // "<frame>[:<behaviour>]"; a text without a frame number schedules nothing (it would otherwise
  // read as frame 0 and restart at once).
  struct Schedule {
    bool due = false;
    unsigned long frame = 0;
    const char* behaviour = nullptr;
  };
  static const Schedule schedule = [] {
    Schedule s;
    const char* text = std::getenv("KVR_PORT_RESTARTED") == nullptr ? std::getenv("KVR_PORT_RESTART_AT") : nullptr;
    if (text == nullptr) return s;
    char* end = nullptr;
    const long frame = std::strtol(text, &end, 10);
    if (end == text) {
      std::fprintf(stderr, "[port] KVR_PORT_RESTART_AT=%s has no frame number; no restart is scheduled\n", text);
      return s;
    }
    s.due = true;
    s.frame = static_cast<unsigned long>(frame < 0 ? 0 : frame);
    if (*end == ':') s.behaviour = end + 1;
    return s;
  }();
  if (!schedule.due || g_restart_requested) return g_restart_requested;
  if (frame_count() < schedule.frame) return g_restart_requested;
  if (schedule.behaviour != nullptr) settings_record.behaviour = parse_behaviour_name(schedule.behaviour);
  g_restart_requested = true;
  return true;
}

void remember_command_line(int argc, char** argv) {
  g_command_line.assign(argv, argv + argc);
}

void restart_process() {
  setenv("KVR_PORT_RESTARTED", "1", 1);
  bugreport::release_streams();
  if (std::getenv("KVR_PORT_HANDOFF") != nullptr) {
    // Started by the other regional build, which waits and starts this one again.
    _exit(platform::host_exit_code(platform::kCodeRestartRequest));
  }
  const std::string exe = platform::executable_path();
  std::vector<char*> argv;
  for (std::string& arg : g_command_line) argv.push_back(arg.data());
  if (argv.empty()) argv.push_back(const_cast<char*>(exe.c_str()));
  argv.push_back(nullptr);
  // Same process id, same standard streams and environment: whoever waits for this process waits
  // for the restarted game.
  execv(exe.c_str(), argv.data());
  std::fprintf(stderr, "[port] restart: could not start the game again (error %lu)\n",
               static_cast<unsigned long>(errno));
  std::fflush(stderr);
  _exit(platform::host_exit_code(platform::kExitOk));
}

void reset_region_for_test() {
  g_behaviour = g_pal60 = g_language = g_video_format = -1;
  g_restart_requested = false;
}

}  // namespace port
