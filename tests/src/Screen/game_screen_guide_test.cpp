// The guide screen over the synthetic disc's "guide" archive, mounted as its volume: which areas
// can be picked, the map shading by the shine total, the statistics and their digits, the state
// machine from opening to closing with a fader the test drives, and layouts or archives that lack
// what the guide needs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/console/os/os_thread.h"

#include "Screen/Guide.h"
#include "Screen/ScrnFader.h"
#include "System/AreaHelpers.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "Zutil/ZTLTexture.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/guide_archive.h"
#include "tools/fixtures/layout/talk_layouts.h"

namespace {

namespace gd = kvr::fixtures::guide;

constexpr std::uint32_t kOpened = 0x103A5;

struct Environment : ::testing::Environment {
  void SetUp() override {
    OSSchedulerStart();
    ZMathInitSinCosTable(12);
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// An archive image mounted as its volume for the life of the object.
class Mounted {
public:
  explicit Mounted(const std::vector<std::uint8_t>& image) {
    mBuffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    mOk = mArchive.mountImage(mBuffer, static_cast<std::uint32_t>(image.size()), 0);
  }
  ~Mounted() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  bool mOk = false;
  ZCOMemArchive mArchive;

private:
  std::uint8_t* mBuffer = nullptr;
};

// A fresh game with the areas in `opened` opened.
TFlagStore* game(std::initializer_list<int> opened) {
  TFlagStore* flags = TFlagStore::instance();
  flags->resetAll();
  for (int area : opened) flags->setBit(1, kOpened + static_cast<std::uint32_t>(area));
  return flags;
}

struct Screen {
  explicit Screen(std::uint8_t directorArea = 7, const std::vector<std::string>& omit = {})
      : mounted(gd::guide_archive({}, omit)), common(kvr::fixtures::screen_archive("cmn2d")), fader(0x000000FF, 30.0f, "fader"), pad(0) {
    EXPECT_TRUE(mounted.mOk);
    guide.mFader = &fader;
    guide.setPad(&pad);
    built = guide.build(&mounted.mArchive);
    guide.mLoaded = 1;
    guide.reset(directorArea);
  }
  Z2DPaneNode* pane(const char* name) const {
    std::uint32_t id = 0;
    for (const char* c = name; *c != '\0'; ++c) id = id << 8 | static_cast<unsigned char>(*c);
    return guide.mScreen != nullptr ? guide.mScreen->search(id) : nullptr;
  }
  bool shown(const char* name) const {
    const Z2DPaneNode* p = pane(name);
    return p != nullptr && p->mVisible != 0;
  }
  // The digit a picture shows (the fixture's digit images differ in width), -1 for another image.
  int digit(const char* name) const {
    auto* p = static_cast<Z2DPicturePane*>(pane(name));
    if (p == nullptr || p->mTextureCount == 0) return -2;
    for (int d = 0; d < 10; ++d) {
      if (p->mTextures[0]->mWidth == gd::digit_image_width(d)) return d;
    }
    return -1;
  }
  // The pad as the guide reads it in one frame.
  void press(std::uint32_t menu, std::uint32_t buttons = 0, float stickX = 0.0f, float stickY = 0.0f) {
    pad.mActionsStarted = menu;
    pad.mButtons.pressed = buttons;
    pad.mMenuStick[0] = stickX;
    pad.mMenuStick[1] = stickY;
    guide.step();
    pad.mActionsStarted = 0;
    pad.mButtons.pressed = 0;
  }
  // Opened and faded in: browsing with the cursor at the current area's marker.
  void openToBrowsing() {
    fader.setFadeState(ScrnFader::kOpen);
    guide.open();
    press(0);
    fader.setFadeState(ScrnFader::kClosed);
    press(0);
    fader.setFadeState(ScrnFader::kOpen);
    press(0);
  }
  // Places the cursor so that its hit point (x - 2, y + 10) is (x, y).
  void pointAt(std::int32_t x, std::int32_t y) {
    guide.mCursor[0].pane->move(x + 2, y - 10);
  }

  Mounted mounted;
  Mounted common;  // the stage names
  ScrnFader fader;
  TPlayerPad pad;
  Guide guide;
  bool built = false;
};

TEST(GuideShading, AQuarterLessForEveryThirtyShines) {
  const struct {
    std::int32_t shines, alpha;
  } cases[] = {{0, 255}, {29, 255}, {30, 191}, {59, 191}, {60, 127}, {90, 63}, {119, 63}, {120, 0}, {150, 0}};
  for (const auto& c : cases) EXPECT_EQ(guideShadingAlpha(c.shines), c.alpha) << c.shines << " shines";
}

TEST(GuideShading, TheMapShadingFadesToTheTotalsAlpha) {
  for (const auto& [shines, alpha] : {std::pair{29, 255}, {120, 0}}) {
    game({6, 7})->setValue(TFlagStore::kShineCount, shines);
    Screen s;
    EXPECT_EQ(s.guide.mShadeAlpha, alpha) << shines;
    s.openToBrowsing();
    EXPECT_EQ(s.pane("mark")->mAlpha, alpha) << shines;
    // The first browsing frame starts the fade out, the one 270 frames on the fade back.
    for (int f = 0; f < 271; ++f) s.press(0);
    EXPECT_LE(s.pane("mark")->mAlpha, 2) << shines;
    for (int f = 0; f < 268; ++f) s.press(0);
    EXPECT_NEAR(s.pane("mark")->mAlpha, alpha, 2) << shines;
  }
}

TEST(GuideHit, AnUnopenedAreaCannotBePicked) {
  const auto inMarker = [](int area) {
    return std::pair{gd::marker_x(area) + gd::kMarkerSide / 2, gd::marker_y(area) + gd::kMarkerSide / 2};
  };
  // Below a marker, inside its highlight only.
  const auto belowMarker = [](int area) {
    return std::pair{gd::marker_x(area) + 4, gd::marker_y(area) + gd::kMarkerSide + gd::kHighlightDrop / 2};
  };
  const struct {
    const char* name;
    std::initializer_list<int> opened;
    std::pair<int, int> point;
    std::int32_t area;
  } cases[] = {
      {"an opened area's marker", {6, 7}, inMarker(7), 7},
      {"an unopened area's marker", {6}, inMarker(7), -1},
      {"an opened area's highlight", {6, 7}, belowMarker(6), 6},
      {"an unopened area's highlight", {7}, belowMarker(6), -1},
      {"a highlight's edge", {6, 7}, {gd::marker_x(7) - gd::kHighlightPad, gd::marker_y(7) + 5}, -1},
      {"a drawing, never opened", {}, {gd::kDrawingX0 + 10, gd::kDrawingY + 10}, 10},
      {"nothing", {6, 7}, {630, 250}, -1},
  };
  for (const auto& c : cases) {
    game(c.opened);
    Screen s;
    EXPECT_EQ(s.guide.hitTest(c.point.first, c.point.second), c.area) << c.name;
    // The marker and its highlight show only when opened.
    EXPECT_EQ(s.shown("07"), std::find(c.opened.begin(), c.opened.end(), 7) != c.opened.end()) << c.name;
    EXPECT_EQ(s.shown("pn07"), s.shown("07")) << c.name;
  }
  // Browsing over an unopened area shows no area.
  game({6});
  Screen s;
  s.openToBrowsing();
  s.pointAt(inMarker(7).first, inMarker(7).second);
  s.press(Guide::kConfirm);
  EXPECT_EQ(s.guide.mState, Guide::kBrowsing);
  EXPECT_EQ(s.guide.mCurrentArea, -1);
  EXPECT_FALSE(s.shown("s_mn"));
}

TEST(GuideProgress, CountsShinesCoinsAndTotals) {
  TFlagStore* flags = game({2, 6, 7});
  const std::uint8_t group = 7;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7}) {
    if (i < 2) flags->setShine(getScenarioShine(group, i));
  }
  std::int32_t extras[2];
  getGroupExtraShines(group, extras);
  flags->setShine(extras[1]);
  flags->setShine(getGroupHundredCoinShine(group));
  flags->setValue(TFlagStore::kCoinRecordBase + group, 1000);
  flags->setValue(TFlagStore::kCoinRecordBase + 2, 42);
  for (int n = 0; n < 12; ++n) flags->setBlueCoin(group, n);
  flags->setBit(1, 0x10056);
  flags->setBit(1, 0x10058);
  flags->setValue(TFlagStore::kShineCount, 10);
  Screen s;
  const TGuideAreaStats& a = s.guide.mStats[group];
  EXPECT_EQ(a.scenarioShines, 2);
  EXPECT_EQ(a.extraShines, 1);
  EXPECT_EQ(a.coinRecord, 999);
  EXPECT_TRUE(a.hundredCoinShine);
  EXPECT_EQ(a.blueCoins, 12);
  EXPECT_EQ(s.guide.mHubShines, 2);
  // 10 in all: 4 counted in area 7, 2 in the hub, 4 elsewhere.
  EXPECT_EQ(s.guide.mOtherShines, 4);
  EXPECT_EQ(s.digit("1s_1"), 0);
  EXPECT_EQ(s.digit("1s_2"), 4);
  EXPECT_EQ(s.digit("0s_1"), 2);
  EXPECT_FALSE(s.shown("lt_1"));
  EXPECT_EQ(s.digit("lt_2"), 1);
  EXPECT_EQ(s.digit("lt_3"), 0);
  // The overview: area 7's dots, its coin record (1000 shows 999) and area 2's.
  EXPECT_TRUE(s.shown("7ss2"));
  EXPECT_FALSE(s.shown("7ss3"));
  EXPECT_TRUE(s.shown("7sq1"));
  EXPECT_FALSE(s.shown("7sq2"));
  EXPECT_TRUE(s.shown("lqus"));
  for (const char* id : {"7c_1", "7c_2", "7c_3"}) EXPECT_EQ(s.digit(id), 9) << id;
  EXPECT_TRUE(s.shown("7c_s"));
  EXPECT_FALSE(s.shown("2c_1"));
  EXPECT_EQ(s.digit("2c_2"), 4);
  EXPECT_EQ(s.digit("2c_3"), 2);
  EXPECT_TRUE(s.shown("7_mn"));
  EXPECT_FALSE(s.shown("8_mn"));
  // The current area (the director's area 7 is in group 6): its position mark alone.
  EXPECT_EQ(s.guide.mCurrentArea, 6);
  EXPECT_TRUE(s.shown("mi06"));
  EXPECT_FALSE(s.shown("mi07"));
  // Area 7's panel.
  s.guide.showArea(group);
  EXPECT_EQ(s.digit("ss_1"), 2);
  EXPECT_FALSE(s.shown("ss_2"));
  EXPECT_TRUE(s.shown("sq_1"));
  EXPECT_FALSE(s.shown("sq_2"));
  for (const char* id : {"sc_1", "sc_2", "sc_3"}) EXPECT_EQ(s.digit(id), 9) << id;
  EXPECT_TRUE(s.shown("sc_s"));
  EXPECT_EQ(s.digit("sb_1"), 1);
  EXPECT_EQ(s.digit("sb_2"), 2);
  auto* name = static_cast<Z2DTextBoxPane*>(s.pane("s_mn"));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->text(), "STAGE 7");
}

