// TEV stages as their two combiner commands, packed from the stage descriptions of the files.
#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DMatValues.h"
#include "nimbus/gx/encode.h"
#include "nimbus/gx/stream.h"

// Packs a TEV stage into eight bytes: a colour register id with its 24-bit value, then an alpha
// register id with its own. The constructor fixes the ids and loads this default description;
// later setters change only value bytes, and write sends both halves as BP commands.
const Z3DTevStageDesc gZ3DDefaultTevStageDesc = {0, 0x0A, 0x0F, 0x0F, 0, 0, 0, 0, 1, 0, 5, 7, 7, 0, 0, 0, 0, 1, 0, 0};

namespace {

// Most significant byte first, the order Get24 reads back; bits above 23 are dropped.
void Put24(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 16);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value);
}

std::uint32_t Get24(const std::uint8_t* p) { return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]; }

}  // namespace

// Each stage owns two neighbouring registers: stage 3 gets offsets 6 and 7.
Z3DTevStage::Z3DTevStage(std::uint32_t stage) : mBytes{} {
  mBytes[0] = static_cast<std::uint8_t>(nimbus::gx::bp::kTevColorEnv0 + 2 * stage);
  mBytes[4] = static_cast<std::uint8_t>(nimbus::gx::bp::kTevColorEnv0 + 1 + 2 * stage);
  setFromInfo(gZ3DDefaultTevStageDesc);
}

void Z3DTevStage::setFromInfo(const Z3DTevStageDesc& d) {
  namespace encode = nimbus::gx::encode;
  // Inputs A, B, C, D of 15, 8, 10, 15 give 0xF8AF in the low sixteen bits.
  const std::uint32_t color = (d.mColorD & 0xFu) | (d.mColorC & 0xFu) << 4 | (d.mColorB & 0xFu) << 8 |
                              (d.mColorA & 0xFu) << 12 |
                              encode::tev_combine_bits(d.mColorOp, d.mColorBias, d.mColorScale, d.mColorClamp,
                                                       d.mColorReg);
  // The low four bits hold the swap mode, which the description does not carry, so they are kept
  // from the old byte.
  const std::uint32_t alpha = (mBytes[7] & 0xFu) | (d.mAlphaD & 7u) << 4 | (d.mAlphaC & 7u) << 7 |
                              (d.mAlphaB & 7u) << 10 | (d.mAlphaA & 7u) << 13 |
                              encode::tev_combine_bits(d.mAlphaOp, d.mAlphaBias, d.mAlphaScale, d.mAlphaClamp,
                                                       d.mAlphaReg);
  Put24(mBytes + 1, color);
  Put24(mBytes + 5, alpha);
}

void Z3DTevStage::setValues(const Z3DTevStage& other) {
  for (int i : {1, 2, 3, 5, 6, 7}) mBytes[i] = other.mBytes[i];
}

void Z3DTevStage::setValues(std::uint64_t packed) {
  // 0x0706050003020100 gives colour 0x010203 and alpha 0x050607.
  for (int i : {1, 2, 3, 5, 6, 7}) mBytes[i] = static_cast<std::uint8_t>(packed >> (8 * i));
}

void Z3DTevStage::setSwapMode(std::uint32_t rasTable, std::uint32_t texTable) {
  // Texture table 2 with raster table 1 makes the low bits 9; the high four belong to the alpha
  // inputs.
  mBytes[7] = static_cast<std::uint8_t>((mBytes[7] & 0xF0) | (texTable & 3) << 2 | (rasTable & 3));
}

std::uint32_t Z3DTevStage::colorValue() const { return Get24(mBytes + 1); }
std::uint32_t Z3DTevStage::alphaValue() const { return Get24(mBytes + 5); }

void Z3DTevStage::write() const {
  // Two BP commands of five bytes each.
  std::uint8_t* p = Z3DReserveRoom(10);
  p = Z3DPutBP(p, mBytes[0], colorValue());
  Z3DPutBP(p, mBytes[4], alphaValue());
}
