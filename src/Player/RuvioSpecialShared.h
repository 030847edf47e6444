// What the special statuses' two files share: input bits, flags and codes they both name.
#pragma once

#include <cstdint>

#include "Player/Ruvio.h"

namespace ruvio::special {

// Input flag 0x8000: the action button pressed this frame (0x4000 is it held).
inline constexpr std::uint32_t kInActionPressed = 0x8000;
// State flag: a jump off the wire was asked for and waits for the swing.
inline constexpr std::uint32_t kFlagWireJump = 0x100;
inline constexpr std::uint32_t kStatusFallJump = TRuvio::kStatusFall;
// The fall of a status whose wire, pole, carrier or held actor is gone; also the ledge drops.
inline constexpr std::uint32_t kStatusDropFall = TRuvio::kStatusDropFall;
inline constexpr std::uint32_t kMessageLetGo = 8;
// The answers of TRuvio::wireStickWalk.
enum : std::int32_t { kWalkNone = 0, kWalkMoved = 1, kWalkClamped = 2, kWalkClimb = 3, kWalkLetGo = 4 };

}  // namespace ruvio::special
