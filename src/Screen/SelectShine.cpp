// The scenario select's gradient background and its shine carousel.
#include "Screen/SelectShine.h"

#include <cmath>
#include <new>

#include "Screen/WipeDraw.h"
#include "Strategic/AnmModelData.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/mtx/mtx.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zscene/ZSGPort.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"

namespace {

// Two views share the pass flags given to perform(). The gradient steps its corner colours on the
// calculation pass and blends them over one quad on the draw pass. The carousel needs
// placeShines() first, which fills the slots with models, colour animations and emitters. After
// that the control pass updates angle, bob and spin, the calculation pass builds the model
// matrices from them, and the draw pass submits the models through two packet buffers. Scrolling
// changes mCursor at once, while mAngle follows over later passes.
constexpr float kSelectDegToS16 = 65536.0f / 360.0f;
constexpr float kSelectRadToDeg = 57.29578f;
// Eight slots take 8 * 40 = 320 degrees, so no two scenarios share a place on the ring.
constexpr std::int32_t kSelectSpacing = 40;  // degrees between neighbouring scenarios
constexpr std::uint32_t kSelectCullBack = 2;

// Two corner colours and each channel's step in a cycle of six: 0 raises b, 1 raises a, 3 lowers
// b, 4 lowers a, 2 and 5 hold. The steps of a row lie two apart, so exactly one channel is at 0 or
// 3 at a time.
struct TSelectGradColours {
  std::uint8_t a[3], b[3], steps[3];
};

TSelectGradColours selectGradFor(std::uint8_t area) {
  switch (area) {
    case 2: return {{255, 255, 0}, {0, 255, 0}, {3, 1, 5}};
    case 3: return {{0, 255, 0}, {0, 255, 255}, {4, 2, 0}};
    case 13: return {{0, 0, 255}, {255, 0, 255}, {0, 4, 2}};
    default: return {{255, 0, 0}, {255, 255, 0}, {2, 0, 4}};
  }
}

std::uint32_t selectRgbWord(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r << 24 | g << 16 | b << 8 | 0xFF; }

void selectGradVertex(float x, std::int16_t y, std::uint32_t rgba) {
  GXVtxPos3s16(static_cast<std::int16_t>(x), y, -100);
  GXVtxClr1u32(rgba);
}

// A shine model's colour animation from the archive; null (said) when it is missing or another kind.
Z3DAnimColor* loadSelectColors(const char* path) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) {
    // A missing file is not fatal: the shine is used without an animation, and animLength() falls
    // back to kAnimLength.
    OSPrintReport("[screen] scenario select: no colour animation %s; the shine keeps its own colour\n", path);
    return nullptr;
  }
  Z3DAnimation* anim = Z3DAnimLoader::load(image, ZCOFileLoader::getResourceSize(image, nullptr), path);
  if (anim == nullptr) return nullptr;  // the loader said why
  if (anim->mKind != 1) {
    OSPrintReport("[screen] scenario select: %s is an animation of kind %u, not of colours; left out\n", path,
                  static_cast<unsigned>(anim->mKind));
    delete anim;
    return nullptr;
  }
  return static_cast<Z3DAnimColor*>(anim);
}

// The animation bound to the model's materials; those it drives that lack an animator get one
// first, so that the records are made once: the screen's heap frees nothing, and records made to
// find the lacking ones would be lost to it.
void attachSelectColors(Z3DModelInstance* model, Z3DAnimColor* anim) {
  if (model == nullptr || model->mModel == nullptr || anim == nullptr) return;
  Z3DModelResource& resource = *model->mModel;
  anim->bindMaterials(resource);
  for (std::uint32_t i = 0; i < anim->mEntries.mCount; ++i) {
    const std::uint16_t m = anim->mEntries.mMaterialIndex[i];
    // An entry whose index lies beyond the model's material count is passed over instead of being
    // read past the array.
    if (m >= resource.mMaterialCount || resource.mMaterials[m] == nullptr) continue;
    Z3DMaterial* material = resource.mMaterials[m];
    if (Z3DAnimatorValid(material->mAnimator)) continue;
    auto* animator = new (std::nothrow) Z3DMaterialAnimator();
    if (animator == nullptr) continue;
    animator->init();
    material->markChanged();
    material->mAnimator = animator;
  }
  resource.attachColorAnimNew(anim);
}

}  // namespace

// ---- TSelectGrad ---------------------------------------------------------------------------------

TSelectGrad::TSelectGrad() : TViewObj("<TSelectGrad>") { setArea(0); }

void TSelectGrad::setArea(std::uint8_t area) {
  const TSelectGradColours c = selectGradFor(area);
  for (int i = 0; i < 3; ++i) mA[i] = c.a[i], mB[i] = c.b[i], mSteps[i] = c.steps[i];
}

