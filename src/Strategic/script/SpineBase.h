// A live actor's nerve machine: the nerve that runs now, a stack of nerves suspended or queued
// behind it, the nerve that last ran, and the frames the current nerve has run.
//
// Nerves are stateless and shared: every nerve kind exists once, as the function-local static of
// its getter (built on first use under the thread-safe static initialisation, kept until exit),
// and nerves are compared by address. A family declares its nerves on TNerveT:
//
//   struct TFooNerveWalk : TNerveT<TFooNerveWalk> {
//     bool execute(TSpineBase* spine) const override;
//   };
//   ...  spine->pushNerve(TFooNerveWalk::get());
#pragma once

#include <cstdint>

class TLiveActor;
class TSpineBase;

class TNerveBase {
public:
  virtual ~TNerveBase() = default;
  // One frame of the behaviour; true when the nerve is done.
  virtual bool execute(TSpineBase* spine) const = 0;
};

// The getter of a nerve kind: the one instance of Nerve.
template <class Nerve>
class TNerveT : public TNerveBase {
public:
  static const Nerve* get() {
    static const Nerve sInstance{};
    return &sInstance;
  }
};

// The spine's fixed stack of nerve pointers.
class TNerveStack {
public:
  static constexpr std::int32_t kCapacity = 8;
  virtual ~TNerveStack() = default;
  bool push(const TNerveBase* nerve) {
    if (mCount >= mCapacity) return false;
    mEntries[mCount++] = nerve;
    return true;
  }
  std::int32_t mCapacity = kCapacity;
  std::int32_t mCount = 0;
  const TNerveBase* mEntries[kCapacity] = {};
};

class TSpineBase {
public:
  explicit TSpineBase(TLiveActor* owner) : mOwner(owner) {}
  virtual ~TSpineBase() = default;
  TSpineBase(const TSpineBase&) = delete;
  TSpineBase& operator=(const TSpineBase&) = delete;

  // Takes the stack's top when no nerve is current (on the frame after the last one finished),
  // runs the current nerve once and advances the step; reports a broken chain when there is
  // nothing to run.
  virtual void update();

  // Replaces the running nerve without suspending it; the stack is left alone.
  void setNerve(const TNerveBase* nerve);
  // Interrupts: the running nerve is suspended on the stack (lost when the stack is full) and
  // resumes from step 0 when `nerve` is done.
  void pushNerve(const TNerveBase* nerve);
  // Queues `nerve` behind everything (dropped when the stack is full).
  void pushNerveAfter(const TNerveBase* nerve);
  // Starts over from `nerve`, which also becomes the default.
  void initNerve(const TNerveBase* nerve);
  void setDefaultNerve(const TNerveBase* nerve) { mDefault = nerve; }
  void clearStack() { mStack.mCount = 0; }

  TLiveActor* getOwner() const { return mOwner; }
  const TNerveBase* getCurrentNerve() const { return mCurrent; }
  // The current nerve, else the one that last finished or was suspended.
  const TNerveBase* getLatestNerve() const { return mCurrent != nullptr ? mCurrent : mLatest; }
  std::int32_t getStep() const { return mStep; }
  const TNerveBase* getDefaultNerve() const { return mDefault; }
  std::int32_t getStackCount() const { return mStack.mCount; }
  // Nothing current and nothing stacked.
  bool isIdle() const { return mCurrent == nullptr && mStack.mCount == 0; }

  // The owner's hit points as the boss trace shows them (the owner's byte; null: not known).
  void setTracedHitPoints(const std::uint8_t* hitPoints) { mTracedHitPoints = hitPoints; }

  TLiveActor* const mOwner;
  TNerveStack mStack;
  const TNerveBase* mCurrent = nullptr;
  const TNerveBase* mDefault = nullptr;
  const TNerveBase* mLatest = nullptr;
  std::int32_t mStep = 0;

private:
  void trace(const TNerveBase* nerve) const;
  const std::uint8_t* mTracedHitPoints = nullptr;
};
