// The draw object of an emitter: the routine lists chosen once from the emitter's resource, the
// work record every routine is handed, the shared draw context, and the GX passes of a draw.
#pragma once

#include <cstdint>

#include "Zparticle/ZPAResource.h"
#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

class ZSPPtrList;
class ZPAParticle;
class ZPAParticleEmitter;
class ZPAEmitterDraw;

struct ZPADrawWork {
  ZPAParticleEmitter* emitter;
  ZPAShapeBlock* shape;
  ZPAShapeAnimBlock* shapeAnim;
  ZPAChildBlock* child;
  ZPAIndTexBlock* indTex;
  ZPAEmitterDraw* draw;
  ZSPPtrList* particleList;  // the emitter's particles, or its children during the child pass
  ZPATextureBank* textureBank;
  std::uint16_t* textureMap;
  std::uint8_t textureCount;
  float baseScale;
  GXColor prmColour;
  GXColor envColour;
  std::uint16_t currentTexture;
  std::uint8_t passFlags;  // bit 0 depth pre-pass, bit 1 child pass
};

// Routines run once per emitter (setup, pass starts, emitter calculation) or once per particle.
using ZPAEmitterRoutine = void (*)(ZPADrawWork& work);
using ZPAParticleRoutine = void (*)(ZPADrawWork& work, ZPAParticle& particle);
using ZPADirRoutine = Vec (*)(ZPAParticle& particle, ZPAParticleEmitter& emitter);
using ZPARotRoutine = void (*)(float s, float c, Mtx out);

struct ZPADrawContext {
  std::uint8_t tevStageCount, texGenCount, indStageCount;
  float baseSize[2];
  float pivot[2];
  float texCoords[4][2];
  const float (*viewMtx)[4];
  Mtx yBillboardMtx;
  Mtx posMtx;
  GXColor emitterPrm;
  GXColor emitterEnv;
  ZPADirRoutine dirRoutine;
  ZPARotRoutine rotRoutine;
  float scaleTime;
  std::int32_t colourFrame;
};

// The record of the emitter being drawn or calculated; drawing is single-threaded.
ZPADrawContext& ZPADrawCtx();

class ZPAEmitterDraw {
public:
  static constexpr std::uint8_t kSetupCap = 1, kParticlePassCap = 5, kChildPassCap = 3, kEmitterCalcCap = 4,
                                kParticleDrawCap = 5, kParticleCalcCap = 10, kChildDrawCap = 4, kChildCalcCap = 2;

  // Binds the work record to the emitter's resource and builds the lists. Returns 1.
  int init(ZPAParticleEmitter* emitter, ZPATextureBank* textureBank);
  void draw(const float (*viewMtx)[4]);
  // The depth pre-pass alone; passFlags keeps bit 0 set afterwards (draw clears it).
  void drawDepthPrepass();
  void calcEmitter();
  void calcParticle(ZPAParticle& particle);
  void calcChild(ZPAParticle& child);
  void initParticleDrawData(ZPAParticle& particle);
  void initChildDrawData(ZPAParticle& parent, ZPAParticle& child);
  // Loads the bank texture of a resource texture slot into a GX map; the default texture for a slot
  // or bank index that names none.
  bool loadTexture(std::uint32_t resourceSlot, std::uint32_t map);
  std::int16_t indTextureIndex() const;
  std::int16_t indSecondTextureIndex() const;
  std::int16_t subTextureIndex() const;

  void addSetupRoutines(bool prmAnimated, bool envAnimated, bool alphaAnimated, bool stripe, bool pointOrLine);
  void addShapeRoutines(bool drawParents);
  void addCalcRoutines(bool prmAnimated, bool envAnimated, bool alphaAnimated, bool stripe);
  void drawParticles();
  void drawChildren();
  void drawParticlesDepth();
  void drawChildrenDepth();
  void setupParticleContext();
  void setupChildContext();

  ZPAEmitterRoutine setupList[kSetupCap];
  ZPAEmitterRoutine particlePassList[kParticlePassCap];
  ZPAEmitterRoutine childPassList[kChildPassCap];
  ZPAEmitterRoutine emitterCalcList[kEmitterCalcCap];
  ZPAParticleRoutine particleDrawList[kParticleDrawCap];
  ZPAParticleRoutine particleCalcList[kParticleCalcCap];
  ZPAParticleRoutine childDrawList[kChildDrawCap];
  ZPAParticleRoutine childCalcList[kChildCalcCap];
  std::uint8_t setupCount, particlePassCount, childPassCount, emitterCalcCount, particleDrawCount, particleCalcCount,
      childDrawCount, childCalcCount;
  ZPADrawWork work;
};

// The bank texture of a resource texture slot: null when the slot or its bank index names none.
ZPATexture* ZPABankTexture(const ZPADrawWork& work, std::uint32_t resourceSlot);
// Builds yBillboardMtx from a view matrix and sets posMtx to identity.
void ZPAMakeYBillboardMatrix(const float (*viewMtx)[4]);
void ZPASetupTev(ZPADrawContext& context, const ZPAShapeBlock& shape, const ZPAIndTexBlock* indTex);

