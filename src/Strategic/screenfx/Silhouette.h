// The player's silhouette: the colour and fade with which the player is drawn where walls hide
// it, and the GX state of the pass that lays a round spot over the goop around the player. It draws
// nothing itself: each pass sets GX state and its caller draws.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"

class ZTLTexture;

// What the silhouette reads from the current player, which lives in another part of the game;
// unset entries read as a player at the origin whose head is in view.
struct TSilhouetteSources {
  // The player's head marker is covered on screen (the player's state flag 0x1).
  bool (*playerCovered)() = nullptr;
  // The current player's position; null without a player.
  const float* (*playerPosition)() = nullptr;
};
extern TSilhouetteSources gSilhouetteSources;

class TSilhouette : public TViewObj {
public:
  static constexpr std::uint8_t kLoadColor[4] = {0, 39, 119, 255};
  static constexpr char kSpotPath[] = "/common/timg/H_marukage_xlu_i8.bti";

  explicit TSilhouette(const char* name = "<TSilhouette>") : TViewObj(name) {}
  ~TSilhouette() override;
  // Key and name; the load colour; registers the object.
  void load(ZSPInputStream& stream) override;
  // The sun manager's colour with alpha 0 (the load colour without a sun), the fade and light constants, the goop and spot textures.
  void afterLoad() override;
  // Passes 0x1 (fade), 0x8 and 0x80 (hidden parts), 0x10 (spot over the goop), in that order.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::uint16_t mActive = 0;
  std::uint8_t mColor[4] = {kLoadColor[0], kLoadColor[1], kLoadColor[2], kLoadColor[3]};
  std::uint8_t mLightColor[4] = {};
  float mAttenuation[3] = {};  // k0, k1, k2
  float mProjectionScale = 0.0f;
  bool mHasGoopTexture = false;
  GXTextureObject mGoopTexture = {};
  ZTLTexture* mSpotTexture = nullptr;
  float mFade = 0.0f;
  float mFadeRate = 0.0f;
  float mFadeTarget = 0.0f;

private:
  void hiddenParts(const TGfxContext& context);
  void spotOverGoop();
};
extern TSilhouette* gSilhouette;
