// Transform unit state: matrices, projection, viewport, matrix index, colour channels and their
// colours.
#include "nimbus/gx/encode.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"

using namespace nimbus::gx;
using namespace nimbus::gx::api;

namespace {

// The header and the rows as one append.
template <uint32_t Rows, uint32_t Columns>
void write_matrix_rows(uint32_t address, const float m[3][4]) {
  constexpr uint32_t kCount = Rows * Columns;
  fifo::append<5 + 4 * kCount>([=](uint8_t* d) {
    d[0] = kOpLoadXF;
    // The header holds the word count less one in its upper half and the address in its lower
    // half. A 3 by 4 matrix has 12 words, so the count field is 11 and the append is 53 bytes.
    fifo::store_be32(d + 1, (kCount - 1) << 16 | (address & 0xFFFF));
    d += 5;
    for (uint32_t r = 0; r < Rows; ++r) {
      // Row by row without gaps; with three columns the translation is skipped, with two rows the
      // last row is.
      for (uint32_t c = 0; c < Columns; ++c, d += 4) fifo::store_be32(d, fifo::f32_bits(m[r][c]));
    }
  });
}

void write_projection(const GXShadowState& s) {
  // Seven words: six floats, then the type as an integer. The values come from the shadow state,
  // so callers store there first.
  write_xf_header(xf::kProjection, 7);
  for (float p : s.projection) fifo::write_f32(p);
  fifo::write_u32(s.projectionType);
}

// The colour channel registers a GXChannelID addresses: the colour, the alpha, or both (4, 5).
template <typename Fn>
void for_channel_registers(uint32_t channel, Fn fn) {
  if (channel == 4 || channel == 5) {
    // Channel 4 covers registers 0 and 2, channel 5 covers 1 and 3.
    fn(channel - 4);
    fn(channel - 2);
  } else {
    fn(channel);
  }
}

void set_channel_color(uint32_t channel, GXColor color, uint32_t (&shadowColors)[2], uint32_t address0) {
  if (channel > 5) return;
  const uint32_t word = rgba_word(color.r, color.g, color.b, color.a);
  for_channel_registers(channel, [&](uint32_t c) {
    // Colour and alpha share one RGBA register here, so c & 1 folds registers 0 and 2 onto word 0,
    // and 1 and 3 onto word 1.
    shadowColors[c & 1] = word;
    write_xf(address0 + (c & 1), word);
  });
}

}  // namespace

void GXUploadPosMatrix(const float m[3][4], uint32_t id) { write_matrix_rows<3, 4>(encode::pos_matrix_address(id), m); }

void GXUploadPosMatrixIndexed(uint16_t index, uint32_t id) {
  fifo::append<5>([=](uint8_t* d) {
    d[0] = kOpLoadIndexedPos;
    fifo::store_be16(d + 1, index);
    // The low 12 bits are the address and the top four the word count less one: 0xB is 11, for the
    // 12 words of a 3 by 4 matrix.
    fifo::store_be16(d + 3, static_cast<uint16_t>((encode::pos_matrix_address(id) & 0xFFF) | 0xB000));
  });
}

void GXUploadNrmMatrix(const float m[3][4], uint32_t id) { write_matrix_rows<3, 3>(encode::nrm_matrix_address(id), m); }

void GXUploadTexMatrix(const float m[3][4], uint32_t id, uint32_t type) {
  if (type == 1) write_matrix_rows<2, 4>(encode::tex_matrix_address(id), m);
  else write_matrix_rows<3, 4>(encode::tex_matrix_address(id), m);
}

void GXSelectPosMatrix(uint32_t id) {
  GXShadowState& s = shadow();
  s.matIndexA = set_field(s.matIndexA, 0, 6, id);
  write_matrix_index(false);
}

void GXSetProjectionMatrix(const float m[4][4], uint32_t type) {
  GXShadowState& s = shadow();
  const bool ortho = type == 1;
  // Six entries describe either projection. The second and fourth come from the translation column
  // for an orthographic matrix and from the z column for a perspective one, so they mean nothing
  // without the type.
  const float p[6] = {m[0][0], ortho ? m[0][3] : m[0][2], m[1][1], ortho ? m[1][3] : m[1][2], m[2][2], m[2][3]};
  std::copy(p, p + 6, s.projection);
  s.projectionType = type;
  write_projection(s);
}

void GXRestoreProjection(const float record[7]) {
  GXShadowState& s = shadow();
  // Takes the record layout GXQueryProjection produces: the type as a float, then the six
  // parameters.
  s.projectionType = record[0] != 0.0f ? 1 : 0;
  std::copy(record + 1, record + 7, s.projection);
  write_projection(s);
}

