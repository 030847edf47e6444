// The guide screen: the island map with its markers, cursor, statistics and detail windows.
#include "Screen/Guide.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <tuple>

#include "Screen/BmgMessage.h"
#include "Screen/ScreenCommon.h"
#include "Screen/ScrnFader.h"
#include "Sound/SoundEffect.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/AreaHelpers.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "platform/malloc_scope.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/retrace.h"
#include "port/window_shot.h"

namespace {

constexpr std::uint32_t kSoundOpen = 18436, kSoundClose = 18437, kSoundLeave = 18456;
constexpr std::uint32_t kHubShineA = 0x10056, kHubShineB = 0x10058;
constexpr std::uint32_t kAreaOpened = 0x103A5, kTownMarks = 0x103A7;
constexpr std::int32_t kDetailFrames = 20;
// 20 steps of 12.75 make 255, so a window's contents finish fading on the step its 20-frame
// movement ends. This constant and kDetailFrames must be changed together.
constexpr float kContentFade = 12.75f;
constexpr std::int32_t kCursorBAlpha = 80;
constexpr std::int32_t kBlinkLow = 30;
// The pulse goes above the largest alpha; animateDrawings caps what it writes, so the markers stay
// fully opaque while the pulse is between 255 and 300.
constexpr std::int32_t kPulseLow = 30, kPulseHigh = 300;
// A common multiple of 45, 90, 180 and 270, the periods by which the frame counter is divided.
constexpr std::int32_t kCounterWrap = 540;
constexpr std::int32_t kHubBlueCoinGroup = 10;

// A pane id from up to four characters, right-aligned as the layout stores short ids.
std::uint32_t guideId(const char* s) {
  std::uint32_t id = 0;
  for (int i = 0; i < 4 && s[i] != '\0'; ++i) id = id << 8 | static_cast<unsigned char>(s[i]);
  return id;
}

void guideShow(Z2DPaneNode* pane, bool shown) {
  if (pane != nullptr) pane->mVisible = shown ? 1 : 0;
}

void guideAlpha(Z2DPaneNode* pane, std::int32_t alpha) {
  if (pane != nullptr) pane->mAlpha = static_cast<std::uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}

Z2DPicturePane* guideAsPicture(Z2DPaneNode* pane) {
  return pane != nullptr && pane->mKind == Z2DPaneNode::kKindPicture ? static_cast<Z2DPicturePane*>(pane) : nullptr;
}

Z2DTextBoxPane* guideAsTextBox(Z2DPaneNode* pane) {
  return pane != nullptr && pane->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(pane) : nullptr;
}

// Cross-fade weights of a two-picture pane: the first or the second shown.
void guideShowPicture(Z2DPaneNode* pane, std::uint8_t which) {
  Z2DPicturePane* p = guideAsPicture(pane);
  if (p == nullptr || p->mTextureCount < 2) return;
  // The second picture is the last texture, since bind appends it; textures between get weight 0.
  // A pane with one texture, such as one whose second picture failed to load, is left as it is.
  const std::uint8_t last = static_cast<std::uint8_t>(p->mTextureCount - 1);
  for (std::uint8_t t = 0; t < p->mTextureCount; ++t) {
    const float w = (which == 0 ? t == 0 : t == last) ? 1.0f : 0.0f;
    p->mColorWeights[t] = p->mAlphaWeights[t] = w;
  }
}

// Besides starting the fade this sets the pane's alpha at once, so the old value does not show
// until the next update.
void guideFade(TAnimPane& a, float from, float step, std::int16_t target) {
  a.alpha = from;
  a.alphaStep = step;
  a.alphaTarget = target;
  a.alphaActive = 1;
  guideAlpha(a.pane, static_cast<std::int32_t>(from));
}

// The buffer holds two digits, a tail of two characters and the terminator, as in 07_3, so n must
// stay within 0 to 99.
void guideTwoDigits(char (&out)[5], std::int32_t n, const char* tail) {
  std::snprintf(out, sizeof out, "%02d%s", static_cast<int>(n), tail);
}

// Every 4-character id the guide looks up once its layout is bound, in `visit` (the screen's own
// lookups then run silently: a missing pane is reported once, at binding).
template <typename Visit>
void forEachGuideId(Visit visit) {
  // An id that the screen looks up elsewhere has to be added here too, or its absence is not
  // reported at binding.
  char id[8];
  for (const char* s : {"a_ic", "a_tx", "b_ic", "b_tx", "s_mn", "ss_i", "ss_1", "ss_2", "sq_i", "sq_1", "sq_2",
                        "sc_1", "sc_2", "sc_3", "sc_s", "sb_i", "sc_t", "sb_1", "sb_2", "cu_a", "cu_b", "lqus",
                        "0s_1", "1s_1", "1s_2", "lt_1", "lt_2", "lt_3", "ld_a", "ld_b", "ld_c", "lwin", "llin",
                        "mark", "01mi", "01_9", "clic", "11", "12", "14", "15", "19"}) {
    visit(s);
  }
  for (int n = 0; n <= 12; ++n) {
    for (const char* tail : {"", "_0", "_1", "_3", "_5"}) {
      std::snprintf(id, sizeof id, "%02d%s", n, tail);
      visit(id);
    }
  }
  visit("20");
  for (int n = 0; n < 10; ++n) {
    std::snprintf(id, sizeof id, "pn%02d", n);
    visit(id);
    std::snprintf(id, sizeof id, "mi%02d", n);
    visit(id);
    std::snprintf(id, sizeof id, "%d_mn", n);
    visit(id);
    if (n >= 2) {
      for (int d = 1; d <= 8; ++d) {
        std::snprintf(id, sizeof id, "%dss%d", n, d);
        visit(id);
      }
      for (int d = 1; d <= 2; ++d) {
        std::snprintf(id, sizeof id, "%dsq%d", n, d);
        visit(id);
      }
    }
    if (n >= 1 && n <= 8) {
      for (const char* tail : {"c_1", "c_2", "c_3", "c_s"}) {
        std::snprintf(id, sizeof id, "%d%s", n, tail);
        visit(id);
      }
    }
  }
  for (int g = 1; g <= 8; ++g) {
    std::snprintf(id, sizeof id, "01g%d", g);
    visit(id);
  }
}

}  // namespace

