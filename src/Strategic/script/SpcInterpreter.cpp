/*
 * Executes script code on a value stack, with a variable stack for globals and call frames and a
 * call stack for return data. A run fetches one opcode at a time and dispatches it until the
 * budget is spent, so the next run resumes where the counter stood. Operands follow their opcode
 * in the code and are checked against the file's size before they are read. An error zeroes both
 * budgets, which ends the loop only after the current instruction, so code that reports one must
 * still return by itself.
 */
#include "Strategic/script/SpcInterpreter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Zcore/ZCOHeap.h"
#include "port/disc/endian.h"
#include "platform/float_int.h"

namespace {

// Signed overflow is undefined in C++, so this and the two below compute in unsigned: 2147483647 +
// 1 gives -2147483648.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t wrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// Division by zero gives 0 and the smallest integer over -1 wraps to itself.
std::int32_t safeDiv(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrapSub(0, a);
  return a / b;
}
// The -1 case is split off because the smallest integer % -1 is undefined; the remainder would be
// 0 anyway. Otherwise the sign follows the dividend: -7 % 3 gives -1.
std::int32_t safeMod(std::int32_t a, std::int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

}  // namespace

// truth() goes through here, so 0.5 counts as false (it truncates to 0), and so does a string
// whatever its text.
std::int32_t TSpcValue::asInt() const {
  if (mType == kInt) return mInt;
  if (mType != kFloat) return 0;
  return kvr::trunc_saturate<std::int32_t>(mFloat);
}

float TSpcValue::asFloat() const {
  if (mType == kInt) return static_cast<float>(mInt);
  if (mType == kFloat) return mFloat;
  return 0.0f;
}

TSpcInterpreter::TSpcInterpreter(TSpcScript* script, TNameRef* owner, std::int32_t budget,
                                 std::int32_t valueCapacity, std::int32_t varCapacity, std::int32_t callCapacity)
    : mScript(script), mBudget(budget), mBudgetLeft(budget), mOwner(owner), mValues(valueCapacity),
      mVars(varCapacity), mCalls(callCapacity) {
  if (mScript == nullptr || mScript->binary() == nullptr) return;
  // Pushes past the capacity are dropped, so only the slots that exist are reserved.
  const std::int32_t globals = mScript->globalCount();
  // Globals take the bottom slots. The display starts at 0 for the four levels, so a level no
  // function has entered addresses these slots.
  for (std::int32_t i = 0; i < globals && i < mVars.capacity(); ++i) mVars.push(TSpcValue());
}

void TSpcInterpreter::scriptError(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // The counter has already moved past the opcode and any operands fetched, so the offset printed
  // lies behind the start of the failing instruction.
  ZCOReportf("script %s: %s (code offset 0x%x); the script is stopped\n",
             mScript != nullptr ? mScript->fileName() : "?", text, mPC);
  stop();
}

void TSpcInterpreter::fixArgCount(std::uint32_t expected, std::uint32_t& count) {
  // Surplus arguments are the last ones written, missing ones are filled in at the end. With 2
  // expected, f(1, 2, 3) keeps 1 and 2, and f(1) becomes f(1, 0).
  if (count > expected) {
    popArgs(count - expected);
    count = expected;
  }
  while (count < expected) {
    pushInt(0);
    ++count;
  }
}

// Pops past the bottom change nothing, so at most the stack's count is popped.
void TSpcInterpreter::popArgs(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count && mValues.count() > 0; ++i) mValues.pop();
}

bool TSpcInterpreter::fetch8(std::uint8_t& out) {
  // The sum is 64 bits wide, so a wild jump target such as 0xFFFFFFFF cannot wrap round to a valid
  // offset.
  const std::uint64_t at = std::uint64_t{mScript->codeOffset()} + mPC;
  if (at >= mScript->size()) {
    scriptError("the code runs past the end of the file (%u bytes)", mScript->size());
    return false;
  }
  out = mScript->binary()[at];
  ++mPC;
  return true;
}

