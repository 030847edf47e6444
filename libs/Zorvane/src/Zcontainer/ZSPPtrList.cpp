// Intrusive list operations; none of them allocates.
#include "Zcontainer/ZSPPtrList.h"

// Moves links between lists while keeping each link's mList equal to the list that holds it. That
// pointer lets a link detach itself and lets remove refuse a link held elsewhere. The insertions
// detach the link first and only then look at the list's ends, since detaching may change them.
ZSPPtrList* ZSPPtrLink::unlink() {
  ZSPPtrList* list = mList;
  if (list != nullptr) list->remove(this);
  return list;
}

ZSPPtrList::~ZSPPtrList() { releaseLinks(); }

void ZSPPtrList::releaseLinks() {
  ZSPPtrLink* link = mFirst;
  for (std::uint32_t i = 0; i < mCount && link != nullptr; ++i) {
    link->mList = nullptr;
    link = link->mNext;
  }
}

void ZSPPtrList::initWith(ZSPPtrLink* link) {
  link->unlink();
  // Links the list held before would otherwise still name it.
  releaseLinks();
  link->mList = this;
  link->mPrev = nullptr;
  link->mNext = nullptr;
  mFirst = link;
  mLast = link;
  mCount = 1;
}

bool ZSPPtrList::append(ZSPPtrLink* link) {
  link->unlink();
  // Tested after the unlink, which may have emptied this very list and left mLast null.
  if (mCount == 0) {
    initWith(link);
    return true;
  }
  link->mList = this;
  link->mPrev = mLast;
  link->mNext = nullptr;
  mLast->mNext = link;
  mLast = link;
  ++mCount;
  return true;
}

bool ZSPPtrList::prepend(ZSPPtrLink* link) {
  link->unlink();
  if (mCount == 0) {
    initWith(link);
    return true;
  }
  link->mList = this;
  link->mPrev = nullptr;
  link->mNext = mFirst;
  mFirst->mPrev = link;
  mFirst = link;
  ++mCount;
  return true;
}

bool ZSPPtrList::insertBefore(ZSPPtrLink* before, ZSPPtrLink* link) {
  // In an empty list a null `before` equals mFirst and goes to prepend, with the same result as an
  // append.
  if (before == mFirst) return prepend(link);
  if (before == nullptr) return append(link);
  if (before->mList != this) return false;
  // Inserting a link before itself would unlink the position first and leave it dangling.
  if (before == link) return true;
  link->unlink();
  // The link may have been the only one before the position.
  if (before == mFirst) return prepend(link);
  link->mList = this;
  link->mPrev = before->mPrev;
  link->mNext = before;
  // `before` has a predecessor here, since the front was sent to prepend. In a list A, B, moving A
  // before B first makes B the front, and the second test catches that.
  before->mPrev->mNext = link;
  before->mPrev = link;
  ++mCount;
  return true;
}

bool ZSPPtrList::remove(ZSPPtrLink* link) {
  if (link->mList != this) return false;
  // A sole link is both first and last and has no neighbour to patch, so it is handled before the
  // end cases.
  if (mCount == 1) {
    mFirst = nullptr;
    mLast = nullptr;
  } else if (link == mFirst) {
    mFirst = link->mNext;
    mFirst->mPrev = nullptr;
  } else if (link == mLast) {
    mLast = link->mPrev;
    mLast->mNext = nullptr;
  } else {
    link->mPrev->mNext = link->mNext;
    link->mNext->mPrev = link->mPrev;
  }
  // With a null list pointer, a second remove or unlink of the same link does nothing.
  link->mList = nullptr;
  link->mPrev = nullptr;
  link->mNext = nullptr;
  --mCount;
  return true;
}

ZSPPtrLink* ZSPPtrList::nth(std::uint32_t index) const {
  if (index >= mCount) return nullptr;
  ZSPPtrLink* link = mFirst;
  for (std::uint32_t i = 0; i < index; ++i) link = link->mNext;
  return link;
}
