// The test stage select's director over a synthetic "title" archive, with its real loader thread
// and a scripted pad: the wait for the loader, the two lists and their texts, the rows chosen
// turned into the next stage or movie, the game flags set on the way, the cancel back to the
// stage list, the wait for the fader, and the refusal of broken archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Screen/MenuPlane.h"
#include "Screen/ScrnFader.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/MovieNames.h"
#include "System/PlayerPad.h"
#include "System/TitleDirector.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os_thread.h"
#include "port/build_info.h"
#include "tests/port/disc/disc_test_util.h"
#include "tools/fixtures/disc/disc_fixtures.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/title_archive.h"

#ifndef KVR_TEST_SHINES
#error "KVR_TEST_SHINES: the shines the build's behaviour marks collected"
#endif

namespace {

namespace title = kvr::fixtures::title;

// Pad action edges in menu mode.
constexpr std::uint32_t kDecide = 0x20;  // A
constexpr std::uint32_t kCancel = 0x40;  // B
constexpr std::uint32_t kDown = 0x04;
constexpr std::uint32_t kNextColumn = 0x10;

// Takes its bytes by value, so shortening them leaves the caller's archive whole for the variants
// built after it.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Prepares once, before the first test runs, what the visits share: the root heap, a disc image
// holding one good archive and its damaged variants, the flag store and the loader thread's stack.
// Flags set by one test therefore last into the next, and a test that depends on them resets the
// store itself.
class TitleDiscEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    // The disc of the build under test.
    const char* id = port::build_region() == port::Region::Japan ? "RQVJ5X" : "RQVE5X";
    fixtures::disc::DiscLayout layout = fixtures::disc::sample_disc_layout(id, 0x400000);
    const std::vector<std::uint8_t> whole = title::title_archive();
    // Passing `whole` copies it into the by-value parameter, and only that copy is moved into the
    // layout, so the later cuts still start from the full archive.
    auto add = [&](const char* path, std::vector<std::uint8_t> bytes) { layout.files.push_back({path, std::move(bytes)}); };
    add("data/title.arc", whole);
    add("data/title_nonames.arc", title::title_archive({.stageNames = false}));
    add("data/title_cut.arc", cut(whole, 40));
    add("data/title_half.arc", cut(whole, whole.size() / 2));
    add("data/title_noblo.arc", title::title_archive({.layout = false}));
    add("data/title_brokenblo.arc", title::title_archive({.layoutBytes = 60}));
    add("data/title_nostat.arc", title::title_archive({.omit = {"stat"}}));
    add("data/title_textstat.arc", title::title_archive({.statTextBox = true}));
    add("data/title_nostag.arc", title::title_archive({.omit = {"stag"}}));
    add("data/title_nolisc.arc", title::title_archive({.omit = {"lisC"}}));
    // The variable has to name the image before DVDPrepareEntryTable is called below. The last
    // argument, 1, replaces a value already in the environment.
    setenv("KVR_PORT_DISC",
           disc_test::scratch_file("title_director.iso", fixtures::disc::make_plain_disc(layout).bytes).c_str(), 1);
    DVDPrepareEntryTable();
    if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
    // Static, because the loader threads of later tests run on this memory long after SetUp has
    // returned. The 32 spare bytes pay for rounding the start up to a multiple of 32: an address
    // that leaves 16 skips 16 bytes, while an aligned one gives (32 - 0) % 32 = 0 and skips none.
    static std::vector<std::uint8_t> stack(0x10000 + 32);
    gApplication.mLoaderStack = stack.data() + (32 - reinterpret_cast<std::uintptr_t>(stack.data()) % 32) % 32;
  }
};
// Initialising this constant registers the environment before main starts the tests. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TitleDiscEnvironment);

