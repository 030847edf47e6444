// The heap tree: child heaps, owner lookup, the current and system heap hand-over on destruction,
// disposables that die with their heap, and the static wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "heap_test_support.h"

namespace {

using heap_test::addressOf;
using heap_test::consoleAddress;
using heap_test::expectTiling;

// Counts its destructions; lives in engine heap memory.
struct Probe : ZCODisposable {
  // The counter belongs to the test and sits outside the heap, so it can still be read after the
  // probe's own memory has been released.
  explicit Probe(int* deaths) : mDeaths(deaths) {}
  ~Probe() override { ++*mDeaths; }
  int* mDeaths;
};

class HeapTreeTest : public ::testing::Test {
protected:
  // The heap object is built in the fixture's own storage and manages a separate 0x40000-byte
  // range, so its record takes nothing from the memory under test. The tests rely on makeRootHeap
  // also leaving root as the current heap.
  void SetUp() override {
    root = ::new (record) ZCOExpHeap(consoleAddress(0x81400000u), 0x40000, nullptr, false);
    ZCOHeap::makeRootHeap(root);
  }
  // The destructor is called by hand because the object was placed in record, which the fixture
  // owns. The root, current and system pointers are process-wide, so they are cleared here;
  // otherwise the next test would start with pointers to a dead heap.
  void TearDown() override {
    root->~ZCOExpHeap();
    ZCOHeap::makeRootHeap(nullptr);
    ZCOHeap::makeCurrentHeap(nullptr);
    ZCOHeap::makeSystemHeap(nullptr);
  }
  // Nothing deletes the returned probe: its destructor runs when the heap releases the block, and
  // that is what the tests count. A negative alignment takes the block from the tail of the heap.
  // A failed allocation yields null and constructs nothing.
  Probe* probeIn(ZCOHeap* heap, int* deaths, std::int32_t alignment = 0) {
    void* memory = heap->alloc(sizeof(Probe), alignment);
    return memory != nullptr ? ::new (memory) Probe(deaths) : nullptr;
  }

  alignas(16) unsigned char record[sizeof(ZCOExpHeap)];
  ZCOExpHeap* root = nullptr;
};

TEST_F(HeapTreeTest, ChildHeapsTakeOverTheRootsRolesAndAreFoundByAddress) {
  EXPECT_EQ(ZCOHeap::currentHeap(), root);
  // With a null parent the child lands in root. 0x1008 rounds down to 0x1000, which is the whole
  // block taken from root; the child's usable size is that minus the record space.
  ZCOExpHeap* child = ZCOExpHeap::create(0x1008, nullptr, false);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parentHeap(), root);
  EXPECT_EQ(child->size(), 0x1000u - kZCOExpHeapRecordSpace) << "size rounded down to 16, minus the record";
  EXPECT_EQ(ZCOHeap::currentHeap(), child);
  EXPECT_EQ(ZCOHeap::systemHeap(), child);
  EXPECT_EQ(root->getSize(child), 0x1000) << "the record starts the parent's block";

