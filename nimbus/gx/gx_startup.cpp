// The register shadow: the flush of dirty state before draws, GX start-up, synchronisation and
// display lists, and the direct private-subcommand writers.
#include <bit>
#include <cstring>

#include "nimbus/gx/encode.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/log.h"

using namespace nimbus::gx;
using namespace nimbus::gx::api;

namespace {

// Keeps a CPU copy of the GX registers and turns it into command-stream writes. Setters leave
// dirty bits in the shadow; the flush works out the registers that depend on several settings,
// sends them and clears the bits. Whatever must see the current state, such as a wait, a draw-done
// marker or a display list, flushes first so that pending state comes earlier in the stream.
// Recording a display list can save the shadow and restore it at the close, while a separate
// record of sent vertex formats avoids repeats. The direct writers at the end bypass the shadow.
GXShadowState g_shadow;
GXShadowState g_saved;  // the shadow while a display list is recorded
GXFifoObj g_fifoObject;

// Loads texcoord c's scale words from the texture last uploaded to map m.
void update_tex_coord_scale(GXShadowState& s, uint32_t c, uint32_t m) {
  // An index of 8 or more means there is nothing to scale, and a bit set in texCoordScaleFixed
  // protects a coordinate from being changed here.
  if (c >= 8 || m >= 8 || ((s.texCoordScaleFixed >> c) & 1)) return;
  const uint32_t image = s.texMapImage0[m];
  const uint32_t mode = s.texMapMode0[m];
  // Only the low 17 bits change, so the register number in the top byte stays. The ten size bits
  // hold the texture size minus one, so a width of 64 is stored as 63; bit 16 is set when the wrap
  // mode is 1, repeat.
  s.suSSize[c] = set_field(set_field(s.suSSize[c], 0, 16, image & 0x3FF), 16, 1, (mode & 3) == 1);
  s.suTSize[c] = set_field(set_field(s.suTSize[c], 0, 16, (image >> 10) & 0x3FF), 16, 1, ((mode >> 2) & 3) == 1);
  // Local copies let the lambda capture plain values instead of reaching through the shadow.
  const uint32_t sWord = s.suSSize[c], tWord = s.suTSize[c];
  fifo::append<2 * kBpSize>([=](uint8_t* d) {
    store_bp(d, sWord);
    store_bp(d + kBpSize, tWord);
  });
}

void flush_tex_coord_scales(GXShadowState& s) {
  if (s.texCoordScaleFixed == 0xFF) return;
  const uint32_t indStages = (s.genMode >> 16) & 7;
  // Each indirect stage takes six bits of iref, the map in the lower three and the coordinate in
  // the upper three. For stage 1 these are bits 6 to 8 and 9 to 11.
  for (uint32_t i = 0; i < indStages && i < 4; ++i) {
    update_tex_coord_scale(s, (s.iref >> (6 * i + 3)) & 7, (s.iref >> (6 * i)) & 7);
  }
  // The field stores the count minus one. These stages run after the indirect ones, so a
  // coordinate used by both ends up with the scale of its TEV map.
  const uint32_t stages = ((s.genMode >> 10) & 0xF) + 1;
  for (uint32_t stage = 0; stage < stages; ++stage) {
    // Drops the GX_TEX_DISABLE flag, so a stage with a disabled map still sets the scale, while
    // 0xFF means it has no map at all.
    const uint32_t map = s.tevStageTexMap[stage] & ~0x100u;
    if (map == 0xFF) continue;
    // One word serves two stages, the even one with its coordinate at bit 3 and the odd one at bit
    // 15. Stage 5 reads word 2 at bit 15.
    const uint32_t order = s.tevOrder[stage / 2];
    update_tex_coord_scale(s, (stage & 1) ? (order >> 15) & 7 : (order >> 3) & 7, map);
  }
}

// Builds a bit set of the texture maps read by the active indirect stages: maps 2 and 5 give 0x24.
// Only the low byte is compared, as the top byte is the register number, and an unchanged set
// writes nothing.
void flush_ind_mask(GXShadowState& s) {
  uint32_t mask = 0;
  const uint32_t indStages = (s.genMode >> 16) & 7;
  for (uint32_t i = 0; i < indStages && i < 4; ++i) mask |= 1u << ((s.iref >> (6 * i)) & 7);
  if (mask == (s.indMask & 0xFF)) return;
  s.indMask = set_field(s.indMask, 0, 8, mask);
  write_bp(s.indMask);
}

void flush_vertex_desc(GXShadowState& s) {
  const uint32_t lo = s.vcdLo, hi = s.vcdHi;
  // The last argument counts the kind of normal, 2 for NBT, 1 for a plain normal, 0 for none. The
  // XF word is derived from the same descriptor as the two CP words and is sent with them, so that
  // both units agree on the vertex layout.
  const uint32_t spec = encode::vertex_spec(lo, hi, s.hasNbt ? 2 : s.hasNormal ? 1 : 0);
  fifo::append<2 * kCpSize + kXfSize>([=](uint8_t* d) {
    store_cp(d, cp::kVcdLo, lo);
    store_cp(d + kCpSize, cp::kVcdHi, hi);
    store_xf(d + 2 * kCpSize, xf::kVertexSpec, spec);
  });
}

void flush_vertex_formats(GXShadowState& s) {
  // The sent record holds for one stream epoch only. When the epoch changes, every format counts
  // as unsent, or a needed one could be skipped.
  if (s.vatSentEpoch != fifo::stream_epoch()) {
    s.vatSentMask = 0;
    s.vatSentEpoch = fifo::stream_epoch();
  }
  // Clearing the lowest set bit each time visits only the dirty formats: a mask of 0b1010 gives
  // format 1 and then 3.
  for (uint32_t dirty = s.vatDirtyMask; dirty != 0; dirty &= dirty - 1) {
    const auto n = static_cast<uint32_t>(std::countr_zero(dirty));
    uint32_t (&sent)[3] = s.vatSent[n];
    // Setting a format back to what the stream already has makes it dirty but costs no commands
    // here.
    if (((s.vatSentMask >> n) & 1) != 0 && sent[0] == s.vatA[n] && sent[1] == s.vatB[n] && sent[2] == s.vatC[n]) {
      continue;
    }
    const uint32_t a = s.vatA[n], b = s.vatB[n], c = s.vatC[n];
    fifo::append<3 * kCpSize>([=](uint8_t* d) {
      store_cp(d, static_cast<uint8_t>(cp::kVatA + n), a);
      store_cp(d + kCpSize, static_cast<uint8_t>(cp::kVatB + n), b);
      store_cp(d + 2 * kCpSize, static_cast<uint8_t>(cp::kVatC + n), c);
    });
    sent[0] = s.vatA[n];
    sent[1] = s.vatB[n];
    sent[2] = s.vatC[n];
    s.vatSentMask = static_cast<uint8_t>(s.vatSentMask | 1u << n);
  }
  s.vatDirtyMask = 0;
}

// Each BP word carries its register number in the top byte, so a flush can send the word as it is.
// The zero fill must come first, since it would erase these numbers.
void reset_shadow(GXShadowState& s) {
  std::memset(&s, 0, sizeof(s));
  s.saveAcrossDisplayList = true;
  s.genMode = bp::kGenMode << 24;
  // Starts with all eight maps marked, so the first flush sends the mask unless all eight are in
  // use.
  s.indMask = bp::kIndMask << 24 | 0xFF;
  s.lpSize = bp::kLinePointSize << 24;
  for (uint32_t n = 0; n < 16; ++n) {
    // Colour and alpha registers alternate: stage 3 uses offsets 6 and 7 from the first.
    s.tevColorEnv[n] = (bp::kTevColorEnv0 + 2 * n) << 24;
    s.tevAlphaEnv[n] = (bp::kTevColorEnv0 + 1 + 2 * n) << 24;
    s.tevStageTexMap[n] = 0xFF;
  }
  for (uint32_t n = 0; n < 8; ++n) {
    s.tevKSel[n] = (bp::kTevKSel0 + n) << 24;
    s.tevOrder[n] = (bp::kTevOrder0 + n) << 24;
    s.suSSize[n] = (bp::kSuScale0 + 2 * n) << 24;
    s.suTSize[n] = (bp::kSuScale0 + 1 + 2 * n) << 24;
  }
  s.iref = bp::kIndRefs << 24;
  s.scissorTL = bp::kScissorTL << 24;
  s.scissorBR = bp::kScissorBR << 24;
  s.cmode0 = bp::kBlendMode << 24;
  s.cmode1 = bp::kDstAlpha << 24;
  s.zmode = bp::kZMode << 24;
  s.peControl = bp::kPixelControl << 24;
  s.indScale[0] = bp::kIndScale0 << 24;
  s.indScale[1] = bp::kIndScale1 << 24;
  s.copyControl &= ~(3u << 7);
}

}  // namespace

