// The player's body over the synthetic hero archive: the animation row table, the body's set-up
// (joints, hands, animations, blender), what a row request does to the frame controls, hands and
// eyes, the blender's pose, the head gear's cap switch and jiggle, and bodies and parts whose files
// lack what the player needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "StandIn/PlayerStandIn.h"
#include "Player/RuvioAnimTable.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "StandIn/PlayerStandIn.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "Zcore/ZCOMemArchive.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"
#include "Zscene/ZSGNameRef.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/model/model_writer.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tests/src/Player/player_sounds.h"
#include "tests/src/Strategic/script_run.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;
namespace fm = kvr::fixtures::model;
using ruvio::TRuvioModelSet;

// ---- The row table ----

TEST(PlayerAnimRows, CountsAndCrossReferences) {
  int empty = 0, listed = 0;
  std::set<std::uint16_t> uppers;
  for (int row = 0; row < ruvio::kAnimRowCount; ++row) {
    const ruvio::TRuvioAnimRow* r = ruvio::animRow(row);
    ASSERT_NE(r, nullptr) << row;
    if (r->mJointAnm == ruvio::kNoJointAnm && r->mUpperAnm == ruvio::kNoJointAnm && r->mEyeAnm == ruvio::kNoEyeAnm &&
        r->mHandSet == ruvio::kEmptyHandSet && r->mFlags == 0) {
      ++empty;
      continue;
    }
    ++listed;
    if (row == 4) continue;  // hands 5 and flags 6, but no animation
    EXPECT_LT(r->mJointAnm, ruvio::kJointAnmCount) << "row " << row;
    EXPECT_TRUE(r->mEyeAnm < ruvio::kEyeAnmCount || r->mEyeAnm == ruvio::kNoEyeAnm) << "row " << row;
    EXPECT_LE(r->mHandSet, 2) << "row " << row;
    EXPECT_EQ(r->mFlags & ~0xEu, 0u) << "row " << row;
    if (r->mUpperAnm != ruvio::kNoJointAnm) uppers.insert(r->mUpperAnm);
  }
  EXPECT_EQ(empty, 137);
  EXPECT_EQ(listed, 199);
  EXPECT_EQ(ruvio::animRow(-1), nullptr);
  EXPECT_EQ(ruvio::animRow(336), nullptr);
  // The overlays: pump, hang pump, fence pump, swim pump.
  EXPECT_EQ(uppers, (std::set<std::uint16_t>{68, 69, 148, 149}));

  // 199 names, 24 eyes; four names are listed twice.
  EXPECT_EQ(ruvio::jointAnmName(199), nullptr);
  EXPECT_EQ(ruvio::eyeAnmName(24), nullptr);
  std::set<std::pair<int, int>> twins;
  for (int a = 0; a < ruvio::kJointAnmCount; ++a) {
    ASSERT_NE(ruvio::jointAnmName(a), nullptr);
    for (int b = a + 1; b < ruvio::kJointAnmCount; ++b) {
      if (std::strcmp(ruvio::jointAnmName(a), ruvio::jointAnmName(b)) == 0) twins.insert({a, b});
    }
  }
  EXPECT_EQ(twins, (std::set<std::pair<int, int>>{{36, 121}, {123, 139}, {124, 140}, {126, 143}}));

  // Rows worked through by hand: joint animation by name, overlay, eyes, hands, flags.
  struct Case {
    int row;
    const char* joint;
    std::uint16_t upper;
    std::uint8_t eye, hands, flags;
  } cases[] = {
      {0, "hgup", 200, 0, 1, 4},       {72, "run1", 68, 0, 1, 14},       {195, "wait", 68, 0, 0, 6},
      {218, "hot_wait", 68, 8, 0, 6},  {77, "jump", 68, 0, 2, 6},        {86, "land", 68, 0, 0, 6},
      {121, "shock_down", 200, 5, 0, 6}, {192, "tjmp2", 68, 0, 2, 6},    {251, "fence_wait", 148, 0, 1, 6},
      {255, "fence_move_down", 69, 0, 1, 4}, {270, "demo_gate_out", 200, 12, 0, 0}, {275, "die", 200, 13, 0, 6},
      {284, "float", 149, 0, 0, 6},    {301, "demo_gate_out_get2", 200, 0, 0, 0}, {310, "sleep_end", 200, 23, 0, 6},
      {335, "trb_slide_end", 200, 0, 0, 6},
  };
  for (const Case& c : cases) {
    const ruvio::TRuvioAnimRow& r = *ruvio::animRow(c.row);
    EXPECT_STREQ(ruvio::jointAnmName(r.mJointAnm), c.joint) << "row " << c.row;
    EXPECT_EQ(r.mUpperAnm, c.upper) << "row " << c.row;
    EXPECT_EQ(r.mEyeAnm, c.eye) << "row " << c.row;
    EXPECT_EQ(r.mHandSet, c.hands) << "row " << c.row;
    EXPECT_EQ(r.mFlags, c.flags) << "row " << c.row;
  }
  EXPECT_STREQ(ruvio::jointAnmName(ruvio::animRow(68 + 218)->mJointAnm), "fepmp");
  EXPECT_STREQ(ruvio::eyeAnmName(0), "wink");
  EXPECT_STREQ(ruvio::eyeAnmName(ruvio::kHotEyeAnm), "hot_wait");
  EXPECT_STREQ(ruvio::eyeAnmName(23), "sleep_end");
  // The creature's animations 2 to 22, the rest its wait.
  EXPECT_EQ(ruvio::tarboRemap(2), 183);
  EXPECT_EQ(ruvio::tarboRemap(6), 191);
  EXPECT_EQ(ruvio::tarboRemap(22), 198);
  for (int n : {-1, 0, 1, 23, 100}) EXPECT_EQ(ruvio::tarboRemap(n), 182) << n;
}

