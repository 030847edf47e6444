// Process-wide caches of bind groups (by a 64-bit key of their description) and samplers. Draws
// record only the key; the render worker turns it back into the bind group. Each cache has its
// own mutex; none is held while the other is taken.
#pragma once

#include <cstdint>

#include <webgpu/webgpu.h>

namespace nimbus::gfx {

// XXH3-64 of the layout handle and entry count, then of the raw entry array seeded with that: the
// caller fills every entry completely, the bytes between fields included.
uint64_t bind_group_key(const WGPUBindGroupDescriptor& descriptor);
// The key; the group is created on a miss. Either way its last use becomes the current frame.
uint64_t find_or_create_bind_group(const WGPUBindGroupDescriptor& descriptor);
// A new reference to the cached group, or null when the key is no longer cached.
WGPUBindGroup find_bind_group(uint64_t key);
// A new reference to the shared sampler of this description (label and chain are not part of it).
WGPUSampler find_or_create_sampler(const WGPUSamplerDescriptor& descriptor);

// Render worker, after each submitted frame: every 16th frame, groups unused for more than 32
// frames are released.
void sweep_bind_groups();
// The render targets were recreated: every group goes.
void clear_bind_groups();
// Graphics shutdown: bind groups, then samplers.
void clear_binding_caches();

uint32_t cached_bind_group_count();
uint32_t cached_sampler_count();

}  // namespace nimbus::gfx
