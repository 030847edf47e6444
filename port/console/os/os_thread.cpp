// The strict priority scheduler: one host thread per emulated thread, one of them current.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "port/console/os/os.h"
#include "port/console/os/os_local.h"
#include "port/console/os/os_prof.h"
#include "platform/exit_codes.h"

// Runs emulated threads as a strict priority scheduler in which the scheduler names one thread as
// current and the host threads of the others sleep on their links. State, queue and table changes
// happen under the scheduler lock. OSReschedule then picks the best runnable thread, OSSwitchTo
// records it and notes its wake, and releasing the lock sends that wake, which ends the target's
// wait in OSHostWaitUntilCurrent. A caller that cannot sleep mostly just sets gOSPreemptRequest,
// and the running thread acts on it at its next preemption point. OSSpawnThread starts the
// scheduler itself, but leaves the new thread held until OSUnsuspendThread.
constinit thread_local OSHostThreadState tOSHost{};
std::atomic<bool> gOSPreemptRequest{false};

namespace {

constexpr std::size_t kHostStackSize = 1u << 20;
constexpr char kBlockingMessage[] = "[port] blocking call from interrupt context ignored\n";

// Threads switched to while this host thread held the scheduler lock; their host threads are
// woken once the lock is released. A switch happens at most a few times per critical section;
// beyond the array the wake is sent at once (correct, only slower).
struct PendingWakes {
  OSHostThreadLink* links[4];
  int count;
  bool held;  // OSHoldWakes: kept until OSReleaseWakes
};
thread_local PendingWakes tPending{};

// The flag, set under wakeLock, keeps a wake that arrives before the target has begun to wait.
// Several posts may merge into one, which is enough because the woken thread checks the
// scheduler's state again.
void PostWake(OSHostThreadLink* link) {
  {
    std::lock_guard<std::mutex> guard(link->wakeLock);
    link->wakePosted = true;
  }
  link->wake.notify_one();
}

// Host priority of every emulated thread, from KVR_PORT_GAME_PRIO (read once). `apply` is false
// for values <= 0, which leave the host thread's priority as it is.
struct GamePriority {
  platform::ThreadPriority priority;
  bool apply;
};
GamePriority GameHostPriority() {
  // Unset counts as 1. Text without a leading number parses as 0 and so gives apply = false, as
  // does "-3"; "1" gives AboveNormal, "2" and above give Highest.
  static const GamePriority value = [] {
    const char* text = std::getenv("KVR_PORT_GAME_PRIO");
    if (text == nullptr) return GamePriority{platform::ThreadPriority::AboveNormal, true};
    const long n = std::strtol(text, nullptr, 10);
    if (n <= 0) return GamePriority{platform::ThreadPriority::Normal, false};
    if (n == 1) return GamePriority{platform::ThreadPriority::AboveNormal, true};
    return GamePriority{platform::ThreadPriority::Highest, true};
  }();
  return value;
}

// Fills the hole with the last entry: removing A from [A, B, C] leaves [C, B]. Table order
// therefore carries no meaning, and OSPickNextThread must order by priority and ready sequence
// alone. The caller holds the scheduler lock; a thread that is not in the table changes nothing.
void RemoveFromTable(OSThreadRecord* thread) {
  OSScheduler& s = OSSched();
  for (int i = 0; i < s.count; ++i) {
    if (s.table[i] == thread) {
      s.table[i] = s.table[--s.count];
      s.table[s.count] = nullptr;
      return;
    }
  }
}

bool InTable(const OSThreadRecord* thread) {
  OSScheduler& s = OSSched();
  for (int i = 0; i < s.count; ++i) {
    if (s.table[i] == thread) return true;
  }
  return false;
}

// Host threads of ended emulated threads are joined here, off the ending thread, so their stacks
// go back to the system as soon as they end (an ended thread is never waited for by anyone else).
struct Reaper {
  std::mutex lock;  // a leaf: taken under no other lock
  std::condition_variable wake;
  OSHostThreadLink* ended = nullptr;  // linked through reapNext
  platform::HostThread thread;
};

void ReapLoop(Reaper* reaper) {
  for (;;) {
    OSHostThreadLink* batch;
    {
      std::unique_lock<std::mutex> guard(reaper->lock);
      reaper->wake.wait(guard, [reaper] { return reaper->ended != nullptr; });
      // Takes the whole list at once so the joins run without the lock, and a thread that is
      // ending can queue itself while another is being joined.
      batch = std::exchange(reaper->ended, nullptr);
    }
    while (batch != nullptr) {
      OSHostThreadLink* next = batch->reapNext;
      // The link was queued by the ending thread itself, so the join waits for the last steps of
      // that host thread.
      batch->host.join();
      batch = next;
    }
  }
}

void Reap(OSHostThreadLink* link) {
  static Reaper* reaper = [] {
    auto* r = OSNewForever<Reaper>();
    std::string error;
    if (!r->thread.start("kvr-os-reaper", platform::ThreadPriority::BelowNormal,
                         [r] { ReapLoop(r); }, error)) {
      std::fprintf(stderr, "[port] %s\n", error.c_str());
    }
    return r;
  }();
  {
    std::lock_guard<std::mutex> guard(reaper->lock);
    link->reapNext = reaper->ended;
    reaper->ended = link;
  }
  reaper->wake.notify_one();
}

// Works from the link only until the thread is current: a thread cancelled before it ever ran
// may find its record already gone.
void ThreadBody(OSHostThreadLink* link) {
  tOSHost.current = link->thread;
  tOSHost.schedulingPoints = &link->schedulingPoints;
  try {
    {
      OSSchedulerLock lock;
      // Written under the scheduler lock because OSRunningHostThreadId reads it under that lock.
      link->hostThreadId = static_cast<std::uint32_t>(platform::current_thread_id());
      // Blocks until the scheduler first picks this thread. If it is cancelled before that, the
      // wait leaves by exception and the entry function does not run.
      OSHostWaitUntilCurrent(lock, link);
    }
    // OSFinishCurrentThread does not return: it leaves through the exception caught below, so a
    // thread that returns from its entry and one that finishes deep inside it end on the same
    // path.
    OSFinishCurrentThread(link->entry(link->argument));
  } catch (const OSThreadExit&) {
  }
  // The emulated thread is over: what this host thread still allocates (the reaper on first use,
  // thread-exit work) must come from the process heap, not the heap of whichever thread is current.
  tOSHost.current = nullptr;
  tOSHost.schedulingPoints = nullptr;
  Reap(link);
}

}  // namespace

