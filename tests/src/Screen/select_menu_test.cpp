// The scenario select's menu over the synthetic disc's "select" archive, mounted as its volume:
// the scenarios offered by the collected shines, the cursor's moves, the coin record's digits,
// the areas without a choice, the carousel's places and a layout that lacks panes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/console/os/os_thread.h"

#include "Screen/SelectMenu.h"
#include "Screen/SelectShine.h"
#include "System/AreaHelpers.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "Zutil/ZTLTexture.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tools/fixtures/game_disc/select_archive.h"

namespace {

namespace sel = kvr::fixtures::select;

constexpr std::uint8_t kArea = 2;  // area group 2
constexpr std::uint32_t kCoinRecord = 0x20005 + 2;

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

// The archive mounted as the volume "select" for the life of the object.
class MountedSelect {
public:
  explicit MountedSelect(const std::vector<std::string>& omit = {}) {
    const std::vector<std::uint8_t> image = sel::select_archive(omit);
    mBuffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    mOk = mArchive.mountImage(mBuffer, static_cast<std::uint32_t>(image.size()), 0);
  }
  ~MountedSelect() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  MountedSelect(const MountedSelect&) = delete;
  MountedSelect& operator=(const MountedSelect&) = delete;
  bool mOk = false;
  ZCOMemArchive mArchive;

private:
  std::uint8_t* mBuffer = nullptr;
};

struct Host : TSelectHost {
  void showMenuBehindShines() override { ++behind; }
  ZPAEmitterSystem* menuParticles() override { return nullptr; }
  int behind = 0;
};

// The flags of a game whose area-2 shines of the scenarios in `collected` are taken.
void collect(std::uint32_t collected, std::int32_t coins = 0, bool hundredCoinShine = false) {
  TFlagStore* flags = TFlagStore::instance();
  flags->resetAll();
  for (int i = 0; i < kSelectScenarios; ++i) {
    if ((collected >> i & 1u) != 0) flags->setShine(getScenarioShine(getAreaGroup(kArea), i));
  }
  flags->setValue(kCoinRecord, coins);
  if (hundredCoinShine) flags->setShine(getHundredCoinShine(kArea));
}

struct Menu {
  explicit Menu(std::uint8_t area = kArea, const std::vector<std::string>& omit = {}) : mounted(omit) {
    EXPECT_TRUE(mounted.mOk);
    menu.setup(area, &mounted.mArchive, &shines, &host);
    menu.placeShines();
    menu.startIntro();
  }
  // Movement passes until the menu takes input.
  bool untilChoosing() {
    for (int i = 0; i < 600 && menu.mState != 6; ++i) menu.step(0);
    return menu.mState == 6;
  }
  Z2DPaneNode* pane(const char* name) const {
    std::uint32_t id = 0;
    for (const char* c = name; *c != '\0'; ++c) id = id << 8 | static_cast<unsigned char>(*c);
    return menu.mScreen != nullptr ? menu.mScreen->search(id) : nullptr;
  }
  // The width of the image a picture shows (the fixture's images differ in width).
  int imageWidth(const char* name) const {
    auto* p = static_cast<Z2DPicturePane*>(pane(name));
    return p != nullptr && p->mTextureCount > 0 ? p->mTextures[0]->mWidth : -1;
  }
  bool shown(const char* name) const {
    const Z2DPaneNode* p = pane(name);
    return p != nullptr && p->mVisible != 0;
  }

  MountedSelect mounted;
  SelectShineManger shines;
  Host host;
  TSelectMenu menu;
};

struct OfferCase {
  const char* name;
  std::uint32_t collected;
  std::uint8_t count;
  std::uint8_t states[8];
  std::uint8_t cursor;
  std::uint8_t afterLeft;  // the cursor after one press left (255: no move)
  std::vector<std::string> icons;  // the icon panes shown
  bool arrows;
};

class SelectOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(SelectOffer, DecidesStatesCursorIconsAndArrows) {
  const OfferCase& c = GetParam();
  collect(c.collected);
  Menu m;
  ASSERT_NE(m.menu.mScreen, nullptr);
  EXPECT_EQ(m.menu.mOffered, c.count);
  EXPECT_EQ(m.menu.mCursor, c.cursor);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.menu.mStates[i], c.states[i]) << "scenario " << i;
  for (const std::string& icon : c.icons) EXPECT_TRUE(m.shown(icon.c_str())) << icon;
  int iconsShown = 0;
  for (const char* kind : {"i_o", "i_e"}) {
    for (int k = 0; k < 8; ++k) iconsShown += m.shown((kind + std::to_string(k)).c_str()) ? 1 : 0;
  }
  EXPECT_EQ(iconsShown, static_cast<int>(c.icons.size()));
  bool anyArrow = false;
  for (int n = 2; n <= 8; ++n) {
    anyArrow = anyArrow || m.shown(("a_l" + std::to_string(n)).c_str()) || m.shown(("a_r" + std::to_string(n)).c_str());
  }
  EXPECT_EQ(anyArrow, c.arrows);
  EXPECT_EQ(m.shines.mAngle, -40 * c.cursor);

