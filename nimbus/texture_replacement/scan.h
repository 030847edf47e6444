// The folder scan: every replacement image file below a root, in an order that does not depend on
// the file system's listing, registered as files on disk, the first file of each key winning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "nimbus/texture_replacement/registry.h"

namespace nimbus::texture_replacement {

// Folders deeper than this below the root are not entered (a warning names the first one).
inline constexpr uint32_t kMaxScanDepth = 32;

// The cache folder joined with "texture_dumps": never scanned, created when dumping is on.
std::filesystem::path dump_folder();

// Registers the root's replacement files with the priority; the handles in scan order. Creates the
// root when missing. Directory links are followed, but never into a folder that is already one of
// the folders being walked (a cycle); links that lead to themselves are skipped like vanished
// entries. Any other status error throws std::filesystem::filesystem_error naming
// "directory_entry::status".
std::vector<RegistrationHandle> load_registrations(const std::filesystem::path& root, int32_t priority);

}  // namespace nimbus::texture_replacement
