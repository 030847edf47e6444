// A live actor's nerve machine: the current state ("nerve"), the one before it, a stack of nerves
// to resume, and the steps the current nerve has run.
#pragma once

#include <cstdint>

class TSpineBase;

class TNerveBase {
public:
  virtual ~TNerveBase() {}
  // One step; true when the nerve is done.
  virtual bool execute(TSpineBase* spine) const = 0;
};

class TSpineBase {
public:
  // `stack` holds `capacity` entries and belongs to the caller.
  TSpineBase(void* owner, const TNerveBase** stack, std::int32_t capacity)
      : mOwner(owner), mCapacity(capacity), mStack(stack) {}

  // The current nerve, if any, is remembered as previous and saved on the stack when it has room;
  // the new nerve starts at step 0.
  void pushNerve(const TNerveBase* nerve);
  // One step of the current nerve, after taking the stack's top when there is none.
  void update();

  void* mOwner;
  std::int32_t mCapacity;
  std::int32_t mCount = 0;
  const TNerveBase** mStack;
  const TNerveBase* mCurrent = nullptr;
  const TNerveBase* mPrevious = nullptr;
  std::int32_t mStep = 0;
};
