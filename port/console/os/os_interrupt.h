// The interrupt lock, interrupt context, periodic and one-shot interrupts, deferred completions,
// and the host waits and blocking host operations of emulated threads.
#pragma once

#include <cstdint>

#include "port/console/os/os_host_state.h"

// Interrupt lock. Only emulated threads outside interrupt context take it through these calls;
// elsewhere they do nothing and return 0. Returns the previous state (1 = interrupts were enabled).
int OSBlockInterrupts();
int OSUnblockInterrupts();
int OSSetInterruptState(int state);
// 1 while the host thread runs a handler, on the timer thread, and on host threads that run no
// emulated thread.
inline int OSInInterruptContext() { return tOSHost.interrupt != 0 || tOSHost.current == nullptr ? 1 : 0; }
// 1 only while the host thread runs a handler (the timer thread, or a call made with the
// interrupt lock taken for it): code there must not wait for an interrupt.
int OSInInterruptHandler();

using OSInterruptFunction = void (*)(void* argument);
using OSPeriodicHandler = void (*)();

// Runs function(argument) in interrupt context with the interrupt lock held; host workers use it
// to touch state that emulated threads guard by blocking interrupts.
void OSRunWithInterruptsBlocked(OSInterruptFunction function, void* argument);

// At most 8 periodic interrupts; slots are never removed. Periods are given in nanoseconds.
inline constexpr int kOSPeriodicSlots = 8;
int OSAddPeriodicInterrupt(OSPeriodicHandler handler, std::int64_t periodNs);
void OSSetPeriodicInterruptPeriod(int slot, std::int64_t periodNs);
void OSEnablePeriodicInterrupt(int slot, int flag);

// A pool of 256 one-shot interrupts; function(argument) runs on the timer thread after the delay.
inline constexpr int kOSOneShotSlots = 256;
void OSPostOneShotInterrupt(OSInterruptFunction function, void* argument, std::int64_t delayNs);
// Models device time: the deferred completions are delivered once the delay has passed.
void OSChargeTime(std::int64_t delayNs);

// Completions from host workers into the emulated OS; delivered in interrupt context at the next
// retrace, charged time or idle processor (1 ms later on the timer thread before the first retrace).
void OSPostDeferredCompletion(OSInterruptFunction function, void* argument);
void OSEnableDeferredCompletions();
void OSRunDeferredCompletions();

// Bracket a host call of the current thread that blocks (GPU, presentation, retrace, movie): while
// inside, interrupts may hand the processor to a thread of priority 9 or better.
int OSBeginHostWait();
void OSEndHostWait(int token);
// Bracket blocking host I/O of the current thread: other emulated threads run meanwhile.
int OSBeginBlockingIo();
void OSEndBlockingIo(int token);
