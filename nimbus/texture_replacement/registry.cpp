// The registry's entry points: registering, unregistering, clearing, and the lookups the GX texture
// cache makes. Each takes the registry mutex itself.
#include "nimbus/texture_replacement/registry.h"

#include <fmt/format.h>

#include "nimbus/config.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/log.h"
#include "nimbus/texture_replacement/texture_log.h"
#include "nimbus/texture_replacement/content_key.h"
#include "nimbus/texture_replacement/lookup.h"
#include "nimbus/texture_replacement/registrations.h"
#include "nimbus/texture_replacement/scan.h"

namespace nimbus::texture_replacement {

namespace {


// Fills, empties and queries one process-wide ReplacementState, and reaches loading, GPU textures
// and dumps through the function pointers in LoadSide. Registering appends to a key's list, and
// lookups pick one registration from that list. Removal has two phases: under the registry mutex,
// gates are cancelled and registrations erased; after its release, wait_for_gates blocks until
// running callbacks end. Changes to the registrations also request a texture cache reset.
bool dump_switch() { return config().dumpTextures; }

// Operations that wait for reader callbacks to end would wait for themselves when a callback calls
// them; they are refused there instead.
bool refused_in_callback(const char* operation) {
  if (!inside_reader_callback()) return false;
  log(kTextureLog, LogLevel::Warning, "texture_replacement: {} called from a reader callback; refused", operation);
  return true;
}

}  // namespace

ReplacementState& replacement_state() {
  // Built on first use, which the language makes thread-safe, so callers need no set-up order.
  static ReplacementState state;
  return state;
}

LoadSide& load_side() {
  static LoadSide side;
  return side;
}

uint64_t static_texture_id(const GXTextureObject& texture) {
  // Identity is the address alone: two texture objects that point at the same image data share a
  // replacement.
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(texture.imageData));
}

// The pointer leads into the key's vector, so it holds only while the registry mutex is held and
// that list is unchanged.
Registration* current_registration(const ReplacementKey& key) {
  auto& state = replacement_state();
  const auto it = state.registrations.find(key);
  if (it == state.registrations.end()) return nullptr;
  Registration* best = nullptr;
  for (Registration& r : it->second) {
    // With priorities 0, 5, 5 and sequences 1, 2, 3 the third wins: 5 beats 0, then the tie goes
    // to the larger sequence.
    if (best == nullptr || r.priority > best->priority ||
        (r.priority == best->priority && r.sequence > best->sequence)) {
      best = &r;
    }
  }
  return best;
}

