// Intrusive sentinel and singly linked list operations.
#include "Zcontainer/ZGTLinkList.h"

// Links and unlinks elements through their embedded links and keeps mCount in step. The sentinel
// closes the doubly linked list into a ring, so insertion and removal need no case for an empty
// list or for either end. An element must be in no list when it is inserted, and the end must not
// be erased.
ZGTLinkList::iterator ZGTLinkList::insert(iterator position, ZGTLink* element) {
  element->mNext = position;
  element->mPrev = position->mPrev;
  position->mPrev->mNext = element;
  position->mPrev = element;
  ++mCount;
  return element;
}

ZGTLinkList::iterator ZGTLinkList::erase(iterator position) {
  iterator next = position->mNext;
  position->mPrev->mNext = next;
  next->mPrev = position->mPrev;
  position->mNext = position->mPrev = nullptr;
  --mCount;
  return next;
}

ZGTLinkList::iterator ZGTLinkList::erase(iterator first, iterator last) {
  while (first != last) first = erase(first);
  return last;
}

void ZGTLinkList::splice(iterator position, ZGTLinkList& other, iterator element) {
  // Nothing would move in either case, and erasing first would leave `position` without neighbours
  // when it is the element itself.
  if (element == position || element->mNext == position) return;
  other.erase(element);
  insert(position, element);
}

bool ZGTLinkList::contains(const ZGTLink* element) const {
  for (const ZGTLink* link = mSentinel.mNext; link != &mSentinel; link = link->mNext) {
    if (link == element) return true;
  }
  return false;
}

void ZGTLinkList::remove(ZGTLink* element) {
  if (contains(element)) erase(element);
}

ZGTSingleList::iterator ZGTSingleList::insertAfter(iterator position, ZGTSingleLink* element) {
  element->mNext = position->mNext;
  position->mNext = element;
  if (element->mNext == nullptr) mLast = element;
  ++mCount;
  return position;
}

ZGTSingleList::iterator ZGTSingleList::eraseAfter(iterator position) {
  ZGTSingleLink* element = position->mNext;
  if (element == nullptr) return position;
  position->mNext = element->mNext;
  // Removing the only element sets mLast to null rather than to the list's own head.
  if (mLast == element) mLast = position == &mHead ? nullptr : position;
  element->mNext = nullptr;
  --mCount;
  return position;
}
