// Effect objects the conductor performs: the placed particle fountains, the fires that burn the
// player and go out under water with their manager, and the short-lived effect actors (water
// column, explosion water column, sand column, explosion) that other code makes appear through
// their enemy managers.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

// ---- Fountains ------------------------------------------------------------------------------------

// A particle fountain and its sound kept running at the placement.
class TEffectFountain : public TSceneActor {
public:
  static constexpr std::uint32_t kSound = 20486;

  TEffectFountain(const char* name, std::int32_t particle, const char* particleFile)
      : TSceneActor(name), mParticle(particle), mParticleFile(particleFile) {}
  ~TEffectFountain() override;
  TEffectFountain(const TEffectFountain&) = delete;
  TEffectFountain& operator=(const TEffectFountain&) = delete;
  // Registers the particle file (once per stage for each id) and joins the conductor's objects.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  const std::int32_t mParticle;
  const char* const mParticleFile;
  // The emitter follows this matrix's translation between performs.
  Mtx mMatrix = {};
};

class EffectRedazFunsui : public TEffectFountain {
public:
  static constexpr std::int32_t kParticle = 424;
  explicit EffectRedazFunsui(const char* name)
      : TEffectFountain(name, kParticle, "/scene/map/map/ms_redaz_funsui.zpa") {}
};

class EffectRozereFunsui : public TEffectFountain {
public:
  static constexpr std::int32_t kParticle = 425;
  explicit EffectRozereFunsui(const char* name)
      : TEffectFountain(name, kParticle, "/scene/map/map/ms_bia_funsui.zpa") {}
};

// ---- Fires ----------------------------------------------------------------------------------------

class EffectObjBase : public HitActor {
public:
  enum State : std::int32_t { kIdle, kLit, kBurning, kOut };
  static constexpr std::uint32_t kKind = 0x10000005;
  static constexpr float kStrength = 200.0f;
  static constexpr std::uint32_t kMsgBurn = 10, kMsgWater = 15;
  static constexpr std::int32_t kFlameParticle = 501, kFlameParticleB = 452, kFlameParticleC = 453,
                                kOutParticle = 139;
  static constexpr std::uint32_t kBurnSound = 12466, kOutSound = 10437;

  explicit EffectObjBase(const char* name = "<EffectObjBase>") : HitActor(name) {}
  // The current manager forgets it.
  ~EffectObjBase() override;
  EffectObjBase(const EffectObjBase&) = delete;
  EffectObjBase& operator=(const EffectObjBase&) = delete;
  // The scene block, the hit set-up, then a place in the current manager's list.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  virtual void setupHit();
  virtual void reset();
  virtual void douse();
  virtual void burn();

  std::int32_t mState = kIdle;
  float mTotal = kStrength;
  float mStrength = kStrength;
  std::int32_t mFramesBurning = 0;
};

class EffectObjManager : public TViewObj {
public:
  static constexpr std::int32_t kOwnFires = 5;

  explicit EffectObjManager(const char* name = "<EffectObjManager>");
  // Frees the list's nodes, never the listed fires (the scene's); its own five go with it.
  ~EffectObjManager() override;
  EffectObjManager(const EffectObjManager&) = delete;
  EffectObjManager& operator=(const EffectObjManager&) = delete;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Lists a fire loaded from the scene; false when its node could not be made.
  bool add(EffectObjBase* fire);
  // A fire that goes before the manager leaves an empty node.
  void forget(const EffectObjBase* fire);

  struct Node {
    Node* next;
    EffectObjBase* fire;
  };
  std::int32_t mListed = 0;
  std::int32_t mAllFires = 0;
  Node* mFirst = nullptr;
  Node* mLast = nullptr;
  EffectObjBase* mOwnFires[kOwnFires] = {};
};

// The current effect-object manager (the newest made); null outside a stage.
extern EffectObjManager* gpEffectObjManager;
