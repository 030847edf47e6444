/*
 * Attaches small command records to shape packets and replays them when the shapes are drawn. A
 * setter fills a TMatCmdRecord and hands it to install, which finds the packet through the
 * material's shape, checks the registers and stores the record's address in the packet beside
 * materialPacketCallback. The callback later reads that address back and writes what the record's
 * type calls for. Records hold pointers, so the colours, fog and display lists they name must stay
 * alive as long as the packet can be drawn. The texture functions work apart from this: they bring
 * a local copy of an image header into host order, then point textures of a loaded model at a new
 * image.
 */
#include "Strategic/gxstate/MatPacketCallbacks.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

#include "Strategic/gxstate/MatPacketGX.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSwap.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zutil/ZTLNameTable.h"
#include "Zutil/ZTLTexture.h"
#include "port/console/os/os.h"
#include "port/main.h"

namespace {

// The setters reach the material through here, so a null instance or an index past the material
// count ends as a null result for their callers.
Z3DMaterial* materialOf(const Z3DModelInstance* model, std::uint32_t m) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mMaterials == nullptr) return nullptr;
  if (m >= model->mModel->mMaterialCount) return nullptr;
  return model->mModel->mMaterials[m];
}

Z3DShapePacket* shapePacketOf(Z3DModelInstance* model, std::uint32_t m) {
  const Z3DMaterial* material = materialOf(model, m);
  if (material == nullptr || material->mShape == nullptr || model->mShapePackets == nullptr) return nullptr;
  // Packets are indexed by shape, not by material: if material 5 draws shape 2, its record goes on
  // packet 2. Materials that share a shape also share the packet, and the last record installed
  // wins.
  const std::uint32_t shape = material->mShape->mIndex;
  if (shape >= model->mModel->mShapeCount) return nullptr;
  return &model->mShapePackets[shape];
}

const Z3DFogParams* fogOf(const Z3DModelInstance* model, std::uint32_t m) {
  const Z3DMaterial* material = materialOf(model, m);
  return material != nullptr && material->mPixelBlock != nullptr ? material->mPixelBlock->getFog() : nullptr;
}

// TEV and konst colour registers 0 to 3; the register numbers after them are the fog's.
constexpr std::uint32_t kColorRegisters = 4;

// The record goes with the instance's heap, as the packets do.
TMatCmdRecord* install(Z3DModelInstance* model, std::uint32_t m, const TMatCmdRecord& values) {
  Z3DShapePacket* packet = shapePacketOf(model, m);
  if (packet == nullptr) return nullptr;
  // For a channel colour, reg[0] is a channel number, so the register limit does not apply. For
  // the other types all three entries are checked; unused ones are 0 and pass. A refused record
  // leaves the packet's earlier one in place.
  if (values.type != TMatCmdRecord::kChanColor) {
    for (const std::uint32_t reg : values.reg) {
      if (reg >= kColorRegisters) return nullptr;
    }
  }
  auto* record = new (std::nothrow) TMatCmdRecord(values);
  if (record == nullptr) return nullptr;
  // The packet carries the record as an integer, which materialPacketCallback casts back to the
  // same type.
  packet->mWord = reinterpret_cast<std::uintptr_t>(record);
  packet->mCallback = &materialPacketCallback;
  return record;
}

// A colour record: registers in order, the TEV colours that go with the first of them, and up to
// two RGBA colours (channel or konst).
TMatCmdRecord colorRecord(std::uint32_t type, std::initializer_list<std::uint32_t> regs,
                          std::initializer_list<const GXColorS10*> tevs, const GXColor* rgba0 = nullptr,
                          const GXColor* rgba1 = nullptr) {
  // Entries not given keep their defaults: {2} yields reg = {2, 0, 0} with null for the missing
  // colours. Lists longer than the arrays are cut to three.
  TMatCmdRecord r;
  r.type = type;
  std::copy_n(regs.begin(), std::min(regs.size(), std::size(r.reg)), r.reg);
  std::copy_n(tevs.begin(), std::min(tevs.size(), std::size(r.tev)), r.tev);
  r.rgba[0] = rgba0;
  r.rgba[1] = rgba1;
  return r;
}