// One visit of the screen: the director set up over a display and pad 1, frames run as the
// application runs them (the director's frame, then the root fader's update).
struct Visit {
  // The director is declared last and so is created after the fader, pad and display whose
  // addresses it is given. The fader is put into gApplication before setup, so the director can
  // find it from its first call on.
  explicit Visit(const char* path = TTitleDirector::kArchivePath) : director(new TTitleDirector(path)) {
    gApplication.mFader = &fader;
    director->setup(&display, &pad);
  }
  // Runs before the members are destroyed, so the director still has a live pad, display and fader
  // while it shuts down. A test that has already deleted the director sets the pointer to null,
  // which makes this delete do nothing.
  ~Visit() {
    delete director;
    gApplication.mFader = nullptr;
  }
  // Edges last for a single director frame and are cleared before returning, so one call is one
  // key press. The fader is updated after the director, so a fade requested in this frame has
  // already started when the caller looks at the fader's state.
  std::int32_t frame(std::uint32_t edges = 0) {
    pad.mActionsStarted = edges;
    const std::int32_t result = director->runFrame();
    pad.mActionsStarted = 0;
    fader.update();
    return result;
  }
  // The first frame after the loader has ended.
  std::int32_t loaded() {
    // Blocks this thread until the loader has finished, which makes the following frame the first
    // that can build the screen, without depending on timing.
    OSWaitForThread(&gApplication.mLoaderThread, nullptr);
    return frame();
  }
  // Moves the highlight of the list that takes the pad to `row`: to its column first (the second
  // starts at 10), then down.
  void select(TMenuPlane* list, int row) {
    // An ASSERT in this void helper returns from the helper alone, so the caller's later checks
    // still run. Example, from row 0 to row 12 of 20: the column key goes to row 10, then (12 - 10
    // + 20) % 20 = 2 presses of down.
    if ((list->mCurrent >= 10) != (row >= 10)) {
      ASSERT_EQ(frame(kNextColumn), 1);
    }
    // Reads mCurrent again after the column change. Adding the item count keeps the value from
    // going negative when the target lies above: from row 5 to row 2 of 19 takes (2 - 5 + 19) % 19
    // = 16 presses, going round the end.
    const int downs = (row - list->mCurrent + list->mItemCount) % list->mItemCount;
    for (int i = 0; i < downs; ++i) ASSERT_EQ(frame(kDown), 1);
    ASSERT_EQ(list->mCurrent, row);
  }
  void selectStage(int row) { select(director->mStageList, row); }
  void selectScenario(int row) { select(director->mScenarioList, row); }
  Z2DPaneNode* pane(const char* id) { return director->mScreen->search(fourcc(id)); }
  // Checks the pane's kind before the cast, so a missing pane and a pane of another kind both give
  // null.
  Z2DTextBoxPane* box(const char* id) {
    Z2DPaneNode* p = pane(id);
    return p != nullptr && p->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(p) : nullptr;
  }
  std::string text(const char* id) {
    Z2DTextBoxPane* b = box(id);
    return b != nullptr && b->text() != nullptr ? b->text() : "<none>";
  }
  // Packs four characters with the first in the highest byte: "stag" becomes 0x73746167. The id
  // must have at least four characters, and the cast to unsigned char keeps a byte above 0x7F from
  // spreading its sign over the bytes before it.
  static std::uint32_t fourcc(const char* id) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(id[i]);
    return v;
  }

  // Members are initialised in the order they are declared, so the buffer must stay above the
  // display, which takes its address.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64);
  ZSGRenderMode initial{};
  TFrameDisplay display{2, buffer.data(), buffer.data(), initial};
  TPlayerPad pad{0};
  ScrnFader fader{0x000000FF, 60.0f, "<ScrnFader>"};
  // Owned by the visit. A test may delete it early to look at what is left behind, and must then
  // set it to null.
  TTitleDirector* director;
};

// A set kZSGPassControl bit in the mask keeps a pane from running, so an active list has it clear.
// The column step is 10 in both states, matching the second column's start at row 10.
bool listActive(const TMenuPlane* list) {
  return list->mPane->mVisible == 1 && (list->mPassMask & kZSGPassControl) == 0 && list->mColumnStep == 10;
}
bool listInactive(const TMenuPlane* list) {
  return list->mPane->mVisible == 0 && (list->mPassMask & kZSGPassControl) != 0 && list->mColumnStep == 10 &&
         list->mState == 0;
}