std::int32_t guideShadingAlpha(std::int32_t shines) {
  // Steps down by a quarter per 30 shines: 29 gives 255, 30 gives 191, 60 gives 127 and from 120
  // on it is 0. A negative count is treated as 0.
  const std::int32_t quarters = (shines < 0 ? 0 : shines) / 30;
  const float alpha = (1.0f - 0.25f * static_cast<float>(quarters)) * 255.0f;
  return alpha <= 0.0f ? 0 : static_cast<std::int32_t>(alpha);
}

Guide::Guide(const char* name) : TViewObj(name) {}

// The guide owns the screen and the added textures. The screen goes first, because its pictures
// were given pointers to these textures.
Guide::~Guide() {
  delete mScreen;
  for (ZTLTexture* t : mExtraTextures) delete t;
}

Z2DPaneNode* Guide::pane(const char* id) const { return mScreen != nullptr ? mScreen->search(guideId(id)) : nullptr; }

Z2DPicturePane* Guide::picture(const char* id) const { return guideAsPicture(pane(id)); }

ScrnFader* Guide::fader() const { return mFader != nullptr ? mFader : gApplication.mFader; }

void Guide::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  // Without the director's stage archive the guide's files come after a wait of 16 frames.
  if (!guideDirectorHasStageArchive()) {
    mDelay = 16;
  } else {
    build(screenArchive("guide"));
  }
  // This also runs when no screen exists yet: pane then gives null and the show and alpha helpers
  // skip it, while the counts are taken all the same.
  countProgress();
  mLoaded = 1;
}

// Reads the layout and hands the result to buildScreen. A missing archive, a missing layout or a
// failed read passes null on, which closes the guide instead of leaving an old screen in use.
bool Guide::build(ZCOArchive* archive) {
  if (archive == nullptr) {
    OSPrintReport("[screen] guide: no archive \"guide\" (\"%s\"); the guide closes as it opens\n", kLayout);
    return buildScreen(nullptr);
  }
  void* layout = ZCOFileLoader::getResourceByName(kLayout, archive);
  const std::uint32_t size = layout != nullptr ? ZCOFileLoader::getResourceSize(layout, archive) : 0;
  // The stream takes a signed 32-bit size, so a larger one is refused before the cast could make
  // it negative.
  if (layout == nullptr || size == 0 || size > 0x7FFFFFFFu) {
    OSPrintReport("[screen] guide: no \"%s\" in the archive \"guide\"; the guide closes as it opens\n", kLayout);
    return buildScreen(nullptr);
  }
  auto* screen = new (std::nothrow) Z2DScreen();
  ZSPMemoryInputStream stream(layout, static_cast<std::int32_t>(size));
  if (screen == nullptr || screen->readLayout(stream, false) != 0) {
    OSPrintReport("[screen] guide: \"%s\" is broken; the guide closes as it opens\n", kLayout);
    delete screen;
    screen = nullptr;
  }
  return buildScreen(screen);
}

bool Guide::buildScreen(Z2DScreen* screen) {
  // Takes ownership of the screen passed in and deletes the one held before. With a new screen
  // bind must follow, since the stored pane pointers belong to the old layout.
  delete mScreen;
  mScreen = screen;
  if (screen == nullptr) {
    mFinished = 1;
    return false;
  }
  char path[48];
  for (int d = 0; d < 10; ++d) {
    std::snprintf(path, sizeof path, "/guide/timg/coin_number_%d.bti", d);
    mDigits[d] = ZCOFileLoader::getResourceByPath(path);
  }
  mMessages = ZCOFileLoader::getResourceByPath("/guide/guidemess.bmg");
  mStageNames = ZCOFileLoader::getResourceByPath("/cmn2d/stagename.bmg");
  bind();
  return true;
}

