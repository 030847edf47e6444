// The game's crash screen: the engine's report set up at start, and the button sequence that the
// report waits for before it shows anything.
#pragma once

#include <cstdint>

// Symbol map file of this build, listed for the report's stack trace.
const char* crashMapFileName();

// Frame print, console manager (on the current heap), reporter and its 5,120-byte console, the
// map file, the unlock callback; the report keeps the pads of every port and prints only the
// stack trace. Called once by the application at start.
void setupExceptionScreen();

// Waits until the five buttons of the unlock sequence are pressed in a row; returns 5.
std::int32_t waitForCrashDetailsSequence();

// The unlock sequence in use, taken from the settings by setupExceptionScreen.
extern std::uint32_t gCrashDetailsSequence[5];

// The pad read (buttons newly pressed on any pad) and the pause between reads; tests replace
// them. Null restores the reporter's own.
using TCrashPadRead = std::uint32_t (*)();
using TCrashWait = void (*)(std::int32_t milliseconds);
void setCrashSequenceIo(TCrashPadRead read, TCrashWait wait);
