// Texture-matrix interpolation: a material's matrix words in a recorded list, patched for one
// display frame with the matrix blended between two logic states, then put back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "port/interp_texmtx.h"

namespace {

using port::interp::Clock;
using port::interp::TexMtxStore;
using port::interp::TexTransform;

// A transform whose S translation (bytes 12..15) is the one number that moves.
TexTransform transform_with(float trans_s) {
  TexTransform t{};
  const float scale = 1.0f;
  std::memcpy(t.data(), &scale, 4);
  std::memcpy(t.data() + 4, &scale, 4);
  std::memcpy(t.data() + 12, &trans_s, 4);
  return t;
}

float trans_s(const TexTransform& t) {
  float v;
  std::memcpy(&v, t.data() + 12, 4);
  return v;
}

// A stand-in for the model library's calculation: the blended S translation, offset by the effect
// and view translations, in every word.
void recalc(const void*, const float (*effect)[4], const float (*view)[4], bool, const TexTransform* previous,
            const TexTransform& transform, float weight, float out[12]) {
  const float to = trans_s(transform);
  const float value = previous != nullptr ? trans_s(*previous) + weight * (to - trans_s(*previous)) : to;
  for (int k = 0; k < 12; ++k) out[k] = value + static_cast<float>(k) + effect[0][3] + view[1][3];
}

std::vector<std::uint8_t> big_endian(const float* v, int n) {
  std::vector<std::uint8_t> out;
  for (int k = 0; k < n; ++k) {
    std::uint32_t u;
    std::memcpy(&u, &v[k], 4);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(u >> s));
  }
  return out;
}

class TexStates {
public:
  TexStates() {
    port::interp::Environment env = port::interp::still_environment();
    env.rate_override = [] { return 60; };
    env.redraw = [this] {
      if (!mClock->interpolate_camera(mView, mProjection)) return false;
      mStore->apply_state(*mClock, &mModel, nullptr, 0, mView);
      mShown.assign(mList.begin(), mList.end());
      mClock->restore_camera(mView, mProjection);
      return true;
    };
    mClock = std::make_unique<Clock>(std::move(env));
    mStore = std::make_unique<TexMtxStore>(recalc, [](const void*) { return std::int64_t{-1}; });
    mClock->undo_patches = [this] { mStore->undo_patches(); };
  }

  // One logic frame whose material records its 12-word matrix for `t` at byte 8 of the list; a
  // `wrong` game matrix differs from what the calculation gives.
  void logic_frame(float t, bool wrong = false) {
    mClock->mark_logic_state();
    if (mClock->logic_frame_count() == 2) mClock->on_retrace(0);
    mClock->begin_logic_draw(mView, mProjection);
    mStore->note_effect(*mClock, mEffect);
    mStore->set_capture(*mClock, true);
    float computed[12];
    const TexTransform transform = transform_with(t);
    recalc(nullptr, mEffect, mView, true, nullptr, transform, 1.0f, computed);
    if (wrong) computed[5] = std::nextafter(computed[5], 100.0f);
    const std::vector<std::uint8_t> words = big_endian(computed, 12);
    std::copy(words.begin(), words.end(), mList.begin() + 8);
    mStore->capture_state(*mClock, &mModel, &mTexMtx, mList.data() + 8, 12, true, transform, computed, mView);
    mRejected = mClock->stats().rejected;
    mStore->set_capture(*mClock, false);
    mClock->end_logic_draw();
  }

  bool display_frame(float alpha) { return mClock->draw_display_frame(static_cast<std::int64_t>(alpha * 33.3667e6), false); }

  std::vector<std::uint8_t> mList = std::vector<std::uint8_t>(64, 0xA5);
  std::vector<std::uint8_t> mShown;
  std::uint32_t mRejected = 0;
  TexMtxStore& store() { return *mStore; }

private:
  std::unique_ptr<Clock> mClock;
  std::unique_ptr<TexMtxStore> mStore;
  int mModel = 0, mTexMtx = 0;
  float mEffect[3][4] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  float mView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 2}, {0, 0, 1, 0}};
  float mProjection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -1, 0}};
};

// The display frame shows the matrix halfway; afterwards the list is byte for byte the logic one.
TEST(InterpTexMatrix, APatchedListIsByteIdenticalAfterTheRestore) {
  TexStates s;
  s.logic_frame(0.0f);
  s.logic_frame(0.25f);
  const std::vector<std::uint8_t> logic = s.mList;
  ASSERT_TRUE(s.display_frame(0.5f));
  float expected[12];
  for (int k = 0; k < 12; ++k) expected[k] = 0.125f + static_cast<float>(k) + 0.5f + 2.0f;
  const std::vector<std::uint8_t> words = big_endian(expected, 12);
  ASSERT_EQ(s.mShown.size(), logic.size());
  EXPECT_TRUE(std::equal(words.begin(), words.end(), s.mShown.begin() + 8));
  EXPECT_TRUE(std::equal(logic.begin(), logic.begin() + 8, s.mShown.begin()));  // nothing else is touched
  EXPECT_TRUE(std::equal(logic.begin() + 56, logic.end(), s.mShown.begin() + 56));
  EXPECT_EQ(s.mList, logic);
  EXPECT_EQ(s.store().patches(), 0u);
}

// A matrix that the calculation does not reproduce bit for bit is counted and never patched.
TEST(InterpTexMatrix, AMatrixTheCalculationCannotReproduceIsNotPatched) {
  TexStates s;
  s.logic_frame(0.0f);
  s.logic_frame(0.25f, true);
  EXPECT_EQ(s.mRejected, 1u);
  EXPECT_EQ(s.store().records(), 0u);
  const std::vector<std::uint8_t> logic = s.mList;
  ASSERT_TRUE(s.display_frame(0.5f));
  EXPECT_EQ(s.mShown, logic);
}

}  // namespace
