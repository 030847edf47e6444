// The sprayers' record for the drop manager and its entry point. Every sprayer fills a record
// loaded from its own file and hands it over; the manager answers with the drops it took.
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"

struct TWaterEmitParams : TParamBlock {
  explicit TWaterEmitParams(const char* path) : TParamBlock(path) {}
  TParamT<std::int32_t> mNum{this, "mNum", 1};
  TParamT<std::int16_t> mAlive{this, "mAlive", 255};
  TParamT<std::int16_t> mAttack{this, "mAttack", 1};
  TParamT<TParamVec> mDir{this, "mDir", {0.0f, 1.0f, 0.0f}};
  TParamT<TParamVec> mPos{this, "mPos", {0.0f, 0.0f, 0.0f}};
  TParamT<TParamVec> mV{this, "mV", {0.0f, 0.0f, 0.0f}};
  TParamT<float> mDirTremble{this, "mDirTremble", 0.0f};
  TParamT<float> mPow{this, "mPow", 0.0f};
  TParamT<float> mPowTremble{this, "mPowTremble", 0.0f};
  TParamT<float> mSize{this, "mSize", 17.0f};
  TParamT<float> mSizeTremble{this, "mSizeTremble", 0.0f};
  TParamT<float> mHitRadius{this, "mHitRadius", 50.0f};
  TParamT<float> mHitHeight{this, "mHitHeight", 80.0f};
  TParamT<std::int32_t> mFlag{this, "mFlag", 0};
  TParamT<std::int16_t> mType{this, "mType", 0};
  TParamT<std::int16_t> mPadding{this, "__padding", 0};
};

namespace modelwater {
// The global manager's emitWater: the drops it took (0 without a manager).
std::int32_t emitWater(TWaterEmitParams& record);
// The life (frames) the backpack's nozzles give drops of a type: its block's mAlive.
float typeAlive(std::int16_t type);
}  // namespace modelwater
