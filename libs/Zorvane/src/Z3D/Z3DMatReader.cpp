// MAT3 and MAT2 readers: table extents, index checks and the material factory.
#include "Z3D/Z3DMatReader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Z3D/Z3DBlockFactory.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Zcore/ZCOErrorText.h"

namespace {

using Table = Z3DMatReader::Table;

// Turns a material of a block into a Z3DMaterial in three steps. The constructor cuts the block
// into tables bounded by each other's offsets, Decode and DecodeIndirect gather the material's
// values in a Decoded, and makeMaterial then allocates the blocks and fills them. Z3DMatBuild
// carries the first bad index or value to makeMaterial, which tests it before allocating, so a
// refused material leaves the target as it was. Decode must run first, since DecodeIndirect uses
// the stage capacity it sets. Matrices and fog stay pointers into the block until they are copied.
constexpr std::uint32_t kIndirectRecordSize = 312;

// Entry sizes by table; the records' size comes from the layout.
constexpr std::uint32_t kStrides[Z3DMatReader::kTableCount] = {
    0, 2, 1, kIndirectRecordSize, 4, 4, 1, 8, 4, 52, 1, 4, 4, 100, 100, 2, 4, 8, 4, 1, 20, 4, 4, 44, 8, 4, 4, 1, 1, 16};

// Indexed by Table: the header byte where each table's offset is stored. The order must follow the
// enum, as must kStrides.
constexpr std::uint8_t kMat3Fields[Z3DMatReader::kTableCount] = {
    0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C, 0x40, 0x44,
    0x48, 0x4C, 0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0x68, 0x6C, 0x70, 0x74, 0x78, 0x7C, 0x80};
// The zeros are the indirect, ambient-colour and light tables, which this version lacks; the
// fields after each gap move down to close it.
constexpr std::uint8_t kMat2Fields[Z3DMatReader::kTableCount] = {
    0x0C, 0x10, 0x14, 0, 0x18, 0x1C, 0x20, 0x24, 0, 0, 0x28, 0x2C, 0x30, 0x34, 0x38,
    0x3C, 0x40, 0x44, 0x48, 0x4C, 0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0x68, 0x6C, 0x70, 0x74};

// Positional, so the values must keep the member order of RecordLayout. The last list, one 16-bit
// index at 0x14A, ends at 0x14C, which is the record size of 332.
constexpr Z3DMatReader::RecordLayout kMat3Layout = {332,   0x08,  0x0C,  0x14,  0x28,  0x48,  0x84,
                                                    0x94,  0x9C,  0xAC,  0xBC,  0xDC,  0xE4,  0x104,
                                                    0x124, 0x144, 0x146, 0x148, 0x14A};
// The 0 for ambColors is what makeMaterial tests to leave ambient colours out. The last index at
// 0x136 ends at 0x138, the record size of 312.
constexpr Z3DMatReader::RecordLayout kMat2Layout = {312,   0x08,  0x0C,  0,     0x14,  0x34,  0x70,
                                                    0x80,  0x88,  0x98,  0xA8,  0xC8,  0xD0,  0xF0,
                                                    0x110, 0x130, 0x132, 0x134, 0x136};

// Copies bytes because an entry may lie at an odd address; no swap is needed, as the block is
// already in host order.
std::uint16_t Read16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t Read32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

float ReadF32(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

GXColor ReadColor(const std::uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

// Everything a material takes from its block, checked, before anything is allocated.
struct Decoded {
  std::uint8_t drawMode = 1;
  // 0xFF here and in the fields below means the material names no entry; recordDisplayList later
  // writes such a cull mode as no culling.
  std::uint8_t cullMode = 0xFF;
  std::uint8_t chanCount = 0;
  std::uint8_t texGenCount = 0;
  std::uint8_t tevStageNum = 0xFF;
  std::uint8_t depthCompareLoc = 0xFF;
  std::uint16_t depthMode = 0xFFFF;
  std::uint8_t dither = 0xFF;
  std::uint32_t stages = 0;  // n: the TEV block's stage capacity asked for
  GXColor matColor[2] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
  GXColor ambColor[2] = {{0x32, 0x32, 0x32, 0x32}, {0x32, 0x32, 0x32, 0x32}};
  std::uint16_t chanCtrl[4] = {};
  Z3DTexCoordGen gens[8] = {};
  // Points into the block, not at a copy; null where the material has no matrix in that slot.
  const std::uint8_t* texMatrices[8] = {};
  std::uint16_t texNo[8] = {};
  GXColor konst[4] = {};
  GXColorS10 tevColors[4] = {};
  std::uint8_t swapTables[4] = {};
  Z3DTevOrder orders[16] = {};
  Z3DTevStage tevStages[16];
  std::uint8_t konstColorSel[16] = {};
  std::uint8_t konstAlphaSel[16] = {};
  const std::uint8_t* fog = nullptr;
  // Low 16 bits: the id, 0xFFFF for none. Bits 16-23 and 24-31: the two references.
  std::uint32_t alphaTest = 0xFFFF;
  Z3DBlend blend = {1, 4, 5, 5};
  Z3DNBTScaleInfo nbt = {0, {}, {1.0f, 1.0f, 1.0f}};
  bool indirect = false;  // the block has indirect records
  std::uint8_t indStageNum = 0;
  Z3DIndirectOrder indOrders[4] = {};
  Z3DIndirectMatrix indMatrices[3] = {};
  Z3DIndirectScale indScales[4] = {};
  Z3DTevIndirectStage indTevStages[16] = {};
};

// Channel record {enable, material source, light mask, diffuse, attenuation, ambient source} as a
// channel control.
std::uint16_t PackChannel(const std::uint8_t* r) {
  // The light mask is split: lights 0-3 go to bits 2-5 and lights 4-7 to bits 11-14, so mask 0x81
  // gives 0x4004. An ambient source of 0xFF is caught first, because the mask with 1 would turn it
  // into 1.
  const std::uint32_t enable = r[0] & 1, materialSource = r[1] & 1, mask = r[2], diffuse = r[3] & 3,
                      attenuation = r[4], ambientSource = r[5] == 0xFF ? 0 : r[5] & 1;
  // Attenuation 0 also clears the diffuse bits; 1 sets bits 9 and 10, 2 sets bit 10 alone.
  return static_cast<std::uint16_t>(materialSource | enable << 1 | (mask & 0xF) << 2 | (mask & 0xF0) << 7 |
                                    ambientSource << 6 | (attenuation == 0 ? 0 : diffuse) << 7 |
                                    std::uint32_t{attenuation != 2} << 9 | std::uint32_t{attenuation != 0} << 10);
}

}  // namespace

// Index lookups of one material that remember the first index its table does not hold.
class Z3DMatBuild {
public:
  Z3DMatBuild(const Z3DMatReader& reader, std::uint32_t material, const std::uint8_t* record)
      : mReader(reader), mMaterial(material), mRecord(record) {}

  // The entry named by the 8-bit index at `at` in the record; null for none (0xFF) or a bad index.
  const std::uint8_t* byIndex8(std::uint32_t at, Table t, const char* what) {
    // 0xFF is tested before the lookup, so an 8-bit index reaches entries 0-254 at most and an
    // absent entry is not reported as a failure.
    const std::uint32_t index = mRecord[at];
    return index == 0xFF ? nullptr : lookup(t, index, what);
  }
  // The same for the 16-bit index `k` of the list at `at`; none is 0xFFFF.
  const std::uint8_t* byIndex16(std::uint32_t at, std::uint32_t k, Table t, const char* what) {
    const std::uint32_t index = Read16(mRecord + at + 2 * k);
    return index == 0xFFFF ? nullptr : lookup(t, index, what);
  }
  // The first failure of the material is kept, after "material <i>: ".
  void fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    // Decoding goes on after a failure, so later ones must not overwrite the message that names
    // the first cause.
    if (mFailed) return;
    mFailed = true;
    // The prefix is at most 16 characters for a 16-bit material number, so the size left for the
    // text below stays positive.
    const int prefix = std::snprintf(mMessage, sizeof mMessage, "material %u: ", mMaterial);
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(mMessage + prefix, sizeof mMessage - prefix, fmt, args);
    va_end(args);
  }
  bool failed() const { return mFailed; }
  const char* message() const { return mMessage; }
  const std::uint8_t* record() const { return mRecord; }

private:
  const std::uint8_t* lookup(Table t, std::uint32_t index, const char* what) {
    // Reads a protected member: the reader befriends the global class Z3DMatBuild, which is why
    // this class stands outside the unnamed namespaces.
    const Z3DMatReader::TableView& v = mReader.mTables[t];
    // With 3 entries of 4 bytes, index 2 gives byte 8 and index 3 fails. A table that is absent
    // has a count of 0, so any index into it fails too.
    if (index < v.mCount) return v.mData + index * kStrides[t];
    fail("%s index %u is past the end of its table (%u entries)", what, index, v.mCount);
    return nullptr;
  }

  const Z3DMatReader& mReader;
  std::uint32_t mMaterial;
  const std::uint8_t* mRecord;
  bool mFailed = false;
  char mMessage[128] = {};
};

namespace {

// Failures are reported through `b` alone: a bad index leaves the default in `d` and decoding
// continues, so the caller must test b.failed() before it uses `d`.
void Decode(Z3DMatBuild& b, const Z3DMatReader::RecordLayout& L, bool hasAmbient, std::uint32_t flags,
            Decoded& d) {
  const std::uint8_t* rec = b.record();
  // The draw mode is stored in the record itself; bytes 1-7 are indexes into tables.
  d.drawMode = rec[0];
  if (const std::uint8_t* e = b.byIndex8(1, Table::kCullModes, "cull mode")) d.cullMode = Read32(e) & 0xFF;
  if (const std::uint8_t* e = b.byIndex8(2, Table::kChanCounts, "colour-channel count")) d.chanCount = *e;
  if (const std::uint8_t* e = b.byIndex8(3, Table::kTexGenCounts, "texture-generator count")) d.texGenCount = *e;
  const std::uint8_t* stageCount = b.byIndex8(4, Table::kTevStageCounts, "TEV stage count");
  if (stageCount != nullptr) d.tevStageNum = *stageCount;
  if (const std::uint8_t* e = b.byIndex8(5, Table::kDepthCompareLocs, "depth-compare location")) {
    d.depthCompareLoc = *e;
  }
  if (const std::uint8_t* e = b.byIndex8(6, Table::kDepthModes, "depth mode")) {
    // Out-of-range values are refused here; otherwise the masks below would silently turn them
    // into another valid mode.
    if (e[0] > 1 || e[1] > 7 || e[2] > 1) {
      b.fail("depth mode {%u, %u, %u} is no depth mode (enable 0-1, function 0-7, update 0-1)", e[0], e[1],
             e[2]);
    }
    // {1, 3, 1} packs to 0x17: enable in bit 4, function in bits 1-3, update in bit 0.
    d.depthMode = static_cast<std::uint16_t>((e[0] & 1) << 4 | (e[1] & 7) << 1 | (e[2] & 1));
  }
  if (const std::uint8_t* e = b.byIndex8(7, Table::kDithers, "dither")) d.dither = *e;

  // The stage capacity: the stage count, or the texture count when larger, or the flags' minimum;
  // never more than the largest TEV block holds.
  std::uint32_t textures = 0;
  for (std::uint32_t j = 0; j < 8; ++j) textures += Read16(rec + L.texNumbers + 2 * j) != 0xFFFF;
  const std::uint32_t s = stageCount != nullptr ? *stageCount : 0;
  const std::uint32_t c = textures == 0 ? s : std::max(s, textures);
  // A stage count of 2 with 3 textures and flags 0x00040000 gives a capacity of 4, while
  // tevStageNum stays 2. The cap of 16 also keeps the loops below inside the arrays of Decoded.
  d.stages = std::min<std::uint32_t>(std::max(c, (flags >> 16) & 0x1F), 16);

  for (std::uint32_t k = 0; k < 2; ++k) {
    if (const std::uint8_t* e = b.byIndex16(L.matColors, k, Table::kMatColors, "material colour")) {
      d.matColor[k] = ReadColor(e);
    }
    // Without this test a layout whose ambColors is 0 would read the first bytes of the record as
    // colour indexes.
    if (hasAmbient) {
      if (const std::uint8_t* e = b.byIndex16(L.ambColors, k, Table::kAmbColors, "ambient colour")) {
        d.ambColor[k] = ReadColor(e);
      }
    }
  }
  // Packs to 0x0500: diffuse 2 in bits 7-8 and, for attenuation 2, bit 10.
  static constexpr std::uint8_t kDefaultChannel[6] = {0, 0, 0, 2, 2, 0};
  for (std::uint32_t k = 0; k < 4; ++k) {
    const std::uint8_t* e = b.byIndex16(L.channels, k, Table::kChannels, "colour-channel");
    d.chanCtrl[k] = PackChannel(e != nullptr ? e : kDefaultChannel);
  }
  for (std::uint32_t k = 0; k < 8; ++k) {
    const std::uint8_t* e = b.byIndex16(L.texGens, k, Table::kTexGens, "texture-generator");
    // The pad byte is set to 0 and not taken from the entry.
    d.gens[k] = e != nullptr ? Z3DTexCoordGen{e[0], e[1], e[2], 0} : Z3DTexCoordGen{1, 4, 60, 0};
    d.texMatrices[k] = b.byIndex16(L.texMatrices, k, Table::kTexMatrices, "texture-matrix");
  }
  if (const std::uint8_t* e = b.byIndex16(L.fog, 0, Table::kFogs, "fog")) d.fog = e;
  if (const std::uint8_t* e = b.byIndex16(L.alphaTest, 0, Table::kAlphaTests, "alpha-test")) {
    // Bytes 1 and 4 are the references, where each value from 0 to 255 is allowed, so they are not
    // checked.
    if (e[0] > 7 || e[2] > 3 || e[3] > 7) {
      b.fail("alpha test {%u, %u, %u} is no alpha test (compares 0-7, operation 0-3)", e[0], e[2], e[3]);
    }
    // {4, 128, 1, 3, 64} gives 0x4080008B: id 4 << 5 | 1 << 3 | 3 = 0x8B, then the references 0x80
    // and 0x40 above it.
    d.alphaTest = ((e[0] & 7u) << 5 | (e[2] & 3u) << 3 | (e[3] & 7u)) | std::uint32_t{e[1]} << 16 |
                  std::uint32_t{e[4]} << 24;
  }
  if (const std::uint8_t* e = b.byIndex16(L.blend, 0, Table::kBlends, "blend")) d.blend = {e[0], e[1], e[2], e[3]};
  if (const std::uint8_t* e = b.byIndex16(L.nbtScale, 0, Table::kNBTScales, "NBT-scale")) {
    d.nbt.mEnable = e[0];
    // The scales start at byte 4, after the enable byte and its three pad bytes.
    for (int k = 0; k < 3; ++k) d.nbt.mScale[k] = ReadF32(e + 4 + 4 * k);
  }

  // Slots at or past the capacity are not read, so a bad index there does not refuse the material.
  // Texture numbers exist for the first 8 stages only.
  for (std::uint32_t j = 0; j < d.stages; ++j) {
    if (j < 8) {
      // Only whether the entry exists is checked here: the value indexes the model's texture table.
      const std::uint8_t* e = b.byIndex16(L.texNumbers, j, Table::kTexNumbers, "texture-number");
      d.texNo[j] = e != nullptr ? Read16(e) : 0xFFFF;
    }
    const std::uint8_t* o = b.byIndex16(L.tevOrders, j, Table::kTevOrders, "TEV order");
    d.orders[j] = o != nullptr ? Z3DTevOrder{o[0], o[1], o[2], 0} : Z3DTevOrder{0xFF, 0xFF, 0xFF, 0};
    // The constructor gives stage j its register ids, which setFromInfo keeps; a stage left as
    // default-constructed would carry the ids of stage 0.
    d.tevStages[j] = Z3DTevStage(j);
    const std::uint8_t* desc = b.byIndex16(L.tevStages, j, Table::kTevStages, "TEV stage");
    Z3DTevStageDesc info = gZ3DDefaultTevStageDesc;
    if (desc != nullptr) std::memcpy(&info, desc, sizeof info);
    d.tevStages[j].setFromInfo(info);
    // Without an entry the stage keeps swap mode 0 from its constructor, since setFromInfo does
    // not touch those bits.
    if (const std::uint8_t* m = b.byIndex16(L.swapModes, j, Table::kSwapModes, "swap-mode")) {
      d.tevStages[j].setSwapMode(m[0], m[1]);
    }
    // The konst selections are plain values in the record, one byte per stage, not indexes.
    d.konstColorSel[j] = rec[L.konstColorSels + j];
    d.konstAlphaSel[j] = rec[L.konstAlphaSels + j];
  }
  for (std::uint32_t k = 0; k < 4; ++k) {
    const std::uint8_t* kc = b.byIndex16(L.konstColors, k, Table::kKonstColors, "konst colour");
    // A missing konst colour becomes opaque white, whereas a missing TEV colour stays zero.
    d.konst[k] = kc != nullptr ? ReadColor(kc) : GXColor{0xFF, 0xFF, 0xFF, 0xFF};
    if (const std::uint8_t* tc = b.byIndex16(L.tevColors, k, Table::kTevColors, "TEV colour")) {
      // The components are signed: the cast turns a stored 0xFFFF into -1.
      d.tevColors[k] = {static_cast<std::int16_t>(Read16(tc)), static_cast<std::int16_t>(Read16(tc + 2)),
                        static_cast<std::int16_t>(Read16(tc + 4)), static_cast<std::int16_t>(Read16(tc + 6))};
    }
    const std::uint8_t* st = b.byIndex16(L.swapTables, k, Table::kSwapTables, "swap-table");
    // Maps each component to itself and packs to 0x1B, with the first component in the top two
    // bits.
    static constexpr std::uint8_t kIdentity[4] = {0, 1, 2, 3};
    if (st == nullptr) st = kIdentity;
    d.swapTables[k] = static_cast<std::uint8_t>((st[0] & 3) << 6 | (st[1] & 3) << 4 | (st[2] & 3) << 2 | (st[3] & 3));
  }
}

// Sets d.indirect even for a null record, so makeMaterial then writes the defaults into the blocks
// instead of leaving what the factories made.
void DecodeIndirect(const std::uint8_t* record, Decoded& d) {
  d.indirect = true;
  // An absent or invalid record leaves the defaults: no stages and zero indirect TEV stages.
  if (record == nullptr || record[0] != 1) return;
  d.indStageNum = record[1];
  // The record has room for 4 orders and scales and 3 matrices, hence this limit and the j < 3
  // test below.
  const std::uint32_t k = std::min<std::uint32_t>(record[1], 4);
  for (std::uint32_t j = 0; j < k; ++j) {
    // Layout of the record: orders at 0x04, matrices at 0x14 (3 * 28 bytes), scales at 0x68, TEV
    // stages at 0x78 (16 * 12 bytes), which ends at 312.
    d.indOrders[j] = {record[0x04 + 4 * j], record[0x05 + 4 * j], {}};
    d.indScales[j] = {record[0x68 + 4 * j], record[0x69 + 4 * j], {}};
    if (j < 3) {
      Z3DIndirectMatrix& m = d.indMatrices[j];
      const std::uint8_t* e = record + 0x14 + 28 * j;
      for (int f = 0; f < 6; ++f) m.mMatrix[f / 3][f % 3] = ReadF32(e + 4 * f);
      m.mScaleExponent = static_cast<std::int8_t>(e[24]);
    }
  }
  // Copies the 9 value bytes of each 12-byte entry; the pad bytes stay zero.
  for (std::uint32_t j = 0; j < d.stages; ++j) std::memcpy(&d.indTevStages[j], record + 0x78 + 12 * j, 9);
}

// The blocks a material made here owns, freed when the material cannot be finished.
void DiscardBlocks(Z3DMaterial& m) {
  // Matrices and fog are reached through their blocks, so they are freed first. A block can be
  // null here when its allocation failed.
  if (m.mTexCoordBlock != nullptr) {
    for (std::uint32_t k = 0; k < 8; ++k) delete m.mTexCoordBlock->getTexMatrix(k);
  }
  if (m.mPixelBlock != nullptr) delete m.mPixelBlock->getFog();
  delete m.mChannelBlock;
  delete m.mTexCoordBlock;
  delete m.mTevBlock;
  delete m.mIndirectBlock;
  delete m.mPixelBlock;
  // Cleared because a target supplied by the caller outlives the failure and must not keep
  // pointers to freed blocks.
  m.mChannelBlock = nullptr;
  m.mTexCoordBlock = nullptr;
  m.mTevBlock = nullptr;
  m.mIndirectBlock = nullptr;
  m.mPixelBlock = nullptr;
}

}  // namespace

// On a refusal mValid stays false and the material count is 0, so the make methods return null.
// The header must be readable in full before its offset fields are.
Z3DMatReader::Z3DMatReader(const void* block, std::uint32_t length, const std::uint8_t (&fields)[kTableCount],
                           std::uint32_t headerSize, const RecordLayout& layout, const char* tag)
    : mLayout(layout), mTag(tag) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  if (bytes == nullptr || length < headerSize) {
    refuse("%s: the block needs a 0x%X-byte header, 0x%X bytes are given", tag, headerSize, length);
    return;
  }
  const std::uint32_t declared = Read32(bytes + 4);
  if (declared < headerSize) {
    refuse("%s: the block's size 0x%X is smaller than its 0x%X-byte header", tag, declared, headerSize);
    return;
  }
  // Neither size is trusted alone: a declared 0x200 with 0x180 bytes given is read as 0x180.
  const std::uint32_t size = std::min(declared, length);
  std::uint32_t offsets[kTableCount] = {};
  for (std::uint32_t t = 0; t < kTableCount; ++t) {
    if (fields[t] != 0) offsets[t] = Read32(bytes + fields[t]);
  }
  // Indirect records are present only when they lie 5 or more bytes past the name table's start
  // (an unsigned difference, so one before it counts as far past).
  if (offsets[kIndirect] - offsets[kNames] < 5) offsets[kIndirect] = 0;
  for (std::uint32_t t = 0; t < kTableCount; ++t) {
    const std::uint32_t start = offsets[t];
    // Such a table keeps its empty view, with null data and a count of 0.
    if (start == 0 || start >= size) continue;
    // The table ends at the nearest larger offset, in whatever order the tables lie. Records at
    // 0x84 followed by a table at 0x1D0 span 332 bytes, which is one MAT3 record. Tables with
    // equal offsets get the same end.
    std::uint32_t end = size;
    for (std::uint32_t u : offsets) {
      if (u > start && u < end) end = u;
    }
    // kStrides holds 0 for the records, so dividing by it must be avoided.
    const std::uint32_t stride = t == kRecords ? layout.size : kStrides[t];
    // A partial entry at the end is dropped, but padding long enough for an entry is counted, so
    // the count is an upper limit.
    mTables[t] = {bytes + start, (end - start) / stride};
  }
  mMaterialCount = Read16(bytes + 8);
  // This is what allows remap() to read without a check of its own for each i below the material
  // count.
  if (mTables[kRemap].mCount < mMaterialCount) {
    refuse("%s: the remap table holds %u entries for %u materials", tag, mTables[kRemap].mCount, mMaterialCount);
    mMaterialCount = 0;
    return;
  }
  mValid = true;
}

