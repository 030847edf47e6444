// The draw object without a GPU: which routines an emitter's resource selects, the animation
// routines' modes as tables, the order of the passes, curves and rotation helpers.
#include <cmath>
#include <map>

#include "Zparticle/ZPAMath.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"

namespace {

using namespace zpa_test;
using Names = std::vector<std::string>;

// Routine names by address, both interfaces.
const std::map<const void*, std::string>& routineNames() {
  using ER = ZPAEmitterRoutine;
  using PR = ZPAParticleRoutine;
  // Built on the first call and kept for the whole run, since namesOf looks it up twice for each
  // routine.
  static const std::map<const void*, std::string> names = [] {
    std::map<const void*, std::string> m;
    // Several routines exist under one name in an emitter and a particle form. The parameter type
    // of e or p picks the overload whose address is taken, and p adds "/p" so that the two forms
    // stay apart in the expected lists.
    const auto e = [&](ER r, const char* n) { m[reinterpret_cast<const void*>(r)] = n; };
    const auto p = [&](PR r, const char* n) { m[reinterpret_cast<const void*>(r)] = std::string(n) + "/p"; };
    e(&ZPADrawExecIndTextures, "IndTextures");
    e(&ZPADrawExecDefaultTexture, "DefaultTexture");
    e(&ZPADrawExecTexture, "Texture");
    e(&ZPADrawExecEmitterPrmEnv, "EmitterPrmEnv");
    e(&ZPADrawExecEmitterPrm, "EmitterPrm");
    e(&ZPADrawExecEmitterEnv, "EmitterEnv");
    e(&ZPADrawExecChildColours, "ChildColours");
    e(&ZPADrawExecCallback, "Callback");
    e(&ZPADrawExecIdentityTexGen, "IdentityTexGen");
    e(&ZPADrawExecTexMtxTexGen, "TexMtxTexGen");
    e(&ZPADrawExecProjTexture, "ProjTexture");
    e(&ZPADrawExecProjTextureAnim, "ProjTextureAnim");
    e(&ZPADrawExecTexSrt, "TexSrt");
    e(&ZPADrawExecStripe, "Stripe");
    e(&ZPADrawExecStripeCross, "StripeCross");
    e(&ZPACalcExecColourFrameClamp, "ColourFrameClamp");
    e(&ZPACalcExecColourFrameLoop, "ColourFrameLoop");
    e(&ZPACalcExecPrmColour, "PrmColour");
    e(&ZPACalcExecEnvColour, "EnvColour");
    e(&ZPACalcExecTexFrameLoop, "TexFrameLoop");
    e(&ZPACalcExecTexFrameMerge, "TexFrameMerge");
    p(&ZPADrawExecTexture, "Texture");
    p(&ZPADrawExecParticlePrm, "ParticlePrm");
    p(&ZPADrawExecParticleAlpha, "ParticleAlpha");
    p(&ZPADrawExecParticleEnv, "ParticleEnv");
    p(&ZPADrawExecParticlePrmEnv, "ParticlePrmEnv");
    p(&ZPADrawExecParticleAlphaEnv, "ParticleAlphaEnv");
    p(&ZPADrawExecCallback, "Callback");
    p(&ZPADrawExecPointSize, "PointSize");
    p(&ZPADrawExecLineWidth, "LineWidth");
    p(&ZPADrawExecTexSrt, "TexSrt");
    p(&ZPADrawExecPoint, "Point");
    p(&ZPADrawExecLine, "Line");
    p(&ZPADrawExecBillboard, "Billboard");
    p(&ZPADrawExecRotBillboard, "RotBillboard");
    p(&ZPADrawExecDirection, "Direction");
    p(&ZPADrawExecRotation, "Rotation");
    p(&ZPADrawExecYBillboard, "YBillboard");
    p(&ZPADrawExecDirBillboard, "DirBillboard");
    p(&ZPACalcExecColourFrameClamp, "ColourFrameClamp");
    p(&ZPACalcExecColourFrameReverse, "ColourFrameReverse");
    p(&ZPACalcExecPrmColour, "PrmColour");
    p(&ZPACalcExecEnvColour, "EnvColour");
    p(&ZPACalcExecCopyEmitterColours, "CopyEmitterColours");
    p(&ZPACalcExecAlpha, "Alpha");
    p(&ZPACalcExecAlphaWaveSum, "AlphaWaveSum");
    p(&ZPACalcExecScaleTimeAge, "ScaleTimeAge");
    p(&ZPACalcExecScaleTimeLoopX, "ScaleTimeLoopX");
    p(&ZPACalcExecScaleTimeReverseY, "ScaleTimeReverseY");
    p(&ZPACalcExecScaleX, "ScaleX");
    p(&ZPACalcExecScaleXBySpeed, "ScaleXBySpeed");
    p(&ZPACalcExecScaleY, "ScaleY");
    p(&ZPACalcExecScaleCopyX, "ScaleCopyX");
    p(&ZPACalcExecTexFrameLoop, "TexFrameLoop");
    p(&ZPACalcExecChildAlphaFade, "ChildAlphaFade");
    p(&ZPACalcExecChildScaleDown, "ChildScaleDown");
    return m;
  }();
  return names;
}

template <class R>
Names namesOf(const R* list, std::uint8_t count) {
  Names out;
  for (std::uint8_t i = 0; i < count; ++i) {
    const auto it = routineNames().find(reinterpret_cast<const void*>(list[i]));
    // A routine missing from the table shows up as "?" in the failed comparison, so a routine that
    // a new case selects must also be entered in routineNames.
    out.push_back(it != routineNames().end() ? it->second : "?");
  }
  return out;
}

class DrawTest : public ParticleTest {};

fx::ParticleFile withPrmKeys(fx::ParticleFile f) {
  f.shape->prmFlags = 3;
  // Colour frames run from 0 to this number inclusive, so the second key, at 4, sits on the last
  // frame.
  f.shape->colourAnimFrames = 4;
  f.shape->prmKeys = {{0, {0, 0, 0, 255}}, {4, {255, 255, 255, 255}}};
  return f;
}

TEST_F(DrawTest, RoutinesChosenFromTheResource) {
  // The four lists are compared entry by entry, so their order is part of what is tested. The pass
  // list holds what is set up for the particles as a group, the draw list what is done for one
  // particle, and the two calc lists the animation at each of those levels.
  struct Case {
    const char* what;
    fx::ParticleFile file;
    Names particlePass, particleDraw, emitterCalc, particleCalc;
  };
  std::vector<Case> cases;
  {
    // With nothing animated, both colours and the default texture are settled in the pass, and a
    // particle is left with its callback and its shape.
    cases.push_back({"plain billboard", {}, {"IdentityTexGen", "EmitterPrmEnv", "DefaultTexture", "Callback"},
                     {"Callback/p", "Billboard/p"}, {}, {}});
  }
  {
    // An animated primary colour moves from the pass to the particle: EmitterPrmEnv shrinks to
    // EmitterEnv and ParticlePrm/p appears. The frame routine stands before the colour routine
    // because it leaves the frame number in the shared draw context.
    Case c{"animated primary colour", withPrmKeys({}), {"IdentityTexGen", "EmitterEnv", "DefaultTexture", "Callback"},
           {"ParticlePrm/p", "Callback/p", "Billboard/p"}, {}, {"ColourFrameClamp/p", "PrmColour/p"}};
    cases.push_back(c);
  }
  {
    fx::ParticleFile f = withPrmKeys({});
    // This value makes the animation emitter-wide: the frame and the colour are worked out once in
    // the emitter's calc list, and a particle merely copies the result. The pass can then load
    // both colours again, unlike in the case before.
    f.shape->colourRandomByte = 2;
    f.shape->colourAnimMode = 1;
    cases.push_back({"emitter-wide colour animation", f, {"IdentityTexGen", "EmitterPrmEnv", "DefaultTexture", "Callback"},
                     {"Callback/p", "Billboard/p"}, {"ColourFrameLoop", "PrmColour"}, {"CopyEmitterColours/p"}});
  }
  {
    fx::ParticleFile f;
    // A stripe is one shape through all the particles, so its routine closes the pass list, after
    // the callback, and the particle's own draw list has no shape.
    f.shape->shapeType = 5;
    cases.push_back({"stripe", f, {"IdentityTexGen", "EmitterPrmEnv", "DefaultTexture", "Callback", "Stripe"},
                     {"Callback/p"}, {}, {"CopyEmitterColours/p"}});
  }
  {
    fx::ParticleFile f;
    f.shape->shapeType = 0;
    f.shapeAnim = fx::ShapeAnimSpec{};
    // A point has one diameter, which is why the y scale routine is absent from the calc list
    // although scaling is on. PointSize/p must come before Point/p, as it sets the size the point
    // is drawn with.
    f.shapeAnim->scaleFlags = 1 | 2;
    cases.push_back({"point with scale animation: x only", f,
                     {"IdentityTexGen", "EmitterPrmEnv", "DefaultTexture", "Callback"},
                     {"PointSize/p", "Callback/p", "Point/p"}, {}, {"ScaleTimeAge/p", "ScaleX/p"}});
  }
  {
    fx::ParticleFile f;
    f.shape->textured = true;
    f.shape->texAnim = true;
    // Mode 1 selects the looping step routine. Since particles can be on different steps, the
    // texture is loaded in the particle's draw list, and the pass has neither Texture nor
    // DefaultTexture. The texture matrix likewise adds TexSrt/p for the particle and changes the
    // pass to TexMtxTexGen.
    f.shape->texAnimMode = 1;
    f.shape->texAnimTable = {0};
    f.shape->texSrtAnim = 1;
    f.textures = {fx::rgba_texture("t", 4, 4, std::vector<fx::Rgba>(16))};
    cases.push_back({"per-particle texture steps and texture matrix", f, {"TexMtxTexGen", "EmitterPrmEnv", "Callback"},
                     {"Texture/p", "TexSrt/p", "Callback/p", "Billboard/p"}, {}, {"TexFrameLoop/p"}});
  }
  {
    fx::ParticleFile f;
    f.shape->textured = true;
    f.shape->texAnim = true;
    // As with colours, this value makes the steps emitter-wide, so Texture moves back into the
    // pass and TexFrameMerge (mode 3) into the emitter's calc list.
    f.shape->textureRandomByte = 2;
    f.shape->texAnimMode = 3;
    f.shape->texAnimTable = {0};
    // Projection takes over the texture matrix: with texSrtAnim also set, the pass gets
    // ProjTextureAnim in place of TexMtxTexGen, and no TexSrt/p is left in the particle's draw
    // list.
    f.shape->projectTexture = 1;
    f.shape->texSrtAnim = 1;
    f.textures = {fx::rgba_texture("t", 4, 4, std::vector<fx::Rgba>(16))};
    cases.push_back({"emitter-wide texture, projected and animated", f,
                     {"ProjTextureAnim", "EmitterPrmEnv", "Texture", "Callback"}, {"Callback/p", "Billboard/p"},
                     {"TexFrameMerge"}, {}});
  }
  {
    fx::ParticleFile f;
    f.shapeAnim = fx::ShapeAnimSpec{};
    f.shapeAnim->alphaFlags = 1 | 2;
    // Type 1 selects the sum of two waves. Alpha/p has to run before AlphaWaveSum/p, because the
    // wave multiplies the alpha already stored in the particle.
    f.shapeAnim->alphaWaveType = 1;
    f.shapeAnim->rotateOn = 1;
    // Both axes share the one scaleTime in the draw context. The list must therefore go time of x,
    // scale of x, time of y, scale of y: with the two time routines side by side, x would be
    // scaled by y's time.
    f.shapeAnim->scaleFlags = 1 | 2 | 4 | 8 | 0x20;
    f.shapeAnim->scaleCycleReverseY = 1;
    f.shapeAnim->scaleCycleX = 4;
    f.shapeAnim->scaleCycleY = 4;
    cases.push_back({"alpha wave, rotation and cycled scale", f,
                     {"IdentityTexGen", "EmitterEnv", "DefaultTexture", "Callback"},
                     {"ParticleAlpha/p", "Callback/p", "RotBillboard/p"}, {},
                     {"ScaleTimeLoopX/p", "ScaleXBySpeed/p", "ScaleTimeReverseY/p", "ScaleY/p", "Alpha/p", "AlphaWaveSum/p"}});
  }
  {
    fx::ParticleFile f;
    f.shape->shapeType = 9;
    // The mirror of the animated primary colour: the environment colour goes to the particle, and
    // the pass keeps EmitterPrm for the primary one.
    f.shape->envFlags = 3;
    f.shape->colourAnimFrames = 2;
    f.shape->envKeys = {{0, {1, 2, 3, 4}}};
    // An indirect texture leaves the four lists as they are and shows in the setup count checked
    // below, which is 1 for this case and 0 for the others.
    f.indTex = fx::IndTexSpec{};
    cases.push_back({"animated environment colour only", f, {"IdentityTexGen", "EmitterPrm", "DefaultTexture", "Callback"},
                     {"ParticleEnv/p", "Callback/p", "DirBillboard/p"}, {}, {"ColourFrameClamp/p", "EnvColour/p"}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The system goes before the bank, the order each loop in this file keeps: emitters work on
    // the bank's resources, as swapTexture shows by changing its textures.
    mSystem.reset();
    mBank.reset();
    ZPAParticleEmitter* e = emitter(c.file);
    ASSERT_NE(e, nullptr);
    const ZPAEmitterDraw& d = e->mDraw;
    EXPECT_EQ(namesOf(d.particlePassList, d.particlePassCount), c.particlePass);
    EXPECT_EQ(namesOf(d.particleDrawList, d.particleDrawCount), c.particleDraw);
    EXPECT_EQ(namesOf(d.emitterCalcList, d.emitterCalcCount), c.emitterCalc);
    EXPECT_EQ(namesOf(d.particleCalcList, d.particleCalcCount), c.particleCalc);
    EXPECT_EQ(d.setupCount, c.file.indTex ? 1 : 0);
  }
}

TEST_F(DrawTest, ChildRoutines) {
  // Children get a pass, draw and calc list of their own beside the parents' lists. ChildColours
  // in the pass serves when all children share their colours. As soon as they fade or inherit a
  // colour, the colours differ from child to child, so ChildColours goes and ParticlePrmEnv/p is
  // put at the head of the child's draw list.
  const struct {
    const char* what;
    std::uint8_t drawFlags, alphaFade, scaleDown, inheritFlags, shapeType, rotate;
    Names particleDraw, childPass, childDraw, childCalc;
  } cases[] = {
      {"children only: parents get no shape", 0, 0, 0, 0, 2, 0, {"Callback/p"}, {"ChildColours", "Callback"},
       {"Callback/p", "Billboard/p"}, {}},
      {"fading, shrinking points", 1, 1, 1, 0, 0, 0, {"Callback/p", "Billboard/p"}, {"Callback"},
       {"ParticlePrmEnv/p", "PointSize/p", "Callback/p", "Point/p"}, {"ChildAlphaFade/p", "ChildScaleDown/p"}},
      {"inherited colour, rotating", 1, 0, 0, 4, 2, 1, {"Callback/p", "Billboard/p"}, {"Callback"},
       {"ParticlePrmEnv/p", "Callback/p", "RotBillboard/p"}, {}},
      {"a stripe of children", 1, 0, 0, 0, 5, 0, {"Callback/p", "Billboard/p"}, {"ChildColours", "Callback", "Stripe"},
       {"Callback/p"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mSystem.reset();
    mBank.reset();
    fx::ParticleFile f;
    f.child = fx::ChildSpec{};
    // Bit 0 keeps the parents visible. With it clear, a parent's draw list is down to its
    // callback, which still runs.
    f.child->drawFlags = c.drawFlags;
    f.child->alphaFade = c.alphaFade;
    f.child->scaleDown = c.scaleDown;
    f.child->inheritFlags = c.inheritFlags;
    f.child->shapeType = c.shapeType;
    f.child->rotate = c.rotate;
    ZPAParticleEmitter* e = emitter(f);
    ASSERT_NE(e, nullptr);
    const ZPAEmitterDraw& d = e->mDraw;
    EXPECT_EQ(namesOf(d.particleDrawList, d.particleDrawCount), c.particleDraw);
    EXPECT_EQ(namesOf(d.childPassList, d.childPassCount), c.childPass);
    EXPECT_EQ(namesOf(d.childDrawList, d.childDrawCount), c.childDraw);
    EXPECT_EQ(namesOf(d.childCalcList, d.childCalcCount), c.childCalc);
  }
}

// ---- Animation modes ----------------------------------------------------------------------------------

class AnimTest : public ParticleTest {
protected:
  // These tests call the routines directly on blocks filled in by hand, without a resource file.
  // mWork points at the fixture's own members, so a change a test makes to mShape, mAnim or mSteps
  // is seen by the next call.
  void SetUp() override {
    ParticleTest::SetUp();
    mShape.mColourAnimFrames = 10;
    mShape.mTexAnimLength = 4;
    mShape.mTexAnimTable = mSteps;
    mWork.shape = &mShape;
    mWork.shapeAnim = &mAnim;
    mWork.emitter = &mEmitter;
    mWork.textureMap = mMap;
    mWork.textureCount = 4;
  }
  std::uint8_t mSteps[4] = {0, 1, 2, 3};
  // A texture is found in two steps: the animation table gives a slot, and this map turns the slot
  // into the bank's index. The values start at 10 so that a slot passed on unmapped would be
  // noticed.
  std::uint16_t mMap[4] = {10, 11, 12, 13};
  ZPAShapeBlock mShape;
  ZPAShapeAnimBlock mAnim;
  ZPAParticleEmitter mEmitter;
  ZPADrawWork mWork = {};
  ZPAParticle mParticle;
};

TEST_F(AnimTest, ColourFrameModes) {
  using R = void (*)(ZPADrawWork&, ZPAParticle&);
  // With 10 animation frames the table has 11 entries, 0 to 10. Looping takes age + offset modulo
  // 11: 4 + 7 gives 0, and -3 wraps to 8. Reverse has a period of 20, so 4 + 7 = 11 reads 20 - 11
  // = 9. Random uses the offset alone, 25 modulo 11 = 3, whatever the age.
  const struct {
    const char* what;
    R routine;
    bool random;
    std::int32_t offset;
    std::vector<int> ages, frames;
  } cases[] = {
      {"clamp holds the last from 10", &ZPACalcExecColourFrameClamp, false, 0, {0, 5, 10, 11, 40}, {0, 5, 10, 10, 10}},
      {"loop repeats every 11", &ZPACalcExecColourFrameLoop, false, 0, {0, 10, 11, 23}, {0, 10, 0, 1}},
      {"reverse: 0..10, 9..1, then 0", &ZPACalcExecColourFrameReverse, false, 0,
       {0, 9, 10, 11, 19, 20, 21}, {0, 9, 10, 9, 1, 0, 1}},
      {"random offset off: loop starts at 0", &ZPACalcExecColourFrameLoop, false, 7, {0}, {0}},
      {"random offset on: loop starts there", &ZPACalcExecColourFrameLoop, true, 7, {0, 4}, {7, 0}},
      {"random offset on: reverse starts there", &ZPACalcExecColourFrameReverse, true, 7, {4}, {9}},
      {"a negative offset stays inside the table", &ZPACalcExecColourFrameLoop, true, -3, {0}, {8}},
      {"random keeps one frame", &ZPACalcExecColourFrameRandom, true, 25, {0, 9}, {3, 3}},
      {"random off is frame 0", &ZPACalcExecColourFrameRandom, false, 25, {5}, {0}},
  };
  for (const auto& c : cases) {
    // The offset is set in each row but counts only when this flag is on, which the rows with
    // offset 7 or 25 and random off check.
    mShape.mColourAnimRandom = c.random;
    mParticle.mDrawData.animOffset = c.offset;
    for (std::size_t i = 0; i < c.ages.size(); ++i) {
      mParticle.mAge = static_cast<float>(c.ages[i]);
      c.routine(mWork, mParticle);
      // The routine returns nothing: its result is in the draw context, shared by all particles
      // and overwritten by the next frame routine. It has to be read before another one runs.
      EXPECT_EQ(ZPADrawCtx().colourFrame, c.frames[i]) << c.what << " at age " << c.ages[i];
    }
  }
  // Merge spreads the table over the life: (N + 1) x age ratio.
  mShape.mColourAnimRandom = false;
  mParticle.mAgeRatio = 0.5f;
  // 11 x 0.5 = 5.5, cut down to frame 5.
  ZPACalcExecColourFrameMerge(mWork, mParticle);
  EXPECT_EQ(ZPADrawCtx().colourFrame, 5);
  // Emitter forms run on the tick.
  mEmitter.mTick = 13.5f;
  // The tick is cut to 13 first: looping gives 13 - 11 = 2 and reverse gives 20 - 13 = 7. The
  // emitter form of merge has no particle's age ratio to go by and gives frame 0.
  ZPACalcExecColourFrameLoop(mWork);
  EXPECT_EQ(ZPADrawCtx().colourFrame, 2);
  ZPACalcExecColourFrameReverse(mWork);
  EXPECT_EQ(ZPADrawCtx().colourFrame, 7);
  ZPACalcExecColourFrameMerge(mWork);
  EXPECT_EQ(ZPADrawCtx().colourFrame, 0);
}

TEST_F(AnimTest, TextureStepModes) {
  using R = void (*)(ZPADrawWork&, ZPAParticle&);
  // Here the length counts the steps themselves, unlike the colour frames: length 4 loops every 4
  // ages, so age 9 is step 1 and texture 11. Reverse has a period of 6, as the two end steps are
  // shown once per round.
  const struct {
    const char* what;
    R routine;
    std::vector<int> ages;
    std::vector<std::uint16_t> textures;
  } cases[] = {
      {"clamp", &ZPACalcExecTexFrameClamp, {0, 3, 9}, {10, 13, 13}},
      {"loop", &ZPACalcExecTexFrameLoop, {0, 3, 4, 9}, {10, 13, 10, 11}},
      {"reverse: 0 1 2 3 2 1 0 1", &ZPACalcExecTexFrameReverse, {0, 1, 2, 3, 4, 5, 6, 7}, {10, 11, 12, 13, 12, 11, 10, 11}},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < c.ages.size(); ++i) {
      mParticle.mAge = static_cast<float>(c.ages[i]);
      c.routine(mWork, mParticle);
      EXPECT_EQ(mParticle.mDrawData.texIndex, c.textures[i]) << c.what << " at age " << c.ages[i];
    }
  }
  // Emitter-wide merge and random show the fixed texture.
  mShape.mTextureIndex = 2;
  // The fixed index is a slot as well and passes through the map: slot 2 is texture 12. Emitter
  // forms write to the work block, not to a particle.
  ZPACalcExecTexFrameMerge(mWork);
  EXPECT_EQ(mWork.currentTexture, 12);
  ZPACalcExecTexFrameRandom(mWork);
  EXPECT_EQ(mWork.currentTexture, 12);
  // A step naming a slot the resource does not have shows no texture (drawn with the default).
  mSteps[1] = 9;
  // Age 1 selects the step just changed. Slot 9 is checked against the texture count of 4, as the
  // map must not be read past its end.
  mParticle.mAge = 1;
  ZPACalcExecTexFrameClamp(mWork, mParticle);
  EXPECT_EQ(mParticle.mDrawData.texIndex, kZPANoTexture);
}

TEST_F(AnimTest, AlphaRisesHoldsAndFalls) {
  mAnim.mAlphaInTiming = 0.25f;
  mAnim.mAlphaInValue = 0.0f;
  mAnim.mAlphaBaseValue = 1.0f;
  mAnim.mAlphaOutTiming = 0.5f;
  mAnim.mAlphaOutValue = 0.5f;
  // The routine takes both slopes ready-made from the block, so a test that changes a timing or a
  // value must change the rate with it. At 0.125 alpha is 0 + 4 x 0.125 = 0.5, and at 0.75 it is 1
  // - 1 x (0.75 - 0.5) = 0.75.
  mAnim.mAlphaIncreaseRate = 4.0f;   // (1 - 0) / 0.25
  mAnim.mAlphaDecreaseRate = -1.0f;  // (0.5 - 1) / (1 - 0.5)
  const std::pair<float, float> cases[] = {{0, 0}, {0.125f, 0.5f}, {0.25f, 1}, {0.5f, 1}, {0.75f, 0.75f}, {1, 0.5f}};
  for (const auto& [t, alpha] : cases) {
    mParticle.mAgeRatio = t;
    ZPACalcExecAlpha(mWork, mParticle);
    EXPECT_FLOAT_EQ(mParticle.mDrawData.alpha, alpha) << "at " << t;
  }
  mAnim.mAlphaInTiming = 0;
  mParticle.mAgeRatio = 0;
  ZPACalcExecAlpha(mWork, mParticle);
  EXPECT_FLOAT_EQ(mParticle.mDrawData.alpha, 1.0f) << "no rise: starts at the base value";
}

TEST_F(AnimTest, AlphaWavesFollowTheSineAndNeverGoNegative) {
  using R = void (*)(ZPADrawWork&, ZPAParticle&);
  mAnim.mAlphaWaveFreq0 = 0.5f;   // angle (1 - 0.5) x age x 16384: a quarter turn every 2 frames
  mAnim.mAlphaWaveFreq1 = 0.75f;  // an eighth turn every 2 frames
  // A factor of 1 keeps the particle's own variation out of the expected numbers.
  mParticle.mDrawData.auxFactor = 1;
  const float s0 = 1.0f;                   // age 2: quarter turn
  const float s1 = std::sqrt(0.5f);        // age 2: eighth turn
  const struct {
    const char* what;
    R routine;
    float amplitude;
    float factor;
  } cases[] = {
      {"single", &ZPACalcExecAlphaWave, 0.5f, (s0 - 1) * 0.25f + 1},
      {"sum", &ZPACalcExecAlphaWaveSum, 0.5f, ((s0 + s1 - 2) * 0.25f + 2) * 0.5f},
      {"product", &ZPACalcExecAlphaWaveProduct, 0.5f, (0.25f * (s0 - 1) + 1) * (0.25f * (s1 - 1) + 1)},
  };
  for (const auto& c : cases) {
    mAnim.mAlphaWaveAmplitude = c.amplitude;
    mParticle.mAge = 2;
    // The wave multiplies this value in place, so it is set anew before each call; otherwise the
    // second call would start from the first one's result. At age 2 the factors are 1 for the
    // single wave, about 0.963 for the sum and about 0.927 for the product.
    mParticle.mDrawData.alpha = 0.8f;
    c.routine(mWork, mParticle);
    EXPECT_NEAR(mParticle.mDrawData.alpha, 0.8f * c.factor, 1e-3f) << c.what;
    // At age 6 the first wave is at three quarters of a turn (sine -1): amplitude 4 would make the
    // factor -3.
    mAnim.mAlphaWaveAmplitude = 4;
    mParticle.mAge = 6;
    mParticle.mDrawData.alpha = 0.8f;
    c.routine(mWork, mParticle);
    EXPECT_GE(mParticle.mDrawData.alpha, 0.0f) << c.what;
  }
}

TEST_F(AnimTest, ScaleTimesAndScales) {
  mAnim.mScaleCycleX = 4;
  mAnim.mScaleCycleY = 4;
  // Cycle times are age modulo 4, over 4: age 6 leaves 2 and gives 0.5. Reverse goes up for 4
  // frames and down for 4, so age 1 is still rising at 0.25 while age 5 reads (8 - 5) / 4 = 0.75.
  const struct {
    const char* what;
    void (*routine)(ZPADrawWork&, ZPAParticle&);
    float age, ageRatio, time;
  } times[] = {
      {"age ratio", &ZPACalcExecScaleTimeAge, 3, 0.3f, 0.3f},
      {"loop", &ZPACalcExecScaleTimeLoopX, 6, 0, 0.5f},
      {"reverse, rising", &ZPACalcExecScaleTimeReverseY, 1, 0, 0.25f},
      {"reverse, falling", &ZPACalcExecScaleTimeReverseX, 5, 0, 0.75f},
  };
  for (const auto& t : times) {
    mParticle.mAge = t.age;
    mParticle.mAgeRatio = t.ageRatio;
    t.routine(mWork, mParticle);
    EXPECT_FLOAT_EQ(ZPADrawCtx().scaleTime, t.time) << t.what;
  }
  // Grows from 0.5 to 1 by 0.25, holds, shrinks to 3 (times the base 2) from 0.75.
  mAnim.mScaleInTiming = 0.25f;
  mAnim.mScaleInValueX = 0.5f;
  // Rates are given ready-made here too: (1 - 0.5) / 0.25 = 2 going up and (3 - 1) / 0.25 = 8
  // after the out timing. At 0.125 the scale is (0.5 + 2 x 0.125) x 2 = 1.5, and at 1 it is (1 + 8
  // x 0.25) x 2 = 6.
  mAnim.mScaleIncreaseRateX = 2.0f;
  mAnim.mScaleOutTiming = 0.75f;
  mAnim.mScaleDecreaseRateX = 8.0f;
  mParticle.mDrawData.baseScale = 2;
  const std::pair<float, float> scales[] = {{0, 1}, {0.125f, 1.5f}, {0.5f, 2}, {1, 6}};
  for (const auto& [t, s] : scales) {
    // Stands in for the time routine that precedes a scale routine in a real calc list.
    ZPADrawCtx().scaleTime = t;
    ZPACalcExecScaleX(mWork, mParticle);
    EXPECT_FLOAT_EQ(mParticle.mDrawData.scaleX, s) << "at " << t;
  }
  // Relies on the loop's last row, which left scaleX at 6 and scaleTime at 1; the speed checks
  // below build on the same time.
  ZPACalcExecScaleCopyX(mWork, mParticle);
  EXPECT_EQ(mParticle.mDrawData.scaleY, 6.0f);
  mParticle.mMovement = {0, 0, 0};
  ZPACalcExecScaleXBySpeed(mWork, mParticle);
  EXPECT_EQ(mParticle.mDrawData.scaleX, 0.0f) << "a particle that does not move";
  mParticle.mMovement = {30, 0, 40};
  // The stored scaleX is 0 from the call before, yet the result is 3: the routine works the scale
  // out again from the base scale and the time, and does not multiply what is stored.
  ZPACalcExecScaleXBySpeed(mWork, mParticle);
  EXPECT_FLOAT_EQ(mParticle.mDrawData.scaleX, 6 * 0.5f) << "|movement| 50 x 0.01";
}

TEST_F(AnimTest, ChildrenFadeAndShrinkToNothing) {
  mParticle.mDrawData.baseScale = 2;
  // For a child's shrinking this field is the starting y scale, beside baseScale for x. The alpha
  // waves use the same field as a factor, so its meaning depends on the routines in the list.
  mParticle.mDrawData.auxFactor = 3;
  for (const float ratio : {0.0f, 0.5f, 1.0f}) {
    mParticle.mAgeRatio = ratio;
    ZPACalcExecChildAlphaFade(mWork, mParticle);
    ZPACalcExecChildScaleDown(mWork, mParticle);
    EXPECT_FLOAT_EQ(mParticle.mDrawData.alpha, 1 - ratio);
    EXPECT_FLOAT_EQ(mParticle.mDrawData.scaleX, 2 * (1 - ratio));
    EXPECT_FLOAT_EQ(mParticle.mDrawData.scaleY, 3 * (1 - ratio));
  }
}

TEST_F(AnimTest, TextureMatrix) {
  mShape.mTexInitScaleS = 2;
  mShape.mTexInitScaleT = 1;
  mShape.mTexScrollS = 0.25f;
  mShape.mTexRepeatS = 2;
  mShape.mTexRepeatT = 2;
  mShape.mTexRotateSpeed = 0;
  Mtx m;
  // The third argument picks the layout: false puts the translation in the fourth column, true in
  // the third.
  ZPATexSrtMatrix(mShape, 4, false, m);
  // Centre (1, 1): a = 0 + 0.25 x 4 + 1 = 2, b = 1; no turn: (2, 0, 0, -2 x 2 + 1), (0, 1, 0, 1 - 1).
  const float want[2][4] = {{2, 0, 0, -3}, {0, 1, 0, 0}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m[i][j], want[i][j]) << i << j;
  mShape.mTexRotateSpeed = 0.5f;  // half a turn per 2 frames... a quarter turn at t = 1
  // At t = 1 the turn is 0.5 x 32768 = 16384 angle units, a quarter turn. The cosine is then 0 and
  // the sine 1, so m[0][0] vanishes whatever the S scale is.
  ZPATexSrtMatrix(mShape, 1, true, m);
  EXPECT_NEAR(m[0][0], 0.0f, 1e-6f);
  // The S scale is 2 and the T scale 1, so a result of 2 would show that the wrong one was
  // applied.
  EXPECT_NEAR(m[1][0], 1.0f, 1e-6f) << "sin x T scale";
  EXPECT_EQ(m[2][2], 1.0f);
  EXPECT_EQ(m[0][3], 0.0f) << "the projected form keeps its translation in the third column";
}

// ---- Passes -------------------------------------------------------------------------------------------

struct Recorder : ZPAEmitterCallback, ZPAParticleCallback {
  // One object serves as both callbacks of an emitter, and this one log records how the emitter
  // and particle calls interleave, which two separate logs could not show.
  std::vector<std::string> calls;
  void atDraw(ZPAParticleEmitter*) override { calls.push_back("emitter"); }
  void atDraw(ZPAParticleEmitter*, ZPAParticle* p) override {
    calls.push_back((p->mStatus & kZPAParticleChild) != 0 ? "child" : "parent " + std::to_string(p->mUserValue));
  }
};

TEST_F(DrawTest, PassOrderAndListDirection) {
  // Bit 0 of drawFlags walks the list from the tail and bit 1 draws the children first. 0x80 is a
  // marker of this table alone, turned into depthPrepass below. The emitter callback runs once per
  // pass, so "emitter" precedes each group, and the depth pre-pass repeats the whole sequence.
  const struct {
    const char* what;
    std::uint8_t drawFlags;
    bool child;
    Names calls;
  } cases[] = {
      {"particles from the head", 0, false, {"emitter", "parent 2", "parent 1"}},
      {"from the tail", 1, false, {"emitter", "parent 1", "parent 2"}},
      {"children after particles", 0, true, {"emitter", "parent 1", "emitter", "child"}},
      {"children first", 2, true, {"emitter", "child", "emitter", "parent 1"}},
      {"children first in the depth pre-pass too", 2 | 0x80, true,
       {"emitter", "child", "emitter", "parent 1", "emitter", "child", "emitter", "parent 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mSystem.reset();
    mBank.reset();
    fx::ParticleFile f;
    // Masks off the table's own 0x80, which has no place in the resource's flags.
    f.shape->drawFlags = c.drawFlags & 3;
    f.shape->depthPrepass = (c.drawFlags & 0x80) != 0;
    // Limits how long the emitter emits: one frame and one parent for the child cases, two frames
    // and two parents, with the second calcGroup below, where the direction of the list is tested.
    f.emitter->maxFrame = c.child ? 1 : 2;
    if (c.child) {
      f.child = fx::ChildSpec{};
      f.child->count = 1;
      f.child->lifetime = 10;
    }
    Recorder rec;
    add(f, 3);
    ZPAParticleEmitter* e = system().createEmitter(3, 0, 0, &rec, &rec);
    ASSERT_NE(e, nullptr);
    system().calcGroup(0);
    if (!c.child) system().calcGroup(0);
    std::uint32_t n = 1;
    // Numbers the parents from the tail, so a draw from the head logs 2 before 1.
    for (ZSPPtrLink* l = e->mParticles.last(); l != nullptr; l = l->prev()) l->objectAs<ZPAParticle>()->mUserValue = n++;
    if (c.child) {
      // Without a child at this point the expected calls could not occur, so the setup is checked
      // before the draw.
      ASSERT_EQ(e->mChildren.count(), 1u);
    }
    const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    system().drawGroup({view, 30.0f, 2.0f}, 0);
    EXPECT_EQ(rec.calls, c.calls);
  }
}

TEST_F(DrawTest, DrawGroupStoresTheViewAndSkipsStoppedEmitters) {
  Recorder rec;
  add(fx::ParticleFile{}, 3);
  ZPAParticleEmitter* e = system().createEmitter(3, 4, 0, &rec, &rec);
  system().calcGroup(4);
  // Set after calcGroup, so the emitter already exists in full and the flag alone accounts for the
  // empty log.
  e->mStatus |= kZPAEmitterStopDraw;
  const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  system().drawGroup({view, 33.0f, 1.5f}, 4);
  EXPECT_TRUE(rec.calls.empty());
  // The view values are kept in the shared context even when nothing in the group is drawn.
  EXPECT_EQ(ZPACalcContext::fieldOfView(), 33.0f);
  EXPECT_EQ(ZPACalcContext::aspect(), 1.5f);
  system().drawAllDefaultView(view);
  EXPECT_EQ(ZPACalcContext::fieldOfView(), 45.0f);
  EXPECT_FLOAT_EQ(ZPACalcContext::aspect(), 1.218f);
}

TEST_F(DrawTest, InterpolationHooksSeeEveryParticleOnceAndRestoreAfterEachEmitter) {
  // Static, so the two hooks can use it without a capture. It outlives the test, hence the clear
  // before use.
  static std::vector<std::string> log;
  log.clear();
  ZPAInterpolation() = {[](void*, float position[3], float) {
                          log.push_back("interpolate");
                          position[0] += 100.0f;
                        },
                        [] { log.push_back("restore"); }};
  fx::ParticleFile f;
  // Two particles come out of the single calcGroup. With two emitters that makes four interpolate
  // calls, and a restore closes each emitter's pair.
  f.emitter->rate = 2;
  add(f, 3);
  system().createEmitter(3, 0, 0, nullptr, nullptr);
  system().createEmitter(3, 0, 0, nullptr, nullptr);
  system().calcGroup(0);
  const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  system().drawGroup({view, 45, 1}, 0);
  // The hooks are global, so they are taken out before the comparison; left in place, they would
  // run in later tests' draws.
  ZPAInterpolation() = {};
  EXPECT_EQ(log, (Names{"interpolate", "interpolate", "restore", "interpolate", "interpolate", "restore"}));
}

// The point diameter is the whole part of baseSizeX x 25 x the emitter's global particle scale x
// x 1.02; the y scale plays no part.
TEST_F(DrawTest, PointDiameterIsTheWholePartOfTheContextSize) {
  const struct {
    float scaleX, scaleY;
    std::uint8_t size;
  } cases[] = {
      {1, 1, 10},    // 0.4 x 25 x 1.02 = 10.2
      {3, 0.5f, 30},  // 30.6; the y scale would give 5.1
      {0.5f, 3, 5},  // 5.1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaleX);
    fx::ParticleFile f;
    f.shape->shapeType = 0;
    f.shape->baseSizeX = 0.4f;
    f.shape->baseSizeY = 0.1f;
    mSystem.reset();
    mBank.reset();
    add(f, 3);
    ZPAParticleEmitter* e = system().createEmitter(3, 0, 0, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    // Set before calcGroup, so that the particle's calculation already sees the scale.
    e->mGlobalParticleScale[0] = c.scaleX;
    e->mGlobalParticleScale[1] = c.scaleY;
    system().calcGroup(0);
    const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    system().drawAll({view, 45, 1});
    // Starts at zero, a value no row expects, so a query that wrote nothing would fail the test.
    // The size is read back from the state the draw left behind.
    std::uint8_t size = 0;
    std::uint32_t offset = 0;
    GXQueryPointSize(&size, &offset);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(offset, 5u);
    // The draw leaves its commands in a global buffer; clearing it keeps them out of the next row
    // and of tests that read the buffer.
    nimbus::gx::fifo::clear_buffer();
  }
}

// A colour channel scaled by the emitter's global colour is ((g + 1) x c) >> 8. Each channel
// tells it apart from a neighbour: c x g >> 8 and c x g / 255 (truncated or rounded) give 2, 49,
// 49 and 1 here.
TEST_F(DrawTest, GlobalColoursScaleAChannelByGPlusOneOver256) {
  // The comparison below covers the whole buffer, so anything left in it from before would count
  // as output of this call.
  nimbus::gx::fifo::clear_buffer();
  ZPADrawWork work{};
  // Worked through with the global colour: 200 x 4 >> 8 = 3, 100 x 128 >> 8 = 50, 50 x 256 >> 8 =
  // 50 and 180 x 3 >> 8 = 2. Blue shows that a global 255 leaves a channel unchanged.
  work.prmColour = {200, 100, 50, 180};
  ZPADrawCtx().emitterPrm = {3, 127, 255, 2};
  ZPADrawExecEmitterPrm(work);
  // TEV register 0 (GX_TEVREG0): red and alpha at BP 0xE2, blue and green at 0xE3.
  const std::uint32_t r = 3, g = 50, b = 50, a = 2;
  // The register number fills the top byte; below it one channel starts at bit 12 and the other at
  // bit 0.
  const std::uint32_t words[2] = {0xE2u << 24 | a << 12 | r, 0xE3u << 24 | g << 12 | b};
  const auto bytes = nimbus::gx::fifo::written();
  const std::vector<std::uint8_t> got(bytes.begin(), bytes.end());
  std::vector<std::uint8_t> expected;
  for (const std::uint32_t w : words) {
    // A register write is five bytes in the stream: the command 0x61 and then the word, high byte
    // first whatever the host's byte order.
    expected.insert(expected.end(), {0x61, std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w)});
  }
  EXPECT_EQ(got, expected);
}

TEST_F(DrawTest, TextureSlotsAndSwaps) {
  fx::ParticleFile f;
  f.shape->textured = true;
  // Makes slot 0 show texture 1, so a slot number and a bank index cannot be mistaken for each
  // other.
  f.shape->textureIndex = 1;
  f.textures = {fx::rgba_texture("a", 4, 4, std::vector<fx::Rgba>(16)), fx::rgba_texture("b", 4, 4, std::vector<fx::Rgba>(16))};
  ZPAParticleEmitter* e = emitter(f);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->textureIndexOf(0), 1);
  EXPECT_EQ(e->textureIndexOf(1), -1) << "no animation: only slot 0";
  // An absent slot gives -1, and swapTexture answers that with null, so a caller can pass the
  // result of textureIndexOf straight on.
  EXPECT_EQ(e->swapTexture(nullptr, 0, e->textureIndexOf(1)), nullptr);
  // RGB565 takes two bytes a pixel: 8 x 8 x 2 = 128. The bank draws from this buffer once it is
  // swapped in, so the buffer must live as long as the swap lasts.
  std::vector<std::uint8_t> capture = kvr::fixtures::texture_image({.format = GX_TF_RGB565, .width = 8, .height = 8, .imageBytes = 128});
  const ZTLImageHeader* before = bank().mTextureBank.texture(1)->mTexture.mHeader;
  // A successful swap returns the header that was in use until then, which lets the caller tell it
  // from a refusal.
  EXPECT_EQ(e->swapTexture(capture.data(), static_cast<std::uint32_t>(capture.size()), 1), before);
  EXPECT_EQ(bank().mTextureBank.texture(1)->mTexture.mWidth, 8);
  // 16 bytes cannot hold the header and the pixels it describes. The refusal comes before the bank
  // is touched, so texture 0 keeps its width of 4.
  EXPECT_EQ(e->swapTexture(capture.data(), 16, 0), nullptr) << "an image that does not fit its size is refused";
  EXPECT_EQ(bank().mTextureBank.texture(0)->mTexture.mWidth, 4);
}

// The owner of a swapped-in image takes it back out of the bank before freeing it: the textures on
// that image (and only those) draw with their own blocks again.
TEST_F(DrawTest, SwappedImagesGoBackToTheBanksOwn) {
  fx::ParticleFile f;
  f.shape->textured = true;
  // The widths 4, 2 and 4 all differ from the 8 of the swapped-in images, so the width alone shows
  // which image a texture is on.
  f.textures = {fx::rgba_texture("a", 4, 4, std::vector<fx::Rgba>(16)), fx::rgba_texture("b", 2, 2, std::vector<fx::Rgba>(4)),
                fx::rgba_texture("c", 4, 2, std::vector<fx::Rgba>(8))};
  ZPAParticleEmitter* e = emitter(f);
  ASSERT_NE(e, nullptr);
  ZPATextureBank& textures = bank().mTextureBank;
  const ZTLImageHeader* own[3];
  for (std::uint32_t i = 0; i < 3; ++i) own[i] = textures.texture(i)->mTexture.mHeader;
  // Called twice for two buffers with equal contents: images are told apart by address, not by
  // what they hold.
  auto image = [] { return kvr::fixtures::texture_image({.format = GX_TF_RGB565, .width = 8, .height = 8, .imageBytes = 128}); };
  std::vector<std::uint8_t> first = image(), second = image();
  ASSERT_NE(e->swapTexture(first.data(), static_cast<std::uint32_t>(first.size()), 0), nullptr);
  ASSERT_NE(e->swapTexture(first.data(), static_cast<std::uint32_t>(first.size()), 1), nullptr);
  ASSERT_NE(e->swapTexture(second.data(), static_cast<std::uint32_t>(second.size()), 2), nullptr);
  // Null matches no texture, not even one still on its own image.
  EXPECT_EQ(textures.restoreOwnImages(nullptr), 0u);
  EXPECT_EQ(textures.restoreOwnImages(first.data()), 2u);
  // Textures 0 and 1 shared the first image and are both back on their own header and size.
  // Texture 2 stays on the second.
  const struct {
    std::uint32_t index;
    const void* header;
    std::uint16_t width;
  } expected[] = {{0, own[0], 4}, {1, own[1], 2}, {2, second.data(), 8}};
  for (const auto& x : expected) {
    SCOPED_TRACE(x.index);
    EXPECT_EQ(static_cast<const void*>(textures.texture(x.index)->mTexture.mHeader), x.header);
    EXPECT_EQ(textures.texture(x.index)->mTexture.mWidth, x.width);
  }
  EXPECT_EQ(textures.restoreOwnImages(first.data()), 0u) << "nothing is left on it";
}

// ---- Curves and helpers -------------------------------------------------------------------------------

TEST_F(DrawTest, CurvesHoldOutsideTheirKeysAndLoop) {
  fx::ParticleFile f;
  f.emitter->keyFrameMask = 0b101;
  // The curves belong to the set bits of the mask in ascending order: the first to bit 0, the
  // second to bit 2. The flag in front of the keys says whether the curve loops, and a key is
  // time, value and two tangents, so the first curve is the straight line v = x.
  f.keyFrames = {{false, {{0, 0, 1, 1}, {10, 10, 1, 1}}}, {true, {{0, 0.25f, 0, 0}, {9, 0.75f, 0, 0}}}};
  ZPAParticleEmitter* e = emitter(f);
  ASSERT_NE(e, nullptr);
  const ZPAKeyFrameBlock& line = *e->mEmitterData->mKeyFrames[0];
  const std::pair<float, float> points[] = {{-3, 0}, {0, 0}, {5, 5}, {10, 10}, {12, 10}};
  for (const auto& [x, v] : points) EXPECT_NEAR(line.evaluate(x), v, 1e-5f) << "at " << x;
  e->mTick = 23.5f;
  e->applyKeyFrames();
  EXPECT_NEAR(e->mRate, 10.0f, 1e-5f) << "bit 0: rate, held after the last key";
  // Bit 2: the sweep, looping on 10 frames: 23.5 reads 3.5 of the smooth step from 0.25 to 0.75.
  const float s = 3.5f / 9.0f;
  // s is about 0.389 and the smooth step about 0.336, so the sweep should read about 0.418.
  EXPECT_NEAR(e->mVolumeSweep, 0.25f + 0.5f * (3 * s * s - 2 * s * s * s), 1e-5f);
}

// A looped curve wraps on its last key's whole frame + 1; a last key at 2^31 frames or beyond
// gives a period no tick reaches, so the curve reads unwrapped.
TEST_F(DrawTest, LoopedCurvesWrapOnTheirLastKeyEvenFarAway) {
  struct Row {
    float lastKey, tick, expected;
  };
  // The curve is the line v = x, so the rate it sets is the time the curve was read at. With the
  // last key at 9 the period is 10 and 23.5 becomes 3.5. In the other two rows the tick comes back
  // unchanged.
  const Row rows[] = {{9, 23.5f, 3.5f}, {4.0e9f, 23.5f, 23.5f}, {2147483648.0f, 100.25f, 100.25f}};
  for (const Row& r : rows) {
    mSystem.reset();
    mBank.reset();
    fx::ParticleFile f;
    f.emitter->keyFrameMask = 0b1;
    f.keyFrames = {{true, {{0, 0, 1, 1}, {r.lastKey, r.lastKey, 1, 1}}}};
    ZPAParticleEmitter* e = emitter(f);
    ASSERT_NE(e, nullptr);
    e->mTick = r.tick;
    e->applyKeyFrames();
    // The tolerance is wider than for the short curves, since a key 4e9 frames away leaves a float
    // few digits for a tick of 23.5.
    EXPECT_NEAR(e->mRate, r.expected, 1e-2f) << "last key " << r.lastKey;
  }
}

TEST_F(DrawTest, RotationHelpers) {
  Mtx m;
  ZPAEulerToMatrix(0, 16384, 0, m);
  // Column 0 of the matrix is where the x axis goes, so these three checks read (0, 0, -1).
  EXPECT_NEAR(m[0][0], 0, 1e-6f);
  EXPECT_NEAR(m[1][0], 0, 1e-6f);
  EXPECT_NEAR(m[2][0], -1, 1e-6f) << "a quarter turn about y takes x to -z";
  // The target direction comes first and the one to be turned second; column 2 holds the image of
  // z.
  ZPARotationBetween({0, 1, 0}, {0, 0, 1}, m);
  EXPECT_NEAR(m[0][2], 0, 1e-6f);
  EXPECT_NEAR(m[1][2], 1, 1e-6f);
  EXPECT_NEAR(m[2][2], 0, 1e-6f) << "z onto y";
  // Equal directions have a zero cross product and so no axis to turn about. The helper has to
  // give the identity here and not divide by that length.
  ZPARotationBetween({0, 0, 1}, {0, 0, 1}, m);
  EXPECT_EQ(m[0][0], 1.0f);
  EXPECT_EQ(m[0][1], 0.0f);
  // The arguments are sine and cosine, in that order: 0 and 1 are no turn.
  ZPARotMtxXYZ(0, 1, m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
  ZPARotMtxXYZ(0.8660254f, -0.5f, m);  // 120 degrees about the diagonal: x to y, y to z, z to x
  // On the diagonal -0.5 + 1.5 / 3 = 0. Off it, 1.5 / 3 = 0.5 plus or minus 0.8660254 / sqrt(3) =
  // 0.5 gives 1 or 0, with the ones where x goes to y, y to z and z to x.
  const float permute[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], permute[i][j], 2e-5f) << i << j;
}

}  // namespace
