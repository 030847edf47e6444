// The small gimmicks through the game's factory over a synthetic stage with the real player and
// the real sound object: the nail's three pounds, the turbo door and its partner by area, the demo
// cannon's voice by regional behaviour, the gate shell's flag and the goal flag's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapObj/Gimmicks.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "System/FlagStore.h"
#include "port/region.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/map_obj_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace gimmicks_test {

using namespace mapobj_test;

// The size table and the two tables below have static storage because record() puts the addresses
// of kHit and kNoModel in a constant, and kHit in turn points at kSize. A local table could not be
// used that way.
constexpr MapObjHitSize kSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
// Rows built here differ just in name and actor kind; manager, group, animation table and hit
// table are shared, so a change to kHit or kNoModel reaches the nail, doors, cannon, shell and
// goal at once.
constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit};
}
constexpr MapObjData kNailRow = record("testnail", 0x40000E01);
constexpr MapObjData kDoorRow = record("testdoor", 0x40000E02);
constexpr MapObjData kCannonRow = record("testcannon", 0x40000E03);
constexpr MapObjData kShellRow = record("testshell", 0x40000E04);
constexpr MapObjData kFlagRow = record("testgoal", 0x40000E05);
// Holds pointers, not copies, so a row added here must outlive the stages that are given the list.
// A placed object's record name has to match a row's name.
const std::vector<const MapObjData*> kRows = {&kNailRow, &kDoorRow, &kCannonRow, &kShellRow, &kFlagRow};

// 空港ドアＡ０, 空港ドアＡ１, 空港ドアＢ０.
const std::string kDoorA0 = "\x8B\xF3\x8D\x60\x83\x68\x83\x41\x82\x60\x82\x4F";
// Differs from kDoorA0 in the last byte alone (50 against 4F), which makes the two a pair. kDoorB0
// differs from kDoorA0 in the third byte from the end (61 against 60), so it belongs to neither.
const std::string kDoorA1 = "\x8B\xF3\x8D\x60\x83\x68\x83\x41\x82\x60\x82\x50";
const std::string kDoorB0 = "\x8B\xF3\x8D\x60\x83\x68\x83\x41\x82\x61\x82\x4F";

// The flag store outlives a single test, so it is created once and the two bits are cleared on
// each construction. Build one before the stage in a test that depends on either bit; nothing is
// put back on destruction.
struct Flags {
  Flags() {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
    TFlagStore::instance()->setBit(0, MareGate::kGoneFlag);
    TFlagStore::instance()->setBit(0, GoalFlag::kReachedFlag);
  }
};

