// Particle resource files: the block walk with its checks, the decoded blocks, colour tables,
// the texture bank, the resource list and the bank.
#include "Zparticle/ZPAResource.h"

#include <cstring>
#include <new>

#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAHeap.h"
#include "Zparticle/ZPAMath.h"
#include "nimbus/gx/gx.h"
#include "port/disc/endian.h"

namespace {

// Loads particle resource files into heap copies that no longer need the file. The loader walks
// the blocks twice: first to check sizes and count kinds without allocating, then to decode or
// copy each block into tables of exactly those counts. Shapes, animations, children and indirect
// textures become host-order records, while emitter and field blocks are kept as raw bytes.
// Textures go to the bank's shared table, where equal names share one entry. A bank must be valid
// before it registers anything, and emitters later find resources by id.
constexpr std::uint32_t kHeaderSize = 0x20;
constexpr std::uint32_t kBlockHeader = 8;

// Smallest size of each known block: one past the last byte its decoding reads.
constexpr std::uint32_t kEmitterSize = 0x74;
// Equals the end of the reads in ZPAField::readFieldBlock, which does no size check of its own in
// that function.
constexpr std::uint32_t kFieldSize = 0x4c;
// The header alone; the keys follow it at 16 bytes each.
constexpr std::uint32_t kKeyFrameSize = 0x20;
// The last byte read is the one at 0x96.
constexpr std::uint32_t kShapeSize = 0x97;
constexpr std::uint32_t kShapeAnimSize = 0x65;
constexpr std::uint32_t kChildSize = 0x62;
constexpr std::uint32_t kIndTexSize = 0x34;
constexpr std::uint32_t kTextureSize = 0x40;
// The name field runs from 0x0c for 20 bytes and so ends at 0x20, where the texture header starts.
constexpr std::uint32_t kTextureNameAt = 0x0c;
constexpr std::uint32_t kTextureNameMax = 20;
constexpr std::uint32_t kTextureHeaderAt = 0x20;
// A 16-bit frame number followed by four channel bytes.
constexpr std::uint32_t kColourKeySize = 6;

using port::disc::load_be16;
using port::disc::load_be32;

// File values are big-endian, so they are assembled by load_be16 and load_be32 and never read
// through a cast pointer.
std::int16_t s16(const std::uint8_t* p) { return static_cast<std::int16_t>(load_be16(p)); }
float f32(const std::uint8_t* p) {
  const std::uint32_t bits = load_be32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
float fx(const std::uint8_t* p) { return ZPAFixedToFloat(s16(p)); }

// Works only for a power of two as the step: 33 padded to 32 gives 64.
std::uint32_t padTo(std::uint32_t n, std::uint32_t a) { return (n + a - 1) & ~(a - 1); }

// Constructs one T in heap memory aligned to at least 4, or returns null. The object is not owned
// by a smart pointer, so a destructor has to be called by hand.
template <class T>
T* make(ZCOHeap* heap) {
  void* memory = ZPAAlloc(heap, sizeof(T), alignof(T) > 4 ? static_cast<std::int32_t>(alignof(T)) : 4);
  return memory != nullptr ? ::new (memory) T() : nullptr;
}

// The entries are zero bytes and no constructor runs, so this suits only types for which all-zero
// is a proper start, such as pointers, counts and plain records.
template <class T>
T* makeArray(ZCOHeap* heap, std::uint32_t count) {
  // Heaps take 32-bit sizes: a larger table cannot be had (and must not wrap to a small one).
  const std::uint64_t bytes = std::uint64_t{sizeof(T)} * count;
  // The limit also leaves room for the padding below, which would otherwise wrap near 2^32.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  void* memory = ZPAAlloc(heap, padTo(static_cast<std::uint32_t>(bytes), 4), 4);
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, static_cast<std::size_t>(bytes));
  return static_cast<T*>(memory);
}

// The whole block in a 32-byte aligned copy, its size rounded up to 32.
std::uint8_t* copyBlock(const std::uint8_t* block, std::uint32_t size, ZCOHeap* heap) {
  auto* copy = static_cast<std::uint8_t*>(ZPAAlloc(heap, padTo(size, 32), 32));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, block, size);
  // Clears the padding, so the copy holds no stale heap bytes: a block of 0x74 bytes takes 0x80,
  // the last 12 of them zero.
  std::memset(copy + size, 0, padTo(size, 32) - size);
  return copy;
}

// Makes a block tag printable, highest byte first; bytes outside printable ASCII become question
// marks, so a damaged file cannot garble the log.
void tagText(std::uint32_t tag, char out[5]) {
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(tag >> (24 - 8 * i));
    out[i] = c >= 0x20 && c < 0x7f ? c : '?';
  }
  out[4] = 0;
}

// A view of one block inside the caller's file image. It owns nothing and is good only while that
// image stays in memory.
struct Block {
  const std::uint8_t* at;
  std::uint32_t offset;  // from the file's start
  std::uint32_t size;
  std::uint32_t tag;
};

// Always returns false, so a check can report and fail in one statement. The format may use up to
// three 32-bit values, and longer text is cut at 199 characters.
bool refuse(const char* fmt, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, fmt, a, b, c);
  ZCOReportf("ZPAResourceLoader: %s\n", text);
  return false;
}

