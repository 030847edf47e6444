// The burning chestnut over a synthetic stage and a recording player: what touching it does, which
// attacks it takes, the glow colours by level, water knocking it back and putting it out, and the
// recovery after walking.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Enemy/FireHamuKuri.h"
#include "Strategic/AnmModel.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/SmallObjects.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/effect_art.h"
#include "tools/fixtures/model/model_writer.h"
#include "tests/src/Enemy/hamukuri_stage.h"

namespace {

using hamukuri_test::WalkerChestnutStage;
using hamukuri_test::frames;
using hamukuri_test::nerveOf;
using hamukuri_test::startNerve;
using FireManager = hamukuri_test::ChestnutManagerOf<FireHamuKuriManager, FireHamuKuri>;

// The player out of sight (far above), so that the chestnut keeps wandering.
constexpr Vec kPlayerAway = {0.0f, 5000.0f, 2500.0f};

using hamukuri_test::dying;

// Burning is a state the walk switches on. Making the chestnut only sets the behaviour bits and
// leaves mBurning at 0; one frame in the wander nerve then turns it to 1. Tests that need a lit
// chestnut therefore run a walking frame first or write mBurning themselves.
TEST(FireHamuKuri, InitAndResetStartBurningOnTheFirstStep) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
  FireManager m;
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mActorKind, FireHamuKuri::kActorKind);
  ASSERT_NE(e.getFireParams(), nullptr);
  EXPECT_EQ(e.getFireParams()->mSLRecoverTimer.get(), 500);
  // Only the two low bits hold the burning or put-out behaviour, so the mask lets the other
  // behaviour flags take any value.
  EXPECT_EQ(e.mBehaviourFlags & 0x3u, FireHamuKuri::kBehaveBurning);
  EXPECT_EQ(e.mBurning, 0) << "it lights on its first walking step";
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  frames(e, 1);
  EXPECT_EQ(e.mBurning, 1);
  EXPECT_EQ(e.mCurBckIndex, HamuKuri::kAnmWalk) << "its walk has no look-around";
}

// The player must receive exactly one message per touch: 10 from a burning chestnut, 14 from one
// that is out.
TEST(FireHamuKuri, TouchingItBurnsThePlayerOnlyWhileItBurns) {
  struct Case {
    bool burning;
    std::uint32_t message;
  } cases[] = {{true, 10}, {false, 14}};
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {-100.0f, 0.0f, 0.0f});
    FireManager m;
    FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    startNerve(e, TMarchEnemyNerveGraphWander::get());
    // Written after the nerve is started and with no frame run before the touch, because a walking
    // step would light the chestnut and spoil the case where it is out.
    e.mBurning = c.burning ? 1 : 0;
    e.touchRuvio();
    EXPECT_EQ(s.player.mMessages, std::vector<std::uint32_t>{c.message}) << c.burning;
  }
}

// The same message can have opposite results: 0 is ignored while the chestnut burns and kills it
// once it is out, whereas 11 kills in both states. The hidden flag is checked only for the burning
// rows, so these cases say nothing about hiding after a defeat while it is out.
TEST(FireHamuKuri, WhileBurningOnlyMessage11DefeatsItAndNeverHidesIt) {
  struct Case {
    bool burning;
    std::uint32_t message;
    bool killed;
  } cases[] = {{true, 0, false}, {true, 1, false}, {true, 11, true}, {false, 0, true}, {false, 11, true}};
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
    FireManager m;
    FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    startNerve(e, TMarchEnemyNerveGraphWander::get());
    e.mBurning = c.burning ? 1 : 0;
    e.receiveMessage(&s.player, c.message);
    EXPECT_EQ(dying(e), c.killed) << "burning " << c.burning << " message " << c.message;
    if (c.burning) { EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << c.message; }
  }
}