// Slot i pairs reg[i] with tev[i]. The register is checked again at draw time because the setters
// return the record, and its holder can change it after install.
void tev(const TMatCmdRecord& r, int i) {
  if (r.tev[i] != nullptr && r.reg[i] < kColorRegisters) writeTevColorS10(r.reg[i], *r.tev[i]);
}
void konst(std::uint32_t reg, const GXColor* color) {
  if (color != nullptr && reg < kColorRegisters) writeKonstColor(reg, *color);
}
void fog(const TMatCmdRecord& r) {
  if (r.fog != nullptr) writeFogWithRange(*r.fog);
}

// With 7 materials and 5 shapes, packets 0 to 4 are set.
void setShapePacketsVisible(Z3DModelInstance* model, std::uint8_t visible) {
  if (model == nullptr || model->mModel == nullptr || model->mShapePackets == nullptr) return;
  // One shape packet per shape: material indices past the shapes have no packet to set.
  const std::uint32_t n = std::min<std::uint32_t>(model->mModel->mMaterialCount, model->mModel->mShapeCount);
  for (std::uint32_t i = 0; i < n; ++i) model->mShapePackets[i].mVisible = visible;
}

}  // namespace

// Phase 0 writes the record's state and phase 1 undoes fog only; other phases do nothing. A packet
// without a record is skipped.
void materialPacketCallback(Z3DShapePacket* packet, std::int32_t phase) {
  if (packet == nullptr || packet->mWord == 0) return;
  const auto& r = *reinterpret_cast<const TMatCmdRecord*>(packet->mWord);
  if (phase == 1) {
    // Fog stays in the GX registers after the shape and would tint whatever is drawn next, so the
    // two types that set it switch it off again. Colours are not restored; they remain until
    // something else writes them.
    if (r.type == TMatCmdRecord::kFogRange || r.type == TMatCmdRecord::kKonstFogRange) {
      writeFog(0, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
    }
    return;
  }
  if (phase != 0) return;
  switch (r.type) {
    case TMatCmdRecord::kChanColor:
      if (r.rgba[0] != nullptr) writeMatColor(r.reg[0], *r.rgba[0]);
      break;
    case TMatCmdRecord::kTevColor3: tev(r, 0), tev(r, 1), tev(r, 2); break;
    case TMatCmdRecord::kTevColor2: tev(r, 0), tev(r, 1); break;
    case TMatCmdRecord::kTevColor: tev(r, 0); break;
    case TMatCmdRecord::kDisplayList:
      // The size goes to the call as it was given at install, so a list that changes length needs
      // a new record.
      if (r.displayList != nullptr && r.displayListSize != 0) port::call_display_list(r.displayList, r.displayListSize);
      break;
    case TMatCmdRecord::kFogRange: fog(r); break;
    case TMatCmdRecord::kKonstColor: konst(r.reg[0], r.rgba[0]); break;
    case TMatCmdRecord::kKonstColor2: konst(r.reg[0], r.rgba[0]), konst(r.reg[1], r.rgba[1]); break;
    case TMatCmdRecord::kKonstFogRange: konst(r.reg[0], r.rgba[0]), fog(r); break;
    // Konst colour register 0, whatever the TEV registers.
    case TMatCmdRecord::kTevKonstColor: tev(r, 0), konst(0, r.rgba[0]); break;
    case TMatCmdRecord::kTevColor2Konst: tev(r, 0), tev(r, 1), konst(0, r.rgba[0]); break;
    default: break;
  }
}

// A null colour still installs a record: it replaces the earlier one and writes nothing when
// drawn. The same holds for the TEV setters and the plain konst setters.
TMatCmdRecord* setMatChanColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t channel, const GXColor* color) {
  return install(model, m, colorRecord(TMatCmdRecord::kChanColor, {channel}, {}, color));
}

TMatCmdRecord* setMatTevColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg, const GXColorS10* color) {
  return install(model, m, colorRecord(TMatCmdRecord::kTevColor, {reg}, {color}));
}

