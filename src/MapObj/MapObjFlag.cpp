/*
 * Simulates and draws cloth flags as grids of points pushed sideways by a sine wave. A flag sizes
 * its grid from its scale and registers with the current manager, which files it under its texture
 * name. In the calculation pass the manager lets each registered flag advance its wave; in the
 * draw pass it sets the GX state once, loads each used group's texture and draws that group's
 * flags. The wind speed is one static value shared by all flags. The manager has to exist before a
 * flag is set up, since registration goes through its static instance.
 */
#include "MapObj/MapObjFlag.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/GXConstants.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/later_subsystems.h"
#include "port/region.h"

// Named, not anonymous: a unity batch puts other map objects' file-local helpers beside these.
namespace flagobj {

// The groups by texture name, in group order.
constexpr const char* kGroupTextures[MapObjFlagManager::kGroupCount] = {
    "flagSun",    "flagWhite",      "flagRedsun",        "flagMonte",     "flagBird",
    "flagHigekuri", "flagBenvenuto", "flagBrenzoNautilo", "flagBrzSun",    "flagBrzSunWelcome",
    "flagRozere", "flagRedarBuoy",  "flagSailMonte",     "RozuvYacht00",  "flagMare"};
// Filled with a group's texture name, for example /scene/mapObj/flagSun.bti.
constexpr char kTexturePath[] = "/scene/mapObj/%s.bti";
// The area whose flags stay silent outside the Japanese behaviour.
constexpr std::uint8_t kQuietArea = 3;
// Points only, no velocities; the velocity scale 2 travels as its float's bits.
constexpr std::uint32_t kInterpRowFlags = 0x40000000;
constexpr std::uint32_t kPointStride = 3;
static_assert(sizeof(Vec) == kPointStride * sizeof(float), "a grid point is three floats");
// 65536 / 360, the 16-bit angle units in one degree.
constexpr float kAngleUnitsPerDegree = 182.04445f;

// The wind of the director's area, degrees per frame.
float areaWind(std::uint8_t area) {
  // The speed sets the wave's period: at 16 degrees a frame a full wave takes 22.5 frames, at 8 it
  // takes 45.
  switch (area) {
    case 0: return 16.0f;
    case 1: return 8.0f;
    case 2: return 16.0f;
    case 3: return 8.0f;
    case 4: return 12.0f;
    default: return 8.0f;
  }
}

std::uint8_t currentArea() {
  const TRuvDirector* director = TRuvDirector::current();
  // Without a director the area counts as 0, which gives the wind of area 0.
  return director != nullptr ? director->mArea : 0;
}

// A grid side: the integer part of `units`, at least 3 when that is 1 or less; 0 for a value
// that gives no grid.
std::int32_t gridSide(float units) {
  // Tested before the cast, because converting a NaN or an oversized float to an integer is
  // undefined. The bound is 257, so 256.9 still passes and becomes 256.
  if (!std::isfinite(units) || units >= static_cast<float>(MapObjFlag::kMaxGridSide + 1)) return 0;
  const auto whole = static_cast<std::int32_t>(units);
  // A result is therefore 0 or at least 2, never 1, which keeps the divisions by side minus one in
  // draw() valid. A value of 2.9 gives 2, while 1.9 gives 3.
  return whole <= 1 ? 3 : whole;
}

// Into [-180, 180): one turn added or taken in the grid's range, reduced further for a steep
// step.
float wrapDegrees(float f) {
  // Enough for angles within one turn of the range: 500 becomes 140.
  if (f >= 180.0f) f -= 360.0f;
  else if (f < -180.0f) f += 360.0f;
  // Small scales make steep steps: a y scale of 0.1 gives 1300 degrees a row. An angle of 1000 is
  // 640 after the first subtraction; fmod of 820 leaves 100, and the result is -80.
  if (f >= 180.0f || f < -180.0f) {
    f = std::fmod(f + 180.0f, 360.0f);
    if (f < 0.0f) f += 360.0f;
    f -= 180.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which would come out as
    // 180, just outside the range.
    if (f >= 180.0f) f -= 360.0f;
  }
  return f;
}

// Expects degrees already wrapped to [-180, 180), so that the units fit 16 signed bits: 90 becomes
// 16384 and -180 becomes -32768.
float tableSine(float degrees) {
  const auto units = static_cast<std::int32_t>(degrees * kAngleUnitsPerDegree);
  return ZMathSinS16(static_cast<std::int16_t>(static_cast<std::uint16_t>(units & 0xFFFF)));
}

}  // namespace flagobj

