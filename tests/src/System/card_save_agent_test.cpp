// The memory-card save agent: the save file's blocks and checksums, the alternating copies of a
// save, damaged copies, the mount rules, and the header, over a card with injected faults and over
// the real card back ends.
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "System/CardSaveAgent.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/card/card_api.h"
#include "nimbus/config.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/card/card_fixtures.h"
#include "tools/fixtures/save_file.h"

namespace {

namespace cs = kvr::fixtures::card_save;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- A card held in memory, with faults to order ----------------------------------------------

struct FakeCard {
  // 8192 is the sector size the tests treat as usable. Another size, such as 512, makes the agent
  // answer -256 before it mounts.
  std::int32_t sectorSize = 8192;
  std::int32_t probeResult = 0;
  std::int32_t mountResult = 0;
  std::int32_t verifyResult = 0;
  // More than the save file needs: its seven blocks of 8192 bytes take 0xE000.
  std::int32_t freeBytes = 0x20000;
  std::int32_t freeEntries = 10;
  bool exists = false;
  Bytes file;
  CARDStatRecord status{};
  std::int32_t failWriteResult = 0;  // given by the next write instead of writing
  bool tearNextWrite = false;        // the next write stops halfway and reports -5
  int calls = 0;                     // card calls made
  int removeAtCall = 0;              // the call that finds the card removed (-5), 0 for none
  // Block numbers of the writes that went through whole, in order. A refused or torn write adds
  // nothing, so a test can tell both how many blocks changed and in which order.
  std::vector<std::int32_t> writtenBlocks;
  int mounts = 0;
  int releases = 0;
  // Callback given with the latest mount that reached the card. A test calls it by hand to play
  // the card being taken out.
  CARDCallback detach = nullptr;
};
// Global because the card operations are plain functions with no context argument. Tests that use
// it must reset it, or a file and counters from an earlier run would carry over.
FakeCard gCard;
// Counts the call and compares for equality, so exactly one call fails and the next finds the card
// back. The count is raised first and starts at 1, so a removeAtCall of 0 never matches.
bool removed() { return ++gCard.calls == gCard.removeAtCall; }

// The sector size is filled in even when probeResult is a failure; only a removal leaves it
// untouched.
std::int32_t fakeProbe(std::int32_t, std::int32_t* memory, std::int32_t* sector) {
  if (removed()) return -5;
  if (memory != nullptr) *memory = 4;
  *sector = gCard.sectorSize;
  return gCard.probeResult;
}
// Does not go through removed(), so a release never uses up a call number and cannot be the one
// that fails. Format and close behave the same way.
std::int32_t fakeRelease(std::int32_t) {
  ++gCard.releases;
  return 0;
}
// The mount is counted and the callback kept even when mountResult is an error, so mounts counts
// attempts that got as far as the card.
std::int32_t fakeMount(std::int32_t, void*, CARDCallback detach) {
  if (removed()) return -5;
  ++gCard.mounts;
  gCard.detach = detach;
  return gCard.mountResult;
}
std::int32_t fakeVerify(std::int32_t) {
  if (removed()) return -5;
  return gCard.verifyResult;
}
std::int32_t fakeFormat(std::int32_t) {
  gCard.exists = false;
  return 0;
}
std::int32_t fakeFreeSpace(std::int32_t, std::int32_t* bytes, std::int32_t* entries) {
  if (removed()) return -5;
  *bytes = gCard.freeBytes;
  *entries = gCard.freeEntries;
  return 0;
}
// A new file starts with both addresses at 0xFFFFFFFF, which marks it as unfinished until the
// agent sets its status. The banner format starts at 0x80 so that a test can see this bit survive
// when the agent sets the format.
std::int32_t fakeCreate(std::int32_t slot, const char* name, std::uint32_t size, CARDFileHandle* file) {
  if (removed()) return -5;
  if (gCard.exists) return -7;
  gCard.exists = std::strcmp(name, "super_ruvio_solvane") == 0;
  gCard.file.assign(size, 0);
  gCard.status = CARDStatRecord{};
  gCard.status.bannerFormat = 0x80;
  gCard.status.iconAddress = 0xFFFFFFFF;
  gCard.status.commentAddress = 0xFFFFFFFF;
  *file = CARDFileHandle{slot, 3, 0, static_cast<std::int32_t>(size), 0};
  return 0;
}
std::int32_t fakeOpen(std::int32_t slot, const char* name, CARDFileHandle* file) {
  if (removed()) return -5;
  if (!gCard.exists || std::strcmp(name, "super_ruvio_solvane") != 0) return -4;
  *file = CARDFileHandle{slot, 3, 0, static_cast<std::int32_t>(gCard.file.size()), 0};
  return 0;
}
std::int32_t fakeClose(CARDFileHandle*) { return 0; }
std::int32_t fakeRead(CARDFileHandle*, void* buffer, std::int32_t length, std::int32_t offset) {
  if (removed()) return -5;
  // Negative values are ruled out first, so the casts to size_t cannot turn them into huge numbers
  // and the sum is a true end position.
  if (offset < 0 || length < 0 || std::size_t(offset) + std::size_t(length) > gCard.file.size()) return -11;
  std::memcpy(buffer, gCard.file.data() + offset, std::size_t(length));
  return 0;
}
std::int32_t fakeWrite(CARDFileHandle*, const void* data, std::int32_t length, std::int32_t offset) {
  // Checked before removed(), so a write failed this way leaves the file's bytes alone and is not
  // counted as a card call.
  if (gCard.failWriteResult != 0) return std::exchange(gCard.failWriteResult, 0);
  if (offset < 0 || length < 0 || std::size_t(offset) + std::size_t(length) > gCard.file.size()) return -11;
  // A removal and an ordered tear end alike: the first half is stored and -5 returned. For a block
  // of 8192 bytes the new generation and first 4092 data bytes land, while the old checksum at
  // 8188 stays. When removed() is true the tear flag is not consumed.
  if (removed() || std::exchange(gCard.tearNextWrite, false)) {
    std::memcpy(gCard.file.data() + offset, data, std::size_t(length) / 2);
    return -5;
  }
  std::memcpy(gCard.file.data() + offset, data, std::size_t(length));
  // Gives the right block number only for writes that start on a block boundary.
  gCard.writtenBlocks.push_back(offset / 8192);
  return 0;
}
std::int32_t fakeGetStatus(std::int32_t, std::int32_t number, CARDStatRecord* status) {
  if (removed()) return -5;
  // 3 is the number that create and open put in the handle, so a status call with any other number
  // fails as for a missing file.
  if (number != 3) return -4;
  *status = gCard.status;
  return 0;
}
std::int32_t fakeSetStatus(std::int32_t, std::int32_t number, const CARDStatRecord* status) {
  if (removed()) return -5;
  if (number != 3) return -4;
  gCard.status = *status;
  return 0;
}
// The entries are matched by position. Release, verify and format share one signature, so swapping
// two of them would still compile and quietly change what the tests exercise.
constexpr TCardOps kFakeOps{fakeProbe, fakeRelease, fakeMount,  fakeVerify,    fakeFormat,   fakeFreeSpace, fakeCreate,
                            fakeOpen,  fakeClose,   fakeRead,   fakeWrite,     fakeGetStatus, fakeSetStatus};

// A finished save file on the fake card.
void putFile(const std::vector<Bytes>& blocks) {
  // Besides the contents, both addresses must be set. With commentAddress left at 0xFFFFFFFF the
  // agent would treat the file as unfinished and read its saves as empty.
  gCard.exists = true;
  gCard.file = cs::file(blocks);
  gCard.status = CARDStatRecord{};
  gCard.status.iconAddress = 68;
  gCard.status.commentAddress = 4;
}

// ---- The agent, run to each result ---------------------------------------------------------------

struct AgentRig {
  // One block. Reads and writes of saves and of the header all pass through this buffer, so each
  // new request may replace what an earlier one left there.
  alignas(32) std::uint8_t buffer[8192];
  alignas(32) std::uint8_t work[40960];
  alignas(32) std::uint8_t stack[4096];
  TCardSaveAgent agent;
  CardSaveSummary summaries[3];