// The channel at step 0 or 3 ends the phase for all three when it reaches its limit. A full run
// takes 128 calls in either direction, so the channel at 1 or 4 finishes on the same call. The
// default row starts with b's green already at 255, so its first call only turns {2, 0, 4} into
// {3, 1, 5}.
void TSelectGrad::cycle() {
  bool advance = false;
  for (int c = 0; c < 3; ++c) {
    switch (mSteps[c]) {
      case 0:
        mB[c] = static_cast<std::uint8_t>(mB[c] > 253 ? 255 : mB[c] + 2);
        advance = advance || mB[c] == 255;
        break;
      case 1: mA[c] = static_cast<std::uint8_t>(mA[c] > 253 ? 255 : mA[c] + 2); break;
      case 3:
        mB[c] = static_cast<std::uint8_t>(mB[c] < 2 ? 0 : mB[c] - 2);
        advance = advance || mB[c] == 0;
        break;
      case 4: mA[c] = static_cast<std::uint8_t>(mA[c] < 2 ? 0 : mA[c] - 2); break;
      default: break;
    }
  }
  if (!advance) return;
  for (std::uint8_t& s : mSteps) s = static_cast<std::uint8_t>(s == 5 ? 0 : s + 1);
}

void TSelectGrad::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassCalc) != 0) cycle();
  if ((passFlags & kZSGPassDraw) == 0) return;
  float left = 0.0f, right = 600.0f;
  if (ZSGPort().widenOrthoSpan != nullptr) ZSGPort().widenOrthoSpan(&left, &right);
  const std::uint32_t a = selectRgbWord(mA[0], mA[1], mA[2]);
  const std::uint32_t b = selectRgbWord(mB[0], mB[1], mB[2]);
  // The sums are ints, so 255 + 255 does not wrap. Red and yellow give (255, 127, 0) for the two
  // corners off the diagonal, and the blend runs from top left to bottom right.
  const std::uint32_t mean = selectRgbWord((mA[0] + mB[0]) >> 1, (mA[1] + mB[1]) >> 1, (mA[2] + mB[2]) >> 1);
  faderFlatSetup();
  GXEnableDither(true);
  GXSetFaceCulling(kSelectCullBack);
  GXBegin(GX_QUADS, 0, 4);
  selectGradVertex(left, 16, a);
  selectGradVertex(right, 16, mean);
  selectGradVertex(right, 464, b);
  selectGradVertex(left, 464, mean);
  GXEnd();
  GXSetFaceCulling(0);
}

// ---- the carousel --------------------------------------------------------------------------------

TShinePlace selectShinePlace(std::int32_t scenario, std::int32_t carouselAngle) {
  const float theta = static_cast<float>(scenario * kSelectSpacing + carouselAngle);
  // Going through int32 lets the angle wrap round the 16-bit circle: 280 degrees is 50972, which
  // becomes -14564, the same direction.
  const auto angle = static_cast<std::int16_t>(static_cast<std::int32_t>(theta * kSelectDegToS16));
  TShinePlace p;
  p.x = 300.0f + 1500.0f * ZMathSinS16(angle);
  p.y = 160.0f;
  p.z = -9000.0f + 9000.0f * ZMathCosS16(angle);
  // The yaw turns the shine towards x 300, z 1300. At 40 degrees it stands near x 1264, z -2106,
  // which gives about 15.8 degrees, made negative because x is over 300.
  p.yaw = std::fabs(std::atan2(300.0f - p.x, 1300.0f - p.z)) * kSelectRadToDeg;
  if (p.x > 300.0f) p.yaw = -p.yaw;
  return p;
}

// The whole part of the phase picks one of four curves and the fraction runs along it. With h 10,
// phase 0.5 gives 0.5 * 9 + 0.25 * 10 = 7, and phase 2.5 gives -7.
float selectShineBob(float a, float h) {
  // Quadratic pieces: 0 -> 0.9h -> h, h -> 0.9h -> 0, then the same below the rest height.
  const auto bezier = [](float t, float p0, float p1, float p2) {
    const float u = 1.0f - t;
    return u * u * p0 + 2.0f * u * t * p1 + t * t * p2;
  };
  if (a < 1.0f) return bezier(a, 0.0f, 0.9f * h, h);
  if (a < 2.0f) return bezier(a - 1.0f, h, 0.9f * h, 0.0f);
  if (a < 3.0f) return bezier(a - 2.0f, 0.0f, -0.9f * h, -h);
  return bezier(a - 3.0f, -h, -0.9f * h, 0.0f);
}

SelectShineManger::SelectShineManger() : TViewObj("<SelectShineManger>") {}

