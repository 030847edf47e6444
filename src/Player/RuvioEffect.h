// The player's effect object (the dive-in splash models and the turbo-boost model) and the
// particle callbacks of the player's effects.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "port/console/mtx/mtx.h"

class RuvioParticleManager;
class TAnmModel;
class TRuvio;

// The effect routines' requests of an id since the last clear (any id outside the particle table
// counts as one), made or not: what the states asked for, for the effect trace and the tests.
std::uint32_t playerEffectRequests(std::int32_t id);
void clearPlayerEffectRequests();
// The particle manager for one of the player's effect requests, the request counted and traced
// as the effect routines' own; null when the id can make no effect (logged once per id).
RuvioParticleManager* playerEffectManager(std::int32_t id);
// KVR_PORT_TRACE contains `word` (read once, when first asked).
bool playerTraceHas(const char* word);
// KVR_PORT_TRACE contains "effect": a trace line per effect request and per splash sprite made.
bool effectTraceOn();

class TRuvioEffect : public HitActor {
public:
  static constexpr std::int32_t kSplashSlots = 2;
  enum : std::uint32_t { kBoostOff = 0, kBoostOn = 1, kBoostEnding = 2 };

  TRuvioEffect();
  ~TRuvioEffect() override;
  TRuvioEffect(const TRuvioEffect&) = delete;
  TRuvioEffect& operator=(const TRuvioEffect&) = delete;

  // Builds the models; a model or animation folder the disc lacks leaves its part out (logged).
  void init(TRuvio* player);
  // A deep splash scaled by the vertical speed; refused when slow, under a low roof or with both
  // slots playing. The slot started, or -1.
  std::int32_t startDeepSplash(TRuvio* player);
  std::int32_t startShallowSplash(TRuvio* player);
  // The passes with the player's flags (the actor's own perform is not used: the player runs this).
  using HitActor::perform;
  void perform(std::uint32_t flags);
  bool isSplashPlaying() const { return mSlots[0].active != 0 || mSlots[1].active != 0; }

  struct TSplashSlot {
    std::uint32_t active = 0;
    TAnmModel* model = nullptr;
  };
  TRuvio* mPlayer = nullptr;
  TSplashSlot mSlots[kSplashSlots];
  std::uint32_t mBoostState = kBoostOff;
  TAnmModel* mBoostModel = nullptr;

private:
  std::int32_t startSplash(const Mtx matrix);
};