OSScheduler& OSSched() {
  // Built on first use and never destroyed: the timer thread and emulated threads may still run
  // while static destructors do.
  static OSScheduler* scheduler = OSNewForever<OSScheduler>();
  return *scheduler;
}

OSSchedulerLock::OSSchedulerLock() { lock(); }
OSSchedulerLock::~OSSchedulerLock() {
  // A holder may have released the lock already, as OSFinishCurrentThread does before it throws,
  // so unwinding must not release it twice.
  if (mOwned) unlock();
}
void OSSchedulerLock::lock() {
  OSSched().lock.lock();
  mOwned = true;
}
void OSSchedulerLock::unlock() {
  mOwned = false;
  OSSched().lock.unlock();
  // The list belongs to the host thread, not to this lock object, so any release by this thread
  // sends what it has gathered.
  if (!tPending.held) OSReleaseWakes();
}

// Until OSReleaseWakes runs, a thread this host thread switches to is already current but may
// still be asleep, so the two calls must be paired or the processor can stall.
void OSHoldWakes() { tPending.held = true; }

void OSReleaseWakes() {
  tPending.held = false;
  const int n = tPending.count;
  tPending.count = 0;
  for (int i = 0; i < n; ++i) PostWake(tPending.links[i]);
}

// Running counts as runnable so that the current thread competes in the pick. A held thread may
// stay in the ready state; the suspend count alone keeps it out.
bool OSIsRunnable(const OSThreadRecord* thread) {
  return (thread->state == kOSThreadReady || thread->state == kOSThreadRunning) &&
         thread->suspendCount <= 0;
}