GXShadowState* nimbus::gx::api::g_currentShadow = &g_shadow;

// The CP and XF units each keep a copy of the matrix indices, so both are written from the same
// shadow word.
void nimbus::gx::api::write_matrix_index(bool indexB) {
  const GXShadowState& s = shadow();
  if (indexB) {
    write_cp(cp::kMatIndexB, s.matIndexB);
    write_xf(xf::kMatIndexB, s.matIndexB);
  } else {
    write_cp(cp::kMatIndexA, s.matIndexA);
    write_xf(xf::kMatIndexA, s.matIndexA);
  }
}

// The first two steps read genMode and iref from the shadow, not from the stream, so they don't
// depend on the genMode write that follows. The dirty word is cleared once at the end, after all
// steps have tested it.
void GXApplyDirtyState() {
  GXShadowState& s = shadow();
  if (s.dirty & kDirtyTexCoordScale) flush_tex_coord_scales(s);
  if (s.dirty & kDirtyIndMask) flush_ind_mask(s);
  if (s.dirty & kDirtyGenMode) write_bp(s.genMode);
  if (s.dirty & kDirtyVertexDesc) flush_vertex_desc(s);
  if (s.dirty & kDirtyVertexFormat) flush_vertex_formats(s);
  s.dirty = 0;
}

