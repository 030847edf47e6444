// The title stage's file blocks through the game's factory, with the real player: the hit from
// below or by message 2, the lockout shared by the three blocks, ready and locked, a scene short
// of a partner; and the option wall's body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "MapObj/FileLoadBlock.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "StandIn/StandIns.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/MapObj/placed_stage.h"

namespace file_block_test {

using namespace mapobj_test;

constexpr MapObjHitSize kBlockSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
constexpr MapObjHitInfo kBlockHit = {1, 0x80000000u, 0.0f, kBlockSize};
constexpr MapObjData blockRecord(const char* name) {
  return {.name = name, .actorKind = 0x400002D0, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .hit = &kBlockHit};
}
constexpr MapObjData kA = blockRecord("FileLoadBlockA");
constexpr MapObjData kB = blockRecord("FileLoadBlockB");
constexpr MapObjData kC = blockRecord("FileLoadBlockC");

// The three blocks in a row 400 up (or only those `slots` names), by the title's names.
struct Blocks {
  explicit Blocks(const std::string& slots = "ABC")
      : s(15, {&kA, &kB, &kC}, {}, placed(slots)) {
    for (int i = 0; i < 3; ++i) block[i] = s.find<FileLoadBlock>(FileLoadBlock::kSceneNames[i]);
  }
  static std::vector<Placed> placed(const std::string& slots) {
    std::vector<Placed> p;
    for (const char c : slots) {
      const int i = c - 'A';
      p.push_back({std::string("FileLoadBlock") + c, FileLoadBlock::kSceneNames[i], std::string("FileLoadBlock") + c,
                   {-400.0f + 400.0f * static_cast<float>(i), 400.0f, 0.0f}});
    }
    return p;
  }
  // Movement passes of all the blocks there are.
  void passes(int n) {
    for (int k = 0; k < n; ++k)
      for (FileLoadBlock* b : block)
        if (b != nullptr) Stage::moves(*b, 1);
  }
  PlacedStage s;
  FileLoadBlock* block[3] = {};
};

// Each block knows its slot and its two partners (B: A and C).
TEST(FileLoadBlock, SlotsAndPartnersFromTheScene) {
  Blocks b;
  ASSERT_PLACED(b.s);
  for (int i = 0; i < 3; ++i) ASSERT_NE(b.block[i], nullptr) << i << b.s.stage.mReport;
  const struct {
    int slot, p1, p2;
  } rows[] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slot);
    EXPECT_EQ(b.block[r.slot]->mSlot, r.slot);
    EXPECT_EQ(b.block[r.slot]->mPartner1, b.block[r.p1]);
    EXPECT_EQ(b.block[r.slot]->mPartner2, b.block[r.p2]);
    EXPECT_EQ(b.block[r.slot]->mBurstPos.y, 400.0f);
  }
  EXPECT_EQ(b.s.stage.mReport.find("no block partner"), std::string::npos) << b.s.stage.mReport;
}

// A hit on a ready block locks A, B and C out for 120 frames: on the 120th pass after it no block
// takes message 2, on the 121st each does; a block hit while another's lockout runs still works
// once its own has run out. The jump from below hits the same way; the hit tells the screen.
TEST(FileLoadBlock, AHitOnBlockBLocksAllThreeFor120Frames) {
  Blocks b;
  ASSERT_PLACED(b.s);
  for (FileLoadBlock* k : b.block) ASSERT_NE(k, nullptr) << b.s.stage.mReport;
  for (FileLoadBlock* k : b.block) k->setReady();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(b.block[1]->receiveMessage(nullptr, 2));
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("[screen] file select: block B hit\n"), std::string::npos) << said;
  for (FileLoadBlock* k : b.block) EXPECT_EQ(k->mTimer, FileLoadBlock::kLockFrames);
  b.passes(119);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(b.block[i]->receiveMessage(nullptr, 2)) << "block " << i << " at 119";
  b.passes(1);
  // A's own lockout is restarted alone: B, whose timer has run out, takes the next hit.
  b.block[0]->mTimer = 50;
  EXPECT_TRUE(b.block[2]->receiveMessage(nullptr, 2)) << "C after its 120 passes";
  for (FileLoadBlock* k : b.block) EXPECT_EQ(k->mTimer, FileLoadBlock::kLockFrames) << "C's hit locks all three";
  b.passes(120);

  // The player below B, airborne and rising, touching it; then the same player falling.
  TRuvio& player = b.s.stage.player({0.0f, 250.0f, 0.0f});
  player.mStatus = 0x02000880u;  // airborne
  player.mVelocity = {0.0f, -10.0f, 0.0f};
  touchPass(*b.block[1], &player);
  EXPECT_EQ(b.block[0]->mTimer, 0) << "a falling player hits nothing";
  player.mVelocity = {0.0f, 20.0f, 0.0f};
  ::testing::internal::CaptureStdout();
  touchPass(*b.block[1], &player);
  const std::string jumped = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(jumped.find("block B hit"), std::string::npos) << jumped;
  EXPECT_EQ(b.block[0]->mTimer, FileLoadBlock::kLockFrames);
  EXPECT_EQ(b.block[2]->mTimer, FileLoadBlock::kLockFrames);
}

