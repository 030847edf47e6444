// Adding one scanned file, removing one registration and removing all of them, keeping the derived
// state consistent: the content-key count, the queued jobs, the failed ids, the loaded textures and
// the read gates of virtual registrations. remove_registration and clear_registrations run with the
// registry mutex held by their caller; the gates they cancel are handed back, to be waited for after
// that mutex is released (wait_for_gates).
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "nimbus/texture_replacement/registry.h"

namespace nimbus::texture_replacement {

using KeptGates = std::vector<std::shared_ptr<VirtualReadState>>;

// A file on disk under a content key; takes the registry mutex itself. Queues a preview load for a
// DDS file.
RegistrationHandle register_scanned_file(const TextureKey& key, const std::filesystem::path& path, int32_t priority);
// False when the handle's key or id is not registered.
bool remove_registration(const RegistrationHandle& handle, KeptGates& kept);
void clear_registrations(KeptGates& kept);
// A registration with a read gate: cancelled, and kept for the wait.
void cancel_read_gate(Registration& registration, KeptGates& kept);
// Waits until no callback runs on each gate, then lets the references go. Registry mutex not held.
void wait_for_gates(KeptGates& kept);

}  // namespace nimbus::texture_replacement