// Each colour goes to the register given just before it, and they are written in argument order,
// so with equal registers the second colour stays.
TMatCmdRecord* setMatTevColor2CB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1, const GXColorS10* color1,
                                 std::uint32_t reg2, const GXColorS10* color2) {
  return install(model, m, colorRecord(TMatCmdRecord::kTevColor2, {reg1, reg2}, {color1, color2}));
}

// The registers stand or fall together: if reg3 is 4, nothing is installed, even when reg1 and
// reg2 are valid.
TMatCmdRecord* setMatTevColor3CB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1, const GXColorS10* color1,
                                 std::uint32_t reg2, const GXColorS10* color2, std::uint32_t reg3,
                                 const GXColorS10* color3) {
  return install(model, m, colorRecord(TMatCmdRecord::kTevColor3, {reg1, reg2, reg3}, {color1, color2, color3}));
}

// The list is neither copied nor examined here, and the memory must remain valid for later draws.
TMatCmdRecord* setMatDisplayListCB(Z3DModelInstance* model, std::uint32_t m, const void* list, std::uint32_t size) {
  TMatCmdRecord r;
  r.type = TMatCmdRecord::kDisplayList;
  r.displayList = list;
  r.displayListSize = size;
  return install(model, m, r);
}

// The fog record is looked up once, at install. If the material's pixel block is replaced later,
// the record still points to the old block's fog.
TMatCmdRecord* setMatFogRangeCB(Z3DModelInstance* model, std::uint32_t m) {
  TMatCmdRecord r;
  r.type = TMatCmdRecord::kFogRange;
  r.fog = fogOf(model, m);
  return r.fog != nullptr ? install(model, m, r) : nullptr;
}

TMatCmdRecord* setMatKonstColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg, const GXColor* color) {
  return install(model, m, colorRecord(TMatCmdRecord::kKonstColor, {reg}, {}, color));
}

// Unlike the mixed TEV and konst forms, this one lets the caller choose both konst registers.
TMatCmdRecord* setMatKonstColor2CB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1, const GXColor* color1,
                                   std::uint32_t reg2, const GXColor* color2) {
  return install(model, m, colorRecord(TMatCmdRecord::kKonstColor2, {reg1, reg2}, {}, color1, color2));
}

TMatCmdRecord* setMatKonstFogRangeCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg, const GXColor* color) {
  TMatCmdRecord r = colorRecord(TMatCmdRecord::kKonstFogRange, {reg}, {}, color);
  // The record keeps the pointer that the TEV block returns, not a copy of the colour.
  if (color == nullptr) {
    const Z3DMaterial* material = materialOf(model, m);
    if (material != nullptr && material->mTevBlock != nullptr) r.rgba[0] = material->mTevBlock->getKonstColor(reg);
  }
  r.fog = fogOf(model, m);
  // Both the fog and a colour are required here, whereas the plain konst form accepts a null
  // colour and skips it when drawing.
  return r.fog != nullptr && r.rgba[0] != nullptr ? install(model, m, r) : nullptr;
}

// reg selects the TEV register only. With reg 2, the TEV colour goes to register 2 and the konst
// colour to konst register 0.
TMatCmdRecord* setMatTevKonstColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg,
                                     const GXColorS10* tev, const GXColor* konst) {
  return install(model, m, colorRecord(TMatCmdRecord::kTevKonstColor, {reg}, {tev}, konst));
}

// Both registers are for TEV colours; the konst colour goes to konst register 0 here too.
TMatCmdRecord* setMatTevColor2KonstCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1,
                                      const GXColorS10* tev1, std::uint32_t reg2, const GXColorS10* tev2,
                                      const GXColor* konst) {
  return install(model, m, colorRecord(TMatCmdRecord::kTevColor2Konst, {reg1, reg2}, {tev1, tev2}, konst));
}

void clearMaterialPacketFlags(Z3DModelInstance* model) { setShapePacketsVisible(model, 0); }
void setMaterialPacketFlags(Z3DModelInstance* model) { setShapePacketsVisible(model, 1); }