void SelectShineManger::placeShines(const std::uint8_t states[8], std::uint8_t count, std::uint8_t cursor,
                                    ZPAEmitterSystem* particles) {
  mParticles = particles;
  mCursor = cursor;
  mConfirmed = 0;
  // Minus the cursor's own angle brings it to the front: cursor 2 gives -80, and 2 * 40 - 80 = 0.
  mAngle = static_cast<std::int16_t>(-kSelectSpacing * cursor);
  for (int k = 0; k < 2; ++k) {
    if (mColors[k] == nullptr) mColors[k] = loadSelectColors(kColorPaths[k]);
  }
  for (int i = 0; i < 8; ++i) {
    // The entry stays null for state 0 or an index past count; otherwise it points into mSlots, so
    // a copied manager would still point at the first one's slots.
    mShines[i] = nullptr;
    if (i >= count || states[i] == 0) continue;
    TSelectShine& s = mSlots[i];
    s = TSelectShine{};
    s.collected = states[i] == 3 ? 1 : 0;
    s.bobPhase = static_cast<float>(port::game_rand() * 4000 / 32768) / 1000.0f;
    const int kind = s.collected != 0 ? 0 : 1;
    s.model = createModel(kModelPaths[kind], kModelFlags);
    s.colors = mColors[kind];
    attachSelectColors(s.model, s.colors);
    mShines[i] = &s;
  }
  const ZSGModelLibrary& lib = ZSGModels();
  for (Z3DPacketBuffer*& b : mBuffers) {
    if (b == nullptr && lib.newPacketBuffer != nullptr) b = lib.newPacketBuffer(1024);
  }
  // The positions must be set before the emitters are created at them.
  place();
  for (int i = 0; i < 8; ++i) {
    TSelectShine* s = mShines[i];
    if (s == nullptr || mParticles == nullptr) continue;
    const Vec at{s->x, s->y + s->bob, s->z};
    if (s->collected != 0) {
      for (int e = 0; e < 3; ++e) s->emitters[e] = mParticles->createEmitterAtPosition(at, e, nullptr, nullptr);
    } else {
      s->emitters[0] = mParticles->createEmitterAtPosition(at, 3, nullptr, nullptr);
    }
    showEmitters(i, i == cursor);
  }
}

// An index out of range or without a shine is ignored. Hiding sets only the stop-draw bit, so the
// emitter is kept and can be shown again.
void SelectShineManger::showEmitters(std::int32_t scenario, bool shown) {
  if (scenario < 0 || scenario >= 8 || mShines[scenario] == nullptr) return;
  for (ZPAParticleEmitter* e : mShines[scenario]->emitters) {
    if (e == nullptr) continue;
    e->mStatus = shown ? e->mStatus & ~kZPAEmitterStopDraw : e->mStatus | kZPAEmitterStopDraw;
  }
}

// For n 1 the step is -4 degrees, so a turn from rest takes ten passes of move(). A scroll during
// a turn sets the step from its own n alone, and the turn then lasts as long as the remaining
// distance needs.
void SelectShineManger::scrollRight(std::int32_t n) {
  showEmitters(mCursor, false);
  mStep = -kSelectSpacing * n / 10;
  mCursor += n;
  mScrollRight = 1;
  mScrollLeft = 0;
  showEmitters(mCursor, true);
}

void SelectShineManger::scrollLeft(std::int32_t n) {
  showEmitters(mCursor, false);
  mStep = kSelectSpacing * n / 10;
  mCursor -= n;
  mScrollLeft = 1;
  mScrollRight = 0;
  showEmitters(mCursor, true);
}

void SelectShineManger::confirm() {
  mConfirmed = 1;
  for (int i = 0; i < 8; ++i) {
    TSelectShine* s = mShines[i];
    if (s == nullptr) continue;
    if (i != mCursor) s->fading = 1;
  }
}

void SelectShineManger::place() {
  for (int i = 0; i < 8; ++i) {
    TSelectShine* s = mShines[i];
    if (s == nullptr) continue;
    const TShinePlace p = selectShinePlace(i, mAngle);
    s->x = p.x, s->y = p.y, s->z = p.z, s->yaw = p.yaw;
    for (ZPAParticleEmitter* e : s->emitters) {
      if (e != nullptr) e->mGlobalTranslation = {s->x, s->y + s->bob, s->z};
    }
  }
}

std::int32_t SelectShineManger::animLength(const TSelectShine& s) {
  return s.colors != nullptr ? s.colors->mFrameCount : kAnimLength;
}

void SelectShineManger::poseColors(const TSelectShine& s) {
  if (s.colors != nullptr) s.colors->mFrame = static_cast<float>(s.frame);
}

