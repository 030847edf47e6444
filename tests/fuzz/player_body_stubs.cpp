// The player of the app fuzz targets without its body and head gear (their own target is
// player_model) and without its checks of the stage around it (the map, goop and water are stubs
// there): no model is built, nothing is drawn, the head-gear switches find no gear, no check finds
// anything.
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

void TRuvio::probeMap() {}
void TRuvio::updateRiddenActor() {}
void TRuvio::updateLocalPosition() {}
void TRuvio::checkArea() {}
void TRuvio::checkWaterSurface() {}
void TRuvio::checkSpecialGround() {}
void TRuvio::updateFallHeight() {}
void TRuvio::updateTimers() {}
void TRuvio::shedWetDrops() {}
void TRuvio::updateWaterGun() {}
void TRuvio::startVoice(std::uint32_t) {}
float TRuvio::headJointHeight() const { return mPosition.y + 80.0f; }
std::uint32_t TRuvio::directorFrame() const { return 0; }
void TRuvio::checkGoop() {}
void TRuvio::updateDirtiness() {}
void TRuvio::checkGoopSinking() {}
void TRuvio::kill() {}
void TRuvio::stopVoice() {}
// What the ground states ask of the body, the effects and the map: no body plays, nothing sounds.
float TRuvio::setAnimation(std::int32_t, float) { return 0.0f; }
std::uint16_t TRuvio::currentAnimRow() const { return 0; }
float TRuvio::getAnimFrame(std::int32_t) const { return 0.0f; }
bool TRuvio::isAnimationAtEnd() const { return false; }
void TRuvio::releaseHeldActor() { mHeldObj = nullptr; }
void TRuvio::emitEffect(const char*, std::uint32_t) {}
void TRuvio::startSound(std::uint32_t) {}
void TRuvio::rememberSafePosition() {}
void startPlayerRumble(const TRuvio*, std::int32_t, std::int32_t) {}
