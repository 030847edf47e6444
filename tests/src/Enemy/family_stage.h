// Shared set-up of the goop-blob and small-squid tests: the small-enemy stage (map with a water
// ledge, the real player, item pool, conductor, water drops) with a character folder of the
// family's model and numbered joint animations of chosen lengths, a goop layer with the defeat
// stamp texture, and a pool of a family's enemies made, initialised and owned by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Enemy/MinorEnemy.h"
#include "Map/Pollution.h"
#include "Strategic/AnmModel.h"
#include "System/SmallObjects.h"
#include "Z3D/Z3DAnimation.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tools/fixtures/map/goop_writer.h"

namespace family_test {

namespace fx = kvr::fixtures;

// A folder "/<name>" holding the model `model` (and the `others` after it) and joint animations
// 0..n-1 ("a00.bck"...) of the given lengths, in that order in the folder (the animation list's
// indices), and a character object naming it.
class CharacterFolder {
public:
  CharacterFolder(const std::string& name, const char* model, const std::vector<std::int16_t>& lengths,
                  const std::vector<const char*>& others = {}) {
    fx::ArchiveBuilder builder(name);
    builder.addFile(0, model, fx::model::model_file(fx::model::material_row(1)));
    for (const char* other : others) builder.addFile(0, other, fx::model::model_file(fx::model::material_row(1)));
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "a%02zu.bck", i);
      builder.addFile(0, file, fx::model::anim_joints({fx::model::JointTracks{}}, lengths[i]));
    }
    mount(builder, name);
  }
  // A folder "/<name>" of the given files, in that order.
  CharacterFolder(const std::string& name, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    fx::ArchiveBuilder builder(name);
    for (const auto& [file, bytes] : files) builder.addFile(0, file, bytes);
    mount(builder, name);
  }
  bool ok() const { return mFiles->ok() && mCharacter.mFolder != nullptr; }
  TSmplChara* character() { return &mCharacter; }

private:
  void mount(const fx::ArchiveBuilder& builder, const std::string& name) {
    mFiles = std::make_unique<Mounted>(builder);
    if (mCharacter.mFolder != nullptr) std::snprintf(mCharacter.mFolder, TSmplChara::kFolderSize, "/%s", name.c_str());
  }
  std::unique_ptr<Mounted> mFiles;
  TSmplChara mCharacter;
};

// The current goop layer with the defeat stamp texture mounted, for the scope's life.
class GoopScope {
public:
  GoopScope() : mCommon(commonFiles()) {
    fx::GoopLayer floor;
    std::vector<std::uint8_t> file = fx::goop_table({floor});
    ::testing::internal::CaptureStdout();
    mLoaded = mGoop.loadTable(file.data(), static_cast<std::uint32_t>(file.size()));
    ::testing::internal::GetCapturedStdout();
  }
  ~GoopScope() { TPollution::forgetCurrent(); }
  GoopScope(const GoopScope&) = delete;
  GoopScope& operator=(const GoopScope&) = delete;
  bool ok() const { return mCommon.ok() && mLoaded && TPollution::current() == &mGoop; }
  // Stamps queued of the manager's kind.
  int stamps(const TMinorEnemyManager& m) const {
    return m.mStampIndex == 0 ? 0 : static_cast<int>(mGoop.mRenderer.mKinds[m.mStampIndex].mCount);
  }
  void clearStamps() {
    for (std::uint16_t k = 0; k < mGoop.mRenderer.mKindCount; ++k) mGoop.mRenderer.mKinds[k].mCount = 0;
  }

private:
  static fx::ArchiveBuilder commonFiles() {
    fx::ArchiveBuilder builder("common");
    // An 8 x 8 image of 8-bit intensity.
    std::vector<std::uint8_t> bti(96, 0);
    bti[0] = 1;
    bti[2] = 8, bti[4] = 8;
    bti[25] = 0x5A;
    const std::uint32_t offset = 32;
    std::memcpy(&bti[28], &offset, 4);
    const std::size_t folder = builder.addDirectory(0, "timg");
    builder.addFile(folder, "down_osen.bti", bti);
    return builder;
  }
  Mounted mCommon;
  TPollution mGoop{"goop"};
  bool mLoaded = false;
};

// A family's manager with its parameter block (of no file: the defaults) and room for `capacity`
// enemies, which the pool makes and owns; made enemies are initialised in the manager (dead, as
// its spares wait) and, when asked, reset into play.
template <class Manager, class Params, class Enemy>
class FamilyPool {
public:
  explicit FamilyPool(TNameRef* character, const char* paramPath, std::uint32_t capacity = 8) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    mParams = std::make_unique<Params>(paramPath);
    manager.mParams = mParams.get();
    manager.mCapacity = capacity;
    manager.mActors = new TLiveActor*[capacity]{};
    manager.mCharacter = character;
    manager.afterLoad();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
  }
  ~FamilyPool() {
    for (auto& e : mMade) e->mManager = nullptr;
    manager.mCount = 0;
    mMade.clear();
    manager.mParams = nullptr;
  }
  FamilyPool(const FamilyPool&) = delete;
  FamilyPool& operator=(const FamilyPool&) = delete;

  Enemy& make(const Vec& at, bool alive = true) {
    mMade.push_back(std::make_unique<Enemy>());
    Enemy& e = *mMade.back();
    e.mPosition = at;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    e.init(&manager);
    if (alive) e.reset();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return e;
  }
  Params& params() { return *mParams; }

  Manager manager;
  std::vector<std::unique_ptr<Enemy>> mMade;

private:
  std::unique_ptr<Params> mParams;
};

// Movement and calculation passes (the animations advance in the second).
inline void passes(TLiveActor& e, int n) {
  TGfxContext context;
  for (int i = 0; i < n; ++i) e.perform(0x3, context);
}

inline bool alive(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; }

inline const TNerveBase* nerveOf(const TLiveActor& e) { return e.mSpine->getCurrentNerve(); }
// The nerve that ran in the last frame (also one that finished on its first frame).
inline const TNerveBase* ranLast(const TLiveActor& e) { return e.mSpine->getLatestNerve(); }

inline const Z3DFramePlayer* bckOf(const TLiveActor& e) {
  return e.mAnmModel != nullptr ? e.mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
}

}  // namespace family_test
