// What differs by build region, in one program built once per region: frame rates, screen sizes
// and render modes; the pads' repeat timing; the logo's timing; the flag store's option block.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/ProgSelect.h"
#include "Screen/ScrnFader.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/LogoDirector.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tests/src/System/scripted_pad.h"

namespace region_test {

bool europe() { return port::build_region() == port::Region::Europe; }

// The European build runs its game time at PAL 50 Hz, the others at 60 Hz.
struct Rates {
  float field, game, sixtieths;
  std::uint32_t repeatDelay, repeatRate;  // in game frames: 20 and 6 sixtieths
};
Rates expectedRates() { return europe() ? Rates{50.0f, 25.0f, 2.4f, 8, 2} : Rates{60.0f, 30.0f, 2.0f, 10, 3}; }

class RegionTest : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv("KVR_PORT_PAL60");
    port::reset_region_for_test();
    OSSetPal60Mode(0);
  }
};

TEST_F(RegionTest, FrameRatesAndScreenSizes) {
  const Rates r = expectedRates();
  EXPECT_EQ(getFieldRate(), r.field);
  EXPECT_EQ(getGameFrameRate(), r.game);
  EXPECT_EQ(getSixtiethsPerFrame(), r.sixtieths);
  // The 60 Hz choice of the European build does not change how game time is counted.
  OSSetPal60Mode(1);
  EXPECT_EQ(getSixtiethsPerFrame(), r.sixtieths);
  const std::uint16_t sizes[] = {getVirtualScreenWidth(), getVirtualScreenHeight(), getDisplayWidth(),
                                 getDisplayHeight(),      getRenderWidth(),         getRenderHeight(),
                                 getRenderViWidth(),      getStageViWidth(),        getDisplayViWidth()};
  const std::uint16_t expected[] = {640, 448, 640, 448, 640, 448, 640, 660, 660};
  for (std::size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(sizes[i], expected[i]) << i;
  for (const std::uint32_t format : {0u, 1u, 5u}) {
    const std::uint16_t height = europe() && format == 1 ? 530 : 448;
    EXPECT_EQ(getStageViHeight(format), height) << format;
    EXPECT_EQ(getDisplayViHeight(format), height) << format;
    EXPECT_EQ(getRenderViHeight(format), height) << format;
  }
}

struct ModeRow {
  const char* setup;
  bool pal60;
  std::uint32_t tvMode;
  std::uint16_t viWidth, viHeight, xfbHeight, viX, viY;
  std::uint32_t xfbMode;
  std::uint8_t fieldRendering;
  bool progressiveFilter;
  bool rgba6;
};

void applySetup(const char* setup, TFrameDisplay& display) {
  if (std::strcmp(setup, "display") == 0) setupDisplayRenderMode(&display);
  if (std::strcmp(setup, "initial") == 0) setupDisplayInitialRenderMode(&display);
  if (std::strcmp(setup, "stage") == 0) setupStageRenderMode(&display, false);
  if (std::strcmp(setup, "stage, fields") == 0) setupStageRenderMode(&display, true);
  if (std::strcmp(setup, "movie") == 0) setupMovieRenderMode(&display);
}

// Video origins centre the picture in 720 x 480 lines, or 720 x 574 for PAL 50 Hz in the
// European build; the XFB holds the video height, halved with field rendering.
TEST_F(RegionTest, RenderModesOfTheStates) {
  std::vector<ModeRow> rows;
  if (europe()) {
    rows = {
        {"display", false, 4, 640, 530, 530, 40, 22, 1, 0, false, false},
        {"display", true, 4, 640, 530, 530, 40, 22, 1, 0, false, false},
        {"initial", false, 4, 660, 530, 530, 30, 22, 1, 0, false, false},
        {"initial", true, 20, 660, 448, 448, 30, 16, 1, 0, false, false},
        {"stage", false, 4, 660, 530, 530, 30, 22, 1, 0, false, true},
        {"stage", true, 20, 660, 448, 448, 30, 16, 1, 0, false, true},
        {"stage, fields", false, 4, 660, 530, 265, 30, 22, 0, 1, true, true},
        {"movie", false, 4, 660, 530, 530, 30, 22, 1, 0, true, false},
        {"movie", true, 20, 660, 448, 448, 30, 16, 1, 0, true, false},
    };
  } else {
    rows = {
        {"display", false, 0, 640, 448, 448, 40, 16, 1, 0, false, false},
        {"initial", false, 0, 660, 448, 448, 30, 16, 1, 0, false, false},
        {"stage", false, 0, 660, 448, 448, 30, 16, 1, 0, false, true},
        {"stage, fields", false, 0, 660, 448, 224, 30, 16, 0, 1, true, true},
        {"movie", false, 0, 660, 448, 448, 30, 16, 1, 0, true, false},
    };
  }
  static constexpr std::uint8_t kInterlaced[7] = {8, 8, 10, 12, 10, 8, 8};
  static constexpr std::uint8_t kProgressive[7] = {0, 0, 21, 22, 21, 0, 0};
  for (const ModeRow& row : rows) {
    SCOPED_TRACE(std::string(row.setup) + (row.pal60 ? ", 60 Hz chosen" : ""));
    OSSetPal60Mode(row.pal60 ? 1 : 0);
    std::vector<std::uint8_t> buffer(64);
    ZSGRenderMode initial{};
    TFrameDisplay display(2, buffer.data(), buffer.data(), initial);
    display.mDisplayFlags = static_cast<std::uint16_t>(display.mDisplayFlags | (row.rgba6 ? 0 : kZSGCopyRgba6));
    applySetup(row.setup, display);
    const ZSGRenderMode& m = display.mRenderMode;
    EXPECT_EQ(m.tvMode, row.tvMode);
    EXPECT_EQ(m.fbWidth, 640);
    EXPECT_EQ(m.efbHeight, 448);
    EXPECT_EQ(m.viWidth, row.viWidth);
    EXPECT_EQ(m.viHeight, row.viHeight);
    EXPECT_EQ(m.xfbHeight, row.xfbHeight);
    EXPECT_EQ(m.viXOrigin, row.viX);
    EXPECT_EQ(m.viYOrigin, row.viY);
    EXPECT_EQ(m.xfbMode, row.xfbMode);
    EXPECT_EQ(m.fieldRendering, row.fieldRendering);
    EXPECT_EQ(m.antiAlias, 0);
    EXPECT_EQ(0, std::memcmp(m.verticalFilter, row.progressiveFilter ? kProgressive : kInterlaced, 7));
    for (const auto& point : m.samplePattern) EXPECT_TRUE(point[0] == 6 && point[1] == 6);
    EXPECT_EQ((display.mDisplayFlags & kZSGCopyRgba6) != 0, row.rgba6);
  }
}

// ---- Pads ------------------------------------------------------------------------------------

class PadTest : public RegionTest {
protected:
  void SetUp() override {
    RegionTest::SetUp();
    mPad = pad_test::StartScriptedPad();
  }
  void TearDown() override { pad_test::StopScriptedPad(mPad); }
  std::uint32_t frame(std::uint16_t buttons, std::int8_t stickX = 0) {
    return pad_test::ScriptedFrame(*mPad, buttons, stickX);
  }

  std::unique_ptr<TPlayerPad> mPad;
};

// A held direction repeats in menu mode after the delay, then at the rate (20 and 6 sixtieths of
// a second in game frames).
TEST_F(PadTest, MenuDirectionsRepeatAtTheRegionsRate) {
  const Rates r = expectedRates();
  mPad->mMode = TPlayerPad::kModeMenu;
  std::vector<int> ups;
  for (int i = 0; i < 20; ++i) {
    if ((frame(TPlayerPad::kUp) & 0x2) != 0) ups.push_back(i);
  }
  const int d = static_cast<int>(r.repeatDelay);
  const int s = static_cast<int>(r.repeatRate);
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) {
    if (i == 0 || (i >= d && (i - d) % s == 0)) expected.push_back(i);
  }
  EXPECT_EQ(ups, expected);
}