void Guide::bind() {
  Z2DScreen* screen = mScreen;
  forEachGuideId([&](const char* id) { findPane(screen, guideId(id)); });
  ZTLFontBase* font = gApplication.mGameFont;
  for (const char* id : {"a_ic", "a_tx", "b_ic", "b_tx"}) {
    if (Z2DTextBoxPane* box = guideAsTextBox(pane(id)); box != nullptr && font != nullptr) box->useFont(font);
  }
  mName = guideAsTextBox(pane("s_mn"));
  ensureTextCapacity(mName, kNameBytes);
  if (mName != nullptr && font != nullptr) mName->useFont(font);

  // The second pictures: the cursor's and the drawings'.
  static constexpr const char* kExtra[6][2] = {{"guide_cursor_2.bti", nullptr},
                                               {"guide_draw_sun_2.bti", "10"},
                                               {"guide_draw_ship_2.bti", "13"},
                                               {"guide_draw_palmtree_2.bti", "16"},
                                               {"guide_draw_palmtree_1.bti", "17"},
                                               {"guide_draw_fish_2.bti", "18"}};
  for (int e = 0; e < 6; ++e) {
    char path[64];
    std::snprintf(path, sizeof path, "/guide/timg/%s", kExtra[e][0]);
    void* image = ZCOFileLoader::getResourceByPath(path);
    delete mExtraTextures[e];
    // Cleared right after the delete, so a picture that is missing or fails to load leaves null
    // here and not a deleted texture that the destructor would delete again.
    mExtraTextures[e] = nullptr;
    if (image == nullptr) {
      OSPrintReport("[screen] guide: no picture \"%s\"\n", path);
      continue;
    }
    auto* texture = new (std::nothrow) ZTLTexture();
    if (texture == nullptr || !texture->setImage(image, ZCOFileLoader::getResourceSize(image, nullptr))) {
      delete texture;
      continue;
    }
    mExtraTextures[e] = texture;
    if (e == 0) {
      for (const char* id : {"cu_a", "cu_b"}) {
        // Appended behind the existing textures with weight 0, so the pane looks the same until
        // guideShowPicture switches to it.
        if (Z2DPicturePane* p = picture(id)) p->insertTexture(texture, p->mTextureCount, 0.0f);
      }
    } else if (Z2DPicturePane* p = picture(kExtra[e][1])) {
      p->insertTexture(texture, p->mTextureCount, 0.0f);
    }
  }
  for (Z2DPaneNode* p : {pane("cu_a"), pane("cu_b"), pane("10"), pane("13"), pane("16"), pane("17"), pane("18")}) {
    guideShowPicture(p, 0);
  }

  const char* cursorIds[2] = {"cu_a", "cu_b"};
  for (int c = 0; c < 2; ++c) {
    mCursor[c] = TAnimPane();
    mCursor[c].pane = pane(cursorIds[c]);
    if (mCursor[c].pane != nullptr) mCursor[c].baseRect = mCursor[c].pane->mRect;
  }
  char id[5];
  for (int n = 0; n < kAreas; ++n) {
    // Markers 0 to 12 have two-digit ids of their own; those from 13 on use pane 20, which mFish
    // animates as well.
    if (n < 13) {
      guideTwoDigits(id, n, "");
    } else {
      std::snprintf(id, sizeof id, "20");
    }
    mMarkers[n] = pane(id);
  }
  for (int n = 0; n < kStatAreas; ++n) {
    std::snprintf(id, sizeof id, "pn%02d", n);
    mHighlights[n] = pane(id);
  }
  for (int n = 0; n < kWindows; ++n) {
    // Starts from fresh objects, so that tweens left from an earlier binding do not go on with the
    // new panes.
    for (TAnimPane* a : {&mWindows[n], &mContents[n]}) *a = TAnimPane();
    guideTwoDigits(id, n, "_0");
    mWindows[n].pane = pane(id);
    guideTwoDigits(id, n, "_1");
    mContents[n].pane = pane(id);
    for (TAnimPane* a : {&mWindows[n], &mContents[n]}) {
      if (a->pane != nullptr) a->baseRect = a->pane->mRect;
      guideShow(a->pane, false);
    }
    guideTwoDigits(id, n, "_3");
    mTitles[n] = guideAsTextBox(pane(id));
    guideTwoDigits(id, n, "_5");
    mDescriptions[n] = guideAsTextBox(pane(id));
    // Descriptions are messages 0 onwards and titles follow at an offset of 13: window 2 takes
    // title 15 and text 2. A missing message is written as an empty text, so the layout's own text
    // does not show.
    const char* title = mMessages != nullptr ? getBmgMessage(mMessages, static_cast<std::uint32_t>(n + 13)) : nullptr;
    const char* text = mMessages != nullptr ? getBmgMessage(mMessages, static_cast<std::uint32_t>(n)) : nullptr;
    for (auto [box, message, bytes] : {std::tuple{mTitles[n], title, kTitleBytes},
                                       std::tuple{mDescriptions[n], text, kDescriptionBytes}}) {
      if (box == nullptr) continue;
      ensureTextCapacity(box, bytes);
      if (font != nullptr) box->useFont(font);
      writeText(box, message != nullptr ? message : "", bytes);
    }
  }
  auto bindAnim = [&](TAnimPane& a, const char* name) {
    a = TAnimPane();
    a.pane = pane(name);
    if (a.pane != nullptr) a.baseRect = a.pane->mRect;
  };
  bindAnim(mLowWindow, "lwin");
  bindAnim(mLowLine, "llin");
  bindAnim(mShade, "mark");
  mFish = TCurvePane();
  mFish.pane = pane("20");
  if (mFish.pane != nullptr) mFish.baseRect = mFish.pane->mRect;
  mTownMark = pane("01mi");
  mTownMap = pane("01_9");
  mClick = pane("clic");
}

// ---- statistics ----------------------------------------------------------------------------------

