// Process-wide configuration copy and the rules that fill in missing values.
#include "nimbus/config.h"

#include <atomic>

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

namespace nimbus {
namespace {

// One record is kept here, and its text pointers lead into strings owned beside it, so set_config
// renews both together. It settles each text from the caller or a default, stores the strings,
// copies the record and then redirects the pointers. The log level and the focus setting go
// through atomic references to the plain fields.
InitConfig g_config{};

// Texts the copy points into; replaced only by set_config on the main thread.
struct ResolvedTexts {
  std::string appName;
  std::string configPath;
  std::string cachePath;
  std::string basePath;
};
ResolvedTexts g_texts;

std::string pref_path(const std::string& app) {
  std::string result;
  // SDL allocates this text, so it is copied and then freed; on failure the result stays empty.
  if (char* p = SDL_GetPrefPath(nullptr, app.c_str())) {
    result = p;
    SDL_free(p);
  }
  return result;
}

}  // namespace

InitConfig& config() { return g_config; }

// Relaxed order is enough for the value alone; it does not publish any other data.
int32_t log_threshold() { return std::atomic_ref<int32_t>(g_config.logLevel).load(std::memory_order_relaxed); }
void set_log_threshold(int32_t level) {
  std::atomic_ref<int32_t>(g_config.logLevel).store(level, std::memory_order_relaxed);
}
bool pause_when_unfocused() {
  return std::atomic_ref<bool>(g_config.pauseWhenUnfocused).load(std::memory_order_relaxed);
}
void set_pause_when_unfocused(bool pause) {
  std::atomic_ref<bool>(g_config.pauseWhenUnfocused).store(pause, std::memory_order_relaxed);
}

void set_config(const InitConfig& caller) {
  // Built apart from g_texts, so a caller whose pointers lead into the current texts can still be
  // read until all are copied.
  ResolvedTexts texts;
  texts.appName = caller.appName != nullptr ? caller.appName : "Nimbus";
  // Only null selects the default; an empty text is kept as given.
  if (caller.configPath != nullptr) {
    texts.configPath = caller.configPath;
  } else {
    texts.configPath = pref_path(texts.appName);
  }
  if (caller.cachePath != nullptr) {
    texts.cachePath = caller.cachePath;
  } else {
    texts.cachePath = pref_path(texts.appName);
  }
  if (caller.basePath != nullptr) {
    texts.basePath = caller.basePath;
  } else if (const char* base = SDL_GetBasePath()) {
    texts.basePath = base;  // owned by SDL
  }
  g_texts = std::move(texts);

  // Brings in the caller's pointers too, so the four text pointers are redirected afterwards;
  // iconRGBA8 still points at the caller's pixels.
  g_config = caller;
  g_config.appName = g_texts.appName.c_str();
  g_config.configPath = g_texts.configPath.c_str();
  g_config.cachePath = g_texts.cachePath.c_str();
  g_config.basePath = g_texts.basePath.c_str();
  // Zero means unset here; other values pass through unchecked.
  if (g_config.msaa == 0) {
    g_config.msaa = 1;
  }
  if (g_config.maxTextureAnisotropy == 0) {
    g_config.maxTextureAnisotropy = 16;
  }
}

const std::string& app_name() { return g_texts.appName; }
const std::string& config_path() { return g_texts.configPath; }
const std::string& cache_path() { return g_texts.cachePath; }
const std::string& base_path() { return g_texts.basePath; }

}  // namespace nimbus
