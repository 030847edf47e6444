/*
 * Places the sun at a fixed distance from the camera, measures how much of it can be seen, and
 * drives its model, glow, lens flare and dazzle from that. TSunModel::movement projects 17 points
 * of the disc to pixels; when the draw-sync token arrives, TSunMgr has the depth at those pixels
 * sampled, and a later movement counts the results. The glow and the flare read the count and the
 * screen places from the current TSunModel, and their perform does nothing without one. Sampling
 * may run beside the game's own thread, so the current model is changed under gSamplingLock and
 * the pixels and results are exchanged atomically.
 */
#include "Map/sky/Sun.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>

#include "Camera/CameraMath.h"
#include "Map/objects/MapStaticObj.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "System/SceneNames.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/widescreen.h"

// Null until installSunDepthPeek supplies a reader; until then sampling marks every point hidden.
std::atomic<TSunDepthPeek> gSunDepthPeek{nullptr};

void installSunDepthPeek(TSunDepthPeek peek) { gSunDepthPeek.store(peek); }
std::atomic<TSunModel*> TSunModel::sCurrent{nullptr};
TSunMgr* TSunMgr::sCurrent = nullptr;

namespace {

constexpr std::uint32_t kFarDepth = 0xFFFFFF;
constexpr float kDiagonal = 0.707f;
// Offsets of points 1-8 on the unit circle: straight above, then counter-clockwise in 45° steps.
constexpr float kRing[8][2] = {{0.0f, 1.0f},   {-kDiagonal, kDiagonal},  {-1.0f, 0.0f}, {-kDiagonal, -kDiagonal},
                               {0.0f, -1.0f},  {kDiagonal, -kDiagonal},  {1.0f, 0.0f},  {kDiagonal, kDiagonal}};

// 太陽ワープポイント
constexpr char kNameWarpPoint[] = "\x91\xBE\x97\x7A\x83\x8F\x81\x5B\x83\x76\x83\x7C\x83\x43\x83\x93\x83\x67";

// 太陽in鏡, 鏡シーン
constexpr char kNameSunInMirror[] = "\x91\xBE\x97\x7Ain\x8B\xBE";
constexpr char kSunMirrorSceneName[] = "\x8B\xBE\x83\x56\x81\x5B\x83\x93";

TNameRef* findObject(const char* name) { return TNameRefFactory::searchRoot(TNameRef::hashName(name), name); }

// Moves value towards target by at most up (rising) or down (falling).
void stepTowards(float* value, float target, float up, float down) {
  // The limits stop an overshoot: 10 moving towards 12 with an up step of 5 gives 12, not 15.
  if (*value < target) *value = std::fmin(*value + up, target);
  else if (*value > target) *value = std::fmax(*value - down, target);
}

void chaseRising(float* value, float target, float rise, float fall) {
  chaseFloat(value, target, target > *value ? rise : fall, 0.0f);
}

// Both ends count as inside. A NaN fails both comparisons and so counts as outside.
bool within(float v, float bound) { return v >= -bound && v <= bound; }

// Held while the draw-sync side samples the current sun model and while the model is replaced or
// forgotten, so a stage's model is never sampled after the stage has let go of it.
std::mutex gSamplingLock;

// The screen place of a point that has none (behind the eye, or no finite projection).
constexpr float kNoPlace = 10000.0f;

}  // namespace

void setMaterialColourAlphas(TAnmModel* model, std::uint8_t alpha) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mModel == nullptr) return;
  const Z3DModelResource* resource = model->mModel->mModel;
  for (std::uint16_t m = 0; m < resource->mMaterialCount; ++m) {
    Z3DMaterial* material = resource->mMaterials[m];
    if (material == nullptr || material->mChannelBlock == nullptr) continue;
    const GXColor* kept = material->mChannelBlock->getMatColor(0);
    if (kept == nullptr) continue;
    GXColor colour = *kept;
    colour.a = alpha;
    material->mChannelBlock->setMatColor(0, colour);
  }
}

