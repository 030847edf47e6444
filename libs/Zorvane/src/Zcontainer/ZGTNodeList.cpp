// Node list operations; allocation failure leaves the list as it was.
#include "Zcontainer/ZGTNodeList.h"

#include <new>

// Wraps each value in a node of its own and links it into a ring closed by the sentinel, so the
// ends need no special case. Freeing a node leaves the value it points to alone.
ZGTNodeList::iterator ZGTNodeList::insert(iterator position, void* value) {
  void* memory = ::operator new(sizeof(Node), std::nothrow);
  if (memory == nullptr) return end();
  Node* node = static_cast<Node*>(memory);
  node->mValue = value;
  node->mNext = position;
  node->mPrev = position->mPrev;
  position->mPrev->mNext = node;
  position->mPrev = node;
  ++mCount;
  return node;
}

ZGTNodeList::iterator ZGTNodeList::erase(iterator position) {
  if (position == end()) return end();
  Node* next = position->mNext;
  position->mPrev->mNext = next;
  next->mPrev = position->mPrev;
  ::operator delete(position);
  --mCount;
  return next;
}

void ZGTNodeList::clear() {
  Node* node = begin();
  while (node != end()) {
    // Read before the node is freed.
    Node* next = node->mNext;
    ::operator delete(node);
    node = next;
  }
  // Closes the ring again, so the list can be refilled after clear().
  mSentinel.mNext = mSentinel.mPrev = sentinel();
  mCount = 0;
}
