// The API side of frame-buffer copies, offscreen passes, debug groups, object releases and the
// other private commands. The copies themselves run on the processor (execute_efb_copy).
#include <algorithm>
#include <atomic>
#include <cstring>

#include "nimbus/gx/copy_filter.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"
#include "nimbus/vi.h"

using namespace nimbus::gx;
using namespace nimbus::gx::api;

namespace {

// Turns copy, offscreen, debug and release calls into commands on the FIFO, so they take effect in
// stream order with the surrounding draws. Most write a subcommand id and then its operands, whose
// order and widths form the contract with the reader. Copy state goes ahead of GXCopyTex, which
// triggers the copy. The copy-filter switch, the window-size source and the viewport scale mode
// bypass the stream.
void write_label(uint16_t id, const char* label) {
  size_t length = std::strlen(label);
  // The length prefix is 16 bits and must match the bytes that follow: uncut, a 70000-byte label
  // would announce 4464 bytes and the rest would be read as commands.
  if (length > 0xFFFF) {
    nimbus::log(nimbus::Logger{"nimbus::gx"}, nimbus::LogLevel::Warning, "Debug marker size over u16 max, truncating");
    length = 0xFFFF;
  }
  write_subcommand(id);
  fifo::write_u16(static_cast<uint16_t>(length));
  fifo::write_bytes(label, static_cast<uint32_t>(length));
}

}  // namespace

void GXSetEfbClearValues(GXColor color, uint32_t depth) {
  write_bp(bp::kClearAR << 24 | uint32_t{color.a} << 8 | color.r);
  write_bp(bp::kClearGB << 24 | uint32_t{color.g} << 8 | color.b);
  // The mask keeps depth out of the top byte, which holds the register number.
  write_bp(bp::kClearZ << 24 | (depth & 0xFFFFFF));
}

// Folds seven taps into three weights, one byte each: {8, 8, 10, 12, 10, 8, 8} gives above 16,
// centre 32, below 16, so the word is 0x01102010.
void GXSetCopyFilter(bool, const uint8_t (*)[2], bool verticalFilter, const uint8_t filter[7]) {
  uint32_t word = 0;
  if (verticalFilter && filter != nullptr) {
    const uint32_t above = filter[0] + filter[1];
    const uint32_t centre = filter[2] + filter[3] + filter[4];
    const uint32_t below = filter[5] + filter[6];
    // Weights of 0, 64, 0 leave the picture unchanged, so they send the same zero word as a
    // disabled filter.
    if (above != 0 || below != 0 || centre != 64) {
      // Bit 24 marks a filter as present even when all weights are zero. The sums can exceed a
      // byte, so each is capped to stay out of its neighbour.
      word = 0x1000000u | std::min(below, 255u) << 16 | std::min(centre, 255u) << 8 | std::min(above, 255u);
    }
  }
  write_subcommand(GX_NIMBUS_SET_COPY_FILTER);
  fifo::write_u32(word);
}

void GXSetTexCopySource(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  write_subcommand(GX_NIMBUS_SET_COPY_SOURCE);
  for (uint32_t v : {left, top, width, height}) fifo::write_u32(v & 0xFFFF);
}

void GXSetTexCopyTarget(uint16_t width, uint16_t height, uint32_t format, uint8_t mipmap) {
  write_subcommand(GX_NIMBUS_SET_COPY_TARGET);
  fifo::write_u32(width);
  fifo::write_u32(height);
  fifo::write_u32(format);
  fifo::write_u8(mipmap);
}

void GXCopyTex(void* destination, uint8_t clear) {
  // The destination must precede the register write below, which starts the copy.
  write_subcommand(GX_NIMBUS_SET_COPY_DESTINATION);
  fifo::write_u64(reinterpret_cast<uintptr_t>(destination));
  GXShadowState& s = shadow();
  // Only the clear bit (11), bit 14 and the register number change; the other shadowed bits carry
  // over.
  s.copyControl = set_field(set_field(set_field(s.copyControl, 11, 1, clear != 0), 14, 1, 0), 24, 8, bp::kCopyExecute);
  write_bp(s.copyControl);
  fifo::publish();
}

