// The graphics API choice and the start marker: a marker left by a process that is gone means the
// last start never finished, so this start switches to the other API and saves that.
#include "port/gfx_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "nimbus/config.h"
#include "platform/file.h"
#include "port/settings.h"

namespace port::gfx {
namespace {

// Game main thread only (start-up, the window hook, exit handlers).
std::int32_t g_chosen = -1;
std::int32_t g_fallen_from = -1;
std::string g_marker_path;
bool g_marker_enabled = true;
bool g_marker_written = false;
std::uint32_t g_presented = 0;
bool g_exit_handler_registered = false;

constexpr std::uint32_t kFramesToFinishStart = 120;

// The program a process runs, as the inode of its executable and the path it was started from.
struct Executable {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // without the kernel's " (deleted)" of a replaced file
};

Executable executable_of(const std::string& proc_folder) {
  Executable exe;
  const std::string link = proc_folder + "/exe";
  struct stat info;
  if (::stat(link.c_str(), &info) == 0) {
    exe.known = true;
    exe.device = info.st_dev;
    exe.inode = info.st_ino;
  }
  char target[4096];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length > 0) {
    exe.known = true;
    exe.path.assign(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.path.size() > kDeleted.size() && exe.path.ends_with(kDeleted)) {
      exe.path.resize(exe.path.size() - kDeleted.size());
    }
  }
  return exe;
}

// Whether the process exists, has not ended (a zombie has) and runs this program: a process id
// left in a marker may since have been given to any other process.
bool process_runs_this_program(long pid) {
  if (pid <= 0) return false;
  const std::string folder = "/proc/" + std::to_string(pid);
  FILE* file = std::fopen((folder + "/stat").c_str(), "r");
  if (file == nullptr) return false;
  char line[512];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // "pid (name) state ...": the name may hold blanks and parentheses, the state follows the last ')'.
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  if (close != nullptr && close[1] == ' ' && close[2] == 'Z') return false;
  const Executable theirs = executable_of(folder);
  // Unreadable: another user's process, which cannot be an instance started with this user's
  // settings file.
  if (!theirs.known) return false;
  const Executable mine = executable_of("/proc/self");
  const bool same_file = theirs.inode != 0 && theirs.device == mine.device && theirs.inode == mine.inode;
  return same_file || (!theirs.path.empty() && theirs.path == mine.path);
}

void delete_marker_at_exit() { remove_start_marker(); }

// Consults a marker: returns the API chosen after it.
std::int32_t consult_marker(std::int32_t chosen) {
  platform::ReadFile file;
  std::string error;
  bool missing = false;
  if (!file.open(g_marker_path, error, &missing)) {
    if (missing) return chosen;
    // No marker of ours (a FIFO would have stalled the start): left alone, and this start goes
    // unguarded rather than write through it.
    std::fprintf(stderr, "[port] gfx backend: start marker not used: %s\n", error.c_str());
    g_marker_enabled = false;
    return chosen;
  }
  char line[32] = {};
  const std::int64_t got = file.read_at(0, line, sizeof line - 1);
  file.close();
  line[got > 0 ? got : 0] = '\0';
  line[std::strcspn(line, "\n")] = '\0';
  const char* blank = std::strchr(line, ' ');
  if (blank != nullptr) {
    const long pid = std::strtol(blank + 1, nullptr, 10);
    if (pid != 0 && pid != static_cast<long>(getpid()) && process_runs_this_program(pid)) {
      // Another instance is starting or running: its marker is its own.
      g_marker_enabled = false;
      return chosen;
    }
  }
  const std::size_t name_length = blank != nullptr ? static_cast<std::size_t>(blank - line)
                                                   : std::strcspn(line, "\r\n");
  if (parse_backend(line, name_length) == chosen && fallback_api(chosen) == chosen) {
    std::fprintf(stderr,
                 "[port] gfx backend: %s did not finish starting last time (%s left behind); this build has "
                 "no other graphics API to switch to\n",
                 backend_display_name(chosen), g_marker_path.c_str());
  } else if (parse_backend(line, name_length) == chosen) {
    const std::int32_t next = fallback_api(chosen);
    std::fprintf(stderr,
                 "[port] gfx backend: %s did not finish starting last time (%s left behind); switching to %s\n",
                 backend_display_name(chosen), g_marker_path.c_str(), backend_display_name(next));
    g_fallen_from = chosen;
    chosen = next;
    settings_record.backend = next;
    settings::save();
  }
  std::remove(g_marker_path.c_str());
  return chosen;
}

}  // namespace

