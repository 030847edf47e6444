// Texture-matrix interpolation of display frames. While a logic frame's materials record their
// display lists, every texture matrix written into a list is stored with its scale, rotation and
// translation record (20 bytes, the model library's layout) after checking that the model
// library's blended calculation reproduces the game's matrix bit for bit. In a display frame the
// matrix words in the list are patched with a matrix blended between the stored logic states, and
// the patches are undone at the next display frame's camera or at the camera's restore, so each
// lives for one display frame.
//
// Threads: the game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "port/interp.h"

namespace port::interp {

using TexTransform = std::array<std::uint8_t, 20>;

// The model library's blended texture-matrix calculation: the matrix of `texmtx` for the
// transform, blended from `previous` (or none) by the weight (1: the transform alone), into out
// (12 floats, the first 8 or 12 of which are loaded).
using TexRecalcFn = std::function<void(const void* texmtx, const float (*effect)[4], const float (*view)[4], bool flag,
                                       const TexTransform* previous, const TexTransform& transform, float weight,
                                       float out[12])>;

class TexMtxStore {
public:
  // `drawn_several` answers the last logic draw count in which a model was drawn more than once.
  TexMtxStore(TexRecalcFn recalc, std::function<std::int64_t(const void* model)> drawn_several);

  // A material's effect matrix before it computes its texture matrices (kept while capturing).
  void note_effect(const Clock& clock, const float (*matrix)[4]);
  // Around a material's display-list recording.
  void set_capture(const Clock& clock, bool on);
  // The texture-matrix block writes its matrix (`words` floats: 8 or 12) at `destination`.
  void capture_state(Clock& clock, const void* model, const void* texmtx, void* destination, std::uint32_t words,
                     bool flag, const TexTransform& transform, const float* computed, const float (*view)[4]);
  // In every model's view calculation once its joints are final: patches its matrices.
  void apply_state(Clock& clock, const void* model, const float (*joints)[3][4], std::uint32_t joint_count,
                   const float (*view)[4]);
  // Puts back every patched byte, newest first.
  void undo_patches();

  std::size_t records() const { return mRecords.size(); }
  std::size_t patches() const { return mPatches.size(); }

private:
  struct Record {
    const void* model;
    const void* texmtx;
    std::uint8_t* destination;
    std::uint8_t words;
    bool flag;
    const float* effect;  // where the material's effect matrix lay
    float effect_copy[3][4];
    TexTransform transform;
  };
  struct History {
    TexTransform current{}, previous{}, before{};
    std::int64_t current_label = -1, previous_label = -1, before_label = -1;
  };
  struct PairHash {
    std::size_t operator()(const std::pair<const void*, const void*>& k) const {
      return std::hash<const void*>()(k.first) ^ (std::hash<const void*>()(k.second) << 1);
    }
  };
  struct Patch {
    std::uint8_t* destination;
    std::uint8_t words;
    std::uint8_t saved[48];
  };

  TexRecalcFn mRecalc;
  std::function<std::int64_t(const void*)> mDrawnSeveral;
  bool mArmed = false;
  bool mEffectNoted = false;
  const float* mEffect = nullptr;
  float mEffectCopy[3][4] = {};
  std::int64_t mCaptureDraw = -1;  // the logic draw count of the capture list
  std::vector<Record> mRecords;
  std::unordered_map<std::pair<const void*, const void*>, History, PairHash> mHistory;
  std::int64_t mIndexDraw = -1;
  std::unordered_map<const void*, std::pair<std::size_t, std::size_t>> mIndex;
  std::vector<Patch> mPatches;
};

// The program's store on the program clock, with the model library's calculation.
void set_texmtx_recalc(TexRecalcFn recalc);
void note_texmtx_effect(const float (*matrix)[4]);
void set_texmtx_capture(bool on);
void capture_state(const void* model, const void* texmtx, const void* destination, std::uint32_t words, bool flag,
                   const void* transform, const float* computed, const float (*view)[4]);
void apply_state(const void* model, const float (*joints)[3][4], std::uint32_t joint_count, const float (*view)[4]);

}  // namespace port::interp