  ASSERT_TRUE(m.untilChoosing());
  m.menu.step(TSelectMenu::kLeft);
  const std::uint8_t expected = c.afterLeft == kNoScenario ? c.cursor : c.afterLeft;
  EXPECT_EQ(m.menu.mCursor, expected);
  EXPECT_EQ(m.shines.mCursor, expected);
  EXPECT_EQ(m.menu.mState, c.afterLeft == kNoScenario ? 6 : 7);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectOffer,
    ::testing::Values(
        OfferCase{"none", 0, 1, {2, 0, 0, 0, 0, 0, 0, 0}, 0, kNoScenario, {"i_o3"}, false},
        OfferCase{"zeroAndThree", 0b1001, 5, {3, 2, 2, 3, 2, 0, 0, 0}, 4, 3, {"i_o1", "i_o2", "i_o3", "i_o4", "i_o5"}, true},
        OfferCase{"first", 0b1, 2, {3, 2, 0, 0, 0, 0, 0, 0}, 1, 0, {"i_e3", "i_e4"}, true},
        OfferCase{"allEight", 0xFF, 8, {3, 3, 3, 3, 3, 3, 3, 3}, 7, 6,
                  {"i_e0", "i_e1", "i_e2", "i_e3", "i_e4", "i_e5", "i_e6", "i_e7"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectMenu, LastOfAllEightTurnsTheCarouselToMinus280) {
  collect(0xFF);
  Menu m;
  EXPECT_EQ(m.menu.mCursor, 7);
  EXPECT_EQ(m.shines.mAngle, -280);
  // The cursor's shine stands in front of the camera.
  ASSERT_NE(m.shines.mShines[7], nullptr);
  EXPECT_FLOAT_EQ(m.shines.mShines[7]->x, 300.0f);
  EXPECT_FLOAT_EQ(m.shines.mShines[7]->z, 0.0f);
}

TEST(SelectMenu, MovingRightTurnsTheCarouselBackStepByStep) {
  collect(0b1001);
  Menu m;
  ASSERT_TRUE(m.untilChoosing());
  m.menu.step(TSelectMenu::kLeft);
  ASSERT_EQ(m.shines.mCursor, 3);
  // 40 degrees in steps of 4 a frame, stopping exactly on the new cursor's angle.
  for (int i = 0; i < 9; ++i) m.shines.move();
  EXPECT_EQ(m.shines.mAngle, -124);
  m.shines.move();
  EXPECT_EQ(m.shines.mAngle, -120);
  m.shines.move();
  EXPECT_EQ(m.shines.mAngle, -120);
}

TEST(SelectMenu, UncollectedIconsShowTheEmptyMark) {
  collect(0b1001);
  Menu m;
  // Scenarios 0 to 4 on i_o1 .. i_o5: 1, 2 and 4 are not collected.
  const int mark = sel::kEmptyMarkWidth;
  EXPECT_EQ(m.imageWidth("i_o2"), mark);
  EXPECT_EQ(m.imageWidth("i_o3"), mark);
  EXPECT_EQ(m.imageWidth("i_o5"), mark);
  EXPECT_NE(m.imageWidth("i_o1"), mark);
  EXPECT_NE(m.imageWidth("i_o4"), mark);
  // The cursor's number on both of its pictures.
  EXPECT_EQ(m.imageWidth("s_2a"), sel::number_image_width(5));
  EXPECT_EQ(m.imageWidth("s_2b"), sel::number_image_width(5));
}

struct CoinCase {
  std::int32_t record;
  bool shine;
  int hundreds, tens, units;  // -1: hidden
  bool mark;
};

class SelectCoins : public ::testing::TestWithParam<CoinCase> {};

TEST_P(SelectCoins, ShowTheRecordsDigits) {
  const CoinCase& c = GetParam();
  collect(0, c.record, c.shine);
  Menu m;
  const auto digit = [&](const char* name, int d) {
    if (d < 0) {
      EXPECT_FALSE(m.shown(name)) << name;
    } else {
      EXPECT_TRUE(m.shown(name)) << name;
      EXPECT_EQ(m.imageWidth(name), sel::digit_image_width(d)) << name;
    }
  };
  digit("sc_1", c.hundreds);
  digit("sc_2", c.tens);
  digit("sc_3", c.units);
  EXPECT_EQ(m.shown("sc_s"), c.mark);
}

INSTANTIATE_TEST_SUITE_P(Table, SelectCoins,
                         ::testing::Values(CoinCase{150, true, 1, 5, 0, true}, CoinCase{150, false, 1, 5, 0, false},
                                           CoinCase{7, true, -1, 0, 7, false}, CoinCase{1200, false, 9, 9, 9, false},
                                           CoinCase{-5, false, -1, 0, 0, false}));

TEST(SelectMenu, AreasWithoutAChoiceSelect255AtOnce) {
  for (std::uint8_t area : {0, 1, 10}) {
    collect(0xFF);
    Menu m(area);
    EXPECT_EQ(m.menu.mSelected, 1) << "area " << int(area);
    EXPECT_EQ(m.menu.mCursor, kNoScenario) << "area " << int(area);
    EXPECT_EQ(m.menu.mScreen, nullptr) << "area " << int(area);
    EXPECT_EQ(m.shines.mShines[0], nullptr) << "area " << int(area);
  }
}

TEST(SelectMenu, ConfirmLeavesThroughTheMasksToSelected) {
  collect(0b11);
  Menu m;
  ASSERT_TRUE(m.untilChoosing());
  m.menu.step(TSelectMenu::kConfirm);
  EXPECT_EQ(m.menu.mState, 8);
  EXPECT_EQ(m.host.behind, 1);
  for (int i = 0; i < 600 && m.menu.mSelected == 0; ++i) m.menu.step(0);
  EXPECT_EQ(m.menu.mSelected, 1);
  EXPECT_EQ(m.menu.mCursor, 2);
  // The other shines fade; the chosen one does not.
  ASSERT_NE(m.shines.mShines[2], nullptr);
  EXPECT_EQ(m.shines.mShines[2]->fading, 0);
  EXPECT_EQ(m.shines.mShines[0]->fading, 1);
}

// A layout without some of the panes the menu binds: their elements are left out, each named
// once, and the menu still runs to its choice.
TEST(SelectMenu, MissingPanesAreLeftOutAndNamedOnce) {
  collect(0b1001);
  ::testing::internal::CaptureStdout();
  {
    Menu m(kArea, {"a_l5", "sc_0", "i_o4", "msk2", "s_0"});
    ASSERT_NE(m.menu.mScreen, nullptr);
    EXPECT_EQ(m.menu.mArrows[0], nullptr);
    EXPECT_NE(m.menu.mArrows[1], nullptr);
    ASSERT_TRUE(m.untilChoosing());
    for (int i = 0; i < 60; ++i) m.menu.step(i % 20 == 0 ? TSelectMenu::kLeft : 0);
    for (int i = 0; i < 60; ++i) m.menu.step(i % 20 == 0 ? TSelectMenu::kRight : 0);
    m.menu.step(TSelectMenu::kConfirm);
    for (int i = 0; i < 600 && m.menu.mSelected == 0; ++i) m.menu.step(0);
    EXPECT_EQ(m.menu.mSelected, 1);
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  for (const char* id : {"'a_l5'", "'sc_0'", "'i_o4'", "'msk2'"}) {
    std::size_t n = 0;
    for (std::size_t at = log.find(id); at != std::string::npos; at = log.find(id, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << id << " in:\n" << log;
  }
}

TEST(SelectShine, PlacesOnTheEllipse) {
  // Scenario 1 at angle 0: theta 40 degrees.
  const TShinePlace p = selectShinePlace(1, 0);
  EXPECT_NEAR(p.x, 300.0f + 1500.0f * 0.642788f, 1.0f);
  EXPECT_NEAR(p.z, -9000.0f + 9000.0f * 0.766044f, 4.0f);
  EXPECT_FLOAT_EQ(p.y, 160.0f);
  EXPECT_LT(p.yaw, 0.0f);
  const TShinePlace q = selectShinePlace(0, 40);
  EXPECT_FLOAT_EQ(q.x, p.x);
  EXPECT_FLOAT_EQ(selectShineBob(1.0f, 10.0f), 10.0f);
  EXPECT_FLOAT_EQ(selectShineBob(3.0f, 10.0f), -10.0f);
  EXPECT_FLOAT_EQ(selectShineBob(2.0f, 10.0f), 0.0f);
}

// A shine's colour-animation frame: trunc(-0.05 z) held to 30 .. the animation's length, or, once
// fading, 8 more a frame up to the length - 1; its model's material shows the animation's value
// at that frame (the fixture's colours: one on frame 30, another from 31 on).
struct ShineFrame {
  int scenario;
  bool collected;
  int frame;
};

int depthFrame(int scenario, int cursor) {
  const double t = (scenario - cursor) * 40.0 * 3.14159265358979 / 180.0;
  return static_cast<int>(0.05 * (9000.0 - 9000.0 * std::cos(t)));
}

void expectShineColour(const SelectShineManger& shines, const ShineFrame& c, const std::string& what) {
  const TSelectShine* s = shines.mShines[c.scenario];
  ASSERT_NE(s, nullptr) << what;
  EXPECT_EQ(s->frame, c.frame) << what << " scenario " << c.scenario;
  const int length = c.collected ? sel::kShineColorLength : sel::kEmptyColorLength;
  const std::uint8_t* colour = c.frame == 30 ? (c.collected ? sel::kShineAt30 : sel::kEmptyAt30)
                                             : (c.collected ? sel::kShineLater : sel::kEmptyLater);
  ASSERT_TRUE(c.frame >= 30 && c.frame <= length) << what;
  ASSERT_NE(s->model, nullptr) << what;
  const GXColor* mat = s->model->mModel->mMaterials[0]->mChannelBlock->getMatColor(0);
  ASSERT_NE(mat, nullptr) << what;
  EXPECT_EQ(mat->r, colour[0]) << what << " scenario " << c.scenario;
  EXPECT_EQ(mat->g, colour[1]) << what << " scenario " << c.scenario;
  EXPECT_EQ(mat->b, colour[2]) << what << " scenario " << c.scenario;
}

TEST(SelectShine, ColourFramesFollowDepthThenFadeToTheEnd) {
  collect(0b1001);  // scenarios 0 to 4 offered, 0 and 3 collected, the cursor on 4
  Menu m;
  TGfxContext context;
  m.shines.move();
  m.shines.perform(kZSGPassCalc, context);
  ASSERT_EQ(depthFrame(3, 4), 105);
  // The cursor's shine in front (z 0) takes the least frame; scenario 3 its depth's; 2 is deeper
  // than its animation is long.
  const ShineFrame before[] = {{4, false, 30}, {3, true, 105}, {2, false, sel::kEmptyColorLength},
                               {1, false, sel::kEmptyColorLength}, {0, true, sel::kShineColorLength}};
  for (const ShineFrame& c : before) expectShineColour(m.shines, c, "choosing");

  // After the choice the others run on by 8 a frame to their last frame; the chosen one stays.
  m.shines.confirm();
  m.shines.move();
  m.shines.perform(kZSGPassCalc, context);
  const ShineFrame fading[] = {{4, false, 30}, {3, true, 113}, {2, false, sel::kEmptyColorLength - 1},
                               {0, true, sel::kShineColorLength - 1}};
  for (const ShineFrame& c : fading) expectShineColour(m.shines, c, "first fading frame");
  m.shines.move();
  EXPECT_EQ(m.shines.mShines[3]->frame, sel::kShineColorLength - 1);
  m.shines.move();
  EXPECT_EQ(m.shines.mShines[3]->frame, sel::kShineColorLength - 1);
  EXPECT_EQ(m.shines.mShines[4]->frame, 30);
}

// The screen starts on a heap that frees nothing: the shines' colour animations are attached there
// without anything given back to it, and still drive the materials.
TEST(SelectShine, ColoursAttachOnAHeapThatCannotFree) {
  collect(0b1001);
  MountedSelect mounted;
  ASSERT_TRUE(mounted.mOk);
  std::optional<SelectShineManger> shines(std::in_place);
  Host host;
  std::optional<TSelectMenu> menu;
  ZCOSolidHeap* const screen = makeSolidTestHeap(0x400000);
  ASSERT_NE(screen, nullptr);
  const std::string said = saidOnHeap(screen, [&] {
    menu.emplace();
    menu->setup(kArea, &mounted.mArchive, &*shines, &host);
    menu->placeShines();
    menu->startIntro();
  });
  EXPECT_EQ(said.find("cannot free"), std::string::npos) << said;
  TGfxContext context;
  shines->move();
  shines->perform(kZSGPassCalc, context);
  for (const ShineFrame& c : {ShineFrame{4, false, 30}, ShineFrame{3, true, 105}}) {
    expectShineColour(*shines, c, "made on a heap that cannot free");
  }
  // What the screen made there goes with the heap.
  saidOnHeap(screen, [&] {
    menu.reset();
    shines.reset();
  });
  destroySolidTestHeap(screen);
}

TEST(SelectGrad, AreaTwoCyclesAndAdvances) {
  TSelectGrad g;
  g.setArea(2);
  EXPECT_EQ(g.mA[0], 255);
  EXPECT_EQ(g.mB[1], 255);
  EXPECT_EQ(g.mSteps[2], 5);
  // Red step 3: B's red falls by 2 to 0 (it starts at 0): all steps advance at once.
  g.cycle();
  EXPECT_EQ(g.mSteps[0], 4);
  EXPECT_EQ(g.mSteps[1], 2);
  EXPECT_EQ(g.mSteps[2], 0);
}

}  // namespace