namespace {

// A model of the sun's folder with the animations of that folder; null (logged) when missing.
TAnmModel* loadSunFolderModel(const char* folder, const char* file, std::uint32_t loaderFlags) {
  char path[64];
  std::snprintf(path, sizeof path, "%s/%s", folder, file);
  auto* data = new (std::nothrow) TAnmModelData();
  if (data != nullptr) data->load(folder, nullptr);
  TAnmModel* model = createAnmModel(path, data, 0, loaderFlags);
  if (model == nullptr) OSPrintReport("sun: no model %s\n", path);
  return model;
}

// Starts the model's animation of a kind by name, looping at the game's frame rate.
void loopAnim(TAnmModel* model, const char* name, std::int32_t kind) {
  if (model == nullptr || !model->hasAnm(name, kind)) return;
  model->setAnmByName(name, kind);
  if (Z3DFramePlayer* frame = model->getAnmFrameCtrl(kind)) {
    frame->mMode = 2;
    frame->mRate = getSixtiethsPerFrame();
  }
}

std::uint8_t alphaOf(float value) {
  // The clamp comes before the cast because converting a float beyond the byte's range is
  // undefined. fmax turns a NaN into 0, and fractions are dropped, so 141.7 becomes 141.
  return static_cast<std::uint8_t>(std::fmin(std::fmax(value, 0.0f), 255.0f));
}

}  // namespace

// Eases from a at r = 0 up to 255 at r = 1, levelling off at the top. With a = 75 and r = 0.5 the
// terms are -45, 180 and 75, giving 210, where a straight line would give 165.
float sunCurve(float a, float r) { return (a - 255.0f) * r * r + (510.0f - 2.0f * a) * r + a; }

// ---- TSunModel --------------------------------------------------------------------------------------

TSunModel::TSunModel(const char* name, bool sunset)
    : TSceneActor(name), mSunset(sunset), mDazzleMax(sunset ? 48.0f : 100.0f) {
  // -1 means no pixel, so a sampling that comes before the first movement reads no depth.
  for (auto& p : mPixels) p[0] = p[1] = -1;
  const std::lock_guard<std::mutex> lock(gSamplingLock);
  sCurrent.store(this, std::memory_order_release);
}

TSunModel::~TSunModel() {
  const std::lock_guard<std::mutex> lock(gSamplingLock);
  TSunModel* self = this;
  // Clears the pointer only while it still names this sun, so destroying an old model does not
  // drop a newer one. The local is needed because a failed exchange writes the current value into
  // it.
  sCurrent.compare_exchange_strong(self, nullptr);
}

void TSunModel::forgetCurrent() {
  const std::lock_guard<std::mutex> lock(gSamplingLock);
  sCurrent.store(nullptr, std::memory_order_release);
}

void TSunModel::sampleCurrent() {
  // Held for the whole sampling and not just the load: the destructor takes the same lock, so the
  // model cannot go away between the reads.
  const std::lock_guard<std::mutex> lock(gSamplingLock);
  if (TSunModel* sun = sCurrent.load(std::memory_order_acquire)) {
    sun->sampleVisibility(sun->mHeroOnShadedGround.load(std::memory_order_relaxed), gSunDepthPeek.load());
  }
}

void TSunModel::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  // Reduced before makeMirrorCopy takes over the scale, so both suns shrink alike: 1 becomes 0.4.
  // The sample radius in movement uses the reduced value too.
  mScale = {mScale.x * 0.4f, mScale.y * 0.4f, mScale.z * 0.4f};
  mModel = loadSunFolderModel(mSunset ? "/scene/sunset" : "/scene/sun", "model.bmd", mSunset ? 0x11020000 : 0x10020000);
  loopAnim(mModel, "model", kAnmBtk);
  makeMirrorCopy();
}

void TSunModel::makeMirrorCopy() {
  if (mMirror != nullptr) return;
  mMirror = new (std::nothrow) MapStaticObj(kNameSunInMirror);
  if (mMirror == nullptr) return;
  mMirror->mPosition = mPosition;
  mMirror->mRotation = mRotation;
  mMirror->mScale = mScale;
  mMirror->initFromKind("sun_mirror");
  if (auto* scene = dynamic_cast<TViewObjPtrListT*>(findObject(kSunMirrorSceneName))) scene->append(mMirror);
}

std::int32_t TSunModel::pixelX(float sx) {
  if (!within(sx, 1.0f)) return -1;
  // Maps -1..1 to columns 0..639: -1 gives 0, 0 gives 319.5 and so 320, 1 gives 639. Anything
  // outside, NaN included, gives -1.
  return static_cast<std::int32_t>(std::round((sx + 1.0f) * 639.0f / 2.0f));
}

