// Adding scanned files and removing registrations, with their read gates, jobs and textures.
#include "nimbus/texture_replacement/registrations.h"

#include <algorithm>

#include <fmt/format.h>

#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/io.h"

namespace nimbus::texture_replacement {

// Adds and removes registrations together with what depends on them. A new file gets the next id
// and sequence number, and its arrival drops the key's loaded texture, since it may now be the
// current one. Removal cancels gates and jobs before the registration goes, and collects the gates
// in a list that wait_for_gates works through once the registry mutex is free.
RegistrationHandle register_scanned_file(const TextureKey& key, const std::filesystem::path& path, int32_t priority) {
  auto& state = replacement_state();
  const ReplacementKey registryKey{key};
  std::lock_guard lock(state.registryMutex);
  Registration r;
  r.id = state.nextId++;
  r.priority = priority;
  r.sequence = state.nextSequence++;
  r.kind = RegistrationKind::File;
  r.label = fmt::format("TextureReplacement {}", io::path_to_utf8(path.filename()));
  r.path = path;
  auto& list = state.registrations[registryKey];
  list.push_back(std::move(r));
  ++state.contentKeyCount;
  const LoadSide& side = load_side();
  // r has been moved from by now, so the request is copied from the stored element.
  if (side.queue_preview_load != nullptr) side.queue_preview_load(make_load_request(registryKey, list.back()));
  if (side.drop_loaded != nullptr) side.drop_loaded(registryKey);
  gfx::request_texture_cache_reset();
  return {list.back().id, registryKey};
}

void cancel_read_gate(Registration& registration, KeptGates& kept) {
  if (registration.readGate == nullptr) return;
  cancel_read_gate(*registration.readGate);
  // The shared reference keeps the gate alive after its registration is erased, so that it can
  // still be waited on.
  kept.push_back(registration.readGate);
}

bool remove_registration(const RegistrationHandle& handle, KeptGates& kept) {
  auto& state = replacement_state();
  const auto it = state.registrations.find(handle.key);
  if (it == state.registrations.end()) return false;
  auto& list = it->second;
  const auto found = std::find_if(list.begin(), list.end(), [&](const Registration& r) { return r.id == handle.id; });
  if (found == list.end()) return false;
  const LoadSide& side = load_side();
  cancel_read_gate(*found, kept);
  if (side.cancel_jobs != nullptr) side.cancel_jobs(found->id);
  // The test against 0 keeps the unsigned count from wrapping.
  if (handle.key.is_content_key() && state.contentKeyCount > 0) --state.contentKeyCount;
  state.failedIds.erase(found->id);
  if (side.drop_loaded != nullptr) side.drop_loaded(handle.key);
  list.erase(found);
  // An empty list must not stay: lookups take the presence of a key to mean that it has a
  // registration.
  if (list.empty()) state.registrations.erase(it);
  return true;
}

void clear_registrations(KeptGates& kept) {
  auto& state = replacement_state();
  const LoadSide& side = load_side();
  for (auto& [key, list] : state.registrations) {
    for (Registration& r : list) {
      cancel_read_gate(r, kept);
      if (side.cancel_jobs != nullptr) side.cancel_jobs(r.id);
    }
  }
  // nextId is not reset, so a handle from before the clear cannot match a later registration.
  state.registrations.clear();
  state.loaded.entries.clear();
  state.loaded.recency.clear();
  state.loaded.count = 0;
  state.loaded.bytes = 0;
  state.failedIds.clear();
  state.reportedKeys.clear();
  state.contentKeyCount = 0;
}

void wait_for_gates(KeptGates& kept) {
  for (const auto& gate : kept) {
    std::unique_lock lock(gate->mutex);
    // The wait releases the gate's mutex, which lets a running callback finish and lower busy.
    gate->changed.wait(lock, [&] { return gate->busy == 0; });
  }
  kept.clear();
}

}  // namespace nimbus::texture_replacement
