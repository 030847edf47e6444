// The model and material-table loader: block readers with their checks, shapes, materials,
// textures and billboards.
#include "Z3D/Z3DModelLoader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMatReader.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DShape.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLNameTable.h"
#include "nimbus/gx/gx.h"

namespace {

// These codes are compared with the word at byte 4 of the converted image. load accepts the first
// pair and loadMaterialTable the second, and within each pair the code picks the V3 or the V2
// loader.
constexpr std::uint32_t kTypeBmd3 = 0x626D6433, kTypeBmd2 = 0x626D6432;
constexpr std::uint32_t kTypeBmt3 = 0x626D7433, kTypeBmt2 = 0x626D7432;
// GX addresses at most ten matrix slots and textures of at most 1024 x 1024.
constexpr std::uint32_t kMatrixSlots = 10;
constexpr std::uint32_t kMaxTextureSide = 1024;

// These readers check no bounds. A caller must first have compared the block size with the header
// it needs, or passed the range through table().
std::uint16_t U16(const std::uint8_t* b, std::uint32_t at) { return Z3DRead16(b + at); }
std::uint32_t U32(const std::uint8_t* b, std::uint32_t at) { return Z3DRead32(b + at); }
// The bytes are copied as they stand, so the value is right only after Prepare has converted the
// image. Using memcpy instead of a float pointer means the offset need not be 4-byte aligned.
float F32(const std::uint8_t* b, std::uint32_t at) {
  float v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// Builds printable text for messages from the tag word, highest byte first, so 0x53485031 gives
// "SHP1". Bytes outside printable ASCII become '?', which keeps a damaged tag from putting control
// characters into the message.
const char* TagText(const std::uint8_t* block, char (&out)[5]) {
  const std::uint32_t tag = Z3DRead32(block);
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(tag >> (24 - 8 * i));
    out[i] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  out[4] = 0;
  return out;
}

// The bit of a known tag in the loader's seen-set; 0 for others.
std::uint32_t TagBit(std::uint32_t tag) {
  // A tag's place in this list is its bit number: INF1 gives 1, SHP1 at place 5 gives 0x20 and
  // MAT2 at place 8 gives 0x100. The set is a 32-bit word, so the list can hold at most 32 tags.
  constexpr std::uint32_t kTags[] = {Z3DTag("INF1"), Z3DTag("VTX1"), Z3DTag("EVP1"), Z3DTag("DRW1"), Z3DTag("JNT1"),
                                     Z3DTag("SHP1"), Z3DTag("TEX1"), Z3DTag("MAT3"), Z3DTag("MAT2")};
  for (std::uint32_t i = 0; i < sizeof kTags / sizeof kTags[0]; ++i) {
    if (kTags[i] == tag) return 1u << i;
  }
  return 0;
}

// Supplies just the MAT3 steps; the rest of the load runs in the base class, which calls these
// through virtual functions. The reader lives on the stack for one call, and the unique count is
// passed beside it because the common code receives only a base reference.
class Z3DModelLoaderV3 : public Z3DModelLoaderDataBase {
public:
  using Z3DModelLoaderDataBase::Z3DModelLoaderDataBase;
  bool readMaterial3(std::uint8_t* block, std::uint32_t size, std::uint32_t flags) override {
    Z3DMat3Reader reader(block, size);
    return readMaterials(reader, reader.uniqueCount(), block, size, flags);
  }
  bool readMaterialTable3(std::uint8_t* block, std::uint32_t size) override {
    Z3DMat3Reader reader(block, size);
    return readTableMaterials(reader, block, size);
  }
};

// The MAT2 counterpart of the class above. Both feed the same readMaterials and
// readTableMaterials, so a change to the sharing or key rules there affects both formats.
class Z3DModelLoaderV2 : public Z3DModelLoaderDataBase {
public:
  using Z3DModelLoaderDataBase::Z3DModelLoaderDataBase;
  bool readMaterial2(std::uint8_t* block, std::uint32_t size, std::uint32_t flags) override {
    Z3DMat2Reader reader(block, size);
    return readMaterials(reader, reader.uniqueCount(), block, size, flags);
  }
  bool readMaterialTable2(std::uint8_t* block, std::uint32_t size) override {
    Z3DMat2Reader reader(block, size);
    return readTableMaterials(reader, block, size);
  }
};

// The text goes to one place: into the caller's object when there is one, and otherwise to the
// report output.
void Report(const char* name, ZCOErrorText* error, const ZCOErrorText& text) {
  if (error != nullptr) {
    *error = text;
  } else {
    ZCOReportf("%s\n", text.text());
  }
}

// The converted image's extent and type; false for no model file at all. The resource points into
// the image with typed pointers, so an image that is not 4-byte aligned is refused, and left
// unconverted, before anything is read.
bool Prepare(void* image, std::uint32_t length, std::uint32_t& fileSize, std::uint32_t& type, const char* name,
             ZCOErrorText* error) {
  // A null image gives false without any message, as do the length, magic and type checks later
  // on. A caller can therefore get a null result while its error text is untouched.
  if (image == nullptr) return false;
  if (reinterpret_cast<std::uintptr_t>(image) % 4 != 0) {
    ZCOErrorText text;
    text.set("%s: the image starts %u bytes past a 4-byte boundary; it is read where it lies, so it must start on one",
             name != nullptr ? name : "model", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(image) % 4));
    Report(name, error, text);
    return false;
  }
  // The conversion must come before the reads below, which expect the converted header. It changes
  // the caller's buffer, and the change remains even if the load is refused afterwards.
  Z3DSwapFileInPlace(image, length);
  // The length is tested first, so a buffer shorter than 0x20 bytes is never read for its magic.
  if (length < 0x20 || Z3DRead32(image) != kZ3DModelMagic) return false;
  type = Z3DRead32(static_cast<std::uint8_t*>(image) + 4);
  // This extent, not the raw buffer length, becomes the loader's file size. It limits the block
  // listing and the checks on image and palette data.
  fileSize = Z3DFileExtent(image, length, false);
  return true;
}

}  // namespace

// The name and error pointers are kept as given, so both must outlive the loader. That holds in
// load and loadMaterialTable, where the loader is a local object.
Z3DModelLoaderDataBase::Z3DModelLoaderDataBase(std::uint8_t* image, std::uint32_t fileSize, const char* name,
                                               ZCOErrorText* error)
    : mImage(image), mFileSize(fileSize), mName(name != nullptr ? name : "model"), mError(error) {}