// ---- Logo timing -----------------------------------------------------------------------------

class LogoTest : public PadTest {
protected:
  void SetUp() override {
    PadTest::SetUp();
    TFlagStore::create(nullptr);
    mFader = std::make_unique<ScrnFader>(0xFF, getGameFrameRate(), "fader");
    gApplication.mFader = mFader.get();
    gApplication.mResetRequests = 0;
    mLogo = std::make_unique<TLogoDirector>();
    mLogo->mPad = mPad.get();
    mLogo->mChoiceScreen = new ProgSelect(0, "ProgSelect");
    mLogo->mLogoPicture = new TLogoPicture(nullptr, {133, 170, 509, 274}, 0);
  }
  void TearDown() override {
    delete mLogo->mChoiceScreen;
    delete mLogo->mLogoPicture;
    mLogo.reset();
    gApplication.mFader = nullptr;
    mFader.reset();
    PadTest::TearDown();
  }
  // Frames (runFrame calls) until the step changes.
  int framesInStep() {
    const std::int32_t step = mLogo->mStep;
    int frames = 0;
    while (mLogo->mStep == step && frames < 1000) {
      mLogo->runFrame();
      ++frames;
    }
    return frames;
  }

  std::unique_ptr<ScrnFader> mFader;
  std::unique_ptr<TLogoDirector> mLogo;
};