void choose_backend(nimbus::InitConfig& config, const std::string& settings_path) {
  std::int32_t chosen = platform_api(settings_record.backend);
  g_marker_path = settings_path + ".gpustart";
  const char* forced = std::getenv("KVR_PORT_BACKEND");
  if (forced != nullptr && forced[0] != '\0') {
    std::fprintf(stderr, "[port] gfx backend: KVR_PORT_BACKEND=%s\n", forced);
    if (const std::int32_t api = parse_backend(forced, std::strlen(forced)); api >= 0) {
      chosen = platform_api(api);
    }
  } else if (std::getenv("KVR_PORT_NULLGFX") == nullptr) {
    chosen = consult_marker(chosen);
  }
  g_chosen = chosen;
  config.desiredBackend = layer_backend(chosen);
}

void write_start_marker() {
  if (!g_marker_enabled || g_chosen < 0) return;
  std::string error;
  const int fd = platform::open_regular_file(g_marker_path, "w", error);
  if (fd < 0) return;  // this start simply goes unguarded
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%s %lu\n", backend_name(g_chosen),
                                   static_cast<unsigned long>(getpid()));
  const bool written = length > 0 && ::write(fd, text, static_cast<std::size_t>(length)) == length;
  if (::close(fd) != 0 || !written) {
    std::remove(g_marker_path.c_str());
    return;
  }
  g_marker_written = true;
  g_presented = 0;
  if (!g_exit_handler_registered) {
    g_exit_handler_registered = true;
    std::atexit(delete_marker_at_exit);
  }
}

std::string missing_gpu_text(std::uint32_t layer_in_use, bool null_asked, bool software_asked) {
  if (layer_in_use != kLayerNull || null_asked) return {};
  if (software_asked) {
    return "[port] no GPU found, and the software Vulkan driver (KVR_PORT_SOFTWARE_GPU=1) could not start either: "
           "running on the Null back end, nothing will be drawn\n";
  }
  return "[port] no GPU found: running on the Null back end, nothing will be drawn; start with "
         "KVR_PORT_SOFTWARE_GPU=1 to draw with the software Vulkan driver\n";
}

void report_backend_in_use(std::uint32_t layer_in_use) {
  const char* software = std::getenv("KVR_PORT_SOFTWARE_GPU");
  const std::string text = missing_gpu_text(layer_in_use, std::getenv("KVR_PORT_NULLGFX") != nullptr,
                                            software != nullptr && software[0] == '1');
  if (!text.empty()) std::fputs(text.c_str(), stderr);
}

void count_started_frame() {
  if (!g_marker_written) return;
  if (++g_presented >= kFramesToFinishStart) remove_start_marker();
}

void remove_start_marker() {
  if (!g_marker_written) return;
  std::remove(g_marker_path.c_str());
  g_marker_written = false;
}

std::int32_t chosen_api() { return g_chosen; }
std::int32_t fallen_back_from() { return g_fallen_from; }
const std::string& marker_path() { return g_marker_path; }
bool marker_written() { return g_marker_written; }

void reset_for_test() {
  g_chosen = g_fallen_from = -1;
  g_marker_path.clear();
  g_marker_enabled = true;
  g_marker_written = false;
  g_presented = 0;
}

}  // namespace port::gfx
