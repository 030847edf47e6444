// Command records hung on the shape packet of one material of a model instance: right before the
// shape is drawn its callback writes colour, konst colour, fog or display-list commands, so a
// material changes its look without touching its locked display list. Also the switch that hides
// or shows all shape packets of an instance, and the swap of a texture header in a loaded model.
#pragma once

#include <cstdint>

#include "Z3D/Z3DMatValues.h"
#include "nimbus/gx/objects.h"

struct Z3DModelInstance;
class Z3DModelResource;
class Z3DShapePacket;
struct ZTLImageHeader;

// Colours are the caller's live values: later changes show without installing again.
struct TMatCmdRecord {
  enum : std::uint32_t {
    kChanColor, kTevColor, kTevColor2, kTevColor3, kDisplayList, kFogRange, kKonstColor, kKonstColor2,
    kKonstFogRange, kTevKonstColor, kTevColor2Konst,
  };
  std::uint32_t type = 0;
  std::uint32_t reg[3] = {};  // channel for type 0
  const GXColorS10* tev[3] = {};
  const GXColor* rgba[2] = {};
  const void* displayList = nullptr;
  std::uint32_t displayListSize = 0;
  const Z3DFogParams* fog = nullptr;
};

// The draw callback of the records: phase 0 before the shape, 1 after it.
void materialPacketCallback(Z3DShapePacket* packet, std::int32_t phase);

// Each installs a new record on the shape packet of material m's shape, replacing the pair there;
// the record, or null (nothing installed) when the instance has no such material, shape packet or,
// for the fog and own-konst forms, no fog record or konst colour.
TMatCmdRecord* setMatChanColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t channel, const GXColor* color);
TMatCmdRecord* setMatTevColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg, const GXColorS10* color);
TMatCmdRecord* setMatTevColor2CB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1, const GXColorS10* color1,
                                 std::uint32_t reg2, const GXColorS10* color2);
TMatCmdRecord* setMatTevColor3CB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1, const GXColorS10* color1,
                                 std::uint32_t reg2, const GXColorS10* color2, std::uint32_t reg3,
                                 const GXColorS10* color3);
TMatCmdRecord* setMatDisplayListCB(Z3DModelInstance* model, std::uint32_t m, const void* list, std::uint32_t size);
TMatCmdRecord* setMatFogRangeCB(Z3DModelInstance* model, std::uint32_t m);
TMatCmdRecord* setMatKonstColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg, const GXColor* color);
TMatCmdRecord* setMatKonstColor2CB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1, const GXColor* color1,
                                   std::uint32_t reg2, const GXColor* color2);
// A null colour stands for the material's own konst colour of that register.
TMatCmdRecord* setMatKonstFogRangeCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg, const GXColor* color);
TMatCmdRecord* setMatTevKonstColorCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg,
                                     const GXColorS10* tev, const GXColor* konst);
TMatCmdRecord* setMatTevColor2KonstCB(Z3DModelInstance* model, std::uint32_t m, std::uint32_t reg1,
                                      const GXColorS10* tev1, std::uint32_t reg2, const GXColorS10* tev2,
                                      const GXColor* konst);

// Hide (0) or show (1) the instance's shape packets, one per material index as far as the
// instance has shape packets.
void clearMaterialPacketFlags(Z3DModelInstance* model);
void setMaterialPacketFlags(Z3DModelInstance* model);

// Copies the 32-byte header over every texture of the resource with that name and points each at
// the image and palette that follow `header` (header + its offsets, an image offset of 0 being
// right after the header as in any stand-alone image), wherever that lies. A header
// still in file order is copied in host order, as the model's own headers are. The number of
// textures replaced. `ownOnly` as below.
std::uint32_t replaceModelTexture(Z3DModelResource* model, const char* name, const ZTLImageHeader* header,
                                  bool ownOnly = false);
// The same with the image and palette (null: none) given where they lie. With `ownOnly` the
// headers in the file's image stay as they are (only this resource draws the new image), as a file
// of an archive that stays mounted is loaded again later.
std::uint32_t replaceModelTexture(Z3DModelResource* model, const char* name, const ZTLImageHeader* header,
                                  const void* image, const void* palette, bool ownOnly = false);
// Texture `index` of the resource only (file or host order header, as above); false when the
// resource has no such texture or no memory to point it at the image.
bool replaceModelTextureAt(Z3DModelResource* model, std::uint32_t index, const ZTLImageHeader* header,
                           const void* image, const void* palette, bool ownOnly = false);
// Copies the 32-byte header `source` (file or host order) over `target` in host order with its
// image at `image`, which may lie before the target (the offset is a 32-bit displacement) and has
// no palette. False, target untouched, when the image lies 2 GiB or more away.
bool pointImageHeaderAt(ZTLImageHeader* target, const void* source, const void* image);
