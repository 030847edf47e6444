// Joint interpolation of display frames: every model instance's joint and envelope matrices are
// stored per logic frame and per draw of the model in the pass; a display frame replaces them with
// matrices blended between the two stored logic states of the clock, and the model puts its
// logic-frame matrices back after building its packets.
//
// Blending is hierarchical by default: each joint's matrix in its parent's space is blended and
// the chain rebuilt from the (already blended) parents, so limbs keep their lengths. A model whose
// joints turn faster than the turn limit between two states steps from one to the other at alpha
// 0.5 instead; a root that moves more than 500 units shows the newer state.
//
// Threads: the game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "port/interp.h"

namespace port::interp {

// 3 x 4 row-major affine matrices: rotation and scale, the translation in the fourth column.
using Affine = float[3][4];

bool invert_affine(const Affine a, Affine out);
void concat_affine(const Affine a, const Affine b, Affine out);
// a = Q x S with Q a rotation (right-handed) and S upper triangular; false for a degenerate a.
bool decompose_affine(const Affine a, float q[3][3], float s[3][3]);
// x, y, z, w.
void rotation_to_quaternion(const float q[3][3], float out[4]);
// The normalised blend of two unit quaternions: the shorter way (qb negated when the dot is
// negative), by the sine weights unless the two lie within a dot of 0.9995.
void blend_quaternion(const float qa[4], const float qb[4], float t, float out[4]);
// Rotation by slerp, scale and shear and translation by lerp; entry by entry when either fails to
// decompose.
void blend_affine(const Affine a, const Affine b, float t, Affine out);
// Columns lerped and rescaled; b for a jump of 500 units, a short column or a column turned by
// more than 60 degrees.
void lerp_matrix_simple(const Affine a, const Affine b, float t, Affine out);
// The angle between the rotations of a and b in degrees; 0 when either fails to decompose.
float rotation_angle(const Affine a, const Affine b);

// The parent joint index of every joint of a model (-1 a root, -2 unset); returns how many entries
// it filled (0 when the capacity is too small).
using ParentPathFn = std::function<std::uint32_t(const void* model, std::int32_t* out, std::uint32_t capacity)>;

// A model's parent path as the blending uses it: -1 for roots, valid when complete and every
// parent precedes its child.
bool build_parent_path(const ParentPathFn& fill, const void* model, std::uint32_t joints, std::vector<std::int16_t>& path);
// The largest turn of a joint in its parent's space between two states; 0 when none is known.
float max_local_turn(const ParentPathFn& fill, const void* model, const float* a, const float* b, std::uint32_t joints);

class JointStore {
public:
  explicit JointStore(ParentPathFn parents);

  // The model library's call at the start of a model's view calculation: 0 nothing changed, 1
  // joints and envelopes blended, 2 joints replaced (the caller recomputes the envelopes).
  std::uint32_t capture_model_joints(Clock& clock, const void* model, Affine* joints, std::uint32_t joint_count,
                                     Affine* envelopes, std::uint32_t envelope_count);
  // After the model's packets: the logic frame's matrices go back.
  void copy_saved_matrices(Affine* joints, std::uint32_t joint_count, Affine* envelopes,
                           std::uint32_t envelope_count);
  // Drops the states not captured in the last 7 logic frames.
  void prune(std::uint32_t draw_count);

  std::size_t entries() const { return mEntries.size(); }
  // The last logic draw count in which the model was drawn more than once; -1 for none.
  std::int64_t last_multi_draw(const void* model) const;

private:
  struct Key {
    const void* model;
    std::uint32_t occurrence;
    bool operator==(const Key& o) const { return model == o.model && occurrence == o.occurrence; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.model) ^ (static_cast<std::size_t>(k.occurrence) * 0x9E3779B97F4A7C15ull);
    }
  };
  struct Entry {
    std::int64_t blended_from = -1;
    bool stepped = false;
    std::int64_t labels[3] = {-1, -1, -1};
    std::uint32_t joints[3] = {};
    std::uint32_t envelopes[3] = {};
    std::vector<float> matrices[3];
    std::int64_t last_capture = -1;
    std::vector<std::int16_t> path;
    std::uint32_t path_joints = ~0u;
    bool path_valid = false;
  };

  void capture(Clock& clock, const void* model, const Affine* joints, std::uint32_t joint_count,
               const Affine* envelopes, std::uint32_t envelope_count);
  std::uint32_t interpolate(Clock& clock, const void* model, Affine* joints, std::uint32_t joint_count,
                            Affine* envelopes, std::uint32_t envelope_count);

  ParentPathFn mParents;
  std::unordered_map<Key, Entry, KeyHash> mEntries;
  std::unordered_map<const void*, std::uint32_t> mMultiDraw;
  std::vector<float> mRestore;
};

// The program's store on the program clock, with the model library's parent paths.
void set_joint_parent_path(ParentPathFn parents);
std::uint32_t capture_model_joints(void* model, float (*joints)[3][4], std::uint32_t joint_count,
                                   float (*envelopes)[3][4], std::uint32_t envelope_count);
std::int64_t last_multi_draw(const void* model);
void copy_saved_matrices(void* model, float (*joints)[3][4], std::uint32_t joint_count, float (*envelopes)[3][4],
                         std::uint32_t envelope_count);

}  // namespace port::interp