TEST(Gimmicks, TheFactoryMakesEachClass) {
  struct Case {
    const char* type;
    const char* record;
    bool (*isIt)(TNameRef*);
    // Bytes the type reads from its own part of the placement record. The nail, smoke and steam
    // need the hidden object parameters, the mushroom four bytes, and the others none.
    std::vector<std::uint8_t> extra;
  } cases[] = {
      {"MapObjNail", "testnail", [](TNameRef* o) { return dynamic_cast<MapObjNail*>(o) != nullptr; },
       kvr::fixtures::hide_obj_params(9999, 0.0f, 0.0f, 0)},
      {"MapObjSmoke", "testnail", [](TNameRef* o) { return dynamic_cast<MapObjSmoke*>(o) != nullptr; },
       kvr::fixtures::hide_obj_params(9999, 0.0f, 0.0f, 0)},
      {"MapObjSteam", "testnail", [](TNameRef* o) { return dynamic_cast<MapObjSteam*>(o) != nullptr; },
       kvr::fixtures::hide_obj_params(9999, 0.0f, 0.0f, 0)},
      {"TurboNozzleDoor", "testdoor", [](TNameRef* o) { return dynamic_cast<TurboNozzleDoor*>(o) != nullptr; }, {}},
      {"DemoCannon", "testcannon", [](TNameRef* o) { return dynamic_cast<DemoCannon*>(o) != nullptr; }, {}},
      {"MareGate", "testshell", [](TNameRef* o) { return dynamic_cast<MareGate*>(o) != nullptr; }, {}},
      {"GateShell", "testshell", [](TNameRef* o) { return dynamic_cast<MareGate*>(o) != nullptr; }, {}},
      {"BztMonteFence", "testdoor", [](TNameRef* o) { return dynamic_cast<DptMonteFence*>(o) != nullptr; }, {}},
      {"MonteRoot", "testdoor", [](TNameRef* o) { return dynamic_cast<MonteRoot*>(o) != nullptr; }, {}},
      {"JumpMushroom", "testdoor", [](TNameRef* o) { return dynamic_cast<JumpMushroom*>(o) != nullptr; },
       {0, 0, 0, 7}},
      {"GoalFlag", "testgoal", [](TNameRef* o) { return dynamic_cast<GoalFlag*>(o) != nullptr; }, {}},
  };
  Flags flags;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    PlacedStage s(0, kRows, {}, {{c.type, "obj", c.record, {}, c.extra}});
    ASSERT_PLACED(s);
    // Looked up as the common base so that one call serves every row; isIt then checks the real
    // class. Two names may lead to one class: "MareGate" and "GateShell" both have to give a
    // MareGate.
    auto* made = s.find<MapObjBase>("obj");
    ASSERT_NE(made, nullptr) << s.stage.mReport;
    EXPECT_TRUE(c.isIt(made));
    EXPECT_FALSE(made->mRecordRefused) << s.stage.mReport;
  }
  // A jump mushroom's record that ends before its attribute is refused, named.
  PlacedStage cut(0, kRows, {}, {{"JumpMushroom", "cut", "testdoor", {}, {0, 0}}});
  ASSERT_PLACED(cut);
  auto* mushroom = cut.find<JumpMushroom>("cut");
  ASSERT_NE(mushroom, nullptr);
  // Two bytes are too few where the table's four were enough. The object is still made and can be
  // found; the refusal shows in its own mark and in the stage's report.
  EXPECT_TRUE(mushroom->mRecordRefused);
  EXPECT_NE(cut.stage.mReport.find("cut"), std::string::npos) << cut.stage.mReport;
}

// Hip drops (message 1) on the nail: one a pause of 120 frames, three in all.
TEST(Gimmicks, ANailPoundedThriceWithNothingHiddenSinks150) {
  PlacedStage s(0, kRows, {}, {{"MapObjNail", "nail", "testnail", {.y = 400.0f}, kvr::fixtures::hide_obj_params(9999, 0.0f, 0.0f, 0)}});
  ASSERT_PLACED(s);
  auto* nail = s.find<MapObjNail>("nail");
  ASSERT_NE(nail, nullptr);
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 0.0f});
  const float top = nail->mPosition.y;
  // Each step waits, sends one message, then checks the answer and the running total. Message 0 is
  // refused and starts no pause, as the pound right after it is taken. After the first pound, 119
  // frames are refused and 1 more is accepted, so a refused pound does not restart the pause. The
  // last two steps show that waiting cannot give a fourth.
  struct Step {
    int waitBefore;
    std::uint32_t message;
    bool taken;
    int pounds;
  } steps[] = {{0, 0, false, 0},   {0, 1, true, 1},   {0, 1, false, 1},   {119, 1, false, 1},
               {1, 1, true, 2},    {120, 1, true, 3}, {120, 1, false, 3}, {500, 1, false, 3}};
  for (const Step& st : steps) {
    SCOPED_TRACE("pound " + std::to_string(nail->mPoundCount) + " wait " + std::to_string(st.waitBefore));
    Stage::moves(*nail, st.waitBefore);
    EXPECT_EQ(nail->receiveMessage(&hero, st.message), st.taken);
    EXPECT_EQ(nail->mPoundCount, st.pounds);
    // Measured from the height read after placement. Two pounds must leave the nail 100 below top,
    // and a refused message must leave it where it was.
    EXPECT_FLOAT_EQ(nail->mPosition.y, top - 50.0f * static_cast<float>(st.pounds));
  }
  EXPECT_FLOAT_EQ(top - nail->mPosition.y, 150.0f);
}

