// The per-frame upload: once per frame, on the thread that ends frames while the GX command
// processor is idle, finished loads become GPU textures in the loaded-texture cache, the most
// recently requested first, within a byte budget; what does not fit waits for the next frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nimbus/gfx/texture_image.h"

namespace nimbus::texture_replacement {

inline constexpr uint64_t kUploadBudget = 0xC00000;  // 12 MiB of estimated upload per frame

struct UploadStats {
  uint64_t pending = 0;   // ids that still have a full load requested
  uint64_t uploaded = 0;  // GPU textures made by this call
  uint64_t bytes = 0;     // their estimated upload size
};

// The thread that ends frames, never during lookups. Takes the pool and registry mutexes in turn,
// never both; makes textures with neither.
UploadStats upload_completed();
// Bytes of the staging copies of every level: rows of whole blocks, each padded to 256 bytes;
// UINT64_MAX when the sum does not fit or the format has no block size here.
uint64_t upload_size(const gfx::TextureImage& image);
// The results carried over to the next frame; emptied by the worker stop.
size_t pending_upload_count();
void clear_pending_uploads();

}  // namespace nimbus::texture_replacement
