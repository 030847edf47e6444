// Platforms floating on the sea (buoys, islets, logs, yachts, boats and ships): they ride the sea
// wave, sink while the player stands on them and send out ripple rings.
#pragma once

#include <cstdint>
#include <memory>

#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjUtil.h"

// One row of the float table, by object name.
struct MapObjFloatRow {
  const char* name;
  float halfX, halfZ, leanGain, returnGain, leanScale;
  float maxSink, sinkStep, riseStep, rippleScale;
  float baseOffset;
};
// The row of `name` (the first match), null for a name the table lacks.
const MapObjFloatRow* findFloatRow(const char* name);

// TODO: derive from the tilting block (LeanBlock) once it lands, and take its initialisation, its
// touch step (the lean towards the player) and its leaning step in initMapObj, touchPlayer and
// executeState; until then the tilting values are kept here for it and the platform rides the wave
// without leaning.
class MapObjFloatOnSea : public MapObjBase {
public:
  static constexpr std::int32_t kRippleEffectB = 502;
  static constexpr std::int32_t kRippleEffectA = 454;

  explicit MapObjFloatOnSea(const char* name = "\x8A\x43\x82\xC9\x95\x82\x82\xAD\x83\x49\x83\x75\x83\x57\x83\x46");  // 海に浮くオブジェ

  void initMapObj() override;
  void touchPlayer(HitActor* actor) override;
  void executeState() override;
  void calcExtra() override;
  // The placement raised by the float height of the last movement pass.
  void setModelBaseMtx() override;

  // The tilting block's values: its defaults until the float table's row replaces them.
  float mHalfX = 50.0f;
  float mHalfZ = 50.0f;
  float mLeanGain = 0.01f;
  float mReturnGain = 0.005f;
  float mLeanScale = 1.0f;

  std::unique_ptr<WaveFloatState> mFloat;
  std::int32_t mRipplePeriod = 15;
  std::int32_t mRippleCount = 0;
  Vec mRipplePoint = {0.0f, 0.0f, 0.0f};
  float mRippleScale = 0.0f;
  // The wave height less the sink at the last movement pass, added to the model's translation y.
  float mFloatHeight = 0.0f;
};
