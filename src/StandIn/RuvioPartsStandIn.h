// Stand-ins for what the player's model, head gear and the creature's egg call in parts not built
// yet: the ride creature's animation, its coming out of the egg, and the sunglasses' screen tint. Each logs the call so that a run shows it
// was reached.
#pragma once

#include <cstdint>

#include "StandIn/StandInRegistry.h"
#include "port/console/mtx/mtx.h"

class SunGlass;
class TLiveActor;

namespace standin {

// The ride creature's current joint animation in its own list, and a request to play one.
std::int32_t tarboJointAnm();
void tarboPlayAnm(std::int32_t n);
// The ride creature's state byte: 0 while it is not out (always, until it is built).
std::uint8_t tarboState();
// The creature comes out of a hatched egg at `at` facing `rotationY` degrees, and keeps the egg.
void tarboAppearFromEgg(const Vec& at, float rotationY);
void tarboSetEgg(TLiveActor* egg);
// The tint's fade: mode 2 fades it out, any other mode in (the tint stays a stand-in).
void changeSunglassFade(SunGlass* tint, std::int32_t mode, std::int32_t value);

}  // namespace standin