// The level moves by one per frame, down to 0 while burning and up to 30 while out, and stops at
// the end it reaches: 40 steps from 30 still give 0. Each channel lies on a straight line between
// its two end colours. Red of colour A goes from 500 to -20, so level 15 gives 240. Green of
// colour B goes from -40 to 5, whose middle, -17.5, is expected as -18.
TEST(FireHamuKuri, TheGlowColoursFollowTheGlowLevel) {
  struct Case {
    bool burning;
    std::int32_t from;
    int steps;
    std::int32_t level;
    GXColorS10 a, b;
  } cases[] = {
      {true, 30, 15, 15, {240, 55, -10, 255}, {290, -18, -60, 255}},
      {true, 30, 30, 0, {500, 200, 120, 255}, {500, -40, -70, 255}},
      {true, 30, 40, 0, {500, 200, 120, 255}, {500, -40, -70, 255}},
      {false, 0, 30, 30, {-20, -90, -140, 255}, {80, 5, -50, 255}},
      {false, 0, 15, 15, {240, 55, -10, 255}, {290, -18, -60, 255}},
  };
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
    FireManager m;
    FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    // Still (waiting), so that no walking step lights or recovers it.
    startNerve(e, TMinorEnemyNerveWait::get());
    e.getSpine()->pushNerveAfter(TMinorEnemyNerveWait::get());
    e.mBurning = c.burning ? 1 : 0;
    e.mGlowLevel = c.from;
    for (int i = 0; i < c.steps; ++i) {
      // The wait can end or hand over to another nerve within the 40 steps. It is started again
      // before the next control, since a walking step could change mBurning and turn the level
      // round. The empty nerve is tested first, so nerveOf is asked only when there is one.
      if (e.getSpine()->getCurrentNerve() == nullptr || nerveOf(e) != TMinorEnemyNerveWait::get())
        startNerve(e, TMinorEnemyNerveWait::get());
      e.control();
    }
    EXPECT_EQ(e.mGlowLevel, c.level) << c.burning << " " << c.steps;
    EXPECT_EQ(e.mColourA.r, c.a.r) << c.level;
    EXPECT_EQ(e.mColourA.g, c.a.g) << c.level;
    EXPECT_EQ(e.mColourA.b, c.a.b) << c.level;
    EXPECT_EQ(e.mColourA.a, 255) << "the alphas stay";
    EXPECT_EQ(e.mColourB.r, c.b.r) << c.level;
    EXPECT_EQ(e.mColourB.g, c.b.g) << c.level;
    EXPECT_EQ(e.mColourB.b, c.b.b) << c.level;
    EXPECT_EQ(e.mColourB.a, 255);
  }
}

// With two points the first drop costs one and only pushes the chestnut, while the second takes
// the last one and puts it out. The player's height of 5000 plays no part in the push: the
// expected direction uses x and z alone. For a chestnut at the origin and the player at x -100
// that is 100 / 100 times 8, a velocity of 8 along x.
TEST(FireHamuKuri, WaterKnocksItBackAndPutsItOutWhenItsPointsAreSpent) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {-100.0f, 5000.0f, 0.0f});
  FireManager m;
  // Set before the chestnut is made so that it starts with two points, which the assertion further
  // down confirms before any water is sent.
  m.params().mSLHitPointMax.set(2);
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  frames(e, 2);
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  frames(e, 1);
  ASSERT_EQ(e.mBurning, 1);
  ASSERT_EQ(e.mHitPoints, 2);
  // The push direction is worked out from the position just before the hit, because the frames
  // already run may have moved the chestnut away from where it was made.
  const float awayX = e.mPosition.x + 100.0f;
  const float awayZ = e.mPosition.z;
  const float away = std::sqrt(awayX * awayX + awayZ * awayZ);
  e.receiveMessage(minor_test::MinorStage::drop(), 15);
  EXPECT_EQ(e.mHitPoints, 1);
  EXPECT_NEAR(e.mVelocity.x, 8.0f * awayX / away, 1e-4f) << "straight away from the player, speed 8";
  EXPECT_NEAR(e.mVelocity.z, 8.0f * awayZ / away, 1e-4f);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  EXPECT_EQ(e.mBurning, 1) << "a point left: still burning";
  EXPECT_NE(nerveOf(e), HamuKuriNerveFlipped::get()) << "a burning chestnut is not flipped";
  // The next hit is taken 11 frames later.
  frames(e, 10);
  e.receiveMessage(minor_test::MinorStage::drop(), 15);
  EXPECT_EQ(e.mHitPoints, 1) << "10 frames: ignored";
  // This single frame makes it the eleventh since the first hit. The drop refused a moment ago
  // cost no point and did not restart the wait, otherwise the next one would be refused as well.
  frames(e, 1);
  e.receiveMessage(minor_test::MinorStage::drop(), 15);
  EXPECT_EQ(e.mHitPoints, 0);
  EXPECT_EQ(e.mBurning, 0) << "put out";
  EXPECT_EQ(e.mBehaviourFlags & 0x3u, FireHamuKuri::kBehaveOut);
  // Being put out starts the recovery count at 1. The value 0 means that no recovery is running,
  // which is what the timer returns to after relighting.
  EXPECT_EQ(e.mRecoverTimer, 1);
  EXPECT_EQ(e.mLost, 1) << "a chase ends";
}