// The new sequence number puts the thread behind its equals: if A has 5 and B has 6 at the same
// priority, readying A again gives it 7 and B is picked first. A held thread may be readied too,
// but is not runnable until its count drops.
void OSMakeReady(OSThreadRecord* thread) {
  OSScheduler& s = OSSched();
  thread->state = kOSThreadReady;
  OSHostThreadLink* link = OSLinkOf(thread);
  link->readySequence = ++s.readyCounter;
  if (OSProfOn()) link->readyAt = OSProfNow();
}

// Lowest priority number wins, then lowest sequence: among (priority 8, sequence 12), (8, 9) and
// (16, 3) the second is picked. Returns null when no thread is runnable, and changes no state. The
// caller holds the scheduler lock.
OSThreadRecord* OSPickNextThread() {
  OSScheduler& s = OSSched();
  OSThreadRecord* best = nullptr;
  std::uint64_t bestSequence = 0;
  for (int i = 0; i < s.count; ++i) {
    OSThreadRecord* t = s.table[i];
    if (!OSIsRunnable(t)) continue;
    const std::uint64_t sequence = OSLinkOf(t)->readySequence;
    if (best == nullptr || t->priority < best->priority ||
        (t->priority == best->priority && sequence < bestSequence)) {
      best = t;
      bestSequence = sequence;
    }
  }
  return best;
}

// Leaves the outgoing thread's state alone, so the caller must first mark it ready, waiting or
// ended; otherwise it would still look running and compete in the next pick. Null leaves the
// processor idle.
void OSSwitchTo(OSThreadRecord* thread) {
  OSScheduler& s = OSSched();
  OSThreadRecord* previous = s.current;
  s.current = thread;
  if (thread == nullptr) return;
  thread->state = kOSThreadRunning;
  if (OSProfOn()) OSProfOnSwitch(previous, thread, __builtin_return_address(0));
  OSHostThreadLink* link = OSLinkOf(thread);
  if (tOSHost.current == thread) return;  // the switching thread keeps or takes the processor
  if (tPending.count < static_cast<int>(std::size(tPending.links))) {
    tPending.links[tPending.count++] = link;
  } else {
    PostWake(link);
  }
}

#if defined(__ELF__)
// The linker's bounds of the steps' section.
extern "C" const char __start_kvr_os_scheduler_steps[];
// On ELF the linker defines these two symbols itself for a section whose name is a valid C
// identifier, so the section and both symbols must be renamed together.
extern "C" const char __stop_kvr_os_scheduler_steps[];
bool OSInSchedulerStep(std::uintptr_t address) {
  return address >= reinterpret_cast<std::uintptr_t>(__start_kvr_os_scheduler_steps) &&
         address < reinterpret_cast<std::uintptr_t>(__stop_kvr_os_scheduler_steps);
}
#else
bool OSInSchedulerStep(std::uintptr_t) { return false; }
#endif

OS_SCHEDULER_STEP void OSSwitchToBest() {
  OSThreadRecord* best = OSPickNextThread();
  OSSwitchTo(best);
  if (best == nullptr) OSPostDrainIfQueued();
}

// Returns with the lock held and the thread current, or throws if the thread was cancelled. The
// caller must hold the lock on entry.
void OSHostWaitUntilCurrent(OSSchedulerLock& held, OSHostThreadLink* self) {
  OSScheduler& s = OSSched();
  bool slept = false;
  while (s.current != self->thread && !self->cancelled) {
    // Another thread needs this lock to make this one current. The release also sends the wake of
    // the thread just switched to, so the hand-over depends on it.
    held.unlock();
    {
      std::unique_lock<std::mutex> wait(self->wakeLock);
      // A wake can be stale, because the scheduler may have moved on to another thread since it
      // was posted; the outer loop therefore tests current again under the scheduler lock.
      self->wake.wait(wait, [self] { return self->wakePosted; });
      self->wakePosted = false;
    }
    held.lock();
    slept = true;
  }
  if (slept && self->switchedAt != 0 && OSProfOn()) {
    OSProfAdd(10, OSProfNow() - self->switchedAt);
    self->switchedAt = 0;
  }
  if (self->cancelled) {
    // Released before the throw, so no lock is held while the thread's frames unwind.
    held.unlock();
    OSThrowThreadExit();
  }
}