TEST(Gimmicks, ANailLetsAPooledCoinOutOnItsThirdPound) {
  // The first parameter is 0 here, where the nail with nothing hidden has 9999.
  PlacedStage s(0, kRows, {}, {{"MapObjNail", "nail", "testnail", {}, kvr::fixtures::hide_obj_params(0, 0.0f, 0.0f, 0)}});
  ASSERT_PLACED(s);
  auto* nail = s.find<MapObjNail>("nail");
  ASSERT_NE(nail, nullptr);
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 0.0f});
  // Counts coins that are out, not coins that exist: the manager also holds dead ones waiting in
  // the pool, so mCount would not show one appearing. Entries that are not a MapObjBase are
  // skipped.
  auto appeared = [] {
    int n = 0;
    for (std::uint32_t i = 0; i < gpItemManager->mCount; ++i)
      if (auto* item = dynamic_cast<MapObjBase*>(gpItemManager->mActors[i]);
          item != nullptr && isCoinKind(*item) && (item->mLiveFlag & TLiveActor::LIVE_DEAD) == 0)
        ++n;
    return n;
  };
  const int before = appeared();
  for (int pound = 1; pound <= 3; ++pound) {
    SCOPED_TRACE(pound);
    ASSERT_TRUE(nail->receiveMessage(&hero, 1));
    // Pounds 1 and 2 must leave the count at before; pound 3 must raise it by exactly one.
    EXPECT_EQ(appeared(), before + (pound == 3 ? 1 : 0));
    // Without this wait the next pound would fall inside the pause and be refused.
    Stage::moves(*nail, MapObjNail::kPoundPause);
  }
}

// The player dashing into a door (its turbo dash bit set); in area 1 the door only plays its
// animation, elsewhere it and its partner go. A door whose name pairs with none goes alone.
TEST(Gimmicks, ATurboDoorOutsideArea1TakesItsPartner) {
  struct Case {
    std::uint8_t area;
    std::string touched;
    bool dash;
    bool touchedDead, partnerDead;
  } cases[] = {{2, kDoorA0, true, true, true},  {2, kDoorA1, true, true, true},  {1, kDoorA0, true, false, false},
               {2, kDoorA0, false, false, false}, {2, kDoorB0, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + (c.dash ? " dashing" : " walking"));
    PlacedStage s(c.area, kRows, {},
                  {{"TurboNozzleDoor", kDoorA0, "testdoor", {.x = 500.0f}},
                   {"TurboNozzleDoor", kDoorA1, "testdoor", {.x = -500.0f}},
                   {"TurboNozzleDoor", kDoorB0, "testdoor", {.z = 500.0f}}});
    ASSERT_PLACED(s);
    auto* touched = s.find<TurboNozzleDoor>(c.touched);
    ASSERT_NE(touched, nullptr);
    // For kDoorB0 this picks kDoorA0, which is not its partner but a bystander that must survive
    // the touch.
    const std::string partnerName = c.touched == kDoorA0 ? kDoorA1 : kDoorA0;
    auto* partner = s.find<TurboNozzleDoor>(partnerName);
    ASSERT_NE(partner, nullptr);
    // Checked before the touch, since the pairing is already made once the stage is placed.
    EXPECT_EQ(touched->mPartnerDoor, c.touched == kDoorB0 ? nullptr : static_cast<MapObjBase*>(partner));
    TRuvio& hero = s.stage.player({0.0f, 0.0f, 0.0f});
    if (c.dash) hero.mFlags |= TRuvio::kFlagDashReady;
    touched->touchPlayer(&hero);
    EXPECT_EQ(touched->isDead(), c.touchedDead);
    EXPECT_EQ(partner->isDead(), c.partnerDead);
    // Follows the dash and not the door's death: in area 1 the dashed door stays alive yet still
    // stops taking hits.
    EXPECT_EQ((touched->mHitFlags & HitActor::kHitNoCheck) != 0, c.dash) << "a broken door takes no more hits";
  }
}