bool TSpcInterpreter::fetch32(std::uint32_t& out) {
  const std::uint64_t at = std::uint64_t{mScript->codeOffset()} + mPC;
  // All four bytes must fit. On failure neither the counter nor the output changes, and the caller
  // has to drop the instruction.
  if (at + 4 > mScript->size()) {
    scriptError("an operand runs past the end of the file (%u bytes)", mScript->size());
    return false;
  }
  const std::uint8_t* p = mScript->binary() + at;
  out = port::disc::load_be32(p);
  mPC += 4;
  return true;
}

bool TSpcInterpreter::varSlot(std::uint32_t level, std::uint32_t index, std::int32_t& slot) {
  if (level > 3) {
    scriptError("variable level %u is not 0 to 3", level);
    return false;
  }
  // The slot is the level's frame base plus the index: base 10 and index 2 give slot 12. The bound
  // is the capacity, not the count, so a slot above the current top is accepted too.
  const std::int64_t s = std::int64_t{mDisplay[level]} + index;
  if (s < 0 || s >= mVars.capacity()) {
    scriptError("variable (%u, %u) is slot %lld, outside the %d slots", level, index, static_cast<long long>(s),
                mVars.capacity());
    return false;
  }
  slot = static_cast<std::int32_t>(s);
  return true;
}

void TSpcInterpreter::run() {
  if (mScript == nullptr || mScript->binary() == nullptr) return;
  mLockedRun = 0;
  while (mBudgetLeft > 0) {
    // Locked instructions cost no budget, so a locked stretch runs on within one run until it
    // unlocks or reaches the limit. The first half of the test below also keeps a counter that
    // charge() has saturated from being incremented to 0.
    if (mLocked == 0) {
      --mBudgetLeft;
    } else if (mLockedRun >= mLockedLimit || ++mLockedRun > mLockedLimit) {
      // A locked stretch normally covers a short loop; one this long would hold the frame forever.
      scriptError("more than %u instructions ran locked in one run", mLockedLimit);
      break;
    }
    std::uint8_t opcode;
    if (!fetch8(opcode)) break;
    // A higher opcode is skipped as a single byte without operands.
    if (opcode <= 39) execute(opcode);
  }
  // Refills the budget for the next run. After stop() mBudget is 0 too, so the script stays
  // stopped; zeroing mBudgetLeft alone ends just this run.
  mBudgetLeft = mBudget;
}

void TSpcInterpreter::callNative(std::uint32_t symbol, std::uint32_t argCount) {
  if (symbol >= mScript->symbolCount()) {
    scriptError("symbol %u is beyond the %u symbols", symbol, mScript->symbolCount());
    return;
  }
  const std::uint32_t index = mScript->symbolNative(symbol);
  // The builtin must be bound by this script and also have a function registered. When called, it
  // takes over the duty of popping its arguments and pushing its result.
  if (mScript->boundNative(index)) {
    if (SpcNativeFunc func = SpcPortGetNative(index)) {
      func(this, argCount);
      return;
    }
  }
  // An unavailable builtin still behaves as a call that returned 0; otherwise the leftover
  // arguments would shift the operands of the code that follows.
  popArgs(argCount);
  pushInt(0);
}