  // The agent is handed pointers into this object's own arrays, so a rig has to stay where it was
  // built for as long as the agent runs.
  explicit AgentRig(const TCardOps& ops) : agent(buffer, work, 0, 14, stack, sizeof stack, ops) {}

  // Polls until the command is done. The yield lets the agent's thread run; without it this loop
  // could keep the processor and the result might never come.
  std::int32_t wait() {
    std::int32_t result = agent.pollResult();
    while (result == TCardSaveAgent::kBusy) {
      OSYieldCurrent();
      result = agent.pollResult();
    }
    return result;
  }
  std::int32_t scan() {
    // Filled with a non-zero pattern first, so that a summary the scan failed to write cannot pass
    // for an empty save.
    std::memset(summaries, 0xEE, sizeof summaries);
    agent.requestScan(summaries);
    return wait();
  }
  std::int32_t create() {
    agent.requestCreateFile();
    return wait();
  }
  // The data has to be streamed into the block buffer before the request is posted, because the
  // command sends what the buffer holds at that time. The agent refuses with -128 unless the save
  // was read since the mount.
  std::int32_t write(std::int32_t save, const Bytes& data) {
    ZSPMemoryOutputStream out;
    agent.openDataWriter(out);
    out.write(data.data(), static_cast<std::int32_t>(data.size()));
    agent.requestWriteSave(save);
    return wait();
  }
  // The reader is opened only after the command has ended, since the command fills the buffer. It
  // is opened after a failure too, so data means something only when the result allows it. 8184 is
  // a block less its 4-byte generation and 4-byte checksum.
  std::int32_t read(std::int32_t save, Bytes& data) {
    agent.requestReadSave(save);
    const std::int32_t result = wait();
    ZSPMemoryInputStream in;
    agent.openDataReader(in);
    data.assign(8184, 0);
    in.read(data.data(), 8184);
    return result;
  }
};

// Block 0 is the header. Save s has its first copy in block 1 + 2s and its second in 2 + 2s, so
// save 2 owns blocks 5 and 6.
Bytes blockOfFile(const Bytes& file, int n) { return Bytes(file.begin() + n * 8192, file.begin() + (n + 1) * 8192); }
// A read returns the whole data area, so a short payload has to be extended with zeros before the
// two are compared.
Bytes padded(Bytes data) {
  data.resize(8184, 0);
  return data;
}

class CardSaveAgentTest : public ::testing::Test {
protected:
  void SetUp() override { gCard = FakeCard{}; }
};

// ---- Blocks --------------------------------------------------------------------------------------

TEST(CardSaveBlock, ChecksumWord) {
  // The upper half of the checksum is the sum of the 16-bit little-endian words, the lower half
  // the sum of their complements, both mod 65536. For a single word 0x1234 that gives 0x1234 above
  // and 0xF002 - 0x1234 = 0xDDCE below.
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    std::uint32_t expected;
  };
  // 4094 words: zero words sum their complements to 4094 x 0xFFFF = 0xF002 (mod 65536).
  const Case cases[] = {
      {"all zero", {}, 0x0000F002u},
      {"generation 1", {{0, 1}}, 0x0001F001u},
      {"a word 0x1234 at 2", {{2, 0x34}, {3, 0x12}}, 0x1234DDCEu},
      {"the last covered byte", {{8187, 0x01}}, 0x0100EF02u},
  };
  for (const Case& c : cases) {
    Bytes block(8192, 0);
    for (auto [at, value] : c.bytes) block[at] = value;
    EXPECT_EQ(cardBlockChecksum(block.data()), c.expected) << c.what;
    cardSealBlock(block.data());
    EXPECT_EQ(cs::get_le32(block.data() + 8188), c.expected) << c.what << ": stored little-endian";
    EXPECT_TRUE(cardBlockValid(block.data()));
    // Byte 8187 is the last one before the stored checksum, so a flip there shows that the sum
    // covers the data to its very end.
    block[8187] ^= 1;
    EXPECT_FALSE(cardBlockValid(block.data())) << c.what;
  }
  // The checksum's own four bytes are 0xFF here too and must not be summed: 4094 words of 0xFFFF
  // give 0xF002, while all 4096 would give 0xF000.
  Bytes ones(8192, 0xFF);
  EXPECT_EQ(cardBlockChecksum(ones.data()), 0xF0020000u);
}

