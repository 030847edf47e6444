// kvr_zpa_dump: prints a particle resource as the particle library reads it: the block list, every
// decoded block, the expanded colour tables and the texture map into the bank.
//
//   kvr_zpa_dump FILE.zpa      a resource file
//   kvr_zpa_dump --sample      the fixture writer's sample resource (every block kind)
//   kvr_zpa_dump --simulate    CSV of the writer's simulation scenarios (every volume kind, every
//                              field kind): positions and velocities (this frame's movement) of
//                              each particle for 5 frames, from emitter seed 1 and field seed 0
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"
#include "platform/file.h"
#include "tools/fixtures/particle/particle_writer.h"
#include "tools/common/cli.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the value from the most significant byte down, so the result doesn't depend on the host's
// byte order: 00 00 01 20 gives 0x120. The bytes are widened before shifting because a plain
// uint8_t would be promoted to signed int, where a shift by 24 can reach the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Walks the raw bytes rather than the library's decoded data. The count at 0x0c is read before any
// length test, so the caller must pass a file with a full header; main calls this only once the
// bank has accepted the image.
void blockList(const Bytes& file) {
  const std::uint32_t count = be32(&file[0x0c]);
  std::printf("blocks: %u\n", count);
  std::size_t at = 0x20;
  // The count alone isn't trusted to end the walk: the tag and size take 8 bytes, so in a file of
  // 0x40 bytes a block at 0x38 is still listed and one at 0x39 is not.
  for (std::uint32_t i = 0; i < count && at + 8 <= file.size(); ++i) {
    const std::uint32_t size = be32(&file[at + 4]);
    // The precision in %.4s matters, since the tag is four bytes with no terminator after it.
    std::printf("  %2u %.4s at 0x%05zx size 0x%x\n", i, reinterpret_cast<const char*>(&file[at]), at, size);
    // A size below 8 can't even cover the block's own tag and size. With size 0 the offset would
    // stand still and the same block would be printed until the count ran out. The entry is
    // printed before the break, so the odd block is the last one shown.
    if (size < 8) break;
    // The size includes the 8-byte block header: a block at 0x20 of size 0x60 puts the next one at
    // 0x80.
    at += size;
  }
}

void colour(const char* what, const GXColor& c) { std::printf("  %s: %u %u %u %u\n", what, c.r, c.g, c.b, c.a); }

// lastFrame is inclusive, so the table must hold lastFrame + 1 colours, and 0 still prints one
// row. A null table prints nothing, not even the heading.
void colourTable(const char* what, const GXColor* table, std::uint16_t lastFrame) {
  if (table == nullptr) return;
  std::printf("%s (frames 0-%u):\n", what, lastFrame);
  // The counter is wider than lastFrame on purpose: a 16-bit one would wrap from 65535 to 0 and
  // never pass a lastFrame of 65535.
  for (std::uint32_t f = 0; f <= lastFrame; ++f)
    std::printf("  %3u: %3u %3u %3u %3u\n", f, table[f].r, table[f].g, table[f].b, table[f].a);
}

// Decodes the block into a throwaway emitter that belongs to no system, so the values shown are
// the emitter's members after the library's own read, not the raw block fields.
void emitter(const ZPADataBlock& block) {
  ZPAParticleEmitter e;
  e.readEmitterBlock(block);
  std::printf("emitter:\n");
  std::printf("  scale %g %g %g  translation %g %g %g  rotation %d %d %d\n", e.mEmitterScale.x, e.mEmitterScale.y,
              e.mEmitterScale.z, e.mEmitterTranslation.x, e.mEmitterTranslation.y, e.mEmitterTranslation.z,
              e.mEmitterRotation[0], e.mEmitterRotation[1], e.mEmitterRotation[2]);
  std::printf("  volume %u size %u sweep %g minRadius %g divisions %u\n", e.mVolumeType, e.mVolumeSize, e.mVolumeSweep,
              e.mMinRadius, e.mDivisionCount);
  std::printf("  rate %g random %g step %u  frames start %d max %d  lifetime %d random %g\n", e.mRate, e.mRateRandom,
              e.mRateStep, e.mStartFrame, e.mMaxFrame, e.mLifetime, e.mLifetimeRandom);
  std::printf("  velocity omni %g axis %g random %g direction %g ratio random %g  direction %g %g %g spread %g\n",
              e.mVelocityOmni, e.mVelocityAxis, e.mVelocityRandom, e.mVelocityDirection, e.mVelocityRatioRandom,
              e.mDirection.x, e.mDirection.y, e.mDirection.z, e.mSpread);
  std::printf("  acceleration %g random %g  air %g random %g  moment %g random %g\n", e.mAcceleration,
              e.mAccelerationRandom, e.mAirResistance, e.mAirResistanceRandom, e.mMoment, e.mMomentRandom);
  std::printf("  flags 0x%x key-frame mask 0x%x\n", e.mEmitterFlags, e.mKeyFrameMask);
}

