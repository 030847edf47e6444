// Joint interpolation of display frames (interp_joints.h).
#include "port/interp_joints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/malloc_scope.h"

namespace port::interp {

namespace {

constexpr std::uint32_t kFloats = 12;  // one 3 x 4 matrix
constexpr float kDegrees = 57.29578f;

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float len3(const float a[3]) { return std::sqrt(dot3(a, a)); }

void column(const Affine m, int c, float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][c];
}

// Expects a unit quaternion in the order x, y, z, w; another length would add scale to the matrix.
void quaternion_to_rotation(const float q[4], float m[3][3]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0][0] = 1 - 2 * (y * y + z * z);
  m[0][1] = 2 * (x * y - z * w);
  m[0][2] = 2 * (x * z + y * w);
  m[1][0] = 2 * (x * y + z * w);
  m[1][1] = 1 - 2 * (x * x + z * z);
  m[1][2] = 2 * (y * z - x * w);
  m[2][0] = 2 * (x * z - y * w);
  m[2][1] = 2 * (y * z + x * w);
  m[2][2] = 1 - 2 * (x * x + y * y);
}

// A blended matrix with an entry that is not finite leaves the live one as it is.
void store_finite(const Affine blended, Affine live) {
  // All twelve entries are checked before the copy, so a live matrix is never left half replaced.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(blended[r][c])) {
        finite_or_live(blended[r][c], live[r][c]);  // logs the first case
        return;
      }
    }
  }
  std::memcpy(live, blended, sizeof(Affine));
}

// Views a flat float array as matrices of 12 floats, row by row. The translation of a matrix is
// thus at its floats 3, 7 and 11.
const Affine& at(const float* matrices, std::uint32_t i) {
  return *reinterpret_cast<const Affine*>(matrices + static_cast<std::size_t>(i) * kFloats);
}

}  // namespace

// Inverts the 3 x 3 part through its cofactors, then turns the translation by that inverse and
// negates it. `out` must not be `a`: the translation of row 0 is written before the later rows
// read a[0][3]. On false, `out` is not written.
bool invert_affine(const Affine a, Affine out) {
  const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // A matrix flattened along one axis, such as a joint scaled to zero, has determinant 0 and no
  // inverse. Callers then skip the joint or blend it without its parent.
  if (std::fabs(det) < 1e-12f) return false;
  const float k = 1.0f / det;
  float inv[3][3];
  inv[0][0] = c00 * k;
  inv[1][0] = c01 * k;
  inv[2][0] = c02 * k;
  inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
  inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
  inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
  inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
  inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
  inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = inv[r][c];
    out[r][3] = -(inv[r][0] * a[0][3] + inv[r][1] * a[1][3] + inv[r][2] * a[2][3]);
  }
  return true;
}

// Computes a * b as if both had a fourth row of 0 0 0 1, which is why the translation of `a`
// enters only in column 3. The product is built in a local matrix, so `out` may be one of the
// inputs.
void concat_affine(const Affine a, const Affine b, Affine out) {
  Affine m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      m[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + (c == 3 ? a[r][3] : 0.0f);
    }
  }
  std::memcpy(out, m, sizeof m);
}

