// Stand-in of the player's sunglasses tint.
#include "StandIn/RuvioPartsStandIn.h"

#include "Player/Ruvio.h"
#include "StandIn/PlayerStandIn.h"
#include "System/FlagStore.h"
#include "System/SmallObjects.h"

namespace standin {

// Each goes through the player's call record: announced once, then only recorded.

void changeSunglassFade(SunGlass* tint, std::int32_t mode, std::int32_t value) {
  playerCall("sunglasses tint", static_cast<std::uint32_t>(mode));
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, 0x40000);
  if (tint == nullptr) return;
  tint->mFadeTarget = static_cast<std::uint8_t>(mode == 2 ? 0 : 1);
  tint->mFadeRunning = 1;
}

}  // namespace standin
