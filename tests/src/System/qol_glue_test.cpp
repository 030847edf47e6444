// The application's calls into the quality-of-life options: they answer from the frame's record,
// which a replay replaces and which has the online-only options off.
#include <gtest/gtest.h>

#include "StandIn/SceneObjects.h"
#include "tests/port/auto/fake_game.h"

namespace {

TEST(QolGlue, StageOptionsFollowTheFrameRecord) {
  {
    kvr_test::FakeGame game;
    port::settings_record.auto_save = port::settings_record.continue_after_shine = true;
    port::qol::freeze_options();
    EXPECT_TRUE(standin::autoSave());
    EXPECT_TRUE(standin::continueAfterShine());
    // A change of the settings waits for the next frame's record.
    port::settings_record.auto_save = port::settings_record.continue_after_shine = false;
    EXPECT_TRUE(standin::autoSave());
    EXPECT_TRUE(standin::continueAfterShine());
    port::qol::freeze_options();
    EXPECT_FALSE(standin::autoSave());
    EXPECT_FALSE(standin::continueAfterShine());
  }
  {
    kvr_test::FakeGame game;
    game.is_online = true;
    port::settings_record.auto_save = port::settings_record.continue_after_shine = true;
    port::qol::freeze_options();
    EXPECT_FALSE(standin::autoSave());
    EXPECT_FALSE(standin::continueAfterShine());
  }
}

TEST(QolGlue, TheSaveMessageIsShownOnScreen) {
  kvr_test::FakeGame game;
  game.now = 300;
  standin::showQolMessage("Game saved");
  EXPECT_STREQ(port::qol::message_at(449), "Game saved");
  EXPECT_EQ(kvr_test::count_lines("[qol] Game saved\n"), 1);
}

}  // namespace