// Splits the 3 x 3 part into a rotation `q` and an upper triangular `s` with a = q * s, by making
// the columns perpendicular one after another. The diagonal of `s` holds the scales and the
// entries above it the shear. It fails when a column is nearly zero or nearly lies in the span of
// the earlier ones, as no direction can be taken from it. The translation is ignored.
bool decompose_affine(const Affine a, float q[3][3], float s[3][3]) {
  float c0[3], c1[3], c2[3];
  column(a, 0, c0);
  column(a, 1, c1);
  column(a, 2, c2);
  const float sx = len3(c0);
  if (sx < 1e-7f) return false;
  float q0[3] = {c0[0] / sx, c0[1] / sx, c0[2] / sx};
  const float xy = dot3(q0, c1);
  float u1[3] = {c1[0] - xy * q0[0], c1[1] - xy * q0[1], c1[2] - xy * q0[2]};
  const float sy = len3(u1);
  if (sy < 1e-7f) return false;
  float q1[3] = {u1[0] / sy, u1[1] / sy, u1[2] / sy};
  const float xz = dot3(q0, c2), yz = dot3(q1, c2);
  float u2[3];
  for (int i = 0; i < 3; ++i) u2[i] = c2[i] - xz * q0[i] - yz * q1[i];
  float sz = len3(u2);
  if (sz < 1e-7f) return false;
  float q2[3] = {u2[0] / sz, u2[1] / sz, u2[2] / sz};
  const float cross[3] = {q0[1] * q1[2] - q0[2] * q1[1], q0[2] * q1[0] - q0[0] * q1[2], q0[0] * q1[1] - q0[1] * q1[0]};
  // A quaternion cannot express a mirroring, so a left-handed set of axes gets its third axis
  // flipped and the sign moves into the scale. For a diagonal of 1, 1, -1 this gives the identity
  // as rotation and 1, 1, -1 as scales, and the product is unchanged.
  if (dot3(cross, q2) < 0.0f) {
    for (float& v : q2) v = -v;
    sz = -sz;
  }
  for (int r = 0; r < 3; ++r) {
    q[r][0] = q0[r];
    q[r][1] = q1[r];
    q[r][2] = q2[r];
  }
  s[0][0] = sx, s[0][1] = xy, s[0][2] = xz;
  s[1][0] = 0, s[1][1] = sy, s[1][2] = yz;
  s[2][0] = 0, s[2][1] = 0, s[2][2] = sz;
  return true;
}

// Each branch divides by four times the component it finds first, and the branches are chosen so
// that this divisor is not near zero. A half turn about x has the diagonal 1, -1, -1 and a trace
// of -1; the second branch gives k = 4, x = 1 and w = 0, where the first would divide by zero.
void rotation_to_quaternion(const float m[3][3], float out[4]) {
  const float trace = m[0][0] + m[1][1] + m[2][2];
  float x, y, z, w;
  if (trace > 0.0f) {
    const float k = std::sqrt(trace + 1.0f) * 2.0f;
    w = 0.25f * k;
    x = (m[2][1] - m[1][2]) / k;
    y = (m[0][2] - m[2][0]) / k;
    z = (m[1][0] - m[0][1]) / k;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float k = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    w = (m[2][1] - m[1][2]) / k;
    x = 0.25f * k;
    y = (m[0][1] + m[1][0]) / k;
    z = (m[0][2] + m[2][0]) / k;
  } else if (m[1][1] > m[2][2]) {
    const float k = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    w = (m[0][2] - m[2][0]) / k;
    x = (m[0][1] + m[1][0]) / k;
    y = 0.25f * k;
    z = (m[1][2] + m[2][1]) / k;
  } else {
    const float k = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    w = (m[1][0] - m[0][1]) / k;
    x = (m[0][2] + m[2][0]) / k;
    y = (m[1][2] + m[2][1]) / k;
    z = 0.25f * k;
  }
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// Blends along the arc between two unit quaternions, so the turn has an even speed over `t`.
void blend_quaternion(const float qa[4], const float qb[4], float t, float out[4]) {
  float b[4] = {qb[0], qb[1], qb[2], qb[3]};
  float d = qa[0] * b[0] + qa[1] * b[1] + qa[2] * b[2] + qa[3] * b[3];
  // A quaternion and its negative are the same rotation. Negating one end when the dot product is
  // negative makes the blend take the shorter way.
  if (d < 0.0f) {
    for (float& v : b) v = -v;
    d = -d;
  }
  float wa = 1.0f - t, wb = t;
  // Near a dot product of 1 the sine goes to zero and the division becomes unstable, so the plain
  // linear weights stay. The normalisation at the end corrects the length they lose.
  if (std::fabs(d) < 0.9995f) {
    const float theta = std::acos(std::fabs(d));
    const float sine = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / sine;
    wb = std::sin(t * theta) / sine;
  }
  float n = 0.0f;
  for (int i = 0; i < 4; ++i) {
    out[i] = wa * qa[i] + wb * b[i];
    n += out[i] * out[i];
  }
  n = std::sqrt(n);
  if (n > 0.0f) {
    for (int i = 0; i < 4; ++i) out[i] /= n;
  }
}

// Blends the rotation on the arc, and scale, shear and translation linearly. A direct blend of the
// entries would shrink the axes during a turn; it remains as the fallback for matrices that cannot
// be split, such as a joint scaled to zero.
void blend_affine(const Affine a, const Affine b, float t, Affine out) {
  float qa3[3][3], sa[3][3], qb3[3][3], sb[3][3];
  if (!decompose_affine(a, qa3, sa) || !decompose_affine(b, qb3, sb)) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) out[r][c] = a[r][c] + t * (b[r][c] - a[r][c]);
    }
    return;
  }
  float qa[4], qb[4], q[4];
  rotation_to_quaternion(qa3, qa);
  rotation_to_quaternion(qb3, qb);
  blend_quaternion(qa, qb, t, q);
  float rot[3][3];
  quaternion_to_rotation(q, rot);
  float s[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) s[r][c] = sa[r][c] + t * (sb[r][c] - sa[r][c]);
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = rot[r][0] * s[0][c] + rot[r][1] * s[1][c] + rot[r][2] * s[2][c];
    out[r][3] = a[r][3] + t * (b[r][3] - a[r][3]);
  }
}