// Names the block by tag and file offset, so that a broken file can be traced to the block at
// fault.
bool refuseBlock(const Block& b, const char* what, std::uint32_t need) {
  char tag[5];
  tagText(b.tag, tag);
  ZCOReportf("ZPAResourceLoader: block '%s' at 0x%X: %s needs 0x%X bytes, the block has 0x%X\n", tag, b.offset, what,
             need, b.size);
  return false;
}

// A table of `bytes` bytes at `offset` from the block's start lies inside the block.
bool tableFits(const Block& b, std::int32_t offset, std::uint32_t bytes, const char* what) {
  // Offsets come from signed 16-bit file values, so a negative one would point before the block.
  if (offset < 0) {
    char tag[5];
    tagText(b.tag, tag);
    ZCOReportf("ZPAResourceLoader: block '%s' at 0x%X: %s has the negative offset %d\n", tag, b.offset, what, offset);
    return false;
  }
  // Added in 64 bits so that the sum cannot wrap. In a block of 0xa0 bytes, 8 bytes at 0x98 just
  // fit and 9 are refused.
  if (std::uint64_t{static_cast<std::uint32_t>(offset)} + bytes > b.size)
    return refuseBlock(b, what, static_cast<std::uint32_t>(offset) + bytes);
  return true;
}

bool colourInputsOf(std::uint8_t mode, std::uint8_t out[4]) {
  static constexpr std::uint8_t kInputs[6][4] = {
      {15, 8, 12, 15}, {15, 2, 8, 15}, {2, 12, 8, 15}, {4, 2, 8, 15}, {15, 8, 2, 4}, {15, 15, 15, 2},
  };
  // A mode without a row leaves out untouched; the false result is kept in mColourInputsSet.
  if (mode > 5) return false;
  std::memcpy(out, kInputs[mode], 4);
  return true;
}

// Sets *out only at the very end, so a failed decode leaves the resource's shape pointer as it
// was.
bool decodeShape(const Block& b, ZCOHeap* heap, ZPAShapeBlock** out) {
  // The first pass does not size-check this kind of block, so it has to happen here before the
  // fixed offsets below are read.
  if (b.size < kShapeSize) return refuseBlock(b, "a shape", kShapeSize);
  const std::uint8_t* p = b.at;
  ZPAShapeBlock* s = make<ZPAShapeBlock>(heap);
  if (s == nullptr) return refuse("no memory for a shape block");
  s->mBaseSizeY = f32(p + 0x18);
  s->mBaseSizeX = f32(p + 0x1c);
  s->mAnimRandomRange = load_be16(p + 0x20);
  // Bit 0 of this byte and the next turns on the random start; bit 1 of the same bytes goes into
  // mShapeMode below.
  s->mColourAnimRandom = (p[0x22] & 1) != 0;
  s->mTexAnimRandom = (p[0x23] & 1) != 0;
  s->mShapeType = p[0x24];
  s->mDirectionType = p[0x25];
  s->mRotationType = p[0x26];
  const bool stripe = s->mShapeType == 5 || s->mShapeType == 6;
  // Bit 1 comes from byte 0x22 and bit 0 from byte 0x23, but shape types 5 and 6 force both: type
  // 5 gives 3 whatever the bytes say.
  s->mShapeMode = static_cast<std::uint8_t>(((p[0x22] & 2) != 0 || stripe ? 2 : 0) | ((p[0x23] & 2) != 0 || stripe ? 1 : 0));
  s->mColourInputsSet = colourInputsOf(p[0x30], s->mColourInputs);
  s->mWriteFlags = p[0x31];
  s->mBlendMode = p[0x35];
  s->mBlendSrcFactor = p[0x36];
  s->mBlendDstFactor = p[0x37];
  s->mLogicOp = p[0x38];
  s->mAlphaCompare0 = p[0x39];
  s->mAlphaRef0 = p[0x3a];
  s->mAlphaOp = p[0x3b];
  s->mAlphaCompare1 = p[0x3c];
  s->mAlphaRef1 = p[0x3d];
  // The file bit is inverted: early compare is on when bit 1 is clear.
  s->mZCompareEarly = (p[0x3e] & 2) == 0;
  s->mZTest = p[0x3f];
  s->mZCompare = p[0x40];
  s->mZWrite = p[0x41];
  s->mDepthPrepass = p[0x42];
  s->mProjectTexture = p[0x43];
  s->mDrawFlags = p[0x44];
  // An enabled animation of length 0 counts as off, so the code below never looks for an empty
  // table.
  s->mTexAnimOn = (p[0x4c] & 1) != 0 && p[0x4e] != 0;
  // Also inverted: bit 1 set means that the shape has a texture.
  s->mUntextured = (p[0x4c] & 2) == 0;
  s->mTexAnimMode = p[0x4d];
  s->mTexAnimLength = p[0x4e];
  s->mTextureIndex = p[0x4f];
  s->mColourAnimFrames = load_be16(p + 0x5c);
  s->mColourAnimMode = p[0x5e];
  s->mPrmColourFlags = p[0x60];
  s->mEnvColourFlags = p[0x61];
  s->mPrmKeyCount = p[0x62];
  s->mEnvKeyCount = p[0x63];
  s->mPrmColour = {p[0x64], p[0x65], p[0x66], p[0x67]};
  s->mEnvColour = {p[0x68], p[0x69], p[0x6a], p[0x6b]};
  // Fixed values reach only from -1 to 1, so the file holds a tenth of these: 3277 reads as 0.1
  // and gives 1.0.
  s->mTexInitTransS = fx(p + 0x80) * 10.0f;
  s->mTexInitTransT = fx(p + 0x82) * 10.0f;
  s->mTexInitScaleS = fx(p + 0x84) * 10.0f;
  s->mTexInitScaleT = fx(p + 0x86) * 10.0f;
  s->mTexRepeatS = fx(p + 0x88) * 10.0f;
  s->mTexRepeatT = fx(p + 0x8a) * 10.0f;
  s->mTexScrollS = fx(p + 0x8c);
  s->mTexScrollT = fx(p + 0x8e);
  // Scaled the other way, to a range of -0.1 to 0.1, which gives slow speeds finer steps.
  s->mTexScaleSpeedS = fx(p + 0x90) * 0.1f;
  s->mTexScaleSpeedT = fx(p + 0x92) * 0.1f;
  s->mTexRotateSpeed = fx(p + 0x94);
  s->mTexSrtAnim = p[0x96];

  if (s->mTexAnimOn) {
    // Offsets to tables count from the start of the block, not from the start of the file.
    const std::int16_t at = s16(p + 0x12);
    if (!tableFits(b, at, s->mTexAnimLength, "the texture animation table")) return false;
    s->mTexAnimTable = makeArray<std::uint8_t>(heap, s->mTexAnimLength);
    if (s->mTexAnimTable == nullptr) return refuse("no memory for a texture animation table");
    std::memcpy(s->mTexAnimTable, p + at, s->mTexAnimLength);
  }
  // Both colours share one set of steps; each row gives the flags, the key count, where the offset
  // stands and which table to fill.
  const struct {
    std::uint8_t flags, keys;
    std::uint32_t offsetAt;
    GXColor** table;
    const char* what;
  } tables[] = {
      {s->mPrmColourFlags, s->mPrmKeyCount, 0x14, &s->mPrmColourTable, "the primary colour keys"},
      {s->mEnvColourFlags, s->mEnvKeyCount, 0x16, &s->mEnvColourTable, "the environment colour keys"},
  };
  for (const auto& t : tables) {
    // Bit 1 of the flags says that the colour has keys; without it the offset is not read.
    if ((t.flags & 2) == 0) continue;
    const std::int16_t at = s16(p + t.offsetAt);
    // A count of 0 is checked as one key, because ZPAExpandColourKeys reads the first key in that
    // case too.
    const std::uint32_t keys = t.keys != 0 ? t.keys : 1;
    if (!tableFits(b, at, keys * kColourKeySize, t.what)) return false;
    *t.table = ZPAExpandColourKeys(p + at, t.keys, s->mColourAnimFrames, heap);
    if (*t.table == nullptr) return refuse("no memory for a colour table");
  }
  *out = s;
  return true;
}