// Prepares the image, picks a loader by file type, fills a new model and returns it, or disposes
// of the partly filled model and returns null. The model keeps pointers into the image, so the
// buffer must stay in place and unchanged for as long as the model is used.
Z3DModelResource* Z3DModelLoaderDataBase::load(void* image, std::uint32_t length, std::uint32_t flags,
                                               const char* name, ZCOErrorText* error) {
  std::uint32_t fileSize = 0, type = 0;
  if (!Prepare(image, length, fileSize, type, name, error) || (type != kTypeBmd3 && type != kTypeBmd2)) return nullptr;
  // The loaders write their refusals into this local text, so refuse() has a target even when the
  // caller passed no error object. Report then hands it on or prints it.
  ZCOErrorText text;
  auto* bytes = static_cast<std::uint8_t*>(image);
  Z3DModelLoaderV3 v3(bytes, fileSize, name, &text);
  Z3DModelLoaderV2 v2(bytes, fileSize, name, &text);
  // The cast gives both branches a common type, since V3 and V2 are unrelated to each other. Both
  // objects are built, but only the chosen one does any work.
  Z3DModelLoaderDataBase& loader = type == kTypeBmd3 ? static_cast<Z3DModelLoaderDataBase&>(v3) : v2;
  loader.mModel = new (std::nothrow) Z3DModelResource();
  if (loader.mModel == nullptr) return nullptr;
  loader.mModel->mImage = image;
  if (!loader.loadBlocks(flags)) {
    // A failed reader may leave the model half filled. For this reason the readers store an
    // allocation in the model before they take the next step that can fail.
    Z3DDisposeModelResource(loader.mModel);
    Report(name, error, text);
    return nullptr;
  }
  return loader.mModel;
}

// Follows the same path as load for the two table types, but takes no flags and builds no joints
// or shapes. The table points into the image too, so the buffer must outlive it.
Z3DMaterialTable* Z3DModelLoaderDataBase::loadMaterialTable(void* image, std::uint32_t length, const char* name,
                                                            ZCOErrorText* error) {
  std::uint32_t fileSize = 0, type = 0;
  if (!Prepare(image, length, fileSize, type, name, error) || (type != kTypeBmt3 && type != kTypeBmt2)) return nullptr;
  ZCOErrorText text;
  auto* bytes = static_cast<std::uint8_t*>(image);
  Z3DModelLoaderV3 v3(bytes, fileSize, name, &text);
  Z3DModelLoaderV2 v2(bytes, fileSize, name, &text);
  Z3DModelLoaderDataBase& loader = type == kTypeBmt3 ? static_cast<Z3DModelLoaderDataBase&>(v3) : v2;
  loader.mTable = new (std::nothrow) Z3DMaterialTable();
  if (loader.mTable == nullptr) return nullptr;
  if (!loader.loadMaterialTableBlocks()) {
    Z3DDisposeMaterialTable(loader.mTable);
    Report(name, error, text);
    return nullptr;
  }
  return loader.mTable;
}

// Formats the reason, adds the model name and, for a non-null block, its tag and offset from the
// image start. It returns false in every case, so a check can end with "return refuse(...)".
bool Z3DModelLoaderDataBase::refuse(const std::uint8_t* block, const char* fmt, ...) {
  char reason[160];
  va_list args;
  va_start(args, fmt);
  // vsnprintf cuts the reason at 159 characters plus the terminator, so a long nested message is
  // shortened and does not overrun the buffer.
  std::vsnprintf(reason, sizeof reason, fmt, args);
  va_end(args);
  if (block == nullptr) {
    mError->set("%s: %s", mName, reason);
  } else {
    char tag[5];
    mError->set("%s: %s block at 0x%X: %s", mName, TagText(block, tag), static_cast<unsigned>(block - mImage), reason);
  }
  return false;
}

// Checks that a range lies inside a block before it is read or kept as a pointer. The parameters
// are 64-bit so that a sum or a count times a record size from the file does not wrap round before
// the comparison.
bool Z3DModelLoaderDataBase::table(const std::uint8_t* block, std::uint32_t size, std::uint64_t at,
                                   std::uint64_t bytes, std::uint32_t align, const char* what) {
  // Offset 0 means absent and is accepted only for a range of 0 bytes. Without this test, a
  // missing table would be read from the block's own header.
  if (at == 0 && bytes != 0) return refuse(block, "%s is needed but its offset is 0", what);
  // The order matters: once at is known not to exceed size, size - at cannot wrap. With size
  // 0x100, at 0xF0 and 0x20 bytes, 0x10 bytes are left and the range is refused.
  if (at > size || bytes > size - at) {
    return refuse(block, "%s at 0x%llX needs 0x%llX bytes, the block has 0x%X", what,
                  static_cast<unsigned long long>(at), static_cast<unsigned long long>(bytes), size);
  }
  // The real address is tested, not the offset, because typed pointers are made from it. An align
  // of 1 accepts any address.
  if (reinterpret_cast<std::uintptr_t>(block + at) % align != 0) {
    return refuse(block, "%s at 0x%llX is not %u-byte aligned", what, static_cast<unsigned long long>(at), align);
  }
  return true;
}

// Names are optional: an offset of 0, an offset outside the block or a failed allocation gives
// null and does not stop the load. The caller must have checked that the header reaches past the
// field.
ZTLNameTable* Z3DModelLoaderDataBase::nameTable(std::uint8_t* block, std::uint32_t size, std::uint32_t field) {
  const std::uint32_t at = U32(block, field);
  if (at == 0 || at >= size) return nullptr;
  return new (std::nothrow) ZTLNameTable(block + at, size - at, true);
}