  struct Case {
    const void* address;
    ZCOHeap* owner;
  } cases[] = {
      {child->start(), child},
      {child->end(), child},  // the end counts as inside
      {static_cast<std::uint8_t*>(child->end()) + 1, root},
      {root->end(), root},
      {static_cast<std::uint8_t*>(root->end()) + 1, nullptr},
      {consoleAddress(0x81000000u), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(ZCOHeap::findOwnerHeap(c.address), c.owner) << c.address;
  child->destroy();
  EXPECT_EQ(ZCOHeap::currentHeap(), root);
  EXPECT_EQ(root->children().count(), 0u);
  EXPECT_TRUE(root->isEmpty());
}

TEST_F(HeapTreeTest, DestroyingTheCurrentHeapHandsItToTheRootsFirstChild) {
  ZCOExpHeap* a = ZCOExpHeap::create(0x4000, root, false);
  ZCOExpHeap* b = ZCOExpHeap::create(0x4000, root, false);
  ZCOExpHeap* c = ZCOExpHeap::create(0x1000, a, false);
  ASSERT_TRUE(a && b && c);
  // The two roles are put on different heaps so that each hand-over shows separately: destroying c
  // may move only the current heap, and destroying b only the system heap.
  ZCOHeap::makeCurrentHeap(c);
  ZCOHeap::makeSystemHeap(b);
  c->destroy();
  EXPECT_EQ(ZCOHeap::currentHeap(), a) << "the root's first child, although c's parent was a";
  EXPECT_EQ(ZCOHeap::systemHeap(), b);
  b->destroy();
  EXPECT_EQ(ZCOHeap::systemHeap(), a);
  a->destroy();
  EXPECT_EQ(ZCOHeap::currentHeap(), root) << "no children left: the root itself";
  EXPECT_EQ(ZCOHeap::systemHeap(), root);
  expectTiling(root);
  EXPECT_TRUE(root->isEmpty());
}

TEST_F(HeapTreeTest, DisposablesDieWithTheirHeap) {
  int deaths = 0;
  ZCOExpHeap* stage = ZCOExpHeap::create(0x8000, root, false);
  ZCOExpHeap* inner = ZCOExpHeap::create(0x2000, stage, false);
  ASSERT_TRUE(stage && inner);
  Probe* p = probeIn(inner, &deaths);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mOwnerHeap, inner);
  EXPECT_EQ(inner->mOwnerHeap, stage) << "a heap is a disposable of the heap holding its record";

  inner->releaseAll();
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(inner->isEmpty());

  Probe* head = probeIn(inner, &deaths);
  // The negative alignment places this probe at the tail, so freeTail destroys it and leaves the
  // head probe alive. getSize then answers -1 for the released block.
  Probe* tail = probeIn(inner, &deaths, -4);
  inner->freeTail();
  EXPECT_EQ(deaths, 2) << "only the probe in the tail block";
  EXPECT_EQ(inner->getSize(tail), -1);
  EXPECT_NE(inner->getSize(head), -1);

  // The group id applies to blocks allocated from here on. The head probe was allocated before the
  // change, so freeGroup(9) releases just the one new block and deaths goes from 2 to 3.
  inner->setGroupId(9);
  probeIn(inner, &deaths);
  EXPECT_EQ(inner->freeGroup(9), 1);
  EXPECT_EQ(deaths, 3);

  stage->destroy();  // destroys inner, which destroys the head probe
  EXPECT_EQ(deaths, 4);
  EXPECT_EQ(root->children().count(), 0u);
  expectTiling(root);
  EXPECT_TRUE(root->isEmpty());
}

TEST_F(HeapTreeTest, SolidHeapTailReleaseDestroysItsDisposables) {
  int deaths = 0;
  ZCOSolidHeap* solid = ZCOSolidHeap::create(0x1000, root, false);
  ASSERT_NE(solid, nullptr);
  Probe* head = probeIn(solid, &deaths, 0);
  probeIn(solid, &deaths, -32);
  ASSERT_NE(head, nullptr);
  solid->freeTail();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(head->mOwnerHeap, solid);
  // Running the destructor destroys the remaining head probe but leaves the heap's block allocated
  // in root. The block begins with the heap's record, so the heap's address is what root is given
  // to free.
  solid->~ZCOSolidHeap();
  EXPECT_EQ(deaths, 2);
  ZCOHeap::free(solid, root);
  EXPECT_TRUE(root->isEmpty());
}

TEST_F(HeapTreeTest, TooSmallChildHeapsAreRefusedAndGiveTheMemoryBack) {
  const std::int32_t before = root->totalFreeSize();
  ::testing::internal::CaptureStdout();
  // The record space comes off the requested size first, leaving 0 bytes here and 16 in the next
  // call, the two sizes printed. Each refusal must also return the block already taken from root,
  // or the free size below would differ.
  EXPECT_EQ(ZCOExpHeap::create(kZCOExpHeapRecordSpace, root, false), nullptr);
  EXPECT_EQ(ZCOExpHeap::create(kZCOExpHeapRecordSpace + 16, root, false), nullptr) << "no room for a block header";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bad size 0\nbad size 16\n");
  EXPECT_EQ(root->totalFreeSize(), before);
  EXPECT_TRUE(root->isEmpty());
}

TEST_F(HeapTreeTest, HeapOverCallerMemoryLeavesTheMemoryToItsOwner) {
  void* memory = root->alloc(0x2000, 0);
  // With a null parent, the heap that owns the given address becomes the parent, here root. Memory
  // that no heap owns therefore gives null further down.
  ZCOExpHeap* over = ZCOExpHeap::createOver(memory, 0x2000, nullptr, false);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->parentHeap(), root);
  EXPECT_EQ(over->mCallerMemory, 1);
  void* p = over->alloc(0x100, 0);
  EXPECT_EQ(ZCOHeap::findOwnerHeap(p), over);
  over->destroy();
  EXPECT_EQ(root->getSize(memory), 0x2000) << "still the caller's block";
  EXPECT_EQ(ZCOExpHeap::createOver(consoleAddress(0x81000000u), 0x1000, nullptr, false), nullptr)
      << "memory outside every heap has no parent";
  root->free(memory);
}