// A cheaper blend without quaternions: the columns are mixed linearly and then stretched back to
// the blended length. It shows `b` unchanged when the translation moves more than 500 units
// (250000 is the square), when a column is nearly zero, or when a column turns more than 60
// degrees, where the cosine falls below 0.5.
void lerp_matrix_simple(const Affine a, const Affine b, float t, Affine out) {
  const float dx = b[0][3] - a[0][3], dy = b[1][3] - a[1][3], dz = b[2][3] - a[2][3];
  bool newer = dx * dx + dy * dy + dz * dz > 250000.0f;
  float la[3], lb[3];
  for (int c = 0; c < 3 && !newer; ++c) {
    float ca[3], cb[3];
    column(a, c, ca);
    column(b, c, cb);
    la[c] = len3(ca);
    lb[c] = len3(cb);
    if (la[c] < 1e-6f || lb[c] < 1e-6f || dot3(ca, cb) < 0.5f * la[c] * lb[c]) newer = true;
  }
  if (newer) {
    std::memcpy(out, b, sizeof(Affine));
    return;
  }
  Affine m;
  for (int c = 0; c < 3; ++c) {
    float v[3];
    for (int r = 0; r < 3; ++r) v[r] = a[r][c] + t * (b[r][c] - a[r][c]);
    const float n = len3(v);
    // Two unit columns 40 degrees apart mix halfway to a length of about 0.94, and the factor of
    // about 1.06 brings that back to 1.
    const float k = n > 1e-6f ? (la[c] + t * (lb[c] - la[c])) / n : 1.0f;
    for (int r = 0; r < 3; ++r) m[r][c] = v[r] * k;
  }
  for (int r = 0; r < 3; ++r) m[r][3] = a[r][3] + t * (b[r][3] - a[r][3]);
  std::memcpy(out, m, sizeof m);
}

// The angle in degrees of the turn between two matrices, 0 when either cannot be split. The
// absolute value of the dot product treats a quaternion and its negative alike, and the limit of 1
// keeps a rounding error from making acos return NaN.
float rotation_angle(const Affine a, const Affine b) {
  float qa3[3][3], sa[3][3], qb3[3][3], sb[3][3];
  if (!decompose_affine(a, qa3, sa) || !decompose_affine(b, qb3, sb)) return 0.0f;
  float qa[4], qb[4];
  rotation_to_quaternion(qa3, qa);
  rotation_to_quaternion(qb3, qb);
  const float d = std::fabs(qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3]);
  return 2.0f * std::acos(std::min(1.0f, d)) * kDegrees;
}

