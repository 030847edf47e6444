/*
 * Each builtin here takes its arguments off the interpreter's value stack and then pushes exactly
 * one result, even when it has nothing to report. The run-control builtins drop however many
 * arguments they were given and change the interpreter's state; the conversions first settle the
 * count to one, because they read that value.
 */
#include "Strategic/script/SpcNatives.h"

#include "Strategic/script/SpcInterpreter.h"

void SpcNativeYield(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->popArgs(argCount);
  interp->mBudgetLeft = 0;
  interp->pushInt(0);
}

void SpcNativeExit(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->popArgs(argCount);
  interp->stop();
  interp->pushInt(0);
}

void SpcNativeLock(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->popArgs(argCount);
  interp->mLocked = 1;
  interp->pushInt(0);
}

void SpcNativeUnlock(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->popArgs(argCount);
  interp->mLocked = 0;
  interp->pushInt(0);
}

// "print" and "dump" say nothing in a release game; they only take their arguments.
void SpcNativePrint(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->popArgs(argCount);
  interp->pushInt(0);
}

void SpcNativeDump(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->popArgs(argCount);
  interp->pushInt(0);
}

void SpcNativeInt(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  interp->pushInt(interp->pop().asInt());
}

void SpcNativeFloat(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  interp->pushFloat(interp->pop().asFloat());
}

void SpcNativeTypeof(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // The result is the value's own type tag; the value is not converted first.
  interp->pushInt(interp->pop().mType);
}