// Besides copying values, works out the rates of change for the fade-in and fade-out parts once at
// load, so that they need no division later.
bool decodeShapeAnim(const Block& b, ZCOHeap* heap, ZPAShapeAnimBlock** out) {
  if (b.size < kShapeAnimSize) return refuseBlock(b, "a shape animation", kShapeAnimSize);
  const std::uint8_t* p = b.at;
  ZPAShapeAnimBlock* a = make<ZPAShapeAnimBlock>(heap);
  if (a == nullptr) return refuse("no memory for a shape animation block");
  a->mAlphaInTiming = fx(p + 0x14);
  a->mAlphaOutTiming = fx(p + 0x16);
  a->mAlphaInValue = fx(p + 0x18);
  a->mAlphaBaseValue = fx(p + 0x1a);
  a->mAlphaOutValue = fx(p + 0x1c);
  a->mAlphaFlags = p[0x1e];
  a->mAlphaWaveType = p[0x1f];
  a->mAlphaWaveFreq0 = fx(p + 0x20);
  a->mAlphaWaveFreq1 = fx(p + 0x22);
  a->mAlphaWaveAmplitude = fx(p + 0x24);
  a->mAlphaWaveRandom = fx(p + 0x26);
  a->mScaleRandom = fx(p + 0x34);
  a->mScaleInTiming = fx(p + 0x36);
  a->mScaleOutTiming = fx(p + 0x38);
  // In and out scales are stored as tenths like the texture scales of the shape block, so they can
  // reach 10.
  a->mScaleInValueY = fx(p + 0x3a) * 10.0f;
  a->mScaleOutValueY = fx(p + 0x3e) * 10.0f;
  a->mPivotY = p[0x40];
  a->mScaleCycleReverseY = p[0x41];
  a->mScaleCycleY = load_be16(p + 0x42);
  a->mScaleInValueX = fx(p + 0x44) * 10.0f;
  a->mScaleOutValueX = fx(p + 0x48) * 10.0f;
  a->mPivotX = p[0x4a];
  a->mScaleCycleReverseX = p[0x4b];
  a->mScaleCycleX = load_be16(p + 0x4c);
  a->mScaleFlags = p[0x4e];
  a->mRotateAngle = fx(p + 0x5a);
  a->mRotateSpeed = fx(p + 0x5c);
  a->mRotateSpeedRandom = fx(p + 0x5e);
  a->mRotateAngleRandom = fx(p + 0x60);
  a->mRotateDirection = fx(p + 0x62);
  a->mRotateOn = p[0x64];
  // The change per unit of time on the way in: from 0 to 1 with a timing of 0.25 gives 4. A timing
  // of 0 has no such phase, and the fixed rate of 1 avoids dividing by it.
  a->mAlphaIncreaseRate = a->mAlphaInTiming != 0.0f ? (a->mAlphaBaseValue - a->mAlphaInValue) / a->mAlphaInTiming : 1.0f;
  // The same for the way out, over the time left after it starts: from 1 to 0 starting at 0.75
  // gives -4. Comparing with exactly 1.0 works because the file value 0x7fff converts to exactly
  // that.
  a->mAlphaDecreaseRate =
      a->mAlphaOutTiming != 1.0f ? (a->mAlphaOutValue - a->mAlphaBaseValue) / (1.0f - a->mAlphaOutTiming) : 1.0f;
  // Scale runs between the in value and 1: an in value of 0 with timing 0.5 gives a rate of 2.
  // With timing 0 the rates keep what the block's construction gave them.
  if (a->mScaleInTiming != 0.0f) {
    a->mScaleIncreaseRateX = (1.0f - a->mScaleInValueX) / a->mScaleInTiming;
    a->mScaleIncreaseRateY = (1.0f - a->mScaleInValueY) / a->mScaleInTiming;
  }
  // The way out runs from 1 to the out value, and is likewise skipped when it would start at the
  // very end.
  if (a->mScaleOutTiming != 1.0f) {
    a->mScaleDecreaseRateX = (a->mScaleOutValueX - 1.0f) / (1.0f - a->mScaleOutTiming);
    a->mScaleDecreaseRateY = (a->mScaleOutValueY - 1.0f) / (1.0f - a->mScaleOutTiming);
  }
  *out = a;
  return true;
}

