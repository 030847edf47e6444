// Texture-matrix interpolation of display frames (interp_texmtx.h).
#include "port/interp_texmtx.h"

#include <cstring>

#include "platform/malloc_scope.h"
#include "port/interp_joints.h"

namespace port::interp {

namespace {

// Checked only at the first capture of a logic draw, so a single draw may grow the history past
// it.
constexpr std::size_t kHistoryLimit = 20000;

// Writes the float's bits most significant byte first whatever the host's order: 1.0f becomes 3F
// 80 00 00.
void put_big_endian(std::uint8_t* p, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  p[0] = static_cast<std::uint8_t>(u >> 24);
  p[1] = static_cast<std::uint8_t>(u >> 16);
  p[2] = static_cast<std::uint8_t>(u >> 8);
  p[3] = static_cast<std::uint8_t>(u);
}

}  // namespace

TexMtxStore::TexMtxStore(TexRecalcFn recalc, std::function<std::int64_t(const void*)> drawn_several)
    : mRecalc(std::move(recalc)), mDrawnSeveral(std::move(drawn_several)) {}

// Keeps the address as well as the values: apply_state uses the address to recognise a joint of
// the model, and the copy when it is none.
void TexMtxStore::note_effect(const Clock& clock, const float (*matrix)[4]) {
  if (!clock.capturing() || matrix == nullptr) return;
  mEffect = &matrix[0][0];
  std::memcpy(mEffectCopy, matrix, sizeof mEffectCopy);
  mEffectNoted = true;
}

void TexMtxStore::set_capture(const Clock& clock, bool on) {
  mArmed = on && clock.capturing() && clock.switches().texmtx;
}

void TexMtxStore::capture_state(Clock& clock, const void* model, const void* texmtx, void* destination,
                                std::uint32_t words, bool flag, const TexTransform& transform, const float* computed,
                                const float (*view)[4]) {
  if (destination == nullptr || model == nullptr || !mEffectNoted || view == nullptr || !mArmed || computed == nullptr ||
      (words != 8 && words != 12)) {
    return;
  }
  const platform::MallocScope host_memory;
  const std::int64_t n = clock.logic_draw_count();
  // The first capture of a new logic draw discards the records of the last one; the history stays,
  // since blending needs the older transforms.
  if (mCaptureDraw != n) {
    mRecords.clear();
    if (mHistory.size() > kHistoryLimit) mHistory.clear();
    mCaptureDraw = n;
  }
  // Only a matrix that the blended calculation reproduces exactly may ever be patched.
  float check[12];
  mRecalc(texmtx, mEffectCopy, view, flag, nullptr, transform, 1.0f, check);
  // Compared bit for bit over the words in use, so even 0.0 against -0.0 rejects the matrix.
  if (std::memcmp(check, computed, words * sizeof(float)) != 0) {
    ++clock.stats().rejected;
    return;
  }
  Record r{model, texmtx, static_cast<std::uint8_t*>(destination), static_cast<std::uint8_t>(words), flag, mEffect, {},
           transform};
  std::memcpy(r.effect_copy, mEffectCopy, sizeof r.effect_copy);
  mRecords.push_back(r);
  clock.stats().recorded = mRecords.size();
  History& h = mHistory[{model, texmtx}];
  // The states shift once per draw, and a repeated capture in the same draw only overwrites
  // current. Captures in draws 10, 11 and 12 leave before = 10, previous = 11 and current = 12.
  if (h.current_label != n) {
    h.before = h.previous;
    h.before_label = h.previous_label;
    h.previous = h.current;
    h.previous_label = h.current_label;
  }
  h.current = transform;
  h.current_label = n;
}

void TexMtxStore::apply_state(Clock& clock, const void* model, const float (*joints)[3][4], std::uint32_t joint_count,
                              const float (*view)[4]) {
  const int e = clock.state_distance();
  const std::int64_t n = clock.logic_draw_count();
  if ((e != 0 && e != 1) || !clock.display_view_active() || !clock.switches().texmtx || mCaptureDraw != n ||
      view == nullptr) {
    return;
  }
  // Records and history carry no occurrence number, so the draws of a model drawn several times
  // could not be told apart.
  if (mDrawnSeveral && mDrawnSeveral(model) == n) return;
  const platform::MallocScope host_memory;
  // Built once per logic draw: records added after the first apply of that draw would not be
  // found.
  if (mIndexDraw != n) {
    mIndex.clear();
    for (std::size_t i = 0; i < mRecords.size();) {
      std::size_t end = i + 1;
      while (end < mRecords.size() && mRecords[end].model == mRecords[i].model) ++end;
      mIndex.emplace(mRecords[i].model, std::make_pair(i, end));  // the first run of a model
      i = end;
    }
    mIndexDraw = n;
  }
  const auto range = mIndex.find(model);
  if (range == mIndex.end()) return;
  const float alpha = clock.display_alpha();
  const auto* first_joint = joints != nullptr ? &joints[0][0][0] : nullptr;
  for (std::size_t i = range->second.first; i < range->second.second; ++i) {
    const Record& r = mRecords[i];
    const float (*effect)[4] = r.effect_copy;
    // Twelve floats make one matrix, so an effect 36 floats past the first joint is joint 3. An
    // address outside the array, or not at the start of a matrix, keeps the noted copy.
    if (first_joint != nullptr && r.effect >= first_joint && r.effect < first_joint + joint_count * 12 &&
        (r.effect - first_joint) % 12 == 0) {
      effect = joints[(r.effect - first_joint) / 12];  // the joint is blended already
    }
    const History& h = mHistory[{r.model, r.texmtx}];
    const TexTransform* from = nullptr;
    TexTransform to = r.transform;
    // At distance 1 the live state is one past the pair being blended: with n = 12 the blend runs
    // from draw 10 to draw 11, and a gap in the labels leaves the matrix unpatched. At distance 0
    // it runs from 11 to 12; without a state for 11, from stays null but the matrix is still
    // recalculated with the current effect and view.
    if (e == 1) {
      if (h.previous_label != n - 1 || h.before_label != n - 2) continue;
      from = &h.before;
      to = h.previous;
    } else if (h.previous_label == n - 1) {
      from = &h.previous;
    }
    float out[12];
    mRecalc(r.texmtx, effect, view, r.flag, from, to, alpha, out);
    Patch p{r.destination, r.words, {}};
    // The saved bytes must be taken before the write below; undo_patches puts them back.
    std::memcpy(p.saved, r.destination, r.words * 4u);
    mPatches.push_back(p);
    for (std::uint32_t w = 0; w < r.words; ++w) put_big_endian(r.destination + 4 * w, out[w]);
    ++clock.stats().patches;
  }
}

void TexMtxStore::undo_patches() {
  // Newest first, so a destination patched twice ends with the bytes it held before the first
  // patch.
  for (auto it = mPatches.rbegin(); it != mPatches.rend(); ++it) std::memcpy(it->destination, it->saved, it->words * 4u);
  mPatches.clear();
}

// ---- The program's store -------------------------------------------------------------------------

namespace {
TexRecalcFn g_recalc;
TexMtxStore& texmtx_store() {
  // Held by pointer and never deleted, because the clock's undo hook keeps the raw pointer.
  static TexMtxStore* store = [] {
    TexMtxStore* s = platform::host_new<TexMtxStore>(
        [](const void* texmtx, const float (*effect)[4], const float (*view)[4], bool flag, const TexTransform* previous,
           const TexTransform& transform, float weight, float out[12]) {
          // Looks g_recalc up at each call, so the store may be created before the function is
          // set, and a later replacement takes effect.
          if (g_recalc) g_recalc(texmtx, effect, view, flag, previous, transform, weight, out);
        },
        [](const void* model) { return last_multi_draw(model); });
    clock().undo_patches = [s] { s->undo_patches(); };
    return s;
  }();
  return *store;
}
}  // namespace

void set_texmtx_recalc(TexRecalcFn recalc) {
  const platform::MallocScope host_memory;
  g_recalc = std::move(recalc);
  // Creates the store now, if it does not exist yet, which also installs the clock's undo hook.
  texmtx_store();
}

void note_texmtx_effect(const float (*matrix)[4]) { texmtx_store().note_effect(clock(), matrix); }
void set_texmtx_capture(bool on) { texmtx_store().set_capture(clock(), on); }

void capture_state(const void* model, const void* texmtx, const void* destination, std::uint32_t words, bool flag,
                   const void* transform, const float* computed, const float (*view)[4]) {
  if (transform == nullptr) return;
  TexTransform t;
  std::memcpy(t.data(), transform, t.size());
  texmtx_store().capture_state(clock(), model, texmtx, const_cast<void*>(destination), words, flag, t, computed, view);
}

void apply_state(const void* model, const float (*joints)[3][4], std::uint32_t joint_count, const float (*view)[4]) {
  texmtx_store().apply_state(clock(), model, joints, joint_count, view);
}

}  // namespace port::interp
