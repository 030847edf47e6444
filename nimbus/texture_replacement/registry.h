// The replacement registry: which replacement images exist for which game textures, the answers
// the GX texture cache gets each time it converts a texture, and every piece of shared state of
// texture replacement (registrations, loaded GPU textures, load queues, finished loads).
//
// Locks: the registry mutex and the pool mutex, always taken in that order; a virtual
// registration's read gate may be cancelled under the registry mutex, but waiting for a gate to go
// idle happens only after the registry mutex is released. Nothing here fails loudly: registering
// refuses with the empty handle, lookups give results that are not valid.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/node_hash_map.h>

#include "nimbus/gfx/texture.h"
#include "nimbus/gfx/texture_image.h"
#include "nimbus/gx/objects.h"
#include "nimbus/texture_replacement/loader.h"
#include "nimbus/texture_replacement/sources.h"
#include "nimbus/texture_replacement/texture_key.h"

namespace nimbus::texture_replacement {

// ---- Registrations ------------------------------------------------------------------------------

struct Registration {
  uint64_t id = 0;  // from 1; 0 names nothing
  int32_t priority = 0;
  uint64_t sequence = 0;  // larger: registered later
  RegistrationKind kind = RegistrationKind::RawData;
  const void* rawData = nullptr;  // RawData: the caller's memory, which outlives the registration
  uint64_t rawSize = 0;
  uint32_t width = 0;  // RawData: the caller's values; File and VirtualFile: 0, 0, 1, 0
  uint32_t height = 0;
  uint32_t mipCount = 1;
  uint32_t format = 0;  // GX texture format
  std::string label;
  std::filesystem::path path;  // File
  std::string virtualName;     // VirtualFile: the whole name the caller passed
  VirtualReader reader;        // VirtualFile
  std::shared_ptr<VirtualReadState> readGate;  // VirtualFile
  std::optional<gfx::TextureImage> preview;    // stored by a preview load
  bool previewFull = false;                    // the preview holds the whole texture
};

// What a registering call hands back and an unregistering call takes; owns nothing. id 0: nothing
// was registered.
struct RegistrationHandle {
  uint64_t id = 0;
  ReplacementKey key;
};

// Not engaged: no replacement applies. Engaged with an empty texture: one applies but is not on the
// GPU yet (loading, or its load failed). Engaged with a texture: use it.
struct Replacement {
  gfx::TextureRefPtr texture;
  uint64_t id = 0;
};
using LookupResult = std::optional<Replacement>;

// Raw GX texel data to register in memory.
struct RawImage {
  const void* data = nullptr;
  uint64_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipCount = 0;
  uint32_t format = 0;  // GX texture format; 0 (I4) is a format like any other
  std::string_view label;
};

// ---- Loaded textures, load jobs and finished loads ----------------------------------------------

struct LoadedTexture {
  gfx::TextureRefPtr texture;
  uint64_t registrationId = 0;
  uint64_t bytes = 0;
  std::list<ReplacementKey>::iterator position;  // node in the recency list
  bool complete = false;                         // false: made from a preview
};

// One GPU texture per registered key, most recently used first, under a byte budget.
struct LoadedTextures {
  absl::node_hash_map<ReplacementKey, LoadedTexture> entries;
  std::list<ReplacementKey> recency;
  uint64_t count = 0;
  uint64_t bytes = 0;
};

enum class LoadStage : uint32_t {
  Preview = 0,
  Full = 1,
};

struct LoadJob {
  LoadStage stage = LoadStage::Full;
  LoadRequest request;
};

struct LoadResult {
  LoadStage stage = LoadStage::Full;
  LoadRequest request;
  std::optional<gfx::TextureImage> image;  // full loads that produced one
  bool stored = false;                     // a preview image went into its registration
};

// The process-wide state. Fields are grouped by the lock that guards them.
struct ReplacementState {
  // Registry side (registryMutex).
  std::mutex registryMutex;
  absl::flat_hash_map<ReplacementKey, std::vector<Registration>> registrations;  // never an empty list
  uint32_t contentKeyCount = 0;
  uint64_t nextId = 1;
  uint64_t nextSequence = 1;
  LoadedTextures loaded;
  absl::flat_hash_set<uint64_t> failedIds;
  absl::flat_hash_set<TextureKey> reportedKeys;

