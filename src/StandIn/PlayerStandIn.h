// Stand-in for what of the player lands later: its effects, sounds and voices, the sprayed
// drops, the water gun's frame, the ride creature and the body's animation rows. Every call is
// logged: the first of each kind once on the standard output, and every one into a short record
// that the test tools read back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/console/mtx/mtx.h"

namespace standin {

struct PlayerCall {
  const char* what;  // a string literal: the call's name
  std::uint32_t id;
  Vec at;
};

inline constexpr std::size_t kPlayerCallCapacity = 4096;

// Records one call; `at` null when the call has no position. Past the capacity calls are counted
// but not kept.
void playerCall(const char* what, std::uint32_t id = 0, const Vec* at = nullptr);
std::size_t playerCallCount();
const PlayerCall* playerCallAt(std::size_t index);
// Kept calls named `what` (compared by content) with the id; any id when `id` is kAnyId.
inline constexpr std::uint32_t kAnyId = 0xFFFFFFFFu;
std::size_t countPlayerCalls(const char* what, std::uint32_t id = kAnyId);
void clearPlayerCalls();

// Multiplayer: whether the plaza's exits are closed to the player (a session's mode). Without a
// session they are open unless a caller (a test standing for such a mode) closes them.
bool mpPlazaExitsClosed();
void setMpPlazaExitsClosed(bool closed);

}  // namespace standin