void GXFlushPendingState() {
  if (shadow().dirty != 0) GXApplyDirtyState();
}

GXFifoObj* GXStartup(void*, uint32_t) {
  g_currentShadow = &g_shadow;
  GXShadowState& s = g_shadow;
  // The shadow must be reset before the setters below run, or its words would lack their register
  // numbers and defaults.
  reset_shadow(s);
  for (uint32_t n = 0; n < 8; ++n) {
    s.vatA[n] |= 1u << 30;
    s.vatB[n] |= 1u << 31;
    write_cp(static_cast<uint8_t>(cp::kVatB + n), s.vatB[n]);
  }
  write_xf(xf::kRegisters, 0x3F);
  write_xf(xf::kInvalidate, 1);
  write_bp(0x5800000F);

  GXSetEfbClearValues({64, 64, 64, 255}, 0xFFFFFF);
  // In terms of the GX enumerations, coordinate n gets GX_TG_MTX2x4 with source GX_TG_TEX0 + n,
  // GX_IDENTITY (60) and GX_PTIDENTITY (125). The identity matrices uploaded further down fill
  // those two slots.
  for (uint32_t n = 0; n < 8; ++n) GXConfigureTexCoordGen(n, 1, 4 + n, 60, false, 125);
  GXSetTexGenCount(1);
  GXResetVtxDescriptor();
  GXDiscardVtxCache();
  GXSetLineThickness(6, 0);
  GXSetPointDiameter(6, 0);
  for (uint32_t n = 0; n < 8; ++n) GXSetTexCoordOffsets(n, false, false);
  static constexpr float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXUploadPosMatrix(kIdentity, 0);
  GXUploadNrmMatrix(kIdentity, 0);
  GXSelectPosMatrix(0);
  GXUploadTexMatrix(kIdentity, 60, 0);
  GXUploadTexMatrix(kIdentity, 125, 0);
  GXSetViewportRect(0, 0, 640, 480, 0.0f, 1.0f);
  GXSetCoplanarMode(false);
  GXSetFaceCulling(2);
  GXSetClipping(0);
  GXSetScissorRect(0, 0, 640, 480);
  GXSetColorChannelCount(0);
  for (uint32_t channel = 4; channel <= 5; ++channel) GXConfigureColorChannel(channel, false, 0, 1, 0, 0, 2);
  for (uint32_t channel = 4; channel <= 5; ++channel) {
    GXSetChannelAmbient(channel, {0, 0, 0, 0});
    GXSetChannelMaterial(channel, {255, 255, 255, 255});
  }
  GXDiscardTexCache();
  for (uint32_t stage = 0; stage < 16; ++stage) {
    // The first eight stages pair with the coordinate and map of their own number; the rest get
    // 0xFF, the null value for both.
    if (stage < 8) {
      GXSetTevStageSources(stage, stage, stage, 4);
    } else {
      GXSetTevStageSources(stage, 0xFF, 0xFF, 0xFF);
    }
  }
  GXSetTevStageCount(1);
  GXSetTevStagePreset(0, 3);
  // Both comparisons are GX_ALWAYS (7), so no pixel is rejected by alpha.
  GXSetAlphaTest(7, 0, 0, 7, 0);
  for (uint32_t stage = 0; stage < 16; ++stage) {
    // Selector 6 is the constant 2/8 for colour, while 0 below is 8/8 for alpha.
    GXSelectTevKonstColor(stage, 6);
    GXSelectTevKonstAlpha(stage, 0);
    GXSelectTevSwap(stage, 0, 0);
  }
  // Table 0 keeps the channels in order. Tables 1 to 3 copy red, green or blue into all three
  // colour channels and leave alpha in place.
  GXSetTevSwapTableEntry(0, 0, 1, 2, 3);
  GXSetTevSwapTableEntry(1, 0, 0, 0, 3);
  GXSetTevSwapTableEntry(2, 1, 1, 1, 3);
  GXSetTevSwapTableEntry(3, 2, 2, 2, 3);
  for (uint32_t stage = 0; stage < 16; ++stage) GXClearTevIndirect(stage);
  GXSetIndStageCount(0);
  for (uint32_t stage = 0; stage < 4; ++stage) GXSetIndCoordScale(stage, 0, 0);
  GXSetFogParams(0, 0.0f, 1.0f, 0.1f, 1.0f, {0, 0, 0, 0});
  GXSetFogRangeAdjust(false, 0, nullptr);
  GXSetBlendState(0, 4, 5, 0);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(true);
  GXSetDepthTest(true, 3, true);
  GXSetZCompareBeforeTex(true);
  GXEnableDither(true);
  GXSetDestAlphaConst(false, 0);
  GXSetPixelFmt(0, 0);
  // The layer's own render mode: both fields, no field rendering, no anti-aliasing, and the
  // console's default vertical copy filter.
  GXSetInterlaceFieldMask(true, true);
  GXSetInterlaceFieldMode(0, false);
  static constexpr uint8_t kSamplePattern[12][2] = {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                                    {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}};
  // The seven weights add up to 64, which the copy filter treats as 1.0, so brightness is kept;
  // altered weights should keep that sum.
  static constexpr uint8_t kVerticalFilter[7] = {8, 8, 10, 12, 10, 8, 8};
  GXSetCopyFilter(false, kSamplePattern, true, kVerticalFilter);
  return &g_fifoObject;
}

