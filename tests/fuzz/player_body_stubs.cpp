// The player of the app fuzz targets without its body and head gear (their own target is
// player_model) and without its checks of the stage around it (the map, goop and water are stubs
// there): no model is built, nothing is drawn, the head-gear switches find no gear, no check finds
// anything.
#include "Map/MapCollision.h"
#include "Map/objects/MapWire.h"
#include "Map/Pollution.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAnimTable.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Player/Tarbo.h"
#include "Strategic/ActorAnmSound.h"
#include "Z3D/Z3DModelInstance.h"
#include "StandIn/PlayerStandIn.h"
#include "Screen/ScreenOverlay.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "port/game_rand.h"
#include "Z3D/Z3DAnimation.h"

void TRuvio::initModel() {}
void TRuvio::performModel(std::uint32_t, TGfxContext&) {}
void TRuvio::updateJointPositions() {}
void TRuvio::checkSpecialState(const TGfxContext&) {}
const float (*TRuvio::getRootMtx() const)[4] { return nullptr; }
TMtxEffectTable::~TMtxEffectTable() = default;
void TMtxEffectTable::init(Z3DModelInstance*, const char*) {}
void TMtxEffectTable::setActive(bool) {}
void TMtxEffectTable::setActive(std::uint16_t, bool) {}
void TRuvio::afterLoad() {}
void TRuvio::onToken(std::uint16_t) {}
void TRuvio::takeScreenVisibility() {}
TMirrorModel* ruvio::makeMirror(Z3DModelInstance*, const char*, std::uint16_t) { return nullptr; }
void ruvio::dropMirror(TMirrorModel*) {}
void TRuvio::putOnSunglasses() {}
void TRuvio::takeOffSunglasses() {}
TRuvioHeadGear::TRuvioHeadGear(TRuvio* player, ruvio::TRuvioModelSet& body) : mPlayer(player), mBody(&body) {}
TRuvioHeadGear::~TRuvioHeadGear() = default;
void TRuvioHeadGear::perform(std::uint32_t) {}
void ruvio::TRuvioModelSetDeleter::operator()(TRuvioModelSet*) const {}
const Mtx* ruvio::TRuvioModelSet::jointMatrix(std::uint8_t) const { return nullptr; }
Z3DModelInstance* ruvio::loadPart(const char*) { return nullptr; }
void ruvio::releasePart(Z3DModelInstance*) {}
std::int32_t ruvio::jointIndex(const Z3DModelInstance*, const char*) { return -1; }
// The overlays the factory makes and the script changes; weak, for a target that links their unit.
__attribute__((weak)) TScreenOverlay::TScreenOverlay(const char* name, const std::uint8_t (&rgba)[4])
    : TViewObj(name), mColor{rgba[0], rgba[1], rgba[2], rgba[3]}, mWorld(nullptr) {}
