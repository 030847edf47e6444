// The GX API's register shadow and the command writers the API functions share. Game thread only.
#pragma once

#include <cstdint>

#include "nimbus/gx/fifo.h"
#include "nimbus/gx/stream.h"

// Every BP word keeps its register number in bits 24-31, so a setter changes a field and sends the
// word otherwise unchanged.
struct GXShadowState {
  uint32_t vcdLo;
  uint32_t vcdHi;
  uint32_t vatA[8];
  uint32_t vatB[8];
  uint32_t vatC[8];
  uint32_t lpSize;
  uint32_t matIndexA;
  uint32_t matIndexB;
  uint32_t ambColor[2];
  uint32_t matColor[2];
  uint32_t suSSize[8];
  uint32_t suTSize[8];
  uint8_t texCoordScaleFixed;  // bit n: texcoord n keeps its own scale
  uint32_t scissorTL;
  uint32_t scissorBR;
  uint32_t tevOrder[8];
  uint32_t iref;
  uint32_t indMask;
  uint32_t indScale[2];
  uint32_t tevColorEnv[16];
  uint32_t tevAlphaEnv[16];
  uint32_t tevKSel[8];
  uint32_t cmode0;
  uint32_t cmode1;
  uint32_t zmode;
  uint32_t peControl;
  uint32_t copyControl;
  uint32_t genMode;
  uint32_t texMapImage0[8];
  uint32_t texMapMode0[8];
  uint32_t tevStageTexMap[16];  // 0xFF none; bit 8: the map's texture is disabled
  uint32_t normalType;
  bool hasNormal;
  bool hasNbt;
  uint32_t projectionType;
  float projection[6];
  float viewport[6];
  bool inDisplayList;
  bool saveAcrossDisplayList;
  uint8_t vatDirtyMask;
  // The words of each vertex format as last written to the stream this shadow feeds (bit n of
  // vatSentMask: format n's are known). A dirty format whose words equal them is not sent again, so
  // a format changed and changed back between two draws costs no commands. Anything that may write
  // formats behind the shadow's back (a display list called, a list recorded, a new stream epoch)
  // clears the mask.
  uint8_t vatSentMask;
  uint32_t vatSent[8][3];
  uint32_t vatSentEpoch;  // fifo::stream_epoch() when vatSent was last written
  uint32_t dirty;
};

namespace nimbus::gx::api {

// Dirty flags of the shadow: what GXApplyDirtyState sends.
inline constexpr uint32_t kDirtyTexCoordScale = 1;
inline constexpr uint32_t kDirtyIndMask = 2;
inline constexpr uint32_t kDirtyGenMode = 4;
inline constexpr uint32_t kDirtyVertexDesc = 8;
inline constexpr uint32_t kDirtyVertexFormat = 16;

// The current shadow (valid after GXStartup).
extern GXShadowState* g_currentShadow;
inline GXShadowState& shadow() { return *g_currentShadow; }

// The bytes of one command at d: a BP word (5 bytes), a CP register (6), a one-word XF write (9).
inline void store_bp(uint8_t* d, uint32_t word) {
  d[0] = kOpLoadBP;
  fifo::store_be32(d + 1, word);
}
inline void store_cp(uint8_t* d, uint8_t reg, uint32_t value) {
  d[0] = kOpLoadCP;
  d[1] = reg;
  fifo::store_be32(d + 2, value);
}
inline void store_xf(uint8_t* d, uint32_t address, uint32_t value) {
  d[0] = kOpLoadXF;
  fifo::store_be32(d + 1, address & 0xFFFF);
  fifo::store_be32(d + 5, value);
}
inline constexpr uint32_t kBpSize = 5;
inline constexpr uint32_t kCpSize = 6;
inline constexpr uint32_t kXfSize = 9;

// Each command is one append (one room check); so are the runs of commands that always go together.
inline void write_bp(uint32_t word) { fifo::write_u8_u32(kOpLoadBP, word); }
inline void write_cp(uint8_t reg, uint32_t value) {
  fifo::append<kCpSize>([=](uint8_t* d) { store_cp(d, reg, value); });
}
// The header of an XF write of count words starting at address; the caller writes the words.
inline void write_xf_header(uint32_t address, uint32_t count) {
  fifo::write_u8_u32(kOpLoadXF, (count - 1) << 16 | (address & 0xFFFF));
}
inline void write_xf(uint32_t address, uint32_t value) {
  fifo::append<kXfSize>([=](uint8_t* d) { store_xf(d, address, value); });
}
inline void write_subcommand(uint16_t id) {
  fifo::write_u8(kOpNimbus);
  fifo::write_u16(id);
}

// Replaces bits [shift, shift + width) of a word with the low bits of value.
constexpr uint32_t set_field(uint32_t word, uint32_t shift, uint32_t width, uint32_t value) {
  const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1) << shift;
  return (word & ~mask) | ((value << shift) & mask);
}

// The matrix-index write shared by the texture-coordinate generators and GXSelectPosMatrix: CP
// 0x30 and XF 0x1018 for index A, CP 0x40 and XF 0x1019 for B.
void write_matrix_index(bool indexB);

// Test support: the next texture-object and palette-object ids.
void set_next_object_ids(uint32_t texture, uint32_t tlut);

}  // namespace nimbus::gx::api
