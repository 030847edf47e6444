// Actor kinds (TLiveActor's mActorKind) that code outside an actor's own class compares against.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kActorKindPlayer = 0x80000001;
inline constexpr std::uint32_t kActorKindWaterDrop = 0x1000001;
inline constexpr std::uint32_t kActorKindCoin = 0x2000000E;
inline constexpr std::uint32_t kActorKindRedCoin = 0x2000000F;
inline constexpr std::uint32_t kActorKindBlueCoin = 0x20000010;
inline constexpr std::uint32_t kActorKindShine = 0x20000013;
