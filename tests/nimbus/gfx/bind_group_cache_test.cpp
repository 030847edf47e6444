// The bind-group and sampler caches without a device: their keys, the entries they keep and the
// sweep of bind groups by age. Without a device the entries hold no objects, but they are made and
// dropped as with one.
#include "nimbus/gfx/bind_group_cache.h"

#include <cstring>

#include <gtest/gtest.h>

#include "nimbus/gfx/core.h"

namespace {

using namespace nimbus::gfx;

// Checks that equal descriptors share one cache entry and that stale bind groups are dropped by
// frame age. The tests request entries through plain descriptors, move the frame counter by hand
// and read the entry counts back. Caches and counter outlive a single test, so the fixture empties
// the caches before and after each one and puts the counter back to 0 at the end.
class BindingCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_binding_caches(); }
  void TearDown() override {
    clear_binding_caches();
    set_frame_counter(0);
  }
};

// A complete descriptor over entries whose every byte the test sets.
struct Descriptor {
  // d.entries points into this object's own array, so a copied Descriptor would still point at the
  // entries of its source. The temporaries in the tests live until the end of their full
  // expression, long enough for the call that takes .d.
  WGPUBindGroupEntry entries[2];
  WGPUBindGroupDescriptor d{};
  explicit Descriptor(uintptr_t layout, uint64_t offset = 0, const char* label = "GX Texture Bind Group") {
    // Assigning members need not set the padding bytes, and the key hashes the entries byte by
    // byte. Without the memset two equal descriptors could get different keys.
    std::memset(entries, 0, sizeof(entries));
    entries[0].binding = 0;
    entries[1].binding = 1;
    entries[1].offset = offset;
    d.label = {label, WGPU_STRLEN};
    d.layout = reinterpret_cast<WGPUBindGroupLayout>(layout);
    d.entryCount = 2;
    d.entries = entries;
  }
};

TEST_F(BindingCacheTest, BindGroupKeysHashLayoutCountAndEveryEntryByte) {
  const Descriptor a(0x1000);
  // The two descriptors keep their entries at different addresses, so equal keys show that the
  // contents are hashed and not the pointer.
  EXPECT_EQ(bind_group_key(Descriptor(0x1000).d), bind_group_key(a.d));
  EXPECT_EQ(bind_group_key(Descriptor(0x1000, 0, "another label").d), bind_group_key(a.d)) << "the label is no part";
  EXPECT_NE(bind_group_key(Descriptor(0x2000).d), bind_group_key(a.d)) << "another layout";
  EXPECT_NE(bind_group_key(Descriptor(0x1000, 8).d), bind_group_key(a.d)) << "another entry";
  Descriptor gap(0x1000);
  reinterpret_cast<uint8_t*>(&gap.entries[0])[4] = 1;  // between the binding and the buffer
  EXPECT_NE(bind_group_key(gap.d), bind_group_key(a.d)) << "entries are hashed as raw memory";
  Descriptor one(0x1000);
  one.d.entryCount = 1;
  EXPECT_NE(bind_group_key(one.d), bind_group_key(a.d));

  EXPECT_EQ(find_or_create_bind_group(a.d), bind_group_key(a.d));
  EXPECT_EQ(find_or_create_bind_group(Descriptor(0x1000, 0, "another label").d), bind_group_key(a.d));
  EXPECT_EQ(cached_bind_group_count(), 1u);
  find_or_create_bind_group(Descriptor(0x1000, 8).d);
  EXPECT_EQ(cached_bind_group_count(), 2u);
  EXPECT_EQ(find_bind_group(0x1234), nullptr) << "a key not in the cache";
}

// A group lives while younger than 33 frames at a sweep; sweeps run on multiples of 16 only, and
// never once the counter reads 0xFFFFFFFF.
TEST_F(BindingCacheTest, SweepReleasesGroupsUnusedForMoreThan32Frames) {
  struct Case {
    uint32_t used, sweep;
    bool kept;
  };
  const Case cases[] = {
      {100, 112, true},  {100, 128, true},  {100, 144, false}, {100, 136, true},  {100, 145, true},  {96, 128, true},
      {95, 128, false},  {500, 0, false},   {0, 0, true},      {0xFFFFFF00, 0xFFFFFFFF, true},
  };
  for (const Case& c : cases) {
    clear_bind_groups();
    // The entry is stamped with the counter as it stands at creation, so this comes first. Ages
    // are unsigned: 95 to 128 is 33 and drops the group, 96 to 128 is 32 and keeps it, and 500 to
    // 0 wraps to 4294966796 and drops it. From 100 to 136 is 36, but 136 is no multiple of 16, so
    // nothing is swept.
    set_frame_counter(c.used);
    find_or_create_bind_group(Descriptor(0x1000).d);
    set_frame_counter(c.sweep);
    sweep_bind_groups();
    EXPECT_EQ(cached_bind_group_count(), c.kept ? 1u : 0u) << "used at " << c.used << ", swept at " << c.sweep;
  }
  // A group asked for again is stamped anew.
  clear_bind_groups();
  set_frame_counter(100);
  find_or_create_bind_group(Descriptor(0x1000).d);
  set_frame_counter(140);
  find_or_create_bind_group(Descriptor(0x1000).d);
  // Counted from frame 100 the age would be 44 and the group would go; counted from the second
  // request it is 4.
  set_frame_counter(144);
  sweep_bind_groups();
  EXPECT_EQ(cached_bind_group_count(), 1u);
}

TEST_F(BindingCacheTest, SamplersAreOneEntryPerDescriptionWhateverTheirLabel) {
  WGPUSamplerDescriptor base{};
  base.label = {"Generated Filtering Sampler", WGPU_STRLEN};
  base.addressModeU = base.addressModeV = base.addressModeW = WGPUAddressMode_Repeat;
  base.magFilter = base.minFilter = WGPUFilterMode_Linear;
  base.mipmapFilter = WGPUMipmapFilterMode_Linear;
  base.lodMaxClamp = 10.0f;
  base.maxAnisotropy = 1;
  struct Case {
    const char* name;
    void (*change)(WGPUSamplerDescriptor&);
    bool sameEntry;
  };
  const Case cases[] = {
      {"another label", [](WGPUSamplerDescriptor& d) { d.label = {"Empty sampler", WGPU_STRLEN}; }, true},
      {"another anisotropy", [](WGPUSamplerDescriptor& d) { d.maxAnisotropy = 16; }, false},
      {"another W address mode", [](WGPUSamplerDescriptor& d) { d.addressModeW = WGPUAddressMode_ClampToEdge; },
       false},
      {"another maximum LOD", [](WGPUSamplerDescriptor& d) { d.lodMaxClamp = 9.0f; }, false},
      {"a compare function", [](WGPUSamplerDescriptor& d) { d.compare = WGPUCompareFunction_Less; }, false},
  };
  for (const Case& c : cases) {
    clear_binding_caches();
    find_or_create_sampler(base);
    WGPUSamplerDescriptor other = base;
    c.change(other);
    find_or_create_sampler(other);
    EXPECT_EQ(cached_sampler_count(), c.sameEntry ? 1u : 2u) << c.name;
  }
  // 4096 is a multiple of 16, so the sweep really runs. The two samplers counted below were left
  // by the last case of the loop.
  set_frame_counter(4096);
  sweep_bind_groups();
  EXPECT_EQ(cached_sampler_count(), 2u) << "samplers are never swept";
  clear_bind_groups();
  EXPECT_EQ(cached_sampler_count(), 2u) << "new render targets keep the samplers";
}

}  // namespace