// Children need no tables, so after the size check the fixed offsets cover everything that is
// read. The size check belongs here because the first pass lets this kind through.
bool decodeChild(const Block& b, ZCOHeap* heap, ZPAChildBlock** out) {
  if (b.size < kChildSize) return refuseBlock(b, "a child particle block", kChildSize);
  const std::uint8_t* p = b.at;
  ZPAChildBlock* c = make<ZPAChildBlock>(heap);
  if (c == nullptr) return refuse("no memory for a child block");
  c->mChildShapeType = p[0x10];
  c->mChildDirectionType = p[0x11];
  c->mChildRotationType = p[0x12];
  c->mChildLifetime = load_be16(p + 0x14);
  c->mChildCount = load_be16(p + 0x16);
  c->mChildSpawnStart = fx(p + 0x18);
  c->mChildStep = p[0x1a];
  c->mChildPositionRandom = f32(p + 0x28);
  c->mChildVelocityRandom = f32(p + 0x2c);
  c->mChildVelocityInherit = fx(p + 0x30);
  c->mChildVelocityRandomRange = fx(p + 0x32);
  c->mChildAcceleration = fx(p + 0x34);
  c->mChildInheritDrag = p[0x36];
  c->mChildDrawFlags = p[0x44];
  c->mChildScaleDown = p[0x45];
  c->mChildAlphaFade = p[0x46];
  c->mChildTextureIndex = p[0x47];
  c->mChildScaleInherit = fx(p + 0x48);
  c->mChildAlphaInherit = fx(p + 0x4a);
  c->mChildBaseSizeY = f32(p + 0x4c);
  c->mChildBaseSizeX = f32(p + 0x50);
  c->mChildRotateSpeed = fx(p + 0x54);
  c->mChildRotate = p[0x56];
  c->mChildInheritFlags = p[0x57];
  c->mChildPrmColour = {p[0x58], p[0x59], p[0x5a], p[0x5b]};
  c->mChildEnvColour = {p[0x5c], p[0x5d], p[0x5e], p[0x5f]};
  c->mChildColourInherit = fx(p + 0x60);
  *out = c;
  return true;
}

bool decodeIndTex(const Block& b, ZCOHeap* heap, ZPAIndTexBlock** out) {
  if (b.size < kIndTexSize) return refuseBlock(b, "an indirect texture block", kIndTexSize);
  const std::uint8_t* p = b.at;
  ZPAIndTexBlock* t = make<ZPAIndTexBlock>(heap);
  if (t == nullptr) return refuse("no memory for an indirect texture block");
  t->mIndTexMode = p[0x10];
  t->mMatrixMode = p[0x11];
  // Modes 0 and 1 carry their own matrix and use id 1, which ZPAGX.h calls kItmStatic0. Modes 2
  // and 3 have a fixed id and no matrix, and other modes leave mMatrixIdSet without being set
  // here.
  switch (t->mMatrixMode) {
    case 0:
    case 1:
      t->mMatrixIdSet = true;
      t->mMatrixId = 1;
      // Six fixed values fill two rows of three: i = 4 goes to row 1, column 1 and is read from
      // 0x1a.
      for (int i = 0; i < 6; ++i) t->mMatrix[i / 3][i % 3] = fx(p + 0x12 + 2 * i);
      break;
    case 2:
      t->mMatrixIdSet = true;
      t->mMatrixId = 5;
      break;
    case 3:
      t->mMatrixIdSet = true;
      t->mMatrixId = 9;
      break;
    default: break;
  }
  // Kept signed, so the byte 0xff means -1.
  t->mIndTexScale = static_cast<std::int8_t>(p[0x1e]);
  t->mIndTexIndex = p[0x1f];
  t->mIndTexSecondIndex = p[0x20];
  t->mSubTexFlags = p[0x30];
  t->mSubTexIndex = p[0x33];
  *out = t;
  return true;
}