TEST(GuideStates, OpensBrowsesShowsADetailAndCloses) {
  game({6, 7});
  Screen s;
  ASSERT_TRUE(s.built);
  EXPECT_EQ(s.guide.mState, Guide::kClosed);
  s.fader.setFadeState(ScrnFader::kOpen);
  s.guide.open();
  s.press(0);
  // Opening: the cursor at the current area's marker (its left edge + 6, its bottom edge - 1)
  // until the fader has closed.
  EXPECT_EQ(s.guide.mState, Guide::kOpening);
  EXPECT_EQ(s.guide.cursorX(), gd::marker_x(6) + 6);
  EXPECT_EQ(s.guide.cursorY(), gd::marker_y(6) + gd::kMarkerSide - 1);
  EXPECT_EQ(s.pane("cu_b")->mRect.x1, s.guide.cursorX() + 7);
  s.fader.setFadeState(ScrnFader::kClosed);
  s.press(0);
  EXPECT_EQ(s.guide.mState, Guide::kFadingIn);
  EXPECT_EQ(s.fader.mRequest.kind, 5);
  s.fader.setFadeState(ScrnFader::kOpen);
  s.press(0);
  EXPECT_EQ(s.guide.mState, Guide::kBrowsing);
  EXPECT_EQ(s.pane("cu_a")->mAlpha, 255);
  EXPECT_EQ(s.pane("cu_b")->mAlpha, 80);

  // The stick fully right: 3 pixels a frame; the hit point enters area 7's highlight.
  const std::int32_t x0 = s.guide.cursorX();
  s.press(0, 0, 1.0f);
  EXPECT_NE(s.pad.mMode & Guide::kPadOwned, 0);
  EXPECT_EQ(s.guide.cursorX(), x0 + 3);
  EXPECT_EQ(s.guide.mCurrentArea, 6);
  while (s.guide.hitTest(s.guide.cursorX() - 2, s.guide.cursorY() + 10) != 7 && s.guide.cursorX() < 568) {
    s.press(0, 0, 1.0f);
  }
  s.press(0);
  EXPECT_EQ(s.guide.mCurrentArea, 7);
  EXPECT_EQ(s.pane("pn06")->mAlpha, 255);

  // Confirm: the window grows from the marker over 20 frames, the cursor fades out.
  s.press(Guide::kConfirm);
  EXPECT_EQ(s.guide.mState, Guide::kDetailOpening);
  EXPECT_TRUE(s.shown("07_0"));
  EXPECT_EQ(s.pane("07_0")->width(), 0);
  int frames = 0;
  while (s.guide.mState == Guide::kDetailOpening && frames < 100) s.press(0), ++frames;
  EXPECT_EQ(s.guide.mState, Guide::kDetailShown);
  EXPECT_GE(frames, 20);
  const Z2DPaneNode* window = s.pane("07_0");
  EXPECT_EQ(window->mRect.x1, gd::kWindowX);
  EXPECT_EQ(window->mRect.y1, gd::kWindowY);
  EXPECT_EQ(window->width(), gd::kWindowW);
  EXPECT_EQ(window->height(), gd::kWindowH);
  EXPECT_EQ(s.pane("07_1")->mAlpha, 255);
  EXPECT_EQ(s.pane("cu_a")->mAlpha, 0);
  EXPECT_EQ(s.pane("cu_b")->mAlpha, 0);

  // Back closes the window; browsing again once it has shrunk.
  s.press(Guide::kBack);
  EXPECT_EQ(s.guide.mState, Guide::kDetailClosing);
  for (frames = 0; s.guide.mState == Guide::kDetailClosing && frames < 100; ++frames) s.press(0);
  EXPECT_EQ(s.guide.mState, Guide::kBrowsing);
  EXPECT_FALSE(s.shown("07_0"));
  EXPECT_EQ(s.pane("cu_a")->mAlpha, 255);

  // Open again, then the close button from the detail: the fader closes, then opens, and the
  // guide reports itself finished.
  s.press(Guide::kConfirm);
  for (frames = 0; s.guide.mState != Guide::kDetailShown && frames < 100; ++frames) s.press(0);
  s.press(0, Guide::kCloseButton);
  EXPECT_EQ(s.guide.mState, Guide::kClosing);
  s.press(0);
  EXPECT_EQ(s.guide.mState, Guide::kFadingOut);
  EXPECT_EQ(s.fader.mRequest.kind, 6);
  EXPECT_EQ(s.pad.mMode & Guide::kPadOwned, 0);
  EXPECT_EQ(s.guide.mFinished, 0);
  s.fader.setFadeState(ScrnFader::kClosed);
  s.press(0);
  EXPECT_EQ(s.guide.mState, Guide::kClosed);
  EXPECT_EQ(s.guide.mFinished, 1);
  EXPECT_EQ(s.fader.mRequest.kind, 5);
  EXPECT_FALSE(s.shown("07_0"));
}

