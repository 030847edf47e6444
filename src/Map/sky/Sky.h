// Scene dressing of the map factory: the sky model centred on the camera (turning slowly on the
// title stage), the heat haze that warps the screen copy when the hero goes bareheaded in the
// sun, and the underwater snow particles that follow the camera.
#pragma once

#include <cstdint>

#include "Map/sky/SkyEnv.h"
#include "Zscene/ZSGActor.h"

class TAnmModel;
struct Z3DModelInstance;

class TSky : public TSceneActor {
public:
  static constexpr float kStartRotation = -30.0f;
  static constexpr float kRotationSpeed = 0.035f;  // degrees per frame on the title stage
  static constexpr float kBackdropScale = 100000.0f;
  static constexpr std::uint8_t kTitleArea = 15;

  explicit TSky(const char* name) : TSceneActor(name) {}
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The calculation pass: mBaseMatrix follows the camera; on the title stage it also turns.
  void calc(const TSkyEnv& env);
  // The backdrop sphere behind the sky model, seen through `view`.
  void drawBackdrop(const Mtx view) const;

  TAnmModel* mModel = nullptr;
  float mRotation = kStartRotation;
  float mRotationSpeed = kRotationSpeed;
  Mtx mBaseMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

class Shimmer : public TSceneActor {
public:
  static constexpr float kForwardOffset = 9600.0f;
  static constexpr std::uint8_t kHiddenStateBit = 0x40;

  explicit Shimmer(const char* name) : TSceneActor(name) {}
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // A model name the haze may load: not empty, one file name inside /scene/mapObj.
  static bool validModelName(const char* name);
  // How far ahead of the camera the haze sits: 0 while the hero wears the cap or is in one of the
  // shaded states, else 9600.
  static float forwardOffset(const TSkyEnv& env);
  // Whether the haze enters its packets this frame.
  static bool entersPackets(const TSkyEnv& env);
  // The view calculation: offset and base matrix (inverse camera × forward translation × scale).
  void viewCalc(const TSkyEnv& env);

  char mModelName[32] = {};
  Z3DModelInstance* mModel = nullptr;
  float mOffset = 0.0f;
  Mtx mBaseMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  bool mResourcesMissing = false;
};

class TMarineSnow : public TSceneActor {
public:
  static constexpr std::int32_t kParticle = 331;
  static constexpr std::uint8_t kOwnedMode = 1;  // one emitter per owner, kept while requested

  explicit TMarineSnow(const char* name) : TSceneActor(name) {}
  // Registers the snow's particle resource unless the stage has it.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The calculation pass: the object sits at the camera's final eye.
  void calc(const TSkyEnv& env) { mPosition = env.eye; }
};