std::int32_t TSunModel::pixelY(float sy) {
  if (!within(sy, 1.0f)) return -1;
  // Flipped, since screen y grows upwards and pixel rows downwards: 1 gives row 0, -1 gives row
  // 447, and 0 gives 223.5 and so 224.
  return static_cast<std::int32_t>(std::round((1.0f - sy) * 447.0f / 2.0f));
}

void TSunModel::movement(const TSkyEnv& env) {
  mHeroOnShadedGround.store(env.heroOnGroundKind261To265, std::memory_order_relaxed);
  // The ratio and the screen place used for the colours and the dazzle are those left by the
  // previous call; both are recomputed further down. The two effects therefore trail the sun by
  // one call.
  const float r = mVisibleRatio;
  mColour1Target = mColourMax;
  mColour2Target = sunCurve(mColourMin, r);
  chaseRising(&mColour1, mColour1Target, mColourRise, mColourFall);
  chaseRising(&mColour2, mColour2Target, mColourRise, mColourFall);

  const float sx = mScreen[0][0], sy = mScreen[0][1];
  const float d = sx * sx + sy * sy;
  // d is the squared distance from the screen's centre and reaches 2 at a corner, where the dazzle
  // ends. With a maximum of 100, d = 1 and all points visible, the target is 50.
  mDazzleTarget = (env.heroOnGroundKind261To265 || d > 2.0f) ? 0.0f : mDazzleMax * (2.0f - d) / 2.0f * r;
  stepTowards(&mDazzle, mDazzleTarget, mDazzleUp, mDazzleDown);

  Vec toSun, dir;
  VECDifference(&mPosition, &env.eye, &toSun);
  // Non-finite offsets have no direction and leave the sun on the eye.
  float offset[3] = {toSun.x, toSun.y, toSun.z};
  toSun = vec3ScaleIntoRange(offset) ? Vec{offset[0], offset[1], offset[2]} : Vec{0.0f, 0.0f, 0.0f};
  if (VECLengthSquared(&toSun) > 0.0f) {
    VECMakeUnit(&toSun, &dir);
    // Only the direction from the eye to mPosition counts. Its real distance is replaced by
    // kFarDistance, so the sun cannot be approached.
    VECScaleBy(&dir, &dir, kFarDistance);
    VECSum(&env.eye, &dir, &mWorldPosition);
  } else {
    mWorldPosition = env.eye;
  }
  if (mMirror != nullptr) mMirror->mPosition = mWorldPosition;

  // Far off the screen by default, so without a camera the centre maps to no pixel.
  ScreenPoint centre{10000.0f, 10000.0f};
  std::uint32_t depth = 0;
  if (env.hasCamera) projectToScreen(&centre, env.projection, env.view, mWorldPosition, &depth, false);
  const float radius = mSampleRadius * mScale.y;
  mScreen[0][0] = centre.x;
  mScreen[0][1] = centre.y;
  // Point 0 is the centre, 1 to 8 the outer ring, 9 to 16 the same directions at half the radius.
  // With centre (0.2, 0.1) and radius 0.1, point 1 lies at (0.2, 0.2) and point 9 at (0.2, 0.15).
  for (int k = 0; k < 8; ++k) {
    mScreen[1 + k][0] = centre.x + kRing[k][0] * radius;
    mScreen[1 + k][1] = centre.y + kRing[k][1] * radius;
    mScreen[9 + k][0] = centre.x + kRing[k][0] * radius * 0.5f;
    mScreen[9 + k][1] = centre.y + kRing[k][1] * radius * 0.5f;
  }
  for (auto& point : mScreen) {
    // A non-finite place (a degenerate view, a scale beyond range) is no place on the screen.
    if (!std::isfinite(point[0]) || !std::isfinite(point[1])) point[0] = point[1] = kNoPlace;
  }
  for (int i = 0; i < kPoints; ++i) {
    // Read by the draw-sync worker when the sampling token arrives.
    std::atomic_ref<std::int32_t>(mPixels[i][0]).store(pixelX(mScreen[i][0]), std::memory_order_relaxed);
    std::atomic_ref<std::int32_t>(mPixels[i][1]).store(pixelY(mScreen[i][1]), std::memory_order_relaxed);
  }

  std::int32_t count = 0;
  for (int i = 0; i < kPoints; ++i) {
    // Copied once into mCounted, as the sampler may write mVisible meanwhile. The count, the ratio
    // and the glow's mean place thus rest on the same set of points.
    mCounted[i] = std::atomic_ref<std::uint8_t>(mVisible[i]).load(std::memory_order_relaxed);
    count += mCounted[i];
  }
  mVisibleCount = count;
  mVisibleRatio = static_cast<float>(count) / static_cast<float>(kPoints);
}