// Valid means that the callback filled exactly `joints` entries and that every parent has a lower
// index than its child. interpolate() depends on that order, because it reads the parent's
// finished matrix while it handles the child. Without a callback the count is 0, so a model with
// joints gets an invalid path.
bool build_parent_path(const ParentPathFn& fill, const void* model, std::uint32_t joints,
                       std::vector<std::int16_t>& path) {
  std::vector<std::int32_t> raw(joints, -1);
  const std::uint32_t filled = fill ? fill(model, raw.data(), joints) : 0;
  bool valid = filled == joints;
  path.assign(joints, -1);
  for (std::uint32_t i = 0; i < joints; ++i) {
    // -2 is treated like -1, as a joint without a parent.
    const std::int32_t p = raw[i] == -2 ? -1 : raw[i];
    path[i] = static_cast<std::int16_t>(p);
    if (valid && p >= static_cast<std::int32_t>(i)) valid = false;
  }
  return valid;
}

// Finds the largest turn of a joint relative to its parent between two poses. Working in the
// parent's space keeps the swing of an upper joint from being counted again for everything below
// it. Joints without a parent and joints whose parent has no inverse are left out; an invalid path
// gives 0.
float max_local_turn(const ParentPathFn& fill, const void* model, const float* a, const float* b,
                     std::uint32_t joints) {
  std::vector<std::int16_t> path;
  if (!build_parent_path(fill, model, joints, path)) return 0.0f;
  float largest = 0.0f;
  for (std::uint32_t i = 0; i < joints; ++i) {
    const std::int32_t p = path[i];
    if (p < 0) continue;
    Affine ia, ib, la, lb;
    if (!invert_affine(at(a, p), ia) || !invert_affine(at(b, p), ib)) continue;
    concat_affine(ia, at(a, i), la);
    concat_affine(ib, at(b, i), lb);
    largest = std::max(largest, rotation_angle(la, lb));
  }
  return largest;
}

// ---- The store -----------------------------------------------------------------------------------

JointStore::JointStore(ParentPathFn parents) : mParents(std::move(parents)) {
  mEntries.max_load_factor(1.0f);
  mEntries.rehash(8);
  mMultiDraw.max_load_factor(1.0f);
  mMultiDraw.rehash(8);
}

std::uint32_t JointStore::capture_model_joints(Clock& clock, const void* model, Affine* joints,
                                               std::uint32_t joint_count, Affine* envelopes,
                                               std::uint32_t envelope_count) {
  // A null array is accepted only together with a count of 0.
  if (model == nullptr || (joint_count != 0 && joints == nullptr) || (envelope_count != 0 && envelopes == nullptr)) {
    return 0;
  }
  const platform::MallocScope host_memory;
  // While the clock captures, the pose is stored and the live matrices stay as they are. In a
  // display frame with the blended view they may be replaced. A result of 0 means nothing was
  // replaced, 1 that joints and envelopes were blended separately, and 2 that only the joints were
  // written. After 1 or 2 the live matrices are to be put back with copy_saved_matrices().
  if (clock.capturing()) {
    capture(clock, model, joints, joint_count, envelopes, envelope_count);
    return 0;
  }
  if (clock.in_display_frame() && clock.display_view_active()) {
    return interpolate(clock, model, joints, joint_count, envelopes, envelope_count);
  }
  return 0;
}