void SelectShineManger::updateShine(TSelectShine& s, bool cursor) {
  s.bob = selectShineBob(s.bobPhase, kBobHeight);
  s.bobPhase += kBobSpeed;
  if (s.bobPhase > 4.0f) s.bobPhase = 0.0f;
  // Farther shines are further on in their animation; fading ones run on to its last frame.
  const std::int32_t length = animLength(s);
  if (s.fading != 0) {
    s.frame = s.frame + 8 > length - 1 ? length - 1 : s.frame + 8;
  } else {
    // Depth sets the frame: z 0 gives the lowest, 30, and with 60 frames z -1200 or farther gives
    // 60. Reaching the length itself turns the particles' alpha to 0 below.
    std::int32_t f = static_cast<std::int32_t>(-0.05f * s.z);
    s.frame = f < 30 ? 30 : f > length ? length : f;
  }
  const std::uint8_t alpha = s.frame < length ? 255 : 0;
  for (ZPAParticleEmitter* e : s.emitters) {
    if (e != nullptr) e->mGlobalPrmColour.a = alpha;
  }
  // The cursor's shine turns until the choice; one the cursor left finishes its turn.
  const bool spins = cursor ? mConfirmed == 0 : s.spin != 0.0f;
  if (!spins) return;
  s.spin += kSpinSpeed * getSixtiethsPerFrame();
  // A shine the cursor left is set to exactly 0, which the test for a running spin relies on; the
  // cursor's keeps the remainder so that its turn stays even.
  if (s.spin >= 360.0f) s.spin = cursor ? s.spin - 360.0f : 0.0f;
}

// place() comes last because it hands the emitters the bob just computed and the positions of the
// new angle. updateShine() therefore works from the depth of the previous pass.
void SelectShineManger::move() {
  for (int i = 0; i < 8; ++i) {
    if (mShines[i] != nullptr) updateShine(*mShines[i], i == mCursor);
  }
  if (mScrollLeft != 0 || mScrollRight != 0) {
    const std::int32_t stop = -kSelectSpacing * mCursor;
    std::int32_t angle = mAngle + mStep;
    // A step that reaches or passes the stop is cut back to it; a zero step, from a scroll by 0,
    // ends at once.
    if ((mStep < 0 && angle <= stop) || (mStep > 0 && angle >= stop) || mStep == 0) {
      angle = stop;
      mScrollLeft = mScrollRight = 0;
    }
    mAngle = static_cast<std::int16_t>(angle);
  }
  place();
}

void SelectShineManger::calcModels() {
  for (TSelectShine* s : mShines) {
    if (s == nullptr || s->model == nullptr) continue;
    Mtx turn;
    MTXMakeRotation(turn, 'y', (s->yaw + s->spin) * (3.1415927f / 180.0f));
    // The position is written into the fourth column after the rotation is made, so the shine
    // turns about its own axis.
    turn[0][3] = s->x;
    turn[1][3] = s->y + s->bob;
    turn[2][3] = s->z;
    MTXCopyMatrix(turn, s->model->mBaseMatrix);
    // Shines of one kind share their animation: each is posed at its own frame before it calculates.
    poseColors(*s);
    s->model->calcJoints();
  }
}

void SelectShineManger::drawModels(TGfxContext& context) {
  const ZSGModelLibrary& lib = ZSGModels();
  if (lib.setViewMatrix == nullptr || lib.setOpaqueBuffer == nullptr || lib.drawPacketBuffer == nullptr) return;
  lib.setViewMatrix(context.view);
  if (lib.resetDrawState != nullptr) lib.resetDrawState();
  // The buffers are emptied before submit() fills them, or the last frame's packets would be drawn
  // again.
  for (Z3DPacketBuffer* b : mBuffers) {
    if (b != nullptr && lib.clearPacketBuffer != nullptr) lib.clearPacketBuffer(b);
  }
  lib.setOpaqueBuffer(mBuffers[0]);
  if (lib.setTranslucentBuffer != nullptr) lib.setTranslucentBuffer(mBuffers[1]);
  for (TSelectShine* s : mShines) {
    if (s == nullptr || s->model == nullptr) continue;
    // calcModels() left each shared animation at the frame of its last shine, so it is posed again
    // here.
    poseColors(*s);
    s->model->calcView();
    s->model->submit();
  }
  for (std::uint32_t mode : {3u, 4u}) {
    Z3DPacketBuffer* b = mBuffers[mode == 3u ? 0 : 1];
    if (lib.setDrawMode != nullptr) lib.setDrawMode(mode);
    if (b != nullptr) lib.drawPacketBuffer(b);
  }
  // The buffers are unset so that models submitted later do not land in them.
  lib.setOpaqueBuffer(nullptr);
  if (lib.setTranslucentBuffer != nullptr) lib.setTranslucentBuffer(nullptr);
}

void SelectShineManger::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) move();
  if ((passFlags & kZSGPassCalc) != 0) calcModels();
  if ((passFlags & kZSGPassDraw) != 0) drawModels(context);
}