// Runs the readers in file order, then the checks that need several blocks, then the joint tree
// and the billboards. readShape walks the hierarchy that readInformation stored, so INF1 must come
// before SHP1 in the file.
bool Z3DModelLoaderDataBase::loadBlocks(std::uint32_t flags) {
  Z3DFileBlock blocks[kZ3DModelBlockLimit];
  const std::uint32_t n = Z3DListBlocks(mImage, mFileSize, false, kZ3DModelBlockLimit, blocks);
  for (std::uint32_t b = 0; b < n; ++b) {
    std::uint8_t* block = mImage + blocks[b].mOffset;
    const std::uint32_t size = blocks[b].mSize;
    const std::uint32_t tag = U32(block, 0);
    const std::uint32_t bit = TagBit(tag);
    // Blocks with other tags are skipped, not refused.
    if (bit == 0) continue;
    // A second block of a kind would overwrite the pointers the first one stored in the model, and
    // those allocations would be lost.
    if ((mSeen & bit) != 0) return refuse(block, "the file has a second block of this kind");
    mSeen |= bit;
    // table() accepts some ranges by their own alignment, but the readers also keep typed pointers
    // into the block, so the block itself must start on a 4-byte boundary.
    if (blocks[b].mOffset % 4 != 0) return refuse(block, "the block is not 4-byte aligned");
    bool ok = true;
    switch (tag) {
      case Z3DTag("INF1"): ok = readInformation(block, size, flags); break;
      case Z3DTag("VTX1"): ok = readVertex(block, size); break;
      case Z3DTag("EVP1"): ok = readEnvelope(block, size); break;
      case Z3DTag("DRW1"): ok = readDrawMatrix(block, size); break;
      case Z3DTag("JNT1"): ok = readJoint(block, size); break;
      case Z3DTag("SHP1"): ok = readShape(block, size); break;
      case Z3DTag("TEX1"): ok = readTexture(block, size); break;
      case Z3DTag("MAT3"): ok = readMaterial3(block, size, flags); break;
      case Z3DTag("MAT2"): ok = readMaterial2(block, size, flags); break;
      default: break;
    }
    if (!ok) return false;
  }
  // Indices that name things in other blocks are checked here, once the counts of joints,
  // envelopes and draw matrices are all known, and before the joint tree is built.
  if (!checkAcrossBlocks()) return false;
  ZCOErrorText why;
  // The text is passed through "%s" so that a percent sign in it is not taken for a format.
  if (!Z3DBuildJointTree(*mModel, &why)) return refuse(nullptr, "%s", why.text());
  // This must follow the tree: it goes from a joint to its material and shape, links that
  // readJoint does not make.
  setupBillboards();
  return true;
}

// Reads just the material and texture blocks; a model's other blocks are passed over without being
// checked. The duplicate and alignment rules are those of loadBlocks.
bool Z3DModelLoaderDataBase::loadMaterialTableBlocks() {
  Z3DFileBlock blocks[kZ3DModelBlockLimit];
  const std::uint32_t n = Z3DListBlocks(mImage, mFileSize, false, kZ3DModelBlockLimit, blocks);
  for (std::uint32_t b = 0; b < n; ++b) {
    std::uint8_t* block = mImage + blocks[b].mOffset;
    const std::uint32_t size = blocks[b].mSize;
    const std::uint32_t tag = U32(block, 0);
    if (tag != Z3DTag("MAT3") && tag != Z3DTag("MAT2") && tag != Z3DTag("TEX1")) continue;
    if ((mSeen & TagBit(tag)) != 0) return refuse(block, "the file has a second block of this kind");
    mSeen |= TagBit(tag);
    if (blocks[b].mOffset % 4 != 0) return refuse(block, "the block is not 4-byte aligned");
    bool ok = true;
    if (tag == Z3DTag("MAT3")) ok = readMaterialTable3(block, size);
    if (tag == Z3DTag("MAT2")) ok = readMaterialTable2(block, size);
    if (tag == Z3DTag("TEX1")) ok = readTextureForTable(block, size);
    if (!ok) return false;
  }
  // A file without TEX1 gets an empty texture table, so mTextures is not null in a table that
  // loaded successfully.
  if (mTable->mTextures == nullptr) {
    mTable->mTextures = new (std::nothrow) Z3DTextureTable();
    if (mTable->mTextures == nullptr) return refuse(nullptr, "the heap cannot hold the texture table");
  }
  return true;
}

// ---- INF1, VTX1, EVP1, DRW1, JNT1 ---------------------------------------------------------------

bool Z3DModelLoaderDataBase::readInformation(std::uint8_t* block, std::uint32_t size, std::uint32_t flags) {
  if (size < 0x18) return refuse(block, "the block needs 0x18 bytes, it has 0x%X", size);
  Z3DModelResource& m = *mModel;
  // The caller's flags are added to those in the file and can't clear any. File flags 0x0002 with
  // caller flags 0x200000 give 0x200002, whose low four bits select calculation 2 on the next
  // line.
  m.mFlags = U16(block, 0x08) | flags;
  m.mCalc = Z3DJointMatrixCalc::create(m.mFlags & 0xF, nullptr);
  m.mInfoCount = U32(block, 0x0C);
  m.mVertexData.mPositionCount = U32(block, 0x10);
  const std::uint32_t at = U32(block, 0x14);
  // A model may have no hierarchy stream. mHierarchy then stays unset, and readShape has no
  // entries to walk.
  if (at == 0) return true;
  if (!table(block, size, at, 4, 2, "the hierarchy stream")) return false;
  // Counts the whole 4-byte entries up to the block end. With size 0x60 and the stream at 0x18,
  // 0x48 bytes remain, which is 18 entries, and the search for the end entry stops there.
  const std::uint32_t entries = (size - at) / 4;
  std::uint32_t used = 0;
  while (used < entries && U16(block, at + 4 * used) != 0) ++used;
  if (used == entries) return refuse(block, "the hierarchy stream at 0x%X has no end entry inside the block", at);
  // The end entry, whose first value is 0, is counted too: three entries and an end entry give 4.
  mHierarchyEntries = used + 1;
  m.mHierarchy = reinterpret_cast<const std::uint16_t*>(block + at);
  return true;
}