void Z3DMatReader::refuse(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(mError, sizeof mError, fmt, args);
  va_end(args);
}

// Has no bounds check: `i` must be below the material count.
std::uint16_t Z3DMatReader::remap(std::uint32_t i) const { return Read16(mTables[kRemap].mData + 2 * i); }

// Materials may share a record: with remap 0, 1, 0, material 2 reads record 0. The remap value
// comes from the block and is checked here.
const std::uint8_t* Z3DMatReader::record(std::uint32_t i) const {
  const std::uint32_t r = remap(i);
  return r < mTables[kRecords].mCount ? mTables[kRecords].mData + r * mLayout.size : nullptr;
}

Z3DMaterial* Z3DMatReader::makeMaterial(Z3DMaterial* target, std::uint32_t i, std::uint32_t flags,
                                        ZCOErrorText* error) const {
  if (!mValid) {
    if (error != nullptr) error->set("%s", mError);
    return nullptr;
  }
  if (i >= mMaterialCount) {
    if (error != nullptr) error->set("%s: there is no material %u of %u", mTag, i, mMaterialCount);
    return nullptr;
  }
  const std::uint8_t* rec = record(i);
  if (rec == nullptr) {
    if (error != nullptr) {
      error->set("%s: material %u uses record %u, the block holds %u", mTag, i, remap(i), mTables[kRecords].mCount);
    }
    return nullptr;
  }
  Z3DMatBuild build(*this, i, rec);
  Decoded d;
  Decode(build, mLayout, mLayout.ambColors != 0, flags, d);
  // Indirect records are indexed by the material number itself, not through the remap table. A
  // material past the end of that table gets the defaults.
  if (mTables[kIndirect].mData != nullptr) {
    DecodeIndirect(i < mTables[kIndirect].mCount ? mTables[kIndirect].mData + i * kIndirectRecordSize : nullptr, d);
  }
  if (build.failed()) {
    if (error != nullptr) error->set("%s: %s", mTag, build.message());
    return nullptr;
  }

  Z3DMaterial* m = target != nullptr ? target : new (std::nothrow) Z3DMaterial();
  if (m == nullptr) return nullptr;
  // The block pointers are overwritten without being freed, so a given target must come without
  // blocks. For the channel and pixel blocks the flag is inverted: a clear bit passes 1.
  m->mChannelBlock = Z3DMakeChannelBlock((flags & 0x40000000) == 0 ? 1 : 0);
  m->mTexCoordBlock = Z3DMakeTexCoordBlock(0);
  m->mTevBlock = Z3DMakeTevBlock(static_cast<std::int32_t>(d.stages));
  m->mIndirectBlock = Z3DMakeIndirectBlock(flags & 0x01000000);
  m->mPixelBlock = Z3DMakePixelBlock((flags & 0x10000000) == 0 ? 1 : 0, d.drawMode);
  // The five results are tested together; DiscardBlocks copes with a mix of null and valid ones.
  bool complete = m->mChannelBlock != nullptr && m->mTexCoordBlock != nullptr && m->mTevBlock != nullptr &&
                  m->mIndirectBlock != nullptr && m->mPixelBlock != nullptr;
  Z3DFogParams* fog = nullptr;
  if (complete && d.fog != nullptr) {
    fog = new (std::nothrow) Z3DFogParams;
    if (fog == nullptr) {
      complete = false;
    } else {
      std::memcpy(fog, d.fog, sizeof *fog);
      m->mPixelBlock->setFog(fog);
    }
  }
  // Stops at the first matrix that cannot be allocated; those already set are freed through the
  // block.
  for (std::uint32_t k = 0; complete && k < 8; ++k) {
    if (d.texMatrices[k] == nullptr) continue;
    Z3DTexMatrixInfo info;
    std::memcpy(&info, d.texMatrices[k], sizeof info);
    auto* matrix = new (std::nothrow) Z3DTexMatrix(info);
    if (matrix == nullptr) complete = false;
    m->mTexCoordBlock->setTexMatrix(k, matrix);
  }
  if (!complete) {
    // The full kind holds the fog; a fixed kind dropped it.
    if (m->mPixelBlock == nullptr || m->mPixelBlock->getFog() != fog) delete fog;
    DiscardBlocks(*m);
    if (target == nullptr) delete m;
    if (error != nullptr) error->set("%s: material %u: the heap cannot hold its blocks", mTag, i);
    return nullptr;
  }
  // Once setFog has kept the record, the block holds it. Without fog both sides are null and
  // nothing is deleted.
  if (m->mPixelBlock->getFog() != fog) delete fog;

  m->mIndex = static_cast<std::uint16_t>(i);
  m->mDrawMode = d.drawMode;
  Z3DChannelBlock& channel = *m->mChannelBlock;
  channel.setColorChanNum(d.chanCount);
  channel.setCullMode(d.cullMode);
  Z3DTexCoordBlock& texCoord = *m->mTexCoordBlock;
  texCoord.setTexGenNum(d.texGenCount);
  texCoord.setNBTScale(d.nbt);
  Z3DPixelBlock& pixel = *m->mPixelBlock;
  pixel.setAlphaTest(d.alphaTest);
  pixel.setBlend(d.blend);
  pixel.setDepthMode(d.depthMode);
  pixel.setDepthCompareLoc(d.depthCompareLoc);
  pixel.setDither(d.dither);
  Z3DTevBlock& tev = *m->mTevBlock;
  tev.setTevStageNum(d.tevStageNum);
  // Stays within the capacity that Z3DMakeTevBlock was given above.
  for (std::uint32_t j = 0; j < d.stages; ++j) {
    if (j < 8) tev.setTexNo(j, d.texNo[j]);
    tev.setTevOrder(j, d.orders[j]);
    tev.setTevStage(j, d.tevStages[j]);
  }
  for (std::uint32_t k = 0; k < 4; ++k) {
    tev.setKonstColor(k, d.konst[k]);
    tev.setTevColor(k, d.tevColors[k]);
    tev.setSwapTable(k, d.swapTables[k]);
  }
  if (mLayout.ambColors != 0) {
    channel.setAmbColor(0, d.ambColor[0]);
    channel.setAmbColor(1, d.ambColor[1]);
  }
  for (std::uint32_t k = 0; k < 2; ++k) channel.setMatColor(k, d.matColor[k]);
  for (std::uint32_t k = 0; k < 4; ++k) channel.setColorChan(k, d.chanCtrl[k]);
  for (std::uint32_t k = 0; k < 8; ++k) texCoord.setTexCoord(k, &d.gens[k]);
  for (std::uint32_t j = 0; j < d.stages; ++j) {
    tev.setKonstColorSel(j, d.konstColorSel[j]);
    tev.setKonstAlphaSel(j, d.konstAlphaSel[j]);
  }
  if (d.indirect) {
    Z3DIndirectBlock& indirect = *m->mIndirectBlock;
    indirect.setIndStageNum(d.indStageNum);
    for (std::uint32_t j = 0; j < std::min<std::uint32_t>(d.indStageNum, 4); ++j) {
      if (j < 3) indirect.setIndTexMatrix(j, d.indMatrices[j]);
      indirect.setIndTexOrder(j, d.indOrders[j]);
      indirect.setIndTexCoordScale(j, d.indScales[j]);
    }
    // The indirect settings of each TEV stage go to the TEV block, not the indirect block.
    for (std::uint32_t j = 0; j < d.stages; ++j) tev.setIndTevStage(j, d.indTevStages[j]);
  }
  return m;
}

