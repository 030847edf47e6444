/*
 * Keeps the screen texture, draws it back over the viewport as a blended overlay, and can fill the
 * frame's alpha with one value. ScreenTexture makes the texture in load and lends it to the
 * particles; TAfterEffect looks it up in afterLoad, so the texture must be loaded by then. After
 * trigger, each projection pass takes one step, where the timer sets the targets and the alphas
 * and window ease toward them, and then draws the result. fillScreenAlpha shares none of this
 * state.
 */
#include "Strategic/screenfx/ScreenFX.h"

#include <cmath>
#include <new>

#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/GXConstants.h"
#include "System/SceneNames.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "platform/float_int.h"

// Both globals name the latest object to set them. A destructor clears its global only if it still
// points to that object, so an older one going does not drop a newer one.
ScreenTexture* gpScreenTexture = nullptr;
TAfterEffect* gpAfterEffect = nullptr;

namespace {

constexpr float kScreenIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// Covers a fixed share of the remaining distance per call: from 0 toward 100 at rate 0.25 it gives
// 25, then 43.75. Rate 1 arrives at once.
void moveToward(float& value, float target, float rate) { value += (target - value) * rate; }

// Screen-textured particle effects draw with this image (its header and texels) in place of their own.
void publishToParticles(ZTLTexture* texture) {
  if (texture == nullptr || texture->mOwnedImage == nullptr) return setParticleScreenImage(nullptr, 0);
  // The 32 added to the texel size covers the header in front of the texels.
  setParticleScreenImage(texture->mOwnedImage, 32 + GXComputeTexDataSize(ScreenTexture::kWidth, ScreenTexture::kHeight,
                                                                         ScreenTexture::kFormat, false, 1));
}

}  // namespace

ScreenTexture::~ScreenTexture() {
  if (gpScreenTexture == this) gpScreenTexture = nullptr;
  // The particles hold a bare pointer to the image, so it is withdrawn before the delete, but only
  // if it is this texture's: another ScreenTexture may have published since.
  if (mTexture != nullptr && particleScreenImage().image == mTexture->mOwnedImage) publishToParticles(nullptr);
  delete mTexture;
}

void ScreenTexture::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  if (mTexture != nullptr && particleScreenImage().image == mTexture->mOwnedImage) publishToParticles(nullptr);
  delete mTexture;
  mTexture = new (std::nothrow) ZTLTexture(kWidth, kHeight, kFormat);
  if (mTexture != nullptr && mTexture->mImage == nullptr) {  // no room for the image
    delete mTexture;
    mTexture = nullptr;
  }
  gpScreenTexture = this;
  // After a failed allocation this passes null, which leaves the particles without a screen image.
  publishToParticles(mTexture);
}

TAfterEffect::~TAfterEffect() {
  if (gpAfterEffect == this) gpAfterEffect = nullptr;
}

void TAfterEffect::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mFlags = kFlagEnabled;
  mState = kStateIdle;
  mColor[0] = mColor[1] = mColor[2] = 255;
  mStartAlpha[0] = mStartAlpha[1] = 0;
  mAlpha[0] = mAlpha[1] = 0.0f;
  // Entries 0 and 1 are the window's offset, 2 and 3 its scale; 0 and 1 respectively show the
  // whole texture unshifted.
  for (int i = 0; i < 4; ++i) mTarget[i] = mWindow[i] = i < 2 ? 0.0f : 1.0f;
  mRate = kRate;
  mTimer = 0.0f;
  mTimerStep = 0.01f;
}

void TAfterEffect::afterLoad() {
  auto* screen = dynamic_cast<ScreenTexture*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameScreenTexture), kNameScreenTexture));
  // The texture still belongs to the ScreenTexture. Loading that object again replaces it, so this
  // lookup must then be repeated.
  mScreenTexture = screen != nullptr ? screen->mTexture : nullptr;
  gpAfterEffect = this;
}

// Alphas and window are not reset, so a trigger during a run eases on from their present values. A
// timer of zero or less ends the run at the next step.
void TAfterEffect::trigger(std::uint8_t edgeAlpha, float timer, float dx, float dy, float dz) {
  mState = kStateRunning;
  mTargetAlpha[1] = edgeAlpha;
  mTimer = timer;
  mDirection[0] = dx, mDirection[1] = dy, mDirection[2] = dz;
}

void TAfterEffect::step() {
  if (mState == kStateRunning) {
    // A timer that is not finite would never run down: the run ends as if it had.
    if (mTimer > 0.0f && std::isfinite(mTimer)) {
      const float t = mTimer;
      // Offset and zoom grow with the time left, so the window returns to rest as the timer runs
      // down. With t = 0.4 and direction (1, 1, 0.5) the targets are 0.2, -0.2, 1.2 and 1.2.
      const float target[4] = {0.5f * t * mDirection[0], -0.5f * t * mDirection[1], 1.0f + mDirection[2] * t,
                               1.0f + mDirection[2] * t};
      // A window that is not finite could never be smoothed back: such a frame keeps the last one.
      if (std::isfinite(target[0]) && std::isfinite(target[1]) && std::isfinite(target[2])) {
        for (int i = 0; i < 4; ++i) mTarget[i] = target[i];
      }
      mTimer -= mTimerStep;
      // Lasts only until perform has drawn; draw reads it to choose the centre alpha.
      mFlags |= kFlagRan;
    } else {
      mTimer = 0.0f;
      mFlags &= ~kFlagRan;
      // The targets are left alone in this step; the next one, being idle, sets them back to rest.
      mState = kStateIdle;
    }
  } else if (mState == kStateIdle) {
    mTargetAlpha[0] = mStartAlpha[0];
    mTargetAlpha[1] = mStartAlpha[1];
    mColor[0] = mColor[1] = mColor[2] = 255;
    mTarget[0] = mTarget[1] = 0.0f;
    mTarget[2] = mTarget[3] = 1.0f;
  }
  // Easing goes on in both states, so the picture settles gradually after a run instead of jumping
  // back.
  for (int i = 0; i < 2; ++i) moveToward(mAlpha[i], mTargetAlpha[i], mRate);
  for (int i = 0; i < 4; ++i) moveToward(mWindow[i], mTarget[i], mRate);
}

