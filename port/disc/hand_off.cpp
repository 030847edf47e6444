// The hand-off to the build of the disc's region: a child process that dies with this one, started
// again on its restart request; this process ends with the child's exit code.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "port/disc/disc_search.h"
#include "platform/exit_codes.h"
#include "platform/file.h"
#include "platform/process.h"

namespace port::disc {
namespace {

struct RegionBuild {
  const char* exe;
  const char* build_folder;
};

RegionBuild region_build(const std::string& game_id) {
  const char region = game_id.size() >= 4 ? game_id[3] : '\0';
  if (region == 'J') return {"kvr_port_jp", "build_nimbus_jp"};
  if (region == 'P') return {"kvr_port_eu", "build_nimbus_eu"};
  return {"kvr_port", "build_nimbus"};
}

// The window stays hidden while the other build runs; the prompt shows it again after a failed
// start.
void hide_game_window() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  if (windows == nullptr) return;
  for (int i = 0; i < count; ++i) SDL_HideWindow(windows[i]);
  SDL_free(windows);
}

}  // namespace

void hand_off_with(const ProcessPlaces& places, const std::string& path, const std::string& game_id,
                   std::string& text) {
  const RegionBuild build = region_build(game_id);
  std::string exe = places.exe_folder + "/" + build.exe;
  if (!platform::is_file(exe)) {
    const std::string beside = places.exe_folder + "/../" + build.build_folder + "/" + build.exe;
    if (platform::is_file(beside)) exe = beside;
  }
  const std::string described = path + "\nis " + describe_game_id(game_id);
  if (std::getenv("KVR_PORT_HANDOFF") != nullptr) {
    text = described + ", but this program is the " + own_game_id() + " build (hand-off loop).";
    return;
  }
  if (!platform::is_file(exe)) {
    text = described + ".\n\nIt needs " + build.exe + " next to this program, which is missing.";
    return;
  }
  std::fprintf(stderr, "[port] disc: %s is %.6s; handing over to %s\n", path.c_str(), game_id.c_str(), build.exe);
  std::fflush(stderr);
  hide_game_window();
  std::fflush(stdout);
  setenv("KVR_PORT_DISC", path.c_str(), 1);
  setenv("KVR_PORT_HANDOFF", "1", 1);

  platform::SpawnOptions options;
  options.exe = exe;
  options.args = places.args;
  options.die_with_parent = true;  // spawned and waited for on this thread, which outlives the child
  for (;;) {
    platform::ChildProcess child;
    std::string error;
    if (!child.spawn(options, error)) {
      text = "Could not start " + exe + ".";
      return;
    }
    const int code = child.wait();
    if (code == platform::kExitRestartRequest) {
      std::fprintf(stderr, "[port] disc: %s restarts\n", build.exe);
      setenv("KVR_PORT_RESTARTED", "1", 1);
      continue;
    }
    std::fflush(stderr);
    _exit(code);
  }
}

void hand_off_to_region_build(const std::string& path, const std::string& game_id, std::string& text) {
  hand_off_with(process_places(), path, game_id, text);
}

}  // namespace port::disc
