// Bind-group and sampler caches keyed by XXH3-64 of their descriptions.
#include "nimbus/gfx/bind_group_cache.h"

#include <mutex>

#include <absl/container/flat_hash_map.h>
#include <xxhash.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/gpu.h"

namespace nimbus::gfx {
namespace {

// Shares bind groups and samplers between equal descriptions by hashing each description and
// looking the hash up in a locked map. Bind groups are handed out as keys that find_bind_group
// later turns into counted references, while samplers are handed out as references at once.
// find_or_create_bind_group stamps a group with the current frame, and sweep_bind_groups drops
// groups whose stamp is too old; samplers stay until clear_binding_caches.
static_assert(sizeof(WGPUBindGroupEntry) == 56, "the key hashes entries as 56-byte records");

struct BindGroupEntry {
  Ref<WGPUBindGroup> group;
  uint32_t lastFrame = 0;
};

// Guard the maps below; the objects are created while the lock is held, so two threads asking for
// one key make one object.
std::mutex g_groupLock;
absl::flat_hash_map<uint64_t, BindGroupEntry> g_groups;
std::mutex g_samplerLock;
absl::flat_hash_map<uint64_t, Ref<WGPUSampler>> g_samplers;

uint64_t sampler_key(const WGPUSamplerDescriptor& d) {
  constexpr size_t first = offsetof(WGPUSamplerDescriptor, addressModeU);
  constexpr size_t end = offsetof(WGPUSamplerDescriptor, maxAnisotropy) + sizeof(uint16_t);
  // Three address modes, three filters, two LOD clamps and the compare function take 4 bytes each,
  // 36 in all, and the 2-byte anisotropy makes 38. The range has no padding that could make equal
  // samplers hash differently.
  static_assert(end - first == 38);
  return XXH3_64bits_withSeed(reinterpret_cast<const uint8_t*>(&d) + first, end - first, 0);
}

}  // namespace

uint64_t bind_group_key(const WGPUBindGroupDescriptor& d) {
  struct Head {
    WGPUBindGroupLayout layout;
    uint64_t count;
  } head{d.layout, d.entryCount};
  // Two 8-byte fields leave no padding, whose undefined bytes would otherwise enter the hash.
  static_assert(sizeof(Head) == 16);
  const uint64_t seed = XXH3_64bits_withSeed(&head, sizeof(head), 0);
  return XXH3_64bits_withSeed(d.entries, d.entryCount * sizeof(WGPUBindGroupEntry), seed);
}

uint64_t find_or_create_bind_group(const WGPUBindGroupDescriptor& d) {
  const uint64_t key = bind_group_key(d);
  const uint32_t frame = frame_counter();
  std::lock_guard lock(g_groupLock);
  auto [it, inserted] = g_groups.try_emplace(key);
  // Without a device the entry stays empty, and find_bind_group answers null for its key.
  if (inserted && gpu::device() != nullptr) {
    it->second.group = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(gpu::device(), &d));
  }
  it->second.lastFrame = frame;
  return key;
}

WGPUBindGroup find_bind_group(uint64_t key) {
  std::lock_guard lock(g_groupLock);
  const auto it = g_groups.find(key);
  if (it == g_groups.end() || !it->second.group) return nullptr;
  // The reference is added under the lock, so a sweep cannot release the group between the lookup
  // and the return.
  wgpuBindGroupAddRef(it->second.group.get());
  return it->second.group.get();
}

WGPUSampler find_or_create_sampler(const WGPUSamplerDescriptor& d) {
  const uint64_t key = sampler_key(d);
  std::lock_guard lock(g_samplerLock);
  auto [it, inserted] = g_samplers.try_emplace(key);
  if (inserted && gpu::device() != nullptr) {
    it->second = Ref<WGPUSampler>::adopt(wgpuDeviceCreateSampler(gpu::device(), &d));
  }
  WGPUSampler sampler = it->second.get();
  if (sampler != nullptr) wgpuSamplerAddRef(sampler);
  return sampler;
}

void sweep_bind_groups() {
  std::lock_guard lock(g_groupLock);
  const uint32_t frame = frame_counter();
  if (g_groups.empty() || frame == 0xFFFFFFFF || (frame & 15) != 0) return;
  // A group last used in frame 16 has age 32 in frame 48 and stays; in frame 64 its age is 48 and
  // it goes. The unsigned difference stays right when the counter wraps.
  absl::erase_if(g_groups, [frame](const auto& entry) { return frame - entry.second.lastFrame > 32; });
}

void clear_bind_groups() {
  std::lock_guard lock(g_groupLock);
  g_groups.clear();
}

void clear_binding_caches() {
  clear_bind_groups();
  std::lock_guard lock(g_samplerLock);
  g_samplers.clear();
}

uint32_t cached_bind_group_count() {
  std::lock_guard lock(g_groupLock);
  return static_cast<uint32_t>(g_groups.size());
}

uint32_t cached_sampler_count() {
  std::lock_guard lock(g_samplerLock);
  return static_cast<uint32_t>(g_samplers.size());
}

}  // namespace nimbus::gfx
