#include "StandIn/AutomationGame.h"

#include "Player/Ruvio.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "port/automation.h"
#include "port/retrace.h"

namespace {

// The in-stage director when it is the application's current director.
const TRuvDirector* stageDirector() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr && static_cast<const TDirector*>(director) == gApplication.mDirector ? director : nullptr;
}

class GameAutomationState final : public port::automation::GameState {
public:
  std::uint32_t frame() const override { return port::frame_count(); }
  bool player(port::automation::Player* out) const override {
    const TRuvio* hero = gPlayerCurrent;
    if (hero == nullptr) return false;
    out->pos = {hero->mPosition.x, hero->mPosition.y, hero->mPosition.z};
    out->facing = hero->mFacing;
    out->status = hero->mStatus;
    out->vertical_speed = hero->mVelocity.y;
    out->forward_speed = hero->mForwardSpeed;
    out->holding = hero->mHeldObj != nullptr;
    out->has_backpack = (hero->mFlags & TRuvio::kFlagBackpack) != 0;
    out->water = static_cast<float>(hero->mWaterGun.mWater);
    out->tank_capacity = static_cast<float>(hero->mWaterGun.tankSize());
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
    return director != nullptr && director->mEventKind != 0;
  }
  bool camera_yaw(std::int16_t*) const override { return false; }
  int area() const override { return gApplication.mCurArea; }
  bool has_flags() const override { return TFlagStore::instance() != nullptr; }
  std::int32_t flag(std::uint32_t id) const override {
    const TFlagStore* flags = TFlagStore::instance();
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
    if (gPlayerCurrent == nullptr) return;
    TWaterGun& gun = gPlayerCurrent->mWaterGun;
    gun.mWater = TWaterGun::toWater(value, gun.tankSize());
  }
  void fill_air() override {}
  void change_nozzle(int kind) override {
    if (gPlayerCurrent == nullptr) return;
    TWaterGun& gun = gPlayerCurrent->mWaterGun;
    gun.changeNozzle(kind, true);
    gun.mWater = gun.tankSize();
  }
  // Multiplayer is a later subsystem.
  bool online() const override { return false; }
};

GameAutomationState gState;

}  // namespace

port::automation::GameState& automationGameState() { return gState; }