// The caller sets the thread's state first (ready to yield, waiting to sleep). If the thread is
// still the best it goes on without sleeping; otherwise this returns only when it is current
// again.
OS_SCHEDULER_STEP void OSReschedule(OSSchedulerLock& held, OSHostThreadLink* self) {
  OSThreadRecord* best = OSPickNextThread();
  if (best == self->thread) {
    self->thread->state = kOSThreadRunning;
    return;
  }
  OSSwitchToBest();
  if (self->holdsInterruptLock) {
    // A sleeping thread never keeps the interrupt lock; it takes it back before it continues,
    // in lock order (interrupt lock before scheduler lock).
    OSInterruptLock().unlock();
    OSHostWaitUntilCurrent(held, self);
    held.unlock();
    OSLockInterruptsProfiled();
    held.lock();
  } else {
    OSHostWaitUntilCurrent(held, self);
  }
}

// Gives way only to a strictly better thread: at priority 16, a ready thread of 16 changes nothing
// and one of 15 takes over. While scheduling is paused even a held thread keeps running here.
OS_SCHEDULER_STEP void OSYieldToBetter(OSSchedulerLock& held, OSHostThreadLink* self) {
  OSScheduler& s = OSSched();
  if (s.pauseCount >= 1) return;
  OSThreadRecord* me = self->thread;
  if (OSIsRunnable(me)) {
    OSThreadRecord* best = OSPickNextThread();
    if (best == nullptr || best == me || best->priority >= me->priority) return;
    // The preempted thread gets a fresh sequence and so lines up behind equals that were already
    // ready.
    OSMakeReady(me);
  } else if (me->state == kOSThreadRunning) {
    // Held from another host thread while it ran: it gives up the processor as ready-but-held,
    // so OSUnsuspendThread makes it ready again with a fresh place in the ready order.
    me->state = kOSThreadReady;
  }
  OSReschedule(held, self);
}

// Atomic so that code without the scheduler lock can look at the head. The store itself orders
// nothing; OSSleepOnQueueUnless adds the fence that does.
void OSSetQueueHead(OSThreadQueueRecord* queue, OSThreadRecord* head) {
  std::atomic_ref<OSThreadRecord*>(queue->head).store(head, std::memory_order_relaxed);
}

// Walking past equal priorities keeps them first-in-first-out: inserting 8 into 4, 8, 8, 12 puts
// it just before 12. The caller sets thread->queue.
void OSInsertByPriority(OSThreadQueueRecord* queue, OSThreadRecord* thread) {
  OSThreadRecord* at = queue->head;
  while (at != nullptr && at->priority <= thread->priority) at = at->next;
  thread->next = at;
  if (at == nullptr) {
    thread->previous = queue->tail;
    if (queue->tail != nullptr) {
      queue->tail->next = thread;
    } else {
      OSSetQueueHead(queue, thread);
    }
    queue->tail = thread;
  } else {
    thread->previous = at->previous;
    if (at->previous != nullptr) {
      at->previous->next = thread;
    } else {
      OSSetQueueHead(queue, thread);
    }
    at->previous = thread;
  }
}

// Does not clear thread->queue, which OSChangeThreadPriority relies on to insert the thread again.
// A thread with no neighbours that is neither head nor tail leaves the queue as it was.
void OSUnlinkFromQueue(OSThreadQueueRecord* queue, OSThreadRecord* thread) {
  if (thread->previous != nullptr) {
    thread->previous->next = thread->next;
  } else if (queue->head == thread) {
    OSSetQueueHead(queue, thread->next);
  }
  if (thread->next != nullptr) {
    thread->next->previous = thread->previous;
  } else if (queue->tail == thread) {
    queue->tail = thread->previous;
  }
  thread->next = nullptr;
  thread->previous = nullptr;
}

// Readies threads from head to tail, so their sequence numbers keep the queue's order among
// equals. It does not reschedule; the caller does that once its update is complete.
void OSWakeAll(OSThreadQueueRecord* queue) {
  OSThreadRecord* t = queue->head;
  while (t != nullptr) {
    // Read first, because the links are cleared before the step to the next thread.
    OSThreadRecord* next = t->next;
    t->queue = nullptr;
    t->next = nullptr;
    t->previous = nullptr;
    if (t->state == kOSThreadWaiting) OSMakeReady(t);
    t = next;
  }
  OSSetQueueHead(queue, nullptr);
  queue->tail = nullptr;
}