void Guide::countProgress() {
  // Recounts the statistics from the flags and refreshes the overview. Without a flag store the
  // counts are 0 and the areas closed, so the display code has no need to test for it.
  const TFlagStore* flags = TFlagStore::instance();
  const auto shine = [&](std::int32_t n) { return n >= 0 && flags != nullptr && flags->hasShine(n); };
  std::int32_t counted = 0;
  for (std::int32_t area = 0; area < kStatAreas; ++area) {
    TGuideAreaStats s;
    const std::int32_t record = flags != nullptr ? flags->getValue(TFlagStore::kCoinRecordBase + area) : 0;
    s.coinRecord = record < 0 ? 0 : record > 999 ? 999 : record;
    // Groups 2 to 8 have scenario and extra shines; group 1 has just the hundred-coin shine and
    // blue coins, and group 0 has none of these.
    if (area >= 2 && area <= 8) {
      for (int i = 0; i < 8; ++i) s.scenarioShines += shine(getScenarioShine(area, i)) ? 1 : 0;
      std::int32_t extras[2];
      getGroupExtraShines(area, extras);
      for (std::int32_t e : extras) s.extraShines += shine(e) ? 1 : 0;
    }
    if (area >= 1 && area <= 8) s.hundredCoinShine = shine(getGroupHundredCoinShine(area));
    if (area >= 1) {
      for (int n = 0; n < 50; ++n) s.blueCoins += flags != nullptr && flags->hasBlueCoin(area, n) ? 1 : 0;
    }
    s.opened = flags != nullptr && flags->getBit(kAreaOpened + area);
    counted += s.scenarioShines + s.extraShines + (s.hundredCoinShine ? 1 : 0);
    mStats[area] = s;
    char id[5];
    guideTwoDigits(id, area, "");
    guideShow(pane(id), s.opened);
    std::snprintf(id, sizeof id, "pn%02d", static_cast<int>(area));
    // This visibility is more than display: hitTest reads it to decide whether the area may be
    // chosen.
    guideShow(pane(id), s.opened);
  }
  mHubBlueCoins = 0;
  for (int n = 0; n < 50; ++n) mHubBlueCoins += flags != nullptr && flags->hasBlueCoin(kHubBlueCoinGroup, n) ? 1 : 0;
  mHubShines = (flags != nullptr && flags->getBit(kHubShineA) ? 1 : 0) + (flags != nullptr && flags->getBit(kHubShineB) ? 1 : 0);
  mTotalShines = flags != nullptr ? flags->getValue(TFlagStore::kShineCount) : 0;
  // What the areas and the hub do not account for: a total of 50 with 44 counted and 1 in the hub
  // leaves 5. It goes below 0 when the stored total is smaller than the count, so showOverview
  // clamps it.
  mOtherShines = mTotalShines - counted - mHubShines;
  mShadeAlpha = guideShadingAlpha(mTotalShines);
  mShade.alphaActive = 0;
  mShadeOut = 0;
  guideAlpha(mShade.pane, mShadeAlpha);
  showOverview();
}

void Guide::showDigit(const char* id, std::int32_t digit) {
  Z2DPicturePane* p = picture(id);
  // A digit outside 0 to 9, or one without an image, leaves the pane as it was, so callers must
  // clamp their numbers first.
  if (p == nullptr || digit < 0 || digit > 9 || mDigits[digit] == nullptr) return;
  p->replaceImage(mDigits[digit], 0);
}

void Guide::showOverview() {
  if (mScreen == nullptr) return;
  char id[8];
  bool anyExtra = false;
  for (int area = 0; area < kStatAreas; ++area) {
    const TGuideAreaStats& s = mStats[area];
    std::snprintf(id, sizeof id, "%d_mn", area);
    guideShow(pane(id), s.opened);
    if (area >= 2) {
      for (int d = 1; d <= 8; ++d) {
        std::snprintf(id, sizeof id, "%dss%d", area, d);
        // The icons stand for a number, not for particular shines: with 3 found, icons 1 to 3 are
        // shown.
        guideShow(pane(id), d <= s.scenarioShines);
      }
      for (int d = 1; d <= 2; ++d) {
        std::snprintf(id, sizeof id, "%dsq%d", area, d);
        guideShow(pane(id), d <= s.extraShines);
      }
    }
    anyExtra = anyExtra || s.extraShines > 0;
    if (area >= 1 && area <= 8) {
      const std::int32_t r = s.coinRecord;
      std::snprintf(id, sizeof id, "%dc_1", area);
      // Just the hundreds digit is hidden when not needed, so 57 reads 57 and 7 reads 07.
      guideShow(pane(id), r > 99);
      showDigit(id, r / 100);
      std::snprintf(id, sizeof id, "%dc_2", area);
      showDigit(id, r / 10 % 10);
      std::snprintf(id, sizeof id, "%dc_3", area);
      showDigit(id, r % 10);
      std::snprintf(id, sizeof id, "%dc_s", area);
      guideShow(pane(id), s.hundredCoinShine);
    }
  }
  guideShow(pane("lqus"), anyExtra);
  showDigit("0s_1", mHubShines);
  const std::int32_t other = mOtherShines < 0 ? 0 : mOtherShines > 99 ? 99 : mOtherShines;
  showDigit("1s_1", other / 10);
  showDigit("1s_2", other % 10);
  const std::int32_t total = mTotalShines < 0 ? 0 : mTotalShines > 999 ? 999 : mTotalShines;
  guideShow(pane("lt_1"), total > 99);
  showDigit("lt_1", total / 100);
  showDigit("lt_2", total / 10 % 10);
  showDigit("lt_3", total % 10);
  const std::uint8_t file = gApplication.mSaveFileIndex;
  guideShow(pane("ld_a"), file == 0);
  guideShow(pane("ld_b"), file == 1);
  guideShow(pane("ld_c"), file == 2);
}