bool Z3DModelLoaderDataBase::readVertex(std::uint8_t* block, std::uint32_t size) {
  if (size < 0x40) return refuse(block, "the block needs 0x40 bytes, it has 0x%X", size);
  Z3DVertexData& v = mModel->mVertexData;
  const std::uint32_t formats = U32(block, 0x08);
  if (formats != 0) {
    if (!table(block, size, formats, 16, 4, "the vertex format list")) return false;
    std::uint32_t at = formats;
    // Format records are 16 bytes and the list ends at a record whose first word is 0xFF. The
    // table() call covered the first record; each later one is checked for room before the loop
    // reads it.
    while (U32(block, at) != 0xFF) {
      at += 16;
      if (at > size || size - at < 16) return refuse(block, "the vertex format list at 0x%X has no end record", formats);
    }
    v.mFormats = reinterpret_cast<const Z3DVtxFormat*>(block + formats);
  }
  std::uint32_t offsets[13];
  // The 13 offsets fill 0x0C to 0x3F, which is why the block must have at least 0x40 bytes. An
  // offset of 0 means the array is absent.
  for (std::uint32_t n = 0; n < 13; ++n) {
    offsets[n] = U32(block, 0x0C + 4 * n);
    if (offsets[n] == 0) continue;
    if (offsets[n] >= size) return refuse(block, "vertex array %u at 0x%X lies outside the block", n, offsets[n]);
    if (offsets[n] % 2 != 0) return refuse(block, "vertex array %u at 0x%X is not 2-byte aligned", n, offsets[n]);
    v.mArrays[n] = block + offsets[n];
  }
  // The byte size of an array: to the nearest start above it of another array or of the format
  // list, or to the block end.
  const auto extent = [&](std::uint32_t n) -> std::uint32_t {
    // The file stores no array sizes, so they are worked out from the starts. Positions at 0x40
    // with the next start at 0x100 give 0xC0 bytes, including any padding. Arrays with the same
    // start get the same size, since only higher starts count.
    const std::uint32_t start = offsets[n];
    if (start == 0) return 0;
    std::uint32_t end = size;
    for (std::uint32_t other : offsets) {
      if (other > start && other < end) end = other;
    }
    if (formats > start && formats < end) end = formats;
    return end - start;
  };
  // Size order: positions, normals, colour 0, colour 1, texture coordinates 0 to 7, NBT.
  constexpr std::uint8_t kArrayOfSize[13] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2};
  // The size slots do not follow the array order: slot 2 takes array 3, and slot 12 takes array 2.
  // Code that pairs a size with an array must go through this mapping.
  for (std::uint32_t s = 0; s < 13; ++s) v.mSizes[s] = extent(kArrayOfSize[s]);
  // Floats must be 4-byte aligned where the CPU reads them.
  for (const std::uint32_t attr : {9u, 10u}) {
    // In GX, attribute 9 is the position, 10 is the normal, and component type 4 is a 32-bit
    // float. An attribute with no format record is not checked, and other component types need
    // just the 2-byte alignment tested above.
    const Z3DVtxFormat* f = v.format(attr);
    const std::uint32_t n = attr == 9 ? 0 : 1;
    if (f != nullptr && f->mType == 4 && offsets[n] % 4 != 0) {
      return refuse(block, "the float array %u at 0x%X is not 4-byte aligned", n, offsets[n]);
    }
  }
  // Tries the arrays in the order listed and returns the first offset that is present. The result
  // 0 tells the callers below to measure up to the block end.
  const auto following = [&](std::initializer_list<std::uint32_t> candidates) -> std::uint32_t {
    for (std::uint32_t n : candidates) {
      if (offsets[n] != 0) return offsets[n];
    }
    return 0;
  };
  if (offsets[1] != 0) {
    const std::uint32_t next = following({2, 3, 5});
    v.mNormalCount = (next != 0 ? next - offsets[1] : size - offsets[1]) / 12 + 1;
  }
  if (offsets[3] != 0) {
    const std::uint32_t next = following({4, 5});
    v.mColorCount = (next != 0 ? next - offsets[3] : size - offsets[3]) / 4 + 1;
  }
  return true;
}

bool Z3DModelLoaderDataBase::readEnvelope(std::uint8_t* block, std::uint32_t size) {
  if (size < 0x1C) return refuse(block, "the block needs 0x1C bytes, it has 0x%X", size);
  Z3DModelResource& m = *mModel;
  const std::uint16_t count = U16(block, 0x08);
  const std::uint32_t mix = U32(block, 0x0C), joints = U32(block, 0x10), weights = U32(block, 0x14);
  const std::uint32_t inverse = U32(block, 0x18);
  if (count == 0) return true;
  if (!table(block, size, mix, count, 1, "the mix counts")) return false;
  std::uint32_t entries = 0;
  // A mix count of 0 still takes one entry. Counts of 2, 0 and 3 give 6 entries, so the joint
  // indices need 12 bytes and the weights 24. checkAcrossBlocks repeats this rule, and the two
  // must stay the same.
  for (std::uint32_t e = 0; e < count; ++e) entries += block[mix + e] != 0 ? block[mix + e] : 1;
  if (!table(block, size, joints, 2ull * entries, 2, "the envelope joint indices") ||
      !table(block, size, weights, 4ull * entries, 4, "the envelope weights")) {
    return false;
  }
  // The header does not say how many inverse bind matrices there are, so the highest joint index
  // used decides. If it is 5, six matrices of 48 bytes, 288 in all, must fit.
  std::uint32_t highest = 0;
  for (std::uint32_t k = 0; k < entries; ++k) {
    const std::uint16_t j = U16(block, joints + 2 * k);
    if (j > highest) highest = j;
  }
  if (!table(block, size, inverse, 48ull * (highest + 1), 4, "the inverse bind matrices")) return false;
  // The model is filled in only after the checks in this block have passed. The joint indices are
  // compared with the joint count later, as JNT1 may not have been read yet.
  m.mEnvelopeCount = count;
  m.mMixCounts = block + mix;
  m.mEnvelopeJoints = reinterpret_cast<const std::uint16_t*>(block + joints);
  m.mEnvelopeWeights = reinterpret_cast<const float*>(block + weights);
  m.mInverseBind = reinterpret_cast<const Mtx*>(block + inverse);
  return true;
}