// The demo's cannon voice: at the start under the Japanese behaviour, else as the flight passes
// frame 204 (once, however the frames step).
TEST(Gimmicks, TheCannonVoiceAtTheStartJapaneseOrFrame204) {
  RSound* sound = player_sounds::Reset();
  ASSERT_NE(sound, nullptr);
  // Read once, so the same test holds under either behaviour, with the expected counts chosen from
  // it.
  const bool japanese = port::game_behaviour() == port::kBehaviourJapan;
  // These steps are exact in floating point, so f gathers no rounding error on its way to 204.
  for (float step : {1.0f, 0.5f, 3.0f}) {
    SCOPED_TRACE(step);
    PlacedStage s(0, kRows, {}, {{"DemoCannon", "cannon", "testcannon"}});
    ASSERT_PLACED(s);
    auto* cannon = s.find<DemoCannon>("cannon");
    ASSERT_NE(cannon, nullptr);
    s.stage.player({0.0f, 0.0f, 0.0f});
    // Clears what placing the stage and the player may have played, so the counts below start from
    // zero for each step size.
    player_sounds::gVoices.clear();
    cannon->start();
    EXPECT_EQ(cannon->mStarted, 1);
    EXPECT_EQ(player_sounds::Voices(DemoCannon::kVoice), japanese ? 1u : 0u) << "at the start";
    float f = 0.0f;
    // Stops short of the frame: with a step of 3 the last call is at 198 and f is left at 201;
    // with 0.5 the last call is at 203 and f is left at 203.5. The loop below carries on from that
    // f without a gap.
    for (; f < 204.0f - step; f += step) cannon->stepFlight(f);
    EXPECT_EQ(player_sounds::Voices(DemoCannon::kVoice), japanese ? 1u : 0u) << "before frame 204, f " << f;
    for (; f < 260.0f; f += step) cannon->stepFlight(f);
    // Exactly one in both cases: under the Japanese behaviour passing frame 204 must not add a
    // second voice to the one from the start.
    EXPECT_EQ(player_sounds::Voices(DemoCannon::kVoice), 1u) << "after frame 204";
  }
}

TEST(Gimmicks, TheGateShellGoesOnceItsFlagIsSetAndTheGoalFlagSetsItsOwn) {
  Flags flags;
  {
    PlacedStage s(0, kRows, {}, {{"MareGate", "shell", "testshell"}});
    ASSERT_PLACED(s);
    EXPECT_FALSE(s.find<MareGate>("shell")->isDead());
  }
  // Set between two stages because the shell is checked straight after placement, with no frame
  // run. The blocks end each stage before the next one is built.
  TFlagStore::instance()->setBit(1, MareGate::kGoneFlag);
  {
    PlacedStage s(0, kRows, {}, {{"MareGate", "shell", "testshell"}});
    ASSERT_PLACED(s);
    EXPECT_TRUE(s.find<MareGate>("shell")->isDead());
  }
  TFlagStore::instance()->setBit(0, MareGate::kGoneFlag);
  PlacedStage s(0, kRows, {}, {{"GoalFlag", "goal", "testgoal"}});
  ASSERT_PLACED(s);
  auto* goal = s.find<GoalFlag>("goal");
  ASSERT_NE(goal, nullptr);
  // Stands in for an actor touching the goal and keeps the messages it is sent. The two instances
  // differ just in actor kind, which is therefore what decides whether the goal answers.
  struct Toucher : HitActor {
    explicit Toucher(std::uint32_t kind) : HitActor("toucher") { mActorKind = kind; }
    bool receiveMessage(HitActor*, std::uint32_t message) override {
      messages.push_back(message);
      return true;
    }
    std::vector<std::uint32_t> messages;
  } other(0x8000003u), helper(0x8000002u);
  goal->touchActor(&other);
  goal->touchActor(&helper);
  EXPECT_TRUE(other.messages.empty());
  // Comparing the whole list also proves the message came once and nothing else was sent.
  EXPECT_EQ(helper.messages, std::vector<std::uint32_t>{MapObjBase::kMsgTouch});
  EXPECT_FALSE(TFlagStore::instance()->getBit(GoalFlag::kReachedFlag)) << "only the hero reaches the goal";
  // The player is touched last, so the check above sees the flag as the other two actors left it.
  TRuvio& hero = s.stage.player({0.0f, 0.0f, 0.0f});
  goal->touchActor(&hero);
  EXPECT_TRUE(TFlagStore::instance()->getBit(GoalFlag::kReachedFlag));
}

}  // namespace gimmicks_test