__attribute__((weak)) void SunGlass::afterLoad() {}
__attribute__((weak)) void SunGlass::perform(std::uint32_t, TGfxContext&) {}
__attribute__((weak)) void SunGlass::changeSunglass(std::int32_t, std::int32_t) {}
__attribute__((weak)) Solvane::Solvane(const char* name) : TScreenOverlay(name, {0, 0, 0, 0}) {}
__attribute__((weak)) void Solvane::afterLoad() {}
__attribute__((weak)) void Solvane::perform(std::uint32_t, TGfxContext&) {}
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
// What the jump start, the status-entry helpers and the airborne statuses reach: no goop, no grid,
// no body, no sounds, nobody hurt, no call recorded.
// Weak: a target that links the goop manager or the collision grid keeps its own.
__attribute__((weak)) TPollution* TPollution::sCurrent = nullptr;
__attribute__((weak)) void TPollution::stamp(std::uint16_t, float, float, float, float) {}
__attribute__((weak)) TMapCollisionGrid* TMapCollisionGrid::sCurrent = nullptr;
bool TRuvio::isRealGround(const TCollisionTriangle*) { return false; }
// The effect routines (RuvioEffect.cpp) run for real, on no particle manager.
bool TRuvio::startSound(std::uint32_t) { return false; }
bool TRuvio::startSoundAt(std::uint32_t, const Vec*) { return false; }
void TRuvio::startSoundUnplaced(std::uint32_t) {}
void TRuvio::startSoundWithValue(std::uint32_t, const Vec*, float) {}
void TRuvio::scheduleWireSound(std::uint32_t) {}
void TRuvio::startSlideSound(const TCollisionTriangle*) {}
void TRuvio::stopAnmSounds() {}
void TRuvio::playCartSound() {}
bool TRuvio::isVoicePlaying() const { return false; }
std::uint8_t TRuvio::getSoundKind() const { return 0; }
void TRuvio::updateSounds() {}
void TRuvio::updateGroundSound() {}
void TRuvio::releaseHeldActor() { mHeldObj = nullptr; }
void TRuvio::checkActorContacts() {}
void TRuvio::validateHoldLinks() {}
void TRuvio::setTalkPartner(TLiveActor*) {}
bool TRuvio::receiveMessage(HitActor*, std::uint32_t) { return false; }
void startPlayerRumble(const TRuvio*, std::int32_t, std::int32_t) {}
Z3DFramePlayer* TRuvio::getAnimFrameCtrl() { return nullptr; }
std::uint16_t TRuvio::currentAnimRow() const { return 0; }
bool Z3DFramePlayer::passed(float) const { return false; }
float TRuvio::setAnimation(std::int32_t, float) { return 0.0f; }
bool TRuvio::isAnimationAtEnd() const { return false; }
float TRuvio::getAnimFrame(std::int32_t) const { return 0.0f; }
void TRuvio::rememberSafePosition() {}
void TRuvio::damageFromFront(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
void TRuvio::loseHealth(std::int32_t) {}
bool TRuvio::isUnderBreathDepth() const { return false; }
void TVertexJiggle::start(float, float, float, std::int32_t) {}
// What the event and holding statuses reach: no damage, no ride, no helmet, no director.
void TVertexJiggle::scatter(float) {}
void TRuvio::receiveDamage(HitActor*, std::uint8_t, std::uint8_t, std::uint8_t, float, std::uint8_t, float, std::int16_t) {}
std::int16_t TRuvio::angleToActor(const HitActor&) const { return mFacing; }
void TRuvio::getOffTarbo(bool) {}
void TRuvio::pushTarboFromWalls() {}
void TRuvio::putOnDiverHelmet() {}
// Weak: a target with a director stub of its own keeps it.
__attribute__((weak)) void TRuvDirector::requestStageChange(std::uint16_t, TLiveActor*) {}
namespace standin {
void playerCall(const char*, std::uint32_t, const Vec*) {}
bool mpPlazaExitsClosed() { return false; }
}  // namespace standin
// The special statuses: no reversed rows, no table rows, no map wires, no random draws.
float TRuvio::setAnimationReversed(std::int32_t, float) { return 0.0f; }
bool TRuvio::isAnimationStopped() const { return false; }
const ruvio::TRuvioAnimRow* ruvio::animRow(std::int32_t) { return nullptr; }
bool TRuvio::rowHasUpperBody(const ruvio::TRuvioAnimRow&) { return false; }
// Weak: a target that links the map wires keeps its own.
__attribute__((weak)) MapWireManager* MapWireManager::sInstance = nullptr;
__attribute__((weak)) bool TMapWireGrip::getWireEnds(Vec*, Vec*) const { return false; }
namespace port {
__attribute__((weak)) int game_rand() { return 0; }
}  // namespace port
// The wait states: the port's menus.
namespace port::menu {
bool is_open() { return false; }
}  // namespace port::menu
namespace port::mp {
bool ui_is_open() { return false; }
}  // namespace port::mp


// The ride creature without its models: it never loads, so it is never out.
TTarbo::TTarbo(TRuvio* player) : mPlayer(player) {}
TTarbo::~TTarbo() = default;
void TTarbo::init(TRuvio* player) { mPlayer = player; }
void TTarbo::mount() {}
void TTarbo::movement() {}
void TTarbo::calc() {}
void TTarbo::flutter() {}
std::int32_t TTarbo::currentAnimation() const { return -1; }
Z3DFramePlayer* TTarbo::getAnimFrameCtrl() const { return nullptr; }
const Mtx* TTarbo::getFootMatrix(bool) const { return nullptr; }
const Mtx* TTarbo::getMouthMatrix() const { return nullptr; }
void TTarbo::setAnimation(std::int32_t) {}
void TTarbo::setBlend(float, float) {}