void JointStore::capture(Clock& clock, const void* model, const Affine* joints, std::uint32_t joint_count,
                         const Affine* envelopes, std::uint32_t envelope_count) {
  const std::uint32_t n = clock.logic_draw_count();
  const std::uint32_t occurrence = clock.take_occurrence(model);
  // Remembers the latest state in which the model was drawn more than once; interpolate() then
  // compares the matrices before it trusts the occurrence number.
  if (occurrence > 0) mMultiDraw[model] = n;
  Entry& e = mEntries[Key{model, occurrence}];
  // Three slots are used in turn by draw count. State 10 goes to slot 1, 11 to slot 2, 12 to slot
  // 0, and 13 overwrites 10, so neighbouring states do not displace each other.
  const std::uint32_t slot = n % 3;
  std::vector<float>& m = e.matrices[slot];
  // Joints come first and envelopes directly behind them in one buffer; interpolate() and the
  // restore buffer rely on the same layout.
  m.resize(static_cast<std::size_t>(joint_count + envelope_count) * kFloats);
  if (joint_count != 0) std::memcpy(m.data(), joints, joint_count * sizeof(Affine));
  if (envelope_count != 0) std::memcpy(m.data() + joint_count * kFloats, envelopes, envelope_count * sizeof(Affine));
  e.labels[slot] = n;
  e.joints[slot] = joint_count;
  e.envelopes[slot] = envelope_count;
  e.last_capture = n;
  if (clock.switches().log && joint_count > 8) {
    // The turn is measured only for logging, and only if the neighbouring slot really holds the
    // preceding state with the same number of joints.
    const std::uint32_t before = (n - 1) % 3;
    if (e.labels[before] == static_cast<std::int64_t>(n - 1) && e.joints[before] == joint_count) {
      const float turn = max_local_turn(mParents, model, e.matrices[before].data(), m.data(), joint_count);
      if (turn > 45.0f) {
        std::fprintf(stderr, "[interp] state %u: model %p (%u joints) turns %.0f deg\n", n, model, joint_count,
                     static_cast<double>(turn));
      }
    }
  }
}