// ---- The body over the hero archive ----

// The player made from a hero archive, standing at (100, 0, 200) facing +z.
struct HeroPlayer {
  Mounted archive;
  TRuvio player;
  explicit HeroPlayer(const fx::HeroFiles& files = fx::hero_files()) : archive(fx::hero_archive(files)) {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    player.mPosition = {100.0f, 0.0f, 200.0f};
    ::testing::internal::CaptureStdout();
    player.initValues();
    mLog = ::testing::internal::GetCapturedStdout();
  }
  TRuvioModelSet& set() { return *player.mModelSet; }
  Z3DFramePlayer& ctrl(int i) { return set().mFrameCtrls[i]; }
  bool shapeShown(Z3DModelInstance* m, int s) const { return !m->mModel->mShapes[s]->hidden(); }
  bool handShown(int h) { return shapeShown(set().mHands[h].get(), 0); }
  std::string mLog;
};

class PlayerModelTest : public z3dtest::Z3DTest {};

const float* translation(const Mtx m) {
  static float t[3];
  t[0] = m[0][3];
  t[1] = m[1][3];
  t[2] = m[2][3];
  return t;
}

#define EXPECT_AT(m, x, y, z)                   \
  do {                                          \
    const float* t_ = translation(m);           \
    EXPECT_NEAR(t_[0], x, 1e-3f);               \
    EXPECT_NEAR(t_[1], y, 1e-3f);               \
    EXPECT_NEAR(t_[2], z, 1e-3f);               \
  } while (0)

