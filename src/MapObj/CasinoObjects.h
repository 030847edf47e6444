// The other objects of the hotel and casino: the roulette wheel and its stop switch, the stage
// curtain that rises when both slot machines are cleared, the fence that sinks when the panel gate
// opens, the area that switches the map's model set, the walls and roof with material animations
// and the two revolving shelves.
#pragma once

#include <cstdint>
#include <memory>

#include "MapObj/MapObjBase.h"
#include "Strategic/HitActor.h"
#include "nimbus/gx/objects.h"

class CasinoPanelGate;
class SlotDrum;
class TDynamicCollisionBody;
class TMatAnmSet;
class CasinoRoulette;

// The wheel's stop switch: a hit cylinder that an attack (message 1) presses.
class RouletteSwitch : public HitActor {
public:
  explicit RouletteSwitch(const char* name, CasinoRoulette* owner) : HitActor(name), mOwner(owner) {}
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  CasinoRoulette* mOwner;
  std::uint8_t mPressed = 0;
};

class CasinoRoulette : public MapObjBase {
public:
  static constexpr std::uint32_t kKind = 0x4000019Au;
  static constexpr std::uint32_t kSinkSound = 8485;
  static constexpr std::uint32_t kStopSound = 10532;
  static constexpr std::uint8_t kCasinoArea = 14;
  static constexpr std::uint8_t kBossArea = 56;

  explicit CasinoRoulette(const char* name);
  ~CasinoRoulette() override;
  void initMapObj() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void control() override;
  void setModelBaseMtx() override;
  // The ghost boss spins its wheels with speeds of its own.
  virtual void startSpin(float speed);
  // The switch's check after its own perform.
  void checkSwitch();

  float mSpeed = 0.0f;
  std::uint8_t mStopped = 0;
  std::uint8_t mCasinoGame = 0;
  std::uint8_t mBossSpin = 0;
  float mBossValue = 0.2f;
  GXColorS10 mLamp = {0, 0, 0, 255};
  std::unique_ptr<RouletteSwitch> mSwitch;
};

// The stage curtain: rises a while after both slot machines are cleared.
class Donchou : public MapObjBase {
public:
  static constexpr std::uint32_t kRiseSound = 18519;
  static constexpr std::int32_t kWaitWestern = 20;
  static constexpr std::int32_t kWaitJapanese = 100;

  explicit Donchou(const char* name) : MapObjBase(name) {}
  ~Donchou() override;
  void initMapObj() override;
  void afterLoad() override;
  void setModelBaseMtx() override;
  void touchPlayer(HitActor*) override {}
  // The rising logic of one frame.
  void rise();

  TDynamicCollisionBody* mCurtainBody = nullptr;
  std::uint8_t mRising = 0;
  float mHeightOffset = 0.0f;
  SlotDrum* mSlotDrum = nullptr;
  SlotDrum* mItemSlotDrum = nullptr;
  std::int32_t mWaitCount = 0;
  // The curtain animation was started (the model plays it from then on).
  bool mCurtainUp = false;
  bool mBodyGone = false;
};

// The fence that sinks for ever once the panel gate is open.
class SakuCasino : public MapObjBase {
public:
  explicit SakuCasino(const char* name) : MapObjBase(name) {}
  ~SakuCasino() override;
  void initMapObj() override;
  void afterLoad() override;
  void setModelBaseMtx() override;
  void control() override;

  TDynamicCollisionBody* mFenceBody = nullptr;
  std::uint8_t mSinking = 0;
  float mHeightOffset = 0.0f;
  CasinoPanelGate* mGate = nullptr;
};

// A hit area that switches the map's model set by the way the player moves through it.
class WarpArea : public HitActor {
public:
  static constexpr std::uint32_t kKind = 0x4000019Du;

  explicit WarpArea(const char* name) : HitActor(name) {}
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::int16_t mModelSetUp = -1;
  std::int16_t mModelSetDown = -1;
};

// Walls and roof of the ghost's rooms: three texture animations of their own.
class ZezozebossWall : public MapObjBase {
public:
  explicit ZezozebossWall(const char* name) : MapObjBase(name) {}
  ~ZezozebossWall() override;
  void initMapObj() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void entryModel(TGfxContext& context) override;
  std::uint32_t getModelFlags() const override { return 0; }

  TMatAnmSet* mMatAnm = nullptr;

protected:
  void initMatAnm();
};

class ZezozeCasinoRoof : public ZezozebossWall {
public:
  explicit ZezozeCasinoRoof(const char* name) : ZezozebossWall(name) {}
  void initMapObj() override;
  // The base's entry, not the wall's.
  void entryModel(TGfxContext& context) override;
};

// The shelf that turns when water hits it.
class ChestRevolve : public MapObjBase {
public:
  enum : std::uint16_t { kStateResting = 1, kStateTurning = 2 };
  explicit ChestRevolve(const char* name) : MapObjBase(name) {}
  bool hitByWater(HitActor* sender) override;
  void executeState() override;
};

// The panel that turns over when hit or when the player hip-drops onto it.
class PanelRevolve : public MapObjBase {
public:
  enum : std::uint16_t { kStateResting = 1, kStateTurning = 2 };
  static constexpr std::uint32_t kTurnSound = 14429;
  explicit PanelRevolve(const char* name) : MapObjBase(name) {}
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void touchPlayer(HitActor* actor) override;
  void executeState() override;

private:
  void turn();
};