// A "BEM1" or "FLD1" block kept as a copy.
ZPADataBlock* keepBlock(const Block& b, ZCOHeap* heap) {
  // If the record cannot be made no copy is tried, so the single null test below covers both
  // failures.
  ZPADataBlock* d = make<ZPADataBlock>(heap);
  std::uint8_t* copy = d != nullptr ? copyBlock(b.at, b.size, heap) : nullptr;
  if (copy == nullptr) return nullptr;
  d->mData = copy;
  // The size from the file and not the padded size of the copy, so that later readers stop at the
  // real end.
  d->mSize = b.size;
  return d;
}

// Keeps the block as a copy and turns its keys into host floats in place. It relies on the first
// pass having refused blocks that have no keys or are too short for their count.
ZPAKeyFrameBlock* keepKeyFrames(const Block& b, ZCOHeap* heap) {
  ZPAKeyFrameBlock* k = make<ZPAKeyFrameBlock>(heap);
  std::uint8_t* copy = k != nullptr ? copyBlock(b.at, b.size, heap) : nullptr;
  if (copy == nullptr) return nullptr;
  k->mData = copy;
  k->mSize = b.size;
  k->mKeyCount = copy[0x10];
  k->mLoop = copy[0x12];
  // The keys are used directly inside the copy, so Key must stay four floats of 16 bytes in the
  // file's order; the copy's 32-byte alignment keeps them aligned.
  auto* keys = reinterpret_cast<ZPAKeyFrameBlock::Key*>(copy + 0x20);
  for (std::uint32_t i = 0; i < k->mKeyCount; ++i) {
    const std::uint8_t* src = copy + 0x20 + 16 * i;
    // All four values are read before the key is stored, since the store goes over the same 16
    // bytes.
    const ZPAKeyFrameBlock::Key key = {f32(src), f32(src + 4), f32(src + 8), f32(src + 12)};
    keys[i] = key;
  }
  k->mKeys = keys;
  return k;
}

// Run on each block before anything is allocated. It covers the blocks that are later copied
// without checks; the decoded kinds test their own size in their decode functions.
bool checkKnownBlock(const Block& b) {
  switch (b.tag) {
    case ZPATag("BEM1"): return b.size >= kEmitterSize || refuseBlock(b, "an emitter", kEmitterSize);
    case ZPATag("FLD1"): return b.size >= kFieldSize || refuseBlock(b, "a field", kFieldSize);
    case ZPATag("KFA1"): {
      if (b.size < kKeyFrameSize) return refuseBlock(b, "a key-frame header", kKeyFrameSize);
      const std::uint32_t keys = b.at[0x10];
      // evaluate reads the first key without looking at the count, so an empty track must not get
      // past this point.
      if (keys == 0) return refuse("the key-frame block at 0x%X has no key", b.offset);
      // Five keys, for example, need 0x20 + 80 = 0x70 bytes.
      return b.size >= kKeyFrameSize + 16 * keys || refuseBlock(b, "its keys", kKeyFrameSize + 16 * keys);
    }
    case ZPATag("TEX1"): {
      if (b.size < kTextureSize) return refuseBlock(b, "a texture header", kTextureSize);
      // registerTexture compares and copies the name as a C string, so its end has to lie inside
      // the field.
      if (std::memchr(b.at + kTextureNameAt, 0, kTextureNameMax) == nullptr)
        return refuse("the texture name at 0x%X is not ended within %u bytes", b.offset + kTextureNameAt,
                      kTextureNameMax);
      return true;
    }
    // Unknown tags are accepted and later skipped, so a file may carry blocks that this loader
    // does not use.
    default: return true;
  }
}

}  // namespace

// Works on the copy because emitter and field blocks keep their file byte order; 0 stands for a
// block without data.
std::uint32_t ZPADataBlock::tag() const { return mData != nullptr ? load_be32(mData) : 0; }

// The value of the curve at x: constant before the first key and from the last key on, and a
// Hermite curve between two keys. Keys must be in rising time order for the search to work.
float ZPAKeyFrameBlock::evaluate(float x) const {
  const Key* k = mKeys;
  const std::uint32_t n = mKeyCount;
  // NaN frames or times read the first key rather than searching past the last.
  if (n == 1 || !(x >= k[0].time)) return k[0].value;
  if (x >= k[n - 1].time) return k[n - 1].value;
  // Binary search that keeps k[i].time <= x throughout. With times 0, 10, 20, 30, 40 and x = 25, i
  // goes to 2, then the key at 30 is rejected and the search ends between 20 and 30.
  std::uint32_t i = 0;
  std::uint32_t span = n;
  while (span >= 2) {
    const std::uint32_t half = span / 2;
    if (x >= k[i + half].time) {
      i += half;
      span -= half;
    } else {
      span = half;
    }
  }
  // x < the last key's time, so i is below the last index.
  const Key& a = k[i];
  const Key& b = k[i + 1];
  // Since a.time <= x < b.time, the span is never zero, even when several keys share one time.
  return ZMathHermite(x, a.time, a.value, a.outSlope, b.time, b.value, b.inSlope);
}