TEST_F(PlayerModelTest, TheBodyIsSetUpFromTheHeroArchive) {
  HeroPlayer h;
  ASSERT_TRUE(h.archive.ok());
  ASSERT_NE(h.player.mModelSet, nullptr);
  TRuvioModelSet& s = h.set();
  ASSERT_NE(s.mBody, nullptr) << h.mLog;
  EXPECT_EQ(s.mGapCount, 0u) << s.mGaps[0];
  for (std::uint8_t j = 0; j < ruvio::kNamedJointCount; ++j) EXPECT_EQ(s.mJoints[j], j) << ruvio::namedJointName(j);
  EXPECT_EQ(s.mEyeMaterials[0], 2);
  EXPECT_EQ(s.mEyeMaterials[1], 3);
  EXPECT_TRUE(s.mHandsMade);
  EXPECT_FALSE(h.shapeShown(s.mBody.get(), 4)) << "shape 4 is always hidden";
  // The archive's four animations with their sound animations, and its knock-down animations and
  // those that statuses wait out; the others are absent.
  std::set<std::string> silent = {"bdwn", "sdwnf", "sdown", "shfdn", "sfbdn", "sffdn", "sldwn"};
  silent.insert(std::begin(fx::kHeroWaitedOutAnims), std::end(fx::kHeroWaitedOutAnims));
  std::set<std::string> found;  // a name the list holds twice ("swim_start") loads twice
  for (int n = 0; n < ruvio::kJointAnmCount; ++n) {
    const bool sounded = n == 20 || n == 23 || n == 26 || n == 62;
    const bool listed = silent.count(ruvio::jointAnmName(n)) != 0;
    if (listed) found.insert(ruvio::jointAnmName(n));
    EXPECT_EQ(s.mJointAnms[n] != nullptr, sounded || listed) << ruvio::jointAnmName(n);
    EXPECT_EQ(s.mSoundAnms[n] != nullptr, sounded) << ruvio::jointAnmName(n);
  }
  EXPECT_EQ(found, silent) << "every name is one of the list's";
  for (int n = 0; n < ruvio::kEyeAnmCount; ++n) EXPECT_EQ(s.mEyes[n].mAnm != nullptr, n == 0) << n;
  EXPECT_EQ(s.mEyes[0].mLinkCount, 2u);
  // Channels: the wait on the whole body, the walk on the chest; both frame controls run over
  // their animations (the walk is absent: no frames).
  const TRuvioAnimChannel* c = s.mBlend.mBodyChannels;
  EXPECT_EQ(c[0].mJoint, 0);
  EXPECT_EQ(c[0].mAnm[0], 62);
  EXPECT_EQ(c[0].mAnm[1], 65);
  EXPECT_EQ(c[1].mJoint, 1);
  EXPECT_EQ(c[1].mAnm[0], 65);
  EXPECT_EQ(c[1].mCalc, 1);
  EXPECT_EQ(h.ctrl(0).mEnd, fx::kHeroWaitFrames);
  EXPECT_EQ(h.ctrl(1).mEnd, 0);
  EXPECT_EQ(h.ctrl(1).mRate, 0.0f);
  EXPECT_EQ(s.mCurrentRow, 195);
  EXPECT_EQ(h.ctrl(0).mRate, 0.5f);
  EXPECT_EQ(h.ctrl(2).mRate, 0.5f) << "the wait row's rates, over the eyes' sixtieths";
  EXPECT_EQ(s.mBlend.mEye.mAnm, 0);
  // Posed once at the player: the head at 70 + 60 + 40 above the feet, the wrists 110 - 45 up
  // and 45 to the sides; the hands and the caps on them.
  EXPECT_AT(s.mBody->mJointMatrices[ruvio::kJointMHead], 100.0f, 170.0f, 200.0f);
  EXPECT_AT(s.mHands[ruvio::kHand2R]->mBaseMatrix, 55.0f, 65.0f, 200.0f);
  EXPECT_AT(s.mHands[ruvio::kHand3L]->mBaseMatrix, 145.0f, 65.0f, 200.0f);
  ASSERT_NE(h.player.mHeadGear, nullptr);
  TRuvioHeadGear& gear = *h.player.mHeadGear;
  EXPECT_EQ(gear.mFlags, TRuvioHeadGear::kCapWorn);
  EXPECT_EQ(gear.mCurrentCap, gear.mCap1.get());
  EXPECT_AT(gear.mCap1->mBaseMatrix, 100.0f, 170.0f, 200.0f);
  EXPECT_AT(gear.mHelmet->mBaseMatrix, 100.0f, 130.0f, 200.0f);
  EXPECT_TRUE(gear.mCapJiggle.isBound());
}