void GXCopyDisplay(void*, uint8_t) {}
void GXSetDisplayCopySource(uint16_t, uint16_t, uint16_t, uint16_t) {}
void GXSetDisplayCopyDestination(uint16_t, uint16_t) {}
void GXSetDisplayCopyGamma(uint32_t) {}
uint32_t GXSetDisplayCopyVerticalScale(float) { return 0; }

void GXAdjustRenderModeForOverscan(const GXRenderModeRecord* in, GXRenderModeRecord* out, uint16_t h, uint16_t v) {
  // Reading from a local copy keeps the results right when in and out are the same record.
  const GXRenderModeRecord m = *in;
  *out = m;
  const auto u16 = [](uint32_t value) { return static_cast<uint16_t>(value); };
  out->fbWidth = u16(m.fbWidth - 2u * h);
  // The console's integer arithmetic; a record without an XFB height keeps its EFB height.
  const uint32_t efbLines = m.xfbHeight != 0 ? 2u * v * m.efbHeight / m.xfbHeight : 0;
  out->efbHeight = u16(m.efbHeight - efbLines);
  const bool bothFields = m.xfbMode != 0 || (m.tvMode & 2) != 0;
  out->xfbHeight = u16(m.xfbHeight - (bothFields ? 2u * v : v));
  out->viXOrigin = u16(m.viXOrigin + h);
  out->viYOrigin = u16(m.viYOrigin + v);
  out->viWidth = u16(m.viWidth - 2u * h);
  out->viHeight = u16(m.viHeight - 2u * v);
}

namespace {
std::atomic<nimbus::gx::WindowPixelSizeSource> g_windowPixelSize{nullptr};
}  // namespace

void nimbus::gx::set_window_pixel_size_source(WindowPixelSizeSource source) { g_windowPixelSize.store(source); }

void GXQueryWindowPixelSize(uint32_t* width, uint32_t* height) {
  uint32_t w = 0;
  uint32_t h = 0;
  // Loaded once, so the pointer tested is the one called; without a source both sizes stay 0.
  if (const auto source = g_windowPixelSize.load()) source(&w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

// Stored immediately with the sense inverted, not queued, so it has no fixed order relative to
// copies already in the stream.
void GXEnableCopyFilter(bool enabled) { copy_filter_disabled().store(!enabled); }

void GXStartOffscreenPass(uint32_t width, uint32_t height) {
  write_subcommand(GX_NIMBUS_BEGIN_OFFSCREEN);
  fifo::write_u32(width);
  fifo::write_u32(height);
  fifo::publish();
}

void GXEndOffscreenPass() {
  write_subcommand(GX_NIMBUS_END_OFFSCREEN);
  fifo::publish();
}

void GXPushDebugGroup(const char* label) { write_label(GX_NIMBUS_PUSH_DEBUG_GROUP, label); }
void GXInsertDebugMarker(const char* label) { write_label(GX_NIMBUS_INSERT_DEBUG_MARKER, label); }
void GXPopDebugGroup() { write_subcommand(GX_NIMBUS_POP_DEBUG_GROUP); }

void GXReleaseTexObj(GXTextureObject* obj) {
  if (obj->id != 0) {
    write_subcommand(GX_NIMBUS_RELEASE_TEXOBJ);
    fifo::write_u32(obj->id);
  }
  // Id 0 means nothing to release, so a repeated call sends no second command.
  obj->id = 0;
}

void GXReleaseTlutObj(GXTlutObject* obj) {
  if (obj->id != 0) {
    write_subcommand(GX_NIMBUS_RELEASE_TLUT);
    fifo::write_u32(obj->id);
  }
  obj->id = 0;
}

void GXInvalidateTextureMemory(const void* address) {
  if (address == nullptr) return;
  write_subcommand(GX_NIMBUS_INVALIDATE_TEXTURE_MEMORY);
  fifo::write_u64(reinterpret_cast<uintptr_t>(address));
}

void GXRequestViewportScaleMode(int32_t mode) { set_viewport_scale_mode(mode); }
