/*
 * Answers the test tools' questions about the running game and carries out their few writes,
 * through one stateless object that automationGameState() hands out. Nothing is cached: each call
 * looks up the director, player, water gun or flag store again, so a stage change leaves no stale
 * pointer behind. When the looked-up object is absent, reads give false or 0 and writes do
 * nothing.
 */
#include "StandIn/AutomationGame.h"

#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "port/automation.h"
#include "port/retrace.h"

namespace {

// The in-stage director when it is the application's current director.
const TRuvDirector* stageDirector() {
  const TRuvDirector* director = TRuvDirector::current();
  // Both conditions matter: a stage director may exist while the application runs another one, and
  // its state must not be reported then. The cast brings both pointers to the base type for the
  // comparison.
  return director != nullptr && static_cast<const TDirector*>(director) == gApplication.mDirector ? director : nullptr;
}

class GameAutomationState final : public port::automation::GameState {
public:
  std::uint32_t frame() const override { return port::frame_count(); }
  // The real player, read through the accessors of the current player. It rides no turret yet:
  // the turrets are scene objects the tools do not see.
  bool player(port::automation::Player* out) const override {
    const TRuvio* hero = getPlayerActor();
    const Vec* at = currentPlayerPosition();
    const TWaterGun* gun = getPlayerWaterGun();
    // Checked before the first write, so a false return leaves the caller's struct untouched.
    if (hero == nullptr || at == nullptr || gun == nullptr) return false;
    out->pos = {at->x, at->y, at->z};
    out->facing = hero->mFacing;
    out->status = getPlayerStatus();
    out->vertical_speed = hero->mVelocity.y;
    out->forward_speed = hero->mForwardSpeed;
    out->holding = hero->mHeldObj != nullptr;
    out->has_backpack = (hero->mFlags & TRuvio::kFlagBackpack) != 0;
    out->water = static_cast<float>(gun->mWater);
    out->tank_capacity = static_cast<float>(gun->tankSize());
    out->nozzle_pitch = static_cast<float>(gun->getCurrentNozzle()->mElevation);
    out->on_turret = false;
    out->turret_aim_x = out->turret_aim_z = 0.0f;
    return true;
  }
  bool stage_director(int* state) const override {
    const TRuvDirector* director = stageDirector();
    if (director == nullptr) return false;
    *state = director->mState;
    return true;
  }
  // The director has no stage-running flag yet: no stage counts as running.
  bool stage_running() const override { return false; }
  bool event_running() const override {
    const TRuvDirector* director = stageDirector();
    // Kind 0 means no event is running.
    return director != nullptr && director->mEventKind != 0;
  }
  bool camera_yaw(std::int16_t*) const override { return false; }
  int area() const override { return gApplication.mCurArea; }
  bool has_flags() const override { return TFlagStore::instance() != nullptr; }
  std::int32_t flag(std::uint32_t id) const override {
    const TFlagStore* flags = TFlagStore::instance();
    // A missing store also reads as 0, the same as a flag holding 0; has_flags() tells the two
    // apart.
    return flags != nullptr ? flags->getValue(id) : 0;
  }
  void set_flag(std::uint32_t id, std::int32_t value) override {
    if (TFlagStore* flags = TFlagStore::instance()) flags->setValue(id, value);
  }
  void collect_shine(int index) override {
    if (TFlagStore* flags = TFlagStore::instance()) flags->setShine(index);
  }
  bool find_object(const char*, float*, float*) const override { return false; }
  void set_water(float value) override {
    // The requested amount is converted against the tank size in force at this moment, so a later
    // nozzle change does not rescale it.
    if (TWaterGun* gun = getPlayerWaterGun()) gun->mWater = TWaterGun::toWater(value, gun->tankSize());
  }
  void fill_air() override {
    // Needs a current position as well as the player object, the same condition player() sets for
    // reporting one.
    if (TRuvio* hero = getPlayerActor(); hero != nullptr && currentPlayerPosition() != nullptr) hero->mAir = hero->mAirMax;
  }
  void change_nozzle(int kind) override {
    TWaterGun* gun = getPlayerWaterGun();
    if (gun == nullptr) return;
    gun->changeNozzle(kind, true);
    // Runs after the change so that the tank is filled to the size reported with the new nozzle in
    // place.
    gun->mWater = gun->tankSize();
  }
  // Multiplayer is a later subsystem.
  bool online() const override { return false; }
};

GameAutomationState gState;

}  // namespace

port::automation::GameState& automationGameState() { return gState; }
