// The light sets' bracket around a model's entry into the 3D library's draw buffers.
#include "Strategic/gxstate/LightManager.h"

#include "Z3D/Z3DSys.h"
#include "Zscene/ZSGDrawBuf.h"

// The current buffers are saved for endLightDraw to put back. There is one save slot per set, so
// begin calls on the same set must not nest.
void TLightSet::beginLightDraw(std::int32_t n) {
  if (mPairs == nullptr) return;
  const std::int32_t p = n >= 0 && n < mPairCount ? n : 0;
  if (mPairs[p] == nullptr) return;
  mSavedOpaque = gZ3DSys.mOpaqueBuffer;
  mSavedTranslucent = gZ3DSys.mTranslucentBuffer;
  gZ3DSys.mOpaqueBuffer = mPairs[p]->mOpaque != nullptr ? mPairs[p]->mOpaque->mBuffer : nullptr;
  gZ3DSys.mTranslucentBuffer = mPairs[p]->mTranslucent != nullptr ? mPairs[p]->mTranslucent->mBuffer : nullptr;
}

void TLightSet::endLightDraw() {
  // Without a begin before it, both saves are null and the library's buffers stay as they are.
  if (mSavedOpaque == nullptr || mSavedTranslucent == nullptr) return;
  gZ3DSys.mOpaqueBuffer = mSavedOpaque;
  gZ3DSys.mTranslucentBuffer = mSavedTranslucent;
  mSavedOpaque = nullptr;
  mSavedTranslucent = nullptr;
}
