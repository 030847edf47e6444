// How late the timer thread fires the two periodic interrupts the game runs on, the retrace
// (16.68 ms) and an audio DMA period (5 ms), and what it costs, under several ways of waiting
// compared in one run: each firing's lateness behind its due time, as percentiles per interrupt,
// and the timer thread's own CPU time as a share of one core (its CPU-time clock, which the first
// firing hands over, read at each phase's start and end).
//
//   os_timer_probe [--seconds=S] [--reps=N] [--replies=R] [--way=NAME:LEAST:MOST:SLACK:STEP:yield|spin[:EASE:GUARD] ...]
//
// With R above 0, every audio firing also starts a chain of R one-shots 200 us apart, as the DSP's
// replies come in the program: each one wakes a host thread, which posts the next one. During every
// phase a thread of its own (the floor) waits on a timer at the same times as the timer thread's
// wakes and does nothing at them: its CPU share is what the wakes alone cost on this host, and the
// timer thread's share is also given as a ratio to it and as its excess over it. The floor runs no
// handlers: the time the timer thread spends in the probe's (the reply chain's wakes of the replier
// thread above all) is measured and given apart, with the thread's share without it. Each phase also
// gives the thread's timed waits a second, the timers it armed and those posters armed per wait,
// and the share of the time it spent between its early wakes and their deadlines (spun, or partly
// yielded by a way that yields: then more than its CPU share may show).
//
// Each repetition runs every way once for S seconds (default 2) after a settling time of 0.3 s,
// the ways in a rotated order; N repetitions (default 5). A way sets the early-wake margin's
// bounds, raising step and, when given, easing step and guard in microseconds (see
// OSNextWakeEarly; the program's when not given), the thread's timer slack in nanoseconds and what
// the thread does after its timed wait. Without --way: the program's own
// settings ("program"), and two earlier ones ("0.5ms-yield", the wait before the margin followed
// the overshoots, and "50us-yield"). The harness's --benchmark_min_time=S sets S; its other
// --benchmark_ options are ignored. Every phase's figures are printed, then per way the CPU
// share's min/median/max, its ratio to the first way's in the same repetition and to the floor's in
// the same phase, its excess over the floor's, and the lateness percentiles over all of the way's
// firings.
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_local.h"
#include "port/console/os/os_time.h"

