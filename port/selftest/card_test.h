// The memory-card self-test (KVR_PORT_CARDTEST=1): drives the game's save agent through a fixed
// sequence of card requests, prints every result with the tag "[cardtest]" and counts failures.
// Linked into the programs only: it uses the game's save agent and flag store.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

class TCardSaveAgent;
class TFlagStore;

namespace port::cardtest {

// The marker a run leaves at this offset of save 2's block data; recognised by its first 16 bytes.
inline constexpr std::uint32_t kMarkerOffset = 7936;
inline constexpr char kMarkerTag[] = "KVRPORT-CARDTEST";
// Polls of a request before it counts as timed out.
inline constexpr int kPolls = 601;

// The steps over an agent that is already running, then the card folder and the PASS/FAIL line:
// `wait` lets the agent's thread run between polls, `now` stamps the marker, the lines go to `out`.
// Returns the failure count.
int run_with(TCardSaveAgent& agent, TFlagStore& flags, void (*wait)(), std::time_t now, std::FILE* out);

// The whole test: heaps, flag store, card layer, agent for slot A, the steps, the card folder and
// the PASS/FAIL line. The number of failures is the program's exit code.
int run();

}  // namespace port::cardtest