// The block mode's slots 3 and 4 go to its menus (the multiplayer stand-in), not to the file
// select, and lock out their partners as any hit.
TEST(FileLoadBlock, SlotsThreeAndFourGoToTheBlockModesMenus) {
  for (const std::uint8_t slot : {3, 4}) {
    Blocks b;
    ASSERT_PLACED(b.s);
    for (FileLoadBlock* k : b.block) ASSERT_NE(k, nullptr) << b.s.stage.mReport;
    for (FileLoadBlock* k : b.block) k->setReady();
    standin::clearMpHookCallsForTest();
    b.block[0]->mSlot = slot;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(b.block[0]->receiveMessage(nullptr, 2));
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("[screen] file select: block"), std::string::npos) << said;
    const standin::TMpHookCalls& menus = standin::mpHookCalls(standin::MpHook::kBlockMenu);
    EXPECT_EQ(menus.count, 1u);
    EXPECT_EQ(menus.value, slot);
    for (FileLoadBlock* k : b.block) EXPECT_EQ(k->mTimer, FileLoadBlock::kLockFrames);
    // The scene's own slots are the file select's alone.
    b.passes(120);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(b.block[2]->receiveMessage(nullptr, 2));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(menus.count, 1u) << "slot 2 is the file select's";
  }
  EXPECT_NE(findStandIn("mpBlockMenu"), nullptr);
  standin::clearMpHookCallsForTest();
}

// A locked block (the copy source) ignores message 2 and the jump, its timer out or not; made
// ready it takes them again. Other messages are never taken.
TEST(FileLoadBlock, ALockedBlockIgnoresHits) {
  Blocks b;
  ASSERT_PLACED(b.s);
  ASSERT_NE(b.block[0], nullptr) << b.s.stage.mReport;
  FileLoadBlock& a = *b.block[0];
  a.setLocked();
  EXPECT_EQ(a.mState, FileLoadBlock::kStateLocked);
  EXPECT_FALSE(a.receiveMessage(nullptr, 2));
  TRuvio& player = b.s.stage.player({-400.0f, 250.0f, 0.0f});
  player.mStatus = 0x02000880u;
  player.mVelocity = {0.0f, 20.0f, 0.0f};
  touchPass(a, &player);
  EXPECT_EQ(a.mTimer, 0);
  a.setReady();
  for (const std::uint32_t m : {0u, 1u, 3u, 14u, 15u}) EXPECT_FALSE(a.receiveMessage(nullptr, m)) << m;
  EXPECT_TRUE(a.receiveMessage(nullptr, 2));
}

// A scene short of block C: A and B lock each other out, C's place stays empty and its absence is
// said under each block that looked for it.
TEST(FileLoadBlock, AMissingPartnerIsSaidAndSkipped) {
  Blocks b("AB");
  ASSERT_PLACED(b.s);
  ASSERT_NE(b.block[0], nullptr) << b.s.stage.mReport;
  ASSERT_NE(b.block[1], nullptr) << b.s.stage.mReport;
  EXPECT_EQ(b.block[0]->mPartner2, nullptr);
  EXPECT_EQ(b.block[1]->mPartner2, nullptr);
  const std::string& report = b.s.stage.mReport;
  const std::string said = std::string("no block partner \"") + FileLoadBlock::kSceneNames[2] + "\"";
  const std::size_t first = report.find(said);
  ASSERT_NE(first, std::string::npos) << report;
  EXPECT_NE(report.find(said, first + 1), std::string::npos) << "once for each block: " << report;
  b.block[0]->setReady();
  EXPECT_TRUE(b.block[0]->receiveMessage(nullptr, 2));
  EXPECT_EQ(b.block[1]->mTimer, FileLoadBlock::kLockFrames);
}

// The wall's body from its file is in the map while enabled and out of it while disabled.
TEST(OptionWall, EnableAndDisableSwitchTheBody) {
  kvr::fixtures::ColFile wall;
  kvr::fixtures::col_add_wall_x(wall, 0, -200, 200, 500.0f, 0.0f, 400.0f, true);
  Stage stage(Stage::FolderFiles{}, [&](kvr::fixtures::ArchiveBuilder& archive, size_t map) {
    const size_t folder = archive.addDirectory(map, "map");
    archive.addFile(folder, "option_wall.col", kvr::fixtures::col_file(wall));
  });
  ASSERT_TRUE(stage.mapReady());
  OptionWall w;
  w.setUp();
  ASSERT_NE(w.mWallBody, nullptr);
  EXPECT_TRUE(w.enabled());
  EXPECT_FALSE(w.mWallBody->isInactive()) << "made solid";
  w.disable();
  EXPECT_TRUE(w.mWallBody->isInactive());
  w.enable();
  EXPECT_FALSE(w.mWallBody->isInactive());
  w.disable();
}

}  // namespace file_block_test