TEST_F(PlayerModelTest, RowsSetAnimationsHandsEyesAndRates) {
  HeroPlayer h;
  TRuvioModelSet& s = h.set();
  TRuvio& p = h.player;
  // Row 72 ("run1"): its animation and frames, hand set 1, the sound animation forwards.
  h.ctrl(0).mFrame = 7.0f;
  EXPECT_EQ(p.setAnimation(72, 1.0f), 0.0f) << "a new animation starts at its first frame";
  EXPECT_EQ(s.mCurrentRow, 72);
  EXPECT_EQ(s.mBlend.mBodyChannels[0].mAnm[0], 20);
  EXPECT_EQ(h.ctrl(0).mEnd, fx::kHeroRunFrames);
  EXPECT_EQ(h.ctrl(0).mMode, 2) << "the file's loop mode";
  EXPECT_EQ(s.mSoundAnm, 20);
  EXPECT_EQ(s.mSoundDirection, 1);
  EXPECT_FALSE(h.shapeShown(s.mBody.get(), 5));
  EXPECT_FALSE(h.shapeShown(s.mBody.get(), 6));
  EXPECT_TRUE(h.handShown(ruvio::kHand2R) && h.handShown(ruvio::kHand2L));
  EXPECT_FALSE(h.handShown(ruvio::kHand3R) || h.handShown(ruvio::kHand3L) || h.handShown(ruvio::kHand4R));
  // The same row again sets the two rates alone: no restart, no new sound animation.
  h.ctrl(0).mFrame = 5.0f;
  s.mSoundAnm = ruvio::kNoJointAnm;
  EXPECT_EQ(p.setAnimation(72, 3.0f), 5.0f);
  EXPECT_EQ(h.ctrl(0).mRate, 1.5f);
  EXPECT_EQ(h.ctrl(2).mRate, 1.5f);
  EXPECT_EQ(s.mSoundAnm, ruvio::kNoJointAnm);
  // Rows outside the table or without a joint animation change nothing at all.
  for (int row : {-1, 336, 4, 3, 1000}) {
    EXPECT_EQ(p.setAnimation(row, 2.0f), 5.0f) << row;
    EXPECT_EQ(s.mCurrentRow, 72) << row;
    EXPECT_EQ(h.ctrl(0).mRate, 1.5f) << row;
  }
  // A negative speed: backwards, and so is the sound animation.
  EXPECT_EQ(p.setAnimation(86, -1.0f), 0.0f);
  EXPECT_EQ(h.ctrl(0).mRate, -0.5f);
  EXPECT_EQ(s.mSoundDirection, -1);
  EXPECT_TRUE(h.shapeShown(s.mBody.get(), 5)) << "hand set 0: the body's own hands";
  EXPECT_FALSE(h.handShown(ruvio::kHand2R));
  // Reversed: from the end minus 0.1 backwards; the same row again leaves everything.
  EXPECT_FLOAT_EQ(p.setAnimationReversed(77, 2.0f), fx::kHeroJumpFrames - 0.1f);
  EXPECT_EQ(h.ctrl(0).mRate, -1.0f);
  EXPECT_EQ(h.ctrl(2).mRate, -1.0f);
  EXPECT_TRUE(h.handShown(ruvio::kHand3R) && h.handShown(ruvio::kHand3L)) << "row 77: hand set 2";
  h.ctrl(0).mFrame = 3.0f;
  EXPECT_EQ(p.setAnimationReversed(77, 4.0f), 3.0f);
  EXPECT_EQ(h.ctrl(0).mRate, -1.0f);
  // Eyes: row 218 the hot-wait eyes; any row while the jiggle runs; 25 keeps them.
  p.setAnimation(218, 1.0f);
  EXPECT_EQ(s.mBlend.mEye.mAnm, ruvio::kHotEyeAnm);
  p.setAnimation(72, 1.0f);
  EXPECT_EQ(s.mBlend.mEye.mAnm, 0);
  s.mJiggleRunning = true;
  p.setAnimation(195, 1.0f);
  EXPECT_EQ(s.mBlend.mEye.mAnm, ruvio::kHotEyeAnm);
  s.mJiggleRunning = false;
  EXPECT_EQ(p.getStepNumber(), 0);
  p.setAnimation(210, 1.0f);
  EXPECT_EQ(p.getStepNumber(), 2);
}

