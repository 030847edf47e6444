// The sparkles the pause menu and the console strings keep, in a screen-effect system of their
// own: the selected item's (506) and the ready-go letters' (509). Each is held only when its
// creation succeeded, follows and stops with its pane, and an emitter that was let go of and
// given to another effect is neither moved, stopped nor destroyed by the screen.
#include <memory>

#include <gtest/gtest.h>

#include "Screen/ScreenCommon.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/src/Screen/screen_rigs.h"

namespace {

constexpr std::int32_t kOtherEffect = 7;

bool stopped(const ZPAParticleEmitter* e) { return (e->mStatus & kZPAEmitterStopEmit) != 0; }

// Effects 506, 509 and another that never end, in a system of `emitters` emitters; the screens
// and their panes live on the heap of the other tests.
class ScreenSparkles : public zpa_test::ParticleTest {
protected:
  void SetUp() override {
    // The engine's list of pads is made with the first pad, for the program: before the test's heap.
    { TPlayerPad first(0); }
    ParticleTest::SetUp();
  }
  void make(std::uint32_t emitters) {
    zpa_test::fx::ParticleFile endless;
    for (std::int32_t id : {506, 509, kOtherEffect}) add(endless, id);
    setScreenEffectSystem(&system(64, emitters, 8));
    ZCOHeap::makeCurrentHeap(mPrevious);
  }
  void TearDown() override {
    mMenu.reset();
    mConsole.reset();
    setScreenEffectSystem(nullptr);
    ZCOHeap::makeCurrentHeap(mHeap);
    mSystem.reset();
    mBank.reset();
    std::vector<std::vector<std::uint8_t>>().swap(mFiles);
    ParticleTest::TearDown();
  }
  ZPAParticleEmitter* other() { return system().createEmitter(kOtherEffect, 0, 0, nullptr, nullptr); }

  // The menu open, drawn each frame, on its first item.
  screen_rig::Menu& openMenu() {
    mMenu = std::make_unique<screen_rig::Menu>(2);
    mMenu->menu.reset();
    for (int i = 0; i < 200 && mMenu->menu.mState != TPauseMenu::kMenu; ++i) mMenu->frame(0, true);
    EXPECT_EQ(mMenu->menu.mState, TPauseMenu::kMenu);
    return *mMenu;
  }
  // Menu frames until the pulse clock has passed the sparkle frame (3, after 7 frames).
  void pulseToSparkle(screen_rig::Menu& m) {
    for (int i = 0; i < 7; ++i) m.frame(0, true);
  }
  // Ready-go in English (3 letters), drawn each frame, until its time has passed 95.
  screen_rig::Console& readyGoAtFlight() {
    mConsole = std::make_unique<screen_rig::Console>(0);
    mConsole->text.appearReadyGo();
    while (mConsole->text.mTime <= 95.0f) mConsole->frame(true);
    return *mConsole;
  }
  void runReadyGoOut(screen_rig::Console& c) {
    for (int i = 0; i < 400 && c.text.mState == ConsoleStr::kReadyGo; ++i) c.frame(true);
    EXPECT_EQ(c.text.mState, ConsoleStr::kIdle);
  }

