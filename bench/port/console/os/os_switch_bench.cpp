// Round trips between two emulated threads through two message rings: each one is two thread
// switches, the cost every frame pays many times. The benchmark's own thread is the default
// emulated thread (priority 16).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"

namespace {

struct PingPong {
  OSMessage pingSlots[4];
  OSMessage pongSlots[4];
  OSMessageRing ping;
  OSMessageRing pong;
};

void* Echo(void* argument) {
  auto* p = static_cast<PingPong*>(argument);
  for (;;) {
    OSMessage m = nullptr;
    OSTakeMessage(&p->ping, &m, kOSMessageBlock);
    if (m == nullptr) return nullptr;
    OSPostMessage(&p->pong, m, kOSMessageBlock);
  }
}

void RunRoundTrips(benchmark::State& state, std::uint32_t echoPriority) {
  PingPong p;
  OSSetupMessageRing(&p.ping, p.pingSlots, 4);
  OSSetupMessageRing(&p.pong, p.pongSlots, 4);
  OSThreadRecord echo{};
  if (OSSpawnThread(&echo, Echo, &p, nullptr, 0, echoPriority, 0) != 1) {
    state.SkipWithError("could not spawn the echo thread");
    return;
  }
  OSUnsuspendThread(&echo);
  OSMessage token = reinterpret_cast<OSMessage>(std::intptr_t{1});
  for (auto _ : state) {
    OSPostMessage(&p.ping, token, kOSMessageBlock);
    OSMessage back = nullptr;
    OSTakeMessage(&p.pong, &back, kOSMessageBlock);
    benchmark::DoNotOptimize(back);
  }
  OSPostMessage(&p.ping, nullptr, kOSMessageBlock);
  OSWaitForThread(&echo, nullptr);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = round trips");
}

// Equal priorities: each side runs until it blocks on its empty ring.
void BM_RoundTripEqualPriority(benchmark::State& state) { RunRoundTrips(state, 16); }
// A better echo thread: the post hands the processor over at once.
void BM_RoundTripBetterEcho(benchmark::State& state) { RunRoundTrips(state, 10); }

BENCHMARK(BM_RoundTripEqualPriority)->UseRealTime();
BENCHMARK(BM_RoundTripBetterEcho)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