// Adopts the first host thread that calls it as the default thread, at priority 16. Later calls do
// nothing, and a concurrent caller waits until the setup is complete.
void OSSchedulerStart() {
  static std::once_flag once;
  std::call_once(once, [] {
    OSSetupSystem();
    OSScheduler& s = OSSched();
    {
      OSSchedulerLock lock;
      OSThreadRecord* t = &s.defaultThread;
      OSHostThreadLink* link = &s.defaultLink;
      link->thread = t;
      // Makes OSFinishCurrentThread end the process when this thread finishes.
      link->mainThread = 1;
      link->hostThreadId = static_cast<std::uint32_t>(platform::current_thread_id());
      OSSetLink(t, link);
      t->state = kOSThreadRunning;
      t->attributes = kOSThreadDetached;
      t->priority = 16;
      t->basePriority = 16;
      t->exitValue = reinterpret_cast<void*>(-1);
      s.current = t;
      s.table[s.count++] = t;
      tOSHost.current = t;
      tOSHost.schedulingPoints = &link->schedulingPoints;
    }
    const GamePriority prio = GameHostPriority();
    if (prio.apply) platform::set_current_thread_priority(prio.priority);
    OSStartTimerThread();
  });
}

// Returns 1 on success, 0 for a priority of 32 or more (a negative argument wraps to a large
// value) or when the host thread cannot start. A full table ends the process.
int OSSpawnThread(OSThreadRecord* thread, OSThreadEntry entry, void* argument, void* stackTop,
                  std::uint32_t stackSize, std::uint32_t priority, std::uint32_t attributes) {
  if (priority >= 32) return 0;
  OSSchedulerStart();
  thread->state = kOSThreadReady;
  thread->attributes = static_cast<std::uint16_t>(attributes & kOSThreadDetached);
  thread->priority = static_cast<std::int32_t>(priority);
  thread->basePriority = static_cast<std::int32_t>(priority);
  // Born held: the thread is in the table but is not picked until OSUnsuspendThread brings this to
  // 0.
  thread->suspendCount = 1;
  thread->exitValue = reinterpret_cast<void*>(-1);
  thread->queue = nullptr;
  thread->next = nullptr;
  thread->previous = nullptr;
  thread->joinQueue = {};
  thread->awaitedMutex = nullptr;
  thread->ownedMutexes[0] = thread->ownedMutexes[1] = nullptr;
  thread->activeLink[0] = thread->activeLink[1] = nullptr;
  thread->stackBase = stackTop;
  thread->stackEnd = static_cast<std::uint8_t*>(stackTop) - stackSize;
  // Only the marker at the low end is written here. The code runs on the host thread's own stack
  // of 1 MiB, not in this memory.
  if (stackTop != nullptr && thread->stackEnd != nullptr) {
    const std::uint32_t magic = kOSStackMagic;
    std::memcpy(thread->stackEnd, &magic, sizeof magic);
  }

  // A new link for each spawn, so an earlier host thread of a reused record can finish with its
  // own link.
  auto* link = OSNewForever<OSHostThreadLink>();
  link->thread = thread;
  link->entry = entry;
  link->argument = argument;
  OSSetLink(thread, link);

  {
    OSSchedulerLock lock;
    OSScheduler& s = OSSched();
    // A record that is spawned again while still listed must not get a second slot. The 64 slots
    // include the default thread's.
    if (!InTable(thread)) {
      if (s.count >= kOSMaxThreads) {
        std::fputs("[port] too many threads\n", stderr);
        std::fflush(stdout);
        std::quick_exit(platform::host_exit_code(platform::kCodeAbort));
      }
      s.table[s.count++] = thread;
    }
  }

  const GamePriority prio = GameHostPriority();
  link->host.set_stack_size(kHostStackSize);
  std::string error;
  const bool started = link->host.start(
      "kvr-os-p" + std::to_string(priority),
      prio.apply ? prio.priority : platform::ThreadPriority::Normal,
      [link] { ThreadBody(link); }, error);
  if (!started) {
    std::fprintf(stderr, "[port] %s\n", error.c_str());
    OSSchedulerLock lock;
    // Without this the scheduler could pick a thread that has no host thread behind it and wait
    // for it for ever.
    RemoveFromTable(thread);
    return 0;
  }
  return 1;
}