// ---- Routines ---------------------------------------------------------------------------------------
// Set-up (emitter lists).
void ZPADrawExecIndTextures(ZPADrawWork& work);
void ZPADrawExecDefaultTexture(ZPADrawWork& work);
void ZPADrawExecTexture(ZPADrawWork& work);
void ZPADrawExecEmitterPrmEnv(ZPADrawWork& work);
void ZPADrawExecEmitterPrm(ZPADrawWork& work);
void ZPADrawExecEmitterEnv(ZPADrawWork& work);
void ZPADrawExecChildColours(ZPADrawWork& work);
void ZPADrawExecCallback(ZPADrawWork& work);
// Set-up (particle lists).
void ZPADrawExecTexture(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecParticlePrm(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecParticleAlpha(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecParticleEnv(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecParticlePrmEnv(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecParticleAlphaEnv(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecCallback(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecPointSize(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecLineWidth(ZPADrawWork& work, ZPAParticle& particle);
// Shapes.
void ZPADrawExecPoint(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecLine(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecBillboard(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecRotBillboard(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecDirection(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecRotDirection(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecDirectionCross(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecRotDirectionCross(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecRotation(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecRotationCross(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecDirBillboard(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecYBillboard(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecRotYBillboard(ZPADrawWork& work, ZPAParticle& particle);
void ZPADrawExecStripe(ZPADrawWork& work);
void ZPADrawExecStripeCross(ZPADrawWork& work);
// Direction and rotation helpers of the shapes, indexed by directionType and rotationType.
extern const ZPADirRoutine kZPADirRoutines[5];
extern const ZPARotRoutine kZPARotRoutines[5];
Vec ZPADirMovement(ZPAParticle& particle, ZPAParticleEmitter& emitter);
Vec ZPADirPosition(ZPAParticle& particle, ZPAParticleEmitter& emitter);
Vec ZPADirInvPosition(ZPAParticle& particle, ZPAParticleEmitter& emitter);
Vec ZPADirEmitter(ZPAParticle& particle, ZPAParticleEmitter& emitter);
Vec ZPADirPrevParticle(ZPAParticle& particle, ZPAParticleEmitter& emitter);
void ZPARotMtxY(float s, float c, Mtx out);
void ZPARotMtxX(float s, float c, Mtx out);
void ZPARotMtxZ(float s, float c, Mtx out);
void ZPARotMtxXYZ(float s, float c, Mtx out);
void ZPARotMtxYTilted(float s, float c, Mtx out);
// Animation (calc lists).
void ZPACalcExecColourFrameClamp(ZPADrawWork& work);
void ZPACalcExecColourFrameLoop(ZPADrawWork& work);
void ZPACalcExecColourFrameReverse(ZPADrawWork& work);
void ZPACalcExecColourFrameMerge(ZPADrawWork& work);
void ZPACalcExecColourFrameRandom(ZPADrawWork& work);
void ZPACalcExecColourFrameClamp(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecColourFrameLoop(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecColourFrameReverse(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecColourFrameMerge(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecColourFrameRandom(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecPrmColour(ZPADrawWork& work);
void ZPACalcExecEnvColour(ZPADrawWork& work);
void ZPACalcExecPrmColour(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecEnvColour(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecCopyEmitterColours(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecAlpha(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecAlphaWave(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecAlphaWaveSum(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecAlphaWaveProduct(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleTimeAge(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleTimeLoopX(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleTimeLoopY(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleTimeReverseX(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleTimeReverseY(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleX(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleXBySpeed(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleY(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleYBySpeed(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecScaleCopyX(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecTexFrameClamp(ZPADrawWork& work);
void ZPACalcExecTexFrameLoop(ZPADrawWork& work);
void ZPACalcExecTexFrameReverse(ZPADrawWork& work);
void ZPACalcExecTexFrameMerge(ZPADrawWork& work);
void ZPACalcExecTexFrameRandom(ZPADrawWork& work);
void ZPACalcExecTexFrameClamp(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecTexFrameLoop(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecTexFrameReverse(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecTexFrameMerge(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecTexFrameRandom(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecChildAlphaFade(ZPADrawWork& work, ZPAParticle& particle);
void ZPACalcExecChildScaleDown(ZPADrawWork& work, ZPAParticle& particle);
// Texture coordinates (particle pass list) and the texture matrix.
void ZPADrawExecIdentityTexGen(ZPADrawWork& work);
void ZPADrawExecTexMtxTexGen(ZPADrawWork& work);
void ZPADrawExecProjTexture(ZPADrawWork& work);
void ZPADrawExecProjTextureAnim(ZPADrawWork& work);
void ZPADrawExecTexSrt(ZPADrawWork& work);
void ZPADrawExecTexSrt(ZPADrawWork& work, ZPAParticle& particle);
// The texture matrix of the shape at time t: the 2 x 4 form centred on half the repeat, or the
// 3 x 4 form of projected coordinates centred on (0.5, 0.5).
void ZPATexSrtMatrix(const ZPAShapeBlock& shape, float t, bool projected, Mtx out);