// Writes one colour for each frame from 0 to lastFrame, so that drawing can look a colour up by
// frame. Keys must rise in frame order. The table has lastFrame + 1 entries, and an index must not
// exceed lastFrame.
GXColor* ZPAExpandColourKeys(const std::uint8_t* keys, std::uint8_t keyCount, std::uint16_t lastFrame, ZCOHeap* heap) {
  // Computed in 32 bits, because a last frame of 65535 needs 65536 entries.
  const std::uint32_t frames = std::uint32_t{lastFrame} + 1;
  auto* out = static_cast<GXColor*>(ZPAAlloc(heap, frames * 4, 4));
  if (out == nullptr) return nullptr;
  const std::uint32_t count = keyCount != 0 ? keyCount : 1;
  const auto frameOf = [&](std::uint32_t k) { return load_be16(keys + kColourKeySize * k); };
  const auto channel = [&](std::uint32_t k, int c) { return static_cast<float>(keys[kColourKeySize * k + 2 + c]); };
  // Inf and NaN (keys out of order or on one frame) clamp like any other value.
  const auto toByte = [](float v) -> std::uint8_t {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(v));
  };
  float current[4], step[4] = {0, 0, 0, 0};
  // Frames before the first key show that key's colour, since the steps are still zero.
  for (int c = 0; c < 4; ++c) current[c] = channel(0, c);
  std::uint32_t next = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    // A key takes effect only on its exact frame; one whose frame has already passed is never
    // matched and holds back all keys after it.
    if (next < count && f == frameOf(next)) {
      for (int c = 0; c < 4; ++c) current[c] = channel(next, c);
      const std::uint8_t* k = keys + kColourKeySize * next + 2;
      // On a key's frame the file bytes are used as they are, so rounding from the added steps
      // does not build up from key to key.
      out[f] = {k[0], k[1], k[2], k[3]};
      ++next;
      for (int c = 0; c < 4; ++c) {
        // The change per frame toward the next key: from 0 at frame 0 to 100 at frame 10 is 10 per
        // frame, so frame 3 gets 30. After the last key the step is 0 and the colour holds.
        step[c] = next < count ? (channel(next, c) - current[c]) /
                                     static_cast<float>(static_cast<std::int32_t>(frameOf(next)) - static_cast<std::int32_t>(f))
                               : 0.0f;
      }
      continue;
    }
    for (int c = 0; c < 4; ++c) current[c] += step[c];
    out[f] = {toByte(current[0]), toByte(current[1]), toByte(current[2]), toByte(current[3])};
  }
  return out;
}

// ---- Texture bank -----------------------------------------------------------------------------------

namespace {

// The 8 x 8 IA8 fallback pattern, in 4 x 4 texel tiles.
constexpr std::uint8_t kDefaultImage[128] = {
    0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x1a, 0xff, 0x80, 0xff, 0xd6, 0xff,
    0x00, 0xff, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0xff, 0xd6, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0xd6, 0xff, 0x80, 0xff, 0x1a, 0xff, 0x00, 0xff,
    0x00, 0xff, 0xff, 0xff, 0x80, 0xff, 0x00, 0xff, 0x00, 0xff, 0xff, 0xff, 0xd6, 0xff, 0x00, 0xff,
    0x00, 0xff, 0xd6, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0xff, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x00, 0xff, 0x1a, 0xff, 0x80, 0xff, 0xd6, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xd6, 0xff, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0x80, 0xff, 0x00, 0xff,
    0xd6, 0xff, 0x80, 0xff, 0x1a, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff,
};

enum : std::uint32_t { kIA8 = 3, kRepeat = 1, kLinear = 1, kAniso1 = 0 };

}  // namespace

// Textures were built by hand in heap memory, so their destructors are called by hand too.
// Clearing the count keeps the bank from naming destroyed entries.
ZPATextureBank::~ZPATextureBank() {
  for (std::uint32_t i = 0; i < mCount; ++i) mTextures[i]->~ZPATexture();
  mCount = 0;
}

bool ZPATextureBank::makeDefaultTexture(ZCOHeap* heap) {
  // GX reads texture images from 32-byte aligned memory, which the constant table does not
  // promise.
  mDefaultImage = static_cast<std::uint8_t*>(ZPAAlloc(heap, sizeof kDefaultImage, 32));
  if (mDefaultImage == nullptr) return false;
  std::memcpy(mDefaultImage, kDefaultImage, sizeof kDefaultImage);
  GXSetupTexObj(&mDefaultTexObj, mDefaultImage, 8, 8, kIA8, kRepeat, kRepeat, false);
  GXSetupTexObjLOD(&mDefaultTexObj, kLinear, kLinear, 0.0f, 0.0f, 0.0f, false, false, kAniso1);
  return true;
}

// Returns the bank index for a texture block, or kZPANoTexture on failure. The block must have
// passed checkKnownBlock, which assures its size and the end of its name.
std::uint16_t ZPATextureBank::registerTexture(const std::uint8_t* block, std::uint32_t size, ZCOHeap* heap) {
  const char* name = reinterpret_cast<const char*>(block + kTextureNameAt);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    // A known name returns the earlier entry and the new block's image is ignored, so resources
    // that share a texture share one copy.
    if (std::strcmp(mTextures[i]->mName, name) == 0) return static_cast<std::uint16_t>(i);
  }
  // Indices are 16 bits wide, and kZPANoTexture names none.
  if (mCount >= mCapacity || mCount >= kZPANoTexture) {
    ZCOReportf("ZPATextureBank: no room for the texture \"%s\": all %u entries are used\n", name, mCapacity);
    return kZPANoTexture;
  }
  ZPATexture* texture = make<ZPATexture>(heap);
  std::uint8_t* copy = texture != nullptr ? copyBlock(block, size, heap) : nullptr;
  if (copy == nullptr) {
    if (texture != nullptr) texture->~ZPATexture();
    ZCOReportf("ZPATextureBank: no memory for the texture \"%s\"\n", name);
    return kZPANoTexture;
  }
  texture->mData = copy;
  texture->mSize = size;
  std::strcpy(texture->mName, name);
  // setImage gets only the bytes after the name, so the image is checked against what the block
  // really holds. A failure here uses up no entry, because the count is raised only at the end.
  if (!texture->mTexture.setImage(copy + kTextureHeaderAt, size - kTextureHeaderAt)) {
    texture->~ZPATexture();
    ZCOReportf("ZPATextureBank: the image of the texture \"%s\" does not fit its 0x%X-byte block\n", name, size);
    return kZPANoTexture;
  }
  mTextures[mCount] = texture;
  return static_cast<std::uint16_t>(mCount++);
}

