// What the player wears on the head: the cap (worn, or its other model when knocked off), the
// diver helmet and the sunglasses. They follow the body's head joints each frame; the worn cap
// jiggles while the player flies fast. Game thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Strategic/gxstate/MtxEffect.h"
#include "Strategic/gxstate/VertexJiggle.h"

class TMirrorModel;
class TRuvio;
struct Z3DModelInstance;
namespace ruvio {
struct TRuvioModelSet;
}

class TRuvioHeadGear {
public:
  enum : std::uint16_t { kCapWorn = 0x1, kHelmetShown = 0x2, kSunglassesShown = 0x4 };
  // The gate-out demo row, and the frame of it from which the cap is on the head.
  static constexpr std::uint16_t kCapDemoRow = 301;
  static constexpr float kCapDemoFrame = 157.0f;

  // Loads the four models and places them on the body's head joints; a missing file leaves its
  // model out (logged). The player is read in the calc pass only.
  TRuvioHeadGear(TRuvio* player, ruvio::TRuvioModelSet& body);
  virtual ~TRuvioHeadGear();
  TRuvioHeadGear(const TRuvioHeadGear&) = delete;
  TRuvioHeadGear& operator=(const TRuvioHeadGear&) = delete;

  // The caps and the sunglasses on "M_head", the helmet on "jnt_head" (joints the body lacks
  // leave their models where they are).
  void placeOnHead();
  // Calc (0x2), view (0x4), entry (0x200) and the cap jiggle (0x10000000); other bits are ignored.
  virtual void perform(std::uint32_t passFlags);

  // The caps' brim swing (joint 1 of each cap, "/Ruvio/RuvioCap/MtxEffect1.prm"), switched by the
  // player's calc pass.
  void enableEffects();
  void disableEffects();
  // The two caps' doubles in the mirror scene, once.
  void createMirrorModels();
  // The player's dirt into the current cap's materials.
  void applyDirtiness();

  // The amplitude the worn cap's jiggle is scattered with for a status and the distance moved
  // this frame.
  static float capJiggleAmplitude(std::uint32_t status, float moved, float amplitude);

  std::uint16_t mFlags = kCapWorn;
  TRuvio* mPlayer;
  ruvio::TRuvioModelSet* mBody;
  Z3DModelInstance* mCurrentCap = nullptr;
  std::unique_ptr<Z3DModelInstance> mCap1;
  std::unique_ptr<Z3DModelInstance> mCap3;
  std::unique_ptr<Z3DModelInstance> mHelmet;
  std::unique_ptr<Z3DModelInstance> mSunglasses;
  // After the caps, so that they go first.
  TMtxEffectTable mCap1Effects;
  TMtxEffectTable mCap3Effects;
  TMirrorModel* mCapMirrors[2] = {};
  TVertexJiggle mCapJiggle;
  float mJiggleAmplitude = 4.0f;
  // The amplitude of the last calc pass's scatter (-1 before the first), for the tools.
  float mLastScatter = -1.0f;
};