void Guide::showArea(std::int32_t area) {
  if (mScreen == nullptr) return;
  // With no area under the cursor the name alone is hidden; the other panes keep their last
  // values.
  if (area < 0 || area >= kStatAreas) {
    guideShow(mName, false);
    return;
  }
  const TGuideAreaStats& s = mStats[area];
  guideShow(pane("ss_i"), true);
  guideShow(mName, true);
  const char* name = mStageNames != nullptr ? getBmgMessage(mStageNames, static_cast<std::uint32_t>(area)) : nullptr;
  writeText(mName, name != nullptr ? name : "", kNameBytes);
  // A single digit goes into the first pane and the second is hidden, so 7 reads 7 and 12 reads
  // 12.
  if (s.scenarioShines > 9) {
    showDigit("ss_1", s.scenarioShines / 10);
    showDigit("ss_2", s.scenarioShines % 10);
    guideShow(pane("ss_2"), true);
  } else {
    showDigit("ss_1", s.scenarioShines);
    guideShow(pane("ss_2"), false);
  }
  const bool extras = area >= 2;
  guideShow(pane("sq_i"), extras && s.extraShines >= 1);
  guideShow(pane("sq_1"), extras && s.extraShines >= 1);
  guideShow(pane("sq_2"), extras && s.extraShines >= 2);
  const std::int32_t r = s.coinRecord;
  // Unlike the shine count, two digits are the least shown here: 7 reads 07, 57 reads 57, and from
  // 100 on the third pane joins in.
  if (r >= 100) {
    showDigit("sc_1", r / 100);
    showDigit("sc_2", r / 10 % 10);
    showDigit("sc_3", r % 10);
    guideShow(pane("sc_3"), true);
  } else {
    showDigit("sc_1", r / 10);
    showDigit("sc_2", r % 10);
    guideShow(pane("sc_3"), false);
  }
  guideShow(pane("sc_s"), s.hundredCoinShine);
  guideShow(pane("sb_i"), area != 0);
  guideShow(pane("sc_t"), area != 0);
  if (s.blueCoins > 9) {
    showDigit("sb_1", s.blueCoins / 10);
    showDigit("sb_2", s.blueCoins % 10);
    guideShow(pane("sb_2"), true);
  } else {
    showDigit("sb_1", s.blueCoins);
    guideShow(pane("sb_2"), false);
  }
}

// ---- opening, closing ----------------------------------------------------------------------------

void Guide::reset(std::uint8_t directorArea) {
  mDirectorArea = directorArea;
  mCurrentArea = getAreaGroup(directorArea);
  // The European build counts area 20 as group 0, and showTownMap makes the same exception; the
  // two must agree.
  if (port::game_behaviour() == port::kBehaviourEurope && directorArea == 20) mCurrentArea = 0;
  // The count has to come first, because showArea reads the statistics it fills.
  countProgress();
  showArea(mCurrentArea);
  char id[5];
  for (int g = 0; g < 10; ++g) {
    std::snprintf(id, sizeof id, "mi%02d", g);
    guideShow(pane(id), g == mCurrentArea);
  }
  mBlinkStep = -4;
}

void Guide::prepare() {
  const std::int32_t area = guideDirectorArea();
  guidePlayerPlace(mPlayerX, mPlayerZ);
  // The archive must still be read: perform builds the screen when the 16 passes are over and then
  // does the reset that is skipped here.
  if (area >= 0 && !guideDirectorHasStageArchive() && mScreen == nullptr) {
    mDelay = 16;
    return;
  }
  if (mScreen == nullptr) {
    mFinished = 1;
    return;
  }
  mFinished = 0;
  // The statistics and the current area as they are now (the stage ran since the scene loaded).
  reset(area >= 0 ? static_cast<std::uint8_t>(area) : mDirectorArea);
}

void Guide::open() {
  // A missing screen closes the guide only when no build is pending; with a delay running the
  // state waits in kOpening until perform has built it.
  if (mScreen == nullptr && mDelay == 0) {
    closeAtOnce();
    return;
  }
  mState = kOpening;
}

// Without a screen the guide gives the pad back and drops the wipe asked for its opening: with
// nothing shown, play resumes as it was.
void Guide::closeAtOnce() {
  mFinished = 1;
  mState = kClosed;
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~kPadOwned);
  if (ScrnFader* f = fader()) f->setFadeState(ScrnFader::kOpen);
}

void Guide::releaseDetail() {
  if (mDetailArea >= 0 && mDetailArea < kWindows) {
    guideShow(mWindows[mDetailArea].pane, false);
    guideShow(mContents[mDetailArea].pane, false);
  }
  mDetailArea = -1;
}

// The cursor's place has no copy of its own: it is read back from the first cursor pane, and is 0
// without one.
std::int32_t Guide::cursorX() const { return mCursor[0].pane != nullptr ? mCursor[0].pane->mRect.x1 : 0; }
std::int32_t Guide::cursorY() const { return mCursor[0].pane != nullptr ? mCursor[0].pane->mRect.y1 : 0; }

void Guide::placeCursor(std::int32_t x, std::int32_t y) {
  if (mCursor[0].pane != nullptr) mCursor[0].pane->move(x, y);
  if (mCursor[1].pane != nullptr) mCursor[1].pane->move(x + 7, y + 4);
}

