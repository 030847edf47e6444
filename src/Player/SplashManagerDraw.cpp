// The splash sprites' look: the texture, the camera-facing quads of the view pass and the batch's
// GX set-up.
#include <new>

#include "Player/SplashManager.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/later_subsystems.h"

// Named, not anonymous: a unity batch puts other drawing units' constants beside these.
namespace splashgx {

constexpr char kSplashTexture[] = "/ruvio/timg/splash.bti";
constexpr Mtx kIdentity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
constexpr std::uint32_t kCCOne = 12;
constexpr std::uint32_t kClipEnable = 0, kClipDisable = 1;

}  // namespace splashgx

// Nulling the pointer makes a repeated call harmless: loadTexture calls this first on a reload and
// again when the image is refused, and the destructor calls it too.
void SplashManager::releaseTexture() {
  delete mTexture;
  mTexture = nullptr;
}

void SplashManager::loadTexture() {
  using namespace splashgx;
  releaseTexture();
  if (void* image = ZCOFileLoader::getResourceByPath(kSplashTexture)) {
    const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
    mTexture = new (std::nothrow) ZTLTexture();
    // A size of 0xFFFFFFFF goes on as 0. An image that setImage refuses is dropped again, so a
    // non-null mTexture means a usable one to draw().
    if (mTexture != nullptr && !mTexture->setImage(image, size == 0xFFFFFFFF ? 0 : size)) releaseTexture();
  }
  // Without the texture the sprites still live (the drops count on the pool); they draw nothing.
  if (mTexture == nullptr) OSPrintReport("[port] SplashManager: %s is missing; splashes are not drawn\n", kSplashTexture);
}

// Refills the batch from the active list. perform() runs this ahead of draw() within one call, so
// the quads belong to the view just given.
void SplashManager::buildQuads(const float view[3][4]) {
  const bool display = port::interp::in_display_frame();
  const bool blend = display && port::interp::uses_interpolated_positions();
  const float alpha = blend ? port::interp::display_alpha() : 0.0f;
  mQuads.begin();
  for (ZSPPtrLink* l = mActive.first(); l != nullptr; l = l->next()) {
    TNode& node = *l->objectAs<TNode>();
    TSplash& s = node.splash;
    // A splash with life 0 stays in the active list until the next movement pass returns it to the
    // free one.
    if (s.life == 0) continue;
    Vec at = s.position;
    if (blend) {
      // With a previous y of 10, a present y of 6 and an alpha of 0.25, the sprite shows at 9.
      at = {node.previous.x + (at.x - node.previous.x) * alpha, node.previous.y + (at.y - node.previous.y) * alpha,
            node.previous.z + (at.z - node.previous.z) * alpha};
    }
    Vec p;
    MTXTransformPoint(view, &at, &p);
    // View space looks down negative z, so what stays lies between 250 and mFar units ahead. A
    // depth of -100 is too near and, with mFar at 3000, -4000 is too far.
    if (p.z > kNearDepth || p.z < -mFar) {
      // A display frame between logic frames only draws: the logic frame decides.
      if (!display) s.life = 0;
      continue;
    }
    // This is half the side. With the default sizes it is 50 at life 16, 100 at life 8 and 143.75
    // at life 1.
    const float h = mSize + static_cast<float>(kLife - s.life) / static_cast<float>(kLife) * mGrowth;
    const float corners[4][3] = {
        {p.x - h, p.y + h, p.z}, {p.x + h, p.y + h, p.z}, {p.x + h, p.y - h, p.z}, {p.x - h, p.y - h, p.z}};
    // Life 16 gives 255, 8 gives 127 and 1 gives 15. The clamp matters if mBirthLife is set above
    // kLife, as more than 255 would spill into the colour bytes.
    const std::uint32_t a = static_cast<std::uint32_t>(s.life) * 255u / kLife;
    mQuads.addQuad(corners, 0xFFFFFF00u | (a > 255 ? 255 : a), s.index);
  }
  mQuads.end();
}

void SplashManager::draw() {
  using namespace splashgx;
  if (mQuads.quadCount() == 0 || mTexture == nullptr) return;
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_INDEX16);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_INDEX8);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_INDEX8);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  // Seven fraction bits make a stored 128 the texture coordinate 1.0.
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U8, 7);
  // The corners are in view space already, so the matrix must leave them as they are.
  GXUploadPosMatrix(kIdentity, 0);
  GXUploadNrmMatrix(kIdentity, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceVertex, gxc::kSourceVertex, 0, gxc::kDiffuseNone,
                          gxc::kAttenuationNone);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity, false, gxc::kPostMatrixIdentity);
  GXSetFaceCulling(0);
  mTexture->loadToUnit(0);
  GXSetTevRegColor(gxc::kTevReg0, mColor);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, gxc::kChannelColor0Alpha0);
  // The texture's white shows as itself, its black as the splash colour.
  GXSetTevColorInputs(0, gxc::kCC0, kCCOne, gxc::kCCTex, gxc::kCCZero);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  // Texture alpha times vertex alpha: the fade computed in buildQuads thins the texture's own
  // shape.
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCATex, gxc::kCARas, gxc::kCAZero);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendSrcAlpha, gxc::kBlendInvSrcAlpha, gxc::kLogicCopy);
  // Depth is tested but not written: nearer scenery hides a splash, while overlapping splashes do
  // not cut into one another.
  GXSetDepthTest(true, gxc::kCompareLessEqual, false);
  GXSetClipping(kClipEnable);
  mQuads.draw();
  GXSetClipping(kClipDisable);
}

