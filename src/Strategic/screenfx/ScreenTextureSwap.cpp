// The screen texture in place of a model's own texture.
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "Zutil/ZTLTexture.h"

// A missing texture or header leaves the model as it was.
bool ScreenTexture::replaceModelTexture(Z3DModelResource* model, const char* name) const {
  if (mTexture == nullptr || mTexture->mHeader == nullptr) return false;
  // The leading :: picks the free function, since plain lookup would stop at this member; its
  // count of replacements becomes the bool.
  return ::replaceModelTexture(model, name, mTexture->mHeader, mTexture->mImage, nullptr) != 0;
}

bool ScreenTexture::replaceFirstTexture(Z3DModelResource* model) const {
  if (mTexture == nullptr || mTexture->mHeader == nullptr) return false;
  return ::replaceModelTextureAt(model, 0, mTexture->mHeader, mTexture->mImage, nullptr);
}
