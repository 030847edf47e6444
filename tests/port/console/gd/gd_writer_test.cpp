// The display-list writer's encodings, padding and overflow, and the watched list initialiser.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "port/console/gd/gd.h"
#include "port/main.h"

namespace {

// Runs the display-list writer against small buffers and compares the bytes between a list's start
// and its cursor with expected encodings. The write functions take no list argument: they append
// to whatever GDCurrentList points at, so a test that writes installs its own list first. Recorder
// does this on construction and owns the buffer behind the list.
struct Recorder {
  std::vector<std::uint8_t> buffer;
  GDListObject list{};
  // The 0xEE fill lets a byte the writer skipped stand out from a zero it wrote.
  explicit Recorder(std::uint32_t size) : buffer(size, 0xEE) {
    GDInitListObject(&list, buffer.data(), size);
    GDCurrentList = &list;
  }
  std::vector<std::uint8_t> written() const {
    return {buffer.begin(), buffer.begin() + (list.cursor - list.start)};
  }
};

TEST(GDWriter, CommandEncodings) {
  struct Case {
    const char* name;
    void (*write)();
    std::vector<std::uint8_t> bytes;
  };
  // XF lengths are stored minus one: a header for 3 values carries 0x0002, and an indexed load of
  // 12 values at 0x0400 packs 11 << 12 | 0x400 into 0xB400. Multi-byte values go out most
  // significant byte first.
  const Case cases[] = {
      {"XF register", [] { GDWriteXFRegister(0x1009, 2); }, {0x10, 0x00, 0x00, 0x10, 0x09, 0x00, 0x00, 0x00, 0x02}},
      {"BP command", [] { GDWriteBPCommand(0xC0123456); }, {0x61, 0xC0, 0x12, 0x34, 0x56}},
      {"CP register", [] { GDWriteCPRegister(0x50, 0x200); }, {0x08, 0x50, 0x00, 0x00, 0x02, 0x00}},
      {"XF header", [] { GDWriteXFHeader(0x1020, 3); }, {0x10, 0x00, 0x02, 0x10, 0x20}},
      {"XF indexed C", [] { GDWriteXFIndexedC(0x0400, 12, 0x0102); }, {0x30, 0x01, 0x02, 0xB4, 0x00}},
      {"subcommand", [] { GDWriteSubcommandHeader(0x0007); }, {0x50, 0x00, 0x07}},
      {"F32", [] { GDWriteF32(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"U64", [] { GDWriteU64(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"physical address", [] { GDWritePhysicalAddress(reinterpret_cast<void*>(0x80001234u)); }, {0, 0, 0x12, 0x34}},
  };
  for (const Case& c : cases) {
    Recorder r(64);
    c.write();
    EXPECT_EQ(r.written(), c.bytes) << c.name;
  }
}

TEST(GDWriter, PadsToThirtyTwoBytes) {
  alignas(32) static std::uint8_t buffer[96];
  GDListObject list{};
  GDInitListObject(&list, buffer, sizeof(buffer));
  GDCurrentList = &list;
  GDPadTo32Bytes();
  EXPECT_EQ(list.cursor, buffer) << "already on a multiple of 32";
  GDWriteU8(1);
  GDPadTo32Bytes();
  EXPECT_EQ(list.cursor, buffer + 32) << "31 zero bytes after one byte";
  for (int i = 1; i < 32; ++i) EXPECT_EQ(buffer[i], 0) << i;
}

GDListObject gFresh{};
std::uint8_t gFreshBuffer[16];
// An overflow handler has to leave a list with room in GDCurrentList, because the pending write
// then goes there.
void SwitchToFreshList() {
  GDInitListObject(&gFresh, gFreshBuffer, sizeof(gFreshBuffer));
  GDCurrentList = &gFresh;
}

TEST(GDWriter, OverflowGoesToTheHandlersListOrIsFatal) {
  Recorder r(3);
  GDInstallOverflowHandler(SwitchToFreshList);
  EXPECT_EQ(GDGetOverflowHandler(), &SwitchToFreshList);
  GDWriteU32(0xAABBCCDD);
  EXPECT_EQ(r.list.cursor, r.list.start) << "nothing written to the full list";
  ASSERT_EQ(GDCurrentList, &gFresh);
  EXPECT_EQ(gFreshBuffer[0], 0xAA);
  EXPECT_EQ(gFresh.cursor, gFreshBuffer + 4);
  GDInstallOverflowHandler(nullptr);

  // The death-test statement runs in a child process, so the list it installs does not replace
  // this process's current one.
  EXPECT_DEATH(
      {
        Recorder small(1);
        GDWriteU16(1);
      },
      "GDWrite: display list overflowed");
}

TEST(GDWriter, WatchedInitialiserSetsUpTheList) {
  std::uint8_t buffer[40];
  GDListObject list{};
  port::gd_init_list_watched(&list, buffer, sizeof(buffer));
  EXPECT_EQ(list.start, buffer);
  EXPECT_EQ(list.cursor, buffer);
  EXPECT_EQ(list.length, 40u);
  EXPECT_EQ(list.end, buffer + 40);
}

}  // namespace
