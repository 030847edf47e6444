// The per-frame upload of finished loads.
#include "nimbus/texture_replacement/upload.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/texture_replacement/gpu_cache.h"
#include "nimbus/texture_replacement/registry.h"
#include "nimbus/texture_replacement/workers.h"

namespace nimbus::texture_replacement {
namespace {

// a + b, or UINT64_MAX past the range.
uint64_t saturating_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Registry mutex held: the key's current registration is the one with this id.
bool still_current(const ReplacementKey& key, uint64_t id) {
  // Comparing ids, not just presence, turns away a result whose key has since passed to another
  // registration.
  const Registration* current = current_registration(key);
  return current != nullptr && current->id == id;
}

// Step 2: a stored preview of the current registration lets the GX texture cache look again.
void announce_previews(const std::vector<LoadResult>& previews) {
  ReplacementState& s = replacement_state();
  for (const LoadResult& result : previews) {
    if (!result.stored) continue;
    const uint64_t id = result.request.registrationId;
    bool announce = false;
    {
      // The lock covers only the lookups; the texture cache calls below run after it is released.
      std::lock_guard lock(s.registryMutex);
      if (find_registration(result.request.key, id) != nullptr && still_current(result.request.key, id)) {
        // Once the full texture of this same id is loaded, a preview adds nothing. A texture
        // loaded under another id does not count, so the preview is still announced.
        const LoadedTexture* loaded = find_loaded(result.request.key);
        announce = loaded == nullptr || loaded->registrationId != id;
      }
    }
    if (announce) {
      gfx::drop_replaced_textures(id);
      gfx::note_tlut_change();
    }
  }
}

}  // namespace

uint64_t upload_size(const gfx::TextureImage& image) {
  const std::optional<gfx::TextureFormatInfo> info = gfx::find_texture_format_info(image.format);
  // UINT64_MAX never fits the budget, so an image of unknown format goes up only as the first
  // upload of a call.
  if (!info) return UINT64_MAX;
  uint64_t total = 0;
  for (uint32_t level = 0; level < image.mipCount; ++level) {
    // Shifting a 32-bit value by 32 or more is undefined, so those levels skip the shift; like any
    // level that shrinks to 0, they count as 1.
    const uint64_t w = std::max<uint64_t>(1, level >= 32 ? 0 : image.width >> level);
    const uint64_t h = std::max<uint64_t>(1, level >= 32 ? 0 : image.height >> level);
    const uint64_t rows = (h + info->blockHeight - 1) / info->blockHeight;
    // A width of 130 with blocks 4 wide and 8 bytes each gives 33 blocks, 264 bytes, padded to
    // 512.
    const uint64_t rowBytes = ((w + info->blockWidth - 1) / info->blockWidth * info->blockBytes + 255) / 256 * 256;
    if (rowBytes != 0 && rows > UINT64_MAX / rowBytes) return UINT64_MAX;
    total = saturating_add(total, rows * rowBytes);
  }
  return total;
}

UploadStats upload_completed() {
  ReplacementState& s = replacement_state();
  std::vector<LoadResult> previews;
  {
    std::lock_guard lock(s.poolMutex);
    for (LoadResult& result : s.finished) {
      if (result.stage == LoadStage::Full) {
        s.pendingUploads.push_back(std::move(result));
      } else {
        previews.push_back(std::move(result));
      }
    }
    s.finished.clear();
  }
  announce_previews(previews);
  previews.clear();

  {
    // The lock is held through the whole sort because queue_full_load may renumber a request at
    // any time, and numbers that change midway would break the ordering.
    std::lock_guard lock(s.poolMutex);
    const auto number = [&s](const LoadResult& r) {
      const auto it = s.requested.find(r.request.registrationId);
      // Request numbers start at 1, so an id no longer requested sorts behind every live one.
      return it == s.requested.end() ? uint64_t{0} : it->second;
    };
    std::stable_sort(s.pendingUploads.begin(), s.pendingUploads.end(),
                     [&](const LoadResult& a, const LoadResult& b) { return number(a) > number(b); });
  }

  UploadStats stats;
  std::vector<LoadResult> pending = std::exchange(s.pendingUploads, {});
  std::vector<LoadResult> kept;
  for (LoadResult& result : pending) {
    const ReplacementKey& key = result.request.key;
    const uint64_t id = result.request.registrationId;
    {
      std::lock_guard lock(s.registryMutex);
      // The registration may have been replaced while the worker was loading. finish_request locks
      // the pool mutex inside the registry mutex, which is the permitted order.
      if (!still_current(key, id)) {
        finish_request(id);
        continue;
      }
      if (!result.image) {
        s.failedIds.insert(id);
        finish_request(id);
        continue;
      }
    }
    const uint64_t size = upload_size(*result.image);
    // The first upload passes whatever its size, or an image above the budget would wait forever.
    // After 8 MiB, a 5 MiB image is kept (12 - 5 = 7, less than 8), while a later 4 MiB one still
    // goes. Testing the size first keeps the unsigned subtraction from wrapping.
    const bool allowed = stats.uploaded == 0 || (size <= kUploadBudget && kUploadBudget - size >= stats.bytes);
    if (!allowed) {
      // A kept result leaves its id requested, so a repeated lookup renews its number instead of
      // loading it again.
      kept.push_back(std::move(result));
      continue;
    }
    gfx::TextureRefPtr texture = create_gpu_texture(result.request, *result.image);
    bool made = false;
    {
      std::lock_guard lock(s.registryMutex);
      // Checked again because no lock was held while the texture was made.
      if (still_current(key, id)) {
        if (texture != nullptr) {
          put_loaded(key, id, std::move(texture), true);
          s.failedIds.erase(id);
          made = true;
        } else {
          // A texture the device cannot make is a failed load: lookups stop asking for it.
          s.failedIds.insert(id);
        }
      }
    }
    finish_request(id);
    if (made) {
      gfx::drop_replaced_textures(id);
      gfx::note_tlut_change();
      ++stats.uploaded;
      stats.bytes = saturating_add(stats.bytes, size);
    }
  }
  s.pendingUploads = std::move(kept);
  stats.pending = requested_count();
  return stats;
}

size_t pending_upload_count() { return replacement_state().pendingUploads.size(); }

void clear_pending_uploads() { replacement_state().pendingUploads.clear(); }

}  // namespace nimbus::texture_replacement