// Returns a new copy that the caller owns. It checks just the fog index, so it can succeed for a
// material that makeMaterial refuses over another index.
Z3DFogParams* Z3DMatReader::makeFog(std::uint32_t i) const {
  if (!mValid || i >= mMaterialCount) return nullptr;
  const std::uint8_t* rec = record(i);
  if (rec == nullptr) return nullptr;
  const std::uint32_t index = Read16(rec + mLayout.fog);
  if (index == 0xFFFF || index >= mTables[kFogs].mCount) return nullptr;
  auto* fog = new (std::nothrow) Z3DFogParams;
  if (fog != nullptr) std::memcpy(fog, mTables[kFogs].mData + index * kStrides[kFogs], sizeof *fog);
  return fog;
}

// Like makeFog, returns a new object for the caller to free, and null when slot j is empty, its
// index is past the table or the heap fails.
Z3DTexMatrix* Z3DMatReader::makeTexMatrix(std::uint32_t i, std::uint32_t j) const {
  if (!mValid || i >= mMaterialCount || j >= 8) return nullptr;
  const std::uint8_t* rec = record(i);
  if (rec == nullptr) return nullptr;
  const std::uint32_t index = Read16(rec + mLayout.texMatrices + 2 * j);
  if (index == 0xFFFF || index >= mTables[kTexMatrices].mCount) return nullptr;
  Z3DTexMatrixInfo info;
  std::memcpy(&info, mTables[kTexMatrices].mData + index * kStrides[kTexMatrices], sizeof info);
  return new (std::nothrow) Z3DTexMatrix(info);
}

// The header size 0x84 is the last offset field, at 0x80, plus its 4 bytes.
Z3DMat3Reader::Z3DMat3Reader(const void* block, std::uint32_t length)
    : Z3DMatReader(block, length, kMat3Fields, 0x84, kMat3Layout, "MAT3") {}

// Stops at the first material that points back to an earlier record: remap 0, 1, 2, 0, 1 gives 3.
// Without such a material it is the full count.
std::uint16_t Z3DMat3Reader::uniqueCount() const {
  for (std::uint32_t i = 0; i < mMaterialCount; ++i) {
    if (remap(i) < i) return static_cast<std::uint16_t>(i);
  }
  return mMaterialCount;
}

// The header ends at 0x78, 4 bytes after its last offset field at 0x74.
Z3DMat2Reader::Z3DMat2Reader(const void* block, std::uint32_t length)
    : Z3DMatReader(block, length, kMat2Fields, 0x78, kMat2Layout, "MAT2") {}
