// Stand-in for what the player's head gear calls in a part not built yet: the sunglasses' screen
// tint. It logs the call so that a run shows it was reached.
#pragma once

#include <cstdint>

#include "StandIn/StandInRegistry.h"
#include "port/console/mtx/mtx.h"

class SunGlass;

namespace standin {

// The tint's fade: mode 2 fades it out, any other mode in (the tint stays a stand-in).
void changeSunglassFade(SunGlass* tint, std::int32_t mode, std::int32_t value);

}  // namespace standin
