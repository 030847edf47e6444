// A registry test's surroundings: an empty registry, the dump switch and cache folder as the test
// sets them, and a recording stand-in for the worker, GPU-texture and dump side (loaded textures
// kept in the state's own table, textures tagged with the registration they came from).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/texture_replacement/registry.h"

namespace texture_replacement_test {

namespace tr = nimbus::texture_replacement;

struct SideCalls {
  std::vector<uint64_t> fullLoads;     // registration ids
  std::vector<uint64_t> previewLoads;  // registration ids
  std::vector<uint64_t> cancelled;     // registration ids
  uint32_t stops = 0;
  std::vector<tr::ReplacementKey> dropped;
  std::vector<std::pair<uint64_t, bool>> puts;  // id, complete
  std::vector<uint64_t> created;                // textures made from previews: ids
  std::vector<uint64_t> rawUploads;             // ids
  std::vector<tr::TextureKey> reported;
  bool rawUploadSucceeds = true;
};

inline std::mutex& side_mutex() {
  static std::mutex m;
  return m;
}
inline SideCalls& side_calls() {
  static SideCalls c;
  return c;
}

// A texture whose width carries the registration id, so results can be traced back.
inline nimbus::gfx::TextureRefPtr tagged_texture(uint64_t id) {
  auto t = std::make_shared<nimbus::gfx::TextureRef>();
  t->width = static_cast<uint32_t>(id);
  t->isReplacement = true;
  return t;
}

inline tr::LoadSide recording_side() {
  tr::LoadSide s;
  s.queue_full_load = [](const tr::LoadRequest& r) {
    std::lock_guard l(side_mutex());
    side_calls().fullLoads.push_back(r.registrationId);
  };
  s.queue_preview_load = [](const tr::LoadRequest& r) {
    std::lock_guard l(side_mutex());
    side_calls().previewLoads.push_back(r.registrationId);
  };
  s.cancel_jobs = [](uint64_t id) {
    std::lock_guard l(side_mutex());
    side_calls().cancelled.push_back(id);
  };
  s.stop_workers = [] {
    std::lock_guard l(side_mutex());
    ++side_calls().stops;
  };
  s.find_loaded = [](const tr::ReplacementKey& key) -> tr::LoadedTexture* {
    auto& entries = tr::replacement_state().loaded.entries;
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
  };
  s.touch_loaded = [](tr::LoadedTexture&) {};
  s.drop_loaded = [](const tr::ReplacementKey& key) {
    {
      std::lock_guard l(side_mutex());
      side_calls().dropped.push_back(key);
    }
    tr::replacement_state().loaded.entries.erase(key);
  };
  s.put_loaded = [](const tr::ReplacementKey& key, uint64_t id, nimbus::gfx::TextureRefPtr texture, bool complete) {
    {
      std::lock_guard l(side_mutex());
      side_calls().puts.push_back({id, complete});
    }
    auto& entries = tr::replacement_state().loaded.entries;
    entries.erase(key);
    if (texture == nullptr) return;
    tr::LoadedTexture entry;
    entry.texture = std::move(texture);
    entry.registrationId = id;
    entry.complete = complete;
    entries.emplace(key, std::move(entry));
  };
  s.create_gpu_texture = [](const tr::LoadRequest& r, const nimbus::gfx::TextureImage&) {
    std::lock_guard l(side_mutex());
    side_calls().created.push_back(r.registrationId);
    return tagged_texture(r.registrationId);
  };
  s.upload_raw = [](const tr::Registration& r) -> nimbus::gfx::TextureRefPtr {
    std::lock_guard l(side_mutex());
    side_calls().rawUploads.push_back(r.id);
    return side_calls().rawUploadSucceeds ? tagged_texture(r.id) : nullptr;
  };
  s.match_runtime_key = [](const tr::TextureKey& key, const GXTextureObject&) {
    std::lock_guard l(side_mutex());
    side_calls().reported.push_back(key);
    return true;
  };
  return s;
}

inline SideCalls take_side_calls() {
  std::lock_guard l(side_mutex());
  SideCalls out = side_calls();
  const bool raw = out.rawUploadSucceeds;
  side_calls() = SideCalls{};
  side_calls().rawUploadSucceeds = raw;
  return out;
}

// Resets the registry, installs the recording side and sets the configuration; undoes it all.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    configure("", false);
    tr::load_side() = recording_side();
    tr::clear();
    take_side_calls();
    side_calls().rawUploadSucceeds = true;
    resets();
  }
  void TearDown() override {
    tr::clear();
    tr::load_side() = tr::LoadSide{};
    configure("", false);
  }
  // The cache folder (empty: the current folder) and the dump switch.
  void configure(const std::string& cacheFolder, bool dump) {
    mCache = cacheFolder.empty() ? std::string(".") : cacheFolder;
    nimbus::InitConfig c{};
    c.cachePath = mCache.c_str();
    c.configPath = mCache.c_str();
    c.basePath = mCache.c_str();
    c.dumpTextures = dump;
    c.logLevel = nimbus::log_threshold();
    c.logHandler = nimbus::config().logHandler;
    nimbus::set_config(c);
  }
  // Texture-cache resets requested since the last call.
  static uint64_t resets() {
    static uint64_t last = nimbus::gfx::texture_binding_generation();
    const uint64_t now = nimbus::gfx::texture_binding_generation();
    const uint64_t n = now - last;
    last = now;
    return n;
  }

  std::string mCache;
};

// Runs work on another thread so that a deadlock fails the test instead of hanging the run; the
// limit only guards against the hang.
template <typename F>
bool finishes(F&& work) {
  auto done = std::async(std::launch::async, std::forward<F>(work));
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
    done.get();
    return true;
  }
  ADD_FAILURE() << "deadlocked";
  std::_Exit(1);  // the stuck thread cannot be joined
}

inline GXTextureObject texture_at(uint64_t address) {
  GXTextureObject t{};
  t.imageData = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  return t;
}

inline tr::TextureKey content_key(uint64_t hash, uint32_t format = 6, uint32_t size = 8, bool palette = false,
                                  uint64_t paletteHash = 0) {
  tr::TextureKey k;
  k.textureHash = hash;
  k.paletteHash = paletteHash;
  k.width = size;
  k.height = size;
  k.format = format;
  k.hasPalette = palette;
  return k;
}

}  // namespace texture_replacement_test
