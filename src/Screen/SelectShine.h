// The scenario select's background and carousel: a colour-cycling gradient and the shines of the
// offered scenarios on an ellipse that turns to the cursor.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"

class Z3DAnimColor;
struct Z3DModelInstance;
struct Z3DPacketBuffer;
class ZPAEmitterSystem;
class ZPAParticleEmitter;

class TSelectGrad : public TViewObj {
public:
  TSelectGrad();
  void setArea(std::uint8_t area);
  // The colour cycle's step of one movement pass.
  void cycle();
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::uint8_t mA[3];  // top left
  std::uint8_t mB[3];  // bottom right
  std::uint8_t mSteps[3];
};

struct TSelectShine {
  Z3DModelInstance* model = nullptr;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float bobPhase = 0.0f;
  float bob = 0.0f;
  float yaw = 0.0f;
  float spin = 0.0f;
  std::int32_t frame = 0;  // of its model's colour animation
  Z3DAnimColor* colors = nullptr;
  std::uint8_t collected = 0;
  std::uint8_t fading = 0;
  ZPAParticleEmitter* emitters[3] = {};
};

// The carousel's ellipse: scenario i's place at the carousel angle (degrees).
struct TShinePlace {
  float x, y, z, yaw;
};
TShinePlace selectShinePlace(std::int32_t scenario, std::int32_t carouselAngle);
// The bob offset of phase a (0 to 4) for height h.
float selectShineBob(float a, float h);

class SelectShineManger : public TViewObj {
public:
  static constexpr std::int32_t kAnimLength = 60;  // without a colour animation
  // The models and their colour animations: 0 collected, 1 not collected.
  static constexpr const char* kModelPaths[2] = {"/select/shine_menu.bmd", "/select/shine_menu_empty.bmd"};
  static constexpr const char* kColorPaths[2] = {"/select/shine_menu.bpk", "/select/shine_menu_empty.bpk"};
  static constexpr std::uint32_t kModelFlags = 0x51040000;
  static constexpr float kBobSpeed = 0.01f, kBobHeight = 10.0f, kSpinSpeed = 3.0f;

  SelectShineManger();
  // Models and emitters for the scenario states; the carousel turned to the cursor.
  void placeShines(const std::uint8_t states[8], std::uint8_t count, std::uint8_t cursor, ZPAEmitterSystem* particles);
  void scrollRight(std::int32_t n);
  void scrollLeft(std::int32_t n);
  void confirm();
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void move();

  TSelectShine* mShines[8] = {};
  TSelectShine mSlots[8];
  std::int32_t mCursor = 0;
  std::int16_t mAngle = 0;
  std::int32_t mStep = 0;
  std::uint8_t mScrollLeft = 0, mScrollRight = 0;
  std::uint8_t mConfirmed = 0;
  Z3DAnimColor* mColors[2] = {};
  ZPAEmitterSystem* mParticles = nullptr;
  Z3DPacketBuffer* mBuffers[2] = {};  // opaque, translucent

private:
  void calcModels();
  void drawModels(TGfxContext& context);
  void showEmitters(std::int32_t scenario, bool shown);
  void updateShine(TSelectShine& shine, bool cursor);
  // The shine's colour animation at its frame (the models' materials read it when calculated).
  static void poseColors(const TSelectShine& shine);
  static std::int32_t animLength(const TSelectShine& shine);
  void place();
};