void GXStoreProjection(const float record[7], uint32_t type) {
  GXShadowState& s = shadow();
  // Updates the shadow state without sending anything. The type comes from the argument, and
  // record[0] is ignored.
  s.projectionType = type;
  std::copy(record + 1, record + 7, s.projection);
}

void GXQueryProjection(float record[7]) {
  const GXShadowState& s = shadow();
  record[0] = s.projectionType == 1 ? 1.0f : 0.0f;
  std::copy(s.projection, s.projection + 6, record + 1);
}

void GXSetViewportJitter(float x, float y, float width, float height, float nearZ, float farZ, uint32_t field) {
  // Field 0 is shifted up half a line. The shift happens before the values are stored, so
  // GXQueryViewport returns the shifted y.
  if (field == 0) y -= 0.5f;
  GXShadowState& s = shadow();
  const float v[6] = {x, y, width, height, nearZ, farZ};
  std::copy(v, v + 6, s.viewport);
  write_xf_header(xf::kViewport, 6);
  fifo::write_f32(width * 0.5f);
  // Negative because clip space y points up and screen y down. A 640 by 480 viewport sends 320 and
  // -240 as its half sizes.
  fifo::write_f32(-height * 0.5f);
  fifo::write_f32(farZ * xf::kDepthRange - nearZ * xf::kDepthRange);
  fifo::write_f32(x + width * 0.5f + bp::kViewportOffset);
  fifo::write_f32(y + height * 0.5f + bp::kViewportOffset);
  fifo::write_f32(farZ * xf::kDepthRange);
}

void GXSetViewportRect(float x, float y, float width, float height, float nearZ, float farZ) {
  GXSetViewportJitter(x, y, width, height, nearZ, farZ, 1);
}

void GXQueryViewport(float viewport[6]) { std::copy(shadow().viewport, shadow().viewport + 6, viewport); }

void GXProjectPoint(float x, float y, float z, const float m[3][4], const float projection[7],
                    const float viewport[6], float* screenX, float* screenY, float* screenZ) {
  const float ex = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
  const float ey = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
  const float ez = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
  const float* p = projection + 1;
  float cx, cy, w;
  // The perspective case divides by the negated eye z, so points in front of the eye, where z is
  // negative, get a positive w. A point with eye z of 0 has no finite result.
  if (projection[0] != 0.0f) {
    cx = ex * p[0] + p[1];
    cy = ey * p[2] + p[3];
    w = 1.0f;
  } else {
    cx = ex * p[0] + ez * p[1];
    cy = ey * p[2] + ez * p[3];
    w = 1.0f / -ez;
  }
  // A clip position of 0, 0 lands in the middle of the viewport. Clip depth runs from -1 at the
  // near value to 0 at the far value.
  const float vx = viewport[0], vy = viewport[1], vw = viewport[2], vh = viewport[3], vn = viewport[4],
              vf = viewport[5];
  *screenX = vw * cx * 0.5f * w + vx + vw * 0.5f;
  *screenY = vy - vh * cy * 0.5f * w + vh * 0.5f;
  *screenZ = (vf - vn) * (ez * p[4] + p[5]) * w + vf;
}

void GXSetColorChannelCount(uint32_t count) {
  GXShadowState& s = shadow();
  s.genMode = set_field(s.genMode, 4, 3, count);
  // The count lives in two registers that have to agree: this one is written now, while genMode
  // waits for its dirty bit.
  write_xf(xf::kChannelCount, count);
  s.dirty |= kDirtyGenMode;
}

void GXConfigureColorChannel(uint32_t channel, bool enable, uint32_t ambientSource, uint32_t materialSource,
                             uint32_t lightMask, uint32_t diffuseFunction, uint32_t attenuationFunction) {
  const uint32_t word =
      encode::channel_control_word(enable, ambientSource, materialSource, lightMask, diffuseFunction, attenuationFunction);
  // Channels 4 and 5 give their colour and alpha registers the same control word.
  for_channel_registers(channel, [&](uint32_t c) { write_xf(xf::kChannelControl0 + c, word); });
}

void GXSetChannelAmbient(uint32_t channel, GXColor color) {
  set_channel_color(channel, color, shadow().ambColor, xf::kAmbient0);
}

void GXSetChannelMaterial(uint32_t channel, GXColor color) {
  set_channel_color(channel, color, shadow().matColor, xf::kMaterial0);
}