void TSunModel::sampleVisibility(bool heroOnShadedGround, TSunDepthPeek peek) {
  // Every point is written on each call, so one that has left the screen becomes hidden and keeps
  // no old result.
  for (int i = 0; i < kPoints; ++i) {
    const std::int32_t x = std::atomic_ref<std::int32_t>(mPixels[i][0]).load(std::memory_order_relaxed);
    const std::int32_t y = std::atomic_ref<std::int32_t>(mPixels[i][1]).load(std::memory_order_relaxed);
    std::uint8_t seen = 0;
    if (!heroOnShadedGround && x != -1 && y != -1 && peek != nullptr) {
      std::uint32_t z = 0;
      // Seen means that the read succeeded and the depth is still the farthest value; any nearer
      // depth counts as something in front of the sun.
      seen = peek(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), &z) && z == kFarDepth ? 1 : 0;
    }
    std::atomic_ref<std::uint8_t>(mVisible[i]).store(seen, std::memory_order_relaxed);
  }
}

bool TSunModel::visibleForDrawing(const TSkyEnv& env) const {
  return !env.heroOnGroundKind261To265 && within(mScreen[0][0], mDrawBound) && within(mScreen[0][1], mDrawBound);
}

void TSunModel::applyMaterialColours() {
  if (mModel == nullptr || mModel->mModel == nullptr || mModel->mModel->mModel == nullptr) return;
  const Z3DModelResource* resource = mModel->mModel->mModel;
  const float values[2] = {mColour1, mColour2};
  // Material 0 takes mColour1 and material 1 takes mColour2, both in the alpha of TEV colour 0.
  // The second bound covers a model with fewer than two materials.
  for (std::uint16_t m = 0; m < 2 && m < resource->mMaterialCount; ++m) {
    Z3DMaterial* material = resource->mMaterials[m];
    if (material == nullptr || material->mTevBlock == nullptr) continue;
    const GXColorS10* kept = material->mTevBlock->getTevColor(0);
    if (kept == nullptr) continue;
    GXColorS10 colour = *kept;
    colour.a = static_cast<std::int16_t>(values[m]);
    material->mTevBlock->setTevColor(0, colour);
  }
}

void TSunModel::perform(std::uint32_t passFlags, TGfxContext& context) {
  const TSkyEnv env = gatherSkyEnv();
  if ((passFlags & 1) != 0) movement(env);
  const bool shown = visibleForDrawing(env);
  if ((passFlags & 2) != 0 && shown) {
    makeSRTMtx(mBaseMatrix, mWorldPosition.x, mWorldPosition.y, mWorldPosition.z, mRotation.x, mRotation.y,
               mRotation.z, mScale.x, mScale.y, mScale.z);
  }
  if (mModel == nullptr) return;
  if ((passFlags & 2) != 0) {
    // The animation runs on while the sun is out of sight.
    mModel->updateFrames();
    if (shown) {
      if (mModel->mModel != nullptr) MTXCopyMatrix(mBaseMatrix, mModel->mModel->mBaseMatrix);
      mModel->calc();
    }
  }
  if (!shown) return;
  if ((passFlags & 4) != 0) mModel->viewCalc();
  if ((passFlags & 0x200) != 0) {
    applyMaterialColours();
    mModel->entry();
  }
}

// ---- TSunMgr ----------------------------------------------------------------------------------------

// The director's stage-change request (SunWarp.cpp).
void sunWarpStageRequest(std::uint16_t code);

// The newest manager becomes the current one; the destructor clears the pointer only while it is
// still its own.
TSunMgr::TSunMgr(const char* name) : TViewObj(name), mRequestStage(&sunWarpStageRequest) { sCurrent = this; }