// Looks for one particular registration, current or not, where current_registration picks by rank.
Registration* find_registration(const ReplacementKey& key, uint64_t id) {
  auto& state = replacement_state();
  const auto it = state.registrations.find(key);
  if (it == state.registrations.end()) return nullptr;
  for (Registration& r : it->second) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

LoadRequest make_load_request(const ReplacementKey& key, const Registration& registration) {
  LoadRequest request;
  request.key = key;
  request.registrationId = registration.id;
  request.kind = registration.kind;
  request.label = registration.label;
  request.path = registration.path;
  request.name = registration.virtualName;
  request.reader = registration.reader;
  // The gate is shared and not duplicated, so cancelling it through the registration also reaches
  // a job that holds this request.
  request.readGate = registration.readGate;
  return request;
}

RegistrationHandle register_file(std::string_view name, VirtualReader reader, int32_t priority) {
  if (reader.callback == nullptr) return {};
  const size_t slash = name.rfind('/');
  // Only the part after the last slash is parsed as a key: "pack/a.dds" is read as "a.dds", while
  // virtualName keeps the whole name for the callback.
  const std::string_view fileName = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::optional<TextureKey> parsed = parse_replacement_file_name(fileName);
  if (!parsed) return {};
  const ReplacementKey key{*parsed};

  auto& state = replacement_state();
  std::lock_guard lock(state.registryMutex);
  Registration r;
  r.id = state.nextId++;
  r.priority = priority;
  r.sequence = state.nextSequence++;
  r.kind = RegistrationKind::VirtualFile;
  r.label = fmt::format("TextureReplacement {}", fileName);
  r.virtualName = std::string(name);
  r.reader = reader;
  r.readGate = std::make_shared<VirtualReadState>();
  auto& list = state.registrations[key];
  list.push_back(std::move(r));
  ++state.contentKeyCount;
  const LoadSide& side = load_side();
  if (side.queue_preview_load != nullptr) side.queue_preview_load(make_load_request(key, list.back()));
  // Dropped whatever the new priority is; if the old registration still ranks first, the next
  // lookup obtains its texture again.
  if (side.drop_loaded != nullptr) side.drop_loaded(key);
  gfx::request_texture_cache_reset();
  return {list.back().id, key};
}

RegistrationHandle register_memory(const ReplacementKey& key, const RawImage& image, int32_t priority) {
  // Static key 0 is refused because a texture without image data has that id, and
  // find_for_static_texture gives up on it before looking.
  const bool keyUsable = key.is_content_key() || std::get<uint64_t>(key.value) != 0;
  if (!keyUsable || image.size == 0 || image.width == 0 || image.height == 0 || image.mipCount == 0) return {};

  auto& state = replacement_state();
  std::lock_guard lock(state.registryMutex);
  Registration r;
  r.id = state.nextId++;
  r.priority = priority;
  r.sequence = state.nextSequence++;
  r.kind = RegistrationKind::RawData;
  r.rawData = image.data;
  r.rawSize = image.size;
  r.width = image.width;
  r.height = image.height;
  r.mipCount = image.mipCount;
  r.format = image.format;
  r.label = std::string(image.label);
  const uint64_t id = r.id;
  state.registrations[key].push_back(std::move(r));
  // Static keys stay out of the count, so registering only those does not make has_replacements
  // true.
  if (key.is_content_key()) ++state.contentKeyCount;
  if (load_side().drop_loaded != nullptr) load_side().drop_loaded(key);
  gfx::request_texture_cache_reset();
  return {id, key};
}

void unregister_all(const std::vector<RegistrationHandle>& handles) {
  if (refused_in_callback("unregister")) return;
  auto& state = replacement_state();
  KeptGates kept;
  {
    std::lock_guard lock(state.registryMutex);
    bool removed = false;
    for (const RegistrationHandle& handle : handles) {
      // Id 0 is the handle of a refused registration. A handle listed twice does no harm, as the
      // second removal finds nothing and returns false.
      if (handle.id != 0 && remove_registration(handle, kept)) removed = true;
    }
    // One request covers the whole batch, and none is made if no handle matched.
    if (removed) gfx::request_texture_cache_reset();
  }
  wait_for_gates(kept);
}

void unregister(const RegistrationHandle& handle) { unregister_all({handle}); }

// Removes all registrations of one key, whoever holds their handles; those handles then match
// nothing.
void unregister_key(const ReplacementKey& key) {
  if (refused_in_callback("unregister_key")) return;
  auto& state = replacement_state();
  KeptGates kept;
  {
    std::lock_guard lock(state.registryMutex);
    const auto it = state.registrations.find(key);
    if (it == state.registrations.end()) return;
    if (key.is_content_key()) {
      const auto n = static_cast<uint32_t>(it->second.size());
      // With a count of 5 and 2 registrations under the key, 3 remain; the comparison stops the
      // unsigned count at 0.
      state.contentKeyCount = state.contentKeyCount > n ? state.contentKeyCount - n : 0;
    }
    const LoadSide& side = load_side();
    for (Registration& r : it->second) {
      cancel_read_gate(r, kept);
      if (side.cancel_jobs != nullptr) side.cancel_jobs(r.id);
      state.failedIds.erase(r.id);
    }
    if (side.drop_loaded != nullptr) side.drop_loaded(key);
    state.registrations.erase(it);
    gfx::request_texture_cache_reset();
  }
  wait_for_gates(kept);
}

void clear() {
  if (refused_in_callback("clear")) return;
  auto& state = replacement_state();
  KeptGates kept;
  {
    std::lock_guard lock(state.registryMutex);
    clear_registrations(kept);
    gfx::request_texture_cache_reset();
  }
  // Must stay outside the block above: a callback that needs the registry mutex could never finish
  // if this thread held it while waiting.
  wait_for_gates(kept);
}

void shutdown() {
  // Tested here as well as in clear: clear would refuse by itself, but the worker stop after it
  // would still run.
  if (refused_in_callback("shutdown")) return;
  clear();
  if (load_side().stop_workers != nullptr) load_side().stop_workers();
}

void reload_registrations(const std::filesystem::path& root, std::vector<RegistrationHandle>& handles,
                          int32_t priority) {
  // Without this test, unregister_all would refuse and return, and the assignment below would then
  // overwrite the handles of registrations that are still in place.
  if (refused_in_callback("reload_registrations")) return;
  unregister_all(handles);
  handles = load_registrations(root, priority);
}

bool has_replacements() {
  auto& state = replacement_state();
  std::lock_guard lock(state.registryMutex);
  return state.contentKeyCount != 0 || dump_switch();
}

LookupResult find_for_static_texture(const GXTextureObject& texture) {
  const uint64_t id = static_texture_id(texture);
  if (id == 0) return std::nullopt;
  auto& state = replacement_state();
  std::lock_guard lock(state.registryMutex);
  const ReplacementKey key{id};
  if (!state.registrations.contains(key)) return std::nullopt;
  return get_replacement(key);
}

LookupResult find_for_palette_texture(const GXTextureObject& texture, const TextureKey& key) {
  auto& state = replacement_state();
  std::lock_guard lock(state.registryMutex);
  // Read once, so that both tests below act on the same value even if the setting changes
  // meanwhile.
  const bool dumping = dump_switch();
  if (state.contentKeyCount == 0 && !dumping) return std::nullopt;
  // A resolved key returns here even when its texture is still empty, so only keys that match no
  // registration go on to be reported.
  if (const std::optional<ReplacementKey> registered = resolve_key(key)) return get_replacement(*registered);
  if (dumping && load_side().match_runtime_key != nullptr) load_side().match_runtime_key(key, texture);
  return std::nullopt;
}

bool has_replacement_for(const GXTextureObject& texture, const GXTlutObject* palette) {
  auto& state = replacement_state();
  std::lock_guard lock(state.registryMutex);
  // The tests run from cheap to costly: the content key is built only if the static key misses and
  // some content key is registered. The dump switch plays no part, unlike in has_replacements.
  if (state.registrations.empty()) return false;
  const uint64_t id = static_texture_id(texture);
  if (id != 0 && state.registrations.contains(ReplacementKey{id})) return true;
  if (state.contentKeyCount == 0) return false;
  return resolve_key(content_key_of(texture, palette)).has_value();
}

std::string dump_file_name_of_texture(const GXTextureObject& texture) {
  // The null palette stands for the texture's own palette slot.
  return dump_file_name(content_key_of(texture, nullptr));
}

}  // namespace nimbus::texture_replacement
