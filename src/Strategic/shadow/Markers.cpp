// The target arrow and the question marks.
#include "Strategic/shadow/Markers.h"

#include <cmath>
#include <new>

#include "StandIn/SceneObjects.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"

// Shows one animated arrow model at a point that game code sets, and draws a batch of square marks
// that face the camera. Mark requests gather in a fixed array during the frame. The
// view-calculation pass of perform turns them into quads in view space and empties the array, and
// the draw pass then draws those quads. Both passes depend on the silhouette fade being above
// zero, and the kBuilt flag tells the second whether the first has made quads.
TTargetArrow* gTargetArrow = nullptr;
QuestionManager* gQuestionManager = nullptr;

namespace {

constexpr char kArrowFolder[] = "/scene/map/targetArrow";
constexpr char kArrowModel[] = "/scene/map/targetArrow/targetArrow_red.bmd";
constexpr char kArrowSpin[] = "target_arrow_spin";
constexpr char kQuestionTexture[] = "/common/timg/question.bti";

// GX enumeration values.
constexpr std::uint32_t kTexGenMtx2x4 = 1, kTexGenSourceTex0 = 4, kIdentityTexMtx = 60;
constexpr std::uint32_t kColor0Alpha0 = 4;
constexpr std::uint32_t kTevModulate = 0;
constexpr std::uint32_t kAlways = 7, kGreater = 4;
constexpr std::uint32_t kBlend = 1, kSrcAlpha = 4, kInvSrcAlpha = 5;
constexpr std::uint32_t kClipEnable = 0, kClipDisable = 1;

constexpr Mtx kIdentity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// The loader's failure value 0xFFFFFFFF becomes 0, so that setImage is not told of an image of
// almost 4 GB.
std::uint32_t markerResourceSize(const void* image) {
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  return size == 0xFFFFFFFF ? 0 : size;
}

}  // namespace

// ---- Target arrow --------------------------------------------------------------------------------

TTargetArrow::~TTargetArrow() {
  // The global is cleared only while it still names this arrow, so an arrow that has replaced it
  // stays reachable.
  if (gTargetArrow == this) gTargetArrow = nullptr;
}

void TTargetArrow::afterLoad() {
  // Without the model file mModel stays null, and setPos and perform then do nothing.
  if (ZCOFileLoader::getResourceByPath(kArrowModel) == nullptr) return;
  mModel = createAnmModelWithAnims(kArrowFolder, kArrowModel, 3, 0x10010000);
  if (mModel != nullptr) mModel->setBck(kArrowSpin);
}

// Writes the translation column alone: whatever rotation and scale the base matrix holds stay as
// they are.
void TTargetArrow::setPos(const Vec& point) {
  if (mModel == nullptr || mModel->mModel == nullptr) return;
  Mtx& base = mModel->mModel->mBaseMatrix;
  base[0][3] = point.x;
  base[1][3] = point.y;
  base[2][3] = point.z;
}

void TTargetArrow::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mModel != nullptr && mShown != 0) mModel->perform(passFlags, &context);
}

// ---- Question marks ------------------------------------------------------------------------------

QuestionManager::~QuestionManager() {
  delete mTexture;
  delete[] mMarks;
  if (gQuestionManager == this) gQuestionManager = nullptr;
}

void QuestionManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mRadius = 5000.0f;
  mCount = 0;
  // Loaded again: the previous texture and marks go.
  delete mTexture;
  // Cleared at once because the image may be missing below; the destructor would otherwise delete
  // the old texture a second time.
  mTexture = nullptr;
  delete[] mMarks;
  mMarks = nullptr;
  if (void* image = ZCOFileLoader::getResourceByPath(kQuestionTexture)) {
    mTexture = new (std::nothrow) ZTLTexture();
    // A texture that refuses its image is dropped, and perform skips the drawing while mTexture is
    // null.
    if (mTexture != nullptr && !mTexture->setImage(image, markerResourceSize(image))) {
      delete mTexture;
      mTexture = nullptr;
    }
  }
  // Short of memory the stage goes without marks: every request is refused.
  mMarks = new (std::nothrow) Mark[kMaxMarks];
  mQuads.init(kMaxMarks);
  gQuestionManager = this;
}

