// XDG base directories and private temporary folders on Linux.
#include "platform/folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/error_text.h"

namespace platform {

namespace {

constexpr const char* kProgramFolder = "kvr_port";

std::string home_dir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  // getpwuid_r: other threads may use the password database at the same time.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

// The XDG rules: a variable counts only when it holds an absolute path.
std::string xdg_base(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  std::string base;
  if (value && value[0] == '/') {
    base = value;
  } else {
    base = home_dir();
    if (base.back() != '/') base += '/';
    base += fallback_under_home;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

std::string xdg_dir(const char* variable, const char* fallback_under_home) {
  return xdg_base(variable, fallback_under_home) + "/" + kProgramFolder;
}

}  // namespace

std::string user_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::string cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }
std::string config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
std::string data_home() { return xdg_base("XDG_DATA_HOME", ".local/share"); }
std::string fonts_dir() { return data_home() + "/fonts"; }

bool make_private_temp_dir(const std::string& prefix, std::string& out_path, std::string& error) {
  if (prefix.find('/') != std::string::npos) {
    error = "Cannot make a temporary folder with the prefix \"" + prefix +
            "\": a prefix must not contain '/'.";
    return false;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string path = base + "/" + prefix + "XXXXXX";
  if (!mkdtemp(path.data())) {
    error = "Could not create a temporary folder \"" + base + "/" + prefix + "XXXXXX\": " +
            detail::errno_text(errno) + ".";
    return false;
  }
  // mkdtemp asks for 0700 but the umask may take owner bits away; the folder must be usable.
  if (chmod(path.c_str(), 0700) != 0) {
    const int err = errno;
    rmdir(path.c_str());
    error = "Could not make the temporary folder \"" + path + "\" private: " +
            detail::errno_text(err) + ".";
    return false;
  }
  out_path = path;
  return true;
}

}  // namespace platform