void shape(const ZPAShapeBlock& s) {
  std::printf("shape:\n");
  std::printf("  type %u direction %u rotation %u mode %u  size %g x %g\n", s.mShapeType, s.mDirectionType,
              s.mRotationType, s.mShapeMode, s.mBaseSizeX, s.mBaseSizeY);
  if (s.mColourInputsSet)
    std::printf("  colour inputs %u %u %u %u\n", s.mColourInputs[0], s.mColourInputs[1], s.mColourInputs[2], s.mColourInputs[3]);
  std::printf("  blend %u %u %u logic %u  alpha %u/%u op %u %u/%u  z test %u compare %u write %u early %u\n",
              s.mBlendMode, s.mBlendSrcFactor, s.mBlendDstFactor, s.mLogicOp, s.mAlphaCompare0, s.mAlphaRef0, s.mAlphaOp,
              s.mAlphaCompare1, s.mAlphaRef1, s.mZTest, s.mZCompare, s.mZWrite, s.mZCompareEarly);
  // Leaves the line open after "steps"; the loop below appends the table entries to it, and the
  // newline that closes it is the first character of the next printf.
  std::printf("  textured %u texture %u  animation %u mode %u steps", !s.mUntextured, s.mTextureIndex, s.mTexAnimOn,
              s.mTexAnimMode);
  // The null test sits in the loop condition, so a shape without a step table prints an empty
  // list. The steps depend on the table and its length alone, and show even when the animation
  // flag prints as 0.
  for (std::uint32_t i = 0; s.mTexAnimTable != nullptr && i < s.mTexAnimLength; ++i) std::printf(" %u", s.mTexAnimTable[i]);
  std::printf("\n  colour frames %u mode %u  flags %u %u\n", s.mColourAnimFrames, s.mColourAnimMode, s.mPrmColourFlags,
              s.mEnvColourFlags);
  colour("primary", s.mPrmColour);
  colour("environment", s.mEnvColour);
  std::printf("  texture srt %u  translate %g %g scale %g %g repeat %g %g scroll %g %g speed %g %g rotate %g\n",
              s.mTexSrtAnim, s.mTexInitTransS, s.mTexInitTransT, s.mTexInitScaleS, s.mTexInitScaleT, s.mTexRepeatS,
              s.mTexRepeatT, s.mTexScrollS, s.mTexScrollT, s.mTexScaleSpeedS, s.mTexScaleSpeedT, s.mTexRotateSpeed);
}

void shapeAnim(const ZPAShapeAnimBlock& a) {
  std::printf("shape animation:\n");
  std::printf("  alpha flags %u in %g@%g base %g out %g@%g rates %g %g  wave %u %g %g amp %g random %g\n", a.mAlphaFlags,
              a.mAlphaInValue, a.mAlphaInTiming, a.mAlphaBaseValue, a.mAlphaOutValue, a.mAlphaOutTiming,
              a.mAlphaIncreaseRate, a.mAlphaDecreaseRate, a.mAlphaWaveType, a.mAlphaWaveFreq0, a.mAlphaWaveFreq1,
              a.mAlphaWaveAmplitude, a.mAlphaWaveRandom);
  std::printf("  scale flags 0x%x random %g in %g (%g %g) out %g (%g %g) cycles %u %u pivot %u %u\n", a.mScaleFlags,
              a.mScaleRandom, a.mScaleInTiming, a.mScaleInValueX, a.mScaleInValueY, a.mScaleOutTiming, a.mScaleOutValueX,
              a.mScaleOutValueY, a.mScaleCycleX, a.mScaleCycleY, a.mPivotX, a.mPivotY);
  std::printf("  rotate %u angle %g speed %g random %g %g direction %g\n", a.mRotateOn, a.mRotateAngle, a.mRotateSpeed,
              a.mRotateSpeedRandom, a.mRotateAngleRandom, a.mRotateDirection);
}

void child(const ZPAChildBlock& c) {
  std::printf("child particles:\n");
  std::printf("  shape %u direction %u rotation %u lifetime %u count %u start %g step %u draw flags 0x%x inherit 0x%x\n",
              c.mChildShapeType, c.mChildDirectionType, c.mChildRotationType, c.mChildLifetime, c.mChildCount,
              c.mChildSpawnStart, c.mChildStep, c.mChildDrawFlags, c.mChildInheritFlags);
  colour("primary", c.mChildPrmColour);
  colour("environment", c.mChildEnvColour);
}