bool Z3DModelLoaderDataBase::readDrawMatrix(std::uint8_t* block, std::uint32_t size) {
  if (size < 0x14) return refuse(block, "the block needs 0x14 bytes, it has 0x%X", size);
  Z3DDrawMatrixTable& t = mModel->mDrawMatrices;
  const std::uint16_t count = U16(block, 0x08);
  const std::uint32_t kinds = U32(block, 0x0C), indices = U32(block, 0x10);
  if (count == 0) return true;
  if (!table(block, size, kinds, count, 1, "the draw-matrix kinds") ||
      !table(block, size, indices, 2ull * count, 2, "the draw-matrix indices")) {
    return false;
  }
  // Starting at count means "no envelope found". Kinds 0, 0, 1, 0, 1 give 2, while five kinds of 0
  // leave 5, equal to the count.
  std::uint16_t first = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t kind = block[kinds + i];
    // Other kinds must be refused, because checkAcrossBlocks tests just for 0 and treats the rest
    // as envelopes.
    if (kind > 1) return refuse(block, "draw matrix %u has kind %u, expected 0 (joint) or 1 (envelope)", i, kind);
    if (kind == 1 && first == count) first = static_cast<std::uint16_t>(i);
  }
  t.mCount = count;
  t.mFirstEnvelope = first;
  t.mKinds = block + kinds;
  t.mIndices = reinterpret_cast<const std::uint16_t*>(block + indices);
  return true;
}

bool Z3DModelLoaderDataBase::readJoint(std::uint8_t* block, std::uint32_t size) {
  if (size < 0x18) return refuse(block, "the block needs 0x18 bytes, it has 0x%X", size);
  Z3DModelResource& m = *mModel;
  const std::uint16_t count = U16(block, 0x08);
  const std::uint32_t records = U32(block, 0x0C), remap = U32(block, 0x10);
  m.mJointNames = nameTable(block, size, 0x14);
  if (count == 0) return true;
  // An alignment of 1 is enough because the entries are read here and no typed pointer to the
  // table is kept.
  if (!table(block, size, remap, 2ull * count, 1, "the joint remap table")) return false;
  // Joints may share a record or name them in any order, so the highest record number decides how
  // much must fit. A remap of 0, 2, 1 needs three records, 192 bytes.
  std::uint32_t highest = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t r = U16(block, remap + 2 * i);
    if (r > highest) highest = r;
  }
  if (!table(block, size, records, 64ull * (highest + 1), 1, "the joint records")) return false;
  // The array starts out zeroed, so if a later joint can't be allocated, the slots not yet filled
  // hold null and not garbage.
  m.mJoints = new (std::nothrow) Z3DJoint*[count]();
  if (m.mJoints == nullptr) return refuse(block, "the heap cannot hold %u joints", count);
  m.mJointCount = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* r = block + records + 64u * U16(block, remap + 2 * i);
    auto* j = new (std::nothrow) Z3DJoint();
    if (j == nullptr) return refuse(block, "the heap cannot hold joint %u", i);
    // The joint goes into the model as soon as it exists, which puts it in reach of the clean-up
    // in load.
    m.mJoints[i] = j;
    j->mIndex = static_cast<std::uint16_t>(i);
    // Only the low byte of the 16-bit value is kept. setupBillboards later rewrites its upper four
    // bits.
    j->mKind = static_cast<std::uint8_t>(U16(r, 0x00));
    j->mScaleCompensate = r[0x02];
    for (int k = 0; k < 3; ++k) {
      j->mTransform.mScale[k] = F32(r, 0x04 + 4 * k);
      // Rotations stay signed 16-bit values, at 0x10, 0x12 and 0x14. The two bytes at 0x16 are
      // passed over, so the translation starts at 0x18.
      j->mTransform.mRotation[k] = static_cast<std::int16_t>(U16(r, 0x10 + 2 * k));
      j->mTransform.mTranslation[k] = F32(r, 0x18 + 4 * k);
    }
    j->mRadius = F32(r, 0x24);
    j->mBoxMin = {F32(r, 0x28), F32(r, 0x2C), F32(r, 0x30)};
    j->mBoxMax = {F32(r, 0x34), F32(r, 0x38), F32(r, 0x3C)};
  }
  return true;
}

// ---- SHP1 ------------------------------------------------------------------------------------------