// Finds the area at a point, borders excluded. Markers come before highlights, and the first pane
// that holds the point decides: a closed area gives -1 even if another pane lies beneath it.
std::int32_t Guide::hitTest(std::int32_t x, std::int32_t y) const {
  const auto holds = [&](const Z2DPaneNode* p) {
    return p != nullptr && x > p->mRect.x1 && x < p->mRect.x2 && y > p->mRect.y1 && y < p->mRect.y2;
  };
  const auto opened = [&](std::int32_t area) {
    return area >= kStatAreas || (mHighlights[area] != nullptr && mHighlights[area]->mVisible != 0);
  };
  for (std::int32_t area = 0; area < kAreas; ++area) {
    if (holds(mMarkers[area])) return opened(area) ? area : -1;
  }
  for (std::int32_t area = 0; area < kStatAreas; ++area) {
    if (holds(mHighlights[area])) return opened(area) ? area : -1;
  }
  return -1;
}

// Opens an area's window by growing it from its marker while the cursor fades out. An area without
// a window is ignored and the state stays as it was.
void Guide::openDetail(std::int32_t area) {
  if (area < 0 || area >= kWindows || mWindows[area].pane == nullptr) return;
  mDetailArea = area;
  TAnimPane& w = mWindows[area];
  const Z2DPaneNode* m = mMarkers[area];
  // Offsets are counted from the window's resting place: a marker at 300 and a window at 120 give
  // 180, so the window starts at 300 and slides to 120. Its starting top edge is 40 above the
  // marker's.
  const float fromX = m != nullptr ? static_cast<float>(m->mRect.x1 - w.baseRect.x1) : 0.0f;
  const float fromY = m != nullptr ? static_cast<float>(m->mRect.y1 - 40 - w.baseRect.y1) : 0.0f;
  guideShow(w.pane, true);
  w.moveTween.start(kDetailFrames, 0.0f, 0.0f, fromX, fromY);
  w.moveActive = 1;
  w.sizeTween.start(kDetailFrames, static_cast<float>(w.baseRect.width()), static_cast<float>(w.baseRect.height()), 0.0f,
                    0.0f);
  w.sizeActive = 1;
  // The start place and size are set now, or the window would show at full size until the first
  // update.
  w.pane->move(w.baseRect.x1 + roundPaneValue(fromX), w.baseRect.y1 + roundPaneValue(fromY));
  w.pane->resize(0, 0);
  guideShow(mContents[area].pane, true);
  guideFade(mContents[area], 0.0f, kContentFade, 255);
  guideFade(mCursor[0], 255.0f, -kContentFade, 0);
  guideFade(mCursor[1], static_cast<float>(kCursorBAlpha), -4.0f, 0);
  if (area == 1) showTownMap();
  startSoundNoPosGated(kSoundOpen);
  mState = kDetailOpening;
}

// Runs openDetail backwards, with end and start of the tweens swapped. The window stays visible
// while it shrinks; releaseDetail hides it when step sees the tweens ended.
void Guide::closeDetail(std::int32_t area) {
  if (area < 0 || area >= kWindows) return;
  TAnimPane& w = mWindows[area];
  const Z2DPaneNode* m = mMarkers[area];
  const float toX = m != nullptr ? static_cast<float>(m->mRect.x1 - w.baseRect.x1) : 0.0f;
  const float toY = m != nullptr ? static_cast<float>(m->mRect.y1 - 40 - w.baseRect.y1) : 0.0f;
  w.moveTween.start(kDetailFrames, toX, toY, 0.0f, 0.0f);
  w.moveActive = 1;
  w.sizeTween.start(kDetailFrames, 0.0f, 0.0f, static_cast<float>(w.baseRect.width()),
                    static_cast<float>(w.baseRect.height()));
  w.sizeActive = 1;
  guideFade(mContents[area], 255.0f, -kContentFade, 0);
  guideFade(mCursor[0], 0.0f, kContentFade, 255);
  guideFade(mCursor[1], 0.0f, 4.0f, static_cast<std::int16_t>(kCursorBAlpha));
  startSoundNoPosGated(kSoundClose);
  mState = kDetailClosing;
}

void Guide::showTownMap() {
  const bool town = getAreaGroup(mDirectorArea) == 1 &&
                    !(port::game_behaviour() == port::kBehaviourEurope && mDirectorArea == 20);
  if (!town || mTownMark == nullptr || mTownMap == nullptr) {
    guideShow(mTownMark, false);
    return;
  }
  const float w = static_cast<float>(mTownMap->width()), h = static_cast<float>(mTownMap->height());
  const float markW = static_cast<float>(mTownMark->width()), markH = static_cast<float>(mTownMark->height());
  const auto inside = [](float v, float limit) { return v < 0.0f ? 0.0f : v > limit ? limit : v; };
  // Maps the player's position to the map, whose middle is the origin and whose width stands for
  // 25000 units. With a width of 250 and a mark 10 wide, x = 5000 gives 125 + 50 - 2 - 5 = 168;
  // the result is held within 0 and the width.
  const float x = inside(w * 0.5f + mPlayerX * w / 25000.0f - 2.0f - markW * 0.5f, w);
  const float y = inside(h * 0.5f + mPlayerZ * h / 21200.0f + markH * 0.5f, h);
  mTownMark->move(mTownMap->mRect.x1 + static_cast<std::int32_t>(x), mTownMap->mRect.y1 + static_cast<std::int32_t>(y));
  guideShow(mTownMark, true);
  const TFlagStore* flags = TFlagStore::instance();
  char id[5];
  for (int g = 1; g <= 8; ++g) {
    std::snprintf(id, sizeof id, "01g%d", g);
    guideShow(pane(id), flags != nullptr && flags->getBit(kTownMarks + static_cast<std::uint32_t>(g - 1)));
  }
}

// ---- the frame -----------------------------------------------------------------------------------