TEST(CardSaveBlock, HeaderTexts) {
  // Language 0 puts the month first, 1 to 4 the day first, and an unknown number such as 9 falls
  // back to the text of 0. The Japanese comment is split into two literals because the escape \x8E
  // would otherwise take in the digits 24 that follow it.
  struct Case {
    bool japan;
    std::int32_t language;
    const char* title;
    const char* comment;
  };
  // 24 March.
  const Case cases[] = {
      {false, 0, "Super Ruvio Solvane", "3/24 Save Data"},
      {false, 1, "Super Ruvio Solvane", "Gespeichert am: 24.3."},
      {false, 2, "Super Ruvio Solvane", "Dern. sauvegarde le 24/3"},
      {false, 3, "Super Ruvio Solvane", "Datos: 24/3."},
      {false, 4, "Super Ruvio Solvane", "Ultimo salvataggio 24/3"},
      {false, 9, "Super Ruvio Solvane", "3/24 Save Data"},
      {true, 256,
       "\x83\x58\x81\x5B\x83\x70\x81\x5B\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x5C\x83\x8B\x83\x94\x83\x46\x81\x5B\x83\x93",
       "3\x8C\x8E"
       "24\x93\xFA\x82\xCC\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E\x82\xC5\x82\xB7"},
  };
  for (const Case& c : cases) {
    char title[32];
    char comment[32];
    cardHeaderTexts(c.japan, c.language, 3, 24, title, comment);
    EXPECT_STREQ(title, c.title) << c.language;
    EXPECT_STREQ(comment, c.comment) << c.language;
  }
}

// ---- The agent over the fake card ------------------------------------------------------------------

