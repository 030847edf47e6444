// The core builtins every script gets: run control, conversions and the type of a value.
#pragma once

#include <cstdint>

class TSpcInterpreter;

void SpcNativeYield(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativeExit(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativeLock(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativeUnlock(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativePrint(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativeDump(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativeInt(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativeFloat(TSpcInterpreter* interp, std::uint32_t argCount);
void SpcNativeTypeof(TSpcInterpreter* interp, std::uint32_t argCount);
