// An emulated thread's body that sleeps on its own queue until woken, then marks that it ran.
#pragma once

#include <atomic>

#include "port/console/os/os_thread.h"

namespace os_test {

struct Sleeper {
  OSThreadQueueRecord queue{};
  std::atomic<bool> ran{false};
};

// The thread body; its argument is a Sleeper. Waiters on `ran` are woken when it is set.
inline void* SleepThenMark(void* argument) {
  auto* s = static_cast<Sleeper*>(argument);
  OSSleepOnQueue(&s->queue);
  s->ran = true;
  s->ran.notify_all();
  return nullptr;
}

}  // namespace os_test
