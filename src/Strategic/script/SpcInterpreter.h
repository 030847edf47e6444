// The script machine: runs one script's code as a stack machine, a fixed number of instructions per
// run, keeping its counter, stacks and variables between runs.
#pragma once

#include <cstdint>
#include <new>

#include "Strategic/script/SpcScript.h"

class TNameRef;

struct TSpcValue {
  enum : std::int32_t { kInt = 0, kFloat = 1, kString = 2 };

  std::int32_t mType = kInt;
  // The text of a string is never owned: it lies in the script's pool or, taken from an object,
  // in the kept texts (SpcPortKeepString), never in the object itself.
  union {
    std::int32_t mInt;
    float mFloat;
    const char* mString;
  };

  TSpcValue() : mInt(0) {}
  static TSpcValue makeInt(std::int32_t v) { TSpcValue r; r.mInt = v; return r; }
  static TSpcValue makeFloat(float v) { TSpcValue r; r.mType = kFloat; r.mFloat = v; return r; }
  static TSpcValue makeString(const char* v) { TSpcValue r; r.mType = kString; r.mString = v; return r; }

  // A float is truncated toward zero (saturating; NaN gives 0), a string gives 0.
  std::int32_t asInt() const;
  float asFloat() const;
  bool truth() const { return asInt() != 0; }
  // Anything but a string is the empty string.
  const char* asString() const { return mType == kString ? mString : ""; }
};

// A fixed-capacity stack: a push onto a full stack is dropped, a pop from an empty one reads
// position 0 (or a default value when there is no position 0).
template <typename T>
class TSpcStack {
public:
  // Without memory for its slots a stack has capacity 0 (its owner checks).
  explicit TSpcStack(std::int32_t capacity)
      : mCapacity(capacity > 0 ? capacity : 0), mData(new (std::nothrow) T[mCapacity]()) {
    if (mData == nullptr) mCapacity = 0;
  }
  ~TSpcStack() { delete[] mData; }
  TSpcStack(const TSpcStack&) = delete;
  TSpcStack& operator=(const TSpcStack&) = delete;

  void push(const T& v) {
    if (mCount < mCapacity) mData[mCount++] = v;
  }
  T pop() {
    if (mCount > 0) return mData[--mCount];
    return mCapacity > 0 ? mData[0] : T();
  }
  std::int32_t count() const { return mCount; }
  std::int32_t capacity() const { return mCapacity; }
  T& at(std::int32_t i) { return mData[i]; }  // 0 <= i < capacity
  T top() const { return mCapacity > 0 ? mData[mCount > 0 ? mCount - 1 : 0] : T(); }

private:
  std::int32_t mCapacity;
  std::int32_t mCount = 0;
  T* mData;
};

using TSpcValueStack = TSpcStack<TSpcValue>;
using TSpcWordStack = TSpcStack<std::uint32_t>;

class TSpcInterpreter {
public:
  // Owners pass the script, the object the builtins act for, the instructions per run and the
  // three stack capacities.
  TSpcInterpreter(TSpcScript* script, TNameRef* owner, std::int32_t budget, std::int32_t valueCapacity,
                  std::int32_t varCapacity, std::int32_t callCapacity);
  virtual void callNative(std::uint32_t symbol, std::uint32_t argCount);
  virtual ~TSpcInterpreter() {}
  virtual void run();

  // A builtin's first step: drops surplus arguments from the top, supplies missing ones as 0.
  void fixArgCount(std::uint32_t expected, std::uint32_t& count);
  void popArgs(std::uint32_t count);
  TSpcValue pop() { return mValues.pop(); }
  void push(const TSpcValue& v) { mValues.push(v); }
  void pushInt(std::int32_t v) { mValues.push(TSpcValue::makeInt(v)); }
  void pushFloat(float v) { mValues.push(TSpcValue::makeFloat(v)); }

  // An error of the script: reported with the file and the code offset, and the script is stopped
  // for good. Bad operands and bad handles end here, never in a wild read or a process stop.
  void scriptError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Stops the script for good ("exit", opcode 39).
  void stop() { mBudget = mBudgetLeft = 0; }

  TSpcScript* mScript;
  std::int32_t mBudget;
  std::uint32_t mPC = 0;
  std::int32_t mBudgetLeft;
  TNameRef* mOwner;
  std::uint32_t mLocked = 0;
  TSpcValueStack mValues;
  TSpcValueStack mVars;
  TSpcWordStack mCalls;
  std::int32_t mDisplay[4] = {0, 0, 0, 0};
  // Instructions one run may execute locked before the script counts as stuck and is stopped.
  std::uint32_t mLockedLimit = 1u << 20;
  // Instructions run locked in the current run, with the charges of costly builtins.
  std::uint32_t mLockedRun = 0;
  // A builtin whose work weighs like many instructions (a search of the scene) charges them: a
  // locked loop of such calls is then stopped as soon as one of plain instructions would be.
  void charge(std::uint32_t instructions) {
    if (mLocked != 0) mLockedRun += instructions < ~mLockedRun ? instructions : ~mLockedRun;
  }

private:
  bool fetch8(std::uint8_t& out);
  bool fetch32(std::uint32_t& out);
  // Slot of variable (level, index); false (and the script stopped) when it lies outside.
  bool varSlot(std::uint32_t level, std::uint32_t index, std::int32_t& slot);
  void execute(std::uint8_t opcode);
};