// Points the textures that currently use the given image back at the block they were registered
// with and returns how many were put back. A null image matches nothing.
std::uint32_t ZPATextureBank::restoreOwnImages(const void* image) {
  std::uint32_t restored = 0;
  for (std::uint32_t i = 0; image != nullptr && i < mCount; ++i) {
    ZPATexture* t = mTextures[i];
    // Textures showing their own image or some other replacement are left alone.
    if (t->mTexture.mHeader != image) continue;
    // The block passed setImage when it was registered: it is in host order, and nothing is written.
    auto* own = const_cast<std::uint8_t*>(t->mData) + kTextureHeaderAt;
    if (t->mTexture.setImage(own, t->mSize - kTextureHeaderAt)) ++restored;
  }
  return restored;
}

// ---- Resource list and loader -------------------------------------------------------------------------

std::uint32_t ZPAResourceList::add(ZPAResource* resource, std::int32_t id) {
  // This test comes before the resource is touched, so a full list can be reported even with a
  // null resource.
  if (mCount >= mCapacity) {
    ZCOReportf("ZPAResourceList: no room for the resource %d: all %u entries are used\n", id, mCapacity);
    return kZPANoRoom;
  }
  // Ids are kept in 16 bits, and find cuts its argument the same way, so 0x10005 and 5 name the
  // same resource.
  resource->mId = static_cast<std::int16_t>(id);
  mResources[mCount] = resource;
  return mCount++;
}

// With two resources under one id the one added first is found.
ZPAResource* ZPAResourceList::find(std::int32_t id) const {
  const auto key = static_cast<std::int16_t>(id);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    if (mResources[i]->mId == key) return mResources[i];
  }
  return nullptr;
}