void indTex(const ZPAIndTexBlock& t) {
  // An id of 0 is ambiguous in the output: it is printed both for a stored id of 0 and when no
  // matrix id is set.
  std::printf("indirect texture: mode %u matrix mode %u id %u scale %d textures %u %u sub 0x%x %u\n", t.mIndTexMode,
              t.mMatrixMode, t.mMatrixIdSet ? t.mMatrixId : 0, t.mIndTexScale, t.mIndTexIndex, t.mIndTexSecondIndex,
              t.mSubTexFlags, t.mSubTexIndex);
}

void fields(const ZPAEmitterData& d) {
  for (std::uint32_t i = 0; i < d.mFieldCount; ++i) {
    // A fresh field for each block keeps values decoded from one block from showing up in the next
    // one's line.
    ZPAField f;
    f.readFieldBlock(*d.mFields[i]);
    std::printf("field %u: kind %u apply %u cycle %u flags 0x%x magnitude %g %g max %g position %g %g %g direction %g "
                "%g %g params %g %g %g times %g %g %g %g\n",
                i, f.mKind, f.mApplyMode, f.mCycle, f.mFlags, f.mMagnitude, f.mSecondMagnitude, f.mMaxDistance,
                f.mPosition.x, f.mPosition.y, f.mPosition.z, f.mDirection.x, f.mDirection.y, f.mDirection.z, f.mParam1,
                f.mParam2, f.mParam3, f.mFadeInEnd, f.mFadeOutStart, f.mEnterTime, f.mDisappearTime);
  }
}

void keyFrames(const ZPAEmitterData& d) {
  for (std::uint32_t i = 0; i < d.mKeyFrameCount; ++i) {
    const ZPAKeyFrameBlock& k = *d.mKeyFrames[i];
    std::printf("key frames %u: loop %u\n", i, k.mLoop);
    for (std::uint32_t j = 0; j < k.mKeyCount; ++j)
      std::printf("  time %g value %g slopes %g %g\n", k.mKeys[j].time, k.mKeys[j].value, k.mKeys[j].inSlope, k.mKeys[j].outSlope);
  }
}

// Resolves two steps: the slot number indexes the resource's map, and the value found there
// indexes the bank. If slot 0 maps to 3, the line reads "slot 0 -> bank 3".
void textureMap(const ZPAEmitterData& d, const ZPATextureBank& bank) {
  std::printf("texture map (%u slots, bank of %u):\n", d.mTextureCount, bank.mCount);
  for (std::uint32_t i = 0; i < d.mTextureCount; ++i) {
    const ZPATexture* t = bank.texture(d.mTextureMap[i]);
    // A slot the bank can't resolve is reported and skipped, so the slots after it are still
    // listed.
    if (t == nullptr) {
      std::printf("  slot %u -> none\n", i);
      continue;
    }
    std::printf("  slot %u -> bank %u \"%s\" %ux%u format %u\n", i, d.mTextureMap[i], t->mName, t->mTexture.mWidth,
                t->mTexture.mHeight, t->mTexture.mFormat);
  }
}

// Runs one scenario in a bank and system of its own and prints its particles frame by frame.
bool simulate(const char* name, const Bytes& file) {
  // The bank is declared before the system that holds a pointer to it, so it is destroyed after
  // that system.
  ZPAResourceBank bank(2, 4, nullptr);
  if (!bank.valid() || bank.registerResourceImage(file.data(), static_cast<std::uint32_t>(file.size()), 0) == kZPANoRoom)
    return false;
  ZPAEmitterSystem system(&bank, 64, 1, 4, nullptr);
  ZPAParticleEmitter* e = system.createEmitter(0, 0, 0, nullptr, nullptr);
  if (e == nullptr) return false;
  // Both seeds must be set before the first calcAll for the output to be repeatable. The field
  // seed is reached through a reference and outlives this call, so without the reset a scenario's
  // rows could depend on those run before it.
  e->mSeed = 1;
  ZPAFieldSeed() = 0;
  for (int frame = 1; frame <= 5; ++frame) {
    // The step comes before the printing, so frame 1 is the state after one update; the state at
    // creation is never printed.
    system.calcAll();
    int index = 0;
    // Walks the list from its tail. The index is only the position in this walk, so once particles
    // are added or removed the same index may mean another particle in the next frame. An empty
    // list prints no rows and isn't a failure.
    for (ZSPPtrLink* l = e->mParticles.last(); l != nullptr; l = l->prev(), ++index) {
      const ZPAParticle& p = *l->objectAs<ZPAParticle>();
      std::printf("%s,%d,%d,%.6g,%.6g,%.6g,%.6g,%.6g,%.6g\n", name, frame, index, p.mGlobalPosition.x,
                  p.mGlobalPosition.y, p.mGlobalPosition.z, p.mMovement.x, p.mMovement.y, p.mMovement.z);
    }
  }
  return true;
}