std::uint32_t JointStore::interpolate(Clock& clock, const void* model, Affine* joints, std::uint32_t joint_count,
                                      Affine* envelopes, std::uint32_t envelope_count) {
  const Switches& sw = clock.switches();
  if (!sw.models) return 0;
  const std::uint32_t occurrence = clock.take_occurrence(model);
  auto found = mEntries.find(Key{model, occurrence});
  if (found == mEntries.end()) return 0;
  Entry& e = found->second;
  const std::uint32_t f = clock.from_state();
  const std::uint32_t sa = f % 3, sb = (f + 1) % 3;
  // A slot keeps its old state when the model was not drawn. For F = 10 the second slot is 2; if
  // it still holds state 8 instead of 11, the labels differ and nothing is blended.
  if (e.labels[sa] != static_cast<std::int64_t>(f) || e.labels[sb] != static_cast<std::int64_t>(f + 1)) return 0;
  // Equal counts at both ends and in the live call keep the reads below inside the stored buffers
  // and pair each matrix with its own counterpart.
  if (e.joints[sa] != joint_count || e.joints[sb] != joint_count || e.envelopes[sa] != envelope_count ||
      e.envelopes[sb] != envelope_count) {
    return 0;
  }
  if (joint_count == 0 && envelope_count == 0) return 0;
  const float* from = e.matrices[sa].data();
  const float* to = e.matrices[sb].data();
  // A model drawn several times must be the draw that was stored under this occurrence.
  if (auto multi = mMultiDraw.find(model);
      multi != mMultiDraw.end() && multi->second == f + 1 && joint_count != 0 &&
      std::memcmp(joints, to, joint_count * sizeof(Affine)) != 0) {
    return 0;
  }
  // One buffer serves all models, so the caller must copy the matrices back before the next model
  // is interpolated.
  mRestore.resize(static_cast<std::size_t>(joint_count + envelope_count) * kFloats);
  if (joint_count != 0) std::memcpy(mRestore.data(), joints, joint_count * sizeof(Affine));
  if (envelope_count != 0) {
    std::memcpy(mRestore.data() + joint_count * kFloats, envelopes, envelope_count * sizeof(Affine));
  }
  const float alpha = clock.display_alpha();
  Stats& stats = clock.stats();

  if (sw.world_joints) {
    Affine blended;
    for (std::uint32_t k = 0; k < joint_count; ++k) {
      lerp_matrix_simple(at(from, k), at(to, k), alpha, blended);
      store_finite(blended, joints[k]);
    }
    for (std::uint32_t k = 0; k < envelope_count; ++k) {
      lerp_matrix_simple(at(from, joint_count + k), at(to, joint_count + k), alpha, blended);
      store_finite(blended, envelopes[k]);
    }
    ++stats.models;
    return 1;
  }

  if (joint_count == 0) return 0;
  // The path is kept with the entry and rebuilt only when the joint count changes.
  if (e.path_joints != joint_count) {
    e.path_valid = build_parent_path(mParents, model, joint_count, e.path);
    e.path_joints = joint_count;
  }
  // A root that jumps shows the newer pose.
  const float dx = to[3] - from[3], dy = to[7] - from[7], dz = to[11] - from[11];
  // Floats 3, 7 and 11 are the translation of joint 0 and the limit is 500 units squared. A move
  // of 600 units gives 360000, so the whole newer pose is copied and no joint is blended.
  if (dx * dx + dy * dy + dz * dz > 250000.0f) {
    std::memcpy(joints, to, joint_count * sizeof(Affine));
    ++stats.models;
    return 2;
  }
  // Several display frames can fall between the same two states. The decision to step is made at
  // the first of them and reused, which saves measuring every joint again. A limit of 0 or less,
  // or an invalid path, turns stepping off.
  if (e.blended_from != static_cast<std::int64_t>(f)) {
    const float limit = sw.fast_deg;
    e.stepped = limit > 0.0f && e.path_valid && max_local_turn(mParents, model, from, to, joint_count) > limit;
    if (sw.log && e.stepped) {
      std::fprintf(stderr, "[interp] states %u-%u: model %p (%u joints) too fast to blend: stepped\n", f, f + 1, model,
                   joint_count);
    }
    e.blended_from = f;
  }
  float largest_local = 0.0f;
  for (std::uint32_t i = 0; i < joint_count; ++i) {
    // With a parent, the joint is blended in the parent's space so that it stays attached. If a
    // bone of length 10 turns by 90 degrees, a straight blend of its world end points would leave
    // it about 7.07 long halfway, while the local blend keeps 10.
    const std::int32_t p = e.path_valid ? e.path[i] : -1;
    Affine blended;
    Affine ia, ib;
    if (p >= 0 && invert_affine(at(from, p), ia) && invert_affine(at(to, p), ib)) {
      Affine la, lb, local;
      concat_affine(ia, at(from, i), la);
      concat_affine(ib, at(to, i), lb);
      if (e.stepped) {
        // A stepped model holds the older local pose until alpha reaches 0.5 and then takes the
        // newer one. Joints without a parent are still blended, so the model keeps moving smoothly
        // as a whole.
        std::memcpy(local, alpha < 0.5f ? la : lb, sizeof local);
      } else {
        blend_affine(la, lb, alpha, local);
      }
      if (sw.log) largest_local = std::max(largest_local, rotation_angle(la, lb));
      // joints[p] already holds this frame's displayed parent, because the parent has the lower
      // index. Changing the loop order would attach children to the live pose instead.
      concat_affine(joints[p], local, blended);
    } else {
      blend_affine(at(from, i), at(to, i), alpha, blended);
    }
    store_finite(blended, joints[i]);
    if (sw.log) {
      float smallest = 1.0f;
      for (int c = 0; c < 3; ++c) {
        float ca[3], cb[3];
        column(at(from, i), c, ca);
        column(at(to, i), c, cb);
        const float n = len3(ca) * len3(cb);
        if (n > 0.0f) smallest = std::min(smallest, dot3(ca, cb) / n);
      }
      // Counts joints with a column that turns more than 60 degrees in world space, the same turn
      // at which lerp_matrix_simple() gives up blending.
      if (smallest < 0.5f) ++stats.would_snap;
      stats.max_turn = std::max(stats.max_turn, std::acos(std::clamp(smallest, -1.0f, 1.0f)) * kDegrees);
    }
  }
  if (sw.log && largest_local > 45.0f) {
    std::fprintf(stderr, "[interp] model %p (%u joints): a joint turns %.0f deg in its parent's space\n", model,
                 joint_count, static_cast<double>(largest_local));
  }
  ++stats.models;
  return 2;
}