void Guide::blinkHighlight(std::int32_t area) {
  // Moves a highlight's alpha between 30 and 255 by 4 a call, keeping the value in the pane
  // itself: 32 falling gives 28, which becomes 30 and turns the step to 4. The area must be below
  // kStatAreas; browse checks that.
  Z2DPaneNode* p = mHighlights[area];
  if (p == nullptr) return;
  std::int32_t alpha = p->mAlpha + mBlinkStep;
  if (mBlinkStep < 0 && alpha < kBlinkLow) alpha = kBlinkLow, mBlinkStep = 4;
  if (mBlinkStep > 0 && alpha >= 256) alpha = 255, mBlinkStep = -4;
  guideAlpha(p, alpha);
}

void Guide::animateDrawings() {
  if (mFrame % 90 == 0) {
    // The phase flips on frames divisible by 90, frame 0 included, and the drawings change
    // picture, mirroring or angle along with it.
    mDrawingPhase ^= 1;
    for (const char* id : {"10", "13", "16", "17", "18"}) guideShowPicture(pane(id), mDrawingPhase);
    for (const char* id : {"11", "14", "15"}) {
      if (Z2DPicturePane* p = picture(id)) p->mMirror ^= Z2DPicturePane::kMirrorX;
    }
    if (Z2DPaneNode* p = pane("12")) p->mAngle = mDrawingPhase != 0 ? 30.0f : 0.0f;
    if (Z2DPaneNode* p = pane("19")) p->mAngle = mDrawingPhase != 0 ? -45.0f : 0.0f;
  }
  // The path starts and ends at 0 and bends through -5 or 5 in turn, so the fish bobs up and then
  // down without drifting.
  if (mFrame % 45 == 0) mFish.startMove(45, {0, 0}, {0, mFrame % 90 == 0 ? -5 : 5}, {0, 0});
  mFish.update();
  guideAlpha(mClick, mFrame % 180 < 130 ? 255 : 0);
  if (mFrame % 270 == 0) {
    mShadeOut ^= 1;
    const float from = mShade.pane != nullptr ? static_cast<float>(mShade.pane->mAlpha) : 0.0f;
    const float to = mShadeOut != 0 ? 0.0f : static_cast<float>(mShadeAlpha);
    // The step is taken from the present alpha, so the fade reaches its target after 270 steps:
    // from 191 to 0 it is about -0.71.
    guideFade(mShade, from, (to - from) / 270.0f, static_cast<std::int16_t>(to));
  }
  mShade.update();
  mPulse += mPulseStep;
  if (mPulse >= kPulseHigh) mPulse = kPulseHigh, mPulseStep = -3;
  if (mPulse <= kPulseLow) mPulse = kPulseLow, mPulseStep = 3;
  for (int area = 0; area < kStatAreas; ++area) guideAlpha(mMarkers[area], mPulse > 255 ? 255 : mPulse);
}

// Handles one frame of free cursor movement: leave, move, look up the area beneath, then react to
// it. A closing press returns at once, so the cursor does not move on that frame.
void Guide::browse() {
  TPlayerPad* pad = mPad;
  if (pad != nullptr) pad->mMode = static_cast<std::uint16_t>(pad->mMode | kPadOwned);
  const std::uint32_t menu = pad != nullptr ? pad->mActionsStarted : 0;
  const std::uint32_t buttons = pad != nullptr ? pad->mButtons.pressed : 0;
  if ((menu & kBack) != 0 || (buttons & kCloseButton) != 0) {
    mState = kClosing;
    return;
  }
  const float sx = pad != nullptr ? pad->mMenuStick[0] : 0.0f, sy = pad != nullptr ? pad->mMenuStick[1] : 0.0f;
  // The cast drops the fraction: a stick value of 1 moves 3 pixels a frame, and one of 0.3 gives
  // 0.96 and so no movement. The vertical part is negated because screen y grows downwards.
  std::int32_t x = cursorX() + static_cast<std::int32_t>(3.2f * sx);
  std::int32_t y = cursorY() + static_cast<std::int32_t>(-3.2f * sy);
  x = x < kCursorMinX ? kCursorMinX : x > kCursorMaxX ? kCursorMaxX : x;
  y = y < kCursorMinY ? kCursorMinY : y > kCursorMaxY ? kCursorMaxY : y;
  placeCursor(x, y);

  // The point tested is not the pane's corner but 2 to the left and 10 below it.
  const std::int32_t area = hitTest(x - 2, y + 10);
  if (area >= 0) {
    if ((menu & kConfirm) != 0) {
      openDetail(area);
    } else if (area < kStatAreas) {
      blinkHighlight(area);
      if (mFrame % 45 == 0) {
        mCursorPicture ^= 1;
        for (const TAnimPane& c : mCursor) guideShowPicture(c.pane, mCursorPicture);
      }
    }
  }
  if (area != mCurrentArea) {
    showArea(area);
    // The area being left gets its full alpha back, or it would stay at whatever the blinking had
    // reached. This uses the old mCurrentArea, which is therefore replaced last.
    if (mCurrentArea >= 0 && mCurrentArea < kStatAreas) guideAlpha(mHighlights[mCurrentArea], 255);
    if (area < 0) {
      mCursorPicture = 0;
      for (const TAnimPane& c : mCursor) guideShowPicture(c.pane, 0);
    }
    mBlinkStep = -4;
    mCurrentArea = area;
  }
  animateDrawings();
  if (++mFrame > kCounterWrap) mFrame = 0;
}