// The recovery is followed from putOut to the frame that lights the chestnut again. It has to pass
// through the recover nerve and the getting-up animation on the way, and the few frames allowed
// above 500 leave room for that passage.
TEST(FireHamuKuri, RelitAfterFiveHundredWalkingFrames) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
  FireManager m;
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  frames(e, 1);
  ASSERT_EQ(e.mBurning, 1);
  // Emptied by hand so that the refill to one point at the end can be seen.
  e.mHitPoints = 0;
  e.putOut();
  int relit = -1;
  bool recovered = false;
  bool gotUp = false;
  // The limit of 700 frames keeps a chestnut that does not relight from looping for ever; relit
  // then stays -1 and fails the lower bound. The nerve and the animation are sampled before relit
  // is set, so the relighting frame itself is still looked at.
  for (int f = 1; f <= 700 && relit < 0; ++f) {
    e.control();
    if (nerveOf(e) == HamuKuriNerveRecover::get()) recovered = true;
    if (e.isPlaying(HamuKuri::kAnmReturn)) gotUp = true;
    if (e.mBurning != 0) relit = f;
  }
  EXPECT_TRUE(recovered);
  EXPECT_TRUE(gotUp) << "the getting-up animation";
  EXPECT_GE(relit, 500) << "not before 500 walking frames";
  EXPECT_LE(relit, 505);
  EXPECT_EQ(e.mHitPoints, 1) << "refilled";
  EXPECT_EQ(e.mBehaviourFlags & 0x3u, FireHamuKuri::kBehaveBurning);
  EXPECT_EQ(e.mRecoverTimer, 0);
}

// The expected values are the colours of glow level 0, the fully burning end. Every field is first
// given a different value, so a reset that did nothing would show.
TEST(FireHamuKuri, TheManagerResetsTheGlowColoursOfItsChestnuts) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
  FireManager m;
  FireHamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  e.mColourA = {1, 2, 3, 4};
  e.mColourB = {5, 6, 7, 8};
  e.mBodyColour.a = 128;
  m.bindGlowColours();
  EXPECT_EQ(e.mColourA.r, 500);
  EXPECT_EQ(e.mColourA.a, 255);
  EXPECT_EQ(e.mColourB.g, -40);
  EXPECT_EQ(e.mBodyColour.a, 0);
}

// The records the model's shape packets carry.
std::vector<const TMatCmdRecord*> records(const Z3DModelInstance& model) {
  // The returned pointers are borrowed from the packets and are good only as long as the model and
  // its records live. A model without shape packets gives an empty list.
  std::vector<const TMatCmdRecord*> out;
  for (std::uint16_t i = 0; model.mShapePackets != nullptr && i < model.mModel->mShapeCount; ++i) {
    // A packet's word is either 0, when nothing is bound to it, or the address of its record.
    if (model.mShapePackets[i].mWord != 0) out.push_back(reinterpret_cast<const TMatCmdRecord*>(model.mShapePackets[i].mWord));
  }
  return out;
}

// The chestnuts' model with the materials the glow is bound to (and one more), in a folder of its
// own.
struct ChestnutFiles {
  ChestnutFiles() {
    namespace fx = kvr::fixtures;
    fx::model::ModelSpec spec = fx::model::material_row(6);
    // Six names for the six materials of the row. The first five are those the glow is bound to;
    // the eye is there to show that a material outside that set gets no record.
    spec.materials.names = {"_mat_body_top1", "_mat_body_bottom1", "_mat_nose1", "_mat_Lfoot1", "_mat_Rfoot1", "_mat_eye1"};
    fx::ArchiveBuilder model("chestnuttest");
    model.addFile(0, "default.bmd", fx::model::model_file(spec));
    files = std::make_unique<Mounted>(model);
    // The folder must carry the archive's own name after the slash, or the character would not
    // find the model file added above.
    std::strcpy(character.mFolder, "/chestnuttest");
  }
  bool ok() const { return files->ok(); }
  std::unique_ptr<Mounted> files;
  TSmplChara character;
};