int simulateAll() {
  namespace p = kvr::fixtures::particle;
  // Position is the link between a name and the number given to volume_scenario or field_scenario,
  // so the order must follow the scenario numbers. The loops use the literal bounds 7 and 8, which
  // must change together with these arrays.
  static const char* const kVolumes[] = {"cube", "sphere", "cylinder", "torus", "point", "circle", "line"};
  static const char* const kFields[] = {"constant", "wind", "attract", "falloff", "swirl", "jitter", "drag", "roll"};
  // The column order must match the printf in simulate.
  std::printf("scenario,frame,particle,x,y,z,vx,vy,vz\n");
  char name[32];
  for (std::uint8_t v = 0; v < 7; ++v) {
    std::snprintf(name, sizeof name, "volume_%s", kVolumes[v]);
    // The first scenario that fails ends the run with exit code 1; rows already printed stay in
    // the output. The temporary file lives until simulate returns, so it outlasts the bank built
    // from it.
    if (!simulate(name, p::particle_file(p::volume_scenario(v)))) return 1;
  }
  for (std::uint8_t f = 0; f < 8; ++f) {
    std::snprintf(name, sizeof name, "field_%s", kFields[f]);
    if (!simulate(name, p::particle_file(p::field_scenario(f)))) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kvr_zpa_dump FILE.zpa | --sample | --simulate\n";
  // A result of 0 or more is the exit code of a run already settled here; a negative one means
  // carry on.
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_zpa_dump", kUsage, {{"--sample"}, {"--simulate"}}); code >= 0) return code;
  if (argc != 2) return kvr::tools::cliUsage(kUsage);
  if (std::strcmp(argv[1], "--simulate") == 0) {
    // This branch returns, so the root heap is built once per run, either here or further down.
    // The heap comes first, and the table isn't attempted if it fails.
    if (ZCOExpHeap::buildRootHeap(1, false) == nullptr || !ZMathInitSinCosTable(13)) return 1;
    return simulateAll();
  }
  Bytes file;
  if (std::strcmp(argv[1], "--sample") == 0) {
    file = kvr::fixtures::particle::particle_file(kvr::fixtures::particle::sample_file());
  } else {
    // Particle resources are a few KiB; the limit keeps a mistaken path from filling memory.
    constexpr std::uint64_t kMostBytes = 64u << 20;
    std::string why;
    switch (platform::read_whole_file(argv[1], kMostBytes, file, why)) {
      case platform::WholeRead::kRead:
        break;
      case platform::WholeRead::kMissing:
        std::fprintf(stderr, "kvr_zpa_dump: cannot read %s: no such file\n", argv[1]);
        return 1;
      case platform::WholeRead::kRefused:
        std::fprintf(stderr, "kvr_zpa_dump: %s\n", why.c_str());
        return 1;
    }
  }
  if (ZCOExpHeap::buildRootHeap(1, false) == nullptr || !ZMathInitSinCosTable(13)) {
    std::fprintf(stderr, "kvr_zpa_dump: no engine heap\n");
    return 1;
  }
  // Declared after the file bytes, so the image outlives the bank registered from it.
  ZPAResourceBank bank(4, 64, nullptr);
  // Nothing has gone to standard output yet, so a refused resource leaves only the error message.
  // The size cast loses nothing for a file within the 64 MiB read limit.
  if (!bank.valid() || bank.registerResourceImage(file.data(), static_cast<std::uint32_t>(file.size()), 0) == kZPANoRoom) {
    std::fprintf(stderr, "kvr_zpa_dump: the resource is refused\n");
    return 1;
  }
  std::printf("file: %zu bytes\n", file.size());
  blockList(file);
  // Looks up the id 0 used at registration and takes the first emitter data only. The pointers are
  // followed without a test, which relies on the registration above having succeeded.
  const ZPAEmitterData& d = *bank.mResources.find(0)->mData[0];
  emitter(*d.mEmitterBlock);
  shape(*d.mShape);
  // Shape animation, child and indirect texture blocks are optional and null when absent, while
  // the emitter and shape blocks above are taken as present.
  if (d.mShapeAnim != nullptr) shapeAnim(*d.mShapeAnim);
  if (d.mChild != nullptr) child(*d.mChild);
  if (d.mIndTex != nullptr) indTex(*d.mIndTex);
  fields(d);
  keyFrames(d);
  // Both tables share one last frame: a value of 30 prints 31 rows for each table that exists.
  colourTable("primary colour table", d.mShape->mPrmColourTable, d.mShape->mColourAnimFrames);
  colourTable("environment colour table", d.mShape->mEnvColourTable, d.mShape->mColourAnimFrames);
  textureMap(d, bank.mTextureBank);
  return 0;
}