// The sound mark shows for 0.8 s once the fader has opened: 20 frames at 25 fps, 24 at 30; then
// its fade-out is asked for and the director ends when the screen is covered.
TEST_F(LogoTest, TheSoundMarkShowsForEightTenthsOfASecond) {
  mLogo->mPhase = 1;
  mFader->setFadeState(ScrnFader::kOpen);
  EXPECT_EQ(framesInStep(), 1);
  EXPECT_EQ(mLogo->mStep, 1);
  EXPECT_EQ(framesInStep(), static_cast<int>(0.8f * expectedRates().game));
  EXPECT_EQ(mLogo->mStep, 2);
  EXPECT_EQ(mFader->mRequest.kind, ScrnFader::kFadeOut);
  mFader->setFadeState(ScrnFader::kClosed);
  EXPECT_EQ(mLogo->runFrame(), 4);
}

// After a decision on the choice screen the maker logo waits 2 s before fading out: 50 frames at
// 25 fps, 60 at 30.
TEST_F(LogoTest, TheChoiceIsConfirmedForTwoSeconds) {
  mLogo->mStep = 3;
  mLogo->mChoiceScreen->mConfirmed = 1;
  EXPECT_EQ(framesInStep(), 1);
  EXPECT_EQ(mLogo->mStep, 4);
  EXPECT_EQ(framesInStep(), static_cast<int>(2.0f * expectedRates().game));
  EXPECT_EQ(mLogo->mStep, 2);
}

// The European build offers PAL 60 Hz after the fade-in: always with the setting 2 ("ask"), never
// with 1, and with 0 only while B is held for more than a second; otherwise the logo shows and the
// 60 Hz flag is cleared. The other builds never offer their progressive choice on the PC.
TEST_F(LogoTest, TheVideoChoiceAfterTheMakerLogo) {
  struct Case {
    const char* setting;
    std::int32_t flag;
    bool holdB;
    std::int32_t stepAfterFadeIn;  // European build
    std::int32_t flagAfterLogo;    // European build; -1: not reached
  } cases[] = {
      {"2", 1, false, 3, -1},
      {"1", 1, false, 1, 1},
      {"0", 0, false, 1, 0},
      {"0", 0, true, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("setting ") + c.setting + (c.holdB ? ", B held" : ""));
    setenv("KVR_PORT_PAL60", c.setting, 1);
    port::reset_region_for_test();
    OSSetPal60Mode(c.flag);
    mLogo->mStep = 0;
    mLogo->mHoldFrames = 0;
    mLogo->mChoiceScreen->mPassMask = 0xFFFF;
    mFader->mState = ScrnFader::kOpening;
    const int holdFrames = static_cast<int>(getGameFrameRate()) + 2;
    for (int i = 0; i < holdFrames; ++i) {
      frame(static_cast<std::uint16_t>(c.holdB ? TPlayerPad::kB : 0u));
      mLogo->stepMakerLogo();
    }
    EXPECT_EQ(mLogo->mStep, 0) << "still fading in";
    mFader->setFadeState(ScrnFader::kOpen);
    frame(static_cast<std::uint16_t>(c.holdB ? TPlayerPad::kB : 0u));
    mLogo->stepMakerLogo();
    if (!europe()) {
      EXPECT_EQ(mLogo->mStep, 1);
      EXPECT_EQ(mLogo->mChoiceScreen->mPassMask, 0xFFFF);
      continue;
    }
    EXPECT_EQ(mLogo->mStep, c.stepAfterFadeIn);
    EXPECT_EQ(mLogo->mChoiceScreen->mPassMask, c.stepAfterFadeIn == 3 ? 0 : 0xFFFF);
    if (c.flagAfterLogo < 0) continue;
    for (int i = 0; i < 100 && mLogo->mStep == 1; ++i) {
      frame(0);
      mLogo->stepMakerLogo();
    }
    EXPECT_EQ(mLogo->mStep, 2);
    EXPECT_EQ(OSQueryPal60Mode(), c.flagAfterLogo);
  }
  unsetenv("KVR_PORT_PAL60");
  port::reset_region_for_test();
}