bool Z3DModelLoaderDataBase::readShape(std::uint8_t* block, std::uint32_t size) {
  if (size < 0x2C) return refuse(block, "the block needs 0x2C bytes, it has 0x%X", size);
  Z3DModelResource& m = *mModel;
  // Kept because setupBillboards reads the shape records again after the blocks are done.
  mShapeBlock = block;
  mShapeBlockSize = size;
  const std::uint16_t count = U16(block, 0x08);
  const std::uint32_t records = U32(block, 0x0C), remap = U32(block, 0x10);
  const std::uint32_t descriptors = U32(block, 0x18), matrixTable = U32(block, 0x1C), lists = U32(block, 0x20);
  const std::uint32_t groups = U32(block, 0x24), draws = U32(block, 0x28);
  m.mShapeNames = nameTable(block, size, 0x14);
  if (count == 0) return true;
  if (!table(block, size, remap, 2ull * count, 1, "the shape remap table")) return false;
  m.mShapes = new (std::nothrow) Z3DShape*[count]();
  // One buffer serves the whole model, with kVtxCmdSize bytes for each shape. It comes from the
  // aligned form of new, so it must be released with the matching aligned delete.
  m.mShapeScratch = new (std::align_val_t{32}, std::nothrow) std::uint8_t[std::size_t{count} * Z3DShape::kVtxCmdSize]();
  if (m.mShapes == nullptr || m.mShapeScratch == nullptr) return refuse(block, "the heap cannot hold %u shapes", count);
  m.mShapeCount = count;

  // Shapes are made from the hierarchy, not from the count: entries with first value 0x12 name a
  // shape in their second. A shape that is never named keeps a null slot, so code that walks
  // mShapes must test for null.
  for (std::uint32_t e = 0; e < mHierarchyEntries; ++e) {
    if (m.mHierarchy[2 * e] != 0x12) continue;
    const std::uint16_t i = m.mHierarchy[2 * e + 1];
    if (i >= count) return refuse(block, "the hierarchy names shape %u of %u", i, count);
    const std::uint16_t r = U16(block, remap + 2 * i);
    // The sum is 64-bit so that a large offset cannot wrap into the block. Records at 0x2C and
    // remap value 3 give 0x2C + 120 = 0xA4.
    const std::uint64_t recordAt = std::uint64_t{records} + 40u * r;
    if (!table(block, size, recordAt, 40, 4, "a shape record")) return false;
    const std::uint8_t* rec = block + recordAt;
    const std::uint8_t type = rec[0];
    const std::uint16_t groupCount = U16(rec, 0x02);
    const std::uint64_t desc = std::uint64_t{descriptors} + U16(rec, 0x04);
    const std::uint64_t groupsAt = groups + 8ull * U16(rec, 0x06), drawsAt = draws + 8ull * U16(rec, 0x08);
    if (!table(block, size, desc, 8, 4, "a shape's vertex descriptors")) return false;
    // Descriptors are 8-byte entries ending at one whose first word is 0xFF. The check above
    // covered the first entry, and the loop confirms room for the next before reading it.
    for (std::uint64_t at = desc; U32(block, static_cast<std::uint32_t>(at)) != 0xFF;) {
      at += 8;
      if (at > size || size - at < 8) return refuse(block, "shape %u's vertex descriptors have no end entry", i);
    }
    if (!table(block, size, groupsAt, 8ull * groupCount, 4, "a shape's matrix groups") ||
        !table(block, size, drawsAt, 8ull * groupCount, 4, "a shape's draw records")) {
      return false;
    }

    // The new shape is allocated before an old one is deleted, so if the heap is full the old
    // shape stays in its slot and still belongs to the model.
    auto* shape = new (std::nothrow) Z3DShape();
    if (shape == nullptr) return refuse(block, "the heap cannot hold shape %u", i);
    // A shape named twice is made twice; the second replaces the first.
    if (m.mShapes[i] != nullptr) {
      // The old shape's mVtxCmd is not released, because it points into the shared scratch buffer,
      // where the new shape takes over the same part.
      Z3DShape* old = m.mShapes[i];
      for (std::uint32_t g = 0; g < old->mGroupCount; ++g) delete old->mGroups[g];
      delete[] old->mGroups;
      delete[] old->mLists;
      delete old;
    }
    m.mShapes[i] = shape;
    shape->mIndex = i;
    shape->mGroupCount = groupCount;
    shape->mRadius = F32(rec, 0x0C);
    shape->mBoxMin = {F32(rec, 0x10), F32(rec, 0x14), F32(rec, 0x18)};
    shape->mBoxMax = {F32(rec, 0x1C), F32(rec, 0x20), F32(rec, 0x24)};
    shape->mDescriptors = reinterpret_cast<const std::uint32_t*>(block + desc);
    // Shape i owns the bytes from i * kVtxCmdSize. These parts keep the buffer's 32-byte alignment
    // only while kVtxCmdSize is a multiple of 32.
    shape->mVtxCmd = m.mShapeScratch + std::size_t{i} * Z3DShape::kVtxCmdSize;
    if (groupCount == 0) continue;
    shape->mGroups = new (std::nothrow) Z3DShapeMtxBase*[groupCount]();
    shape->mLists = new (std::nothrow) Z3DDisplayList[groupCount]();
    if (shape->mGroups == nullptr || shape->mLists == nullptr) {
      return refuse(block, "the heap cannot hold shape %u's %u matrix groups", i, groupCount);
    }
    for (std::uint32_t n = 0; n < groupCount; ++n) {
      const std::uint8_t* g = block + groupsAt + 8u * n;
      const std::uint8_t* d = block + drawsAt + 8u * n;
      const std::uint16_t index = U16(g, 0), entries = U16(g, 2);
      const std::uint32_t firstEntry = U32(g, 4);
      // Types 0 to 2 use one matrix per group and type 3 a list of them. Other types leave the
      // group null, which checkAcrossBlocks allows for.
      if (type <= 2) {
        shape->mGroups[n] = new (std::nothrow) Z3DShapeMtx(index);
      } else if (type == 3) {
        if (entries > kMatrixSlots) {
          return refuse(block, "shape %u group %u uses %u matrix slots, GX has %u", i, n, entries, kMatrixSlots);
        }
        // firstEntry counts 16-bit entries, not bytes: with the table at 0x200 and first entry 6,
        // the list starts at 0x20C.
        const std::uint64_t listAt = matrixTable + 2ull * firstEntry;
        if (entries != 0 && !table(block, size, listAt, 2ull * entries, 2, "a group's matrix table entries")) {
          return false;
        }
        // An empty list is never read.
        const auto* list = reinterpret_cast<const std::uint16_t*>(entries != 0 ? block + listAt : block);
        shape->mGroups[n] = new (std::nothrow) Z3DShapeMtxMulti(index, entries, list);
      }
      const std::uint32_t listSize = U32(d, 0);
      const std::uint64_t dlAt = lists + std::uint64_t{U32(d, 4)};
      if (listSize != 0) {
        // This needs its own test. With lists at 0, an offset of 0x40 would give a non-zero sum
        // that table() could accept, although it points at other data in the block.
        if (lists == 0) return refuse(block, "shape %u has display lists but no display-list area", i);
        if (!table(block, size, dlAt, listSize, 1, "a group's display list")) return false;
        shape->mLists[n].mData = block + dlAt;
        shape->mLists[n].mSize = listSize;
      }
    }
  }
  return true;
}

// ---- TEX1 --------------------------------------------------------------------------------------------