TSunMgr::~TSunMgr() {
  if (sCurrent == this) sCurrent = nullptr;
}

void TSunMgr::readStream(ZSPInputStream& stream) {
  const std::uint32_t w0 = ZSGReadU32(stream), w1 = ZSGReadU32(stream);
  const std::uint32_t w2 = ZSGReadU32(stream), w3 = ZSGReadU32(stream);
  mValue = ZSGReadF32(stream);
  const auto byte = [](std::uint32_t w, int shift) { return static_cast<std::uint8_t>((w >> shift) & 0xFF); };
  // The words come in pairs: the first holds three bytes of a colour below its top byte, the
  // second holds the fourth in its lowest byte. 0x00FF8040 followed by 0x00000080 becomes 255,
  // 128, 64, 128.
  mColourA[0] = byte(w0, 16), mColourA[1] = byte(w0, 8), mColourA[2] = byte(w0, 0), mColourA[3] = byte(w1, 0);
  mColourB[0] = byte(w2, 16), mColourB[1] = byte(w2, 8), mColourB[2] = byte(w2, 0), mColourB[3] = byte(w3, 0);
  if (stream.hasError()) {
    // A cut-short block would leave half-read colours: keep none of it.
    OSPrintReport("sun: scene object %s: its colours and value are cut short; left black and 0\n", mName);
    for (int i = 0; i < 4; ++i) mColourA[i] = mColourB[i] = 0;
    mValue = 0.0f;
  }
}

void TSunMgr::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  readStream(stream);
}

// The partners are looked up once every object of the scene exists.
void TSunMgr::loadAfter() {
  const TSkyEnv env = gatherSkyEnv();
  mHasSunModel = 0;
  // The ordinary sun is looked for first; the sunset one counts, and sets kSunset, only when that
  // is absent.
  if (findObject(kNameSunModel) != nullptr) {
    mHasSunModel = 1;
  } else if (findObject(kNameSunsetModel) != nullptr) {
    mHasSunModel = 1;
    mSunFlags |= kSunset;
  }
  OSPrintReport("[sunwarp] load: sun model %d map %d shellu_available %d shines %d\n", mHasSunModel.load(), env.area,
                env.sunWarpOpen ? 1 : 0, env.shines);
  if (mHasSunModel == 0) return;
  if (env.area == 1 && env.sunWarpOpen) {
    mSunFlags |= kWarpEnabled;
    if (auto* point = dynamic_cast<TPositionedObj*>(findObject(kNameWarpPoint))) mWarpPoint = point->mPosition;
  }
}

void TSunMgr::onToken(std::uint16_t token) {
  if (token != kToken || mHasSunModel.load() == 0) return;
  TSunModel::sampleCurrent();
}

std::int32_t TSunMgr::getDazzle() const {
  const TSunModel* sun = TSunModel::current();
  return mHasSunModel != 0 && sun != nullptr ? static_cast<std::int32_t>(sun->mDazzle) : 0;
}

bool TSunMgr::warpFires(const TSkyEnv& env, float sx, float sy) const {
  if ((mSunFlags & kWarpEnabled) == 0) return false;
  if (env.kind != 7 || env.kindBlending) return false;
  // Measured on the ground plane, so the hero's height above or below the warp point does not
  // matter.
  const float dx = env.heroPosition.x - mWarpPoint.x, dz = env.heroPosition.z - mWarpPoint.z;
  // Written as a negated "less than" so that a NaN distance is refused too.
  if (!env.hasHero || !(dx * dx + dz * dz < kWarpRadiusSquared)) return false;
  if (!within(sx, kWarpScreenBound) || !within(sy, kWarpScreenBound)) return false;
  return !env.plazaExitsClosed;
}

// ---- TSunGlow ---------------------------------------------------------------------------------------

TSunGlow::TSunGlow(std::uint8_t sunset, const char* name) : TViewObj(name), mSunset(sunset) {
  mModel = loadSunFolderModel(sunset != 0 ? "/scene/sunset" : "/scene/sun", "glow.bmd", 0x10000000);
  loopAnim(mModel, "glow", kAnmBtk);
  loopAnim(mModel, "glow", kAnmBrk);
}

bool TSunGlow::visible(const TSkyEnv& env, const TSunModel& sun) const {
  return !env.heroOnGroundKind261To265 && within(sun.mScreen[0][0], 1.5f) && within(sun.mScreen[0][1], 1.5f);
}

