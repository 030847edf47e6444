// The loader of model files ("Z3D2" container, types "bmd3" and "bmd2") and material-table files
// (types "bmt3" and "bmt2"): it converts the image in place once, then reads its blocks into a
// Z3DModelResource or a Z3DMaterialTable that point into the image.
//
// The image is outside data. Every count and index the file gives is checked against the table it
// indexes and every table against its block, before anything is built from it: a file that does
// not hold is refused (null) with a message that names the file and the block. The image stays
// converted either way.
#pragma once

#include <cstdint>

#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DSwap.h"
#include "Zcore/ZCOErrorText.h"

class Z3DMatReader;

class Z3DModelLoaderDataBase {
public:
  // A model from an image of `length` bytes with the given load flags; null for a null image, a
  // magic other than "Z3D2", a type other than "bmd3" and "bmd2", or a refused file. `name` names
  // the file in messages; the reason of a refusal goes to `error` when given, else to the report
  // print.
  static Z3DModelResource* load(void* image, std::uint32_t length, std::uint32_t flags, const char* name = nullptr,
                                ZCOErrorText* error = nullptr);
  // A material table ("bmt3", "bmt2"); its materials are made with the factory flags 0x55100000.
  static Z3DMaterialTable* loadMaterialTable(void* image, std::uint32_t length, const char* name = nullptr,
                                             ZCOErrorText* error = nullptr);

  virtual bool loadBlocks(std::uint32_t flags);
  virtual bool loadMaterialTableBlocks();
  virtual void setupBillboards();
  virtual ~Z3DModelLoaderDataBase() = default;
  // The reader of the other version's block does nothing.
  virtual bool readMaterial3(std::uint8_t* block, std::uint32_t size, std::uint32_t flags) { return true; }
  virtual bool readMaterial2(std::uint8_t* block, std::uint32_t size, std::uint32_t flags) { return true; }
  virtual bool readMaterialTable3(std::uint8_t* block, std::uint32_t size) { return true; }
  virtual bool readMaterialTable2(std::uint8_t* block, std::uint32_t size) { return true; }

protected:
  Z3DModelLoaderDataBase(std::uint8_t* image, std::uint32_t fileSize, const char* name, ZCOErrorText* error);

  bool readInformation(std::uint8_t* block, std::uint32_t size, std::uint32_t flags);
  bool readVertex(std::uint8_t* block, std::uint32_t size);
  bool readEnvelope(std::uint8_t* block, std::uint32_t size);
  bool readDrawMatrix(std::uint8_t* block, std::uint32_t size);
  bool readJoint(std::uint8_t* block, std::uint32_t size);
  bool readShape(std::uint8_t* block, std::uint32_t size);
  bool readTexture(std::uint8_t* block, std::uint32_t size);
  bool readTextureForTable(std::uint8_t* block, std::uint32_t size);
  // Materials of a MAT3 or MAT2 block into the model, and into the material table.
  bool readMaterials(Z3DMatReader& reader, std::uint16_t uniqueCount, std::uint8_t* block, std::uint32_t size,
                     std::uint32_t flags);
  bool readTableMaterials(Z3DMatReader& reader, std::uint8_t* block, std::uint32_t size);
  // What one block reader cannot see: indices of one block into another's tables.
  bool checkAcrossBlocks();

  // Refuses the file: "<name>: <tag> block at 0x<offset>: <reason>".
  bool refuse(const std::uint8_t* block, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // Whether bytes [at, at + bytes) of a block of `size` bytes exist, at an address aligned to
  // `align`; refuses the file with the table's name when not.
  bool table(const std::uint8_t* block, std::uint32_t size, std::uint64_t at, std::uint64_t bytes,
             std::uint32_t align, const char* what);
  ZTLNameTable* nameTable(std::uint8_t* block, std::uint32_t size, std::uint32_t field);
  Z3DTextureTable* textureTable(std::uint8_t* block, std::uint32_t size, ZTLNameTable** names);

  std::uint8_t* mImage;
  std::uint32_t mFileSize;
  const char* mName;
  ZCOErrorText* mError;
  Z3DModelResource* mModel = nullptr;
  Z3DMaterialTable* mTable = nullptr;
  // The SHP1 block being read (for setupBillboards).
  const std::uint8_t* mShapeBlock = nullptr;
  std::uint32_t mShapeBlockSize = 0;
  // Hierarchy entries of INF1 up to its end entry.
  std::uint32_t mHierarchyEntries = 0;
  // Tags already read: a file holds each block once.
  std::uint32_t mSeen = 0;

  friend class Z3DModelLoaderV3;
  friend class Z3DModelLoaderV2;
};