Z3DTextureTable* Z3DModelLoaderDataBase::textureTable(std::uint8_t* block, std::uint32_t size, ZTLNameTable** names) {
  // This function returns a pointer, so the false from refuse() is dropped and null reports the
  // failure.
  if (size < 0x14) {
    refuse(block, "the block needs 0x14 bytes, it has 0x%X", size);
    return nullptr;
  }
  const std::uint16_t count = U16(block, 0x08);
  const std::uint32_t headers = U32(block, 0x0C);
  *names = nameTable(block, size, 0x10);
  // Without image headers the count is ignored and the result is an empty table, which counts as
  // success.
  if (headers == 0) {
    auto* empty = new (std::nothrow) Z3DTextureTable();
    if (empty == nullptr) refuse(block, "the heap cannot hold the texture table");
    return empty;
  }
  if (!table(block, size, headers, 32ull * count, 4, "the image headers")) return nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* h = block + headers + 32 * i;
    // A header with 'Z' at byte 0x19 is left as it is. Others are converted here, before the loop
    // uses any of their fields.
    if (h[0x19] != 'Z') Z3DSwapImageHeader(h);
    const ZTLImageHeader& image = *reinterpret_cast<const ZTLImageHeader*>(h);
    // The sides are limited before the data size is computed from them.
    if (image.width > kMaxTextureSide || image.height > kMaxTextureSide) {
      refuse(block, "image %u is %ux%u, GX textures are at most %ux%u", i, image.width, image.height, kMaxTextureSide,
             kMaxTextureSide);
      return nullptr;
    }
    // The image and its palette must lie inside the file.
    const std::uint64_t headerAt = static_cast<std::uint64_t>(h - mImage);
    // An image with the mipmap flag but fewer than two levels is sized as a single level.
    const bool mipmapped = image.mipmap != 0 && image.imageCount >= 2;
    // Sized by the format the draw uses (the low 4 bits), not the byte as stored.
    const std::uint64_t imageBytes = GXComputeTexDataSize(image.width, image.height, image.format & 0xF, mipmapped,
                                                          mipmapped ? image.imageCount : 1);
    const std::uint64_t imageEnd = headerAt + image.imageOffset + imageBytes;
    const std::uint64_t paletteEnd = headerAt + image.paletteOffset + 2ull * image.paletteCount;
    if (imageEnd > mFileSize) {
      refuse(block, "image %u (%ux%u, format %u) ends at 0x%llX, past the file's 0x%X bytes", i, image.width,
             image.height, image.format, static_cast<unsigned long long>(imageEnd), mFileSize);
      return nullptr;
    }
    // The palette range matters only if a palette is flagged or has entries. Entries take 2 bytes,
    // so 256 of them need 512 bytes.
    if ((image.paletteFlag == 1 || image.paletteCount != 0) && paletteEnd > mFileSize) {
      refuse(block, "image %u's %u palette entries end at 0x%llX, past the file's 0x%X bytes", i, image.paletteCount,
             static_cast<unsigned long long>(paletteEnd), mFileSize);
      return nullptr;
    }
  }
  auto* t = new (std::nothrow) Z3DTextureTable(count, reinterpret_cast<const ZTLImageHeader*>(block + headers));
  if (t == nullptr) refuse(block, "the heap cannot hold the texture table");
  return t;
}

bool Z3DModelLoaderDataBase::readTexture(std::uint8_t* block, std::uint32_t size) {
  mModel->mTextures = textureTable(block, size, &mModel->mTextureNames);
  // The loaded pair and the current pair name the same objects at this point. They are two views
  // of one allocation, not separate copies.
  mModel->mLoadedTextures = mModel->mTextures;
  mModel->mLoadedTextureNames = mModel->mTextureNames;
  return mModel->mTextures != nullptr;
}

bool Z3DModelLoaderDataBase::readTextureForTable(std::uint8_t* block, std::uint32_t size) {
  // The name table is stored through the pointer before the headers are checked, so it already
  // belongs to the material table if a later check fails.
  mTable->mTextures = textureTable(block, size, &mTable->mTextureNames);
  return mTable->mTextures != nullptr;
}

// ---- MAT3 / MAT2 -------------------------------------------------------------------------------------

bool Z3DModelLoaderDataBase::readMaterials(Z3DMatReader& reader, std::uint16_t uniqueCount, std::uint8_t* block,
                                           std::uint32_t size, std::uint32_t flags) {
  if (!reader.valid()) return refuse(block, "%s", reader.error());
  Z3DModelResource& m = *mModel;
  const std::uint16_t count = reader.materialCount();
  m.mMaterialNames = nameTable(block, size, 0x14);
  if (count == 0) return true;
  // The zeroed array and its count are stored before any material is made, so a failure partway
  // leaves null in the remaining slots.
  m.mMaterials = new (std::nothrow) Z3DMaterial*[count]();
  if (m.mMaterials == nullptr) return refuse(block, "the heap cannot hold %u materials", count);
  m.mMaterialCount = count;
  // Kept whatever the flags: only the shared records themselves wait for 0x200000.
  m.mUniqueMaterialCount = uniqueCount;
  ZCOErrorText why;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Passing null here yields a material that the model's array then holds. The shared pass
    // further down passes the address of an existing object and tests the result just for null.
    m.mMaterials[i] = reader.makeMaterial(nullptr, i, flags, &why);
    if (m.mMaterials[i] == nullptr) return refuse(block, "%s", why.text());
  }
  // Without this flag there are no shared records, so every material gets the same "from nothing"
  // key and none gets a source here.
  if ((flags & 0x200000) == 0) {
    for (std::uint32_t i = 0; i < count; ++i) m.mMaterials[i]->mChangeKey = kZ3DKeyFromNothing;
    return true;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // The remap values are all checked before anything shared is allocated, so the last loop can
    // use them as indices. A uniqueCount of 0 is refused here as well.
    if (reader.remap(i) >= uniqueCount) {
      return refuse(block, "material %u shares record %u, only %u are shared", i, reader.remap(i), uniqueCount);
    }
  }
  // Aligned new was used, so the array must be released with the matching aligned delete.
  m.mSharedMaterials = new (std::align_val_t{32}, std::nothrow) Z3DMaterial[uniqueCount]();
  if (m.mSharedMaterials == nullptr) return refuse(block, "the heap cannot hold %u shared materials", uniqueCount);
  for (std::uint32_t r = 0; r < uniqueCount; ++r) {
    Z3DMaterial& shared = m.mSharedMaterials[r];
    if (reader.makeMaterial(&shared, r, flags, &why) == nullptr) return refuse(block, "%s", why.text());
    // The key comes from the record's address, so it is meaningful only while the array stays
    // where it is. An address of 0x80401240 gives 0x8040124.
    shared.mChangeKey = reinterpret_cast<std::uintptr_t>(&shared) >> 4;
  }
  // Materials with the same record get the same key and source. With a remap of 0, 1, 0, materials
  // 0 and 2 both take the key of record 0.
  for (std::uint32_t i = 0; i < count; ++i) {
    Z3DMaterial& shared = m.mSharedMaterials[reader.remap(i)];
    m.mMaterials[i]->mChangeKey = shared.mChangeKey;
    m.mMaterials[i]->mSource = &shared;
  }
  return true;
}