// Returns the count before the call. From 2 it drops to 1 and the thread stays held; from 1 it
// drops to 0, a ready thread joins the ready order, and a better one may run before this returns.
// At 0 or below nothing changes. A thread asleep on a queue only loses the hold and becomes
// runnable when woken.
std::int32_t OSUnsuspendThread(OSThreadRecord* thread) {
  OSSchedulerLock lock;
  const std::int32_t previous = thread->suspendCount;
  if (previous > 0) {
    --thread->suspendCount;
    if (thread->suspendCount == 0 && thread->state == kOSThreadReady) {
      OSMakeReady(thread);
      OSRescheduleIfNeeded(lock);
    }
  }
  return previous;
}

std::int32_t OSHoldThread(OSThreadRecord* thread) {
  OSSchedulerLock lock;
  const std::int32_t previous = thread->suspendCount++;
  if (previous == 0) {
    if (thread == tOSHost.current && tOSHost.interrupt == 0) {
      // OSUnsuspendThread readies only threads in this state, so a thread holding itself must
      // enter it before it sleeps in the next step.
      thread->state = kOSThreadReady;
      OSReschedule(lock, OSLinkOf(thread));
    } else if (thread == OSSched().current) {
      // The running thread cannot be stopped from outside; it gives way at a later preemption
      // point and may run on for a while after this returns.
      gOSPreemptRequest.store(true, std::memory_order_relaxed);
    }
  }
  return previous;
}

void OSFinishCurrentThread(void* exitValue) {
  OSThreadRecord* me = tOSHost.current;
  if (me == nullptr || OSLinkOf(me)->mainThread) {
    // quick_exit neither flushes the standard streams nor runs static destructors.
    std::fflush(stdout);
    std::quick_exit(platform::host_exit_code(0));
  }
  OSHostThreadLink* link = OSLinkOf(me);
  OSSchedulerLock lock;
  me->exitValue = exitValue;
  me->state = kOSThreadEnded;
  RemoveFromTable(me);
  // Joiners are readied before the switch below so that they take part in the pick.
  OSWakeAll(&me->joinQueue);
  if (link->holdsInterruptLock) {
    link->holdsInterruptLock = 0;
    // This thread will not run again to release the interrupt lock, so it must go now.
    OSInterruptLock().unlock();
  }
  if (OSSched().current == me) OSSwitchToBest();
  // Sends the wake of the next thread before this one unwinds.
  lock.unlock();
  OSThrowThreadExit();
}

// On the calling thread this does not return. Another thread is taken off its queue and marked
// ended at once, while its host thread unwinds later, when it sees the cancel flag in
// OSHostWaitUntilCurrent. Its exit value stays at the -1 set by OSSpawnThread, whereas a
// self-abort stores null.
void OSAbortThread(OSThreadRecord* thread) {
  if (thread == tOSHost.current) OSFinishCurrentThread(nullptr);
  OSSchedulerLock lock;
  if (thread->state == kOSThreadWaiting && thread->queue != nullptr) {
    OSUnlinkFromQueue(thread->queue, thread);
  }
  thread->queue = nullptr;
  thread->state = kOSThreadEnded;
  RemoveFromTable(thread);
  OSWakeAll(&thread->joinQueue);
  if (OSHostThreadLink* link = OSLinkOf(thread); link != nullptr) {
    link->cancelled = 1;
    PostWake(link);
  }
  OSRescheduleIfNeeded(lock);
}

// Returns 1 once the thread has ended, with its exit value if asked for; a record that was never
// started counts as ended. Returns 0 for a detached thread that has not ended, or when the caller
// cannot sleep. Ending a thread wakes the whole join queue, so several joiners can each read the
// value.
int OSWaitForThread(OSThreadRecord* thread, void** exitValue) {
  OSSchedulerLock lock;
  const auto ended = [thread] {
    return thread->state == kOSThreadNeverStarted || thread->state == kOSThreadEnded;
  };
  if ((thread->attributes & kOSThreadDetached) != 0 && !ended()) return 0;
  while (!ended()) {
    // A caller that cannot sleep would spin here for ever: the sleep refuses it, so does the join.
    if (!OSCallerCanSleep()) {
      std::fputs(kBlockingMessage, stderr);
      return 0;
    }
    OSSleepOnQueueLocked(&thread->joinQueue, lock);
  }
  if (exitValue != nullptr) *exitValue = thread->exitValue;
  return 1;
}