TEST_F(PlayerModelTest, HandSetsOutsideOneAndTwoActAsZero) {
  HeroPlayer h;
  TRuvioModelSet& s = h.set();
  auto visibility = [&] {
    std::string v;
    for (int shape : {5, 6}) v += h.shapeShown(s.mBody.get(), shape) ? 'B' : 'b';
    for (int hand = 0; hand < ruvio::kHandCount; ++hand) v += h.handShown(hand) ? 'H' : 'h';
    return v;
  };
  struct Case {
    int set;
    const char* expected;
  } cases[] = {{1, "bbHHhhh"}, {2, "bbhhHHh"}, {0, "BBhhhhh"}, {5, "BBhhhhh"}, {3, "BBhhhhh"}, {-1, "BBhhhhh"}};
  for (const Case& c : cases) {
    h.player.setHandModels(2);
    h.player.setHandModels(c.set);
    EXPECT_EQ(visibility(), c.expected) << "set " << c.set;
  }
}

TEST_F(PlayerModelTest, TheBlenderPosesTheBodyFromItsChannelsAndClearsThemAfter) {
  HeroPlayer h;
  TRuvioModelSet& s = h.set();
  h.player.setAnimation(72, 2.0f);
  // One calc pass advances frame control 0 from 9 to 10: "run1" lifts the root by its bob there,
  // and the head on top of it; the upper body (the pump, absent) rests on the lifted chest.
  h.ctrl(0).mFrame = 9.0f;
  h.player.performModel(0x2);
  EXPECT_EQ(h.ctrl(0).mFrame, 10.0f);
  EXPECT_AT(s.mBody->mJointMatrices[0], 100.0f, fx::kHeroRunBob, 200.0f);
  EXPECT_AT(s.mBody->mJointMatrices[ruvio::kJointMHead], 100.0f, 170.0f + fx::kHeroRunBob, 200.0f);
  EXPECT_EQ(s.mBlend.mBodyChannels[1].mAnm[0], 68) << "row 72's pump overlay in spray state 0";
  EXPECT_EQ(h.ctrl(1).mMode, 4);
  // The cap follows M_head in the same pass.
  EXPECT_AT(h.player.mHeadGear->mCap1->mBaseMatrix, 100.0f, 170.0f + fx::kHeroRunBob, 200.0f);
  for (int j : {0, 1}) EXPECT_EQ(s.mBodyData->mJoints[j]->mCalc, nullptr) << "joint " << j << " after the calc";
  // Channel 0 A at weight 0 even with B set; "wait" is the rest pose.
  EXPECT_EQ(s.mAnimSet.mBlends[0].mWeight, 0.0f);
  h.player.setAnimation(195, 2.0f);
  h.player.performModel(0x2);
  EXPECT_AT(s.mBody->mJointMatrices[0], 100.0f, 0.0f, 200.0f);
  // Facing turned a quarter: the wrists swing round the body.
  h.player.mModelYaw = 0x4000;
  h.player.performModel(0x2);
  EXPECT_AT(s.mHands[ruvio::kHand2R]->mBaseMatrix, 100.0f, 65.0f, 245.0f);
  // Spray state 2 carries, 5 switches the overlay off; dgrun takes channel 1 at half rate.
  h.player.mSprayState = 2;
  h.player.updateUpperBody();
  EXPECT_EQ(s.mBlend.mBodyChannels[1].mAnm[0], 75);
  h.player.mSprayState = 5;
  h.player.updateUpperBody();
  EXPECT_EQ(s.mBlend.mBodyChannels[1].mCalc, TAnmChannelPlayer::kNone);
  h.player.playUpperBodyDgrun();
  EXPECT_EQ(s.mBlend.mBodyChannels[1].mAnm[0], 74);
  EXPECT_EQ(s.mBlend.mBodyChannels[1].mCalc, 1);
  EXPECT_EQ(h.ctrl(1).mRate, 0.5f);
  EXPECT_EQ(h.player.mSprayState, 4);
}