  // Load side (poolMutex).
  std::mutex poolMutex;
  std::condition_variable poolChanged;  // workers and waiters for completions
  std::deque<LoadJob> fullQueue;
  std::deque<LoadJob> previewQueue;
  absl::flat_hash_map<uint64_t, uint64_t> requested;  // id -> newest full-load request number
  absl::flat_hash_set<uint64_t> previewIds;           // a preview queued or running
  uint64_t requestCounter = 0;
  std::deque<LoadResult> finished;
  bool paused = false;
  uint32_t workerCount = 0;  // 0: automatic
  std::vector<std::jthread> workers;

  // Frame side (no lock: the thread that ends frames, and the worker stop).
  std::vector<LoadResult> pendingUploads;
};

ReplacementState& replacement_state();

// ---- The other side: workers, GPU textures, dumps -----------------------------------------------

// Installed by the worker, GPU-texture and dump code at start-up; an empty entry does nothing
// (find_loaded finds nothing, texture creation gives no texture, match_runtime_key reports
// nothing), which leaves a registry that answers lookups but loads nothing. Every entry but
// stop_workers is called with the registry mutex held; the ones that queue or cancel take the pool
// mutex inside it.
struct LoadSide {
  void (*queue_full_load)(const LoadRequest& request) = nullptr;
  void (*queue_preview_load)(const LoadRequest& request) = nullptr;  // DDS sources only
  void (*cancel_jobs)(uint64_t registrationId) = nullptr;
  void (*stop_workers)() = nullptr;  // called without the registry mutex

  LoadedTexture* (*find_loaded)(const ReplacementKey& key) = nullptr;
  void (*touch_loaded)(LoadedTexture& entry) = nullptr;
  void (*drop_loaded)(const ReplacementKey& key) = nullptr;
  void (*put_loaded)(const ReplacementKey& key, uint64_t registrationId, gfx::TextureRefPtr texture,
                     bool complete) = nullptr;
  gfx::TextureRefPtr (*create_gpu_texture)(const LoadRequest& request, const gfx::TextureImage& image) = nullptr;
  gfx::TextureRefPtr (*upload_raw)(const Registration& registration) = nullptr;

  // Reports a content key that resolved to nothing while the dump switch is on (once per key
  // until clear) and dumps the texture; false when the key had been reported already.
  bool (*match_runtime_key)(const TextureKey& key, const GXTextureObject& texture) = nullptr;
};
LoadSide& load_side();

// ---- Registering and unregistering (any thread but a reader callback's) -------------------------

RegistrationHandle register_file(std::string_view name, VirtualReader reader, int32_t priority);
RegistrationHandle register_memory(const ReplacementKey& key, const RawImage& image, int32_t priority);
void unregister(const RegistrationHandle& handle);
void unregister_all(const std::vector<RegistrationHandle>& handles);
void unregister_key(const ReplacementKey& key);
void clear();
// clear, then stop the workers. The registry may be used again afterwards.
void shutdown();
// unregister_all(handles), then a scan of root; handles becomes the scan's handles.
void reload_registrations(const std::filesystem::path& root, std::vector<RegistrationHandle>& handles,
                          int32_t priority);

// ---- Queries (the thread that converts GX textures) ---------------------------------------------

// A content-key registration exists or the dump switch is on: only then does the texture cache
// hash texture data.
bool has_replacements();
LookupResult find_for_static_texture(const GXTextureObject& texture);
LookupResult find_for_palette_texture(const GXTextureObject& texture, const TextureKey& key);
// Whether a registration applies, starting no load. palette null: the texture's palette slot.
bool has_replacement_for(const GXTextureObject& texture, const GXTlutObject* palette);
std::string dump_file_name_of_texture(const GXTextureObject& texture);

// ---- Helpers for the load side (registry mutex held) --------------------------------------------

// The key's current registration (highest priority, then latest); null when the key has none.
Registration* current_registration(const ReplacementKey& key);
// The registration with that id under that key; null when it is gone.
Registration* find_registration(const ReplacementKey& key, uint64_t id);
// A load request copied from a registration.
LoadRequest make_load_request(const ReplacementKey& key, const Registration& registration);
// The static key of a texture object: the address of its image data (0 when it has none).
uint64_t static_texture_id(const GXTextureObject& texture);

}  // namespace nimbus::texture_replacement