// Puts back what the latest interpolate() call saved. Both counts must be those of that call,
// since the envelopes are found behind joint_count matrices. A buffer that is too small leaves the
// live matrices alone, and either array may be null.
void JointStore::copy_saved_matrices(Affine* joints, std::uint32_t joint_count, Affine* envelopes,
                                     std::uint32_t envelope_count) {
  if (mRestore.size() < static_cast<std::size_t>(joint_count + envelope_count) * kFloats) return;
  if (joint_count != 0 && joints != nullptr) std::memcpy(joints, mRestore.data(), joint_count * sizeof(Affine));
  if (envelope_count != 0 && envelopes != nullptr) {
    std::memcpy(envelopes, mRestore.data() + joint_count * kFloats, envelope_count * sizeof(Affine));
  }
}

std::int64_t JointStore::last_multi_draw(const void* model) const {
  const auto found = mMultiDraw.find(model);
  return found != mMultiDraw.end() ? static_cast<std::int64_t>(found->second) : -1;
}

// Drops what has not been captured for seven states, so models that are gone do not pile up. An
// entry last captured at state 20 survives pruning at 26 and goes at 27.
void JointStore::prune(std::uint32_t n) {
  const platform::MallocScope host_memory;
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    it = static_cast<std::int64_t>(n) - it->second.last_capture >= 7 ? mEntries.erase(it) : std::next(it);
  }
  for (auto it = mMultiDraw.begin(); it != mMultiDraw.end();) {
    it = n - it->second >= 7 ? mMultiDraw.erase(it) : std::next(it);
  }
}

// ---- The program's store -------------------------------------------------------------------------

namespace {
ParentPathFn g_parents;
JointStore& joint_store() {
  static JointStore* store = [] {
    // The callback is looked up at each call, so the store may be created before a callback is
    // set. Until then it reports 0 joints and paths are invalid.
    JointStore* s = platform::host_new<JointStore>([](const void* model, std::int32_t* out, std::uint32_t capacity) {
      return g_parents ? g_parents(model, out, capacity) : 0u;
    });
    // Creating the store also hooks its pruning into the program clock.
    clock().prune = [s](std::uint32_t n) { s->prune(n); };
    return s;
  }();
  return *store;
}
}  // namespace

void set_joint_parent_path(ParentPathFn parents) {
  const platform::MallocScope host_memory;
  // Paths already kept in entries are not rebuilt when the callback is replaced; they change only
  // with the joint count.
  g_parents = std::move(parents);
  // Creates the store now, with its pruning hook, instead of at the first model drawn.
  joint_store();
}

std::uint32_t capture_model_joints(void* model, float (*joints)[3][4], std::uint32_t joint_count,
                                   float (*envelopes)[3][4], std::uint32_t envelope_count) {
  return joint_store().capture_model_joints(clock(), model, joints, joint_count, envelopes, envelope_count);
}

std::int64_t last_multi_draw(const void* model) { return joint_store().last_multi_draw(model); }

void copy_saved_matrices(void*, float (*joints)[3][4], std::uint32_t joint_count, float (*envelopes)[3][4],
                         std::uint32_t envelope_count) {
  // The model argument is not used: the matrices restored are those of the model interpolated
  // last.
  joint_store().copy_saved_matrices(joints, joint_count, envelopes, envelope_count);
}

}  // namespace port::interp