TEST_F(PlayerModelTest, TheCapSwitchesAtFrame157OfTheGateOutRowAndJigglesOnlyWhenFlyingFast) {
  HeroPlayer h;
  TRuvio& p = h.player;
  TRuvioHeadGear& gear = *p.mHeadGear;
  p.setAnimation(TRuvioHeadGear::kCapDemoRow, 1.0f);
  for (float frame : {0.0f, 156.9f, 157.0f, 200.0f}) {
    h.ctrl(0).mFrame = frame;
    gear.perform(0x2);
    const bool on = frame >= 157.0f;
    EXPECT_EQ(gear.mCurrentCap, on ? gear.mCap1.get() : gear.mCap3.get()) << frame;
    EXPECT_EQ(h.shapeShown(gear.mCap1.get(), 0), on) << frame;
    EXPECT_EQ(h.shapeShown(gear.mCap3.get(), 0), !on) << frame;
  }
  p.setAnimation(195, 1.0f);
  gear.mFlags &= static_cast<std::uint16_t>(~TRuvioHeadGear::kCapWorn);
  gear.perform(0x2);
  EXPECT_EQ(gear.mCurrentCap, gear.mCap3.get());
  EXPECT_FALSE(p.hasCapOn());

  struct Case {
    std::uint32_t status;
    float moved;
    float amplitude;
  } cases[] = {
      {TRuvio::kStatusDive, 500.0f, 0.0f},  // diving: never
      {0x81089B, 0.0f, 4.0f},               {0x281089A, 0.0f, 4.0f},
      {0x02000880, 20.5f, 4.0f},            {0x02000880, 20.0f, 0.0f},
      {0x810446, 30.0f, 4.0f},              {0x810446, 10.0f, 0.0f},
      {TRuvio::kStatusWait, 300.0f, 0.0f},
  };
  gear.mFlags |= TRuvioHeadGear::kCapWorn;
  for (const Case& c : cases) {
    p.mStatus = c.status;
    p.mPrevPosition = p.mPosition;
    p.mPrevPosition.x -= c.moved;
    gear.perform(0x2);
    EXPECT_EQ(gear.mLastScatter, c.amplitude) << std::hex << c.status << std::dec << " moved " << c.moved;
  }
}

TEST_F(PlayerModelTest, HelmetAndSunglassesSwitchOnlyWithHeadGear) {
  HeroPlayer h;
  TRuvio& p = h.player;
  ::testing::internal::CaptureStdout();
  standin::clearPlayerCalls();
  player_sounds::Reset();
  clearPlayerEffectRequests();
  p.putOnSunglasses();
  EXPECT_NE(p.mHeadGear->mFlags & TRuvioHeadGear::kSunglassesShown, 0);
  p.takeOffSunglasses();
  EXPECT_EQ(p.mHeadGear->mFlags & TRuvioHeadGear::kSunglassesShown, 0);
  EXPECT_FALSE(p.isDiverHelmetShown());
  p.putOnDiverHelmet();
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(p.isDiverHelmetShown());
  EXPECT_EQ(playerEffectRequests(14), 3u);
  EXPECT_EQ(player_sounds::Sounds(6537), 3u);
  EXPECT_EQ(player_sounds::Sounds(6504), 1u);
  // The helmet also shows when the player's state asks for it.
  HeroPlayer other;
  other.player.mFlags |= TRuvio::kFlagHelmet;
  other.player.mHeadGear->perform(0x2);
  EXPECT_TRUE(other.player.isDiverHelmetShown());
  EXPECT_TRUE(h.shapeShown(other.player.mHeadGear->mHelmet.get(), 0));

  TRuvio bare;
  standin::clearPlayerCalls();
  player_sounds::Reset();
  bare.putOnDiverHelmet();
  bare.putOnSunglasses();
  bare.takeOffSunglasses();
  EXPECT_EQ(standin::playerCallCount(), 0u) << "a player without head gear calls nothing";
  EXPECT_TRUE(bare.hasCapOn());
  EXPECT_FALSE(bare.isDiverHelmetShown());
}

