// The same save round trip on both back ends: format, create, write, read, status, rename, delete.
#include <memory>

#include "nimbus/card/card_kxi_folder.h"
#include "nimbus/card/card_raw_file.h"
#include "tests/nimbus/card/card_test_support.h"

namespace {

using namespace nimbus::card;
using card_test::CardTest;
namespace fs = std::filesystem;
namespace fx = fixtures::card;

// One row of the parameter table. make is a plain function pointer, so rows can be copied as test
// parameters and each test builds its own card. where is a name inside the test folder.
struct Backend {
  const char* name;
  std::unique_ptr<ICard> (*make)();
  const char* where;
  uint16_t megabits;
};

// The lambdas spell out unique_ptr<ICard> because their return type must match make exactly. The
// raw card is small, 4 megabits or 64 blocks, while the folder is formatted as 128.
const Backend kBackends[] = {
    {"raw", [] { return std::unique_ptr<ICard>(std::make_unique<CardRawFile>()); }, "card.raw", 4},
    {"kxi", [] { return std::unique_ptr<ICard>(std::make_unique<CardKxiFolder>()); }, "Card A", 128},
};

class CardBackendTest : public CardTest, public ::testing::WithParamInterface<Backend> {
 protected:
  // Each call builds a new object on the same path, which stands for a restart: only what reached
  // the disk carries over. Opening a path where nothing exists is allowed, and format() can follow
  // it.
  std::unique_ptr<ICard> fresh() {
    std::unique_ptr<ICard> card = GetParam().make();
    card->set_identity("ABCE", "7Q");
    card->open(dir_ / GetParam().where);
    return card;
  }
};

TEST_P(CardBackendTest, SaveRoundTrip) {
  std::unique_ptr<ICard> card = fresh();
  EXPECT_EQ(card->verify(), -3) << "nothing there yet";
  ASSERT_EQ(card->format(0, GetParam().megabits, 0), 0);
  card->close();
  card = fresh();
  ASSERT_EQ(card->verify(), 0);
  int32_t freeBytes = 0;
  int32_t freeEntries = 0;
  card->free_space(freeBytes, freeEntries);
  // The two back ends differ in size, so later checks compare with this figure and not with a
  // fixed number.
  const int32_t emptyBytes = freeBytes;
  EXPECT_EQ(freeEntries, 127);

  FileHandle h;
  ASSERT_EQ(card->create_file("save", 3 * kBlockSize, h), 0);
  ASSERT_EQ(card->commit(), 0);
  EXPECT_EQ(card->open_by_name("save", h), 0);
  const fx::Bytes blocks = fx::pattern(3 * kBlockSize, 11);
  // Blocks are written out of order, each after its own seek from the start of the file (block 2
  // at 16384) and with its own commit. A back end that only appended would mix them up.
  for (int32_t b : {2, 0, 1}) {
    card->seek(h, b * static_cast<int32_t>(kBlockSize), 0);
    ASSERT_EQ(card->write(h, blocks.data() + b * kBlockSize, kBlockSize), 0) << b;
    ASSERT_EQ(card->commit(), 0);
  }
  CARDStatRecord status{};
  ASSERT_EQ(card->get_status(h.index, status), 0);
  EXPECT_STREQ(status.fileName, "save");
  EXPECT_EQ(status.length, 3 * kBlockSize);
  status.iconAddress = 0x40;
  // Format 2 in the lowest bits gives the first icon direct colour, which takes 2048 bytes. The
  // offsets checked after the restart follow from it: icon at 0x40, data at 0x40 + 2048.
  status.iconFormats = 2;
  ASSERT_EQ(card->set_status(h.index, status), 0);
  ASSERT_EQ(card->commit(), 0);
  EXPECT_EQ(card->close_file(h), 0);
  ASSERT_EQ(card->rename_file("save", "kept"), 0);
  ASSERT_EQ(card->commit(), 0);
  card->free_space(freeBytes, freeEntries);
  EXPECT_EQ(freeBytes, emptyBytes - 3 * static_cast<int32_t>(kBlockSize));
  EXPECT_EQ(freeEntries, 126);

  // A second start sees everything that was committed.
  card->close();
  card = fresh();
  ASSERT_EQ(card->verify(), 0);
  // The old name must be gone after the restart, or the rename would have left two entries.
  EXPECT_EQ(card->open_by_name("save", h), -4);
  ASSERT_EQ(card->open_by_name("kept", h), 0);
  fx::Bytes got(blocks.size());
  card->seek(h, 0, 0);
  ASSERT_EQ(card->read(h, got.data(), static_cast<int32_t>(got.size())), 0);
  EXPECT_EQ(got, blocks);
  ASSERT_EQ(card->get_status(h.index, status), 0);
  EXPECT_EQ(status.iconAddress, 0x40u);
  EXPECT_EQ(status.iconOffsets[0], 0x40u);
  EXPECT_EQ(status.dataOffset, 0x40u + 2048);
  ASSERT_EQ(card->delete_by_name("kept"), 0);
  ASSERT_EQ(card->commit(), 0);
  card->free_space(freeBytes, freeEntries);
  EXPECT_EQ(freeBytes, emptyBytes);
  EXPECT_EQ(freeEntries, 127);
  EXPECT_EQ(card->open_by_name("kept", h), -4);
}

TEST_P(CardBackendTest, IdentityFiltersNames) {
  std::unique_ptr<ICard> card = fresh();
  ASSERT_EQ(card->format(0, GetParam().megabits, 0), 0);
  card->close();
  card = fresh();
  FileHandle h;
  ASSERT_EQ(card->create_file("shared", kBlockSize, h), 0);
  ASSERT_EQ(card->commit(), 0);
  card->set_game_code("WXYP");
  EXPECT_STREQ(card->game_code(), "WXYP");
  // Two letters are not a valid code, so the call changes nothing and the new file below is made
  // under WXYP.
  card->set_game_code("WX");
  EXPECT_STREQ(card->game_code(), "WXYP") << "a code of the wrong length leaves the earlier one";
  EXPECT_EQ(card->open_by_name("shared", h), -4);
  ASSERT_EQ(card->create_file("shared", kBlockSize, h), 0) << "the same name under another game";
  ASSERT_EQ(card->commit(), 0);
  // The handle's two integers serve as outputs here: index receives the free bytes and position
  // the free entries. Two files leave 127 - 2 = 125, so both games' entries count. h is no longer
  // a usable handle afterwards.
  card->free_space(h.index, h.position);
  EXPECT_EQ(h.position, 125);
}

// Test names end in raw or kxi instead of 0 or 1. GoogleTest needs these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Both, CardBackendTest, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