// The family's goop image where the stage keeps it ("/scene/map/pollution/H_rv_rak.bti").
void addGoopImage(kvr::fixtures::ArchiveBuilder& builder, std::size_t map) {
  const std::size_t pollution = builder.addDirectory(map, "pollution");
  const std::uint8_t texel[4] = {90, 60, 30, 255};
  builder.addFile(pollution, "h_rv_rak.bti", kvr::fixtures::flat_rgba8_bti(8, texel));  // archives store names in lower case
}

// Two chestnuts share one manager and one model file, which shows that each model is bound to the
// colours of its own chestnut. The records are compared by address, not by value, so a colour
// changed later reaches the model without binding again.
TEST(FireHamuKuri, TheManagerBindsTheGlowColoursToTheMaterialsOfEachModel) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway);
  ChestnutFiles files;
  ASSERT_TRUE(files.ok());
  FireManager m;
  // The character has to be in place before the chestnuts are made, since that is when they get
  // their models.
  m.mCharacter = &files.character;
  FireHamuKuri& a = m.make({0.0f, 0.0f, 0.0f});
  FireHamuKuri& b = m.make({300.0f, 0.0f, 0.0f});
  for (FireHamuKuri* e : {&a, &b}) {
    ASSERT_NE(e->mAnmModel, nullptr);
    ASSERT_NE(e->mAnmModel->mModel, nullptr);
    EXPECT_TRUE(records(*e->mAnmModel->mModel).empty()) << "the burning chestnut has no body colour of its own";
  }
  m.bindGlowColours();
  for (FireHamuKuri* e : {&a, &b}) {
    const std::vector<const TMatCmdRecord*> r = records(*e->mAnmModel->mModel);
    ASSERT_EQ(r.size(), 5u) << "one record per glowing material, none on the eye";
    int nose = 0, feet = 0, top = 0, bottom = 0;
    for (const TMatCmdRecord* rec : r) {
      // Each record is sorted by what it points at: colour A for the nose, colour B without a body
      // colour for a foot, colour B with one for the top. The bottom uses fixed colours that
      // belong to no chestnut, so it can only be known by its values. Together 1 + 2 + 1 + 1
      // accounts for the five records.
      if (rec->tev[0] == &e->mColourA) ++nose;
      if (rec->tev[0] == &e->mColourB && rec->rgba[0] == nullptr) ++feet;
      if (rec->tev[0] == &e->mColourB && rec->rgba[0] == &e->mBodyColour) ++top;
      if (rec->tev[0] != nullptr && rec->tev[2] != nullptr && rec->tev[0]->a == 161 && rec->tev[1]->g == 90 &&
          rec->tev[2]->r == 200 && rec->tev[2]->g == 160 && rec->tev[2]->b == 130) {
        EXPECT_EQ(rec->reg[0], 1u);
        EXPECT_EQ(rec->reg[1], 2u);
        EXPECT_EQ(rec->reg[2], 3u);
        ++bottom;
      }
    }
    EXPECT_EQ(nose, 1) << "colour A on the nose";
    EXPECT_EQ(feet, 2) << "colour B on both feet";
    EXPECT_EQ(top, 1) << "colour B and the body colour on the top";
    EXPECT_EQ(bottom, 1) << "the bottom's fixed colours";
  }
}

// The record for the body colour is bound to the top material in both cases; only the alpha tells
// them apart, 128 with the image and 0 without it. The image must be in the stage before the
// chestnut is made, so it goes in through the stage's folder callback.
TEST(FireHamuKuri, ThePlainChestnutsBodyColourShowsWhetherTheGoopImageWasThere) {
  struct Case {
    bool goop;
    std::uint8_t alpha;
  } cases[] = {{true, 128}, {false, 0}};
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), kPlayerAway,
                    c.goop ? mapobj_test::Stage::FolderFiles(addGoopImage) : mapobj_test::Stage::FolderFiles());
    ChestnutFiles files;
    ASSERT_TRUE(files.ok());
    hamukuri_test::ChestnutManager m;
    m.mCharacter = &files.character;
    HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    ASSERT_NE(e.mAnmModel, nullptr);
    EXPECT_EQ(e.mBodyColour.a, c.alpha) << c.goop;
    const std::vector<const TMatCmdRecord*> r = records(*e.mAnmModel->mModel);
    ASSERT_EQ(r.size(), 1u) << "the body colour on the top";
    EXPECT_EQ(r[0]->rgba[0], &e.mBodyColour);
    EXPECT_EQ(r[0]->reg[0], 0u);
  }
}

}  // namespace
