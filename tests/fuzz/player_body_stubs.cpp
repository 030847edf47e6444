// The player of the app fuzz targets without its body and head gear (their own target is
// player_model): no model is built, nothing is drawn, the head-gear switches find no gear.
#include "Player/Ruvio.h"
#include "Player/RuvioHeadGear.h"
#include "Z3D/Z3DModelInstance.h"
#include "StandIn/RuvioPartsStandIn.h"
#include "System/FlagStore.h"

void TRuvio::initModel() {}
void TRuvio::performModel(std::uint32_t) {}
void TRuvio::putOnSunglasses() {}
void TRuvio::takeOffSunglasses() {}
TRuvioHeadGear::TRuvioHeadGear(TRuvio* player, ruvio::TRuvioModelSet& body) : mPlayer(player), mBody(&body) {}
TRuvioHeadGear::~TRuvioHeadGear() = default;
void TRuvioHeadGear::perform(std::uint32_t) {}
void ruvio::TRuvioModelSetDeleter::operator()(TRuvioModelSet*) const {}
namespace standin {
void changeSunglassFade(SunGlass*, std::int32_t, std::int32_t) {}
}  // namespace standin
bool TFlagStore::hasShine(std::int32_t) const { return false; }