// ---- Option block ----------------------------------------------------------------------------

std::vector<std::uint8_t> writeOptions(TFlagStore& store) {
  std::vector<std::uint8_t> out(32, 0xEE);
  ZSPMemoryOutputStream stream(out.data(), static_cast<std::int32_t>(out.size()));
  store.writeOptionData(stream);
  out.resize(static_cast<std::size_t>(stream.position()));
  return out;
}

void readOptions(TFlagStore& store, const std::vector<std::uint8_t>& block) {
  ZSPMemoryInputStream stream(block.data(), static_cast<std::int32_t>(block.size()));
  store.readOptionData(stream);
}

class OptionTest : public RegionTest {
protected:
  void SetUp() override {
    RegionTest::SetUp();
    OSSetSoundModeValue(1);
    OSSetPalSettings(0, 3);
  }
};

// A new store: rumble on, the sound mode from the console's (stereo), the console's language in
// the European build; subtitles on in the European build, off in the others.
TEST_F(OptionTest, ANewStoresOptions) {
  TFlagStore store;
  EXPECT_EQ(store.getValue(TFlagStore::kRumbleOn), 1);
  EXPECT_EQ(store.getValue(TFlagStore::kSoundMode), 1);
  switch (port::build_region()) {
    case port::Region::Europe:
      EXPECT_EQ(store.getValue(TFlagStore::kLanguage), 3);
      EXPECT_EQ(store.getValue(TFlagStore::kSubtitlesOn), 1);
      break;
    case port::Region::US:
      EXPECT_EQ(store.getValue(TFlagStore::kLanguage), 0);
      EXPECT_EQ(store.getValue(TFlagStore::kSubtitlesOn), 0);
      break;
    case port::Region::Japan:
      EXPECT_EQ(store.getValue(TFlagStore::kLanguage), 256);
      EXPECT_EQ(store.getValue(TFlagStore::kSubtitlesOn), 0);
      break;
  }
}

// Rumble on, surround, language 3, subtitles on: the byte and the word each build stores.
TEST_F(OptionTest, TheOptionBlockOfEachBuild) {
  TFlagStore store;
  store.setValue(TFlagStore::kRumbleOn, 1);
  store.setValue(TFlagStore::kSoundMode, 2);
  store.setValue(TFlagStore::kLanguage, 3);
  store.setValue(TFlagStore::kSubtitlesOn, 1);
  OSSetSoundModeValue(0);
  std::vector<std::uint8_t> expected;
  switch (port::build_region()) {
    case port::Region::Europe: expected = kvr::fixtures::option_block(2, 0x02, 4); break;
    case port::Region::US: expected = kvr::fixtures::option_block(2, 0x06, 3); break;
    case port::Region::Japan: expected = kvr::fixtures::option_block(2, 0x02, 0); break;
  }
  EXPECT_EQ(writeOptions(store), expected);
  EXPECT_EQ(OSSoundMode(), 1) << "surround keeps the console's sound mode at 1";
}

// A stored block with rumble off and bit 2 set, language word 2; and one of another version,
// which leaves the options of a new store.
TEST_F(OptionTest, ReadingOptionBlocks) {
  struct Expect {
    std::int32_t rumble, sound, language, subtitles;
  };
  struct Case {
    std::vector<std::uint8_t> block;
    Expect europe, us, japan;
  } cases[] = {
      {kvr::fixtures::option_block(2, 0x05, 2), {0, 1, 1, 0}, {0, 1, 2, 1}, {0, 1, 256, 0}},
      {kvr::fixtures::option_block(1, 0x05, 2), {1, 1, 3, 1}, {1, 1, 0, 0}, {1, 1, 256, 0}},
      {kvr::fixtures::option_block(2, 0x02, 0), {1, 2, 3, 1}, {1, 2, 0, 0}, {1, 2, 256, 0}},
  };
  for (const Case& c : cases) {
    TFlagStore store;
    readOptions(store, c.block);
    const Expect& e = europe() ? c.europe : port::build_region() == port::Region::US ? c.us : c.japan;
    EXPECT_EQ(store.getValue(TFlagStore::kRumbleOn), e.rumble);
    EXPECT_EQ(store.getValue(TFlagStore::kSoundMode), e.sound);
    EXPECT_EQ(store.getValue(TFlagStore::kLanguage), e.language);
    EXPECT_EQ(store.getValue(TFlagStore::kSubtitlesOn), e.subtitles);
  }
}

}  // namespace region_test