void TSpcInterpreter::execute(std::uint8_t opcode) {
  std::uint32_t x = 0, y = 0;
  std::uint8_t ignored = 0;
  std::int32_t slot = 0;
  switch (opcode) {
    case 0:
    case 3:
      if (fetch32(x)) pushInt(static_cast<std::int32_t>(x));
      return;
    case 1:
      if (fetch32(x)) {
        float f;
        // The operand holds the bits of the float, not a number to convert: 0x3F800000 becomes
        // 1.0.
        std::memcpy(&f, &x, 4);
        pushFloat(f);
      }
      return;
    case 2:
      if (!fetch32(x)) return;
      if (const char* s = mScript->string(x)) {
        push(TSpcValue::makeString(s));
      } else {
        scriptError("string %u is beyond the %u strings", x, mScript->stringCount());
      }
      return;
    case 4:
      if (fetch32(x) && fetch32(y) && varSlot(x, y, slot)) push(mVars.at(slot));
      return;
    case 5:
      return;
    case 6:
    case 7: {
      if (!fetch8(ignored) || !fetch32(x) || !fetch32(y) || !varSlot(x, y, slot)) return;
      TSpcValue& v = mVars.at(slot);
      const int step = opcode == 6 ? 1 : -1;
      // The variable is stepped in place and its new value pushed. A string variable stays as it
      // is.
      if (v.mType == TSpcValue::kInt) v.mInt = wrapAdd(v.mInt, step);
      else if (v.mType == TSpcValue::kFloat) v.mFloat += static_cast<float>(step);
      push(v);
      return;
    }
    case 8:
    case 9:
    case 10:
    case 11: {
      // The right operand was pushed last and comes off first. One float makes the whole operation
      // float: 7 / 2 gives 3, 7 / 2.0 gives 3.5.
      const TSpcValue b = pop();
      const TSpcValue a = pop();
      if (a.mType == TSpcValue::kFloat || b.mType == TSpcValue::kFloat) {
        const float fa = a.asFloat(), fb = b.asFloat();
        pushFloat(opcode == 8 ? fa + fb : opcode == 9 ? fa - fb : opcode == 10 ? fa * fb : fa / fb);
      } else {
        const std::int32_t ia = a.asInt(), ib = b.asInt();
        pushInt(opcode == 8 ? wrapAdd(ia, ib) : opcode == 9 ? wrapSub(ia, ib) : opcode == 10 ? wrapMul(ia, ib) : safeDiv(ia, ib));
      }
      return;
    }
    case 12: {
      const TSpcValue b = pop();
      const TSpcValue a = pop();
      pushInt(safeMod(a.asInt(), b.asInt()));
      return;
    }
    case 13:
      if (fetch8(ignored) && fetch32(x) && fetch32(y) && varSlot(x, y, slot)) mVars.at(slot) = pop();
      return;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: {
      const TSpcValue b = pop();
      const TSpcValue a = pop();
      bool r;
      // Two strings are compared by text, but only for equality and inequality. In the other cases
      // a string counts as 0, so "abc" == 0 is true.
      if (opcode <= 15 && a.mType == TSpcValue::kString && b.mType == TSpcValue::kString) {
        r = (std::strcmp(a.mString, b.mString) == 0) == (opcode == 14);
      } else if (a.mType == TSpcValue::kFloat || b.mType == TSpcValue::kFloat) {
        const float fa = a.asFloat(), fb = b.asFloat();
        r = opcode == 14 ? fa == fb : opcode == 15 ? fa != fb : opcode == 16 ? fa > fb : opcode == 17 ? fa < fb
          : opcode == 18 ? fa >= fb : fa <= fb;
      } else {
        const std::int32_t ia = a.asInt(), ib = b.asInt();
        r = opcode == 14 ? ia == ib : opcode == 15 ? ia != ib : opcode == 16 ? ia > ib : opcode == 17 ? ia < ib
          : opcode == 18 ? ia >= ib : ia <= ib;
      }
      pushInt(r ? 1 : 0);
      return;
    }
    case 20: {
      TSpcValue v = pop();
      if (v.mType == TSpcValue::kInt) v.mInt = wrapSub(0, v.mInt);
      else if (v.mType == TSpcValue::kFloat) v.mFloat = -v.mFloat;
      push(v);
      return;
    }
    case 21:
      pushInt(pop().truth() ? 0 : 1);
      return;
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27: {
      // Both operands have been evaluated and popped by now, so the logical operators do not
      // short-circuit here.
      const TSpcValue b = pop();
      const TSpcValue a = pop();
      const std::int32_t ia = a.asInt(), ib = b.asInt();
      std::int32_t r;
      switch (opcode) {
        case 22: r = a.truth() && b.truth(); break;
        case 23: r = a.truth() || b.truth(); break;
        case 24: r = ia & ib; break;
        case 25: r = ia | ib; break;
        // The shift count is taken modulo 32, as larger shifts are undefined in C++: a shift by 33
        // acts as one by 1.
        case 26: r = static_cast<std::int32_t>(static_cast<std::uint32_t>(ia) << (ib & 31)); break;
        default: r = ia >> (ib & 31); break;
      }
      pushInt(r);
      return;
    }
    case 28: {
      if (!fetch32(x) || !fetch32(y)) return;
      // The return address goes in first and the frame base on top, where opcode 31 expects it.
      mCalls.push(mPC);
      const std::int32_t frameBase = mVars.count();
      mCalls.push(static_cast<std::uint32_t>(frameBase));
      const std::int32_t n = static_cast<std::int32_t>(y);
      if (n > 0) {
        // Arguments land in frame base + 0 .. n - 1, the last one popped first; those past the
        // variable stack's capacity are popped and dropped.
        const std::int64_t end = std::int64_t{frameBase} + n;
        // With capacity 10, base 8 and 3 arguments, end is 11 and kept is 10: the third argument
        // is popped and dropped, the first two land in slots 8 and 9.
        const std::int64_t kept = end > mVars.capacity() ? mVars.capacity() : end;
        popArgs(static_cast<std::uint32_t>(end - kept));
        for (std::int64_t s = frameBase; s < kept; ++s) mVars.push(TSpcValue());
        for (std::int64_t s = kept - 1; s >= frameBase; --s) mVars.at(static_cast<std::int32_t>(s)) = pop();
      }
      mPC = x;
      return;
    }
    case 29:
      if (fetch32(x) && fetch32(y)) callNative(x, y);
      return;
    case 30: {
      if (!fetch32(x)) return;
      const std::int32_t n = static_cast<std::int32_t>(x);
      // Locals exist only inside a call, directly above the arguments.
      if (mCalls.count() == 0 || n <= 0) return;
      for (std::int32_t i = 0; i < n && mVars.count() < mVars.capacity(); ++i) mVars.push(TSpcValue());
      return;
    }
    case 31: {
      if (!fetch32(x)) return;
      if (x > 3) {
        scriptError("level %u is not 0 to 3", x);
        return;
      }
      // The old base of the level is saved, so that a recursive or nested call at the same level
      // gives the caller its variables back on return.
      const std::int32_t saved = mDisplay[x];
      mDisplay[x] = static_cast<std::int32_t>(mCalls.top());
      mCalls.push(static_cast<std::uint32_t>(saved));
      mCalls.push(x);
      return;
    }
    case 32:
    case 33: {
      // Opcode 33 returns without a value, so 0 is supplied; opcode 32 leaves what the function
      // pushed as the result.
      if (opcode == 33) pushInt(0);
      // Undoes opcodes 28 and 31 in reverse order: level, saved base, frame base and, last of all,
      // the return address.
      const std::uint32_t level = mCalls.pop();
      const std::uint32_t saved = mCalls.pop();
      const std::uint32_t frameBase = mCalls.pop();
      if (level > 3) {
        scriptError("return to level %u, which is not 0 to 3", level);
        return;
      }
      while (mVars.count() > 0 && static_cast<std::uint32_t>(mVars.count()) > frameBase) mVars.pop();
      mDisplay[level] = static_cast<std::int32_t>(saved);
      mPC = mCalls.pop();
      return;
    }
    case 34:
      // The condition is popped whether or not the jump is taken. Targets count from the start of
      // the code, not from this instruction.
      if (fetch32(x) && !pop().truth()) mPC = x;
      return;
    case 35:
      if (fetch32(x)) mPC = x;
      return;
    case 36:
      pop();
      return;
    case 37:
      pushInt(0);
      return;
    case 38:
      pushInt(1);
      return;
    case 39:
      stop();
      return;
    default:
      return;
  }
}