void TSunGlow::movement(const TSunModel& sun) {
  const std::int32_t count = sun.mVisibleCount;
  const float r = sun.mVisibleRatio;
  // Two visible points are not enough to light the glow. Beyond that the alpha target eases out: 7
  // points give e = 1/3 and about 142, all 17 give 255.
  const float e = count > 2 ? static_cast<float>(count - 2) / 15.0f : 0.0f;
  chaseFloat(&mAlpha, 255.0f * (2.0f * e - e * e), 0.5f, 0.0f);
  const float b = mSunset != 0 ? 15.0f : 10.0f;
  // For the ordinary sun b = 10 cancels the ratio and keeps the target at 0.02. The sunset sun's
  // 15 lets it grow to 0.03 when fully visible.
  chaseFloat(&mScale, 0.02f + (b * 0.002f - 0.02f) * r, 0.1f, 0.0f);
  const float sx = sun.mScreen[0][0], sy = sun.mScreen[0][1];
  float target[2] = {0.0f, 0.0f};
  // With fewer than half the points visible the glow leans towards their mean place, more strongly
  // the fewer there are. The test for count > 0 also guards the division below.
  if (count > 0 && r < 0.5f) {
    float c[2] = {0.0f, 0.0f};
    for (int i = 0; i < TSunModel::kPoints; ++i) {
      if (sun.mCounted[i] == 0) continue;
      c[0] += sun.mScreen[i][0];
      c[1] += sun.mScreen[i][1];
    }
    c[0] /= static_cast<float>(count);
    c[1] /= static_cast<float>(count);
    // With sx = 0, a mean of 0.4 and 4 of 17 points visible, 2r is about 0.47, the blended place
    // 0.212 and the offset about 68.
    target[0] = 320.0f * (2.0f * r * (sx - c[0]) + c[0]) - sx * 320.0f;
    target[1] = 224.0f * (2.0f * r * (sy - c[1]) + c[1]) - sy * 224.0f;
  }
  chaseFloat(&mOffset[0], target[0], 0.1f, 0.0f);
  chaseFloat(&mOffset[1], target[1], 0.1f, 0.0f);
  mScreenPos[0] = sx * 320.0f + mOffset[0];
  mScreenPos[1] = sy * 224.0f + mOffset[1];
}

void TSunGlow::calc(float widescreen) {
  // Only the width is divided by the widescreen factor: a factor of 1.5 narrows 0.03 to 0.02 while
  // the height stays.
  makeScaleTranslateMatrix(mBaseMatrix, {mScale / widescreen, mScale, 1.0f}, {mScreenPos[0], mScreenPos[1], 0.0f});
}

void TSunGlow::perform(std::uint32_t passFlags, TGfxContext&) {
  const TSunModel* sun = TSunModel::current();
  if (sun == nullptr) return;
  const TSkyEnv env = gatherSkyEnv();
  // Runs while the glow is hidden as well, so its alpha, scale and offset keep following the sun.
  if ((passFlags & 1) != 0) movement(*sun);
  const bool shown = visible(env, *sun);
  if ((passFlags & 2) != 0) {
    if (mModel != nullptr) mModel->updateFrames();
    if (shown) calc(port::widescreen_factor());
    if (shown && mModel != nullptr) {
      if (mModel->mModel != nullptr) MTXCopyMatrix(mBaseMatrix, mModel->mModel->mBaseMatrix);
      mModel->calc();
    }
  }
  if (!shown || mModel == nullptr) return;
  if ((passFlags & 4) != 0) mModel->viewCalc();
  if ((passFlags & 0x200) != 0) {
    setMaterialColourAlphas(mModel, alphaOf(mAlpha));
    mModel->entry();
  }
}

// ---- TSunLensFlare ----------------------------------------------------------------------------------

TSunLensFlare::TSunLensFlare(const char* name) : TViewObj(name) {
  // The sun model has to be constructed first for this test to find it. With a sunset sun no flare
  // model is loaded, and perform stops early too.
  const TSunModel* sun = TSunModel::current();
  if (sun != nullptr && sun->mSunset) return;
  mModel = loadSunFolderModel("/scene/sun", "sun_lensfx.bmd", 0x10000000);
}

