// Intrusive lists whose links are embedded in the elements: a doubly linked one with a sentinel and
// a singly linked one. Neither allocates nor owns its elements.
#pragma once

#include <cstdint>

struct ZGTLink {
  ZGTLink* mNext = nullptr;
  ZGTLink* mPrev = nullptr;
};

class ZGTLinkList {
public:
  // Iterators are link pointers; the sentinel is the end.
  using iterator = ZGTLink*;

  ZGTLinkList() : mCount(0) { mSentinel.mNext = mSentinel.mPrev = &mSentinel; }
  ZGTLinkList(const ZGTLinkList&) = delete;
  ZGTLinkList& operator=(const ZGTLinkList&) = delete;

  // Links `element` before `position`; returns the element.
  iterator insert(iterator position, ZGTLink* element);
  iterator pushBack(ZGTLink* element) { return insert(end(), element); }
  // Returns the element that followed.
  iterator erase(iterator position);
  iterator erase(iterator first, iterator last);
  // Moves `element` of `other` before `position`.
  void splice(iterator position, ZGTLinkList& other, iterator element);
  // Unlinks the element only when this list holds it.
  void remove(ZGTLink* element);
  bool contains(const ZGTLink* element) const;

  iterator begin() { return mSentinel.mNext; }
  iterator end() { return &mSentinel; }
  std::uint32_t size() const { return mCount; }
  bool empty() const { return mCount == 0; }

  std::uint32_t mCount;
  ZGTLink mSentinel;
};

struct ZGTSingleLink {
  ZGTSingleLink* mNext = nullptr;
};

// The list's own head acts as the node before the first element, so an iterator (which names the
// node before its element) exists for every position, the front included.
class ZGTSingleList {
public:
  using iterator = ZGTSingleLink*;

  ZGTSingleList() = default;
  ZGTSingleList(const ZGTSingleList&) = delete;
  ZGTSingleList& operator=(const ZGTSingleList&) = delete;

  // Links `element` after the node `position` (before_begin() for the front); returns `position`,
  // which is the new element's iterator.
  iterator insertAfter(iterator position, ZGTSingleLink* element);
  // Unlinks the element after `position`; returns `position`.
  iterator eraseAfter(iterator position);

  iterator before_begin() { return &mHead; }
  ZGTSingleLink* first() const { return mHead.mNext; }
  ZGTSingleLink* last() const { return mLast; }
  std::uint32_t size() const { return mCount; }
  bool empty() const { return mCount == 0; }

  std::uint32_t mCount = 0;
  ZGTSingleLink mHead;
  ZGTSingleLink* mLast = nullptr;
};