TEST(GuideStates, BackWhileBrowsingCloses) {
  game({6});
  Screen s;
  s.openToBrowsing();
  s.press(Guide::kBack);
  EXPECT_EQ(s.guide.mState, Guide::kClosing);
}

TEST(GuideStates, TheCursorStopsAtTheRightEdge) {
  game({});
  Screen s;
  s.openToBrowsing();
  for (int f = 0; f < 300; ++f) s.press(0, 0, 1.0f);
  EXPECT_EQ(s.guide.cursorX(), Guide::kCursorMaxX);
  for (int f = 0; f < 300; ++f) s.press(0, 0, 0.0f, 1.0f);
  EXPECT_EQ(s.guide.cursorY(), Guide::kCursorMinY);
}

TEST(GuideMends, TextsStayInsideTheirBuffers) {
  game({5});
  Screen s;
  // Area 5's title and description run past 30 and 512 characters.
  auto* title = static_cast<Z2DTextBoxPane*>(s.pane("05_3"));
  auto* text = static_cast<Z2DTextBoxPane*>(s.pane("05_5"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(title->text()), gd::title(5).substr(0, Guide::kTitleBytes - 1));
  EXPECT_EQ(std::string(text->text()), gd::description(5).substr(0, Guide::kDescriptionBytes - 1));
  EXPECT_STREQ(static_cast<Z2DTextBoxPane*>(s.pane("07_3"))->text(), "AREA 7");
  EXPECT_STREQ(static_cast<Z2DTextBoxPane*>(s.pane("07_5"))->text(), "ABOUT AREA 7");
}

TEST(GuideMends, APaneTheLayoutLacksLeavesItsElementOutOnce) {
  game({6, 7});
  ::testing::internal::CaptureStdout();
  {
    Screen s(7, {"07_0", "ss_1", "cu_b", "pn06"});
    ASSERT_TRUE(s.built);
    s.openToBrowsing();
    for (int f = 0; f < 200; ++f) s.press(0, 0, 1.0f);
    s.guide.showArea(7);
    s.guide.countProgress();
    // Area 7 has no detail window: confirm leaves the guide browsing.
    s.pointAt(gd::marker_x(7) + 10, gd::marker_y(7) + 10);
    s.press(Guide::kConfirm);
    EXPECT_EQ(s.guide.mState, Guide::kBrowsing);
    // Without its highlight, area 6 cannot be picked.
    EXPECT_EQ(s.guide.hitTest(gd::marker_x(6) + 10, gd::marker_y(6) + 10), -1);
    s.press(0, Guide::kCloseButton);
    EXPECT_EQ(s.guide.mState, Guide::kClosing);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  for (const char* id : {"07_0", "ss_1", "cu_b", "pn06"}) {
    const std::string line = std::string("no pane '") + id + "'";
    const auto first = out.find(line);
    EXPECT_NE(first, std::string::npos) << id << "\n" << out;
    EXPECT_EQ(out.find(line, first + 1), std::string::npos) << id << " reported twice\n" << out;
  }
}

TEST(GuideMends, AMissingArchiveOrLayoutClosesAtOnce) {
  game({6});
  // A "guide" archive with the console strings' files only.
  kvr::fixtures::ArchiveBuilder b("guide");
  b.addFile(0, "big_letter.bti", std::vector<std::uint8_t>(64, 0));
  const std::vector<std::uint8_t> noLayout = b.build().bytes;
  for (const bool archive : {false, true}) {
    Mounted mounted(noLayout);
    ScrnFader fader(0x000000FF, 30.0f, "fader");
    fader.setFadeState(ScrnFader::kOpen);
    Guide guide;
    guide.mFader = &fader;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(guide.build(archive ? &mounted.mArchive : nullptr));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("guide_1.blo"), std::string::npos) << out;
    EXPECT_NE(out.find("\"guide\""), std::string::npos) << out;
    guide.prepare();
    EXPECT_EQ(guide.mFinished, 1);
    fader.requestWipe(6, 1.0f, 0.0f);
    guide.open();
    EXPECT_EQ(guide.mState, Guide::kClosed);
    // The wipe asked for the opening is dropped: the screen stays open.
    EXPECT_EQ(fader.mState, ScrnFader::kOpen);
    EXPECT_NE(fader.mRequest.kind, 6);
    TGfxContext context;
    guide.perform(0x9, context);
    EXPECT_EQ(guide.mState, Guide::kClosed);
  }
}

}  // namespace