// Both queries return the object that GXStartup returned, so comparing the CPU and GP FIFO gives
// equal.
GXFifoObj* GXQueryCPUFifo() { return &g_fifoObject; }
GXFifoObj* GXQueryGPFifo() { return &g_fifoObject; }

void GXFlushAndWait() {
  GXFlushPendingState();
  fifo::flush_and_wait();
}

// Puts a draw-done marker after the pending state and then blocks. GXSignalDrawDone writes the
// same marker but only publishes the stream and returns.
void GXWaitDrawComplete() {
  GXFlushPendingState();
  write_bp(bp::kDrawDone << 24 | 2);
  fifo::flush_and_wait();
}

void GXSignalDrawDone() {
  GXFlushPendingState();
  write_bp(bp::kDrawDone << 24 | 2);
  fifo::publish();
}

GXDrawDoneCallback GXInstallDrawDoneCallback(GXDrawDoneCallback callback) {
  return fifo::set_draw_done_callback(callback);
}

void GXSyncPixelMode() { write_bp(shadow().peControl); }
void GXSyncTexMode() { write_bp(0x63000000); }

void GXQueryFifoPointers(GXFifoObj*, void** readPointer, void** writePointer) {
  // Either output may be null; the others are set to null, so callers must not follow them.
  if (readPointer != nullptr) *readPointer = nullptr;
  if (writePointer != nullptr) *writePointer = nullptr;
}