TEST_F(CardSaveAgentTest, NewFileReadsAsThreeEmptySavesAndIsFinished) {
  // The first scan mounts the card and finds no file; creation then writes all seven blocks in
  // order and sets the status.
  AgentRig rig(kFakeOps);
  EXPECT_EQ(rig.scan(), -4) << "no file yet";
  ASSERT_EQ(rig.create(), 0);
  EXPECT_EQ(gCard.writtenBlocks, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
  for (int n = 1; n < 7; ++n) {
    const Bytes b = blockOfFile(gCard.file, n);
    EXPECT_TRUE(cs::sealed(b.data())) << n;
    EXPECT_EQ(cs::get_le32(b.data()), 0u);
    EXPECT_EQ(cs::get_le32(b.data() + 8188), 0x0000F002u) << "an all-zero block";
  }
  const Bytes header = blockOfFile(gCard.file, 0);
  EXPECT_TRUE(cs::sealed(header.data()));
  EXPECT_STREQ(reinterpret_cast<const char*>(header.data() + 4), "Super Ruvio Solvane");
  EXPECT_EQ(gCard.status.bannerFormat, 0x81) << "format 1, the other bits kept";
  EXPECT_EQ(gCard.status.iconFormats, 5);
  EXPECT_EQ(gCard.status.iconSpeeds, 0x000F);
  EXPECT_EQ(gCard.status.iconAddress, 68u);
  EXPECT_EQ(gCard.status.commentAddress, 4u);

  // Generation 0 in both copies with a valid checksum counts as an empty save, not as a damaged
  // one, so scan and read both succeed.
  ASSERT_EQ(rig.scan(), 0);
  const CardSaveSummary zero{};
  for (const CardSaveSummary& s : rig.summaries) EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
  Bytes data;
  EXPECT_EQ(rig.read(1, data), 0);
  EXPECT_EQ(data, Bytes(8184, 0));
}

TEST_F(CardSaveAgentTest, UnfinishedFileReadsEmptyAndTheFirstSaveFinishesIt) {
  // The icon address alone does not make a file finished: the comment address is still unset, as
  // when creation stopped partway. The contents are filled with 0xAB so that any byte taken from
  // the card would show.
  gCard.exists = true;
  gCard.file.assign(0xE000, 0xAB);
  gCard.status.iconAddress = 68;
  gCard.status.commentAddress = 0xFFFFFFFF;
  AgentRig rig(kFakeOps);
  ASSERT_EQ(rig.scan(), 0);
  EXPECT_EQ(rig.summaries[0].state, 0);
  EXPECT_EQ(rig.summaries[0].saveCount, 0u) << "blank, not the garbage on the card";
  Bytes data;
  ASSERT_EQ(rig.read(0, data), 0);
  EXPECT_EQ(data, Bytes(8184, 0));
  // Both copies of save 2 count as generation 0, so the new one is generation 1 in the second
  // copy, block 6. The save goes first, and the header and remaining blocks follow before the
  // comment address marks the file finished.
  ASSERT_EQ(rig.write(2, {9, 8, 7}), 0);
  EXPECT_EQ(gCard.writtenBlocks, (std::vector<std::int32_t>{6, 0, 1, 2, 3, 4, 5})) << "the save, then the rest";
  EXPECT_EQ(gCard.status.commentAddress, 4u);
  EXPECT_EQ(cs::get_le32(gCard.file.data() + 6 * 8192), 1u);
}

TEST_F(CardSaveAgentTest, GenerationsAlternateBetweenTheCopies) {
  AgentRig rig(kFakeOps);
  ASSERT_EQ(rig.create(), 0);
  ASSERT_EQ(rig.scan(), 0);
  // Creation has already recorded seven writes, which would upset the counts below.
  gCard.writtenBlocks.clear();
  // Save 1 lives in blocks 3 (first copy) and 4 (second copy).
  const std::uint32_t expectedBlock[] = {4, 3, 4};
  for (std::uint32_t generation = 1; generation <= 3; ++generation) {
    const Bytes payload = cs::data(1116, generation);
    ASSERT_EQ(rig.write(1, payload), 0) << generation;
    ASSERT_EQ(gCard.writtenBlocks.size(), generation);
    EXPECT_EQ(gCard.writtenBlocks.back(), static_cast<std::int32_t>(expectedBlock[generation - 1]));
    const Bytes b = blockOfFile(gCard.file, static_cast<int>(expectedBlock[generation - 1]));
    EXPECT_EQ(cs::get_le32(b.data()), generation);
    EXPECT_TRUE(cs::sealed(b.data()));
    Bytes back;
    ASSERT_EQ(rig.read(1, back), 0);
    EXPECT_EQ(back, padded(payload)) << "the newest copy is read";
  }
  EXPECT_EQ(cs::get_le32(gCard.file.data() + 3 * 8192), 2u) << "the older copy stays";
}

TEST_F(CardSaveAgentTest, CopiesChosenByStateAndGeneration) {
  const Bytes a = cs::data(28, 1);
  const Bytes b = cs::data(28, 2);
  // The read takes the valid copy with the newer generation, or the first on a tie; the next write
  // goes to the other copy with that generation plus one. A damaged copy's generation is ignored:
  // 5 damaged beside 3 valid leads to 4, not 6.
  struct Case {
    const char* what;
    Bytes first, second;
    std::int32_t readResult;
    const Bytes* readData;  // null: all zero
    std::int32_t summaryState;
    std::int32_t nextBlock;  // where the next write goes (copies are blocks 1 and 2)
    std::uint32_t nextGeneration;
  };
  // Newer has to be judged by distance around 2^32. A plain unsigned comparison would rank
  // 0xFFFFFFFF above 0 and give back the old save. With both copies damaged, the write goes on as
  // from a tie at generation 0: second copy, generation 1.
  const Case cases[] = {
      {"first damaged, second 3", cs::damaged(cs::block(5, a)), cs::block(3, b), 0, &b, 0, 1, 4},
      {"second damaged", cs::block(6, a), cs::damaged(cs::block(7, b)), 0, &a, 0, 2, 7},
      {"second newer", cs::block(4, a), cs::block(5, b), 0, &b, 0, 1, 6},
      {"first newer", cs::block(8, a), cs::block(7, b), 0, &a, 0, 2, 9},
      {"equal generations", cs::block(2, a), cs::block(2, b), 0, &a, 0, 2, 3},
      {"both damaged", cs::damaged(cs::block(1, a)), cs::damaged(cs::block(2, b)), -128, nullptr, 1, 2, 1},
      // Generations count on past 2^32: 0 follows 0xFFFFFFFF.
      {"at the wrap", cs::block(0xFFFFFFFE, a), cs::block(0xFFFFFFFF, b), 0, &b, 0, 1, 0},
      {"past the wrap", cs::block(0, a), cs::block(0xFFFFFFFF, b), 0, &a, 0, 2, 1},
      {"past the wrap, second newer", cs::block(0xFFFFFFFE, a), cs::block(1, b), 0, &b, 0, 1, 2},
      // The copy a read takes is never the one overwritten, whatever the generations' parity.
      {"newest first is odd, second damaged", cs::block(5, a), cs::damaged(cs::block(2, b)), 0, &a, 0, 2, 6},
      {"both odd, first newer", cs::block(5, a), cs::block(3, b), 0, &a, 0, 2, 6},
      {"both even, second newer", cs::block(2, a), cs::block(4, b), 0, &b, 0, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp resets the card once per test only, so each case has to start from a new one itself.
    gCard = FakeCard{};
    putFile({cs::block(0), c.first, c.second, cs::block(0), cs::block(0), cs::block(0), cs::block(0)});
    AgentRig rig(kFakeOps);
    // The scan succeeds even when both copies of a save are damaged. The damage shows in that
    // save's state, and only a read of the save itself returns -128.
    ASSERT_EQ(rig.scan(), 0);
    EXPECT_EQ(rig.summaries[0].state, c.summaryState);
    if (c.readData != nullptr) {
      // The summary is the first 28 bytes of the chosen copy's data.
      EXPECT_EQ(rig.summaries[0].version, cs::get_le32(c.readData->data()));
      EXPECT_EQ(rig.summaries[0].saveCount, cs::get_le32(c.readData->data() + 20));
      EXPECT_EQ(rig.summaries[0].shineCount, (*c.readData)[24] | (*c.readData)[25] << 8);
    }
    Bytes data;
    EXPECT_EQ(rig.read(0, data), c.readResult);
    if (c.readResult == 0) {
      EXPECT_EQ(data, padded(c.readData != nullptr ? *c.readData : Bytes{}));
    }
    // A save with two damaged copies can still be written, which is how it becomes readable again.
    ASSERT_EQ(rig.write(0, {1}), 0);
    ASSERT_EQ(gCard.writtenBlocks.size(), 1u);
    EXPECT_EQ(gCard.writtenBlocks[0], c.nextBlock);
    EXPECT_EQ(cs::get_le32(gCard.file.data() + c.nextBlock * 8192), c.nextGeneration);
    ASSERT_EQ(rig.read(0, data), 0) << "the rewritten copy is readable";
    EXPECT_EQ(data[0], 1);
  }
}

TEST_F(CardSaveAgentTest, WriteRefusedUntilTheSaveWasReadSinceTheMount) {
  putFile({cs::block(0), cs::block(1, {5}), cs::block(0)});
  AgentRig rig(kFakeOps);
  // The agent does not yet know which copy is newer, so a write could hit the only good one. It
  // refuses instead and leaves the card untouched.
  EXPECT_EQ(rig.write(0, {1}), -128) << "no scan yet";
  EXPECT_TRUE(gCard.writtenBlocks.empty());

  // Scanned, then the card is swapped: the layer reports the detach, and the new card holds another
  // game's save with a high generation. The write must not land there on the old card's records.
  ASSERT_EQ(rig.scan(), 0);
  const Bytes before = gCard.file;
  gCard.file = cs::file({cs::block(0), cs::block(40, {6}), cs::block(41, {7})});
  ASSERT_NE(gCard.detach, nullptr);
  // The callback makes the agent drop what it knew of the old card. The next command mounts again,
  // but a mount alone does not permit a write; that takes another scan.
  gCard.detach(0, -3);
  EXPECT_EQ(rig.write(0, {1}), -128);
  EXPECT_TRUE(gCard.writtenBlocks.empty());
  EXPECT_EQ(gCard.mounts, 2) << "the new card was mounted";
  ASSERT_EQ(rig.scan(), 0);
  // The newest copy on the new card is generation 41 in the second place, so this write lands in
  // block 1.
  EXPECT_EQ(rig.write(0, {1}), 0);
  EXPECT_EQ(gCard.writtenBlocks, (std::vector<std::int32_t>{1})) << "generation 42 goes to the first copy";
}

TEST_F(CardSaveAgentTest, FailedWriteKeepsTheOtherCopyAndDropsTheMount) {
  putFile({cs::block(0), cs::block(1, {5}), cs::block(0)});
  AgentRig rig(kFakeOps);
  ASSERT_EQ(rig.scan(), 0);
  // The failed write was aimed at block 2, since generation 1 sits in block 1. The data read back
  // at the end is therefore still 5.
  gCard.failWriteResult = -5;
  EXPECT_EQ(rig.write(0, {1}), -5);
  EXPECT_EQ(gCard.releases, 1) << "an input/output error drops the mount";
  ASSERT_EQ(rig.scan(), 0);
  EXPECT_EQ(gCard.mounts, 2);
  Bytes data;
  ASSERT_EQ(rig.read(0, data), 0);
  EXPECT_EQ(data[0], 5);
}

// A write torn by a removed card leaves the save as it was, even when the file's copies do not
// follow the usual alternation.
TEST_F(CardSaveAgentTest, TornWriteLeavesThePreviousSave) {
  // In the usual pattern odd generations sit in the second copy. A target picked by parity would
  // fail the second case: generation 7 is in the first copy, so 8 would go there too and tear the
  // only valid copy.
  struct Case {
    const char* what;
    Bytes first, second;
    std::uint8_t previous;
  };
  const Case cases[] = {
      {"usual alternation", cs::block(2, {5}), cs::block(1, {4}), 5},
      {"only copy in the first, odd", cs::block(7, {5}), cs::damaged(cs::block(1, {4})), 5},
      {"same generation twice", cs::block(3, {5}), cs::block(3, {5}), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCard = FakeCard{};
    putFile({cs::block(0), c.first, c.second});
    AgentRig rig(kFakeOps);
    ASSERT_EQ(rig.scan(), 0);
    gCard.tearNextWrite = true;
    EXPECT_EQ(rig.write(0, {9}), -5);
    // The torn block has a new first half under an old checksum, so it no longer validates and the
    // scan falls back to the untouched copy.
    ASSERT_EQ(rig.scan(), 0);
    EXPECT_EQ(rig.summaries[0].state, 0);
    Bytes data;
    ASSERT_EQ(rig.read(0, data), 0);
    EXPECT_EQ(data[0], c.previous);
  }
}

// The card pulled at each call of a save, or of the file's creation: the save reads back as before
// or as written, never lost, and success is reported only when it was written.
TEST_F(CardSaveAgentTest, CardRemovedAtEveryCall) {
  for (int at = 1;; ++at) {
    SCOPED_TRACE(at);
    gCard = FakeCard{};
    putFile({cs::block(0), cs::block(2, {5}), cs::block(1, {4})});
    AgentRig rig(kFakeOps);
    ASSERT_EQ(rig.scan(), 0);
    // Counting starts after the scan, so number 1 is the first card call made by the write itself.
    gCard.calls = 0;
    gCard.removeAtCall = at;
    const std::int32_t written = rig.write(0, {9});
    // Tells whether the removal took place. The first round that does not reach it runs the whole
    // write undisturbed and ends the loop, so every call has been tried however many there are.
    const bool reached = gCard.calls >= at;
    gCard.removeAtCall = 0;
    ASSERT_EQ(rig.scan(), 0);
    Bytes data;
    ASSERT_EQ(rig.read(0, data), 0);
    // A reported failure may still leave 9 on the card, when the removal comes after the block was
    // stored whole. The reverse is not allowed: a reported success must read back as 9.
    EXPECT_TRUE(data[0] == 5 || data[0] == 9) << int(data[0]);
    if (written == 0) {
      EXPECT_EQ(data[0], 9);
    }
    if (!reached) break;
  }
  for (int at = 1;; ++at) {
    SCOPED_TRACE(at);
    gCard = FakeCard{};
    AgentRig rig(kFakeOps);
    gCard.removeAtCall = at;
    const std::int32_t created = rig.create();
    const bool reached = gCard.calls >= at;
    gCard.removeAtCall = 0;
    // Creation may not report success if any of its calls found the card gone.
    if (created == 0) {
      EXPECT_FALSE(reached);
    }
    // A removal before the file came into being leaves -4, and creation is simply repeated. One
    // after it leaves a file the scan accepts, and the write that follows must work on it even if
    // it is unfinished.
    std::int32_t scanned = rig.scan();
    if (scanned == -4) {
      ASSERT_EQ(rig.create(), 0);
      scanned = rig.scan();
    }
    ASSERT_EQ(scanned, 0);
    ASSERT_EQ(rig.write(1, {9}), 0);
    Bytes data;
    ASSERT_EQ(rig.read(1, data), 0);
    EXPECT_EQ(data[0], 9);
    if (!reached) break;
  }
}

TEST_F(CardSaveAgentTest, CardStatesAndMissingFile) {
  struct Case {
    const char* what;
    std::int32_t sectorSize, mountResult, verifyResult, freeBytes, freeEntries;
    std::int32_t expected;
  };
  // The limits are exact. A missing file needs 0xE000 bytes and one entry: 0xDFFF is one byte
  // short and gives -9, no entry gives -8 although the space would do, and just enough of both
  // gives -4, so -4 also means there is room to create the file.
  const Case cases[] = {
      {"512-byte sectors", 512, 0, 0, 0x20000, 10, -256},
      {"other region", 8192, -13, 0, 0x20000, 10, -13},
      {"damaged card", 8192, 0, -6, 0x20000, 10, -6},
      {"no free entry", 8192, 0, 0, 0xE000, 0, -8},
      {"too little space", 8192, 0, 0, 0xDFFF, 10, -9},
      {"no file", 8192, 0, 0, 0xE000, 1, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCard = FakeCard{};
    gCard.sectorSize = c.sectorSize;
    gCard.mountResult = c.mountResult;
    gCard.verifyResult = c.verifyResult;
    gCard.freeBytes = c.freeBytes;
    gCard.freeEntries = c.freeEntries;
    AgentRig rig(kFakeOps);
    Bytes data;
    EXPECT_EQ(rig.scan(), c.expected);
    EXPECT_EQ(rig.read(0, data), c.expected);
    rig.agent.requestReadHeader();
    EXPECT_EQ(rig.wait(), c.expected);
    // The wrong sector size has to stop every command, format included, before the card is
    // mounted.
    if (c.sectorSize != 8192) {
      EXPECT_EQ(rig.write(0, {1}), c.expected);
      EXPECT_EQ(rig.create(), c.expected);
      rig.agent.requestFormat();
      EXPECT_EQ(rig.wait(), c.expected);
      EXPECT_EQ(rig.agent.probe(), c.expected);
      EXPECT_EQ(gCard.mounts, 0);
    }
    EXPECT_TRUE(gCard.writtenBlocks.empty());
  }
}

// The application keeps the header read's result before it unmounts: the unmount's own result
// takes the place of the last result.
TEST_F(CardSaveAgentTest, UnmountReplacesTheLastResult) {
  AgentRig rig(kFakeOps);
  rig.agent.requestReadHeader();
  EXPECT_EQ(rig.agent.awaitResult(), -4) << "no file";
  // The unmount is itself a result. Whoever still needs the -4 must have taken it before this
  // call.
  EXPECT_EQ(rig.agent.unmount(), 0);
  EXPECT_EQ(gCard.releases, 1);
  EXPECT_EQ(rig.agent.pollResult(), 0);
  EXPECT_EQ(rig.agent.unmount(), 0);
  EXPECT_EQ(gCard.releases, 1) << "nothing mounted any more";
}

// The screens probe while a poll says busy: a probe that comes just after the command ended must
// not put its own success in place of the command's failure, while a probe after the result was
// taken is the next poll's result (how a screen sees the card come back).
TEST_F(CardSaveAgentTest, AProbeWhileWaitingKeepsTheCommandsResult) {
  struct Case {
    const char* what;
    bool withFile;
    std::int32_t command;
    std::int32_t failWrite;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"header read, no file", false, TCardSaveAgent::kCmdReadHeader, 0, -4},
                        Case{"save write fails", true, TCardSaveAgent::kCmdWriteSave, -5, -5}}) {
    gCard = FakeCard{};
    if (c.withFile) putFile({cs::block(0), cs::block(2, {5}), cs::block(1, {4})});
    AgentRig rig(kFakeOps);
    // The write needs a scan first; without it the result would be -128 and the injected error
    // would never be met.
    if (c.withFile) { ASSERT_EQ(rig.scan(), 0) << c.what; }
    gCard.failWriteResult = c.failWrite;
    rig.agent.postCommand(c.command, 0);
    // While the command runs, the probe answers busy as well. The loop ends with the first probe
    // that reaches the card, which comes after the command has finished but before its result is
    // taken.
    std::int32_t probed = rig.agent.probe();
    while (probed == TCardSaveAgent::kBusy) {
      OSYieldCurrent();
      probed = rig.agent.probe();
    }
    EXPECT_EQ(probed, 0) << c.what << ": the card itself answers";
    EXPECT_EQ(rig.agent.pollResult(), c.expected) << c.what;
    // The command's result was taken by the poll above, so from here on a probe's answer may
    // become the next poll's result.
    gCard.probeResult = -3;
    EXPECT_EQ(rig.agent.probe(), -3) << c.what;
    EXPECT_EQ(rig.agent.pollResult(), -3) << c.what << ": once taken, the probe's result follows";
  }
}

TEST_F(CardSaveAgentTest, HeaderRoundTripAndOptionArea) {
  AgentRig rig(kFakeOps);
  ASSERT_EQ(rig.create(), 0);
  ZSPMemoryOutputStream out;
  rig.agent.openOptionWriter(out);
  const Bytes options = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  out.write(options.data(), 9);
  rig.agent.requestWriteHeader();
  ASSERT_EQ(rig.wait(), 0);
  const Bytes header = blockOfFile(gCard.file, 0);
  EXPECT_TRUE(cs::sealed(header.data()));
  // The option area starts at byte 6212 of the header, and its 1976 bytes end at 8188, right
  // before the checksum.
  EXPECT_EQ(Bytes(header.begin() + 6212, header.begin() + 6221), options);
  // Cleared so that the options read back can only have come from the card and not from what the
  // writer left in the buffer.
  std::memset(rig.buffer, 0, sizeof rig.buffer);
  rig.agent.requestReadHeader();
  ASSERT_EQ(rig.wait(), 0);
  ZSPMemoryInputStream in;
  rig.agent.openOptionReader(in);
  Bytes back(9);
  in.read(back.data(), 9);
  EXPECT_EQ(back, options);
  EXPECT_EQ(in.length(), 1976);
}

// ---- The real card back ends ---------------------------------------------------------------------

class CardSaveAgentBackendTest : public ::testing::TestWithParam<int> {
protected:
  // Parameter 0 runs on a raw card image, which has to exist before the card is initialised;
  // parameter 1 starts from an empty folder. The configured path must be set first, since it
  // points the back end at this test's own folder.
  void SetUp() override {
    dir_ = platform::test::fresh_test_folder("card_save_agent");
    nimbus::card::reset_card_api();
    saved_ = nimbus::config_path();
    nimbus::InitConfig config{};
    const std::string folder = dir_.string();
    config.configPath = folder.c_str();
    config.logLevel = 2;
    nimbus::set_config(config);
    if (GetParam() == 0) {
      ASSERT_TRUE(fixtures::card::write_bytes((dir_ / "MemoryCardA.USA.raw").string(), fixtures::card::make_image({})));
    }
    CARDSelectBackend(GetParam());
    CARDInit("RQVE", "5X");
  }
  void TearDown() override {
    // The card layer is reset before its folder is deleted, and the earlier path is put back for
    // tests that run later in the same process.
    nimbus::card::reset_card_api();
    nimbus::InitConfig config{};
    config.configPath = saved_.c_str();
    nimbus::set_config(config);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string saved_;
};

TEST_P(CardSaveAgentBackendTest, SavesAlternateOnTheCard) {
  AgentRig rig(cardApiOps());
  EXPECT_EQ(rig.agent.probe(), 0);
  // With no file on the card the write reports -4 and not the -128 of an unread save, so the
  // missing file is found first.
  EXPECT_EQ(rig.write(0, {1}), -4) << "no file, and nothing written";
  ASSERT_EQ(rig.scan(), -4);
  ASSERT_EQ(rig.create(), 0);
  ASSERT_EQ(rig.scan(), 0);
  // No scan is needed between the writes: the agent keeps its record of the copies up to date, and
  // generations 1, 2 and 3 go to blocks 6, 5 and 6.
  for (std::uint32_t generation = 1; generation <= 3; ++generation) {
    ASSERT_EQ(rig.write(2, cs::data(1116, generation)), 0);
  }
  ASSERT_EQ(rig.agent.unmount(), 0);
  rig.agent.requestShutdown();

  // A fresh agent after the program's restart: a new mount, so read before it writes.
  nimbus::card::reset_card_api();
  // The same back end over the same folder, so whatever the second agent finds was really stored
  // there.
  CARDSelectBackend(GetParam());
  CARDInit("RQVE", "5X");
  AgentRig again(cardApiOps());
  EXPECT_EQ(again.write(2, {1}), -128);
  ASSERT_EQ(again.scan(), 0);
  EXPECT_EQ(again.summaries[2].saveCount, cs::get_le32(cs::data(1116, 3).data() + 20));
  Bytes data;
  ASSERT_EQ(again.read(2, data), 0);
  EXPECT_EQ(data, padded(cs::data(1116, 3)));

  // The file as an independent reader of the card finds it.
  CARDFileHandle handle{};
  // Reads through the card functions directly, without the agent, so an error the agent made alike
  // in writing and reading would show here.
  ASSERT_EQ(CARDOpenFileByName(0, "super_ruvio_solvane", &handle), 0);
  Bytes file(0xE000);
  ASSERT_EQ(CARDReadFileData(&handle, file.data(), 0xE000, 0), 0);
  CARDCloseFileHandle(&handle);
  for (int n = 0; n < 7; ++n) EXPECT_TRUE(cs::sealed(file.data() + n * 8192)) << n;
  EXPECT_EQ(cs::get_le32(file.data() + 6 * 8192), 3u) << "save 2's second copy";
  EXPECT_EQ(cs::get_le32(file.data() + 5 * 8192), 2u) << "save 2's first copy";
  if (GetParam() == 0) {
    // Parses the image file from disk, which shows that the writes reached the file and not only
    // the card layer's memory.
    const auto onImage = fixtures::card::read_file(fixtures::card::read_bytes((dir_ / "MemoryCardA.USA.raw").string()),
                                                   "RQVE", "5X", "super_ruvio_solvane");
    ASSERT_TRUE(onImage.has_value());
    EXPECT_EQ(*onImage, file);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, CardSaveAgentBackendTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "RawImage" : "KxiFolder"; });

}  // namespace