void OSMarkDetached(OSThreadRecord* thread) {
  OSSchedulerLock lock;
  // A joiner already asleep is not sent away: the detached bit is tested only once, before its
  // wait.
  thread->attributes |= kOSThreadDetached;
}

int OSThreadHasEnded(OSThreadRecord* thread) {
  OSSchedulerLock lock;
  return thread->state == kOSThreadNeverStarted || thread->state == kOSThreadEnded ? 1 : 0;
}

void OSYieldCurrent() {
  if (!OSCallerCanSleep()) return;
  OSSchedulerLock lock;
  // The fresh sequence lets ready equals go first. With no equal or better thread ready, the
  // caller is picked again at once. The pause count is not tested, since it holds off preemption,
  // not a voluntary yield.
  OSMakeReady(tOSHost.current);
  OSReschedule(lock, OSOwnLink());
}

// Ignores values of 32 and above. A sleeping thread is queued again because its place depends on
// its priority; a ready thread keeps its sequence and so its age among its new equals.
void OSChangeThreadPriority(OSThreadRecord* thread, std::uint32_t priority) {
  if (priority >= 32) return;
  OSSchedulerLock lock;
  thread->priority = thread->basePriority = static_cast<std::int32_t>(priority);
  if (thread->state == kOSThreadWaiting && thread->queue != nullptr) {
    OSUnlinkFromQueue(thread->queue, thread);
    OSInsertByPriority(thread->queue, thread);
  }
  OSRescheduleIfNeeded(lock);
}

std::int32_t OSThreadBasePriority(OSThreadRecord* thread) {
  OSSchedulerLock lock;
  return thread->basePriority;
}

OSThreadRecord* OSCurrentThread() {
  // An emulated thread gets itself without locking. Other host threads, such as the timer thread,
  // get whichever thread is current, or null when the processor is idle.
  if (tOSHost.current != nullptr) return tOSHost.current;
  OSSchedulerLock lock;
  return OSSched().current;
}

int OSIsCurrentThread(OSThreadRecord* thread) {
  OSSchedulerLock lock;
  // Asks about the scheduler's current thread, not about the calling host thread.
  return OSSched().current == thread ? 1 : 0;
}

std::uint32_t OSRunningHostThreadId() {
  OSSchedulerLock lock;
  OSThreadRecord* current = OSSched().current;
  return current != nullptr ? OSLinkOf(current)->hostThreadId : 0;
}

int OSHostThreadRunsEmulatedThread() { return tOSHost.current != nullptr ? 1 : 0; }

std::uint32_t OSThreadSchedulingPoints(OSThreadRecord* thread) {
  if (thread == nullptr) return 0;
  OSHostThreadLink* link = OSLinkOf(thread);
  return link != nullptr ? link->schedulingPoints.load(std::memory_order_relaxed) : 0;
}

OSThreadWait OSThreadWaitOf(const OSThreadRecord* thread) {
  OSSchedulerLock lock;
  if (thread->state != kOSThreadWaiting) return {false, nullptr, 0};
  const OSHostThreadLink* link = OSLinkOf(thread);
  // Only OSMakeReady changes readySequence, so the value stands still for the length of a wait.
  return {true, thread->queue, link != nullptr ? link->readySequence : 0};
}

// Forgets the list without waking or unlinking anything, so it suits a new or empty queue only.
void OSClearThreadQueue(OSThreadQueueRecord* queue) {
  OSSetQueueHead(queue, nullptr);
  queue->tail = nullptr;
}

void OSSleepOnQueue(OSThreadQueueRecord* queue) {
  OSSchedulerLock lock;
  OSSleepOnQueueLocked(queue, lock);
}

void OSSleepOnQueueLocked(OSThreadQueueRecord* queue, OSSchedulerLock& held) {
  OSSleepOnQueueUnless(queue, held, nullptr, nullptr);
}

