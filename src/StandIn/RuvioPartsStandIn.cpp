// Stand-ins of the player's effects, sounds, ride creature and sunglasses tint.
#include "StandIn/RuvioPartsStandIn.h"

#include "System/FlagStore.h"
#include "System/SmallObjects.h"
#include "port/console/os/os.h"

namespace standin {

void ruvioHitEffect(TRuvio& player, std::int32_t particle, std::uint32_t sound) {
  OSPrintReport("[standin] player hit effect: particle %d, sound %u\n", particle, sound);
}

void ruvioStartSound(TRuvio& player, std::uint32_t id) { OSPrintReport("[standin] player sound %u\n", id); }

std::int32_t tarboJointAnm() { return 0; }

void tarboPlayAnm(std::int32_t n) { OSPrintReport("[standin] ride creature animation %d\n", n); }

void changeSunglassFade(SunGlass* tint, std::int32_t mode, std::int32_t value) {
  OSPrintReport("[standin] sunglasses tint: mode %d, value %d\n", mode, value);
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, 0x40000);
  if (tint == nullptr) return;
  tint->mFadeTarget = static_cast<std::uint8_t>(mode == 2 ? 0 : 1);
  tint->mFadeRunning = 1;
}

}  // namespace standin