// The script builtin: false puts the sunglasses on with the tint's fade 2, true takes them off
// with fade 3.
TEST_F(PlayerModelTest, TheSunglassBuiltinSwitchesTheSunglassesAndTheTint) {
  HeroPlayer h;
  gPlayerCurrent = &h.player;
  // The scene's tint, which the builtin looks up by name.
  constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
  SunGlass tint(kNameSunglassFader, kClear);
  TNameRefPtrListT root("stage");
  root.append(&tint);
  TNameRefFactory factory;
  factory.mRoot = &root;
  TNameRefFactory* const savedFactory = TNameRefFactory::instance();
  TNameRefFactory::setInstance(&factory);
  auto run = [](std::int32_t on) {
    standin::clearPlayerCalls();
    player_sounds::Reset();
    const script_test::ScriptRun ran = script_test::RunEventScript(
        [on](kvr::fixtures::ScriptAsm& a) { a.pushInt(on).native("changeSunglass", 1); }, "sunglass.sb");
    EXPECT_EQ(ran.count, 1);
    EXPECT_EQ(ran.top.mInt, 0);
  };
  standin::clearPlayerCalls();
  player_sounds::Reset();
  clearPlayerEffectRequests();
  run(0);
  // Glasses on: the tint fades from the hub's level (0 outside the hub) to the dark one.
  EXPECT_EQ(tint.mFadeStart, 0);
  EXPECT_EQ(tint.mFadeTarget, SunGlass::kDarkAlpha);
  EXPECT_NE(h.player.mHeadGear->mFlags & TRuvioHeadGear::kSunglassesShown, 0);
  EXPECT_EQ(playerEffectRequests(14), 1u) << "the hit effect shows the change";
  run(1);
  EXPECT_EQ(tint.mFadeStart, SunGlass::kDarkAlpha);
  EXPECT_EQ(tint.mFadeTarget, 0);
  EXPECT_EQ(playerEffectRequests(14), 2u);
  EXPECT_EQ(h.player.mHeadGear->mFlags & TRuvioHeadGear::kSunglassesShown, 0);
  TNameRefFactory::setInstance(savedFactory);
  gPlayerCurrent = nullptr;
}

// ---- Files that lack what the player needs ----

fx::HeroFiles withFile(fx::HeroFiles files, const std::string& path, std::vector<std::uint8_t> bytes) {
  for (auto& [name, data] : files) {
    if (name == path) data = std::move(bytes);
  }
  return files;
}
fx::HeroFiles without(fx::HeroFiles files, const std::string& path) {
  std::erase_if(files, [&](const auto& f) { return f.first == path; });
  return files;
}
fx::HeroFiles withBody(const std::function<void(fm::ModelSpec&)>& change) {
  fm::ModelSpec body = fx::hero_body_spec();
  change(body);
  return withFile(fx::hero_files(), "bmd/ruv_mdl1.bmd", fm::model_file(body));
}

