// Readers of the MAT3 and MAT2 blocks of model and material-table files (already in host order):
// a material is a small record of indexes into tables that the block's materials share, and the
// readers turn material i into a Z3DMaterial with blocks of the kinds the load flags and the record
// ask for.
//
// The block is outside data. Each table reaches from its offset to the next table's offset (or the
// block end), and every index a material uses is checked against its table: a material that names
// an entry its table does not hold is refused (null, with the reason), never read past its block.
#pragma once

#include <cstdint>

class Z3DMaterial;
class Z3DTexMatrix;
struct Z3DFogParams;
struct ZCOErrorText;

class Z3DMatReader {
public:
  // Tables of a block, in the order of MAT3's offset fields.
  enum Table : std::uint8_t {
    kRecords, kRemap, kNames, kIndirect, kCullModes, kMatColors, kChanCounts, kChannels, kAmbColors, kLights,
    kTexGenCounts, kTexGens, kTexGens2, kTexMatrices, kTexMatrices2, kTexNumbers, kTevOrders, kTevColors,
    kKonstColors, kTevStageCounts, kTevStages, kSwapModes, kSwapTables, kFogs, kAlphaTests, kBlends, kDepthModes,
    kDepthCompareLocs, kDithers, kNBTScales, kTableCount
  };

  // False when the block cannot be read at all (error() says why); it then has no materials.
  bool valid() const { return mValid; }
  const char* error() const { return mError; }
  std::uint16_t materialCount() const { return mMaterialCount; }
  // Entries of a table that lie inside the block.
  std::uint32_t tableCount(Table t) const { return mTables[t].mCount; }
  // Material i's remap entry (i below the material count).
  std::uint16_t remap(std::uint32_t i) const;

  // Material i with load flags `flags`, into `target` when given, else a new material from the
  // current heap. Null when the material names an entry its tables do not hold, has values no GX
  // field takes, or the heap fails; `error` (when given) then says why.
  Z3DMaterial* makeMaterial(Z3DMaterial* target, std::uint32_t i, std::uint32_t flags,
                            ZCOErrorText* error = nullptr) const;
  // Material i's fog record, or null without one.
  Z3DFogParams* makeFog(std::uint32_t i) const;
  // Material i's texture matrix j (0-7), or null without one.
  Z3DTexMatrix* makeTexMatrix(std::uint32_t i, std::uint32_t j) const;

  // Where a material record keeps each index list (0 for a list the version lacks).
  struct RecordLayout {
    std::uint32_t size;
    std::uint16_t matColors, channels, ambColors, texGens, texMatrices, texNumbers, konstColors, konstColorSels,
        konstAlphaSels, tevOrders, tevColors, tevStages, swapModes, swapTables, fog, alphaTest, blend, nbtScale;
  };

protected:
  // fieldOffsets[t]: where the block header keeps table t's offset (0: the version has none).
  Z3DMatReader(const void* block, std::uint32_t length, const std::uint8_t (&fieldOffsets)[kTableCount],
               std::uint32_t headerSize, const RecordLayout& layout, const char* tag);

  struct TableView {
    const std::uint8_t* mData = nullptr;
    std::uint32_t mCount = 0;
  };

  // Material i's record (through the remap table), or null outside the records.
  const std::uint8_t* record(std::uint32_t i) const;

  const RecordLayout& mLayout;
  const char* mTag;
  TableView mTables[kTableCount] = {};
  std::uint16_t mMaterialCount = 0;
  bool mValid = false;
  char mError[160] = {};

private:
  friend class Z3DMatBuild;
  void refuse(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

class Z3DMat3Reader : public Z3DMatReader {
public:
  // `length`: the bytes readable from `block`; the block's own size field is kept within it.
  Z3DMat3Reader(const void* block, std::uint32_t length);
  // The leading materials whose remap entry is not below their index: the shared records needed.
  std::uint16_t uniqueCount() const;
};

class Z3DMat2Reader : public Z3DMatReader {
public:
  Z3DMat2Reader(const void* block, std::uint32_t length);
  std::uint16_t uniqueCount() const { return mMaterialCount; }
};