// Queues the caller first and then asks `over` whether the wait has already ended; a null `over`
// always sleeps. A caller that cannot sleep gets a message and an immediate return, so a loop
// around this must check for that itself.
void OSSleepOnQueueUnless(OSThreadQueueRecord* queue, OSSchedulerLock& held, bool (*over)(const void*),
                          const void* argument) {
  if (!OSCallerCanSleep()) {
    std::fputs(kBlockingMessage, stderr);
    return;
  }
  OSThreadRecord* me = tOSHost.current;
  me->state = kOSThreadWaiting;
  me->queue = queue;
  OSInsertByPriority(queue, me);
  if (over != nullptr) {
    // Pairs with the fence of the thread that ends the wait without the scheduler lock: either it
    // sees this thread in the queue and wakes it, or this thread sees the wait is over.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (over(argument)) {
      // The lock was held throughout and no switch took place, so undoing the queue entry and the
      // state is enough.
      OSUnlinkFromQueue(queue, me);
      me->queue = nullptr;
      me->state = kOSThreadRunning;
      return;
    }
  }
  OSReschedule(held, OSLinkOf(me));
}

// Wakes the whole queue, not just its head, and may switch to a better woken thread before it
// returns.
void OSWakeQueue(OSThreadQueueRecord* queue) {
  OSSchedulerLock lock;
  OSWakeAll(queue);
  OSRescheduleIfNeeded(lock);
}

void OSWakeQueueLocked(OSThreadQueueRecord* queue, OSSchedulerLock&) { OSWakeAll(queue); }

std::int32_t OSPauseScheduling() {
  OSSchedulerLock lock;
  return OSSched().pauseCount++;
}

// Pauses nest: after two pauses the resumes return 2 and then 1, and only the second lets a better
// thread take over.
std::int32_t OSResumeScheduling() {
  OSSchedulerLock lock;
  const std::int32_t previous = OSSched().pauseCount--;
  if (previous == 1) OSRescheduleIfNeeded(lock);
  return previous;
}

OS_SCHEDULER_STEP void OSRescheduleIfNeeded(OSSchedulerLock& held) {
  OSScheduler& s = OSSched();
  if (OSCallerCanSleep()) {
    // The caller is an emulated thread that may sleep, so it can hand over directly.
    OSYieldToBetter(held, OSOwnLink());
    return;
  }
  if (s.current == nullptr) {
    // An idle processor has no running thread to interrupt, so the switch is made at once.
    OSSwitchTo(OSPickNextThread());
    return;
  }
  OSThreadRecord* best = OSPickNextThread();
  OSThreadRecord* current = s.current;
  if (best == nullptr || best == current) return;
  // A thread in a host wait may not reach a preemption point soon, so priorities 0 to 9 take over
  // at once: with a current thread of 16 in such a wait, 9 switches now, while 10 only leaves a
  // request.
  if (best->priority < current->priority && best->priority < 10 &&
      OSLinkOf(current)->inHostWait) {
    OSMakeReady(current);
    OSSwitchTo(best);
    return;
  }
  if (best->priority < current->priority || !OSIsRunnable(current)) {
    gOSPreemptRequest.store(true, std::memory_order_relaxed);
  }
}

void OSPreemptionPoint() {
  if (OSCountPreemptionPoint()) OSPreemptionPointRest();
}

OS_SCHEDULER_STEP void OSPreemptionPointRest() {
  OSHostThreadLink* link = OSLinkOf(tOSHost.current);
  const bool requested = gOSPreemptRequest.load(std::memory_order_relaxed);
  if (!requested && OSProfDetailed()) OSProfRecordPoint();
  // With the interrupt lock held the request stays set and is served at a later point.
  if (link->holdsInterruptLock || !requested) return;
  tOSHost.preemptionDelay = 0;
  {
    OSSchedulerLock lock;
    // Cleared before the yield, so a request raised while this thread is off the processor is
    // kept. If scheduling is paused the yield does nothing, and the last OSResumeScheduling picks
    // again.
    gOSPreemptRequest.store(false, std::memory_order_relaxed);
    OSYieldToBetter(lock, link);
  }
  if (OSProfDetailed()) OSProfAfterPreemption();
}