// ---- One flag ------------------------------------------------------------------------------------

MapObjFlag::MapObjFlag(const char* name) : HitActor(name) {
  // A random start phase keeps flags with the same scale and wind from waving in step.
  mPhase = gameRandUnit() * 360.0f;
  MTXMakeIdentity(mMatrix);
}

MapObjFlag::~MapObjFlag() { freeGrid(); }

// Needs mRows to still be the row count of the current array, so callers reset mRows only
// afterwards. Calling it again is harmless because mPoints is nulled.
void MapObjFlag::freeGrid() {
  if (mPoints != nullptr) {
    for (std::int32_t i = 0; i < mRows; ++i) delete[] mPoints[i];
  }
  delete[] mPoints;
  mPoints = nullptr;
}

void MapObjFlag::load(ZSPInputStream& stream) {
  HitActor::load(stream);
  char texture[kFlagTextureBytes + 1];
  const char* why = nullptr;
  // On failure mRows stays 0, so the flag has no grid and is never registered.
  if (!readFlagFields(stream, texture, &why)) {
    OSPrintReport("[mapobj] %s: the flag's scene record %s; the flag is not set up\n",
                  mName != nullptr ? mName : "(unnamed)", why);
    return;
  }
  setup(texture);
}

void MapObjFlag::buildMatrix() {
  makeRotTransMtx(mMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
}

bool MapObjFlag::setup(const char* textureName) {
  // Lets setup run again with a new scale: the old rows are freed while mRows still counts them,
  // and only then are the sizes cleared.
  freeGrid();
  mRows = mColumns = 0;
  const std::int32_t columns = flagobj::gridSide(2.0f * mScale.z);
  const std::int32_t rows = flagobj::gridSide(mScale.y);
  // A zero scale would divide the phase steps by zero; such a flag has no cloth to show anyway.
  if (columns == 0 || rows == 0 || mScale.y == 0.0f || mScale.z == 0.0f || !std::isfinite(mScale.y)) {
    OSPrintReport("[mapobj] %s: a flag of scale y %g and z %g has no grid (at most %d points a side); not set up\n",
                  mName != nullptr ? mName : "(unnamed)", static_cast<double>(mScale.y),
                  static_cast<double>(mScale.z), kMaxGridSide);
    return false;
  }
  mLength = 100.0f * mScale.z;
  mHeight = 100.0f * mScale.y;
  // Chosen so that the wave's shape does not depend on size. A z scale of 4 gives 8 columns and a
  // step of 31.25, and a z scale of 2 gives 4 columns and 62.5: 250 degrees over the length in
  // both. The rows do the same with 130 degrees, apart from sides raised to the minimum of 3.
  mColumnPhaseStep = 125.0f / mScale.z;
  mRowPhaseStep = 130.0f / mScale.y;
  mAmplitude = 20.0f * mScale.z;
  buildMatrix();

  // The trailing parentheses null every row pointer, so freeGrid can clean up after a partial
  // allocation by deleting nulls.
  mPoints = new (std::nothrow) Vec*[rows]();
  if (mPoints == nullptr) return false;
  mRows = rows;
  for (std::int32_t i = 0; i < rows; ++i) {
    mPoints[i] = new (std::nothrow) Vec[columns];
    if (mPoints[i] == nullptr) {
      freeGrid();
      mRows = 0;
      return false;
    }
  }
  // Set only once every row exists, so a failed allocation leaves both sizes at 0.
  mColumns = columns;
  for (std::int32_t i = 0; i < mRows; ++i) {
    for (std::int32_t j = 0; j < mColumns; ++j) {
      // The flag lies flat in its own y-z plane. Only x changes later, so y and z are written just
      // here.
      mPoints[i][j] = {0.0f, static_cast<float>(i) * mHeight / static_cast<float>(mRows),
                       static_cast<float>(j) * mLength / static_cast<float>(mColumns)};
    }
  }

  setupHit(kActorKind, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  MapObjFlagManager* manager = MapObjFlagManager::instance();
  if (manager == nullptr) {
    // The scene must make the manager first; without one the flag stays still and unseen.
    OSPrintReport("[mapobj] %s: no flag manager was made before the flag; it neither moves nor shows\n",
                  mName != nullptr ? mName : "(unnamed)");
    return false;
  }
  // When the manager refuses, the grid stays allocated but is neither updated nor drawn; the
  // destructor frees it.
  return manager->registerFlag(this, textureName);
}

void MapObjFlag::update() {
  // Rebuilt on each update, so an owner that moves or turns the flag needs no further call. A
  // changed scale does need setup again.
  buildMatrix();
  for (std::int32_t i = 0; i < mRows; i += mGridStep) {
    for (std::int32_t j = 0; j < mColumns; j += mGridStep) {
      // The column term is negative while the phase grows, so the wave travels from column 0
      // towards the free end.
      const float f = flagobj::wrapDegrees(-static_cast<float>(j) * mColumnPhaseStep +
                                           static_cast<float>(i) * mRowPhaseStep + mPhase);
      // The factor j / mColumns is 0 in column 0, which pins that edge to the pole, and grows
      // along the cloth. With 8 columns the last one swings 7/8 of the amplitude.
      mPoints[i][j].x = static_cast<float>(j) / static_cast<float>(mColumns) * mAmplitude * flagobj::tableSine(f);
    }
  }
  mPhase += MapObjFlagManager::sWindSpeed;
  if (mPhase > 360.0f) mPhase -= 360.0f;

  // Both scales must exceed 3, so a flag of exactly 3 is silent.
  if (mScale.y > 3.0f && mScale.z > 3.0f &&
      (port::game_behaviour() == port::kBehaviourJapan || flagobj::currentArea() != flagobj::kQuietArea)) {
    RSound* sound = RSound::instance();
    if (sound != nullptr && sound->passesGate(kFlapSound)) startSoundAtPos(kFlapSound, &mPosition, 4, nullptr, 0, 4);
  }
}

void MapObjFlag::draw(const Mtx view) const {
  Mtx m;
  // Points stay in flag space; the matrix product takes them straight to view space on the GPU.
  MTXMultiplyMatrix(view, mMatrix, m);
  GXUploadPosMatrix(m, 0);
  const float lastColumn = static_cast<float>(mColumns - 1);
  const float lastRow = static_cast<float>(mRows - 1);
  for (std::int32_t i = 0; i + 1 < mRows; i += mGridStep) {
    // Texture t runs against the rows: row 0 gets 1 and the last row 0. With 4 rows the first
    // strip spans 1 to 2/3.
    const float t0 = (lastRow - static_cast<float>(i)) / lastRow;
    const float t1 = (lastRow - static_cast<float>(i + 1)) / lastRow;
    // One strip joins two neighbouring rows. GX must receive exactly the announced number of
    // vertices, which at a grid step of 1 is two per column.
    GXBegin(GX_TRIANGLESTRIP, 0, static_cast<std::uint16_t>(2 * mColumns));
    for (std::int32_t j = 0; j < mColumns; j += mGridStep) {
      // The last column is given 1 directly, so rounding cannot move the texture's edge.
      const float s = j == mColumns - 1 ? 1.0f : static_cast<float>(j) / lastColumn;
      const Vec& a = mPoints[i][j];
      const Vec& b = mPoints[i + 1][j];
      GXVtxPos3f32(a.x, a.y, a.z);
      GXVtxTex2f32(s, t0);
      GXVtxPos3f32(b.x, b.y, b.z);
      GXVtxTex2f32(s, t1);
    }
    GXEnd();
  }
}

// ---- The manager ---------------------------------------------------------------------------------

MapObjFlagManager* MapObjFlagManager::sInstance = nullptr;
float MapObjFlagManager::sWindSpeed = 4.0f;
bool (*MapObjFlagManager::sCapturePoints)(const void*, float*, std::uint32_t, std::uint32_t,
                                          std::uint32_t) = &port::interp::capture_points;
void (*MapObjFlagManager::sRestorePoints)(const void*, float*) = &port::interp::restore_points;

// The newest manager becomes the current one on construction, before its record is loaded.
MapObjFlagManager::MapObjFlagManager(const char* name) : TViewObj(name) { sInstance = this; }

// Owns the textures but not the flags, which are only pointed to. The instance is cleared only if
// a newer manager has not replaced it.
MapObjFlagManager::~MapObjFlagManager() {
  for (Group& g : mGroups) delete g.mTexture;
  delete mBlank;
  if (sInstance == this) sInstance = nullptr;
}

void MapObjFlagManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const char* why = nullptr;
  // The word is unused: a record without it still gets its area's wind.
  if (!readFlagManagerFields(stream, &why)) {
    OSPrintReport("[mapobj] %s: the flag manager's scene record %s\n", mName != nullptr ? mName : "(unnamed)", why);
  }
  // Needs the director's area to be set already; a later change of area does not alter the wind
  // until a manager loads again.
  sWindSpeed = flagobj::areaWind(flagobj::currentArea());
}

std::int32_t MapObjFlagManager::groupOf(const char* textureName) {
  if (textureName == nullptr) return -1;
  for (std::int32_t g = 0; g < kGroupCount; ++g) {
    if (std::strcmp(flagobj::kGroupTextures[g], textureName) == 0) return g;
  }
  return -1;
}

bool MapObjFlagManager::registerFlag(MapObjFlag* flag, const char* textureName) {
  const std::int32_t index = groupOf(textureName);
  // A null flag or an unknown texture name is refused without a report, unlike a full group.
  if (flag == nullptr || index < 0) return false;
  Group& group = mGroups[index];
  if (group.mCount >= kGroupCapacity) {
    if (!group.mFullSaid) {
      OSPrintReport("[mapobj] %s: group \"%s\" holds its %d flags already; %s and later ones neither move nor show\n",
                    mName != nullptr ? mName : "(unnamed)", textureName, kGroupCapacity,
                    flag->mName != nullptr ? flag->mName : "(unnamed)");
      group.mFullSaid = true;
    }
    return false;
  }
  // Only the group's first flag tries to load the texture. If that fails, later flags do not retry
  // and the group is drawn with the blank texture.
  if (group.mCount == 0 && group.mTexture == nullptr) {
    char path[64];
    std::snprintf(path, sizeof path, flagobj::kTexturePath, textureName);
    if (void* image = ZCOFileLoader::getResourceByPath(path)) {
      const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
      group.mTexture = new (std::nothrow) ZTLTexture();
      // The unknown-size answer 0xFFFFFFFF is passed on as 0. A texture that rejects its image is
      // deleted, so a non-null mTexture always means a usable one.
      if (group.mTexture != nullptr && !group.mTexture->setImage(image, size == 0xFFFFFFFF ? 0 : size)) {
        delete group.mTexture;
        group.mTexture = nullptr;
      }
    }
    if (group.mTexture == nullptr) OSPrintReport("[mapobj] %s is missing; its flags are drawn plain white\n", path);
  }
  group.mFlags[group.mCount++] = flag;
  return true;
}

ZTLTexture* MapObjFlagManager::blankTexture() {
  if (mBlank != nullptr) return mBlank;
  // One I8 tile (8 x 4) after its header: intensity and alpha 255 in every texel.
  ZTLImageHeader header{};
  header.format = static_cast<std::uint8_t>(gxc::kTexFormatI8);
  header.width = 8;
  header.height = 4;
  header.minFilter = 1;
  header.magFilter = 1;
  header.imageCount = 1;
  header.hostOrder = 0x5A;
  header.imageOffset = 32;
  static_assert(sizeof header <= 32, "the image follows a 32-byte header");
  std::memcpy(mBlankImage, &header, sizeof header);
  // 8 x 4 texels at one byte each fill exactly the 32 bytes after the header.
  std::memset(mBlankImage + 32, 0xFF, 32);
  // The GPU reads main memory, so the image has to leave the CPU's data cache before it is used.
  DCStoreDataRange(mBlankImage, sizeof mBlankImage);
  mBlank = new (std::nothrow) ZTLTexture();
  if (mBlank != nullptr && !mBlank->setImage(mBlankImage, sizeof mBlankImage)) {
    delete mBlank;
    mBlank = nullptr;
  }
  return mBlank;
}

// Sets all the state the strips depend on, so the batch does not inherit anything from what was
// drawn before it. Lighting and fog are off and the texture alone supplies colour and alpha.
void MapObjFlagManager::setRenderState() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(0);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{255, 255, 255, 255});
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity, false,
                         gxc::kPostMatrixIdentity);
  GXSetIndStageCount(0);
  GXClearTevIndirect(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, gxc::kNone);
  GXSelectTevSwap(0, 0, 0);
  GXSetTevSwapTableEntry(0, 0, 1, 2, 3);
  // Colour and alpha straight from the texture.
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCTex);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCATex);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  // One and zero as factors make the cloth overwrite what is behind it instead of mixing with it.
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXEnableColorWrite(true);
  // Texels with alpha 0 are discarded, which lets a texture cut the outline of its flag.
  GXSetAlphaTest(gxc::kCompareGreater, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  // Depth is compared after texturing, so that discarded texels do not write depth and hide what
  // lies behind them.
  GXSetZCompareBeforeTex(false);
  GXSetFogParams(gxc::kFogNone, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  // No culling: a flag is a single sheet and has to show from both sides.
  GXSetFaceCulling(0);
  GXSetClipping(0);  // clipped to the view as usual
}

void MapObjFlagManager::drawFlags(const Mtx view) {
  setRenderState();
  for (Group& group : mGroups) {
    if (group.mCount == 0) continue;
    ZTLTexture* texture = group.mTexture != nullptr ? group.mTexture : blankTexture();
    if (texture != nullptr) texture->loadToUnit(0);
    for (std::int32_t k = 0; k < group.mCount; ++k) {
      MapObjFlag& flag = *group.mFlags[k];
      bool replaced = false;
      for (std::int32_t i = 0; i < flag.mRows; ++i) {
        // The row pointer is the key, so a row must stay at the same address between frames to be
        // matched. The |= makes every row get captured; a short-circuiting || would stop after the
        // first true.
        replaced |= sCapturePoints(flag.mPoints[i], &flag.mPoints[i][0].x, static_cast<std::uint32_t>(flag.mColumns),
                                   flagobj::kPointStride, flagobj::kInterpRowFlags);
      }
      flag.draw(view);
      // Capturing works in the grid itself, so once a row was replaced for drawing, all rows are
      // restored under the same keys.
      if (!replaced) continue;
      for (std::int32_t i = 0; i < flag.mRows; ++i) sRestorePoints(flag.mPoints[i], &flag.mPoints[i][0].x);
    }
  }
}

void MapObjFlagManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // When both bits are set the flags move first, so the draw shows this frame's wave.
  if ((passFlags & kZSGPassCalc) != 0) {
    for (Group& group : mGroups) {
      for (std::int32_t k = 0; k < group.mCount; ++k) group.mFlags[k]->update();
    }
  }
  if ((passFlags & kZSGPassDraw) != 0) drawFlags(context.view);
}

// Both makers return null when memory runs out instead of throwing.
TNameRef* makeMapObjFlag(const char* defaultName) { return new (std::nothrow) MapObjFlag(defaultName); }
TNameRef* makeMapObjFlagManager(const char* defaultName) { return new (std::nothrow) MapObjFlagManager(defaultName); }
