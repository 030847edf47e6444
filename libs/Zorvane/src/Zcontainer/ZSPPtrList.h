// The engine's intrusive doubly linked list: links live inside their objects and know their list.
#pragma once

#include <cstdint>

class ZSPPtrList;

// A member of the object it links. A link is in at most one list at a time.
class ZSPPtrLink {
public:
  explicit ZSPPtrLink(void* object) : mObject(object), mList(nullptr), mPrev(nullptr), mNext(nullptr) {}
  ~ZSPPtrLink() { unlink(); }
  ZSPPtrLink(const ZSPPtrLink&) = delete;
  ZSPPtrLink& operator=(const ZSPPtrLink&) = delete;

  // Leaves the list that holds the link; returns that list, or null when it was in none.
  ZSPPtrList* unlink();

  void* object() const { return mObject; }
  template <class T> T* objectAs() const { return static_cast<T*>(mObject); }
  ZSPPtrList* list() const { return mList; }
  ZSPPtrLink* prev() const { return mPrev; }
  ZSPPtrLink* next() const { return mNext; }

  void* mObject;
  ZSPPtrList* mList;
  ZSPPtrLink* mPrev;
  ZSPPtrLink* mNext;
};

// Does not own its objects. Every insertion first detaches the link from whatever list holds it,
// so a link moves between lists in one call.
class ZSPPtrList {
public:
  ZSPPtrList() { init(); }
  // For static lists that may be used before their constructor runs: clears only when asked.
  explicit ZSPPtrList(bool clear) {
    if (clear) init();
  }
  // Leaves the former links with a null list pointer, so their own destructors ignore this list.
  ~ZSPPtrList();
  ZSPPtrList(const ZSPPtrList&) = delete;
  ZSPPtrList& operator=(const ZSPPtrList&) = delete;

  void init() {
    mFirst = nullptr;
    mLast = nullptr;
    mCount = 0;
  }
  // The list holds exactly that link afterwards; links it held before are released.
  void initWith(ZSPPtrLink* link);
  bool append(ZSPPtrLink* link);
  bool prepend(ZSPPtrLink* link);
  // Null `before` appends; a `before` of another list refuses (false, nothing changes).
  bool insertBefore(ZSPPtrLink* before, ZSPPtrLink* link);
  // False for a link of another list (left alone).
  bool remove(ZSPPtrLink* link);
  ZSPPtrLink* nth(std::uint32_t index) const;

  ZSPPtrLink* first() const { return mFirst; }
  ZSPPtrLink* last() const { return mLast; }
  std::uint32_t count() const { return mCount; }
  bool isEmpty() const { return mCount == 0; }

  ZSPPtrLink* mFirst;
  ZSPPtrLink* mLast;
  std::uint32_t mCount;

private:
  // Clears the list pointer of every link held; the links keep their neighbours.
  void releaseLinks();
};
