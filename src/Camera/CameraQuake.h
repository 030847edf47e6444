// Camera quakes: up to 32 running shakes of the line of sight, started by number with a strength
// and applied to the final eye, target and up vector after the solve.
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"
#include "port/console/mtx/mtx.h"

inline constexpr std::int32_t kQuakeKindCount = 41;
inline constexpr std::int32_t kQuakeSlotCount = 32;

// "/Camera/<name>.prm"; null outside 0..40.
const char* quakeName(std::int32_t number);

class TCameraQuakeBlock : public TParamBlock {
public:
  TCameraQuakeBlock() : TParamBlock(nullptr) { mPathBuffer[0] = '\0'; }
  // Names the block's file after its quake.
  void setNumber(std::int32_t number);
  TParamT<std::uint16_t> mShakeTime{this, "mShakeTime", 40};
  TParamT<float> mShakeAmpX{this, "mShakeAmpX", 500.0f};
  TParamT<std::int16_t> mShakeVelX{this, "mShakeVelX", 5000};
  TParamT<float> mShakeAmpY{this, "mShakeAmpY", 0.0f};
  TParamT<std::int16_t> mShakeVelY{this, "mShakeVelY", 0};
  TParamT<float> mShakeAmpZ{this, "mShakeAmpZ", 0.0f};
  TParamT<std::int16_t> mShakeVelZ{this, "mShakeVelZ", 0};

private:
  char mPathBuffer[64];
};

class TCameraQuakeSet {
public:
  struct Axis {
    float amplitude;
    float step;
    std::int32_t velocity;
  };
  struct Slot {
    std::int32_t number = 1;
    std::uint8_t keep = 0;
    std::uint8_t fading = 0;
    std::uint16_t duration = 0;  // 0: free
    std::int32_t elapsed = 0;
    Axis axes[3] = {};
  };

  TCameraQuakeSet();
  // Reads the 41 quake files over their defaults.
  void load();
  void start(std::int32_t number, float strength);
  void startOrKeep(std::int32_t number, float strength);
  void apply(const Vec& eye, Vec* target, Vec* up);

  std::int16_t mRoll = 0;
  Slot mSlots[kQuakeSlotCount];
  TCameraQuakeBlock mBlocks[kQuakeKindCount];

private:
  bool canStart(std::int32_t number, float strength) const;
  void fill(std::int32_t number, float strength, std::uint8_t keep);
};

// Null until a stage's camera exists.
extern TCameraQuakeSet* gpQuakeSet;