// Rows 0 to 8 give st_1 to st_9 and rows 9 to 19 give st_a to st_k. Each row has its own static
// buffer, so an id stays valid while others are made; the row must lie in 0 to 19.
const char* scenarioRowId(int row) {
  static char ids[20][5];
  std::snprintf(ids[row], 5, "st_%c", row < 9 ? '1' + row : 'a' + row - 9);
  return ids[row];
}

TEST(TitleDirector, WaitsForItsLoaderThenShowsTheStageListAndFadesIn) {
  // Clears flags left by earlier tests, so that finding 0x30007 set further down can only come
  // from this visit.
  TFlagStore::instance()->resetAll();
  Visit v;
  EXPECT_EQ(v.pad.mMode, TPlayerPad::kModeMenu);
  // The loader's priority (17) is below this thread's: it has not run before this thread waits.
  EXPECT_EQ(v.frame(), 0);
  EXPECT_EQ(v.frame(), 0);
  EXPECT_EQ(v.fader.mState, ScrnFader::kClosed) << "no fade before the screen is built";
  ASSERT_EQ(v.loaded(), 1);
  EXPECT_EQ(v.fader.mState, ScrnFader::kOpening);
  EXPECT_TRUE(TFlagStore::instance()->getBit(0x30007)) << "the scene wave's flag";
  EXPECT_NE(ZCOFileLoader::volumeByName("title"), nullptr);

  TTitleDirector& d = *v.director;
  EXPECT_EQ(d.mPhase, TTitleDirector::kPhaseStages);
  EXPECT_EQ(v.pane("lisA")->mVisible, 0);
  EXPECT_EQ(v.pane("stat")->mVisible, 0);
  EXPECT_NE(d.mFlash->mPassMask & kZSGPassControl, 0) << "the flashing pane does not run";
  EXPECT_EQ(v.pane("stag")->mVisible, 0);
  EXPECT_TRUE(listActive(d.mStageList));
  EXPECT_TRUE(listInactive(d.mScenarioList));
  EXPECT_EQ(d.mStageList->mItemCount, 19);
  EXPECT_EQ(d.mScenarioList->mItemCount, 20);

  // Stage rows from the message file; a message without text and rows past the file's end fall
  // back, the two last to the movie rows.
  struct Row {
    const char* id;
    std::string text;
  };
  // Pane ids count from 1 and the numbers in the texts from 0, so tx04 shows "03".
  const Row rows[] = {
      {"tx01", "00 " + title::stage_name(0)}, {"tx03", "02 " + title::stage_name(2)},
      {"tx04", "03 No Data            "},      {"tx17", "16 No Data            "},
      {"tx16", "15 " + title::stage_name(15)}, {"tx18", "show movie 1"},
      {"tx19", "show movie 2"},
  };
  for (const Row& r : rows) EXPECT_EQ(v.text(r.id), r.text) << r.id;
  for (int r = 0; r < 20; ++r) EXPECT_EQ(v.text(scenarioRowId(r)), std::string(21, ' ')) << scenarioRowId(r);

  // The 2D view: a display copy, and the projection over (0, 16)-(600, 464).
  auto* copy = dynamic_cast<TDisplayCoupler*>(d.search(TNameRef::hashName("<DStageDisp>"), "<DStageDisp>"));
  ASSERT_NE(copy, nullptr);
  // Makes sure there is a first child before the next line dereferences the iterator to it.
  ASSERT_NE(copy->screen()->mChildren.begin(), copy->screen()->mChildren.end());
  auto* viewport = dynamic_cast<TViewportCoupler*>(static_cast<TNameRef*>(copy->screen()->mChildren.begin()->mValue));
  ASSERT_NE(viewport, nullptr);
  EXPECT_STREQ(viewport->mName, "Screen 2D");
  auto* ortho = dynamic_cast<TOrthoProj*>(viewport->camera());
  ASSERT_NE(ortho, nullptr);
  EXPECT_EQ(ortho->mLeft, 0.0f);
  EXPECT_EQ(ortho->mTop, 16.0f);
  EXPECT_EQ(ortho->mRight, 600.0f);
  EXPECT_EQ(ortho->mBottom, 464.0f);

  // The limit of 40 frames turns a fade that never completes into a failed check below instead of
  // an endless loop.
  for (int i = 0; i < 40 && v.fader.mState != ScrnFader::kOpen; ++i) ASSERT_EQ(v.frame(), 1);
  EXPECT_EQ(v.fader.mState, ScrnFader::kOpen);
  delete v.director;
  v.director = nullptr;
  EXPECT_EQ(ZCOFileLoader::volumeByName("title"), nullptr) << "the archive goes with the screen";
  EXPECT_EQ(v.pad.mMode, 0);
}

