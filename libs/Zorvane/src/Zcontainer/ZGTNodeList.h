// A list of pointer values in nodes it allocates, with a sentinel; the scene graph's groups use it.
#pragma once

#include <cstdint>

// Nodes come from the global operator new, so from the current engine heap on a game thread.
class ZGTNodeList {
public:
  struct Node {
    Node* mNext;
    Node* mPrev;
    void* mValue;
  };
  // Iterators are node pointers; the sentinel is the end.
  using iterator = Node*;

  ZGTNodeList() : mCount(0) { mSentinel.mNext = mSentinel.mPrev = sentinel(); }
  ~ZGTNodeList() { clear(); }
  ZGTNodeList(const ZGTNodeList&) = delete;
  ZGTNodeList& operator=(const ZGTNodeList&) = delete;

  // Links a new node before `position`; when no memory is left nothing changes and end() returns.
  iterator insert(iterator position, void* value);
  iterator pushBack(void* value) { return insert(end(), value); }
  // Unlinks and frees the node; returns the one after it.
  iterator erase(iterator position);
  void clear();

  iterator begin() const { return mSentinel.mNext; }
  iterator end() const { return sentinel(); }
  std::uint32_t size() const { return mCount; }
  bool empty() const { return mCount == 0; }

  std::uint32_t mCount;

private:
  Node* sentinel() const { return const_cast<Node*>(&mSentinel); }

  // Its value is never read.
  Node mSentinel{nullptr, nullptr, nullptr};
};