TEST_F(PlayerModelTest, MissingPartsAreSkippedAndLoggedWithTheirFile) {
  struct Case {
    const char* name;
    fx::HeroFiles files;
    const char* gap;  // a logged gap holds this text
    std::function<void(HeroPlayer&)> check;
  } cases[] = {
      {"a joint renamed", withBody([](fm::ModelSpec& b) { b.jointNames[11] = "jnt_hed"; }),
       "/ruvio/bmd/ruv_mdl1.bmd: no joint \"jnt_head\"",
       [](HeroPlayer& h) {
         EXPECT_EQ(h.set().mJoints[ruvio::kJointHead], ruvio::kNoJoint);
         EXPECT_EQ(h.set().jointMatrix(ruvio::kJointHead), nullptr);
       }},
      {"no chest joint", withBody([](fm::ModelSpec& b) { b.jointNames[1] = "chest"; }),
       "no joint \"jnt_chest\"",
       [](HeroPlayer& h) { EXPECT_EQ(h.set().mBlend.mBodyChannels[1].mJoint, TRuvioAnimChannel::kNoJoint); }},
      {"no eye materials",
       withBody([](fm::ModelSpec& b) {
         b.materials.names[2] = "eye_l";
         b.materials.names[3] = "eye_r";
       }),
       "no material \"_mat_eye_R\"",
       [](HeroPlayer& h) { EXPECT_EQ(h.set().mEyeMaterials[0], ruvio::kNoMaterial); }},
      {"four shapes",
       withBody([](fm::ModelSpec& b) {
         b.shapes.resize(4);
         b.materials.names.resize(4);
         b.materials.remap.resize(4);
         std::erase_if(b.hierarchy, [](const auto& e) {
           return (e.first == fm::kHierShape || e.first == fm::kHierMaterial) && e.second >= 4;
         });
         // Each removed pair left an open and a close behind: drop the empty pairs.
         for (std::size_t i = 0; i + 1 < b.hierarchy.size();) {
           if (b.hierarchy[i].first == fm::kHierOpen && b.hierarchy[i + 1].first == fm::kHierClose) {
             b.hierarchy.erase(b.hierarchy.begin() + static_cast<std::ptrdiff_t>(i),
                               b.hierarchy.begin() + static_cast<std::ptrdiff_t>(i) + 2);
             i = 0;
           } else {
             ++i;
           }
         }
       }),
       "no shape 4",
       [](HeroPlayer& h) {
         ASSERT_NE(h.set().mBody, nullptr);
         EXPECT_EQ(h.set().mBodyData->mShapeCount, 4);
         h.player.setHandModels(1);
         h.player.setHandModels(0);
       }},
      {"no texture", withBody([](fm::ModelSpec& b) {
         b.textures.clear();
         b.textureNames.clear();
         b.materials.tables.texNumbers.clear();
         for (auto& r : b.materials.records) r.texNumbers[0] = fm::kNone16;
       }),
       "/ruvio/bmd/ruv_mdl1.bmd: no texture to lend /ruvio/bmd/ruv_hnd2r.bmd", [](HeroPlayer&) {}},
      {"a hand missing", without(fx::hero_files(), "bmd/ruv_hnd3l.bmd"), "/ruvio/bmd/ruv_hnd3l.bmd: no hand model",
       [](HeroPlayer& h) {
         EXPECT_FALSE(h.set().mHandsMade);
         for (const auto& hand : h.set().mHands) EXPECT_EQ(hand, nullptr);
         h.player.setHandModels(1);
         EXPECT_FALSE(h.set().mBodyData->mShapes[5]->hidden()) << "no hand models: the body keeps its own";
       }},
      {"a cap missing", without(fx::hero_files(), "bmd/ruv_cap1.bmd"), "/ruvio/bmd/ruv_cap1.bmd: no head-gear model",
       [](HeroPlayer& h) {
         ASSERT_NE(h.player.mHeadGear, nullptr);
         EXPECT_EQ(h.player.mHeadGear->mCap1, nullptr);
         EXPECT_NE(h.player.mHeadGear->mCap3, nullptr);
         EXPECT_FALSE(h.player.mHeadGear->mCapJiggle.isBound());
       }},
      {"a cut animation", withFile(fx::hero_files(), "bck/ruv_run1.bck", std::vector<std::uint8_t>(40, 0)), nullptr,
       [](HeroPlayer& h) {
         EXPECT_EQ(h.set().mJointAnms[20], nullptr);
         EXPECT_EQ(h.player.setAnimation(72, 1.0f), 0.0f);
         EXPECT_EQ(h.ctrl(0).mEnd, 0) << "no frames to run over";
       }},
      {"no body", without(fx::hero_files(), "bmd/ruv_mdl1.bmd"), "/ruvio/bmd/ruv_mdl1.bmd: no body model",
       [](HeroPlayer& h) {
         EXPECT_EQ(h.set().mBody, nullptr);
         EXPECT_EQ(h.player.mHeadGear, nullptr);
         EXPECT_EQ(h.player.setAnimation(72, 1.0f), 0.0f);
         EXPECT_TRUE(h.player.hasCapOn());
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeroPlayer h(c.files);
    ASSERT_TRUE(h.archive.ok());
    ASSERT_NE(h.player.mModelSet, nullptr);
    if (c.gap != nullptr) {
      EXPECT_TRUE(h.set().hasGap(c.gap)) << h.mLog;
      EXPECT_NE(h.mLog.find(c.gap), std::string::npos) << "logged: " << h.mLog;
    }
    c.check(h);
    // Every pass runs over what is there.
    h.player.mDisplayFlags |= 0x2;
    for (int row : {72, 77, 195, 301}) {
      h.player.setAnimation(row, 1.0f);
      h.player.performModel(0x2 | 0x4 | 0x10000000 | 0x200 | 0x08000000);
    }
  }
}

}  // namespace
