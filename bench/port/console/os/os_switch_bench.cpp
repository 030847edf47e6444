// Round trips between emulated threads through message rings: each one is two thread switches, the
// cost every frame pays many times. The benchmark's own thread is the default emulated thread
// (priority 16). Each case runs with the host threads at the emulated threads' usual host priority
// (above normal) and at normal priority, and every round trip checks the message it got back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"
#include "platform/thread.h"

namespace {

using platform::ThreadPriority;

struct Ring {
  OSMessage slots[4];
  OSMessageRing ring;
  Ring() { OSSetupMessageRing(&ring, slots, 4); }
};

// One pinger and its echo. The pinger is the benchmark's thread for a single pair, or an emulated
// thread of its own that the benchmark's thread starts once per iteration.
struct Pair {
  Ring ping, pong, go;
  OSMessageRing* done = nullptr;
  ThreadPriority host = ThreadPriority::Normal;
  bool wrongReply = false;  // written by the pinger only
  OSThreadRecord pinger{};
  OSThreadRecord echo{};
};

OSMessage Token(std::intptr_t value) { return reinterpret_cast<OSMessage>(value); }

void* Echo(void* argument) {
  auto* p = static_cast<Pair*>(argument);
  platform::set_current_thread_priority(p->host);
  for (;;) {
    OSMessage m = nullptr;
    OSTakeMessage(&p->ping.ring, &m, kOSMessageBlock);
    if (m == nullptr) return nullptr;
    OSPostMessage(&p->pong.ring, m, kOSMessageBlock);
  }
}

// One round trip; false when the echo sent back something else.
bool RoundTrip(Pair& p, OSMessage token) {
  OSPostMessage(&p.ping.ring, token, kOSMessageBlock);
  OSMessage back = nullptr;
  OSTakeMessage(&p.pong.ring, &back, kOSMessageBlock);
  return back == token;
}

void* Pinger(void* argument) {
  auto* p = static_cast<Pair*>(argument);
  platform::set_current_thread_priority(p->host);
  for (;;) {
    OSMessage m = nullptr;
    OSTakeMessage(&p->go.ring, &m, kOSMessageBlock);
    if (m == nullptr) return nullptr;
    if (!RoundTrip(*p, m)) p->wrongReply = true;
    OSPostMessage(p->done, m, kOSMessageBlock);
  }
}

ThreadPriority HostPriority(const benchmark::State& state) {
  return state.range(0) != 0 ? ThreadPriority::AboveNormal : ThreadPriority::Normal;
}

// The benchmark's thread as the pinger of one pair; the echo runs at `echoPriority`.
void RunRoundTrips(benchmark::State& state, std::uint32_t echoPriority) {
  Pair p;
  p.host = HostPriority(state);
  if (!platform::set_current_thread_priority(p.host)) {
    state.SkipWithError("cannot set the host priority");
    return;
  }
  if (OSSpawnThread(&p.echo, Echo, &p, nullptr, 0, echoPriority, 0) != 1) {
    state.SkipWithError("could not spawn the echo thread");
    return;
  }
  OSUnsuspendThread(&p.echo);
  bool right = true;
  for (auto _ : state) right &= RoundTrip(p, Token(1));
  OSPostMessage(&p.ping.ring, nullptr, kOSMessageBlock);
  OSWaitForThread(&p.echo, nullptr);
  if (!right) state.SkipWithError("a round trip brought back another message");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = round trips");
}

// Equal priorities: each side runs until it blocks on its empty ring.
void BM_RoundTripEqualPriority(benchmark::State& state) { RunRoundTrips(state, 16); }
// A better echo thread: the post hands the processor over at once.
void BM_RoundTripBetterEcho(benchmark::State& state) { RunRoundTrips(state, 10); }

// range(1) pairs of threads of their own (priority 14 and 12, better than the benchmark's thread);
// each iteration starts every pinger once and waits for all of them.
void BM_RoundTripPairs(benchmark::State& state) {
  const ThreadPriority host = HostPriority(state);
  const auto count = static_cast<int>(state.range(1));
  if (!platform::set_current_thread_priority(host)) {
    state.SkipWithError("cannot set the host priority");
    return;
  }
  std::vector<OSMessage> doneSlots(static_cast<std::size_t>(count));
  OSMessageRing done;
  OSSetupMessageRing(&done, doneSlots.data(), count);
  std::vector<std::unique_ptr<Pair>> pairs;
  for (int i = 0; i < count; ++i) {
    auto p = std::make_unique<Pair>();
    p->done = &done;
    p->host = host;
    if (OSSpawnThread(&p->echo, Echo, p.get(), nullptr, 0, 12, 0) != 1 ||
        OSSpawnThread(&p->pinger, Pinger, p.get(), nullptr, 0, 14, 0) != 1) {
      state.SkipWithError("could not spawn a pair");
      return;
    }
    OSUnsuspendThread(&p->echo);
    OSUnsuspendThread(&p->pinger);
    pairs.push_back(std::move(p));
  }
  std::int64_t returned = 0;
  for (auto _ : state) {
    for (auto& p : pairs) OSPostMessage(&p->go.ring, Token(1), kOSMessageBlock);
    for (int i = 0; i < count; ++i) returned += OSTakeMessage(&done, nullptr, kOSMessageBlock);
  }
  bool right = returned == state.iterations() * count;
  for (auto& p : pairs) {
    OSPostMessage(&p->go.ring, nullptr, kOSMessageBlock);
    OSPostMessage(&p->ping.ring, nullptr, kOSMessageBlock);
    OSWaitForThread(&p->pinger, nullptr);
    OSWaitForThread(&p->echo, nullptr);
    right &= !p->wrongReply;
  }
  if (!right) state.SkipWithError("a round trip went missing or brought back another message");
  state.SetItemsProcessed(state.iterations() * count);
  state.SetLabel("items = round trips");
}

BENCHMARK(BM_RoundTripEqualPriority)->ArgName("aboveNormal")->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_RoundTripBetterEcho)->ArgName("aboveNormal")->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_RoundTripPairs)->ArgNames({"aboveNormal", "pairs"})->ArgsProduct({{1, 0}, {1, 2, 4}})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
