// Small gimmicks, each a map object with one to four operations of its own: the demo's cannon,
// the door the hero breaks with a turbo dash, the fence the hero breaks by a throw, the gate shell
// that goes once its flag is set, the black smoke and the steam that hide an item, the nail the
// hero pounds into the ground, the root, the jump mushroom and the goal flag.
#pragma once

#include <cstdint>

#include "MapObj/HideObjBase.h"
#include "MapObj/MapObjBase.h"

class TMirrorActor;
class ZSISoundHandle;

class DemoCannon : public MapObjBase {
public:
  static constexpr std::uint32_t kVoice = 30911;
  static constexpr float kBlastFrame = 174.0f, kSmokeFrame = 175.0f, kLateVoiceFrame = 204.0f;
  explicit DemoCannon(const char* name) : MapObjBase(name) {}
  ~DemoCannon() override;
  // The particle files only (no ground probe).
  void afterLoad() override;
  void initMapObj() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Called by the in-stage director when its demo begins.
  void start();
  // The frame of the flyer's animation; -1 without one.
  float flyerFrame() const;
  // The calculation pass of a started cannon at the flyer's frame f: the flight's sound, the blast
  // as f passes 174, the smoke past 175, the late voice as f passes 204.
  void stepFlight(float f);

  TMirrorActor* mDome = nullptr;
  TMirrorActor* mFlyer = nullptr;
  std::uint8_t mStarted = 0;
  // The flyer's frame of the last calculation pass (what "passes" a frame is measured against).
  float mLastFrame = -1.0f;
};

class TurboNozzleDoor : public MapObjBase {
public:
  static constexpr std::uint32_t kSounds[2] = {14346, 14423};
  static constexpr std::int32_t kEffects[3] = {24, 25, 57};
  explicit TurboNozzleDoor(const char* name) : MapObjBase(name) {}
  // The partner by this door's own name (the base's ground probe is not run).
  void afterLoad() override;
  void touchPlayer(HitActor* actor) override;
  // The door of the same pair ("A0" and "A1", "B0" and "B1"); null for other names.
  static const char* partnerName(const char* name);

  MapObjBase* mPartnerDoor = nullptr;
};

class DptMonteFence : public MapObjBase {
public:
  explicit DptMonteFence(const char* name) : MapObjBase(name) {}
  void touchPlayer(HitActor* actor) override;
};

class MareGate : public MapObjBase {
public:
  static constexpr std::uint32_t kGoneFlag = 0x50004;
  static constexpr std::uint32_t kLoopSound = 12421;
  explicit MareGate(const char* name) : MapObjBase(name) {}
  void afterLoad() override;
  void executeState() override;
  ZSISoundHandle* mLoopSound = nullptr;
};

// The smoke and the steam: a persistent effect of their own over the hidden item.
class MapObjSmoke : public HideObjBase {
public:
  explicit MapObjSmoke(const char* name, std::int32_t effect = 338, const char* file = "/scene/mapObj/ms_map_kokuen.zpa")
      : HideObjBase(name), mEffect(effect), mEffectFile(file) {}
  void load(ZSPInputStream& stream) override;
  void executeState() override;
  // Water lets the item out 100 above and puts the smoke out.
  bool hitByWater(HitActor* sender) override;
  std::int32_t mEffect;
  const char* mEffectFile;
};

class MapObjSteam : public MapObjSmoke {
public:
  explicit MapObjSteam(const char* name) : MapObjSmoke(name, 348, "/scene/mapObj/ms_funsui_yuge.zpa") {}
  bool hitByWater(HitActor*) override { return false; }
};

class MapObjNail : public HideObjBase {
public:
  static constexpr float kSink = 50.0f;
  static constexpr std::int32_t kPoundPause = 120, kPounds = 3;
  static constexpr std::uint32_t kPoundSound = 14416;
  static constexpr float kLaunchHeight = 200.0f;
  explicit MapObjNail(const char* name) : HideObjBase(name) {}
  // Message 1 (a hip drop) pounds it, unless it is still settling or already in.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  std::int32_t mPoundCount = 0;
};

class MonteRoot : public MapObjBase {
public:
  explicit MonteRoot(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
};

class JumpMushroom : public MapObjBase {
public:
  explicit JumpMushroom(const char* name) : MapObjBase(name) {}
  // After the record, a big-endian s32: the attribute of every triangle of its body.
  void load(ZSPInputStream& stream) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  std::int32_t mTriangleAttribute = 0;
};

class GoalFlag : public MapObjBase {
public:
  static constexpr std::uint32_t kReachedFlag = 0x50005;
  explicit GoalFlag(const char* name) : MapObjBase(name) {}
  void touchActor(HitActor* actor) override;
};