  std::unique_ptr<screen_rig::Menu> mMenu;
  std::unique_ptr<screen_rig::Console> mConsole;
};

TEST_F(ScreenSparkles, TheSelectedItemsSparkleStartsAtItsCentreAndGoesWithTheSelectionAndTheClose) {
  make(4);
  screen_rig::Menu& m = openMenu();
  for (int i = 0; i < 6; ++i) m.frame(0, true);
  EXPECT_EQ(system().countEmitters(), 0u) << "none before the pulse reaches 3";
  m.frame(0, true);
  ZPAParticleEmitter* sparkle = m.menu.mSparkle.get();
  ASSERT_NE(sparkle, nullptr);
  EXPECT_EQ(system().countEmitters(), 1u);
  // Item 0 at (200, 200)-(329, 230) grows symmetrically: its centre stays (264.5, 215). At pulse
  // 2.5 it had grown by 2 on each side: 133 wide, and 133 / 129 x 4 across.
  EXPECT_EQ(sparkle->mGlobalTranslation.x, 264.5f);
  EXPECT_EQ(sparkle->mGlobalTranslation.y, 215.0f);
  EXPECT_EQ(sparkle->mGlobalTranslation.z, 0.0f);
  EXPECT_FLOAT_EQ(sparkle->mEmitterScale.x, 133.0f / 129.0f * 4.0f);
  EXPECT_EQ(sparkle->mEmitterScale.y, 1.0f);
  // Down: the sparkle goes at once, the next item gets its own at its centre 3 pulses later.
  m.frame(screen_rig::kDown, true);
  EXPECT_FALSE(m.menu.mSparkle.held());
  EXPECT_EQ(system().countEmitters(), 0u);
  pulseToSparkle(m);
  ASSERT_TRUE(m.menu.mSparkle.held());
  EXPECT_EQ(m.menu.mSparkle.get()->mGlobalTranslation.y, 255.0f);
  EXPECT_EQ(system().countEmitters(), 1u);
  // Cancel: the closing's first frame destroys it and puts the item home (grown by 3 a side at
  // pulse 3.5), then shrinks it: x1 = 200 + trunc(-0.025 x 200 + 0.01 x 129) = 197 (194 from the
  // grown rectangle).
  m.frame(screen_rig::kB, true);
  m.frame(0, true);
  EXPECT_FALSE(m.menu.mSparkle.held());
  EXPECT_EQ(system().countEmitters(), 0u);
  EXPECT_EQ(m.menu.mItemPanes[1]->mRect.x1, 197);
}

TEST_F(ScreenSparkles, TheMenuHoldsNoSparkleItCouldNotMakeAndLeavesATakenOverOneAlone) {
  // (No SCOPED_TRACE: its record would outlive the test's heap.)
  make(1);
  for (const bool takenOver : {false, true}) {
    const char* what = takenOver ? "the sparkle's emitter given to another effect" : "no room for the sparkle";
    screen_rig::Menu& m = openMenu();
    ZPAParticleEmitter* effect = nullptr;
    if (!takenOver) {
      effect = other();
      ASSERT_NE(effect, nullptr) << what;
      pulseToSparkle(m);
      EXPECT_FALSE(m.menu.mSparkle.held()) << what;
    } else {
      pulseToSparkle(m);
      ZPAParticleEmitter* sparkle = m.menu.mSparkle.get();
      ASSERT_NE(sparkle, nullptr) << what;
      system().destroyEmitter(sparkle);
      effect = other();
      ASSERT_EQ(effect, sparkle) << what << ": the one emitter's record made anew";
      EXPECT_FALSE(m.menu.mSparkle.held()) << what;
    }
    effect->mEmitterScale = {2.0f, 3.0f, 4.0f};
    // The selection moves and the menu closes: the other effect lives on untouched.
    m.frame(screen_rig::kDown, true);
    m.frame(screen_rig::kB, true);
    for (int i = 0; i < 30; ++i) m.frame(0, true);
    EXPECT_EQ(m.menu.mState, TPauseMenu::kClosed) << what;
    EXPECT_EQ(system().countEmitters(), 1u) << what;
    EXPECT_EQ(effect->mEmitterScale.x, 2.0f) << what;
    EXPECT_FALSE(stopped(effect)) << what;
    system().destroyAllEmitters();
    mMenu.reset();
  }
}

TEST_F(ScreenSparkles, EachReadyGoLetterHasASparkleThatFollowsItPausesAndStopsWithItsFlight) {
  make(4);
  screen_rig::Console& c = readyGoAtFlight();
  ASSERT_EQ(system().countEmitters(), 3u);
  for (int k = 0; k < 3; ++k) {
    ZPAParticleEmitter* e = c.text.mSparkles[k].get();
    ASSERT_NE(e, nullptr) << "letter " << k;
    // The letters rest at (40k, 200)-(40k + 32, 240) when their flight begins.
    EXPECT_EQ(e->mGlobalTranslation.x, 40.0f * k + 16.0f) << "letter " << k;
    EXPECT_EQ(e->mGlobalTranslation.y, 220.0f) << "letter " << k;
  }
  // In flight each sparkle takes the centre of its letter as last drawn.
  for (int i = 0; i < 20; ++i) {
    ZTLRect drawn[3];
    for (int k = 0; k < 3; ++k) drawn[k] = c.text.mReadyGo[k].pane->mWorldRect;
    c.frame(true);
    for (int k = 0; k < 3; ++k) {
      const ZPAParticleEmitter* e = c.text.mSparkles[k].get();
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->mGlobalTranslation.x, static_cast<float>(drawn[k].x1 + drawn[k].x2) * 0.5f) << "letter " << k;
      EXPECT_EQ(e->mGlobalTranslation.y, static_cast<float>(drawn[k].y1 + drawn[k].y2) * 0.5f) << "letter " << k;
    }
  }
  EXPECT_LT(c.text.mSparkles[1].get()->mGlobalTranslation.y, 200.0f) << "the letters have flown upward";
  // Outside play (director state 3) their emission stops; back in play it goes on.
  c.world.state = 3;
  c.frame(true);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(stopped(c.text.mSparkles[k].get())) << "letter " << k;
  c.world.state = 4;
  c.frame(true);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(stopped(c.text.mSparkles[k].get())) << "letter " << k;
  // A letter's flight ends after 80 moves: its sparkle stops emitting and is let go of.
  ZPAParticleEmitter* first = c.text.mSparkles[0].get();
  while (c.text.mSparkles[0].held() && c.text.mState == ConsoleStr::kReadyGo) c.frame(true);
  EXPECT_TRUE(stopped(first));
  EXPECT_EQ(system().countEmitters(), 3u) << "stopped, its particles live on";
  runReadyGoOut(c);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(c.text.mSparkles[k].held()) << "letter " << k;
}

TEST_F(ScreenSparkles, ReadyGoHoldsOnlyTheSparklesItMadeAndLeavesATakenOverOneAlone) {
  // Two emitters for three letters: the third letter has no sparkle, and ready-go ends as usual.
  make(2);
  screen_rig::Console& c = readyGoAtFlight();
  EXPECT_TRUE(c.text.mSparkles[0].held());
  EXPECT_TRUE(c.text.mSparkles[1].held());
  EXPECT_FALSE(c.text.mSparkles[2].held());
  // Letter 0's emitter ends early and its record goes to another effect.
  ZPAParticleEmitter* sparkle = c.text.mSparkles[0].get();
  system().destroyEmitter(sparkle);
  ZPAParticleEmitter* effect = other();
  ASSERT_EQ(effect, sparkle) << "the freed record made anew";
  effect->mGlobalTranslation = {1.0f, 2.0f, 3.0f};
  c.world.state = 3;
  c.frame(true);
  EXPECT_FALSE(stopped(effect)) << "not paused with the letters";
  c.world.state = 4;
  runReadyGoOut(c);
  EXPECT_EQ(effect->mGlobalTranslation.x, 1.0f);
  EXPECT_EQ(effect->mGlobalTranslation.y, 2.0f);
  EXPECT_FALSE(stopped(effect)) << "not stopped with letter 0's flight";
  EXPECT_EQ(system().countEmitters(), 2u);
}

}  // namespace