bool TSunLensFlare::visible(const TSkyEnv& env, const TSunModel& sun) const {
  // The bound of 3 lies beyond the 1.75 of brightnessTarget, which leaves the flare room to fade
  // before it stops being drawn.
  return !sun.mSunset && !env.heroOnGroundKind261To265 && within(sun.mScreen[0][0], 3.0f) &&
         within(sun.mScreen[0][1], 3.0f);
}

float TSunLensFlare::brightnessTarget(const TSunModel& sun) {
  if (!within(sun.mScreen[0][0], 1.75f) || !within(sun.mScreen[0][1], 1.75f)) return 0.0f;
  // g falls from 75 with no point visible to 0 with all 17, and the curve starts from it. The
  // result is 75 for none, about 195 for 8 and 255 for all.
  const float g = (1.0f - static_cast<float>(sun.mVisibleCount) / 17.0f) * 75.0f;
  return sunCurve(g, sun.mVisibleRatio);
}

void TSunLensFlare::movement(const TSunModel& sun) {
  const float target = brightnessTarget(sun);
  // Brightening is slow, at 0.005, while no point is visible; with some visible, and whenever it
  // dims, the rate is 0.04.
  const float rate = target > mBrightness ? (sun.mVisibleRatio > 0.0f ? 0.04f : 0.005f) : 0.04f;
  chaseFloat(&mBrightness, target, rate, 0.0f);
}

void TSunLensFlare::calc(const TSkyEnv& env, const TSunModel& sun) {
  const std::int16_t half = degToS16(env.fovy / 2.0f);
  // Half the height of the near plane: nearZ times the tangent of half the view angle. With 45
  // degrees and nearZ 1 it is about 0.414, so the plane is 0.828 high.
  const float h = env.nearZ * (ZMathSinS16(half) / ZMathCosS16(half));
  Vec grid[9];
  calcNearPlanePoints(grid, nullptr, env.eye, env.target, env.roll, env.nearZ, 2.0f * h * env.aspect, 2.0f * h);
  const Vec& c = grid[4];
  const Vec& right = grid[5];
  const Vec& top = grid[1];
  // The minus sign puts the aim on the opposite side of the screen's centre from the sun, so the
  // flare points across the view. A centred sun gives u = v = 0 and aims at the centre itself.
  const float u = -30000.0f * sun.mScreen[0][0], v = -30000.0f * sun.mScreen[0][1];
  mAim = {c.x + u * (right.x - c.x) + v * (top.x - c.x), c.y + u * (right.y - c.y) + v * (top.y - c.y),
          c.z + u * (right.z - c.z) + v * (top.z - c.z)};
  const float dir[3] = {mAim.x - sun.mWorldPosition.x, mAim.y - sun.mWorldPosition.y, mAim.z - sun.mWorldPosition.z};
  float angles[3];
  calcRotationFromDir(angles, dir);
  // The round trip through 16-bit angles rounds to steps of 360 / 65536, about 0.0055 degrees.
  for (int i = 0; i < 2; ++i) mAngles[i] = static_cast<float>(degToS16(angles[i])) * 360.0f / 65536.0f;
  makeSRTMtx(mBaseMatrix, sun.mWorldPosition.x, sun.mWorldPosition.y, sun.mWorldPosition.z, mAngles[0], mAngles[1],
             0.0f, 60.0f, 60.0f, 80.0f);
}

void TSunLensFlare::perform(std::uint32_t passFlags, TGfxContext&) {
  const TSunModel* sun = TSunModel::current();
  if (sun == nullptr || sun->mSunset) return;
  const TSkyEnv env = gatherSkyEnv();
  if ((passFlags & 1) != 0) movement(*sun);
  const bool shown = visible(env, *sun);
  if ((passFlags & 2) != 0 && shown) {
    calc(env, *sun);
    if (mModel != nullptr) {
      if (mModel->mModel != nullptr) MTXCopyMatrix(mBaseMatrix, mModel->mModel->mBaseMatrix);
      mModel->calc();
    }
  }
  if (!shown || mModel == nullptr) return;
  if ((passFlags & 4) != 0) mModel->viewCalc();
  if ((passFlags & 0x200) != 0) {
    setMaterialColourAlphas(mModel, alphaOf(mBrightness));
    mModel->entry();
  }
}