bool QuestionManager::request(const Vec& position, float size) {
  if (mMarks == nullptr || mCount >= kMaxMarks || gPlayerCurrent == nullptr) return false;
  const float dx = position.x - gPlayerCurrent->mPosition.x;
  const float dz = position.z - gPlayerCurrent->mPosition.z;
  // Height does not count: with the radius at 5000, a point 3000 away in x and 4000 in z is
  // exactly 5000 away and is refused. The negated test also refuses a distance that is not a
  // number.
  if (!(std::sqrt(dx * dx + dz * dz) < mRadius)) return false;
  mMarks[mCount++] = {position.x, position.y, position.z, size};
  return true;
}

namespace {

float silhouetteFade() { return gSilhouette != nullptr ? gSilhouette->mFade : 0.0f; }

}  // namespace

// The centre is raised by the mark's size before the transform, and the corners are spread
// afterwards in view space, which keeps the square facing the camera. Under a level camera, a mark
// at y 100 with size 50 has its centre at 150 and spans 100 to 200.
void QuestionManager::build(const Mtx view) {
  mQuads.begin();
  for (std::uint16_t i = 0; i < mCount; ++i) {
    const Mark& m = mMarks[i];
    const Vec top = {m.x, m.y + m.size, m.z};
    Vec c;
    MTXTransformPoint(view, &top, &c);
    const float s = m.size;
    const float corners[4][3] = {
        {c.x - s, c.y + s, c.z}, {c.x + s, c.y + s, c.z}, {c.x + s, c.y - s, c.z}, {c.x - s, c.y - s, c.z}};
    mQuads.addQuad(corners);
  }
  mQuads.end();
}

void QuestionManager::draw() {
  // The corners are already in view space, so the position matrix must add nothing.
  GXUploadPosMatrix(kIdentity, 0);
  GXUploadNrmMatrix(kIdentity, 0);
  GXSelectPosMatrix(0);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGenDefault(0, kTexGenMtx2x4, kTexGenSourceTex0, kIdentityTexMtx);
  if (mTexture != nullptr) mTexture->loadToUnit(0);
  // The marks show the texture's own colours: channel 0 is plain white.
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kColor0Alpha0, false, 0, 0, 0, 0, 2);
  GXSetChannelMaterial(kColor0Alpha0, GXColor{255, 255, 255, 255});
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, kColor0Alpha0);
  GXSetTevStagePreset(0, kTevModulate);
  GXSetAlphaTest(kAlways, 0, 0, kAlways, 0);
  GXSetBlendState(kBlend, kSrcAlpha, kInvSrcAlpha, 0);
  // Depth is tested but not written, so one transparent mark does not cut a hole in another behind
  // it.
  GXSetDepthTest(true, kGreater, false);
  GXSetZCompareBeforeTex(true);
  GXSetFaceCulling(0);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetDestAlphaConst(false, 0);
  GXSetClipping(kClipDisable);
  mQuads.draw();
  GXSetClipping(kClipEnable);
}

void QuestionManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  const bool fading = silhouetteFade() > 0.0f;
  if ((passFlags & kZSGPassViewCalc) != 0) {
    if (fading && mMarks != nullptr) {
      build(context.view);
      mFlags |= kBuilt;
    } else {
      // Without this the draw pass could show quads left from an earlier frame.
      mFlags &= ~kBuilt;
    }
    // Emptied even when nothing was built; otherwise requests made while the fade is zero would
    // fill the 32 places and block later ones.
    mCount = 0;
  }
  if ((passFlags & kZSGPassDraw) != 0 && fading && (mFlags & kBuilt) != 0 && mTexture != nullptr) draw();
}
