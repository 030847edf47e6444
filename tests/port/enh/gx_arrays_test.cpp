// Vertex arrays with their sizes, and the writers of the private array, texture-object, palette
// and normal-matrix commands, checked byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nimbus/gx/gx.h"
#include "port/console/gd/gd.h"
#include "port/gx_arrays.h"
#include "platform/memory.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

class GxArraysTest : public gxtest::GxFixture {
 protected:
  // The warnings are remembered for the whole process, so they are forgotten here; otherwise a
  // slot that warned in one test would stay silent in the next.
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    port::reset_unsized_warnings();
  }
  // The bytes the GX command writers put into a display list while `calls` run.
  template <class Calls>
  static std::vector<std::uint8_t> recorded(Calls&& calls) {
    // The list is shared by all calls with the same callable type and holds at most 512 bytes. The
    // result is a copy, so it stays valid when the buffer is used again.
    alignas(32) static std::uint8_t list[512];
    std::memset(list, 0, sizeof(list));
    GXOpenDisplayList(list, sizeof(list));
    calls();
    const std::uint32_t size = GXCloseDisplayList();
    return {list, list + size};
  }
};

// Expected bytes from pairs of value and width, most significant byte first: {0x1234, 2} gives
// 0x12, 0x34. Bits above the given width are dropped.
std::vector<std::uint8_t> be(std::initializer_list<std::pair<std::uint64_t, int>> fields) {
  std::vector<std::uint8_t> out;
  for (const auto& [value, bytes] : fields)
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

bool starts_with(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& prefix) {
  // The size is checked first because std::equal reads as many bytes as the prefix has.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

TEST_F(GxArraysTest, NormalMatrixLoadAndArrayBaseThroughTheCommandWriters) {
  const std::vector<std::uint8_t> normal = recorded([] { port::load_normal_matrix_indexed(0x1234, 2); });
  // A prefix is compared, so bytes after the command do not matter. The last field packs the count
  // less one, 8 for nine matrix values, above the address 0x400 + 3 x 2 = 0x406 for matrix 2.
  EXPECT_TRUE(starts_with(normal, be({{0x28, 1}, {0x1234, 2}, {0x8406, 2}})));
  static const std::uint8_t data[64] = {};
  const std::vector<std::uint8_t> base = recorded([] { port::gd_write_array_base(11, data, 48); });
  // The host pointer is written whole in eight bytes, high byte first like the other fields.
  EXPECT_TRUE(starts_with(base, be({{0x50, 1}, {0x12, 2}, {reinterpret_cast<std::uintptr_t>(data), 8}, {48, 4}, {1, 1}})));
}

TEST_F(GxArraysTest, TextureObjectAndPaletteSubcommandsIntoTheList) {
  alignas(32) std::uint8_t buffer[128] = {};
  GDListObject list{};
  GDInitListObject(&list, buffer, sizeof(buffer));
  GDListObject* previous = GDCurrentList;
  GDCurrentList = &list;
  static const std::uint8_t image[16] = {};
  port::gd_write_tex_obj(2, image, 64, 32, 6, 1, 2);
  // Cursor distances give the length of each command, so padding or a missing field shows up
  // before the bytes are compared.
  const std::size_t texture = static_cast<std::size_t>(list.cursor - buffer);
  port::gd_write_tlut(3, image, 1, 16);
  const std::size_t total = static_cast<std::size_t>(list.cursor - buffer);
  port::gd_write_array_stride(25, 12);
  // Restored before the first assertion: a failing ASSERT returns at once and would leave the
  // global pointing at a list on this stack frame.
  GDCurrentList = previous;
  // 1 + 2 + 1 + 8 + 4 x 4 + 1 + 2 x 4 = 37 bytes.
  ASSERT_EQ(texture, 37u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 37),
            be({{0x50, 1}, {0x30, 2}, {2, 1}, {reinterpret_cast<std::uintptr_t>(image), 8}, {64, 4}, {32, 4},
                {6, 4}, {2, 4}, {1, 1}, {0, 4}, {0, 4}}));
  // 1 + 2 + 1 + 8 + 4 + 2 + 2 x 4 = 26 bytes; the entry count takes two bytes where the texture's
  // sizes take four.
  ASSERT_EQ(total - texture, 26u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer + texture, buffer + total),
            be({{0x50, 1}, {0x31, 2}, {3, 1}, {reinterpret_cast<std::uintptr_t>(image), 8}, {1, 4}, {16, 2}, {0, 4},
                {0, 4}}));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer + total, buffer + total + 6), be({{0x08, 1}, {0xB1, 1}, {12, 4}}))
      << "the binormal-tangent arrays use the normal's stride register";
}

TEST_F(GxArraysTest, ReadableSpansInTheConsoleMemoryMap) {
  // A fixed mapping of its own, as the console memory is made.
  constexpr std::uintptr_t kBase = 0x3F0000000ull;
  constexpr std::size_t kSize = 0x20000;
  std::string error;
  ASSERT_TRUE(platform::map_anonymous_at(kBase, kSize, error)) << error;
  const auto at = [](std::uintptr_t address) { return reinterpret_cast<const void*>(address); };
  // The span ends with the mapping: 0x100 bytes are left here.
  EXPECT_EQ(port::readable_span(at(kBase + kSize - 0x100)), 0x100u);
  // 0x18000 bytes remain from this address, but a span is capped at 0x10000.
  EXPECT_EQ(port::readable_span(at(kBase + 0x8000)), 0x10000u);
  EXPECT_EQ(port::readable_span(nullptr), 0u);
  EXPECT_EQ(port::readable_span(at(kBase + kSize)), 0u) << "past the mapping";
  platform::unmap_at(kBase, kSize);
  // The same address answered 0x10000 above, so an answer remembered from before the unmapping
  // would fail here.
  EXPECT_EQ(port::readable_span(at(kBase + 0x8000)), 0u) << "unmapped";
}

// The unsized warning once per array; the normal and the binormal-tangent arrays share one.
TEST_F(GxArraysTest, UnsizedArraysWarnOncePerSlot) {
  static const std::uint8_t data[16] = {};
  ::testing::internal::CaptureStderr();
  port::gx_set_array_unsized(9, data, 12);
  port::gx_set_array_unsized(9, data, 12);
  port::gx_set_array_unsized(25, data, 12);
  // The order matters: attribute 25 has already used up the warning of the shared slot, so 10
  // stays silent. Called first, 10 would be the one to warn.
  port::gx_set_array_unsized(10, data, 12);
  const std::string text = ::testing::internal::GetCapturedStderr();
  // Counts the places where the needle starts. For attribute 9 it is the whole line, which pins
  // the wording as well.
  const auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("[port] GXSetArray(attr 9) without a size: using the readable span (max 0x10000)\n"), 1u);
  EXPECT_EQ(count("GXSetArray(attr 25)"), 1u);
  EXPECT_EQ(count("GXSetArray(attr 10)"), 0u);
  GXFlushAndWait();
}

}  // namespace