namespace {

constexpr std::int64_t kRetracePeriodNs = 16'683'350;
constexpr std::int64_t kAudioPeriodNs = 5'000'000;
constexpr std::size_t kMaxSamples = 1 << 18;

struct Probe {
  int slot = -1;
  std::vector<std::int64_t> lateTicks;  // reserved up front: the handler never allocates
  std::atomic<std::size_t> count{0};
};
constexpr std::int64_t kReplyDelayNs = 200'000;
Probe gRetrace, gAudio;
// Ticks the timer thread spent in the probe's handlers (written by it alone).
std::atomic<std::int64_t> gHandlerTicks{0};
struct HandlerTime {
  std::int64_t start;
  explicit HandlerTime(std::int64_t from = OSSchedulerClock()) : start(from) {}
  ~HandlerTime() {
    gHandlerTicks.store(gHandlerTicks.load(std::memory_order_relaxed) + OSSchedulerClock() - start,
                        std::memory_order_relaxed);
  }
};
// The timer thread's CPU-time clock and thread id, taken by its first firing.
std::atomic<bool> gHaveTimerClock{false};
clockid_t gTimerClock;
std::atomic<pid_t> gTimerTid{0};

// The reply chain: the audio firing starts it, each reply wakes the replier thread, which posts the
// next reply until the chain's length is reached.
struct Replies {
  int length = 0;
  std::mutex lock;
  std::condition_variable wake;
  int due = 0;   // replies the replier has still to post in this chain
  int woken = 0; // wakes not yet taken by the replier
};
Replies gReplies;

void OnReply(void*) {
  const HandlerTime timed;
  {
    std::lock_guard<std::mutex> guard(gReplies.lock);
    ++gReplies.woken;
  }
  gReplies.wake.notify_one();
}

void ReplierLoop() {
  std::unique_lock<std::mutex> lock(gReplies.lock);
  for (;;) {
    gReplies.wake.wait(lock, [] { return gReplies.woken > 0; });
    --gReplies.woken;
    if (gReplies.due == 0) continue;
    --gReplies.due;
    lock.unlock();
    OSPostOneShotInterrupt(OnReply, nullptr, kReplyDelayNs);
    lock.lock();
  }
}

void StartChain() {
  if (gReplies.length == 0) return;
  {
    std::lock_guard<std::mutex> guard(gReplies.lock);
    if (gReplies.due > 0) return;  // the last chain is still running
    gReplies.due = gReplies.length;
    ++gReplies.woken;
  }
  gReplies.wake.notify_one();
}

// The voluntary and involuntary context switches of the timer thread so far; -1 when unreadable.
long TimerSwitches() {
  std::ifstream status("/proc/self/task/" + std::to_string(gTimerTid.load()) + "/status");
  std::string line;
  long total = -1;
  while (std::getline(status, line)) {
    if (line.find("ctxt_switches:") == std::string::npos) continue;
    total = (total < 0 ? 0 : total) + std::atol(line.c_str() + line.find(':') + 1);
  }
  return total;
}

// The floor: waits on a timerfd with the timer thread's slack, priority and host slice at the
// retrace and audio periods and, after each audio wake, R waits of 200 us, all half an audio period
// after the timer thread's, so the two never wake together. Its clock and wake count are read like the timer's.
std::atomic<bool> gHaveFloorClock{false};
clockid_t gFloorClock;
std::atomic<long> gFloorWakes{0};

void FloorLoop(int replies) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20);  // as the timer thread's; may be refused
  OSShortenHostSlice();
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (fd < 0 || pthread_getcpuclockid(pthread_self(), &gFloorClock) != 0) return;
  gHaveFloorClock.store(true, std::memory_order_release);
  const auto clock = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  std::int64_t retrace = clock() + kRetracePeriodNs + kAudioPeriodNs / 2;
  std::int64_t audio = clock() + kAudioPeriodNs + kAudioPeriodNs / 2;
  std::int64_t reply = 0;
  int due = 0;
  for (;;) {
    std::int64_t next = std::min(retrace, audio);
    if (due > 0) next = std::min(next, reply);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(next / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(next % 1'000'000'000);
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    std::uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) < 0 && errno != EINTR) return;
    gFloorWakes.fetch_add(1, std::memory_order_relaxed);
    const std::int64_t now = clock();
    if (due > 0 && reply <= now) {
      --due;
      reply = now + kReplyDelayNs;
    }
    if (retrace <= now) retrace += kRetracePeriodNs;
    if (audio <= now) {
      audio += kAudioPeriodNs;
      if (due == 0 && replies > 0) {
        due = replies;
        reply = now + kReplyDelayNs;
      }
    }
  }
}

// Runs on the timer thread, which also moves the slot's next firing, so reading it here races with
// nothing. The firing just handled was due one period before the next one. Returns the time read,
// the handler's first, so that timing the handler adds nothing to the lateness.
std::int64_t Record(Probe& p) {
  const std::int64_t now = OSSchedulerClock();
  const OSPeriodicInterruptSlot& slot = OSTimer().periodic[p.slot];
  const std::size_t i = p.count.load(std::memory_order_relaxed);
  if (i < p.lateTicks.size()) {
    p.lateTicks[i] = now - (slot.nextFiring - slot.period);
    p.count.store(i + 1, std::memory_order_release);
  }
  if (!gHaveTimerClock.load(std::memory_order_relaxed)) {
    gTimerTid.store(gettid(), std::memory_order_relaxed);
    if (pthread_getcpuclockid(pthread_self(), &gTimerClock) == 0) gHaveTimerClock.store(true, std::memory_order_release);
  }
  return now;
}
void OnRetrace() { const HandlerTime timed(Record(gRetrace)); }
void OnAudio() {
  const HandlerTime timed(Record(gAudio));
  StartChain();
}

