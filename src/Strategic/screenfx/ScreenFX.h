// Screen-space effects: the half-size screen texture that the frame is copied into, the after
// effect that draws it back over the screen through a moving texture window, and the fill of the
// frame buffer's alpha.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"

class ZTLTexture;
class Z3DModelResource;

// The texture, half the screen in each direction, that users copy the frame into.
class ScreenTexture : public TViewObj {
public:
  static constexpr std::uint16_t kWidth = 320, kHeight = 224;
  static constexpr std::uint32_t kFormat = 4;  // RGB565

  explicit ScreenTexture(const char* name = "<TViewObj>") : TViewObj(name) {}
  ~ScreenTexture() override;
  // Key and name, then the texture (on the current heap); registers the object.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}
  // Every texture of the model named `name` draws this texture's image instead; true when at
  // least one was replaced.
  bool replaceModelTexture(Z3DModelResource* model, const char* name) const;
  // The model's first texture draws this texture's image instead; false when it has none.
  bool replaceFirstTexture(Z3DModelResource* model) const;

  ZTLTexture* mTexture = nullptr;
};
extern ScreenTexture* gpScreenTexture;

// Draws the screen texture over the screen, shifted and zoomed while a trigger keeps it running.
class TAfterEffect : public TViewObj {
public:
  enum : std::uint8_t { kFlagEnabled = 0x1, kFlagRan = 0x4 };
  enum : std::uint8_t { kStateIdle = 0, kStateRunning = 2 };
  static constexpr float kRate = 0.05f;

  explicit TAfterEffect(const char* name = "<TViewObj>") : TViewObj(name) {}
  ~TAfterEffect() override;
  void load(ZSPInputStream& stream) override;
  // Finds the screen texture by its scene name and registers the object.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // What a trigger writes each frame it wants the effect.
  void trigger(std::uint8_t edgeAlpha, float timer, float dx, float dy, float dz);

  ZTLTexture* mScreenTexture = nullptr;
  std::uint8_t mFlags = 0;
  std::uint8_t mState = kStateIdle;
  std::uint8_t mColor[3] = {255, 255, 255};
  std::uint8_t mStartAlpha[2] = {0, 0};   // centre, edge
  std::uint8_t mTargetAlpha[2] = {0, 0};  // centre, edge
  float mAlpha[2] = {0.0f, 0.0f};         // centre, edge
  float mTarget[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // s offset, t offset, s scale, t scale
  float mWindow[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float mRate = kRate;
  float mTimer = 0.0f;
  float mTimerStep = 0.01f;
  float mDirection[3] = {0.0f, 0.0f, 0.0f};

private:
  void step();
  void draw(const TGfxContext& context);
};
extern TAfterEffect* gpAfterEffect;

// Writes `alpha` over the whole frame buffer's alpha, leaving its colours.
void fillScreenAlpha(std::uint8_t alpha);
