// Intrusive pointer list: moves between lists, refusals, indexing and list destruction.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Zcontainer/ZSPPtrList.h"

namespace {

// Exercises an intrusive doubly linked list in which each Item carries its own ZSPPtrLink, built
// with a pointer back to the Item so that a walk over links can recover the object. The tests
// change lists through the link addresses and then compare contents(), which checks the chain
// while it collects values. A link sits in at most one list, so putting it into another takes it
// out of the first. Items and lists are destroyed in either order, and whichever goes first has to
// detach from the other.
struct Item {
  explicit Item(int v) : value(v), link(this) {}
  int value;
  ZSPPtrLink link;
};

// The values in list order, checked against the backward links and the count on the way.
std::vector<int> contents(const ZSPPtrList& list) {
  std::vector<int> values;
  const ZSPPtrLink* prev = nullptr;
  for (ZSPPtrLink* l = list.first(); l != nullptr; l = l->next()) {
    EXPECT_EQ(l->prev(), prev);
    EXPECT_EQ(l->list(), &list);
    values.push_back(l->objectAs<Item>()->value);
    prev = l;
  }
  // prev now holds the last link visited, or null for an empty list, so this also demands that
  // last() is null when first() is.
  EXPECT_EQ(list.last(), prev);
  EXPECT_EQ(values.size(), list.count());
  return values;
}

using V = std::vector<int>;

TEST(ZSPPtrListTest, AppendPrependAndMoves) {
  ZSPPtrList a, b;
  Item i1(1), i2(2), i3(3);
  a.append(&i1.link);
  a.append(&i2.link);
  a.prepend(&i3.link);
  EXPECT_EQ(contents(a), (V{3, 1, 2}));
  a.append(&i2.link);  // already the last link: nothing changes
  EXPECT_EQ(contents(a), (V{3, 1, 2}));
  a.append(&i3.link);
  EXPECT_EQ(contents(a), (V{1, 2, 3}));
  b.append(&i2.link);  // moves between lists
  EXPECT_EQ(contents(a), (V{1, 3}));
  EXPECT_EQ(contents(b), (V{2}));
  b.initWith(&i1.link);
  EXPECT_EQ(contents(a), (V{3}));
  EXPECT_EQ(contents(b), (V{1}));
  EXPECT_EQ(i2.link.list(), nullptr) << "initWith drops what the list held";
}

TEST(ZSPPtrListTest, InsertBeforeAndItsRefusals) {
  ZSPPtrList a, other;
  Item i1(1), i2(2), i3(3), i4(4), x(9);
  a.append(&i1.link);
  a.append(&i3.link);
  other.append(&x.link);
  EXPECT_TRUE(a.insertBefore(&i3.link, &i2.link));
  EXPECT_EQ(contents(a), (V{1, 2, 3}));
  EXPECT_TRUE(a.insertBefore(nullptr, &i4.link)) << "null position appends";
  // i4 is already at the end from the call above, so this is a move: 1, 2, 3, 4 becomes 4, 1, 2,
  // 3.
  EXPECT_TRUE(a.insertBefore(&i1.link, &i4.link)) << "the first link as position prepends";
  EXPECT_EQ(contents(a), (V{4, 1, 2, 3}));
  EXPECT_FALSE(a.insertBefore(&x.link, &i1.link)) << "a position of another list";
  EXPECT_EQ(contents(a), (V{4, 1, 2, 3}));
  EXPECT_EQ(contents(other), (V{9}));
  EXPECT_TRUE(a.insertBefore(&i2.link, &i2.link)) << "before itself";
  EXPECT_EQ(contents(a), (V{4, 1, 2, 3}));
  ZSPPtrList empty;
  EXPECT_TRUE(empty.insertBefore(nullptr, &x.link));
  EXPECT_EQ(contents(empty), (V{9}));
  EXPECT_EQ(other.count(), 0u);
}

// A link moved inside its own list leaves its old place first, which can make the position the
// first link.
TEST(ZSPPtrListTest, InsertBeforeMovesALinkWithinItsList) {
  // For {2, 1}, link 1 leaves 1, 2, 3 first, link 2 becomes the head, and link 1 goes in front of
  // it, giving 1, 2, 3 again.
  const struct {
    int position;
    int link;
    V expected;
  } cases[] = {
      {2, 1, {1, 2, 3}}, {3, 2, {1, 2, 3}}, {2, 3, {1, 3, 2}},
      {3, 1, {2, 1, 3}}, {1, 3, {3, 1, 2}}, {3, 3, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "insertBefore(" << c.position << ", " << c.link << ")");
    ZSPPtrList list;
    // Each element is constructed in place, so link(this) records the address of the array element
    // and not of a temporary.
    Item items[3] = {Item(1), Item(2), Item(3)};
    for (Item& i : items) list.append(&i.link);
    EXPECT_TRUE(list.insertBefore(&items[c.position - 1].link, &items[c.link - 1].link));
    EXPECT_EQ(contents(list), c.expected);
  }
}

TEST(ZSPPtrListTest, RemoveAndNth) {
  ZSPPtrList a, other;
  Item items[4] = {Item(0), Item(1), Item(2), Item(3)};
  for (Item& i : items) a.append(&i.link);
  EXPECT_EQ(a.nth(0), &items[0].link);
  EXPECT_EQ(a.nth(3), &items[3].link);
  EXPECT_EQ(a.nth(4), nullptr);
  EXPECT_FALSE(other.remove(&items[1].link)) << "a link of another list is left alone";
  // The removals take a middle link, the last and the first, then the only one left, so both end
  // pointers have to be updated along the way.
  EXPECT_TRUE(a.remove(&items[1].link));
  EXPECT_TRUE(a.remove(&items[3].link));
  EXPECT_TRUE(a.remove(&items[0].link));
  EXPECT_EQ(contents(a), (V{2}));
  EXPECT_TRUE(a.remove(&items[2].link));
  EXPECT_EQ(a.first(), nullptr);
  EXPECT_EQ(a.last(), nullptr);
  EXPECT_EQ(a.nth(0), nullptr);
  EXPECT_EQ(items[2].link.unlink(), nullptr);
}

TEST(ZSPPtrListTest, DestroyedListReleasesItsLinks) {
  Item i1(1), i2(2);
  {
    auto list = std::make_unique<ZSPPtrList>();
    list->append(&i1.link);
    list->append(&i2.link);
  }
  EXPECT_EQ(i1.link.list(), nullptr);
  EXPECT_EQ(i2.link.list(), nullptr);
  EXPECT_EQ(i1.link.unlink(), nullptr) << "does not touch the dead list";
  {
    ZSPPtrList list;
    Item inner(3);
    list.append(&inner.link);
    // The item dies first and leaves the list on its way out.
  }
}

}  // namespace
