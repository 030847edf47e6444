// Draw and encoder-task type registries: handles, release and reuse, refusals.
#include "nimbus/gfx/registry.h"

#include <gtest/gtest.h>

#include "nimbus/config.h"

namespace {

using namespace nimbus::gfx;

// Registers, looks up and releases types, and compares handles with exact numbers. A handle holds
// a slot in its low 32 bits and a generation in its high 32, and both tests depend on the tables
// emptied by SetUp, where slots start at 0 and generations at 1. The two callbacks are there to be
// non-null and are not called.
void draw(const DrawContext&, WGPURenderPassEncoder, const void*, uint32_t, void*) {}
void execute(const TaskContext&, WGPUCommandEncoder, const void*, uint32_t, void*) {}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nimbus::config().logLevel = 4;
    clear_registries();
  }
};

TEST_F(RegistryTest, HandlesOfReleasedSlotsNeverResolveAgain) {
  int user = 0;
  const uint64_t a = register_draw_type({"a", &draw, &user});
  const uint64_t b = register_draw_type({nullptr, &draw, nullptr});
  EXPECT_EQ(a, uint64_t(1) << 32) << "slot 0, generation 1";
  EXPECT_EQ(b, (uint64_t(1) << 32) + 1) << "slot 1, generation 1; a null name is accepted";
  ASSERT_TRUE(find_draw_type(a));
  EXPECT_EQ(find_draw_type(a)->user, &user);
  unregister_draw_type(a);
  EXPECT_FALSE(find_draw_type(a));
  // Takes over the slot that the first type left, with the generation raised to 2, and 2 << 32
  // equals 1 << 33.
  const uint64_t c = register_draw_type({"c", &draw, nullptr});
  EXPECT_EQ(c, uint64_t(1) << 33) << "slot 0 again, generation 2";
  EXPECT_FALSE(find_draw_type(a)) << "the released handle stays invalid";
  unregister_draw_type(a);  // second release of a stale handle: nothing
  // Slot 0 now belongs to this type, so the stale release must not have freed it.
  EXPECT_TRUE(find_draw_type(c));
  EXPECT_TRUE(find_draw_type(b));
}

TEST_F(RegistryTest, RefusalsAndLookupsThatFail) {
  EXPECT_EQ(register_draw_type({"x", nullptr, nullptr}), 0u);
  EXPECT_EQ(register_encoder_task_type({"x", nullptr, nullptr, nullptr}), 0u);
  const uint64_t t = register_encoder_task_type({"t", &execute, nullptr, nullptr});
  EXPECT_EQ(t, uint64_t(1) << 32) << "the refused registration took no slot";
  ASSERT_TRUE(find_encoder_task_type(t));
  EXPECT_EQ(find_encoder_task_type(t)->completion, nullptr);
  // In order: no handle, a slot never used, a generation not yet given out, and generation 0.
  const uint64_t lookups[] = {0, make_handle(5, 1), make_handle(0, 2), make_handle(0, 0)};
  for (const uint64_t h : lookups) {
    EXPECT_FALSE(find_encoder_task_type(h)) << std::hex << h;
    EXPECT_FALSE(find_draw_type(h)) << std::hex << h;
  }
  clear_registries();
  EXPECT_FALSE(find_encoder_task_type(t)) << "shutdown empties the tables";
  // Clearing restarts slots and generations, so the new handle has the same value as the old one.
  EXPECT_EQ(register_encoder_task_type({"t", &execute, nullptr, nullptr}), uint64_t(1) << 32);
}

}  // namespace
