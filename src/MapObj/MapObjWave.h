// The sea surface of the open-sea stages: two sine waves whose heights the map, the player and the
// floating objects ride, and the glitter mesh drawn over the sea around the player.
#pragma once

#include <cstdint>

#include "Isle/Isle.h"
#include "Zscene/ZSGViewObj.h"

class ZTLTexture;
class MapObjWave;

// The island mode's view of one wave: it edits the amplitudes through a copy that its update
// writes back, since the island sets them and then asks for the update in the same step.
class MapObjWaveIsleView final : public port::isle::IsleWaves {
public:
  explicit MapObjWaveIsleView(MapObjWave& wave) : mWave(wave) {}
  bool hasWaveTexture() const override;
  port::isle::WaveAmplitudes& amplitudes() override;
  void updateAmplitudes() override;

private:
  void pull();
  void push();
  MapObjWave& mWave;
  port::isle::WaveAmplitudes mCopy{};
};

class MapObjWave final : public TViewObj {
public:
  // The single-precision constant of the height formula, slightly above 1/(2 pi), used as written.
  static constexpr float kK = 0.15915507f;
  static constexpr float kPhasePeriod = 6.28318f;
  static constexpr std::int32_t kMaxStripVertices = 64;
  static constexpr char kTexturePath[] = "/scene/map/map/wave.bti";

  // One vertex of the glitter mesh.
  struct GlitterVertex {
    float x, y, z;
    std::uint8_t alpha;
    float u0, v0, u1, v1;
  };

  // Publishes itself through gpMapObjWave (the newest wave wins) and connects the map's and the
  // island's wave hooks.
  explicit MapObjWave(const char* name = "\x94\x67\x82\xCC\x95\x5C\x8C\xBB");  // 波の表現
  ~MapObjWave() override;

  // The named-object block only; every parameter is a constant of the load, the amplitudes by area.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The sea height at (x, z), relative to y = 0; 0 without the texture.
  float getHeight(float x, float z) const { return mTexture != nullptr ? heightOf(x, z) : 0.0f; }
  // The water surface under (x, y, z) whatever water lies there; y off the water.
  float getSurfaceHeight(float x, float y, float z) const;
  // The amplitudes and the opacity by the water and sea floor around the player and the stream
  // volume the player is in.
  void updateAmplitudeAroundPlayer();
  // A flat sea until the stage reloads.
  void calm();
  // The movement pass's phase and scroll advance.
  void advance();
  // The strip of row `row` (0 to 25) around `centre`: mStripVertexPairs pairs, at most
  // kMaxStripVertices vertices. Returns the vertex count.
  std::int32_t buildGlitterStrip(std::int32_t row, float centreX, float centreZ, GlitterVertex* out) const;
  // The glitter mesh around the player, with the whole GX state it needs.
  void drawGlitter(const float (*view)[4]) const;
  // The mesh with the phases and offsets, amplitudes and opacity blended for a display frame.
  void drawInterpolated(const float (*view)[4]);
  // The display-frame interpolation of those values, replaceable by tests.
  static bool (*sCaptureValues)(const void* key, float* values, std::int32_t count, const float* periods);
  static void (*sRestoreValues)(const void* key, float* values);
  // Chooses the amplitudes of the area (the load calls it with the current area).
  void setAmplitudesForArea(std::uint8_t area);

  float mWidth = 5200.0f;
  float mHalfWidth = 2600.0f;
  float mInvHalfWidth = 1.0f / 2600.0f;
  float mStep = 200.0f;
  std::int32_t mStripVertexPairs = 26;
  float mFreq[2] = {0.02f, 0.03f};
  float mAmpFar[2] = {30.0f, 25.0f};
  float mAmpNear[2] = {0.0f, 0.0f};
  float mAmp[2] = {30.0f, 25.0f};
  float mStreamBoost = 0.0f;
  float mStreamBoostStep = 0.1f;
  float mAmpDepth = 400.0f;
  float mAlphaDepth = 150.0f;
  float mAlpha = 255.0f;
  float mAlphaFar = 255.0f;
  float mAlphaNear = 0.0f;
  float mScrollSpeed = 0.0015f;
  float mPhase[2] = {0.0f, 0.0f};
  float mTexOffset[2] = {0.0f, 0.0f};
  float mTexScale[2] = {0.0012f, 0.0015f};
  ZTLTexture* mTexture = nullptr;
  MapObjWaveIsleView mIsleView{*this};

private:
  float heightOf(float x, float z) const;
};

// The stage's wave; null before a wave is made and after its stage is forgotten.
extern MapObjWave* gpMapObjWave;
// The current wave's height at (x, z); 0 without a wave. The map's wave hook.
float seaWaveHeight(float x, float z);