// Works like readMaterials but with no shared array. Keys are the address of the material array
// plus the record number: with the array at 0x1000, a remap of 0, 1, 0 gives 0x1000, 0x1001 and
// 0x1000.
bool Z3DModelLoaderDataBase::readTableMaterials(Z3DMatReader& reader, std::uint8_t* block, std::uint32_t size) {
  if (!reader.valid()) return refuse(block, "%s", reader.error());
  Z3DMaterialTable& t = *mTable;
  const std::uint16_t count = reader.materialCount();
  t.mMaterialNames = nameTable(block, size, 0x14);
  if (count == 0) return true;
  t.mMaterials = new (std::nothrow) Z3DMaterial*[count]();
  if (t.mMaterials == nullptr) return refuse(block, "the heap cannot hold %u materials", count);
  t.mMaterialCount = count;
  ZCOErrorText why;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The flags are fixed, since a material table has no caller flags. Bit 0x200000 is not among
    // them.
    t.mMaterials[i] = reader.makeMaterial(nullptr, i, 0x55100000, &why);
    if (t.mMaterials[i] == nullptr) return refuse(block, "%s", why.text());
    // Materials that share a record share a key.
    t.mMaterials[i]->mChangeKey = reinterpret_cast<std::uintptr_t>(t.mMaterials) + reader.remap(i);
  }
  return true;
}

// ---- Across blocks and billboards ------------------------------------------------------------------

bool Z3DModelLoaderDataBase::checkAcrossBlocks() {
  const Z3DModelResource& m = *mModel;
  const Z3DVertexData& v = m.mVertexData;
  // The position count comes from INF1 and the array from VTX1, so neither reader can compare them
  // alone. A count of 0 passes with or without an array.
  if (v.mArrays[Z3DVertexData::kPositions] == nullptr && v.mPositionCount != 0) {
    return refuse(nullptr, "INF1 counts %u positions, VTX1 has no position array", v.mPositionCount);
  }
  if (v.mArrays[Z3DVertexData::kPositions] != nullptr && v.mPositionCount != 0) {
    const std::uint64_t stride = v.xyzStride(9);
    // The array size may include padding, so it may exceed what the count needs but not fall
    // short. For example, 100 positions of 12 bytes need 1200 bytes, 0x4B0.
    if (v.mPositionCount * stride > v.mSizes[Z3DVertexData::kSizePositions]) {
      return refuse(nullptr, "INF1 counts %u positions of %llu bytes, the VTX1 position array holds 0x%X bytes",
                    v.mPositionCount, static_cast<unsigned long long>(stride), v.mSizes[0]);
    }
  }
  std::uint32_t entries = 0;
  for (std::uint32_t e = 0; e < m.mEnvelopeCount; ++e) entries += m.mMixCounts[e] != 0 ? m.mMixCounts[e] : 1;
  for (std::uint32_t k = 0; k < entries; ++k) {
    if (m.mEnvelopeJoints[k] >= m.mJointCount) {
      return refuse(nullptr, "EVP1 entry %u blends joint %u, the model has %u joints", k, m.mEnvelopeJoints[k],
                    m.mJointCount);
    }
  }
  const Z3DDrawMatrixTable& d = m.mDrawMatrices;
  for (std::uint32_t i = 0; i < d.mCount; ++i) {
    // The kind decides what the index refers to: a joint for 0, an envelope for 1. With 4 joints
    // and 2 envelopes, index 3 is accepted for kind 0 and refused for kind 1.
    const std::uint32_t limit = d.mKinds[i] == 0 ? m.mJointCount : m.mEnvelopeCount;
    if (d.mIndices[i] >= limit) {
      return refuse(nullptr, "DRW1 draw matrix %u names %s %u of %u", i, d.mKinds[i] == 0 ? "joint" : "envelope",
                    d.mIndices[i], limit);
    }
  }
  for (std::uint32_t s = 0; s < m.mShapeCount; ++s) {
    const Z3DShape* shape = m.mShapes[s];
    // Shapes that the hierarchy does not name were never made.
    if (shape == nullptr) continue;
    for (std::uint32_t g = 0; g < shape->mGroupCount; ++g) {
      const Z3DShapeMtxBase* group = shape->mGroups[g];
      // A multi-matrix group leaves slots of 0xFFFF alone; a single matrix is always loaded.
      const bool skips = group != nullptr && group->getType() == 0x534D4D4C;
      for (std::uint32_t k = 0; group != nullptr && k < group->getUseMtxNum(); ++k) {
        const std::uint16_t index = group->getUseMtxIndex(k);
        // In a multi-matrix group 0xFFFF passes as an unused slot. In a single-matrix group it is
        // refused whatever the file holds, because the draw-matrix count is read from 16 bits and
        // cannot exceed 0xFFFF.
        if ((index != 0xFFFF || !skips) && index >= d.mCount) {
          return refuse(nullptr, "SHP1 shape %u group %u uses draw matrix %u, DRW1 has %u", s, g, index, d.mCount);
        }
      }
    }
  }
  return true;
}

void Z3DModelLoaderDataBase::setupBillboards() {
  Z3DModelResource& m = *mModel;
  // Without SHP1 there are no shape records to read, and the joint kinds stay as JNT1 gave them.
  if (mShapeBlock == nullptr) return;
  const std::uint32_t records = U32(mShapeBlock, 0x0C), remap = U32(mShapeBlock, 0x10);
  for (std::uint32_t j = 0; j < m.mJointCount; ++j) {
    Z3DJoint* joint = m.mJoints[j];
    // A joint that draws nothing keeps its kind. For the others, the shape of the material that
    // mMaterials points at decides.
    if (joint->mMaterials == nullptr || joint->mMaterials->mShape == nullptr) continue;
    // The shape's record was checked when the shape was made.
    const std::uint16_t r = U16(mShapeBlock, remap + 2 * joint->mMaterials->mShape->mIndex);
    const std::uint8_t type = mShapeBlock[records + 40u * r];
    if (type == 1 || type == 2) {
      // The low four bits of the kind are kept and the upper four replaced: kind 0x01 with shape
      // type 2 becomes 0x21.
      joint->mKind = static_cast<std::uint8_t>((joint->mKind & 0x0F) | (type == 1 ? 0x10 : 0x20));
      // One such joint is enough to set the flag for the whole model.
      m.mBillboardFlag = 1;
    } else if (type == 0 || type == 3) {
      // Types 0 and 3 clear the upper bits, so a value such as 0x21 read from the file becomes
      // 0x01. Types above 3 leave the kind unchanged.
      joint->mKind &= 0x0F;
    }
  }
}