void TAfterEffect::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The timer counts projection passes, not seconds. While disabled nothing steps, so a run waits
  // where it stopped.
  if ((passFlags & kZSGPassProjection) == 0 || (mFlags & kFlagEnabled) == 0) return;
  step();
  draw(context);
  mFlags &= ~kFlagRan;
}

void TAfterEffect::draw(const TGfxContext& context) {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetFaceCulling(gxc::kCullBack);
  GXUploadPosMatrix(context.view, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceVertex, gxc::kSourceVertex, 0, 0, gxc::kAttenuationNone);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, 0, gxc::kAttenuationNone);
  if (mScreenTexture != nullptr) mScreenTexture->loadToUnit(0);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGenDefault(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity);
  GXSetTevRegColor(gxc::kTevReg0, GXColor{0, 0, 0, 0});
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, gxc::kChannelColor0Alpha0);
  // The combiner yields d + (1 - c) * a + c * b: here vertex colour times texel, plus register 0,
  // which was zeroed above.
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCRas, gxc::kCCTex, gxc::kCC0);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  // Only the vertex alpha gets through; the texture's own alpha plays no part in the blend.
  GXSetTevAlphaInputs(0, gxc::kCARas, gxc::kCAZero, gxc::kCAZero, gxc::kCA0);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetDepthTest(false, gxc::kCompareAlways, false);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpOr, gxc::kCompareAlways, 0);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);

  const float os = mWindow[0], ot = mWindow[1], ks = mWindow[2], kt = mWindow[3];
  // The window scales about the texture's middle. Offset 0.2 and scale 1.2 give u from 0.1 to 1.3
  // with 0.7 in the middle; a scale above 1 shows the image smaller.
  const float uLo = os + 0.5f - 0.5f * ks, uHi = os + 0.5f + 0.5f * ks, uMid = (uLo + uHi) * 0.5f;
  const float vLo = ot + 0.5f - 0.5f * kt, vHi = ot + 0.5f + 0.5f * kt, vMid = (vLo + vHi) * 0.5f;
  const ZTLRect& rect = context.viewportRect;
  const auto l = static_cast<int16_t>(rect.x1), t = static_cast<int16_t>(rect.y1);
  const auto r = static_cast<int16_t>(rect.x2), b = static_cast<int16_t>(rect.y2);
  const auto mx = static_cast<int16_t>((rect.x1 + rect.x2) / 2);
  const auto my = static_cast<int16_t>((rect.y1 + rect.y2) / 2);
  // Truncated as the console converts: a near distance or alpha out of range saturates.
  const auto z = static_cast<int16_t>(kvr::trunc_saturate<int32_t>(-context.nearZ));
  const auto edge = static_cast<uint8_t>(kvr::trunc_saturate<int32_t>(mAlpha[1]));
  // During a run the centre takes the corner alpha, making the overlay even. Otherwise alphas of
  // 10 and 200 fade from 10 along the vertical middle line to 200 at the left and right sides.
  const auto centre = (mFlags & kFlagRan) != 0 ? edge : static_cast<uint8_t>(kvr::trunc_saturate<int32_t>(mAlpha[0]));
  // The first vertex is the hub, and the last repeats the second to close the ring, giving six
  // triangles. The count passed to GXBegin must match this table.
  const struct {
    int16_t x, y;
    uint8_t a;
    float u, v;
  } fan[8] = {
      {mx, my, centre, uMid, vMid}, {r, t, edge, uHi, vLo},  {r, b, edge, uHi, vHi},    {mx, b, centre, uMid, vHi},
      {l, b, edge, uLo, vHi},       {l, t, edge, uLo, vLo},  {mx, t, centre, uMid, vLo}, {r, t, edge, uHi, vLo},
  };
  GXBegin(GX_TRIANGLEFAN, 0, 8);
  for (const auto& v : fan) {
    GXVtxPos3s16(v.x, v.y, z);
    GXVtxClr4u8(mColor[0], mColor[1], mColor[2], v.a);
    GXVtxTex2f32(v.u, v.v);
  }
  GXEnd();
}

// Sets no projection of its own: the quad's reach on screen depends on the one in force at the
// call.
void fillScreenAlpha(std::uint8_t alpha) {
  GXUploadPosMatrix(kScreenIdentity, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0, 0, gxc::kAttenuationNone);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  GXSetTevStagePreset(0, gxc::kTevPresetPassColor);
  // With colour writes off, the quad changes only the frame's alpha, and the constant set below
  // replaces whatever alpha the blend gives.
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, alpha);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendOne, gxc::kLogicCopy);
  GXSetFaceCulling(gxc::kCullBack);
  // The compare passes everywhere and depth is not written, so geometry already drawn neither
  // blocks the quad nor is affected by it.
  GXSetDepthTest(true, gxc::kCompareAlways, false);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3f32(-1000.0f, 1000.0f, -200.0f);
  GXVtxPos3f32(1000.0f, 1000.0f, -200.0f);
  GXVtxPos3f32(1000.0f, -1000.0f, -200.0f);
  GXVtxPos3f32(-1000.0f, -1000.0f, -200.0f);
  GXEnd();
  // Only the write masks and the constant alpha are put back. Blend, culling, depth and combiner
  // settings stay as set here, so the next drawer must set its own.
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetDestAlphaConst(false, alpha);
}
