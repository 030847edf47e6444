// What the game's card layer gets where the console would unmount a card slot: card files hold
// nothing to release, so it only reports whether a card is there.
#pragma once

#include <cstdint>

namespace port {

// Slot 0 or 1: 0 when a card is present, -3 when none is; the card API's code (-128) for any
// other slot.
std::int32_t card_probe_slot(std::int32_t slot);

}  // namespace port
