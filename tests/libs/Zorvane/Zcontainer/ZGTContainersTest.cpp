// Node list, pointer array growth, and the two embedded-link lists.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Zcontainer/ZGTLinkList.h"
#include "Zcontainer/ZGTNodeList.h"
#include "Zcontainer/ZGTPtrVector.h"

namespace {

// Checks the containers by filling them with small integers disguised as pointers, or with links
// embedded in test nodes, and reading the order back after each change. The pointers are never
// dereferenced, so any number will do as a value. Sizes, capacities and returned positions are
// checked along with the contents. The steps within a test build on one another, so their order
// matters.
void* P(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

std::vector<std::uintptr_t> values(const ZGTPtrVector& v) {
  std::vector<std::uintptr_t> out;
  for (void** it = v.begin(); it != v.end(); ++it) out.push_back(reinterpret_cast<std::uintptr_t>(*it));
  return out;
}

using U = std::vector<std::uintptr_t>;

TEST(ZGTNodeListTest, InsertEraseClear) {
  ZGTNodeList list;
  EXPECT_EQ(list.begin(), list.end());
  list.insert(list.end(), P(2));   // the end appends
  list.insert(list.begin(), P(1));
  list.insert(list.end(), P(3));
  U seen;
  for (auto it = list.begin(); it != list.end(); it = it->mNext) seen.push_back(reinterpret_cast<std::uintptr_t>(it->mValue));
  EXPECT_EQ(seen, (U{1, 2, 3}));
  EXPECT_EQ(list.size(), 3u);
  // Erasing the middle element returns the node that followed it, the one holding 3.
  auto after = list.erase(list.begin()->mNext);
  EXPECT_EQ(after->mValue, P(3));
  EXPECT_EQ(list.size(), 2u);
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.begin(), list.end());
}

TEST(ZGTPtrVectorTest, GrowthFollowsTheFactor) {
  struct Case {
    std::size_t start;     // elements before
    std::size_t added;     // inserted at once
    std::size_t capacity;  // expected afterwards
  } cases[] = {{3, 1, 6}, {0, 5, 5}, {0, 1, 1}, {1, 1, 2}, {4, 9, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " + " << c.added);
    ZGTPtrVector v;
    // With start = 0 this inserts nothing and must leave the capacity at 0.
    v.insert(v.end(), c.start, P(7));
    ASSERT_EQ(v.capacity(), c.start) << "an empty array grows to exactly what it needs";
    v.insert(v.end(), c.added, P(8));
    EXPECT_EQ(v.capacity(), c.capacity);
    EXPECT_EQ(v.size(), c.start + c.added);
  }
}

TEST(ZGTPtrVectorTest, InsertMovesElementsAroundTheGap) {
  ZGTPtrVector v(3, nullptr);
  EXPECT_EQ(values(v), (U{0, 0, 0}));
  v[0] = P(1);
  v[1] = P(2);
  v[2] = P(3);
  // The capacity goes from 3 to 6 here, which is why the two elements inserted next fit without
  // new storage.
  auto it = v.insert(v.begin() + 1, P(9));  // grows: the iterator is in the new storage
  EXPECT_EQ(it, v.begin() + 1);
  EXPECT_EQ(values(v), (U{1, 9, 2, 3}));
  v.insert(v.begin(), 2, P(5));  // fits in place
  EXPECT_EQ(values(v), (U{5, 5, 1, 9, 2, 3}));
  // The returned position is the same index, where the following element, 9, has moved in.
  EXPECT_EQ(v.erase(v.begin() + 2), v.begin() + 2);
  EXPECT_EQ(values(v), (U{5, 5, 9, 2, 3}));
  v.erase(v.begin(), v.begin() + 2);
  EXPECT_EQ(values(v), (U{9, 2, 3}));
  v.resize(5, P(4));
  EXPECT_EQ(values(v), (U{9, 2, 3, 4, 4}));
  v.resize(1);
  EXPECT_EQ(values(v), (U{9}));
  // A gap of zero elements changes nothing and returns the position given.
  EXPECT_EQ(v.makeRoom(v.begin(), 0), v.begin());
}

// The link is not the first member, so getting back to the node needs a real offset.
struct Node {
  int value;
  ZGTLink link;
};
// Valid only for a link inside a Node; the list's end must not be passed.
Node* owner(ZGTLink* l) {
  return reinterpret_cast<Node*>(reinterpret_cast<char*>(l) - offsetof(Node, link));
}

std::vector<int> linkValues(ZGTLinkList& list) {
  std::vector<int> out;
  for (ZGTLink* l = list.begin(); l != list.end(); l = l->mNext) out.push_back(owner(l)->value);
  // The stored count is compared with the number of links walked, so every use also checks the
  // bookkeeping.
  EXPECT_EQ(out.size(), list.size());
  return out;
}

TEST(ZGTLinkListTest, InsertEraseSpliceRemove) {
  ZGTLinkList a, b;
  // The nodes live on the stack and the lists only link them, so erasing must not free them.
  Node n[5] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}};
  for (int i = 0; i < 3; ++i) a.pushBack(&n[i].link);
  b.pushBack(&n[3].link);
  EXPECT_EQ(linkValues(a), (std::vector<int>{0, 1, 2}));
  // Moving a node between lists must change both counts: a goes to 4 and b to 0.
  a.splice(a.begin(), b, &n[3].link);
  EXPECT_EQ(linkValues(a), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(b.size(), 0u);
  a.splice(&n[0].link, a, &n[3].link);  // directly before the position already: nothing
  EXPECT_EQ(linkValues(a), (std::vector<int>{3, 0, 1, 2}));
  a.remove(&n[4].link);  // not in the list
  EXPECT_EQ(a.size(), 4u);
  a.remove(&n[1].link);
  EXPECT_EQ(linkValues(a), (std::vector<int>{3, 0, 2}));
  EXPECT_EQ(a.erase(a.begin(), a.end()), a.end());
  EXPECT_EQ(a.size(), 0u);
}

TEST(ZGTSingleListTest, InsertAfterTracksTheLast) {
  ZGTSingleList list;
  ZGTSingleLink e[3];
  // A position names the node before its element, since a singly linked list can only unlink or
  // insert after a known node.
  auto pos = list.insertAfter(list.before_begin(), &e[1]);
  EXPECT_EQ(pos, list.before_begin()) << "the new element's iterator names the node before it";
  EXPECT_EQ(list.last(), &e[1]);
  // Inserting at the front of a non-empty list must leave the last element as it was.
  list.insertAfter(list.before_begin(), &e[0]);
  EXPECT_EQ(list.first(), &e[0]);
  EXPECT_EQ(list.last(), &e[1]);
  list.insertAfter(&e[1], &e[2]);
  EXPECT_EQ(list.last(), &e[2]);
  EXPECT_EQ(list.size(), 3u);
  // Erasing the last element makes its predecessor the last.
  list.eraseAfter(&e[1]);
  EXPECT_EQ(list.last(), &e[1]);
  // Two erasures from the front remove e[0] and then e[1]; the emptied list must have no last
  // element, or a later append would follow a stale link.
  list.eraseAfter(list.before_begin());
  list.eraseAfter(list.before_begin());
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.size(), 0u);
}

}  // namespace