// Works out where the image and palette lie, then leaves the search to the overload below. The
// caller's header is passed on unchanged, since replaceModelTextureAt makes its own host-order
// copy.
std::uint32_t replaceModelTexture(Z3DModelResource* model, const char* name, const ZTLImageHeader* header,
                                  bool ownOnly) {
  if (header == nullptr) return 0;
  // The model's headers are in host order; one read straight from a file is still big-endian.
  ZTLImageHeader source;
  // The offsets are read from a copy, so the caller's bytes are not modified. The 0x5A test keeps
  // a header already in host order from being swapped back.
  std::memcpy(&source, header, sizeof source);
  if (source.hostOrder != 0x5A) Z3DSwapImageHeader(reinterpret_cast<std::uint8_t*>(&source));
  // Offsets count from the header's real address, so they are added to that and not to the address
  // of the local copy.
  const auto* at = reinterpret_cast<const std::uint8_t*>(header);
  // A stand-alone image's header: offset 0 is the image right after it.
  return replaceModelTexture(model, name, header, at + ZTLImageOffset(source), at + source.paletteOffset, ownOnly);
}

std::uint32_t replaceModelTexture(Z3DModelResource* model, const char* name, const ZTLImageHeader* header,
                                  const void* image, const void* palette, bool ownOnly) {
  if (model == nullptr || name == nullptr || header == nullptr || image == nullptr || model->mTextures == nullptr ||
      model->mTextures->mHeaders == nullptr || model->mTextureNames == nullptr) {
    return 0;
  }
  std::uint32_t replaced = 0;
  // The loop does not stop at the first match, because several textures may carry the same name. A
  // failed replacement is reported and left out of the count: three matches with one failure
  // return 2. A result of 0 can therefore mean no match, unusable arguments or failure throughout.
  for (std::uint32_t j = 0; j < model->mTextures->mCount; ++j) {
    const char* entry = model->mTextureNames->nameAt(j);
    if (entry == nullptr || std::strcmp(entry, name) != 0) continue;
    if (replaceModelTextureAt(model, j, header, image, palette, ownOnly)) {
      ++replaced;
    } else {
      OSPrintReport("[port] replaceModelTexture: no memory to point texture %u (%s) at its new image\n", j, name);
    }
  }
  return replaced;
}

// Repeats the checks made by the search above, as it can also be called directly with an index.
bool replaceModelTextureAt(Z3DModelResource* model, std::uint32_t index, const ZTLImageHeader* header,
                           const void* image, const void* palette, bool ownOnly) {
  if (model == nullptr || header == nullptr || image == nullptr || model->mTextures == nullptr ||
      model->mTextures->mHeaders == nullptr || index >= model->mTextures->mCount) {
    return false;
  }
  ZTLImageHeader source;
  std::memcpy(&source, header, sizeof source);
  if (source.hostOrder != 0x5A) Z3DSwapImageHeader(reinterpret_cast<std::uint8_t*>(&source));
  return model->mTextures->replace(index, source, image, palette, ownOnly);
}

bool pointImageHeaderAt(ZTLImageHeader* target, const void* source, const void* image) {
  if (target == nullptr || source == nullptr || image == nullptr) return false;
  // The offset is measured from the target header, where it will be stored, and not from the
  // source header.
  const std::int64_t distance =
      static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(image) - reinterpret_cast<std::uintptr_t>(target));
  if (distance < INT32_MIN || distance > INT32_MAX) return false;
  // The new header is built in a local copy and written in one go at the end, so source and target
  // may be the same header.
  ZTLImageHeader header;
  std::memcpy(&header, source, sizeof header);
  if (header.hostOrder != 0x5A) Z3DSwapImageHeader(reinterpret_cast<std::uint8_t*>(&header));
  // An image 0x1000 bytes before the target gives -0x1000, stored as 0xFFFFF000; a reader has to
  // take the field as signed.
  header.imageOffset = static_cast<std::uint32_t>(static_cast<std::int32_t>(distance));
  // The source's palette offset counts from the source header and would point elsewhere from the
  // target, so the palette is dropped.
  header.paletteFlag = 0;
  header.paletteOffset = 0;
  std::memcpy(target, &header, sizeof header);
  return true;
}