// Builds one resource from a file image, or returns null after a report. Nothing in the result
// points into the image, as each block is decoded or copied.
ZPAResource* ZPAResourceLoader::load(const void* image, std::uint32_t size, ZCOHeap* heap, ZPATextureBank* textureBank) {
  const auto* file = static_cast<const std::uint8_t*>(image);
  if (file == nullptr || size < kHeaderSize) {
    refuse("a particle resource needs a 0x%X-byte header, the file has 0x%X bytes", kHeaderSize, size);
    return nullptr;
  }
  if (std::memcmp(file, "ZEFF", 4) != 0 || std::memcmp(file + 4, "zpa1", 4) != 0) {
    refuse("not a particle resource: magic 0x%08X 0x%08X", load_be32(file), load_be32(file + 4));
    return nullptr;
  }
  // Pass 1: every block lies inside the file and passes the checks of its kind.
  const std::uint32_t blockCount = load_be32(file + 0x0c);
  // Bounds the count before the walk: a file of 0x40 bytes has room for at most (0x40 - 0x20) / 8
  // = 4 blocks.
  if (blockCount > (size - kHeaderSize) / kBlockHeader) {
    refuse("%u blocks cannot fit in 0x%X bytes", blockCount, size);
    return nullptr;
  }
  std::uint32_t fields = 0, keyFrames = 0, textures = 0;
  bool haveEmitter = false, haveShape = false;
  std::uint32_t offset = kHeaderSize;
  for (std::uint32_t i = 0; i < blockCount; ++i) {
    // offset never exceeds size, because each block is checked to fit before it is added, so this
    // subtraction cannot wrap.
    if (size - offset < kBlockHeader) {
      refuse("block %u at 0x%X runs past the end of the file (0x%X)", i, offset, size);
      return nullptr;
    }
    const Block b = {file + offset, offset, load_be32(file + offset + 4), load_be32(file + offset)};
    // A size below the 8-byte header would make the next block start inside this one.
    if (b.size < kBlockHeader || b.size > size - offset) {
      refuse("block %u at 0x%X has the size 0x%X, which does not fit 0x%X bytes of file", i, offset, b.size);
      return nullptr;
    }
    if (!checkKnownBlock(b)) return nullptr;
    // A comparison counts as 1 or 0, so these lines count kinds without branches.
    fields += b.tag == ZPATag("FLD1");
    keyFrames += b.tag == ZPATag("KFA1");
    textures += b.tag == ZPATag("TEX1");
    haveEmitter |= b.tag == ZPATag("BEM1");
    haveShape |= b.tag == ZPATag("BSP1");
    offset += b.size;
  }
  if (fields > 255 || keyFrames > 255 || textures > 255) {
    refuse("%u field, %u key-frame and %u texture blocks: at most 255 of each", fields, keyFrames, textures);
    return nullptr;
  }
  // These two kinds are required; all others may be missing.
  if (!haveEmitter || !haveShape) {
    refuse("an emitter block and a shape block are needed (found %u and %u)", haveEmitter, haveShape);
    return nullptr;
  }

  // Pass 2: decode and copy.
  ZPAResource* resource = make<ZPAResource>(heap);
  // Each step is tried only if the one before worked, so testing data alone covers all three.
  ZPAEmitterData** entries = resource != nullptr ? makeArray<ZPAEmitterData*>(heap, 1) : nullptr;
  // Zeroed memory matters here: the field, key-frame and texture counts start at 0, and blocks the
  // file lacks stay null.
  ZPAEmitterData* data = entries != nullptr ? makeArray<ZPAEmitterData>(heap, 1) : nullptr;
  if (data == nullptr) {
    refuse("no memory for a resource");
    return nullptr;
  }
  // The tables are sized by the counts of the first pass, so the growing indexes in the second
  // pass cannot run past them. Kinds that do not occur get no table.
  if ((fields != 0 && (data->mFields = makeArray<ZPADataBlock*>(heap, fields)) == nullptr) ||
      (keyFrames != 0 && (data->mKeyFrames = makeArray<ZPAKeyFrameBlock*>(heap, keyFrames)) == nullptr) ||
      (textures != 0 && (data->mTextureMap = makeArray<std::uint16_t>(heap, textures)) == nullptr)) {
    refuse("no memory for the block tables of a resource");
    return nullptr;
  }
  offset = kHeaderSize;
  for (std::uint32_t i = 0; i < blockCount; ++i) {
    // Needs no bounds check, as the first pass walked the same sizes; the image must not change
    // between the two passes.
    const Block b = {file + offset, offset, load_be32(file + offset + 4), load_be32(file + offset)};
    offset += b.size;
    bool ok = true;
    switch (b.tag) {
      // If a kind that is kept only once occurs again, the later block replaces the earlier one.
      case ZPATag("BEM1"): ok = (data->mEmitterBlock = keepBlock(b, heap)) != nullptr; break;
      case ZPATag("BSP1"): ok = decodeShape(b, heap, &data->mShape); break;
      case ZPATag("ESP1"): ok = decodeShapeAnim(b, heap, &data->mShapeAnim); break;
      case ZPATag("SSP1"): ok = decodeChild(b, heap, &data->mChild); break;
      case ZPATag("ETX1"): ok = decodeIndTex(b, heap, &data->mIndTex); break;
      case ZPATag("FLD1"): ok = (data->mFields[data->mFieldCount++] = keepBlock(b, heap)) != nullptr; break;
      case ZPATag("KFA1"): ok = (data->mKeyFrames[data->mKeyFrameCount++] = keepKeyFrames(b, heap)) != nullptr; break;
      case ZPATag("TEX1"): {
        // The map turns the file's own texture number into the bank's index: the file's texture 0
        // may well be entry 7 of the bank. A texture registered here stays in the bank even if a
        // later block is refused.
        const std::uint16_t index = textureBank->registerTexture(b.at, b.size, heap);
        ok = index != kZPANoTexture;
        data->mTextureMap[data->mTextureCount++] = index;
        break;
      }
      default: break;
    }
    if (!ok) {
      refuse("the resource is refused at block %u (0x%X)", i, b.offset);
      return nullptr;
    }
  }
  // The resource holds an array of data pointers; this loader always makes it with a single entry.
  entries[0] = data;
  resource->mData = entries;
  resource->mCount = 1;
  return resource;
}

// ---- Bank ---------------------------------------------------------------------------------------------

ZPAResourceBank::ZPAResourceBank(std::uint32_t resourceCapacity, std::uint32_t textureCapacity, ZCOHeap* heap)
    : mHeap(heap != nullptr ? heap : ZPACurrentHeap()) {
  mResources.mResources = makeArray<ZPAResource*>(mHeap, resourceCapacity);
  mTextureBank.mTextures = makeArray<ZPATexture*>(mHeap, textureCapacity);
  if (mResources.mResources == nullptr || mTextureBank.mTextures == nullptr) return;
  // Capacities are set only once both tables exist, so that no entry can be written through a null
  // table.
  mResources.mCapacity = resourceCapacity;
  mTextureBank.mCapacity = textureCapacity;
  // Last step of the construction: the bank counts as valid only when the fallback texture could
  // be made as well.
  mValid = mTextureBank.makeDefaultTexture(mHeap);
}

// Finds an already loaded file by its path and registers its image. It returns the index in the
// resource list, or kZPANoRoom when the file or its size cannot be had.
std::uint32_t ZPAResourceBank::registerResource(const char* path, std::int32_t id) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) {
    ZCOReportf("ZPAResourceBank: %s not found\n", path);
    return kZPANoRoom;
  }
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  // All bits set is the loader's answer for an unknown size; taken as a real size it would let the
  // block checks run far past the image.
  if (size == 0xFFFFFFFFu) {
    ZCOReportf("ZPAResourceBank: the size of %s is not known\n", path);
    return kZPANoRoom;
  }
  return registerResourceImage(image, size, id);
}

std::uint32_t ZPAResourceBank::registerResourceImage(const void* image, std::uint32_t size, std::int32_t id) {
  if (!mValid) return kZPANoRoom;
  // Tested before loading, so a full list costs no heap memory. add is called with null only for
  // its report, as it returns before using the resource.
  if (mResources.mCount >= mResources.mCapacity) return mResources.add(nullptr, id);
  ZPAResource* resource = ZPAResourceLoader::load(image, size, mHeap, &mTextureBank);
  if (resource == nullptr) return kZPANoRoom;
  return mResources.add(resource, id);
}
