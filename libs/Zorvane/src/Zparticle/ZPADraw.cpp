// The draw object: routine lists chosen from the resource, the passes of an emitter draw, the
// pass contexts, the TEV set-up and the set-up routines (textures, colour registers, callbacks).
#include "Zparticle/ZPADraw.h"

#include <cstring>

#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAGX.h"
#include "Zparticle/ZPAMath.h"

using namespace zpa_gx;

namespace {

// One context serves every emitter draw. draw() fills in the colours and the view matrix, and the
// two set-up context methods rewrite sizes, pivot, matrices and routine pointers at the start of a
// pass. Two draws must therefore not interleave, and a pass cannot rely on values an earlier pass
// left here.
ZPADrawContext gDrawContext;

// File codes to GX values; codes past a table's end take its first entry's meaning below.
constexpr std::uint8_t kBlendModes[4] = {0, 1, 2, 0};
// GX gives the source-colour and destination-colour factors the same values, so codes 2 and 4 both
// become 2, and 3 and 5 both become 3.
constexpr std::uint8_t kBlendFactors[12] = {0, 1, 2, 3, 2, 3, 4, 5, 6, 7, 0, 0};
// The first twelve codes come in pairs of opposite operations whose GX values add up to 15, such
// as 0 and 15 or 3 and 12. The last four do not follow that pattern.
constexpr std::uint8_t kLogicOps[16] = {0, 15, 3, 12, 5, 10, 1, 14, 7, 8, 6, 9, 2, 4, 11, 13};
// The order differs from GX's own, which has equal before less-or-equal, so a file code must not
// be handed to GX without this table.
constexpr std::uint8_t kCompares[8] = {kNever, kLess, kLEqual, kEqual, kNEqual, kGEqual, kGreater, kAlways};

// Codes the tables have no entry for: no blending, factor zero, copy, always, and.
std::uint32_t blendMode(std::uint8_t code) { return code < 4 ? kBlendModes[code] : 0; }
std::uint32_t blendFactor(std::uint8_t code) { return code < 12 ? kBlendFactors[code] : 0; }
std::uint32_t logicOp(std::uint8_t code) { return code < 16 ? kLogicOps[code] : 3; }
std::uint32_t compare(std::uint8_t code) { return code < 8 ? kCompares[code] : std::uint32_t{kAlways}; }
std::uint32_t alphaOp(std::uint8_t code) { return code < 4 ? code : std::uint32_t{kAopAnd}; }

// A channel scaled by the emitter's global channel g.
std::uint8_t scaled(std::uint8_t c, std::uint8_t g) { return static_cast<std::uint8_t>(((g + 1) * c) >> 8); }

// R is deduced from both the list and the routine, so an overloaded name has to be cast at the
// call. A full list drops the routine silently, so a new routine may need a larger array in the
// class.
template <class R, std::size_t N>
void append(R (&list)[N], std::uint8_t& count, R routine) {
  if (count < N) list[count++] = routine;
}

void identity(Mtx m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

// A null texture means the bank's default object is loaded, so the unit does not keep the texture
// of an earlier draw. That fallback reads work.textureBank, which must be set.
void loadBankTexture(const ZPADrawWork& work, ZPATexture* texture, std::uint32_t map) {
  if (texture != nullptr)
    texture->mTexture.loadToUnit(map);
  else
    GXUploadTexObj(&work.textureBank->mDefaultTexObj, map);
}

// The generator passes the vertex's single TEX0 pair through unchanged, so several generators can
// feed base, indirect and sub textures from the same coordinates. The offsets are enabled for
// lines and points, whose width calls pass kTexOffsetOne.
void texGenIdentity(std::uint32_t generator) {
  GXConfigureTexCoordGen(generator, kTexMtx2x4, kSrcTex0, kIdentity, false, kPtIdentity);
  GXSetTexCoordOffsets(generator, true, true);
}

// The depth pass writes Z and no colour. Its threshold is the emitter's global alpha, so it
// follows a fading emitter: at global alpha 128, an opaque texel with primary alpha 255 comes out
// as (129 * 255) >> 8 = 128 and still passes.
void setPassState(const ZPAShapeBlock& s, bool depth, std::uint8_t depthAlpha) {
  if (depth) {
    GXSetDepthTest(true, kLEqual, true);
    // Z has to be compared after texturing here, because otherwise texels rejected by the alpha
    // test would already have written their depth.
    GXSetZCompareBeforeTex(false);
    GXSetAlphaTest(kGEqual, depthAlpha, kAopOr, kGEqual, depthAlpha);
    GXEnableAlphaWrite(false);
    GXEnableColorWrite(false);
  } else {
    GXSetDepthTest(s.mZTest != 0, compare(s.mZCompare), s.mZWrite != 0);
    GXSetZCompareBeforeTex(s.mZCompareEarly);
    GXSetAlphaTest(compare(s.mAlphaCompare0), s.mAlphaRef0, alphaOp(s.mAlphaOp), compare(s.mAlphaCompare1), s.mAlphaRef1);
    GXEnableAlphaWrite((s.mWriteFlags & 8) != 0);
    GXEnableColorWrite(true);
  }
  GXSetFaceCulling(kCullNone);
}

// Runs a per-particle list over a particle list, from the tail when bit 0 of the draw flags is set.
void drawEach(ZPADrawWork& work, ZSPPtrList& list, ZPAParticleRoutine* routines, std::uint8_t count) {
  const bool reverse = (work.shape->mDrawFlags & 1) != 0;
  // The neighbour link is read after the routines have run, so a routine or draw callback must not
  // unlink or free the particle it is given.
  for (ZSPPtrLink* l = reverse ? list.last() : list.first(); l != nullptr; l = reverse ? l->prev() : l->next()) {
    ZPAParticle& p = *l->objectAs<ZPAParticle>();
    for (std::uint8_t i = 0; i < count; ++i) routines[i](work, p);
  }
}

// The size must fit in a byte. It is set for the whole pass, and ZPADrawExecPointSize or
// ZPADrawExecLineWidth replaces it per particle where needed.
void setPointAndLine(float size) {
  const auto width = static_cast<std::uint8_t>(ZPATrunc(size));
  GXSetPointDiameter(width, kTexOffsetOne);
  GXSetLineThickness(width, kTexOffsetOne);
}

}  // namespace

ZPADrawContext& ZPADrawCtx() { return gDrawContext; }

// Takes a slot of the resource, not a bank index: the texture map translates one to the other. A
// slot of -1 converts to a huge unsigned value and is turned away by the bounds test, giving null
// like any other slot out of range.
ZPATexture* ZPABankTexture(const ZPADrawWork& work, std::uint32_t resourceSlot) {
  if (work.textureBank == nullptr || resourceSlot >= work.textureCount) return nullptr;
  return work.textureBank->texture(work.textureMap[resourceSlot]);
}

// ---- Lists ----------------------------------------------------------------------------------------------

int ZPAEmitterDraw::init(ZPAParticleEmitter* emitter, ZPATextureBank* textureBank) {
  // The shape block must exist, while the shape animation, child and indirect texture blocks may
  // be null and are tested before use.
  const ZPAEmitterData& d = *emitter->mEmitterData;
  work.emitter = emitter;
  work.shape = d.mShape;
  work.shapeAnim = d.mShapeAnim;
  work.child = d.mChild;
  work.indTex = d.mIndTex;
  work.textureMap = d.mTextureMap;
  work.textureCount = d.mTextureCount;
  work.textureBank = textureBank;
  // Stores this object's own address, so a draw object that is copied or moved after init would
  // still have work.draw pointing at the old one.
  work.draw = this;
  work.particleList = &emitter->mParticles;
  work.passFlags = 0;
  work.baseScale = 1.0f;
  const ZPAShapeBlock& s = *work.shape;
  // Bit 0 enables the colour and bit 1 animates it. Without bit 0 it is white, with bit 0 alone it
  // is the block's fixed colour, and with both it is left for the calc routines to fill in. The
  // environment colour below follows the same scheme.
  if ((s.mPrmColourFlags & 1) == 0)
    work.prmColour = {255, 255, 255, 255};
  else if ((s.mPrmColourFlags & 2) == 0)
    work.prmColour = s.mPrmColour;
  if ((s.mEnvColourFlags & 1) == 0)
    work.envColour = {255, 255, 255, 255};
  else if ((s.mEnvColourFlags & 2) == 0)
    work.envColour = s.mEnvColour;
  setupCount = particlePassCount = childPassCount = emitterCalcCount = 0;
  particleDrawCount = particleCalcCount = childDrawCount = childCalcCount = 0;
  std::memset(setupList, 0, sizeof setupList);
  std::memset(particlePassList, 0, sizeof particlePassList);
  std::memset(childPassList, 0, sizeof childPassList);
  std::memset(emitterCalcList, 0, sizeof emitterCalcList);
  std::memset(particleDrawList, 0, sizeof particleDrawList);
  std::memset(particleCalcList, 0, sizeof particleCalcList);
  std::memset(childDrawList, 0, sizeof childDrawList);
  std::memset(childCalcList, 0, sizeof childCalcList);

  // Clearing bit 0 of the child flags hides the parents by leaving out their shape routine. Their
  // pass still runs, with its state changes and callbacks.
  const bool drawParents = work.child == nullptr || (work.child->mChildDrawFlags & 1) != 0;
  const bool prmAnimated = (s.mPrmColourFlags & 3) == 3;
  const bool envAnimated = (s.mEnvColourFlags & 3) == 3;
  const bool stripe = s.mShapeType == 5 || s.mShapeType == 6;
  const bool pointOrLine = s.mShapeType == 0 || s.mShapeType == 1;
  const bool alphaAnimated = work.shapeAnim != nullptr && (work.shapeAnim->mAlphaFlags & 1) != 0;
  // Lists run in the order they are filled. Colours and textures go in first, then the callbacks,
  // then the shapes, so a callback can override the registers before anything is drawn with them.
  addSetupRoutines(prmAnimated, envAnimated, alphaAnimated, stripe, pointOrLine);
  append(particlePassList, particlePassCount, static_cast<ZPAEmitterRoutine>(&ZPADrawExecCallback));
  append(childPassList, childPassCount, static_cast<ZPAEmitterRoutine>(&ZPADrawExecCallback));
  append(particleDrawList, particleDrawCount, static_cast<ZPAParticleRoutine>(&ZPADrawExecCallback));
  append(childDrawList, childDrawCount, static_cast<ZPAParticleRoutine>(&ZPADrawExecCallback));
  addShapeRoutines(drawParents);
  addCalcRoutines(prmAnimated, envAnimated, alphaAnimated, stripe);
  return 1;
}

void ZPAEmitterDraw::addSetupRoutines(bool prmAnimated, bool envAnimated, bool alphaAnimated, bool stripe,
                                      bool pointOrLine) {
  const ZPAShapeBlock& s = *work.shape;
  const ZPAChildBlock* c = work.child;
  const ZPAShapeAnimBlock* a = work.shapeAnim;
  const bool global = s.globalColour();
  using ER = ZPAEmitterRoutine;
  using PR = ZPAParticleRoutine;
  // Runs once per draw and not per pass, because it fills units 1 and up while the base textures
  // of both passes go to unit 0.
  if (work.indTex != nullptr) append(setupList, setupCount, static_cast<ER>(&ZPADrawExecIndTextures));

  // Texture coordinates.
  ER texGen;
  // Points and lines ignore texture animation, and projection wins over a plain texture matrix. A
  // stripe sets its matrix here for the whole strip, while other shapes get theirs per particle in
  // the switch further down.
  if (pointOrLine)
    texGen = &ZPADrawExecIdentityTexGen;
  else if (s.mProjectTexture != 0)
    texGen = s.mTexSrtAnim != 0 ? &ZPADrawExecProjTextureAnim : &ZPADrawExecProjTexture;
  else if (s.mTexSrtAnim != 0)
    texGen = stripe ? static_cast<ER>(&ZPADrawExecTexSrt) : &ZPADrawExecTexMtxTexGen;
  else
    texGen = &ZPADrawExecIdentityTexGen;
  append(particlePassList, particlePassCount, texGen);

  // Colour registers once per pass.
  ER colours = nullptr;
  // Colours shared by all particles are loaded once here, and varying ones are left to the
  // per-particle choice below. The two choices must stay complementary: with only the environment
  // animated, the primary is set here and the environment per particle.
  if (!global) {
    if (prmAnimated || alphaAnimated)
      colours = envAnimated ? nullptr : &ZPADrawExecEmitterEnv;
    else
      colours = envAnimated ? &ZPADrawExecEmitterPrm : &ZPADrawExecEmitterPrmEnv;
  } else {
    // A stripe is drawn by a pass routine, before drawEach runs the per-particle list, so a colour
    // set per particle would come too late for it. It gets both registers here.
    colours = alphaAnimated && !stripe ? &ZPADrawExecEmitterEnv : &ZPADrawExecEmitterPrmEnv;
  }
  if (colours != nullptr) append(particlePassList, particlePassCount, colours);

  // Texture once per pass.
  if (s.mUntextured)
    append(particlePassList, particlePassCount, static_cast<ER>(&ZPADrawExecDefaultTexture));
  else if (!(s.mTexAnimOn && !s.globalTexture()))
    append(particlePassList, particlePassCount, static_cast<ER>(&ZPADrawExecTexture));

  // Without alpha fade and with inherit bits 1 and 2 clear, the children share the block's fixed
  // colours. Otherwise the opposite test below loads both registers per child.
  if (c != nullptr && c->mChildAlphaFade == 0 && (c->mChildInheritFlags & 6) == 0)
    append(childPassList, childPassCount, static_cast<ER>(&ZPADrawExecChildColours));

  // Colour per particle.
  PR particleColour = nullptr;
  // Each branch sets just the registers that the pass-level choice above left out. Alpha animation
  // alone still needs the primary register per particle, because the alpha is part of it.
  if (!global) {
    if (prmAnimated)
      particleColour = envAnimated ? static_cast<PR>(&ZPADrawExecParticlePrmEnv) : &ZPADrawExecParticlePrm;
    else if (alphaAnimated)
      particleColour = envAnimated ? static_cast<PR>(&ZPADrawExecParticleAlphaEnv) : &ZPADrawExecParticleAlpha;
    else if (envAnimated)
      particleColour = &ZPADrawExecParticleEnv;
  } else if (alphaAnimated && !stripe) {
    particleColour = &ZPADrawExecParticleAlpha;
  }
  if (particleColour != nullptr) append(particleDrawList, particleDrawCount, particleColour);

  // Texture per particle.
  if (!s.mUntextured && s.mTexAnimOn && !s.globalTexture())
    append(particleDrawList, particleDrawCount, static_cast<PR>(&ZPADrawExecTexture));

  // Size or texture matrix per particle.
  switch (s.mShapeType) {
    // Stripe types 5 and 6 are absent because their matrix belongs to the pass. Types 0 and 1 have
    // a size to set instead, and only when scaling is animated, since otherwise the size set for
    // the pass is enough.
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
      if (s.mTexSrtAnim != 0 && s.mProjectTexture == 0)
        append(particleDrawList, particleDrawCount, static_cast<PR>(&ZPADrawExecTexSrt));
      break;
    case 0:
      if (a != nullptr && (a->mScaleFlags & 1) != 0) append(particleDrawList, particleDrawCount, static_cast<PR>(&ZPADrawExecPointSize));
      break;
    case 1:
      if (a != nullptr && (a->mScaleFlags & 1) != 0) append(particleDrawList, particleDrawCount, static_cast<PR>(&ZPADrawExecLineWidth));
      break;
    default: break;
  }

  if (c != nullptr) {
    if (c->mChildAlphaFade != 0 || (c->mChildInheritFlags & 6) != 0)
      append(childDrawList, childDrawCount, static_cast<PR>(&ZPADrawExecParticlePrmEnv));
    // Not tied to scale animation as it is for parents: childPass does not set a pass-wide point
    // size or line width, so it has to be set per child.
    if (c->mChildShapeType == 0) append(childDrawList, childDrawCount, static_cast<PR>(&ZPADrawExecPointSize));
    if (c->mChildShapeType == 1) append(childDrawList, childDrawCount, static_cast<PR>(&ZPADrawExecLineWidth));
  }
}

void ZPAEmitterDraw::addShapeRoutines(bool drawParents) {
  using PR = ZPAParticleRoutine;
  struct Shape {
    PR plain, rotating;
    ZPAEmitterRoutine pass;
  };
  // Indexed by the shape code, so the row order is fixed and both range tests below must match the
  // row count. A row has either a pair of per-particle routines or one pass routine that handles
  // the list as a whole.
  static const Shape kShapes[11] = {
      {&ZPADrawExecPoint, &ZPADrawExecPoint, nullptr},
      {&ZPADrawExecLine, &ZPADrawExecLine, nullptr},
      {&ZPADrawExecBillboard, &ZPADrawExecRotBillboard, nullptr},
      {&ZPADrawExecDirection, &ZPADrawExecRotDirection, nullptr},
      {&ZPADrawExecDirectionCross, &ZPADrawExecRotDirectionCross, nullptr},
      {nullptr, nullptr, &ZPADrawExecStripe},
      {nullptr, nullptr, &ZPADrawExecStripeCross},
      {&ZPADrawExecRotation, &ZPADrawExecRotation, nullptr},
      {&ZPADrawExecRotationCross, &ZPADrawExecRotationCross, nullptr},
      {&ZPADrawExecDirBillboard, &ZPADrawExecDirBillboard, nullptr},
      {&ZPADrawExecYBillboard, &ZPADrawExecRotYBillboard, nullptr},
  };
  const bool rotating = work.shapeAnim != nullptr && work.shapeAnim->mRotateOn != 0;
  const std::uint8_t type = work.shape->mShapeType;
  // An unknown shape code adds no shape routine, so nothing is drawn for it, but the rest of the
  // pass stays in place.
  if (drawParents && type < 11) {
    const Shape& s = kShapes[type];
    if (s.pass != nullptr)
      append(particlePassList, particlePassCount, s.pass);
    else
      append(particleDrawList, particleDrawCount, rotating ? s.rotating : s.plain);
  }
  // Children share the parents' table but rotate if either the parents' shape animation or their
  // own flag asks for it.
  if (work.child != nullptr && work.child->mChildShapeType < 11) {
    const Shape& s = kShapes[work.child->mChildShapeType];
    if (s.pass != nullptr)
      append(childPassList, childPassCount, s.pass);
    else
      append(childDrawList, childDrawCount, rotating || work.child->mChildRotate != 0 ? s.rotating : s.plain);
  }
}

void ZPAEmitterDraw::addCalcRoutines(bool prmAnimated, bool envAnimated, bool alphaAnimated, bool stripe) {
  using ER = ZPAEmitterRoutine;
  using PR = ZPAParticleRoutine;
  // The emitter and particle tables hold overloads of the same routines and must keep the same
  // order, because one mode code indexes both. A mode of 5 or more adds no frame routine.
  static const ER kColourFrameE[5] = {&ZPACalcExecColourFrameClamp, &ZPACalcExecColourFrameLoop,
                                      &ZPACalcExecColourFrameReverse, &ZPACalcExecColourFrameMerge,
                                      &ZPACalcExecColourFrameRandom};
  static const PR kColourFrameP[5] = {&ZPACalcExecColourFrameClamp, &ZPACalcExecColourFrameLoop,
                                      &ZPACalcExecColourFrameReverse, &ZPACalcExecColourFrameMerge,
                                      &ZPACalcExecColourFrameRandom};
  static const ER kTexFrameE[5] = {&ZPACalcExecTexFrameClamp, &ZPACalcExecTexFrameLoop, &ZPACalcExecTexFrameReverse,
                                   &ZPACalcExecTexFrameMerge, &ZPACalcExecTexFrameRandom};
  static const PR kTexFrameP[5] = {&ZPACalcExecTexFrameClamp, &ZPACalcExecTexFrameLoop, &ZPACalcExecTexFrameReverse,
                                   &ZPACalcExecTexFrameMerge, &ZPACalcExecTexFrameRandom};
  static const PR kWaves[3] = {&ZPACalcExecAlphaWave, &ZPACalcExecAlphaWaveSum, &ZPACalcExecAlphaWaveProduct};
  const ZPAShapeBlock& s = *work.shape;
  const ZPAShapeAnimBlock* a = work.shapeAnim;
  const bool textured = !s.mUntextured;

  // With global colour the animation is worked out once per emitter update, and the particles copy
  // the result through ZPACalcExecCopyEmitterColours below. The frame routine goes in ahead of the
  // colour routines.
  if (s.globalColour() && (prmAnimated || envAnimated)) {
    if (s.mColourAnimMode < 5) append(emitterCalcList, emitterCalcCount, kColourFrameE[s.mColourAnimMode]);
    if (prmAnimated) append(emitterCalcList, emitterCalcCount, static_cast<ER>(&ZPACalcExecPrmColour));
    if (envAnimated) append(emitterCalcList, emitterCalcCount, static_cast<ER>(&ZPACalcExecEnvColour));
  }
  if (textured && s.mTexAnimOn && s.globalTexture() && s.mTexAnimMode < 5)
    append(emitterCalcList, emitterCalcCount, kTexFrameE[s.mTexAnimMode]);

  // The time routine must precede the scale routine it serves. Flags 0x03 give age time, X, Y.
  // Flags 0x0B give cycled time, X, age time, Y: X's cycled time must not carry over to Y, so the
  // age time is put back in between.
  if (a != nullptr && (a->mScaleFlags & 1) != 0) {
    const std::uint8_t f = a->mScaleFlags;
    if ((f & 8) != 0)
      append(particleCalcList, particleCalcCount,
             a->mScaleCycleReverseX != 0 ? static_cast<PR>(&ZPACalcExecScaleTimeReverseX) : &ZPACalcExecScaleTimeLoopX);
    else
      append(particleCalcList, particleCalcCount, static_cast<PR>(&ZPACalcExecScaleTimeAge));
    // Lines do not take the speed-based X scale and fall back to the plain one.
    append(particleCalcList, particleCalcCount,
           (f & 0x20) != 0 && s.mShapeType != 1 ? static_cast<PR>(&ZPACalcExecScaleXBySpeed) : &ZPACalcExecScaleX);
    // Points have a single size, taken from scaleX when drawn, so they need no Y scale. Other
    // shapes without bit 1 copy X and so scale evenly.
    if (s.mShapeType != 0) {
      if ((f & 2) != 0) {
        if ((f & 4) != 0)
          append(particleCalcList, particleCalcCount,
                 a->mScaleCycleReverseY != 0 ? static_cast<PR>(&ZPACalcExecScaleTimeReverseY) : &ZPACalcExecScaleTimeLoopY);
        else if ((f & 8) != 0)
          append(particleCalcList, particleCalcCount, static_cast<PR>(&ZPACalcExecScaleTimeAge));
        append(particleCalcList, particleCalcCount,
               (f & 0x10) != 0 ? static_cast<PR>(&ZPACalcExecScaleYBySpeed) : &ZPACalcExecScaleY);
      } else {
        append(particleCalcList, particleCalcCount, static_cast<PR>(&ZPACalcExecScaleCopyX));
      }
    }
  }
  if (s.globalColour()) {
    append(particleCalcList, particleCalcCount, static_cast<PR>(&ZPACalcExecCopyEmitterColours));
  } else if (prmAnimated || envAnimated) {
    if (s.mColourAnimMode < 5) append(particleCalcList, particleCalcCount, kColourFrameP[s.mColourAnimMode]);
    if (prmAnimated) append(particleCalcList, particleCalcCount, static_cast<PR>(&ZPACalcExecPrmColour));
    if (envAnimated) append(particleCalcList, particleCalcCount, static_cast<PR>(&ZPACalcExecEnvColour));
  }
  // Matches the stripe exception in the draw lists. The wave routine goes in after the base alpha,
  // and only for wave types 0 to 2, which keeps the index inside kWaves.
  if (alphaAnimated && !stripe) {
    append(particleCalcList, particleCalcCount, static_cast<PR>(&ZPACalcExecAlpha));
    if ((a->mAlphaFlags & 2) != 0 && a->mAlphaWaveType < 3)
      append(particleCalcList, particleCalcCount, kWaves[a->mAlphaWaveType]);
  }
  // Counterpart of the emitter version above: a texture animation runs either once per emitter or
  // once per particle, not both.
  if (textured && s.mTexAnimOn && !s.globalTexture() && s.mTexAnimMode < 5)
    append(particleCalcList, particleCalcCount, kTexFrameP[s.mTexAnimMode]);
  if (work.child != nullptr) {
    if (work.child->mChildAlphaFade != 0) append(childCalcList, childCalcCount, static_cast<PR>(&ZPACalcExecChildAlphaFade));
    if (work.child->mChildScaleDown != 0) append(childCalcList, childCalcCount, static_cast<PR>(&ZPACalcExecChildScaleDown));
  }
}

// ---- Frame work -----------------------------------------------------------------------------------------

void ZPAEmitterDraw::calcEmitter() {
  for (std::uint8_t i = 0; i < emitterCalcCount; ++i) emitterCalcList[i](work);
}

void ZPAEmitterDraw::calcParticle(ZPAParticle& particle) {
  ZPAParticleDrawData& d = particle.mDrawData;
  // The cast wraps the angle at 65536, so 65000 plus a speed of 1000 gives 464. It is advanced
  // before the list runs, so the routines see this frame's angle.
  d.angle = static_cast<std::uint16_t>(d.angle + d.angleSpeed);
  for (std::uint8_t i = 0; i < particleCalcCount; ++i) particleCalcList[i](work, particle);
}

void ZPAEmitterDraw::calcChild(ZPAParticle& child) {
  ZPAParticleDrawData& d = child.mDrawData;
  // Children turn in the same way but run their own list, which holds at most the alpha fade and
  // the scale-down.
  d.angle = static_cast<std::uint16_t>(d.angle + d.angleSpeed);
  for (std::uint8_t i = 0; i < childCalcCount; ++i) childCalcList[i](work, child);
}

// Takes a resource slot. The result is true even when the slot has no texture, because the default
// one is loaded instead.
bool ZPAEmitterDraw::loadTexture(std::uint32_t resourceSlot, std::uint32_t map) {
  loadBankTexture(work, ZPABankTexture(work, resourceSlot), map);
  return true;
}

// A result of -1 means that the effect is not in use. The second index below needs mode 2, and the
// sub texture depends on its own flag and not on the mode.
std::int16_t ZPAEmitterDraw::indTextureIndex() const {
  return work.indTex != nullptr && work.indTex->mIndTexMode != 0 ? work.indTex->mIndTexIndex : -1;
}

std::int16_t ZPAEmitterDraw::indSecondTextureIndex() const {
  return work.indTex != nullptr && work.indTex->mIndTexMode == 2 ? work.indTex->mIndTexSecondIndex : -1;
}

std::int16_t ZPAEmitterDraw::subTextureIndex() const {
  return work.indTex != nullptr && (work.indTex->mSubTexFlags & 1) != 0 ? work.indTex->mSubTexIndex : -1;
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void ZPAEmitterDraw::draw(const float (*viewMtx)[4]) {
  const ZPAShapeBlock& s = *work.shape;
  ZPAParticleEmitter& e = *work.emitter;
  // GX state is global and may hold anything from earlier drawing, so the format is set up from
  // scratch. A vertex is three position floats followed by two texture floats. It has no colour,
  // which comes from the TEV registers, hence zero colour channels.
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(0);
  // ZPASetupTev uses at most three stages, so clearing these three removes any indirect set-up
  // left by an earlier draw.
  for (std::uint32_t stage = 0; stage < 3; ++stage) GXClearTevIndirect(stage);
  GXSetCoplanarMode(false);
  GXConfigureColorChannel(kColor0A0, false, kSrcReg, kSrcReg, 0, kDiffuseNone, kAttenNone);
  GXConfigureColorChannel(kColor1A1, false, kSrcReg, kSrcReg, 0, kDiffuseNone, kAttenNone);
  GXSetBlendState(blendMode(s.mBlendMode), blendFactor(s.mBlendSrcFactor), blendFactor(s.mBlendDstFactor), logicOp(s.mLogicOp));

  ZPADrawContext& ctx = gDrawContext;
  // Must be set before any pass, since the colour routines scale by these values. The
  // environment's global alpha is fixed at 255 because that channel is not scaled.
  ctx.emitterPrm = e.mGlobalPrmColour;
  ctx.emitterEnv = {e.mGlobalEnvColour[0], e.mGlobalEnvColour[1], e.mGlobalEnvColour[2], 255};
  ctx.viewMtx = viewMtx;
  ZPASetupTev(ctx, s, work.indTex);
  for (std::uint8_t i = 0; i < setupCount; ++i) setupList[i](work);

  const bool childrenFirst = (s.mDrawFlags & 2) != 0;
  const bool children = work.child != nullptr;
  // Bit 0 of passFlags marks the depth pass. drawDepthPrepass sets it and it is cleared here, so
  // the colour passes below run without it.
  if (s.mDepthPrepass != 0) {
    drawDepthPrepass();
    work.passFlags &= static_cast<std::uint8_t>(~1);
  }
  if (children && childrenFirst) drawChildren();
  drawParticles();
  if (children && !childrenFirst) drawChildren();
  // Lets every pixel through again, so later drawing is not cut by this emitter's alpha test.
  // Other state stays as the last pass left it.
  GXSetAlphaTest(kAlways, 0, kAopAnd, kAlways, 0);
}

void ZPAEmitterDraw::drawDepthPrepass() {
  // Uses the same order of parents and children as the colour passes in draw().
  const bool childrenFirst = (work.shape->mDrawFlags & 2) != 0;
  const bool children = work.child != nullptr;
  work.passFlags |= 1;
  if (children && childrenFirst) drawChildrenDepth();
  drawParticlesDepth();
  if (children && !childrenFirst) drawChildrenDepth();
}

namespace {

void particlePass(ZPAEmitterDraw& d, bool depth) {
  ZPADrawWork& work = d.work;
  const ZPAShapeBlock& s = *work.shape;
  work.passFlags &= static_cast<std::uint8_t>(~2);
  // Has to come before setPointAndLine, which reads the base size computed here, and before the
  // lists, whose routines use the context.
  d.setupParticleContext();
  work.particleList = &work.emitter->mParticles;
  setPointAndLine(gDrawContext.baseSize[0]);
  setPassState(s, depth, work.emitter->mGlobalPrmColour.a);
  GXSetClipping((s.mDrawFlags & 4) != 0 ? kClipOn : kClipOff);
  for (std::uint8_t i = 0; i < d.particlePassCount; ++i) d.particlePassList[i](work);
  drawEach(work, *work.particleList, d.particleDrawList, d.particleDrawCount);
}

// Draws the children with the parents' blend, depth and alpha settings, and also follows the
// parents' untextured flag. Bit 1 of passFlags is set for this pass and cleared again by
// particlePass.
void childPass(ZPAEmitterDraw& d, bool depth) {
  ZPADrawWork& work = d.work;
  const ZPAShapeBlock& s = *work.shape;
  work.passFlags |= 2;
  d.setupChildContext();
  // Both passes set this pointer themselves, because each would otherwise find the list chosen by
  // the one before.
  work.particleList = &work.emitter->mChildren;
  // The parents' pass may have left an animated or projected generator in slot 0, and the child
  // list has no routine that sets one, so it is put back to identity here.
  texGenIdentity(0);
  if (s.mUntextured)
    GXUploadTexObj(&work.textureBank->mDefaultTexObj, 0);
  else
    loadBankTexture(work, ZPABankTexture(work, work.child->mChildTextureIndex), 0);
  setPassState(s, depth, work.emitter->mGlobalPrmColour.a);
  GXSetClipping((work.child->mChildDrawFlags & 2) != 0 ? kClipOn : kClipOff);
  for (std::uint8_t i = 0; i < d.childPassCount; ++i) d.childPassList[i](work);
  drawEach(work, *work.particleList, d.childDrawList, d.childDrawCount);
}

}  // namespace

void ZPAEmitterDraw::drawParticles() { particlePass(*this, false); }
void ZPAEmitterDraw::drawChildren() { childPass(*this, false); }
void ZPAEmitterDraw::drawParticlesDepth() { particlePass(*this, true); }
void ZPAEmitterDraw::drawChildrenDepth() { childPass(*this, true); }

// Builds a rotation about the view's X axis from the world Y axis as seen in view space, ignoring
// its sideways part. Quads thus keep facing the camera from side to side but tilt with the world's
// up direction.
void ZPAMakeYBillboardMatrix(const float (*v)[4]) {
  ZPADrawContext& ctx = gDrawContext;
  float a = v[1][1], b = v[2][1];
  const float q = a * a + b * b;
  // Both parts are near zero when the view turns world Y onto its own X axis; this avoids dividing
  // by zero. Otherwise they are normalised: 0.3 and 0.4 give q = 0.25, a length of 0.5, and then
  // 0.6 and 0.8.
  if (q <= kZPATiny) {
    a = b = 0.0f;
  } else {
    const float r = ZPASqrtPositive(q);
    a /= r;
    b /= r;
  }
  const float rows[3][4] = {{1, 0, 0, v[0][3]}, {0, a, -b, v[1][3]}, {0, b, a, v[2][3]}};
  std::memcpy(ctx.yBillboardMtx, rows, sizeof rows);
  identity(ctx.posMtx);
}

namespace {

// Types 2, 9 and 10 load an identity matrix, so their routines must supply vertices already in
// view space. The others supply world-space vertices and the view matrix transforms them. The
// result goes to slot 0, which draw() selected.
void setPositionMatrix(std::uint8_t shapeType) {
  ZPADrawContext& ctx = gDrawContext;
  if (shapeType == 10) ZPAMakeYBillboardMatrix(ctx.viewMtx);
  if (shapeType == 2 || shapeType == 9 || shapeType == 10)
    identity(ctx.posMtx);
  else
    std::memcpy(ctx.posMtx, ctx.viewMtx, sizeof(Mtx));
  GXUploadPosMatrix(ctx.posMtx, 0);
}

// Must run after the base size is computed and before it is used. A base size of 50 by 50 becomes
// 51 by 51 for a point and 51 by 20 for a line.
void sizeFactors(std::uint8_t shapeType) {
  ZPADrawContext& ctx = gDrawContext;
  if (shapeType == 0) {
    ctx.baseSize[0] *= 1.02f;
    ctx.baseSize[1] *= 1.02f;
  } else if (shapeType == 1) {
    ctx.baseSize[0] *= 1.02f;
    ctx.baseSize[1] *= 0.4f;
  }
}

void shapeRoutines(std::uint8_t shapeType, std::uint8_t directionType, std::uint8_t rotationType) {
  ZPADrawContext& ctx = gDrawContext;
  // Reset first because the context is shared, so a shape without a direction or rotation would
  // otherwise keep the last pass's routine. Codes above 4 also leave the pointer null.
  ctx.dirRoutine = nullptr;
  ctx.rotRoutine = nullptr;
  switch (shapeType) {
    case 3: case 4: case 5: case 6: case 9:
      if (directionType <= 4) ctx.dirRoutine = kZPADirRoutines[directionType];
      break;
    default: break;
  }
  switch (shapeType) {
    case 3: case 4: case 7: case 8:
      if (rotationType <= 4) ctx.rotRoutine = kZPARotRoutines[rotationType];
      break;
    default: break;
  }
}

}  // namespace

void ZPAEmitterDraw::setupParticleContext() {
  ZPADrawContext& ctx = gDrawContext;
  const ZPAShapeBlock& s = *work.shape;
  const ZPAParticleEmitter& e = *work.emitter;
  setPositionMatrix(s.mShapeType);
  // A file size of 2 with a global scale of 1 gives 2 * 25 = 50.
  ctx.baseSize[0] = s.mBaseSizeX * 25.0f * e.mGlobalParticleScale[0];
  ctx.baseSize[1] = s.mBaseSizeY * 25.0f * e.mGlobalParticleScale[1];
  sizeFactors(s.mShapeType);
  ctx.pivot[0] = ctx.pivot[1] = 0.0f;
  const ZPAShapeAnimBlock* a = work.shapeAnim;
  if (a != nullptr && (a->mScaleFlags & 1) != 0) {
    // The pivot codes 0, 1 and 2 shift by minus the base size, nothing and plus the base size: at
    // 50, that is -50, 0 and 50. Without scale animation the pivot stays at zero.
    ctx.pivot[0] = ctx.baseSize[0] * (static_cast<float>(a->mPivotX) - 1.0f);
    ctx.pivot[1] = ctx.baseSize[1] * (static_cast<float>(a->mPivotY) - 1.0f);
  }
  const float tex[4][2] = {{0, 0}, {s.mTexRepeatS, 0}, {s.mTexRepeatS, s.mTexRepeatT}, {0, s.mTexRepeatT}};
  std::memcpy(ctx.texCoords, tex, sizeof tex);
  // currentTexture holds a bank index, so the slot is translated through the map here. With
  // texture animation on it is left alone, so the value from the animation is not overwritten.
  if (!s.mUntextured && !s.mTexAnimOn)
    work.currentTexture = s.mTextureIndex < work.textureCount ? work.textureMap[s.mTextureIndex] : kZPANoTexture;
  shapeRoutines(s.mShapeType, s.mDirectionType, s.mRotationType);
}

void ZPAEmitterDraw::setupChildContext() {
  ZPADrawContext& ctx = gDrawContext;
  const ZPAShapeBlock& s = *work.shape;
  const ZPAChildBlock& c = *work.child;
  const ZPAParticleEmitter& e = *work.emitter;
  setPositionMatrix(c.mChildShapeType);
  // Bit 0 makes the children take the parents' base size in place of their own; the global
  // particle scale applies either way. Children have no pivot and show the texture once, without
  // repeats.
  const bool inherit = (c.mChildInheritFlags & 1) != 0;
  ctx.baseSize[0] = (inherit ? s.mBaseSizeX : c.mChildBaseSizeX) * 25.0f * e.mGlobalParticleScale[0];
  ctx.baseSize[1] = (inherit ? s.mBaseSizeY : c.mChildBaseSizeY) * 25.0f * e.mGlobalParticleScale[1];
  sizeFactors(c.mChildShapeType);
  ctx.pivot[0] = ctx.pivot[1] = 0.0f;
  const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::memcpy(ctx.texCoords, tex, sizeof tex);
  shapeRoutines(c.mChildShapeType, c.mChildDirectionType, c.mChildRotationType);
}

// Builds up to three stages and must number coordinates and maps as ZPADrawExecIndTextures loads
// them. Mode 1 with a sub texture gives 2 stages and 3 generators, with the sub texture on map 2.
// Mode 2 with one gives 3 stages and 4 generators, with it on map 3.
void ZPASetupTev(ZPADrawContext& ctx, const ZPAShapeBlock& shape, const ZPAIndTexBlock* indTex) {
  ctx.tevStageCount = 1;
  ctx.texGenCount = 1;
  ctx.indStageCount = 0;
  // Every stage writes its clamped result to the previous-stage register, which is how the next
  // stage picks it up and how the last one becomes the output.
  const auto combine = [](std::uint32_t stage) {
    GXSetTevColorCombine(stage, kTevAdd, kBiasZero, kScale1, true, kTevPrev);
    GXSetTevAlphaCombine(stage, kTevAdd, kBiasZero, kScale1, true, kTevPrev);
  };
  if (shape.mColourInputsSet) {
    const std::uint8_t* in = shape.mColourInputs;
    GXSetTevColorInputs(0, in[0], in[1], in[2], in[3]);
  }
  // Alpha is the texture's alpha times the alpha of register 0, so the primary colour's alpha
  // fades the whole particle.
  GXSetTevAlphaInputs(0, kAZero, kATex, kA0, kAZero);
  combine(0);
  GXSetTevStageSources(0, 0, 0, kColorNull);
  if (indTex != nullptr) {
    std::uint32_t nextStage = 1, nextCoord = 1;
    if (indTex->mIndTexMode == 1 || indTex->mIndTexMode == 2) {
      GXSetIndStageSources(0, 1, 1);
      GXSetIndCoordScale(0, kIts1, kIts1);
      GXSetIndirectMatrix(kItmStatic0, indTex->mMatrix, indTex->mIndTexScale);
      // Mode 1 bends the base texture itself in stage 0. Mode 2 leaves the base alone and adds
      // stage 1, where a second texture is bent.
      const std::uint32_t warped = indTex->mIndTexMode == 1 ? 0 : 1;
      if (warped == 1) {
        GXSetTevStageSources(1, 2, 2, kColorNull);
        // The result is texture colour times previous colour plus texture alpha: 0.5 * 0.8 + 0.1 =
        // 0.5. The alpha inputs pass the previous alpha through unchanged.
        GXSetTevColorInputs(1, kCZero, kTexC, kCPrev, kTexA);
        GXSetTevAlphaInputs(1, kAZero, kAZero, kAZero, kAPrev);
        combine(1);
      }
      GXSetTevIndirectStage(warped, 0, kItf8, kItbStu, indTex->mMatrixId, kItwOff, kItwOff, false, false, kItbaOff);
      ctx.indStageCount += 1;
      ctx.texGenCount += indTex->mIndTexMode == 1 ? 1 : 2;
      ctx.tevStageCount += indTex->mIndTexMode == 1 ? 0 : 1;
      nextStage = indTex->mIndTexMode == 1 ? 1 : 2;
      nextCoord = indTex->mIndTexMode == 1 ? 2 : 3;
    }
    if ((indTex->mSubTexFlags & 1) != 0) {
      GXSetTevStageSources(nextStage, nextCoord, nextCoord, kColorNull);
      // The sub texture multiplies both the colour and the alpha of whatever the stages before it
      // produced.
      GXSetTevColorInputs(nextStage, kCZero, kTexC, kCPrev, kCZero);
      GXSetTevAlphaInputs(nextStage, kAZero, kATex, kAPrev, kAZero);
      combine(nextStage);
      ctx.tevStageCount += 1;
      ctx.texGenCount += 1;
    }
  }
  GXSetTexGenCount(ctx.texGenCount);
  GXSetTevStageCount(ctx.tevStageCount);
  GXSetIndStageCount(ctx.indStageCount);
}

// ---- Set-up routines -------------------------------------------------------------------------------------

void ZPADrawExecIndTextures(ZPADrawWork& work) {
  const ZPAIndTexBlock& t = *work.indTex;
  // next follows the same numbering as nextCoord in ZPASetupTev: 1 without an indirect texture, 2
  // in mode 1 and 3 in mode 2. Change both together, or the sub texture stage will sample the
  // wrong unit.
  std::uint32_t next = 1;
  if (t.mIndTexMode == 2) {
    texGenIdentity(1);
    texGenIdentity(2);
    loadBankTexture(work, ZPABankTexture(work, t.mIndTexIndex), 1);
    loadBankTexture(work, ZPABankTexture(work, t.mIndTexSecondIndex), 2);
    next = 3;
  } else if (t.mIndTexMode == 1) {
    texGenIdentity(1);
    loadBankTexture(work, ZPABankTexture(work, t.mIndTexIndex), 1);
    next = 2;
  }
  if ((t.mSubTexFlags & 1) != 0) {
    texGenIdentity(next);
    loadBankTexture(work, ZPABankTexture(work, t.mSubTexIndex), next);
  }
}

void ZPADrawExecDefaultTexture(ZPADrawWork& work) { GXUploadTexObj(&work.textureBank->mDefaultTexObj, 0); }

// currentTexture is already a bank index, so the resource's texture map must not be applied again.
void ZPADrawExecTexture(ZPADrawWork& work) { loadBankTexture(work, work.textureBank->texture(work.currentTexture), 0); }

void ZPADrawExecTexture(ZPADrawWork& work, ZPAParticle& particle) {
  loadBankTexture(work, work.textureBank->texture(particle.mDrawData.texIndex), 0);
}

void ZPADrawExecEmitterPrm(ZPADrawWork& work) {
  const GXColor& g = gDrawContext.emitterPrm;
  const GXColor& c = work.prmColour;
  // scaled() adds one to the global channel so that 255 leaves a colour unchanged: (256 * 200) >>
  // 8 = 200. A global value of 127 halves it to 100, and 0 gives 0.
  GXSetTevRegColor(kTevReg0, rgba(scaled(c.r, g.r), scaled(c.g, g.g), scaled(c.b, g.b), scaled(c.a, g.a)));
}

void ZPADrawExecEmitterEnv(ZPADrawWork& work) {
  const GXColor& g = gDrawContext.emitterEnv;
  const GXColor& c = work.envColour;
  // The environment's alpha goes through unscaled, here and in the child and per-particle
  // versions.
  GXSetTevRegColor(kTevReg1, rgba(scaled(c.r, g.r), scaled(c.g, g.g), scaled(c.b, g.b), c.a));
}

void ZPADrawExecEmitterPrmEnv(ZPADrawWork& work) {
  ZPADrawExecEmitterPrm(work);
  ZPADrawExecEmitterEnv(work);
}

// Reads work.child without a test, which holds because init adds this routine only when a child
// block exists.
void ZPADrawExecChildColours(ZPADrawWork& work) {
  const GXColor& gp = gDrawContext.emitterPrm;
  const GXColor& ge = gDrawContext.emitterEnv;
  const GXColor& p = work.child->mChildPrmColour;
  const GXColor& e = work.child->mChildEnvColour;
  GXSetTevRegColor(kTevReg0, rgba(scaled(p.r, gp.r), scaled(p.g, gp.g), scaled(p.b, gp.b), scaled(p.a, gp.a)));
  GXSetTevRegColor(kTevReg1, rgba(scaled(e.r, ge.r), scaled(e.g, ge.g), scaled(e.b, ge.b), e.a));
}

namespace {

// The animated alpha is applied after the global scaling: alpha 200 with global 127 gives 100, and
// a factor of 0.5 then gives 50. The product must stay within a byte.
void primaryWithAlpha(const GXColor& c, float alpha) {
  const GXColor& g = gDrawContext.emitterPrm;
  const auto a = static_cast<std::uint8_t>(ZPATrunc(static_cast<float>(scaled(c.a, g.a)) * alpha));
  GXSetTevRegColor(kTevReg0, rgba(scaled(c.r, g.r), scaled(c.g, g.g), scaled(c.b, g.b), a));
}

}  // namespace

void ZPADrawExecParticlePrm(ZPADrawWork&, ZPAParticle& p) { primaryWithAlpha(p.mDrawData.prmColour, p.mDrawData.alpha); }

// The base colour is the emitter's and only the alpha is the particle's own, so this also serves
// global colour combined with alpha animation.
void ZPADrawExecParticleAlpha(ZPADrawWork& work, ZPAParticle& p) { primaryWithAlpha(work.prmColour, p.mDrawData.alpha); }

void ZPADrawExecParticleEnv(ZPADrawWork&, ZPAParticle& p) {
  const GXColor& g = gDrawContext.emitterEnv;
  const GXColor& c = p.mDrawData.envColour;
  GXSetTevRegColor(kTevReg1, rgba(scaled(c.r, g.r), scaled(c.g, g.g), scaled(c.b, g.b), c.a));
}

// Children use this as well when they fade or inherit, so a child's own draw data must hold both
// colours and the alpha by then.
void ZPADrawExecParticlePrmEnv(ZPADrawWork& work, ZPAParticle& p) {
  ZPADrawExecParticlePrm(work, p);
  ZPADrawExecParticleEnv(work, p);
}

void ZPADrawExecParticleAlphaEnv(ZPADrawWork& work, ZPAParticle& p) {
  ZPADrawExecParticleAlpha(work, p);
  ZPADrawExecParticleEnv(work, p);
}

// Sits in both pass lists, so with children and a depth prepass it runs four times per draw. Bits
// 0 and 1 of work.passFlags tell the depth pass and the child pass apart.
void ZPADrawExecCallback(ZPADrawWork& work) { work.emitter->callAtDraw(); }

void ZPADrawExecCallback(ZPADrawWork& work, ZPAParticle& particle) { particle.callAtDraw(work.emitter); }

void ZPADrawExecPointSize(ZPADrawWork&, ZPAParticle& p) {
  // Replaces the size set for the pass: a base of 51 at scale 0.5 gives 25.5, stored as 25. GX
  // keeps the value until it is set again, so it has to be loaded before the particle's shape
  // routine.
  GXSetPointDiameter(static_cast<std::uint8_t>(ZPATrunc(gDrawContext.baseSize[0] * p.mDrawData.scaleX)), kTexOffsetOne);
}

void ZPADrawExecLineWidth(ZPADrawWork&, ZPAParticle& p) {
  GXSetLineThickness(static_cast<std::uint8_t>(ZPATrunc(gDrawContext.baseSize[0] * p.mDrawData.scaleX)), kTexOffsetOne);
}
