// Stand-ins for what the player's model and head gear call in parts not built yet: the ride
// creature's animation and the sunglasses' screen tint. Each logs the call so that a run shows it
// was reached.
#pragma once

#include <cstdint>

#include "StandIn/StandInRegistry.h"

class SunGlass;

namespace standin {

// The ride creature's current joint animation in its own list, and a request to play one.
std::int32_t tarboJointAnm();
void tarboPlayAnm(std::int32_t n);
// The tint's fade: mode 2 fades it out, any other mode in (the tint stays a stand-in).
void changeSunglassFade(SunGlass* tint, std::int32_t mode, std::int32_t value);

}  // namespace standin
