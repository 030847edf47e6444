// The island test mode: where its archive is looked for and how it is read, which tiles are drawn,
// and the probe's listing on a synthetic collision grid.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Isle/Isle.h"
#include "tests/src/Map/isle_test_support.h"
#include "Map/JointModel.h"
#include "Player/Ruvio.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "port/automation.h"
#include "port/qol.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/mapprobe/map_probe.h"

namespace {

using kvr::fixtures::col_add_floor;
using kvr::fixtures::ColFile;

using isletest::EnvScope;
using isletest::IsleMode;

// The path is what stands before the last slash of the program's path, with "isle/isle.arc" put
// after it. With no slash, an empty string or null, "." is the folder. "/opt/a.b/c/" ends in a
// slash, so the whole of it is the folder, and the dot in "a.b" plays no part.
TEST(IslePaths, TheArchiveLiesInTheProgramsFolder) {
  const struct {
    const char* program;
    const char* archive;
  } cases[] = {
      {"/usr/games/kvr/kvr_port", "/usr/games/kvr/isle/isle.arc"},
      {"kvr_port", "./isle/isle.arc"},
      {"", "./isle/isle.arc"},
      {nullptr, "./isle/isle.arc"},
      {"/kvr_port", "/isle/isle.arc"},
      {"/opt/a.b/c/", "/opt/a.b/c/isle/isle.arc"},
  };
  for (const auto& c : cases) EXPECT_EQ(port::isle::archive_path_for(c.program), c.archive) << (c.program ? c.program : "null");
  {
    // The braces end this setting before the empty one below begins, so the two do not overlap.
    EnvScope env("KVR_PORT_ISLE", "/data/my island.arc");
    EXPECT_EQ(port::isle::archive_path(), "/data/my island.arc");
  }
  EnvScope empty("KVR_PORT_ISLE", "");
  // The folder of the test program differs from one build tree to the next, so the checks below
  // hold just the end of the path and its first character.
  const std::string fallback = port::isle::archive_path();
  // An empty value is as good as none: the folder of this test program.
  const std::string suffix = "/tests/src/Map/isle/isle.arc";
  // This has to stop the test when it fails: with a shorter path the unsigned subtraction in the
  // next check would wrap round and substr would throw.
  ASSERT_GT(fallback.size(), suffix.size()) << fallback;
  EXPECT_EQ(fallback.substr(fallback.size() - suffix.size()), suffix) << fallback;
  // A leading slash shows the fallback is an absolute path, so it does not hang on the directory
  // the test is started from.
  EXPECT_EQ(fallback[0], '/') << fallback;
}

// The path must exist and be a regular file for the mode to go on. The folder exists but is
// refused, as is a path with nothing there.
TEST_F(IsleMode, OnlyARegularFileSwitchesTheModeOn) {
  const std::string folder = mDir + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  {
    EnvScope env("KVR_PORT_ISLE", folder.c_str());
    port::isle::enable_if_present();
    EXPECT_FALSE(port::isle::is_enabled());
  }
  {
    EnvScope env("KVR_PORT_ISLE", (mDir + "/none.arc").c_str());
    port::isle::enable_if_present();
    EXPECT_FALSE(port::isle::is_enabled());
  }
  // Three bytes that are no archive still switch the mode on: enabling looks at the kind of file,
  // not at what it holds.
  EnvScope env("KVR_PORT_ISLE", writeArchive({1, 2, 3}).c_str());
  port::isle::enable_if_present();
  EXPECT_TRUE(port::isle::is_enabled());
}

// ---- Tiles --------------------------------------------------------------------------------------

TEST(IsleTiles, DrawnByDistanceAndDirection) {
  // The box is the tile's extent in x and z; heights play no part. The cases fix two limits: a
  // tile behind the eye is drawn at 2900 but not at 4000, and one ahead is not drawn from 90000
  // on.
  struct Case {
    const char* what;
    float minX, minZ, maxX, maxZ;
    // The horizontal looking direction. At 0.0005 it is too short to tell ahead from behind, so
    // the tile 50000 behind is drawn as long as it is in range.
    float dirX, dirZ;
    // The large tile is expected drawn although its z range, -25000 to -5000, lies wholly behind
    // the eye. Its centre is 15000 back, while half its diagonal is about 22361, so a circle round
    // the box reaches past the eye.
    bool drawn;
  };
  // The eye at the origin looking along +z unless the case says otherwise.
  const Case cases[] = {
      {"far ahead", -100, 50000, 100, 50200, 0, 1, true},
      {"far behind", -100, -50200, 100, -50000, 0, 1, false},
      {"near behind", -100, -3000, 100, -2900, 0, 1, true},
      {"just beyond the near distance behind", -100, -4100, 100, -4000, 0, 1, false},
      {"beyond the draw distance ahead", -100, 90000, 100, 90100, 0, 1, false},
      {"the eye inside", -100, -1000, 100, 800, 0, 1, true},
      {"behind but large enough to reach ahead", -20000, -25000, 20000, -5000, 0, 1, true},
      {"far behind while looking straight down", -100, -50200, 100, -50000, 0.0005f, 0, true},
      {"far to the side looking along +x", 50000, -100, 50200, 100, 1, 0, true},
  };
  for (const Case& c : cases) {
    // The two zeros are the eye's x and z, which stay at the origin in every case.
    EXPECT_EQ(port::isle::tile_drawn(c.minX, c.minZ, c.maxX, c.maxZ, 0, 0, c.dirX, c.dirZ), c.drawn) << c.what;
  }
}

TEST(IsleTiles, CountsOverEveryModelsTiles) {
  // Two models: one with three tiles (ahead, far behind, out of range), one with none.
  std::vector<Z3DJoint> joints(5);
  // Each row is min x, min z, max x, max z. The third tile starts at 95000, past the draw
  // distance, so it stays hidden whichever way the eye looks.
  const float boxes[3][4] = {{-100, 1000, 100, 1200}, {-100, -50200, 100, -50000}, {-100, 95000, 100, 95100}};
  for (int i = 2; i >= 0; --i) {  // added in reverse: child i is tile i
    joints[1 + i].mBoxMin = {boxes[i][0], 0, boxes[i][1]};
    joints[1 + i].mBoxMax = {boxes[i][2], 0, boxes[i][3]};
    joints[0].addChild(&joints[1 + i]);
  }
  TJointModelManager models("terrain");
  models.mModelCount = 2;
  models.mModels = new TJointModel*[2];
  models.mModels[0] = new TJointModel();
  models.mModels[1] = new TJointModel();
  models.mModels[0]->initFromJoint(&joints[0]);
  // This joint has no children, so its model adds nothing to the total: the count is of tiles, not
  // of models.
  models.mModels[1]->initFromJoint(&joints[4]);
  ::testing::internal::CaptureStderr();
  // The last argument gives the side looked to: 10 looks along +z, and -10 in the second call
  // looks along -z.
  const port::isle::TileCounts counts = port::isle::cull_tiles(models, 0, 300, 0, 0, 10);
  ::testing::internal::GetCapturedStderr();
  // Hidden tiles count in the total too: three tiles, of which one is drawn.
  EXPECT_EQ(counts.total, 3);
  EXPECT_EQ(counts.drawn, 1);
  TJointModel& first = *models.mModels[0];
  EXPECT_EQ(first.mChildren[0]->mHideState, TJointModelNode::kShown);
  EXPECT_EQ(first.mChildren[1]->mHideState, TJointModelNode::kHidden2);
  EXPECT_EQ(first.mChildren[2]->mHideState, TJointModelNode::kHidden2);
  // Turned round, the far-behind tile is now ahead and the first one behind, within the near distance.
  ::testing::internal::CaptureStderr();
  const port::isle::TileCounts turned = port::isle::cull_tiles(models, 0, 300, 0, 0, -10);
  ::testing::internal::GetCapturedStderr();
  // Tile 0 now lies about 1000 behind, which is near enough to draw, and tile 1 lies 50000 ahead.
  // Tile 2 is out of range as before.
  EXPECT_EQ(turned.drawn, 2);
  // The first call hid this tile, so each pass must also show tiles again and not just hide them.
  EXPECT_EQ(first.mChildren[1]->mHideState, TJointModelNode::kShown);
}

// ---- The probe ----------------------------------------------------------------------------------

std::string probeText(const char* text, MapProbe& map, bool* ok) {
  // open_memstream fills in the buffer and its size, and both can be relied on only once the
  // stream has been flushed or closed.
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  *ok = port::isle::probe(text, map.grid(), out);
  // Closing comes before the string is built, since it writes out what is still pending and
  // settles the buffer's address and size.
  std::fclose(out);
  std::string s(buffer, size);
  // The buffer comes from malloc and is the caller's to free once the stream is closed; the string
  // above has its own copy.
  std::free(buffer);
  return s;
}

// Two floors lie one over the other, type 7 at height 50 and type 9 at height 150, and the probe
// is asked about a point over both, then about points off the grid, then with text it cannot read.
TEST(IsleProbe, ListsTheCellAndItsGroundHeights) {
  MapProbe map(4, 4);
  ColFile floors;
  col_add_floor(floors, 7, 0, -500, 500, 0, 50.0f);
  col_add_floor(floors, 9, 0, -500, 500, 0, 150.0f);
  ASSERT_TRUE(map.addFixed(kvr::fixtures::col_file(floors), "floors.col"));
  bool ok = false;
  // Cells are 1024 wide (4096 / 4), so x gives (100 + 2048) / 1024 = 2.09, column 2, and z gives
  // (-200 + 2048) / 1024 = 1.80, row 1.
  const std::string out = probeText("100,-200", map, &ok);
  ASSERT_TRUE(ok);
  // A 4 x 4 grid spans -2048..2048: x 100 is column 2, z -200 row 1.
  EXPECT_EQ(out.rfind("[isle] probe 100.0 -200.0: cell 2 1 of 4 x 4\n", 0), 0u) << out;
  size_t statics = 0;
  // Each search starts one character past the last hit, so every listed line is counted once and
  // the loop ends when no more are found.
  for (size_t at = out.find("static ground"); at != std::string::npos; at = out.find("static ground", at + 1)) ++statics;
  // Four entries for two floors: two triangles of each reach into this cell.
  EXPECT_EQ(statics, 4u) << out;
  EXPECT_NE(out.find("static ground 0: type 0x"), std::string::npos) << out;
  EXPECT_NE(out.find("type 0x7 flags 0 minY 50.00 maxY 50.00"), std::string::npos) << out;
  // The plane is n . p + d = 0, so a level floor at height 150 with its normal straight up has d =
  // -150.
  EXPECT_NE(out.find("n (0.000 1.000 0.000) d -150.00\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("moving ground"), std::string::npos) << out;
  // The answer is the highest floor at or below the height asked from. From 60 and from 100 the
  // floor at 150 is overhead and does not count, which leaves 50; from 200 it is the nearest one
  // below.
  EXPECT_NE(out.find("[isle]   checkGround(y 60) = 50.00 type 0x7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[isle]   checkGround(y 100) = 50.00 type 0x7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[isle]   checkGround(y 200) = 150.00 type 0x9\n"), std::string::npos) << out;

  // (5000 + 2048) / 1024 = 6.88 gives column 6, past the last column, 3. The number is still
  // printed and the probe still succeeds, but there is no list, and the ground check gives the
  // height that means no ground.
  const std::string outside = probeText("5000,0", map, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(outside.rfind("[isle] probe 5000.0 0.0: cell 6 2 of 4 x 4\n", 0), 0u) << outside;
  EXPECT_EQ(outside.find("ground 0"), std::string::npos) << "no cell to list";
  EXPECT_NE(outside.find("checkGround(y 60) = -32767.00"), std::string::npos) << outside;

  // Coordinates no cell number can hold are outside the grid too.
  const struct {
    const char* text;
    const char* head;
  } far[] = {{"1e30,0", "[isle] probe 1000000015047466219876688855040.0 0.0: cell -1 2 of 4 x 4\n"},
             {"0,-1e30", "[isle] probe 0.0 -1000000015047466219876688855040.0: cell 2 -1 of 4 x 4\n"},
             {"nan,inf", "[isle] probe nan inf: cell -1 -1 of 4 x 4\n"}};
  // A float this large, or nan, cannot be converted to an int with a defined result, so the cell
  // is reported as -1. Only the bad coordinate is affected: "1e30,0" still gives row 2.
  for (const auto& c : far) {
    // The long number in the expected line is the exact value of the float nearest to 1e30, as
    // printed in full.
    const std::string out = probeText(c.text, map, &ok);
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(out.rfind(c.head, 0), 0u) << out;
    EXPECT_EQ(out.find("ground 0"), std::string::npos) << out;
    EXPECT_NE(out.find("checkGround(y 60) = -32767.00"), std::string::npos) << out;
  }

  // Nothing at all, one number without a second, a first part that is no number, and a wrong
  // separator: each is refused with no output.
  for (const char* bad : {"", "12", "x,3", "1;2"}) {
    EXPECT_EQ(probeText(bad, map, &ok), "") << bad;
    EXPECT_FALSE(ok) << bad;
  }
}

// ---- Requests and leaving ----------------------------------------------------------------------

// An in-stage director for one scope. Its pass lists belong to the stage's heap in the game; here
// they are freed with it.
struct StageDirector : TRuvDirector {
  ~StageDirector() override {
    // The list holds the addresses of the members, so each can be set to null as well as deleted.
    // The base destructor runs after this body and must not find pointers to freed lists.
    for (PerformList** list : {&m2DList, &mDisplayList, &mGraffitoCheckList, &mGraffitoList, &mFrameSetupList}) {
      delete *list;
      *list = nullptr;
    }
  }
};

// Each case sets up the mode, the director and the current stage, runs one update, and checks the
// request, the mode, the next stage and the log. Requests are 1 for loading the island and 2 for
// leaving it; the island is area 2, scenario 0.
TEST_F(IsleMode, RequestsGoToTheIslandOrBackAndLeavingByOtherMeansSwitchesOff) {
  const std::string archive = writeArchive({1, 2, 3});
  struct Case {
    const char* what;
    std::uint8_t area, scenario;
    bool modeOn;          // before the frame
    bool visitedIsland;   // a frame on the island before this one
    std::uint16_t busy;   // director flags set before the frame
    std::int32_t request;
    const char* path;     // KVR_PORT_ISLE
    bool modeAfter;
    std::uint8_t nextArea;  // 99: untouched
    bool changeFlag;
    const char* log;      // "" for none
  };
  // The cases keep bare pointers into these strings, so the strings are made before the table and
  // must stay unchanged until the loop is done.
  const std::string loading = "[isle] loading the island: " + archive + "\n";
  const std::string missing = mDir + "/none.arc";
  // The last three cases go together. Standing in area 2, scenario 1 switches the mode off by
  // itself, but only when an earlier update saw the island and no stage change is under way.
  const Case cases[] = {
      {"load from a stage", 1, 3, false, false, 0, 1, archive.c_str(), true, 2, true, loading.c_str()},
      {"load from the title", 15, 0, false, false, 0, 1, archive.c_str(), true, 2, true, loading.c_str()},
      {"leave the island", 2, 0, true, true, 0, 2, archive.c_str(), false, 15, true, "[isle] left the island\n"},
      {"a busy director drops the request", 1, 3, false, false, 0x20, 1, archive.c_str(), false, 99, false, ""},
      {"no archive: dropped without a word", 1, 3, false, false, 0, 1, missing.c_str(), false, 99, false, ""},
      {"area 2 scenario 1 after the island", 2, 1, true, true, 0, 0, archive.c_str(), false, 99, false,
       "[isle] left the island: island mode off\n"},
      {"the same while the stage changes", 2, 1, true, true, 0x2, 0, archive.c_str(), true, 99, true, ""},
      {"area 2 scenario 1 never having been on the island", 2, 1, true, false, 0, 0, archive.c_str(), true, 99, false,
       ""},
  };
  // The application object is shared by the whole test program, so the values overwritten with 99
  // below are put back after the loop.
  const std::uint8_t savedNext = gApplication.mNextArea, savedNextScenario = gApplication.mNextScenario;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvScope env("KVR_PORT_ISLE", c.path);
    // Clears the mode and the memory of having been on the island. The last case needs this, as
    // the one before it did visit the island.
    port::isle::reset_for_test();
    // The director is not passed to update(), yet a request is lost without one, so it has to
    // exist before the frame runs.
    StageDirector director;
    if (c.modeOn) port::isle::enable_if_present();
    ASSERT_EQ(port::isle::is_enabled(), c.modeOn);
    // This extra frame lets update() see the island itself before the stage is changed to the one
    // under test.
    if (c.visitedIsland) {
      gApplication.mCurArea = 2;
      gApplication.mCurScenario = 0;
      port::isle::update();
    }
    gApplication.mCurArea = c.area;
    gApplication.mCurScenario = c.scenario;
    gApplication.mNextArea = 99;
    gApplication.mNextScenario = 99;
    // Set to something other than 0, so that the 0 expected after a stage request shows it was
    // written.
    gApplication.mNextAux = 7;
    // Set after the extra frame on the island, so the flags bear on the measured update alone.
    director.mStageFlags = c.busy;
    if (c.request != 0) port::isle::request(c.request);
    ::testing::internal::CaptureStderr();
    port::isle::update();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(port::isle::peek_request(), 0) << "taken, acted on or not";
    EXPECT_EQ(port::isle::is_enabled(), c.modeAfter);
    EXPECT_EQ(gApplication.mNextArea, c.nextArea);
    if (c.nextArea != 99) {
      EXPECT_EQ(gApplication.mNextScenario, 0);
      EXPECT_EQ(gApplication.mNextAux, 0);
    }
    EXPECT_EQ((director.mStageFlags & TRuvDirector::kStageChange) != 0, c.changeFlag);
    // Anything logged ahead of the first "[isle]" is ignored, but from there to the end the text
    // must match in full, so a second line would fail the case.
    const std::size_t at = err.find("[isle]");
    EXPECT_EQ(at == std::string::npos ? "" : err.substr(at), c.log);
  }
  gApplication.mNextArea = savedNext;
  gApplication.mNextScenario = savedNextScenario;
}

// ---- Keys ---------------------------------------------------------------------------------------

TEST(IsleKeys, NozzleChoiceByDpadThenTheHighestKey) {
  const struct {
    // On the D-pad the order is left (0x1), up (0x8), right (0x2), down (0x4), and the first one
    // held wins: 0xa is up and right and gives 1. Among the keys the highest wins: 0x6 gives 2. A
    // D-pad bit beats any key, so 0x6 with key 1 still gives 2.
    std::uint32_t dpad, keys;
    std::int32_t choice;
  } cases[] = {
      {0x1, 0, 0},      {0x8, 0, 1},   {0x2, 0, 2},   {0x4, 0, 3},   {0, 0x1, 0},  {0, 0x2, 1},
      {0, 0x4, 2},      {0, 0x8, 3},   {0, 0, -1},    {0x1, 0x8, 0},  // D-pad left and key 4: hover
      {0, 0x6, 2},                                                    // keys 2 and 3: turbo
      {0xf, 0, 0},      {0xa, 0, 1},   {0x6, 0x1, 2}, {0x10, 0, -1},  // bits above the D-pad: nothing
  };
  for (const auto& c : cases) EXPECT_EQ(port::isle::nozzle_choice(c.dpad, c.keys), c.choice) << c.dpad << " " << c.keys;
  const struct {
    // The kind is the number the water gun holds and differs from the choice's place in the table:
    // choice 0 is kind 4, choice 3 is kind 0.
    std::int32_t kind;
    const char* message;
  } choices[] = {{4, "Hover nozzle"}, {1, "Rocket nozzle"}, {5, "Turbo nozzle"}, {0, "Squirt nozzle"}};
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(port::isle::nozzle_choice_at(i).kind, choices[i].kind);
    EXPECT_STREQ(port::isle::nozzle_choice_at(i).message, choices[i].message);
  }
}

// The keys held in the current frame, for the island's key query.
std::vector<int> gHeldKeys;
// Takes the place of the real key query, so a test decides by the list which scancodes are down.
// Scancodes 30 to 34 are the number keys 1 to 5.
bool heldKey(int scancode) {
  for (int k : gHeldKeys) if (k == scancode) return true;
  return false;
}

// Swaps in the key query above and clears the shown message around each test. TearDown undoes this
// in reverse order, with the base fixture's part last.
class IsleKeySteps : public IsleMode {
protected:
  void SetUp() override {
    IsleMode::SetUp();
    mSavedKeys = port::isle::gKeyDown;
    port::isle::gKeyDown = &heldKey;
    port::qol::reset();
  }
  void TearDown() override {
    port::isle::gKeyDown = mSavedKeys;
    gHeldKeys.clear();
    port::qol::reset();
    IsleMode::TearDown();
  }
  // The message shown at the current game frame, with null turned into an empty string so that it
  // can be compared directly.
  static std::string message() {
    const char* m = port::qol::message_at(port::automation::game().frame());
    return m != nullptr ? m : "";
  }
  bool (*mSavedKeys)(int) = nullptr;
};

// The frames run in order and lean on each other, because a choice is made on a new press and not
// on a held key. In the third frame key 3 is still down and is the higher key, yet the newly
// pressed key 2 wins and gives the rocket.
TEST_F(IsleKeySteps, NozzleAndPositionKeysPickOncePerPress) {
  TRuvio player;
  TPlayerPad pad(0);
  player.mPad = &pad;
  // The message rounds to whole numbers: 1234.4 becomes 1234, -56.6 becomes -57 and 7.5 becomes 8.
  player.mPosition = {1234.4f, -56.6f, 7.5f};
  struct Frame {
    const char* what;
    std::uint32_t dpad;
    std::vector<int> keys;
    std::int32_t nozzle;  // the water gun's nozzle kind after the frame
    const char* message;  // "" when nothing new is shown
  };
  const Frame frames[] = {
      {"key 3: turbo", 0, {32}, 5, "Turbo nozzle"},
      {"key 3 held: no new choice", 0, {32}, 5, ""},
      {"keys 2 and 3, 3 still held: rocket", 0, {31, 32}, 1, "Rocket nozzle"},
      {"D-pad left with key 4: hover", 0x1, {33}, 4, "Hover nozzle"},
      {"both held", 0x1, {33}, 4, ""},
      {"D-pad down added: squirt", 0x5, {33}, 0, "Squirt nozzle"},
      {"all let go", 0, {}, 0, ""},
      {"key 5: the position", 0, {34}, 0, "Ruvio at 1234, -57, 8"},
      {"key 5 held: once", 0, {34}, 0, ""},
      {"buttons above the D-pad choose nothing", 0x100, {}, 0, ""},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    // Clears the message of the frame before, so one found afterwards was shown by this frame.
    port::qol::reset();
    // Just the buttons held now are set; which of them are newly pressed is worked out by
    // keys_step from the frame before.
    pad.mButtons.held = f.dpad;
    gHeldKeys = f.keys;
    ::testing::internal::CaptureStderr();
    port::isle::keys_step(&player);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(player.mWaterGun.mNozzle, f.nozzle);
    EXPECT_EQ(message(), f.message);
    const bool position = std::string(f.message).rfind("Ruvio at ", 0) == 0;
    const std::size_t line = err.find("[isle] ");
    // The position is also written to the log, while a nozzle choice must leave no "[isle]" line
    // there.
    EXPECT_EQ(line == std::string::npos ? "" : err.substr(line), position ? "[isle] " + std::string(f.message) + "\n" : "");
  }
  // Without a pad the nozzle keys do nothing; the position key still answers.
  player.mPad = nullptr;
  // Key 1 would pick the hover nozzle, kind 4, so a kind still at 0 shows that it was ignored. Key
  // 5 was up in the last frame of the table, so this counts as a new press.
  gHeldKeys = {30, 34};
  ::testing::internal::CaptureStderr();
  port::isle::keys_step(&player);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(player.mWaterGun.mNozzle, 0);
  EXPECT_EQ(message(), "Ruvio at 1234, -57, 8");
  // Without a player nothing is shown.
  port::qol::reset();
  // A frame with nothing held parts the two uses of key 5, so the silence below is tested with a
  // new press and not with a key still held.
  gHeldKeys = {};
  port::isle::keys_step(nullptr);
  gHeldKeys = {34};
  port::isle::keys_step(nullptr);
  EXPECT_EQ(message(), "");
}

// ---- Sea waves ----------------------------------------------------------------------------------

class FakeWaves : public port::isle::IsleWaves {
public:
  bool hasWaveTexture() const override { return mTexture; }
  port::isle::WaveAmplitudes& amplitudes() override { return mAmplitudes; }
  void updateAmplitudes() override { ++mUpdates; }
  bool mTexture = true;
  // Six different values, so an amplitude that was left alone, or put in the wrong place, is easy
  // to tell.
  port::isle::WaveAmplitudes mAmplitudes = {{1, 2}, {3, 4}, {5, 6}};
  int mUpdates = 0;
};

void expectAmplitudes(const port::isle::WaveAmplitudes& a, std::vector<float> expected) {
  // The order of the expected values: in the water, away from it, and the current pair. The list
  // passed in must hold six.
  const float got[6] = {a.inWater[0], a.inWater[1], a.away[0], a.away[1], a.current[0], a.current[1]};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
}

TEST_F(IsleMode, WaveAmplitudesSetOncePerWaveObjectAndUpdatedEveryFrame) {
  FakeWaves first, second, bare;
  bare.mTexture = false;
  // The first step also starts the current pair at the in-water values, 40 and 30, and then runs
  // the wave's own update once.
  port::isle::waves_step(&first, true);
  expectAmplitudes(first.mAmplitudes, {40, 30, 5, 0, 40, 30});
  EXPECT_EQ(first.mUpdates, 1);
  first.mAmplitudes.current[0] = 12;  // the wave's own update moved it
  port::isle::waves_step(&first, true);
  EXPECT_FLOAT_EQ(first.mAmplitudes.current[0], 12) << "set only the first time it is seen";
  EXPECT_EQ(first.mUpdates, 2);
  port::isle::waves_step(&second, false);
  expectAmplitudes(second.mAmplitudes, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(second.mUpdates, 0) << "no player";
  port::isle::waves_step(&bare, true);
  expectAmplitudes(bare.mAmplitudes, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(bare.mUpdates, 0) << "no wave texture: the waves are off";
  // The earlier step without a player must not have marked this object as seen, or its amplitudes
  // would still be 1 to 6 here.
  port::isle::waves_step(&second, true);
  expectAmplitudes(second.mAmplitudes, {40, 30, 5, 0, 40, 30});
  // A null wave object is accepted; there is nothing to check beyond the call returning.
  port::isle::waves_step(nullptr, true);
}

// ---- Menu ---------------------------------------------------------------------------------------

// The island's section drawn once in a fresh headless GUI context; its text, and whether its
// widgets were disabled.
std::string drawSection(bool* disabled = nullptr) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1280, 720);
  io.DeltaTime = 1.0f / 60.0f;
  // Without a settings file the window's layout is neither read from disk nor written to it, so
  // one run cannot affect another.
  io.IniFilename = nullptr;
  // Says that the renderer handles font textures itself. NewFrame then does not ask for a font
  // atlas built beforehand, which no renderer is here to do.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  io.Fonts->AddFontDefault();
  ImGui::NewFrame();
  ImGui::Begin("Settings");
  // From here ImGui also writes the text of the widgets it draws into a buffer, which is how the
  // section can be read without a screen.
  ImGui::LogToBuffer();
  port::isle::menu_section();
  // The item data is that of the last widget drawn, so it must be read before anything else is
  // added; that one widget stands for the section.
  if (disabled != nullptr) *disabled = (ImGui::GetCurrentContext()->LastItemData.ItemFlags & ImGuiItemFlags_Disabled) != 0;
  // Copied before LogFinish, which empties the buffer, and before the context that owns it is
  // destroyed.
  const std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
  ImGui::LogFinish();
  ImGui::End();
  ImGui::Render();
  ImGui::DestroyContext();
  return text;
}

// The lobby query is a plain function pointer and cannot carry state, so its answer is kept in a
// global.
bool gLobby = false;
bool inLobby() { return gLobby; }

TEST_F(IsleMode, MenuPageByTheArchiveTheModeAndTheLobby) {
  bool (*const savedLobby)() = port::isle::gInLobby;
  port::isle::gInLobby = &inLobby;
  gLobby = false;
  const std::string missing = mDir + "/none.arc";
  {
    EnvScope env("KVR_PORT_ISLE", missing.c_str());
    const std::string text = drawSection();
    EXPECT_NE(text.find("Island test"), std::string::npos) << text;
    EXPECT_NE(text.find("The seamless island (level_export/tools/isle_build -> isle\\isle.arc)."), std::string::npos);
    EXPECT_NE(text.find("Not built yet: " + missing + " is missing."), std::string::npos) << text;
    EXPECT_EQ(text.find("Load the island"), std::string::npos) << "no button";
  }
  // The three-byte file is enough for the page to offer the island, as the page does not check
  // that it can be mounted.
  EnvScope env("KVR_PORT_ISLE", writeArchive({1, 2, 3}).c_str());
  struct Case {
    const char* what;
    bool modeOn, lobby;
    std::uint8_t area, scenario;
    // Each case names one text that must be on the page and one that must not. The tile counts
    // appear in area 2 at scenario 0 but not at scenario 1, and they read 0 of 0 because nothing
    // is culled in this test.
    const char* present;
    const char* absent;
  } cases[] = {
      {"off", false, false, 1, 0, "Loads the island as its own map (a debug test for now).", "Leave the island"},
      {"on, elsewhere", true, false, 1, 0, "Island mode is on until you leave the island.", "Tiles drawn"},
      {"on, on the island", true, false, 2, 0, "Tiles drawn: 0 of 0 (draw distance 90000)", "Load the island"},
      {"on, area 2 scenario 1", true, false, 2, 1, "Leave the island (to the file select)", "Tiles drawn"},
      {"in a lobby", false, true, 1, 0, "Load the island", "Not built yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port::isle::reset_for_test();
    if (c.modeOn) port::isle::enable_if_present();
    gLobby = c.lobby;
    gApplication.mCurArea = c.area;
    gApplication.mCurScenario = c.scenario;
    bool disabled = false;
    const std::string text = drawSection(&disabled);
    EXPECT_NE(text.find(c.present), std::string::npos) << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    EXPECT_NE(text.find("In the island: 1 / D-pad left Hover, 2 / up Rocket, 3 / right Turbo, 4 / down Squirt."),
              std::string::npos);
    // In a lobby the load button is still drawn, but greyed out.
    EXPECT_EQ(disabled, c.lobby);
  }
  // The load button asks for the island unless in a lobby; the update takes the request once, and
  // drops it without an in-stage director.
  port::isle::reset_for_test();
  gLobby = true;
  // Calls the button's action directly, so the lobby must be refused by the action itself and not
  // just by the disabled widget.
  port::isle::press_load();
  EXPECT_EQ(port::isle::peek_request(), 0) << "in a lobby";
  gLobby = false;
  port::isle::press_load();
  EXPECT_EQ(port::isle::peek_request(), 1);
  port::isle::update();
  EXPECT_EQ(port::isle::peek_request(), 0);
  EXPECT_FALSE(port::isle::is_enabled()) << "no director: the request is lost";
  port::isle::gInLobby = savedLobby;
}

}  // namespace