TEST_F(HeapTreeTest, StaticWrappersUseTheCurrentOrTheOwnerHeap) {
  ZCOExpHeap* child = ZCOExpHeap::create(0x2000, root, false);
  ASSERT_EQ(ZCOHeap::currentHeap(), child);
  // A null heap means the current heap for alloc, but the owner found by address for getSize,
  // resize and free.
  void* p = ZCOHeap::alloc(0x40, 0, nullptr);
  EXPECT_EQ(ZCOHeap::findOwnerHeap(p), child);
  EXPECT_EQ(ZCOHeap::getSize(p, nullptr), 0x40);
  EXPECT_EQ(ZCOHeap::resize(p, 0x80, nullptr), 0x80);
  ZCOHeap::free(p, nullptr);
  EXPECT_TRUE(child->isEmpty());
  void* outside = consoleAddress(0x81000000u);
  ZCOHeap::free(outside, nullptr);  // nothing owns it: nothing happens
  EXPECT_EQ(ZCOHeap::getSize(outside, nullptr), -1);
  EXPECT_EQ(ZCOHeap::resize(outside, 16, nullptr), -1);
  ZCOHeap::makeCurrentHeap(nullptr);
  EXPECT_EQ(ZCOHeap::alloc(16, 0, nullptr), nullptr) << "no current heap: no fallback";
  child->destroy();
}

// Releases come in runs from one heap, so the lookup may start from the heap it found last: every
// answer must still be the walk's from the root while heaps come and go around that heap.
TEST_F(HeapTreeTest, OwnerLookupFollowsTheTreeAsHeapsComeAndGo) {
  ZCOExpHeap* a = ZCOExpHeap::create(0x2000, root, false);
  ZCOExpHeap* b = ZCOExpHeap::create(0x2000, root, false);
  ASSERT_TRUE(a && b);
  auto inside = [](ZCOHeap* heap, std::uint32_t offset) { return static_cast<std::uint8_t*>(heap->start()) + offset; };
  // The child made later takes 0x800 bytes near the start of a, so offset 0x1800 stays outside it
  // and must keep resolving to a.
  std::uint8_t* inA = inside(a, 0x1800);  // beyond the child made in a below
  std::uint8_t* inB = inside(b, 0x100);
  std::uint8_t* inRoot = static_cast<std::uint8_t*>(root->end()) - 0x10;
  // Each address twice: the second lookup follows one of the same address.
  auto expectOwners = [](std::initializer_list<std::pair<const void*, ZCOHeap*>> cases, const char* step) {
    for (const auto& [address, owner] : cases) {
      for (int round = 0; round < 2; ++round) EXPECT_EQ(ZCOHeap::findOwnerHeap(address), owner) << step << " " << address;
    }
  };
  expectOwners({{inA, a}, {inB, b}, {inRoot, root}, {a->start(), a}, {a->end(), a}}, "two children");

  ZCOExpHeap* c = ZCOExpHeap::create(0x800, a, false);  // after a was the last owner found
  ASSERT_NE(c, nullptr);
  std::uint8_t* inC = inside(c, 0x100);
  expectOwners({{inA, a}, {inC, c}, {inA, a}, {inB, b}}, "a child in a");

  c->destroy();
  expectOwners({{inC, a}}, "the child gone");
  // The result is dropped on purpose: this makes a the last owner found just before it is
  // destroyed. The lookups that follow must then answer root and not the dead heap.
  ZCOHeap::findOwnerHeap(inA);
  a->destroy();
  expectOwners({{inA, root}, {inC, root}, {inB, b}}, "a gone");

  // b still exists and was the last owner found, yet without a root the lookup must answer null.
  // The root is put back before b is destroyed.
  ZCOHeap::makeRootHeap(nullptr);
  EXPECT_EQ(ZCOHeap::findOwnerHeap(inB), nullptr) << "no tree";
  ZCOHeap::makeRootHeap(root);
  b->destroy();
  expectOwners({{inB, root}}, "b gone");
  EXPECT_TRUE(root->isEmpty());
}

TEST(HeapCopyTest, CopyMemoryCopiesExactlyTheCount) {
  for (std::uint32_t count : {0u, 1u, 3u, 4u, 5u, 7u, 33u}) {
    unsigned char source[48], destination[48];
    // Source bytes run from 1 to 48 and never equal the 0xEE fill, so a byte written past the
    // count shows up. For count 5, bytes 0 to 4 become 1 to 5 and byte 5 onward stays 0xEE.
    for (int i = 0; i < 48; ++i) source[i] = static_cast<unsigned char>(i + 1);
    std::memset(destination, 0xEE, sizeof destination);
    ZCOHeap::copyMemory(destination, source, count);
    for (std::uint32_t i = 0; i < 48; ++i) {
      ASSERT_EQ(destination[i], i < count ? source[i] : 0xEE) << "count " << count << " byte " << i;
    }
  }
}

}  // namespace
