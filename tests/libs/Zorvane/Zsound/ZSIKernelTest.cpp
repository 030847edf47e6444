// The audio kernel's memory and bookkeeping: the audio-memory bump allocator, the block heap,
// the update callbacks and one-shot queue, and sequence archive headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Zsound/ZSIArchive.h"
#include "Zsound/ZSIAramBlock.h"
#include "tests/libs/Zorvane/Zsound/zsound_env.h"

namespace {

// The initializer registers the environment before RUN_ALL_TESTS starts. GoogleTest takes
// ownership of the pointer, so nothing here deletes it.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zsound_test::Environment);

// Allocations are cut upward from the base in 32-byte steps: 1 byte moves the next address from
// 0x10000 to 0x10020, and 64 more move it to 0x10060.
TEST(AramArea, TheKernelAreaAndItsAllocations) {
  aramAreaInit(0);
  EXPECT_EQ(aramArea()->base, 0x10000u);
  EXPECT_EQ(aramArea()->base + aramArea()->size, 0x400000u);
  const std::uint32_t first = aramAreaAlloc(1);
  EXPECT_EQ(first, 0x10000u);
  EXPECT_EQ(aramAreaAlloc(64), 0x10020u) << "1 byte takes 32";
  EXPECT_EQ(aramArea()->count, 2u);
  std::uint32_t rest = 0;
  // Taking the rest holds back 32 bytes: 0x400000 - 0x10060 - 32 = 0x3EFF80 bytes go out. The
  // request for 64 that follows therefore fails, and address 0 is the answer for failure.
  const std::uint32_t tail = aramAreaAllocRest(&rest);
  EXPECT_EQ(tail, 0x10060u);
  EXPECT_EQ(rest, 0x400000u - 0x10060u - 32);
  EXPECT_EQ(aramAreaAlloc(64), 0u) << "only 32 bytes are left";

  AramArea area{};
  // The base is rounded up to a multiple of 32 and the size shrinks by the same amount: 0x1005
  // moves up 0x1B bytes to 0x1020, which leaves 0xE5 of the 0x100 bytes.
  aramAreaSetup(&area, 0x1005, 0x100);
  EXPECT_EQ(area.base, 0x1020u);
  EXPECT_EQ(area.size, 0x100u - 0x1B);
  // A base of 0 gives an empty area, so address 0 can keep its meaning of failure.
  aramAreaSetup(&area, 0, 0x100);
  EXPECT_EQ(area.size, 0u);
}

// A heap over 0x10000 to 0x103FF with tag 3, plus the block records the tests place in it.
struct BlockHeap {
  BlockHeap() {
    AramBlock::reset(&heap);
    AramBlock::initHeap(&heap, 0x10000, 0x400, 3);
  }
  AramBlock* block() {
    // The heap links its children by pointer, so each record has its own allocation and keeps its
    // address when the vector grows.
    blocks.push_back(std::make_unique<AramBlock>());
    AramBlock::reset(blocks.back().get());
    return blocks.back().get();
  }
  // Walks the sibling links from the first child, so the result shows the order of the list as
  // well as the addresses.
  std::vector<std::uint32_t> addresses() const {
    std::vector<std::uint32_t> out;
    for (const AramBlock* b = heap.mFirstChild; b != nullptr; b = b->mNextSibling) out.push_back(b->mAddress);
    return out;
  }
  AramBlock heap;
  std::vector<std::unique_ptr<AramBlock>> blocks;
};

// The five blocks fill the heap without a hole: a at 0x10000, gap96 at 0x10100, b at 0x10160,
// gap64 at 0x10260 and c at 0x102A0. With no tail left, later requests can be met from the two
// freed gaps alone.
TEST(AramBlockHeap, ABlockGoesToTheTailOrElseTheTightestGap) {
  BlockHeap h;
  AramBlock* a = h.block();
  AramBlock* gap96 = h.block();
  AramBlock* b = h.block();
  AramBlock* gap64 = h.block();
  AramBlock* c = h.block();
  ASSERT_EQ(AramBlock::alloc(a, &h.heap, 0x100), 1);
  ASSERT_EQ(AramBlock::alloc(gap96, &h.heap, 96), 1);
  ASSERT_EQ(AramBlock::alloc(b, &h.heap, 0x100), 1);
  ASSERT_EQ(AramBlock::alloc(gap64, &h.heap, 64), 1);
  // The request is 336 bytes, 16 short of what is left. Rounding to 32 makes it 352 (0x160), and
  // 0x102A0 + 0x160 is exactly the heap's end, 0x10400.
  ASSERT_EQ(AramBlock::alloc(c, &h.heap, 0x400 - 0x200 - 96 - 64 - 16), 1);
  EXPECT_EQ(c->mSize, 0x400u - 0x200 - 96 - 64) << "rounded up to 32: the tail is full";
  EXPECT_EQ(c->mTag, 3) << "children take their heap's tag";
  AramBlock::free(gap96);
  AramBlock::free(gap64);
  // Both gaps could hold d, but the 64-byte one fits exactly and is taken, although the 96-byte
  // gap comes first in the list.
  AramBlock* d = h.block();
  EXPECT_EQ(AramBlock::allocAddress(d, &h.heap, 64), 0x10000u + 0x100 + 96 + 0x100) << "the 64-byte gap";
  AramBlock* e = h.block();
  EXPECT_EQ(AramBlock::allocAddress(e, &h.heap, 40), 0x10100u) << "64 bytes fit only the 96-byte gap";
  EXPECT_EQ(AramBlock::alloc(h.block(), &h.heap, 64), 0) << "32 bytes are left in the gap";
  EXPECT_EQ(AramBlock::alloc(d, &h.heap, 32), 0) << "already placed";
  EXPECT_EQ(h.heap.mChildCount, 5);
  // The list stays in address order: d and e were placed last, yet they stand between their
  // neighbours in memory.
  EXPECT_EQ(h.addresses(), (std::vector<std::uint32_t>{0x10000, 0x10100, 0x10160, 0x10260, 0x102A0}));
}

TEST(AramBlockHeap, FreeingKeepsTheMarkAndTakesChildrenAndDependentsAlong) {
  BlockHeap h;
  AramBlock* a = h.block();
  AramBlock* sub = h.block();
  AramBlock* b = h.block();
  AramBlock* dependent = h.block();
  AramBlock::alloc(a, &h.heap, 0x100);
  AramBlock::alloc(b, &h.heap, 0x80);
  AramBlock::alloc(dependent, &h.heap, 0x20);
  // The dependent lies in the same heap as a, not inside a; this link alone ties its life to a's.
  AramBlock::addDependent(a, dependent);
  // Turns the placed block into a heap over its own range. The sub-block comes out of that range,
  // so the outer heap's mark counts just 0x100 + 0x80 + 0x20 = 0x1A0.
  AramBlock::initHeap(a, a->mAddress, a->mSize, 7);
  AramBlock::alloc(sub, a, 0x40);
  EXPECT_EQ(h.heap.mUsed, 0x1A0u);
  // The mark is the end of the last child, not a sum of sizes: freeing a block in the middle
  // leaves a gap and the mark where it was.
  EXPECT_EQ(AramBlock::free(b), 1);
  EXPECT_EQ(h.heap.mUsed, 0x1A0u) << "b was not the last child";
  EXPECT_EQ(AramBlock::free(a), 1);
  EXPECT_FALSE(sub->isPlaced()) << "a heap's children go with it";
  EXPECT_FALSE(dependent->isPlaced()) << "and its dependents";
  EXPECT_EQ(h.heap.mUsed, 0u) << "no child left";
  EXPECT_EQ(AramBlock::free(a), 0) << "not placed";

  AramBlock* p = h.block();
  // The caller chooses the address here. The block ends at 0x10240, so the mark jumps to 0x240
  // although nothing lies below the block.
  EXPECT_EQ(AramBlock::place(p, &h.heap, 0x40, 0x10200), 1);
  EXPECT_EQ(h.heap.mUsed, 0x240u) << "the last child sets the mark";
  ::testing::internal::CaptureStdout();
  // 0x10220 falls inside the block at 0x10200 to 0x1023F. In the next case, 0x103E0 + 0x40 =
  // 0x10420 would pass the heap's end at 0x10400.
  EXPECT_EQ(AramBlock::place(h.block(), &h.heap, 0x40, 0x10220), 0) << "overlaps";
  EXPECT_EQ(AramBlock::place(h.block(), &h.heap, 0x40, 0x103E0), 0) << "runs past the heap";
  ::testing::internal::GetCapturedStdout();
}

int gRuns = 0;
// Answers 0 on the first run and -1 from the second on; -1 asks the kernel to drop the entry.
std::int32_t RunTwice(void*) { return ++gRuns >= 2 ? -1 : 0; }
std::vector<int> gOrder;
KernelQueueItem gItems[2];
// The argument carries the item's number as an integer, not a pointer. Item 0 queues itself again
// while fewer than three runs are recorded; the limit matters because an item queued during a run
// is served in that same run.
void Requeue(void* argument) {
  const int n = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
  gOrder.push_back(n);
  if (n == 0 && gOrder.size() < 3) queueOnce(&gItems[0]);
}

TEST(KernelCallbacks, EntriesRunUntilTheyAnswerMinusOneAndQueuedItemsRunOnce) {
  // The value of key is not used; its address is the argument that, with the function, identifies
  // the entry.
  int key = 0;
  gRuns = 0;
  const std::int32_t index = kernelAddCallback(RunTwice, &key);
  ASSERT_GE(index, 0);
  EXPECT_EQ(kernelAddCallback(RunTwice, &key), -1) << "the same pair twice";
  EXPECT_EQ(kernelFindCallback(RunTwice, &key), index);
  kernelRunFirstCallbacks();
  EXPECT_EQ(gRuns, 0) << "a kind-0 entry does not run with the first ones";
  kernelRunCallbacks();
  kernelRunCallbacks();
  // The third run finds no entry any more, so the counter stays at 2.
  kernelRunCallbacks();
  EXPECT_EQ(gRuns, 2);
  EXPECT_EQ(kernelFindCallback(RunTwice, &key), -1) << "removed by its -1";

  gOrder.clear();
  queueItemInit(&gItems[0], Requeue, reinterpret_cast<void*>(0));
  queueItemInit(&gItems[1], Requeue, reinterpret_cast<void*>(1));
  EXPECT_EQ(queueOnce(&gItems[0]), 1);
  EXPECT_EQ(queueOnce(&gItems[1]), 1);
  EXPECT_EQ(queueOnce(&gItems[0]), 0) << "already queued";
  kernelRunCallbacks();
  EXPECT_EQ(gOrder, (std::vector<int>{0, 1, 0})) << "an item may queue itself again from its function";
  kernelRunCallbacks();
  EXPECT_EQ(gOrder.size(), 3u);
}

// The path is cut at its last slash, which belongs to neither part unless the folder is the root:
// "/ZsiArcS.hed" gives "/" and the file name. A path that ends in a slash gives an empty name.
TEST(SequenceArchives, ARegisteredPathSplitsIntoFolderAndHeaderName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/AudioRes/Seqs/ZsiArcS.hed", "/AudioRes/Seqs", "ZsiArcS.hed"},
      {"/ZsiArcS.hed", "/", "ZsiArcS.hed"},
      {"ZsiArcS.hed", "/", "siArcS.hed"},
      {"/a/b/", "/a/b", ""},
  };
  for (const Case& c : cases) {
    char folder[64], name[64];
    archiveSplitPath(c.path, folder, name);
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

// Writes the highest byte first: 0xAABBCCDD becomes AA BB CC DD. The caller makes sure that at + 3
// lies inside the vector.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

// A big-endian header claiming `count` entries with room for `room`; entry i: offset 0x100 * i,
// size 0x10 + i, redirection `redirects[i]`.
std::vector<std::uint8_t> Header(std::uint32_t count, std::uint32_t room, std::vector<std::int16_t> redirects) {
  // The size follows the room, not the claimed count, so a header can promise more entries than it
  // holds: Header(6, 4, ...) has 32 + 4 * 32 = 160 bytes.
  std::vector<std::uint8_t> b(32 + 32 * room, 0);
  Put32(b, 8, 0xAABBCCDD);
  Put32(b, 12, count);
  // Twelve bytes take the eleven characters and their terminating zero.
  std::memcpy(b.data() + 16, "seqdata.arc", 12);
  for (std::uint32_t i = 0; i < room; ++i) {
    const std::size_t e = 32 + 32 * i;
    // Entries beyond the given list get -1, which marks an entry that redirects nowhere.
    Put16(b, e + 14, static_cast<std::uint16_t>(i < redirects.size() ? redirects[i] : -1));
    Put32(b, e + 24, 0x100 * i);
    Put32(b, e + 28, 0x10 + i);
  }
  return b;
}

// With redirections {2, -1, 1, 3}, entry 0 leads to 2, then to 1, which is real and has size 0x11.
// Entry 3 names itself, so following it would not end without a check for loops.
TEST(SequenceArchives, EntriesAreBoundedByTheHeaderFileAndRedirectionsEndInARealEntry) {
  std::vector<std::uint8_t> h = Header(6, 4, {2, -1, 1, 3});
  // The header is built big-endian and converted in place; the calls below read the converted
  // numbers.
  archiveConvertHeader(h.data(), static_cast<std::uint32_t>(h.size()));
  EXPECT_EQ(archiveUsableEntries(h.data(), static_cast<std::uint32_t>(h.size())), 4u)
      << "6 claimed, 4 in the file";
  struct Case {
    std::uint32_t index;
    bool found;
    std::uint32_t size;
  } cases[] = {{0, true, 0x11}, {1, true, 0x11}, {2, true, 0x11}, {3, false, 0}, {4, false, 0}, {0xFFFF, false, 0}};
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    const ArchiveEntry* e = archiveResolveEntry(h.data(), static_cast<std::uint32_t>(h.size()), c.index);
    EXPECT_EQ(e != nullptr, c.found) << "entry " << c.index;
    if (e != nullptr) {
      EXPECT_EQ(e->mSize, c.size) << "entry " << c.index;
    }
  }
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("the redirections from entry 3 form a loop"), std::string::npos) << report;
  EXPECT_NE(report.find("entry 4 is outside the 4 entries of the header"), std::string::npos) << report;

  std::vector<std::uint8_t> shortHeader(20, 0xEE);
  archiveConvertHeader(shortHeader.data(), 20);
  EXPECT_EQ(shortHeader, std::vector<std::uint8_t>(20, 0xEE)) << "below 32 bytes nothing is converted";
  EXPECT_EQ(archiveResolveEntry(shortHeader.data(), 20, 0), nullptr);

  std::vector<std::uint8_t> noEnd = Header(1, 1, {});
  // Fills the whole 16-byte name field, so no zero ends the name inside it. The lookup must answer
  // false instead of reading on into the entries.
  std::memset(noEnd.data() + 16, 'x', 16);
  char name[17];
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(archiveDataName(noEnd.data(), static_cast<std::uint32_t>(noEnd.size()), name));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