void Guide::step() {
  ScrnFader* f = fader();
  // Every animation steps each frame, whatever the state.
  bool windows = true;
  for (int n = 0; n < kWindows; ++n) {
    // Results are stored before they are combined, so that a short-circuit cannot skip an update.
    // Just the open window's result counts; with none open, windows stays true.
    const bool w = mWindows[n].update();
    const bool c = mContents[n].update();
    if (n == mDetailArea) windows = w && c;
  }
  const bool cursorA = mCursor[0].update();
  const bool cursorB = mCursor[1].update();
  const bool cursors = cursorA && cursorB;
  switch (mState) {
    case kBrowsing:
      browse();
      break;
    case kDetailOpening:
      if (windows && cursors) mState = kDetailShown;
      break;
    case kDetailShown: {
      const std::uint32_t menu = mPad != nullptr ? mPad->mActionsStarted : 0;
      const std::uint32_t buttons = mPad != nullptr ? mPad->mButtons.pressed : 0;
      if ((menu & (kConfirm | kBack)) != 0) {
        closeDetail(mDetailArea);
      } else if ((buttons & kCloseButton) != 0) {
        // Leaves the guide with the window still open; kFadingOut hides it once the screen is
        // covered.
        mState = kClosing;
      }
      break;
    }
    case kDetailClosing:
      if (windows && cursors) {
        releaseDetail();
        mState = kBrowsing;
        mFrame = 0;
      }
      break;
    case kClosing:
      // Wipe 6 covers the screen and wipe 5 uncovers it: the states that follow wait for kClosed
      // and kOpen.
      if (f != nullptr) f->requestWipe(6, 1.0f, 0.0f);
      if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~kPadOwned);
      startSoundNoPosGated(kSoundLeave);
      mState = kFadingOut;
      break;
    case kOpening: {
      if (mCurrentArea >= 0 && mCurrentArea < kAreas && mMarkers[mCurrentArea] != nullptr) {
        const ZTLRect& r = mMarkers[mCurrentArea]->mRect;
        placeCursor(r.x1 + 6, r.y2 - 1);
      }
      // The opening wipe waits until the screen is fully covered and load has run; without a fader
      // there is no cover to wait for.
      if (mLoaded != 0 && (f == nullptr || f->mState == ScrnFader::kClosed)) {
        if (f != nullptr) f->requestWipe(5, 1.0f, 0.0f);
        mState = kFadingIn;
      }
      break;
    }
    case kFadingIn:
      if (f == nullptr || f->mState == ScrnFader::kOpen) {
        mState = kBrowsing;
        guideAlpha(mCursor[0].pane, 255);
        guideAlpha(mCursor[1].pane, kCursorBAlpha);
      }
      break;
    case kFadingOut:
      if (f == nullptr || f->mState == ScrnFader::kClosed) {
        // Uncovers the play behind the guide; from here perform no longer draws it, because the
        // state is kClosed.
        if (f != nullptr) f->requestWipe(5, 1.0f, 0.0f);
        releaseDetail();
        mFinished = 1;
        mState = kClosed;
        OSPrintReport("[screen] guide: closed\n");
      }
      break;
    default:
      break;
  }
}

void Guide::restingShot() {
  static const bool on = std::getenv("KVR_PORT_GUIDE_SHOTS") != nullptr;
  static std::int32_t shots = 0;
  static std::int32_t lastX = -1, lastY = -1;
  static std::uint8_t lastState = kClosed;
  if (!on) return;
  const bool still = cursorX() == lastX && cursorY() == lastY && mState == lastState;
  lastX = cursorX(), lastY = cursorY(), lastState = mState;
  if ((mState != kBrowsing && mState != kDetailShown) || !still) {
    mRestFrames = 0;
    return;
  }
  // Compared for equality, so one rest gives one shot: the count goes on past 20 and returns to 0
  // when the cursor or the state changes.
  if (++mRestFrames != 20) return;
  const std::int32_t shot = ++shots;
  const platform::MallocScope hostMemory;
  port::request_window_screenshot("guide_" + std::to_string(shot) + ".bmp");
  OSPrintReport("[screen] guide: shot %d asked for at frame %u: state %u, cursor (%d, %d), area %d\n",
                static_cast<int>(shot), port::frame_count(), static_cast<unsigned>(mState),
                static_cast<int>(cursorX()), static_cast<int>(cursorY()), static_cast<int>(mCurrentArea));
}

void Guide::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The first test keeps the count from going below 0; from 16 the build comes on the 16th control
  // pass.
  if ((passFlags & kZSGPassControl) != 0 && mDelay > 0 && --mDelay == 0) {
    build(screenArchive("guide"));
    mFinished = mScreen != nullptr ? 0 : 1;
    const std::int32_t area = guideDirectorArea();
    reset(area >= 0 ? static_cast<std::uint8_t>(area) : mDirectorArea);
    // The guide may have been opened during the wait; if the build then fails, it has to give back
    // the pad and drop the wipe.
    if (mScreen == nullptr && mState != kClosed) closeAtOnce();
  }
  // Not drawn in kOpening, when the covering wipe may still be running and the stage still in
  // view.
  if ((passFlags & kZSGPassDraw) != 0 && mState != kClosed && mState != kOpening && mScreen != nullptr) {
    resetGXDefaults();
    resetModelGXState();
    drawScreenInPass(mScreen, context);
  }
  // Comes after the draw, so with both flags in one call the new state shows on the next draw.
  if ((passFlags & kZSGPassControl) != 0 && mScreen != nullptr && mDelay == 0) {
    step();
    restingShot();
  }
}