// A thread's CPU time so far, in nanoseconds; -1 when its clock cannot be read.
std::int64_t CpuNs(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return -1;
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Way {
  std::string name;
  double leastUs, mostUs, stepUs, easeUs, guardUs;
  long slackNs;
  bool yield;
};

struct Phase {
  std::size_t retrace[2], audio[2];  // sample ranges
  double cpuShare;                   // % of a core
  double floorShare;                 // the floor's, % of a core
  double wakes;                      // the timer thread's context switches a second
  double handlerShare;               // % of a core in the probe's handlers
  double waits;                      // the timer thread's timed waits a second
  double arms, posterArms;           // timers armed per wait by the thread and by posters
  double spinShare;                  // % of a core spun to deadlines
};

struct Lateness {
  double p50, p90, p99, max;
  std::size_t n;
};

Lateness Percentiles(std::vector<double> us) {
  if (us.empty()) return {0, 0, 0, 0, 0};
  std::sort(us.begin(), us.end());
  const auto at = [&us](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
  return {at(0.5), at(0.9), at(0.99), us.back(), us.size()};
}

void Append(std::vector<double>& to, const Probe& p, const std::size_t range[2]) {
  for (std::size_t i = range[0]; i < range[1]; ++i) {
    to.push_back(static_cast<double>(p.lateTicks[i]) * 1e6 / kOSTicksPerSecond);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void Apply(const Way& w) {
  OSTimerWaitSettings& s = OSTimerWait();
  s.wakeEarlyLeast.store(static_cast<std::int64_t>(w.leastUs * kOSTicksPerSecond / 1e6));
  s.wakeEarlyMost.store(static_cast<std::int64_t>(w.mostUs * kOSTicksPerSecond / 1e6));
  s.wakeEarlyStep.store(static_cast<std::int64_t>(w.stepUs * kOSTicksPerSecond / 1e6));
  s.wakeEarlyEase.store(static_cast<std::int64_t>(w.easeUs * kOSTicksPerSecond / 1e6));
  s.wakeEarlyGuard.store(static_cast<std::int64_t>(w.guardUs * kOSTicksPerSecond / 1e6));
  s.slackNs.store(w.slackNs);
  s.yieldToDeadline.store(w.yield);
}

bool ParseWay(std::string_view text, Way& w) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    parts.emplace_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if ((parts.size() != 6 && parts.size() != 8) || parts[0].empty() || (parts[5] != "yield" && parts[5] != "spin")) {
    return false;
  }
  char* end = nullptr;
  w.name = parts[0];
  w.leastUs = std::strtod(parts[1].c_str(), &end);
  if (*end != 0 || !(w.leastUs >= 0 && w.leastUs <= 100'000)) return false;
  w.mostUs = std::strtod(parts[2].c_str(), &end);
  if (*end != 0 || !(w.mostUs >= w.leastUs && w.mostUs <= 100'000)) return false;
  w.slackNs = std::strtol(parts[3].c_str(), &end, 10);
  if (*end != 0 || w.slackNs < 1 || w.slackNs > 100'000'000) return false;
  w.stepUs = std::strtod(parts[4].c_str(), &end);
  if (*end != 0 || !(w.stepUs >= 0 && w.stepUs <= 100'000)) return false;
  w.yield = parts[5] == "yield";
  const double usPerTick = 1e6 / kOSTicksPerSecond;
  w.easeUs = static_cast<double>(kOSWakeEarlyEase) * usPerTick;
  w.guardUs = static_cast<double>(kOSWakeEarlyGuard) * usPerTick;
  if (parts.size() == 8) {
    w.easeUs = std::strtod(parts[6].c_str(), &end);
    if (*end != 0 || !(w.easeUs >= 0 && w.easeUs <= 100'000)) return false;
    w.guardUs = std::strtod(parts[7].c_str(), &end);
    if (*end != 0 || !(w.guardUs >= 0 && w.guardUs <= 100'000)) return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: os_timer_probe [--seconds=S] [--reps=N] [--replies=R] "
               "[--way=NAME:LEAST_US:MOST_US:SLACK_NS:STEP_US:yield|spin[:EASE_US:GUARD_US] ...]\n"
               "  S more than 0 and at most 600, N from 1 to 100, R from 0 to 20, LEAST <= MOST <= 100000, SLACK from 1,\n"
               "  STEP from 0 (0: the margin jumps to a late wake), EASE and GUARD from 0\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  int reps = 5;
  std::vector<Way> ways;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--seconds=")) {
      seconds = std::atof(argv[i] + 10);
    } else if (arg.starts_with("--benchmark_min_time=")) {
      seconds = std::atof(argv[i] + 21);
    } else if (arg.starts_with("--reps=")) {
      reps = std::atoi(argv[i] + 7);
    } else if (arg.starts_with("--replies=")) {
      gReplies.length = std::atoi(argv[i] + 10);
      if (gReplies.length < 0 || gReplies.length > 20) return Usage();
    } else if (arg.starts_with("--way=")) {
      Way w;
      if (!ParseWay(arg.substr(6), w)) return Usage();
      ways.push_back(w);
    } else if (!arg.starts_with("--benchmark_")) {
      return Usage();
    }
  }
  if (!(seconds > 0.0 && seconds <= 600.0) || reps < 1 || reps > 100) return Usage();
  if (ways.empty()) {
    const OSTimerWaitSettings& s = OSTimerWait();
    const double usPerTick = 1e6 / kOSTicksPerSecond;
    ways.push_back({"program", static_cast<double>(s.wakeEarlyLeast.load()) * usPerTick,
                    static_cast<double>(s.wakeEarlyMost.load()) * usPerTick,
                    static_cast<double>(s.wakeEarlyStep.load()) * usPerTick,
                    static_cast<double>(s.wakeEarlyEase.load()) * usPerTick,
                    static_cast<double>(s.wakeEarlyGuard.load()) * usPerTick, s.slackNs.load(), s.yieldToDeadline.load()});
    ways.push_back({"0.5ms-yield", 500, 500, 0, 0, 0, 50'000, true});
    ways.push_back({"50us-yield", 50, 500, 0, 0, 0, 1, true});
  }

  std::thread(FloorLoop, gReplies.length).detach();
  std::thread(ReplierLoop).detach();
  gRetrace.lateTicks.resize(kMaxSamples);
  gAudio.lateTicks.resize(kMaxSamples);
  gRetrace.slot = OSAddPeriodicInterrupt(OnRetrace, kRetracePeriodNs);
  gAudio.slot = OSAddPeriodicInterrupt(OnAudio, kAudioPeriodNs);
  // The first firings hand over the timer thread's clock.
  while (gAudio.count.load() < 2 || gRetrace.count.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!gHaveTimerClock.load(std::memory_order_acquire) || !gHaveFloorClock.load(std::memory_order_acquire)) {
    std::printf("timer thread CPU: its or the floor's CPU-time clock is unavailable\n");
    std::fflush(stdout);
    std::_Exit(1);
  }

  std::printf("%d repetitions of %zu ways, %.1f s each, %d replies per audio firing; lateness in us (p50/p90/p99/max), "
              "CPU in %% of a core\n",
              reps, ways.size(), seconds, gReplies.length);
  for (const Way& w : ways) {
    std::printf("  way %-14s margin %.0f..%.0f us, step %.1f us, ease %.2f us, guard %.2f us, slack %ld ns, then %s\n",
                w.name.c_str(), w.leastUs, w.mostUs, w.stepUs, w.easeUs, w.guardUs, w.slackNs, w.yield ? "yield" : "spin");
  }
  std::vector<std::vector<Phase>> phases(ways.size());
  for (int r = 0; r < reps; ++r) {
    for (std::size_t k = 0; k < ways.size(); ++k) {
      const std::size_t wi = (k + static_cast<std::size_t>(r)) % ways.size();
      Apply(ways[wi]);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the margin settles
      Phase ph{};
      ph.retrace[0] = gRetrace.count.load();
      ph.audio[0] = gAudio.count.load();
      const std::int64_t run0 = CpuNs(gTimerClock), floor0 = CpuNs(gFloorClock);
      const long switches0 = TimerSwitches();
      const OSTimerState::WaitCounts& counts = OSTimer().counts;
      const std::int64_t handler0 = gHandlerTicks.load(), spun0 = counts.spunTicks.load();
      const std::uint64_t waits0 = counts.waits.load(), arms0 = counts.arms.load(),
                          posterArms0 = counts.posterArms.load();
      const auto wall0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      const std::int64_t run1 = CpuNs(gTimerClock), floor1 = CpuNs(gFloorClock);
      const long switches1 = TimerSwitches();
      const std::int64_t handler1 = gHandlerTicks.load(), spun1 = counts.spunTicks.load();
      const std::uint64_t waits1 = counts.waits.load(), arms1 = counts.arms.load(),
                          posterArms1 = counts.posterArms.load();
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
      ph.retrace[1] = gRetrace.count.load();
      ph.audio[1] = gAudio.count.load();
      if (run0 < 0 || run1 < 0 || floor0 < 0 || floor1 < 0) {
        std::printf("timer thread CPU: its or the floor's CPU-time clock is unreadable\n");
        std::fflush(stdout);
        std::_Exit(1);
      }
      ph.cpuShare = 100.0 * static_cast<double>(run1 - run0) / (wall * 1e9);
      ph.floorShare = 100.0 * static_cast<double>(floor1 - floor0) / (wall * 1e9);
      ph.wakes = switches0 < 0 || switches1 < switches0 ? 0.0 : static_cast<double>(switches1 - switches0) / wall;
      const double ticksToShare = 100.0 / (static_cast<double>(kOSTicksPerSecond) * wall);
      ph.handlerShare = static_cast<double>(handler1 - handler0) * ticksToShare;
      ph.spinShare = static_cast<double>(spun1 - spun0) * ticksToShare;
      const double waits = static_cast<double>(waits1 - waits0);
      ph.waits = waits / wall;
      ph.arms = static_cast<double>(arms1 - arms0) / std::max(1.0, waits);
      ph.posterArms = static_cast<double>(posterArms1 - posterArms0) / std::max(1.0, waits);
      std::vector<double> rt, au;
      Append(rt, gRetrace, ph.retrace);
      Append(au, gAudio, ph.audio);
      const Lateness lr = Percentiles(rt), la = Percentiles(au);
      std::printf("rep %d %-14s retrace %6.2f/%6.2f/%8.2f/%8.2f  audio %6.2f/%6.2f/%8.2f/%8.2f  CPU %5.2f %% "
                  "(floor %5.2f %%, handlers %4.2f %%, spin %4.2f %%), %.0f wakes and %.0f waits a second, "
                  "%.2f arms per wait (%.2f by posters)\n",
                  r, ways[wi].name.c_str(), lr.p50, lr.p90, lr.p99, lr.max, la.p50, la.p90, la.p99, la.max, ph.cpuShare,
                  ph.floorShare, ph.handlerShare, ph.spinShare, ph.wakes, ph.waits, ph.arms, ph.posterArms);
      phases[wi].push_back(ph);
    }
  }

  std::printf("\nper way over all repetitions (CPU ratio: to %s in the same repetition)\n", ways[0].name.c_str());
  for (std::size_t wi = 0; wi < ways.size(); ++wi) {
    std::vector<double> cpu, ratio, rt, au, toFloor, overFloor, own, ownOverFloor, handlers, spin, arms;
    for (int r = 0; r < reps; ++r) {
      const Phase& ph = phases[wi][static_cast<std::size_t>(r)];
      cpu.push_back(ph.cpuShare);
      toFloor.push_back(ph.cpuShare / std::max(1e-9, ph.floorShare));
      overFloor.push_back(ph.cpuShare - ph.floorShare);
      own.push_back(ph.cpuShare - ph.handlerShare);
      ownOverFloor.push_back(ph.cpuShare - ph.handlerShare - ph.floorShare);
      handlers.push_back(ph.handlerShare);
      spin.push_back(ph.spinShare);
      arms.push_back(ph.arms);
      ratio.push_back(ph.cpuShare / std::max(1e-9, phases[0][static_cast<std::size_t>(r)].cpuShare));
      Append(rt, gRetrace, ph.retrace);
      Append(au, gAudio, ph.audio);
    }
    const Lateness lr = Percentiles(rt), la = Percentiles(au);
    std::printf("%-14s CPU min/median/max %.2f/%.2f/%.2f %%, ratio %.2f/%.2f/%.2f; to the floor's %.2f/%.2f/%.2f, "
                "over it %.2f/%.2f/%.2f %%; retrace p50 %.2f p90 %.2f p99 %.2f us (%zu firings); audio p50 %.2f p90 %.2f p99 "
                "%.2f us (%zu)\n",
                ways[wi].name.c_str(), *std::min_element(cpu.begin(), cpu.end()), Median(cpu),
                *std::max_element(cpu.begin(), cpu.end()), *std::min_element(ratio.begin(), ratio.end()),
                Median(ratio), *std::max_element(ratio.begin(), ratio.end()), *std::min_element(toFloor.begin(), toFloor.end()),
                Median(toFloor), *std::max_element(toFloor.begin(), toFloor.end()),
                *std::min_element(overFloor.begin(), overFloor.end()), Median(overFloor),
                *std::max_element(overFloor.begin(), overFloor.end()), lr.p50, lr.p90, lr.p99, lr.n, la.p50,
                la.p90, la.p99, la.n);
    std::printf("%-14s without the handlers (median %.2f %%) CPU min/median/max %.2f/%.2f/%.2f %%, over the floor "
                "%.2f/%.2f/%.2f %%; spin median %.2f %%, arms per wait median %.2f\n",
                "", Median(handlers), *std::min_element(own.begin(), own.end()), Median(own),
                *std::max_element(own.begin(), own.end()), *std::min_element(ownOverFloor.begin(), ownOverFloor.end()),
                Median(ownOverFloor), *std::max_element(ownOverFloor.begin(), ownOverFloor.end()), Median(spin),
                Median(arms));
  }
  std::fflush(stdout);
  std::_Exit(0);
}
