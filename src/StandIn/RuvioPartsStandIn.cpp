// Stand-ins of the player's ride creature and sunglasses tint.
#include "StandIn/RuvioPartsStandIn.h"

#include "Player/Ruvio.h"
#include "StandIn/PlayerStandIn.h"
#include "System/FlagStore.h"
#include "System/SmallObjects.h"

namespace standin {

// Each goes through the player's call record: announced once, then only recorded.

std::int32_t tarboJointAnm() { return 0; }

void tarboPlayAnm(std::int32_t n) { playerCall("ride creature animation", static_cast<std::uint32_t>(n)); }

std::uint8_t tarboState() { return 0; }

void tarboAppearFromEgg(const Vec& at, float rotationY) {
  playerCall("ride creature out of the egg", static_cast<std::uint32_t>(static_cast<std::int32_t>(rotationY)), &at);
}

void tarboSetEgg(TLiveActor* egg) { playerCall("ride creature keeps the egg"); }

void changeSunglassFade(SunGlass* tint, std::int32_t mode, std::int32_t value) {
  playerCall("sunglasses tint", static_cast<std::uint32_t>(mode));
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, 0x40000);
  if (tint == nullptr) return;
  tint->mFadeTarget = static_cast<std::uint8_t>(mode == 2 ? 0 : 1);
  tint->mFadeRunning = 1;
}

}  // namespace standin