// Lists do not nest, and a close needs an open: a call out of turn would lose the outer list or
// restore the shadow from a save that was never made, so it is refused and changes nothing.
void GXOpenDisplayList(void* buffer, uint32_t capacity) {
  if (fifo::is_recording_display_list()) {
    nimbus::log(nimbus::Logger{"nimbus::gx"}, nimbus::LogLevel::Error,
                "GXOpenDisplayList: a display list is already being recorded; the call is ignored");
    return;
  }
  // Pending state has to go to the main stream before recording starts, or it would end up inside
  // the list. It also means the copy saved next has no dirty bits.
  GXFlushPendingState();
  GXShadowState& s = shadow();
  if (s.saveAcrossDisplayList) g_saved = s;
  s.inDisplayList = true;
  // A list may be called under any formats: it carries every format it draws with.
  s.vatSentMask = 0;
  fifo::begin_display_list(buffer, capacity);
}

uint32_t GXCloseDisplayList() {
  if (!fifo::is_recording_display_list()) {
    nimbus::log(nimbus::Logger{"nimbus::gx"}, nimbus::LogLevel::Error,
                "GXCloseDisplayList: no display list is being recorded; the call is ignored");
    return 0;
  }
  // Changes made since the last draw still belong to the list, so they are flushed before it ends.
  // After the restore they would be lost.
  GXFlushPendingState();
  const uint32_t size = fifo::end_display_list();
  GXShadowState& s = shadow();
  if (s.saveAcrossDisplayList) s = g_saved;  // the stream's formats, as the list went elsewhere
  else s.vatSentMask = 0;                      // what the shadow knows is the list's
  // Set after the restore, which overwrites the whole shadow, this flag included.
  s.inDisplayList = false;
  return size;
}

// The state set so far is flushed first so that the list runs on top of it. Nothing here reads the
// list's register writes back into the shadow, so apart from the vertex formats the shadow still
// describes the state before the call.
void GXInvokeDisplayList(const void* list, uint32_t size) {
  GXFlushPendingState();
  shadow().vatSentMask = 0;  // the list may set formats of its own
  fifo::write_bytes(list, size);
  fifo::publish();
}

// The values follow the subcommand without names or a count, so their order is the format that the
// reader of the stream relies on. The same holds for the other direct writers.
void GXSetViewportDirect(float x, float y, float width, float height, float nearZ, float farZ) {
  write_subcommand(GX_NIMBUS_SET_VIEWPORT);
  for (float v : {x, y, width, height, nearZ, farZ}) fifo::write_f32(v);
}

void GXSetScissorDirect(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  write_subcommand(GX_NIMBUS_SET_SCISSOR);
  for (uint32_t v : {left, top, width, height}) fifo::write_u32(v);
}

void GXLoadProjectionDirect(const float m[4][4]) {
  write_subcommand(GX_NIMBUS_LOAD_PROJECTION);
  // Sends all sixteen values row by row, m[0][0] to m[0][3] first.
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) fifo::write_f32(m[row][col]);
  }
}

void GXSetDepthBias(float constantA, float slopeA, float constantB, float slopeB, float clamp) {
  write_subcommand(GX_NIMBUS_SET_DEPTH_BIAS);
  for (float v : {constantA, slopeA, constantB, slopeB, clamp}) fifo::write_f32(v);
}