TEST(TitleDirector, WithoutTheStageNamesTheRowsKeepTheLayoutTexts) {
  Visit v("/data/title_nonames.arc");
  ASSERT_EQ(v.loaded(), 1);
  // Rows 17 and 18 are included because they too keep the layout's text here, rather than turning
  // into the "show movie" rows.
  for (int n : {0, 3, 16, 17, 18}) {
    char id[16];
    std::snprintf(id, sizeof id, "tx%02d", n + 1);
    EXPECT_EQ(v.text(id), title::layout_row_text(n)) << id;
  }
}

TEST(TitleDirector, ChosenRowsLeadToTheNextStageOrMovie) {
  struct Case {
    int stageRow, scenarioRow;
    std::int32_t result;  // 5 a stage, 6 a movie
    std::uint8_t area, scenario;
    std::int32_t movie;  // -1: the movie number stays
  };
  // On stage rows 17 and 18 the scenario row picks the movie: row 17 gives the scenario row itself
  // and row 18 adds 20, so 18 with 19 is movie 39.
  const Case cases[] = {
      {0, 5, 5, 0, 5, -1},     {7, 3, 5, 8, 3, -1},     // rows from 7 on stand for the area one higher
      {2, 8, 5, 55, 0, -1},    {5, 12, 5, 5, 4, -1},    {5, 17, 5, 58, 1, -1},  {6, 15, 5, 6, 7, -1},
      {8, 8, 5, 16, 0, -1},    {10, 14, 5, 4, 0, -1},  // stage row 10 is area 11: its extra stages from area 0
      {12, 14, 5, 13, 14, -1},  // no extra-stage table: the area and scenario stay
      {17, 4, 6, 15, 0, 4},    {17, 0, 6, 15, 0, 0},    {18, 0, 6, 15, 0, 20},  {18, 19, 6, 15, 0, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage row " << c.stageRow << ", scenario row " << c.scenarioRow);
    // None of the start values 77, 99 and 7 is an expected result, so a field the director fails
    // to write shows up, and a movie number that must stay can be seen to have stayed.
    gApplication.mMovieNo = 77;
    gApplication.mNextArea = gApplication.mNextScenario = 99;
    gApplication.mNextAux = 7;
    Visit v;
    ASSERT_EQ(v.loaded(), 1);
    v.selectStage(c.stageRow);
    ASSERT_EQ(v.frame(kDecide), 1);
    ASSERT_EQ(v.director->mPhase, TTitleDirector::kPhaseScenarios);
    v.selectScenario(c.scenarioRow);
    ASSERT_EQ(v.frame(kDecide), 1);
    EXPECT_EQ(v.director->mPhase, TTitleDirector::kPhaseLeaving);
    EXPECT_EQ(v.fader.mState, ScrnFader::kClosing) << "the fade-out started";
    EXPECT_EQ(gApplication.mNextArea, c.area);
    EXPECT_EQ(gApplication.mNextScenario, c.scenario);
    EXPECT_EQ(gApplication.mNextAux, 0);
    EXPECT_EQ(gApplication.mMovieNo, c.movie >= 0 ? static_cast<std::uint32_t>(c.movie) : 77u);

    // The screen leaves in the first frame that finds the fader covering it.
    std::int32_t result = 1;
    int frames = 0;
    for (; frames < 100 && result == 1; ++frames) {
      // Taken before the frame, because frame() updates the fader after the director has run. This
      // is the state the director itself judged by; reading it afterwards could be one step ahead.
      const std::int32_t seen = v.fader.mState;
      result = v.frame();
      EXPECT_EQ(result != 1, seen == ScrnFader::kClosed) << "frame " << frames << ": result " << result;
    }
    EXPECT_GT(frames, 1) << "the fade-out takes frames";
    EXPECT_EQ(result, c.result);
  }
}

TEST(TitleDirector, TheChosenStageShowsItsNameAndItsScenarioRows) {
  struct Case {
    int stageRow;
    int row;
    std::string text;
  };
  const Case cases[] = {
      {8, 8, kvr::fixtures::sjis("カイテイ")},
      {8, 10, std::string(21, ' ')},  // not named for this stage: kept
      {3, 12, "12 EX 2"},
      {17, 4, std::string(getMovieFileName(4)).substr(0, std::string(getMovieFileName(4)).rfind('.')).substr(0, 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage row " << c.stageRow << ", scenario row " << c.row);
    Visit v;
    ASSERT_EQ(v.loaded(), 1);
    v.selectStage(c.stageRow);
    // Copied before the decision, so the title pane is compared with what the list showed at the
    // moment of choosing.
    const std::string name = v.director->mStageList->mItems[c.stageRow]->text();
    ASSERT_EQ(v.frame(kDecide), 1);
    EXPECT_EQ(v.text(scenarioRowId(c.row)), c.text);
    EXPECT_EQ(v.text("stag"), name);
    EXPECT_EQ(v.pane("stag")->mVisible, 1);
    EXPECT_TRUE(listActive(v.director->mScenarioList));
    EXPECT_EQ(v.director->mStageList->mPane->mAlpha, 160);
  }
}

TEST(TitleDirector, DecidingAStageSetsTheGameFlagsUnlessXIsHeld) {
  constexpr std::uint32_t kMarker = 0x10365;  // just before the unlocked range
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "X held" : "X not held");
    TFlagStore& flags = *TFlagStore::instance();
    flags.resetAll();
    // Set after the reset, the marker tells the two cases apart: deciding without X clears the
    // store before filling it, while holding X leaves the store alone.
    flags.setBit(1, kMarker);
    Visit v;
    ASSERT_EQ(v.loaded(), 1);
    v.pad.mButtons.held = held ? std::uint32_t{TPlayerPad::kX} : 0u;
    ASSERT_EQ(v.frame(kDecide), 1);
    v.pad.mButtons.held = 0;
    ASSERT_EQ(v.director->mPhase, TTitleDirector::kPhaseScenarios);
    EXPECT_EQ(flags.getBit(kMarker), held);
    EXPECT_EQ(flags.getValue(TFlagStore::kShineCount), held ? 0 : KVR_TEST_SHINES);
    // Shines are numbered from 0, so with N collected the last one set is N - 1 and N itself must
    // still be missing. At 120 that second check is skipped.
    EXPECT_EQ(flags.hasShine(KVR_TEST_SHINES - 1), !held);
    if (KVR_TEST_SHINES < 120) {
      EXPECT_FALSE(flags.hasShine(KVR_TEST_SHINES));
    }
    // The first and last flag of the unlocked range, both included; 0x103B4 just past it stays
    // clear in both cases.
    EXPECT_EQ(flags.getBit(0x10366), !held);
    EXPECT_EQ(flags.getBit(0x103B3), !held);
    EXPECT_FALSE(flags.getBit(0x103B4));
    if (!held) {
      EXPECT_EQ(std::memcmp(flags.mBackupGroup1, flags.mGroup1, sizeof flags.mGroup1), 0) << "backed up";
    }
  }
}

TEST(TitleDirector, CancellingTheScenarioListGoesBackToTheStageList) {
  Visit v;
  ASSERT_EQ(v.loaded(), 1);
  TTitleDirector& d = *v.director;
  v.selectStage(5);
  ASSERT_EQ(v.frame(kDecide), 1);
  // The stage list is frozen while the scenario list runs.
  ASSERT_EQ(v.frame(kDown), 1);
  EXPECT_EQ(d.mStageList->mCurrent, 5);
  // The same press that left the stage list alone moved this one from row 0 to row 1, so the pad
  // has really changed hands.
  EXPECT_EQ(d.mScenarioList->mCurrent, 1);
  ASSERT_EQ(v.frame(kCancel), 1);
  EXPECT_EQ(d.mPhase, TTitleDirector::kPhaseStages);
  EXPECT_EQ(d.mStageList->mState, 0u);
  EXPECT_EQ(d.mStageList->mPane->mAlpha, 255);
  EXPECT_EQ(v.pane("stag")->mVisible, 0);
  EXPECT_TRUE(listInactive(d.mScenarioList));
  EXPECT_EQ(v.fader.mRequest.kind, ScrnFader::kNone) << "no fade-out";

  // The stage list moves again; another stage and scenario go through.
  v.selectStage(8);
  ASSERT_EQ(v.frame(kDecide), 1);
  v.selectScenario(8);
  ASSERT_EQ(v.frame(kDecide), 1);
  EXPECT_EQ(gApplication.mNextArea, 16);
  EXPECT_EQ(gApplication.mNextScenario, 0);
}

TEST(TitleDirector, ABadArchiveEndsTheScreenWithOneLineNamingTheFile) {
  struct Case {
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
      {"/data/title_none.arc", "/data/title_none.arc could not be read"},
      {"/data/title_cut.arc", "/data/title_cut.arc is not an archive"},
      {"/data/title_half.arc", "/data/title_half.arc is not an archive"},
      {"/data/title_noblo.arc", "/data/title_noblo.arc has no \"title.blo\""},
      {"/data/title_brokenblo.arc", "/data/title_brokenblo.arc: \"title.blo\" is broken"},
      {"/data/title_nostat.arc", "/data/title_nostat.arc: \"title.blo\" has no picture pane 'stat'"},
      {"/data/title_textstat.arc", "/data/title_textstat.arc: \"title.blo\" has no picture pane 'stat'"},
      {"/data/title_nostag.arc", "/data/title_nostag.arc: \"title.blo\" has no text pane 'stag'"},
      {"/data/title_nolisc.arc", "/data/title_nolisc.arc: \"title.blo\" lacks the list pane 'lisC'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Visit v(c.path);
    // Waiting before the capture starts leaves in `out` just what the director's frame prints.
    OSWaitForThread(&gApplication.mLoaderThread, nullptr);
    ::testing::internal::CaptureStdout();
    const std::int32_t result = v.frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, TApplication::kStateOpening);
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      // Searching backwards from position 0 can match only at the very start, so this tests for
      // the prefix.
      EXPECT_EQ(line.rfind("[port] TTitleDirector: ", 0), 0u) << line;
      EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    // Also catches a silent failure: with no output the loop above never runs and checks nothing.
    EXPECT_EQ(count, 1) << out;
    delete v.director;
    v.director = nullptr;
    EXPECT_EQ(ZCOFileLoader::volumeByName("title"), nullptr);
    EXPECT_EQ(v.pad.mMode, 0);
  }
}

TEST(TitleDirector, LeftBeforeItsLoaderRanItWaitsForIt) {
  for (int round = 0; round < 3; ++round) {
    Visit v;
    // No frame has run and nobody has waited for the loader, so the destructor has to do the
    // waiting. Repeating the round shows that the shared thread object and stack can be used again
    // straight away.
    delete v.director;
    v.director = nullptr;
    EXPECT_TRUE(gApplication.loaderHasEnded()) << "round " << round;
    EXPECT_EQ(ZCOFileLoader::volumeByName("title"), nullptr) << "round " << round;
  }
}

}  // namespace
