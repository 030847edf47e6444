// The small enemies' flat-quad models (tools/fixtures/game_disc/enemy_models.h) with the still
// joint animations the synthetic stages give them: made through the families' own model creation,
// each animation picked with changeBck and calculated in the enemy's calculation pass, every joint
// must stay in the model's bind pose (the root `half` up, the others at its place), not squashed,
// turned or moved by the animation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Enemy/NameKuri.h"
#include "Enemy/Telesa.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "tests/src/Enemy/family_stage.h"
#include "tools/fixtures/game_disc/enemy_models.h"

namespace {

namespace fx = kvr::fixtures;
using minor_test::MinorStage;

constexpr float kHalf = 90.0f;
const std::vector<std::int16_t> kLengths = {20, 45, 100};

// The folder of `model` with joints 1..n named `extra` and still animations of kLengths.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> quad_files(const char* model, const char* stem,
                                                                          const std::vector<std::string>& extra) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {model, fx::flat_quad_model(kHalf, {10, 200, 30, 255}, extra)}};
  for (auto& f : fx::still_quad_anims(stem, static_cast<std::uint32_t>(extra.size() + 1), kHalf, kLengths))
    files.push_back(std::move(f));
  return files;
}

std::string matrix_text(const Mtx m) {
  std::string s;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) s += std::to_string(m[r][c]) + (c < 3 ? " " : r < 2 ? " | " : "");
  }
  return s;
}

// Every joint of the instance at the bind pose of a flat quad: the base matrix, its columns scaled
// by the instance's scale, moved `half` along its own y.
void expect_bind_pose(const Z3DModelInstance& model, float half) {
  const std::uint16_t joints = model.mModel->mJointCount;
  for (std::uint16_t j = 0; j < joints; ++j) {
    SCOPED_TRACE("joint " + std::to_string(j) + ": " + matrix_text(model.mJointMatrices[j]));
    const float scale[3] = {model.mScale.x, model.mScale.y, model.mScale.z};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(model.mJointMatrices[j][r][c], model.mBaseMatrix[r][c] * scale[c], 1e-4f) << r << "," << c;
      }
      const float t = model.mBaseMatrix[r][3] + model.mBaseMatrix[r][1] * scale[1] * half;
      EXPECT_NEAR(model.mJointMatrices[j][r][3], t, 1e-2f) << r << ",3";
    }
  }
}

template <class Manager, class Params, class Enemy>
void check_family(const char* model, const char* stem, const std::vector<std::string>& extra, const char* paramPath) {
  family_test::CharacterFolder folder(stem, quad_files(model, stem, extra));
  MinorStage s;
  ASSERT_TRUE(s.loaded && folder.ok()) << s.stage.mReport;
  s.stage.player({2500.0f, 0.0f, 2500.0f});
  family_test::FamilyPool<Manager, Params, Enemy> pool(folder.character(), paramPath);
  Enemy& e = pool.make({100.0f, 0.0f, -50.0f});
  ASSERT_NE(e.mAnmModel, nullptr);
  ASSERT_NE(e.mAnmModel->mModel, nullptr);
  const Z3DModelInstance& instance = *e.mAnmModel->mModel;
  ASSERT_EQ(instance.mModel->mJointCount, extra.size() + 1);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(kLengths.size()); ++i) {
    SCOPED_TRACE("animation " + std::to_string(i));
    e.changeBck(i);
    ASSERT_EQ(e.mAnmModel->getCurAnmIndex(kAnmBck), i);
    const Z3DFramePlayer* frames = e.mAnmModel->getAnmFrameCtrl(kAnmBck);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->mEnd, kLengths[i]) << "the file's frame count";
    // Drawn whatever its nerve: the calculation pass poses the model.
    e.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
    TGfxContext context;
    for (int pass = 0; pass < 3; ++pass) e.perform(0x2, context);
    EXPECT_GT(frames->mFrame, 0.0f) << "the animation played";
    EXPECT_NEAR(instance.mBaseMatrix[0][3], e.mPosition.x, 1e-3f) << "not calculated at the enemy";
    expect_bind_pose(instance, kHalf);
  }
}

TEST(StillAnimationPose, TheBlobsQuadKeepsItsBindPoseUnderEachAnimation) {
  check_family<NameKuriManager, NameKuriParams, NameKuri>("name.bmd", "name", {"joint1", "joint2"},
                                                          NameKuriManager::kParamPath);
}

TEST(StillAnimationPose, TheGhostsQuadKeepsItsBindPoseUnderEachAnimation) {
  check_family<TelesaManager, TelesaParams, Telesa>("telesa.bmd", "telesa", {"joint1", "joint2", "joint3", "joint4"},
                                                    TelesaParams::kPath);
}

}  // namespace
