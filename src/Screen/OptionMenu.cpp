/*
 * Runs an option menu over one screen layout: the stick picks an item, and the player's leaving
 * the ground steps its value. Everything outside the layout (flags, sounds, rumble, stick, region)
 * is reached through a world object, whose stage implementation stands at the end. Building binds
 * panes to items by the tables below and reads the stored flags. open then shows the menu, and
 * update runs once per step: it animates the items, takes input and writes the values back. The
 * region decides how many items, language pictures and rumble pictures there are, so most steps
 * consult its build table.
 */
#include "Screen/OptionMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Player/RuvioAccess.h"
#include "Screen/BmgMessage.h"
#include "Screen/CardLoad.h"
#include "Screen/CardLoadText.h"
#include "Screen/ScreenCommon.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z2D/Z2DPaneNode.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSISoundHandle.h"
#include "Zutil/ZTLTexture.h"
#include "platform/malloc_scope.h"
#include "port/console/os/os.h"
#include "port/retrace.h"
#include "port/window_shot.h"

namespace {

constexpr std::uint32_t kItemChangeSound = 18453;
constexpr std::uint32_t kDecideSound = 18460;
constexpr std::int32_t kRumbleOnType = 8;
constexpr std::uint8_t kInactiveAlpha = 150;
constexpr std::int32_t kFadeFrames = 30;
constexpr std::int16_t kDemoFrames = 289;
constexpr const char* kSuffix[5] = {"en", "ge", "fr", "sp", "it"};
constexpr const char* kFolder[5] = {"", "ge/", "fr/", "sp/", "it/"};

std::uint32_t id(const char* text) { return cardLoadPaneId(text); }

// Choice panes in value order.
constexpr std::uint32_t kRumbleChoices[2] = {Z2DFourCC("sel1"), Z2DFourCC("sel0")};  // off, on
// Mono, stereo and surround for values 0, 1 and 2. The pane numbers do not follow the values, so
// the order here is what ties them together.
constexpr std::uint32_t kSoundChoices[3] = {Z2DFourCC("sel3"), Z2DFourCC("sel2"), Z2DFourCC("sel4")};
constexpr std::uint32_t kSubtitleChoices[2] = {Z2DFourCC("sel6"), Z2DFourCC("sel5")};  // off, on
constexpr std::uint32_t kLanguageChoices[5] = {Z2DFourCC("lan0"), Z2DFourCC("lan1"), Z2DFourCC("lan2"),
                                               Z2DFourCC("lan3"), Z2DFourCC("lan4")};

// The sound choices: demonstration sound and output mode by value.
constexpr std::uint32_t kDemoSounds[3] = {34883, 34890, 34891};

// What one menu item needs from the layout: its frame pane, the label that pulses, its choice
// panes and the pictures that change with the language.
struct ItemTable {
  const char* frame;
  const char* highlight;
  const std::uint32_t* choices;
  std::int32_t choiceCount;
  // Pictures given per language: pane and image name.
  struct Picture {
    const char* pane;
    const char* image;
  } pictures[TOptionItem::kMaxPictures];
  std::int32_t pictureCount;
};

// Row i describes mItems[i], so the order must match the item numbers. A build offers the first
// rows only: two stop after sound, three after subtitles.
constexpr ItemTable kItems[4] = {
    {"oya1", "me_0", kRumbleChoices, 2,
     {{"m_1", "select_rumble.bti"}, {"sel0", "select_on.bti"}, {"sel1", "select_off.bti"}}, 3},
    {"oya2", "me_1", kSoundChoices, 3,
     {{"m_2", "select_sound.bti"}, {"sel2", "select_stereo.bti"}, {"sel3", "select_mono.bti"},
      {"sel4", "select_surround.bti"}},
     4},
    {"txp2", "me_2", kSubtitleChoices, 2,
     {{"m_3", "select_subtitles.bti"}, {"sel5", "select_on.bti"}, {"sel6", "select_off.bti"}}, 3},
    {"txp3", "me_3", kLanguageChoices, 5, {{"m_4", "select_language.bti"}}, 1},
};

using Entry = TOptionFlipBook::Entry;
constexpr std::uint32_t P(const char (&s)[5]) { return Z2DFourCC(s); }
// The sound item's flip-books, grouped by choice: mono 2, stereo 3, surround 5.
constexpr Entry kMono0[] = {{P("fa_0"), 0.3f}, {P("fa_1"), 0.3f}};
constexpr Entry kMono1[] = {{P("sp0a"), 0.3f}, {P("sp0b"), 0.3f}};
constexpr Entry kStereo0[] = {{P("fa_4"), 0.3f}, {P("fa_5"), 0.3f}, {P("fa_4"), 0.3f}, {P("fa_5"), 0.3f},
                              {P("fa_2"), 0.3f}, {P("fa_3"), 0.3f}, {P("fa_2"), 0.3f}, {P("fa_3"), 0.3f}};
constexpr Entry kStereo1[] = {{P("sp1a"), 1.2f}, {P("sp1b"), 0.3f}, {P("sp1a"), 0.3f}, {P("sp1b"), 0.3f},
                              {P("sp1a"), 0.3f}};
// The last two entries name the same pane, which stays visible across the change because step
// hides the old entry before it shows the new one.
constexpr Entry kStereo2[] = {{P("sp0b"), 0.3f}, {P("sp0a"), 0.3f}, {P("sp0b"), 0.3f}, {P("sp0a"), 0.3f},
                              {P("sp0a"), 1.2f}};
constexpr Entry kSurround0[] = {{P("fa_8"), 0.3f}, {P("fa_9"), 0.3f}, {P("fa_8"), 0.3f}, {P("fa_9"), 0.3f},
                                {P("fa_6"), 0.3f}, {P("fa_7"), 0.3f}, {P("fa_6"), 0.3f}, {P("fa_7"), 0.3f}};
constexpr Entry kSurround1[] = {{P("sp2c"), 0.3f}, {P("sp2d"), 0.3f}, {P("sp2c"), 0.3f}, {P("sp2d"), 0.3f},
                                {P("sp2c"), 1.2f}};
constexpr Entry kSurround2[] = {{P("sp2b"), 0.3f}, {P("sp2a"), 0.3f}, {P("sp2b"), 0.3f}, {P("sp2a"), 0.3f},
                                {P("sp2a"), 1.2f}};
constexpr Entry kSurround3[] = {{P("sp2g"), 1.2f}, {P("sp2g"), 0.3f}, {P("sp2h"), 0.3f}, {P("sp2g"), 0.3f},
                                {P("sp2h"), 0.3f}};
constexpr Entry kSurround4[] = {{P("sp2e"), 1.2f}, {P("sp2f"), 0.3f}, {P("sp2e"), 0.3f}, {P("sp2f"), 0.3f},
                                {P("sp2e"), 0.3f}};
// Lets books of different lengths sit in one array, with the length taken from the array type by
// book().
struct BookTable {
  const Entry* entries;
  std::int32_t count;
};
template <std::size_t N>
constexpr BookTable book(const Entry (&e)[N]) {
  return {e, static_cast<std::int32_t>(N)};
}
constexpr BookTable kBooks[10] = {book(kMono0),     book(kMono1),     book(kStereo0),   book(kStereo1),
                                  book(kStereo2),   book(kSurround0), book(kSurround1), book(kSurround2),
                                  book(kSurround3), book(kSurround4)};
// Where each sound choice's books begin in kBooks, and how many there are: choice 1 takes books 2
// to 4, choice 2 takes books 5 to 9.
constexpr std::int32_t kSetFirst[3] = {0, 2, 5};
constexpr std::int32_t kSetCount[3] = {2, 3, 5};

// The rumble item's picture outside Europe, by choice: off stands still, on shakes and settles.
constexpr Entry kRumbleStill[] = {{P("cnt0"), 1.0f}};
// Nine entries of 0.03 and a rest of 2.0 make 2.27; at 120 frames to the unit, about 32 frames of
// shaking and 240 of rest.
constexpr Entry kRumbleShake[] = {{P("cnt0"), 0.03f}, {P("cnt1"), 0.03f}, {P("cnt2"), 0.03f}, {P("cnt1"), 0.03f},
                                  {P("cnt2"), 0.03f}, {P("cnt1"), 0.03f}, {P("cnt2"), 0.03f}, {P("cnt1"), 0.03f},
                                  {P("cnt2"), 0.03f}, {P("cnt0"), 2.0f}};
constexpr BookTable kRumbleBooks[2] = {book(kRumbleStill), book(kRumbleShake)};

// What differs by build: the items offered (top to bottom), the per-language pictures and help,
// the rumble picture and the Japanese bubble panes per item.
struct BuildTable {
  std::int32_t items;
  bool languages;
  bool rumblePicture;
  const char* bubbles[2][TOptionItem::kMaxBubbles];
  std::int32_t bubbleCount[2];
};
// Indexed by the numeric value of port::Region, so the rows must stay in the enumeration's order.
constexpr BuildTable kBuilds[3] = {
    {2, false, true, {{"bub0", "bub1", "bub2"}, {"bub3", "bub4"}}, {3, 2}},  // Japan
    {4, true, false, {}, {0, 0}},                                            // Europe
    {3, false, true, {}, {0, 0}},                                            // US
};
const BuildTable& buildTable(port::Region r) {
  const auto i = static_cast<std::int32_t>(r);
  // A value outside the table is treated as Europe, row 1.
  return kBuilds[i >= 0 && i < 3 ? i : 1];
}

void show(Z2DPaneNode* pane, bool shown) {
  if (pane != nullptr) pane->mVisible = shown ? 1 : 0;
}
void show(Z2DScreen* screen, std::uint32_t paneId, bool shown) {
  if (screen != nullptr) show(screen->search(paneId), shown);
}

void setRect(Z2DPaneNode* pane, const ZTLRect& r) {
  if (pane == nullptr) return;
  pane->move(r.x1, r.y1);
  pane->resize(r.width(), r.height());
}

// The rectangle resized to `width` about its centre.
ZTLRect widthAboutCentre(const ZTLRect& r, std::int32_t width) {
  // From x 100 and width 60 to width 90, the left edge becomes 100 + (60 - 90) / 2 = 85 and the
  // right edge 175. The top and bottom stay.
  const std::int32_t x1 = r.x1 + (r.width() - width) / 2;
  return ZTLRect{x1, r.y1, x1 + width, r.y2};
}

// Sets the flag on everything below the pane but not on the pane itself, whose own alpha the
// item's fade drives.
void setDescendantsInherit(Z2DPaneNode* pane, bool inherit) {
  for (Z2DPaneNode* c = pane != nullptr ? pane->firstChild() : nullptr; c != nullptr; c = c->nextSibling()) {
    c->mInheritAlpha = inherit ? 1 : 0;
    setDescendantsInherit(c, inherit);
  }
}

Z2DPicturePane* findPicture(Z2DScreen* screen, const char* name) {
  Z2DPaneNode* p = screen != nullptr ? findPane(screen, id(name)) : nullptr;
  // The kind is checked before the cast, so a pane of another kind under that name counts as
  // missing.
  return p != nullptr && p->mKind == Z2DPaneNode::kKindPicture ? static_cast<Z2DPicturePane*>(p) : nullptr;
}

// The picture shows the image and takes its width; the width, or -1 when the image was refused.
std::int32_t putImage(Z2DPicturePane* picture, const void* image) {
  if (picture == nullptr || image == nullptr || picture->replaceImage(image, 0) == nullptr) return -1;
  return picture->mTextures[0] != nullptr ? picture->mTextures[0]->mWidth : -1;
}

}  // namespace

// ---- Parts ---------------------------------------------------------------------------------------

void TOptionChoiceList::show() {
  // Exactly the pane at the current index is shown and the others are hidden; an index outside the
  // list would hide all of them.
  for (std::int32_t i = 0; i < count; ++i) ::show(screen, ids[i], i == current);
}

void TOptionChoiceList::set(std::int32_t index) {
  current = index;
  show();
}

// Steps to the next value and wraps: with three choices, 2 goes to 0.
void TOptionChoiceList::advance() { set(current + 1 < count ? current + 1 : 0); }

void TOptionLabelPulse::restart() { frames.reset(120); }

// Scales the label about the centre of its base rectangle. Working from base and not from the
// pane's present rectangle keeps integer rounding from adding up over the frames.
void TOptionLabelPulse::apply() {
  if (pane == nullptr) return;
  float s = 1.0f;
  if (gZMathSinCos.mSin != nullptr) {
    // The 120 frames span one full turn of 65536: frame 30 gives 16384, a quarter turn, and the
    // largest scale, 1 + amplitude. From frame 60 on the 16-bit angle turns negative, which is the
    // same direction on the circle.
    const auto angle = static_cast<std::int16_t>(static_cast<std::int32_t>(frames.mFrame * 65536.0f / 120.0f));
    s = 1.0f + amplitude * ZMathSinS16(angle);
  }
  const auto w = static_cast<std::int32_t>(static_cast<float>(base.width()) * s);
  const auto h = static_cast<std::int32_t>(static_cast<float>(base.height()) * s);
  const std::int32_t x1 = base.x1 + (base.width() - w) / 2, y1 = base.y1 + (base.height() - h) / 2;
  setRect(pane, ZTLRect{x1, y1, x1 + w, y1 + h});
}

void TOptionLabelPulse::step() {
  // Applied before the counter advances, so a restarted pulse first shows the label at its base
  // size.
  apply();
  frames.advance();
}

// Rewinds the book: the run length is computed from all durations, every pane is hidden, and entry
// 0 is shown until its due frame. For the shaking rumble book, 2.27 * 120 = 272.4 is cut to 272,
// and 1 is added to make 273.
void TOptionFlipBook::start() {
  float total = 0.0f;
  for (std::int32_t i = 0; i < count; ++i) total += entries[i].duration;
  frames.reset(static_cast<std::int16_t>(static_cast<std::int32_t>(total * 120.0f) + 1));
  hideAll();
  current = 0;
  if (count > 0) {
    show(screen, entries[0].id, true);
    due = entries[0].duration * 120.0f;
  }
}

void TOptionFlipBook::hideAll() {
  for (std::int32_t i = 0; i < count; ++i) show(screen, entries[i].id, false);
}

void TOptionFlipBook::step() {
  if (count <= 0) return;
  show(screen, entries[current].id, true);
  if (frames.passed(due)) {
    // Hidden first, then shown: when two neighbouring entries name the same pane, the opposite
    // order would leave it invisible.
    show(screen, entries[current].id, false);
    current = current + 1 < count ? current + 1 : 0;
    show(screen, entries[current].id, true);
    // The due frame adds up and is not counted from the present frame, so fractions are not lost:
    // entries of 0.03 fall due at 3.6, 7.2, 10.8 and so on.
    due += entries[current].duration * 120.0f;
  }
  frames.advance();
  // State 2 is the end of the run; the book goes back to entry 0 with a fresh due frame, whatever
  // entry it had reached.
  if (frames.mState == 2) {
    show(screen, entries[current].id, false);
    current = 0;
    show(screen, entries[0].id, true);
    due = entries[0].duration * 120.0f;
  }
}

// ---- The menu ------------------------------------------------------------------------------------

TOptionMenu::TOptionMenu() : mWorld(&stageOptionMenuWorld()) {}

void TOptionMenu::build(ZCOArchive* archive, ZTLFontBase* font) {
  // The layout is looked up before a screen is made from it. On failure nothing is bound, and
  // mItemCount is left as it was.
  if (archive == nullptr || ZCOFileLoader::getResourceByName("option.blo", archive) == nullptr) {
    OSPrintReport("[screen] the \"option\" archive has no \"option.blo\": the option menu stays empty\n");
    return;
  }
  auto* screen = new (std::nothrow) Z2DScreen("option.blo", archive);
  if (screen == nullptr) return;
  const void* messages[5] = {};
  // Outside Europe the help text is the layout's own: no message file is read.
  if (buildTable(mWorld->buildRegion()).languages) {
    char path[64];
    for (std::int32_t l = 0; l < 5; ++l) {
      std::snprintf(path, sizeof path, "/option/loadmessage_%s.bmg", kSuffix[l]);
      messages[l] = ZCOFileLoader::getResourceByPath(path);
      if (messages[l] == nullptr) OSPrintReport("[screen] %s is missing: the option menu's help stays blank\n", path);
    }
  }
  build(screen, font, messages);
  OSPrintReport("[screen] option menu built: \"option.blo\", rumble %d, sound %d, subtitles %d, language %d, %d items\n",
                value(kRumble), value(kSound), value(kSubtitles), value(kLanguage), mItemCount);
}

void TOptionMenu::build(Z2DScreen* screen, ZTLFontBase* font, const void* const messages[5]) {
  if (screen == nullptr) return;
  mScreen = screen;
  // The region is settled first, because the item count, bindItems and the image loading below all
  // depend on it.
  mBuild = mWorld->buildRegion();
  mItemCount = buildTable(mBuild).items;
  screen->setCullModeAll(2);
  for (Z2DTextBoxPane** box : {&mHelpA, &mHelpB}) {
    // A pane that is missing or of another kind leaves the box null, and the help is then not
    // shown there.
    Z2DPaneNode* p = findPane(screen, id(box == &mHelpA ? "m_0a" : "m_0b"));
    *box = p != nullptr && p->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(p) : nullptr;
    ensureTextCapacity(*box, kHelpBytes);
    if (*box != nullptr && font != nullptr) (*box)->useFont(font);
  }
  for (std::int32_t l = 0; l < 5; ++l) mHelpMessages[l] = messages != nullptr ? messages[l] : nullptr;

  mArrow.screen = screen;
  mArrow.pane = findPane(screen, id("yaji"));
  // The resting rectangle is remembered here because arrowStep stretches the pane from it on every
  // step.
  if (mArrow.pane != nullptr) mArrow.base = mArrow.pane->mRect;
  mArrow.fade = 1;
  mArrow.bounce = 0;
  mArrow.picture = findPicture(screen, "s_1");

  bindItems();
  // The images are only collected now; applyLanguage puts them on the panes when the menu opens or
  // the language changes.
  if (buildTable(mBuild).languages) loadImages();
  mItem = kRumble;
  makeCurrent(mItems[kRumble]);
  for (std::int32_t i = 1; i < mItemCount; ++i) makeInactive(i);
  // Read after the items are bound, as the stored values replace choice 0, which bindItems has
  // just shown.
  readValues();
  mWasAirborne = 0;
  mStickArmed = 1;
}

void TOptionMenu::bindItems() {
  const BuildTable& build = buildTable(mBuild);
  for (std::int32_t i = 0; i < mItemCount; ++i) {
    const ItemTable& t = kItems[i];
    TOptionItem& item = mItems[i];
    item.screen = mScreen;
    item.frame = TAnimPane(mScreen, id(t.frame));
    // The layout's own alpha is saved as the item's bright level, before makeInactive overwrites
    // it on the pane.
    item.fullAlpha = item.frame.pane != nullptr ? item.frame.pane->mAlpha : 255;
    item.pulse.pane = findPane(mScreen, id(t.highlight));
    if (item.pulse.pane != nullptr) item.pulse.base = item.pulse.pane->mRect;
    item.pulse.restart();
    item.choices = {mScreen, t.choices, t.choiceCount, 0};
    item.choices.show();
    // With no language pictures, applyLanguage has nothing to replace on the item.
    item.pictureCount = build.languages ? t.pictureCount : 0;
    for (std::int32_t k = 0; k < item.pictureCount; ++k) item.pictures[k] = findPicture(mScreen, t.pictures[k].pane);
    item.bubbleCount = i < 2 ? build.bubbleCount[i] : 0;
    for (std::int32_t k = 0; k < item.bubbleCount; ++k) item.bubbles[k] = findPane(mScreen, id(build.bubbles[i][k]));
    item.testPulse = false;
    item.setCount = 0;
    if (i == kRumble && build.rumblePicture) {
      // One book per choice: set 0 stands still for off, set 1 shakes for on. Where there is no
      // rumble picture, setCount stays 0 and the test never starts.
      for (std::int32_t s = 0; s < 2; ++s) {
        item.books[s].screen = mScreen;
        item.books[s].entries = kRumbleBooks[s].entries;
        item.books[s].count = kRumbleBooks[s].count;
        item.sets[s] = {&item.books[s], 1};
      }
      item.setCount = 2;
    }
    item.demo = i == kSound;
    if (item.demo) {
      for (std::int32_t b = 0; b < 10; ++b) {
        item.books[b].screen = mScreen;
        item.books[b].entries = kBooks[b].entries;
        item.books[b].count = kBooks[b].count;
      }
      // The sets only point into item.books, so the books must stay in place for as long as the
      // item is used.
      for (std::int32_t s = 0; s < 3; ++s) item.sets[s] = {&item.books[kSetFirst[s]], kSetCount[s]};
      item.setCount = 3;
      item.demoTimer.reset(kDemoFrames);
    }
  }
  showPictureSet(mItems[kSound]);
}

void TOptionMenu::loadImages() {
  char path[96];
  // Fills one image slot per language. Folder and name give for instance
  // "/option/timg/ge/select_on.bti", while the first language has no folder of its own. A missing
  // image stays null, which putImage refuses.
  auto load = [&](const void* (&images)[5], const char* name) {
    for (std::int32_t l = 0; l < 5; ++l) {
      std::snprintf(path, sizeof path, "/option/timg/%s%s", kFolder[l], name);
      images[l] = ZCOFileLoader::getResourceByPath(path);
      if (images[l] == nullptr) OSPrintReport("[screen] %s is missing: the option menu keeps the layout's image\n", path);
    }
  };
  load(mArrow.images, "select_quit.bti");
  for (std::int32_t i = 0; i < 4; ++i) {
    for (std::int32_t k = 0; k < kItems[i].pictureCount; ++k) load(mItems[i].images[k], kItems[i].pictures[k].image);
  }
}

std::int32_t TOptionMenu::currentLanguage() const {
  const std::int32_t l = value(kLanguage);
  // The stored value serves as an index into five-entry arrays, so anything outside 0 to 4 falls
  // back to 0.
  return l >= 0 && l < 5 ? l : 0;
}

void TOptionMenu::inheritAlpha(TOptionItem& item, bool inherit) { setDescendantsInherit(item.frame.pane, inherit); }

void TOptionMenu::hideBubbles(TOptionItem& item) {
  for (std::int32_t k = 0; k < item.bubbleCount; ++k) {
    if (item.bubbles[k] != nullptr) item.bubbles[k]->mAlpha = 0;
  }
}

// Brings an item to full alpha at once and stops any fade still running, so an item chosen again
// while dimming does not go on fading.
void TOptionMenu::makeCurrent(TOptionItem& item) {
  item.state = TOptionItem::kCurrent;
  item.frame.alpha = item.fullAlpha;
  item.frame.alphaActive = 0;
  if (item.frame.pane != nullptr) item.frame.pane->mAlpha = item.fullAlpha;
  inheritAlpha(item, false);
  item.pulse.frames.mRate = 1.0f;
  hideBubbles(item);
  // The rumble picture starts over from the current choice; the sound item's sets start with its demo.
  if (!item.demo) showPictureSet(item);
}

// Dims an item at once, without the fade. The sound item also silences its demonstration here.
void TOptionMenu::makeInactive(std::int32_t i) {
  TOptionItem& item = mItems[i];
  item.state = TOptionItem::kInactive;
  item.frame.alpha = kInactiveAlpha;
  item.frame.alphaActive = 0;
  if (item.frame.pane != nullptr) item.frame.pane->mAlpha = kInactiveAlpha;
  inheritAlpha(item, true);
  // The label goes back to frame 0 and stays there, since itemStep moves the pulse of the current
  // item only.
  item.pulse.restart();
  hideBubbles(item);
  if (item.demo) stopDemo();
}

void TOptionMenu::fadeOut(TOptionItem& item) {
  item.state = TOptionItem::kFading;
  item.frame.alpha = item.fullAlpha;
  // The change per frame over 30 frames: from 255 down to 150 it is -3.5.
  item.frame.alphaStep = (static_cast<float>(kInactiveAlpha) - static_cast<float>(item.fullAlpha)) / kFadeFrames;
  item.frame.alphaTarget = kInactiveAlpha;
  item.frame.alphaActive = 1;
  if (item.frame.pane != nullptr) item.frame.pane->mAlpha = item.fullAlpha;
  // The children follow the frame's alpha while it fades; for the current item this is switched
  // off again.
  inheritAlpha(item, true);
  hideBubbles(item);
}

void TOptionMenu::showPictureSet(TOptionItem& item) {
  const std::int32_t choice = item.choices.current;
  // Items without picture sets have a setCount of 0 and leave here.
  if (choice < 0 || choice >= item.setCount) return;
  // Sets share panes: the others are hidden before this one shows its first entries.
  for (std::int32_t s = 0; s < item.setCount; ++s) {
    if (s == choice) continue;
    for (std::int32_t b = 0; b < item.sets[s].count; ++b) item.sets[s].first[b].hideAll();
  }
  for (std::int32_t b = 0; b < item.sets[choice].count; ++b) item.sets[choice].first[b].start();
}

void TOptionMenu::stopDemo() { mWorld->stopDemoSound(); }

// Starts the demonstration for the present choice from its beginning. The running one is stopped
// first, because the stage's world keeps a single handle.
void TOptionMenu::restartDemo() {
  TOptionItem& item = mItems[kSound];
  stopDemo();
  const std::int32_t choice = item.choices.current;
  if (choice >= 0 && choice < 3) mWorld->startDemoSound(kDemoSounds[choice]);
  item.demoTimer.reset(kDemoFrames);
}

void TOptionMenu::readValues() {
  const std::int32_t sound = mWorld->flag(kSoundFlag);
  // A stored value outside the choices is ignored: the item keeps the choice it has and the output
  // mode is not touched.
  if (sound >= 0 && sound <= 2) {
    mItems[kSound].choices.set(sound);
    showPictureSet(mItems[kSound]);
    mWorld->setSoundOutputMode(sound);
  }
  const std::int32_t rumble = mWorld->flag(kRumbleFlag);
  if (rumble == 0 || rumble == 1) {
    mItems[kRumble].choices.set(rumble);
    mWorld->setRumbleEnabled(rumble == 1);
    showPictureSet(mItems[kRumble]);
  }
  // Items a build does not offer keep their flags untouched.
  if (mItemCount > kSubtitles) {
    const std::int32_t subtitles = mWorld->flag(kSubtitleFlag);
    if (subtitles == 0 || subtitles == 1) mItems[kSubtitles].choices.set(subtitles);
  }
  if (mItemCount > kLanguage) {
    const std::int32_t language = mWorld->flag(kLanguageFlag);
    if (language >= 0 && language <= 4) mItems[kLanguage].choices.set(language);
  }
  // Taken after all flags are read, so that hasChanged compares with the values the menu started
  // from.
  snapshot();
}

void TOptionMenu::storeValues() {
  static constexpr std::uint32_t kFlags[4] = {kRumbleFlag, kSoundFlag, kSubtitleFlag, kLanguageFlag};
  // Only the offered items are written.
  for (std::int32_t i = 0; i < mItemCount; ++i) mWorld->setFlag(kFlags[i], value(i));
}

void TOptionMenu::snapshot() {
  mSavedRumble = value(kRumble);
  mSavedSound = value(kSound);
  mSavedSubtitles = value(kSubtitles);
  mSavedLanguage = value(kLanguage);
}

// Compares values and not actions: a choice stepped all the way round to its starting value counts
// as unchanged.
std::int32_t TOptionMenu::hasChanged() const {
  // Items a build does not offer never change.
  return value(kRumble) != mSavedRumble || value(kSound) != mSavedSound ||
                 (mItemCount > kSubtitles && value(kSubtitles) != mSavedSubtitles) ||
                 (mItemCount > kLanguage && value(kLanguage) != mSavedLanguage)
             ? 1
             : 0;
}

bool TOptionMenu::open() {
  // While a region move still has frames left nothing is shown and false is returned, so a caller
  // can try again later.
  if (mWorld->regionMoveFramesLeft() > 0) return false;
  const bool languages = buildTable(mBuild).languages;
  for (const char* name : {"txp2", "txp3", "oya0", "oya1", "oya2"}) {
    if (languages || std::strcmp(name, "txp3") != 0) show(mScreen, id(name), true);
  }
  mItems[kRumble].testPulse = false;
  mWasAirborne = 0;
  // The immediate form also runs for the item already current. It sets the others to their dimmed
  // state without a fade and makes no item-change sound.
  selectItem(mItem, true);
  if (languages) {
    applyLanguage(currentLanguage());
    setHelpText();
  }
  return true;
}

bool TOptionMenu::close() {
  if (mWorld->regionMoveFramesLeft() > 0) return false;
  for (const char* name : {"oya0", "oya1", "oya2"}) show(mScreen, id(name), false);
  return true;
}

void TOptionMenu::arrowStep() {
  Z2DPaneNode* pane = mArrow.pane;
  if (pane == nullptr) return;
  // Eight per step, held at 255: from 0 the arrow is fully visible after 32 steps.
  pane->mAlpha = static_cast<std::uint8_t>(std::min(pane->mAlpha + 8, 255));
  if (pane->mAlpha == 0) return;
  const std::int32_t b = mArrow.bounce;
  // A cycle of 100 steps: x climbs from 0 to 1 over the first 50 and falls back over the rest.
  const float x = static_cast<float>(b < 50 ? b : 100 - b) / 50.0f;
  // Runs from -8 at x = 0 to 8 at x = 1. It is taken off the left edge only, so the pane stretches
  // and shrinks while its right edge stands still.
  const auto d = static_cast<std::int32_t>((1.0f - x) * x + 8.0f * x * x - 8.0f * (1.0f - x) * (1.0f - x));
  setRect(pane, ZTLRect{mArrow.base.x1 - d, mArrow.base.y1, mArrow.base.x2, mArrow.base.y2});
  mArrow.bounce = b >= 99 ? 0 : b + 1;
}

// Moves the rumble picture on and, while a test runs, lets the pad follow it: the shaking pictures
// start the pattern and the resting one clears it.
void TOptionMenu::rumbleTestStep(TOptionItem& item) {
  const std::int32_t choice = item.choices.current;
  if (choice < 0 || choice >= item.setCount) return;
  TOptionFlipBook& book = *item.sets[choice].first;
  book.step();
  if (!item.testPulse) return;
  // The test lasts one run of the book. The picture itself goes on cycling, now without rumble.
  if (book.frames.mState == 2) {
    item.testPulse = false;
    mWorld->clearRumble();
    mWorld->testEnded();
    return;
  }
  const std::uint32_t shown = book.entries[book.current].id;
  const bool shaking = shown == P("cnt1") || shown == P("cnt2");
  if (shaking) {
    mWorld->startRumble(kRumbleOnType);
  } else if (shown == P("cnt0")) {
    mWorld->clearRumble();
  }
  mWorld->testStep(shown, shaking);
}

void TOptionMenu::itemStep(std::int32_t i) {
  TOptionItem& item = mItems[i];
  switch (item.state) {
    case TOptionItem::kCurrent:
      item.frame.update();
      item.pulse.step();
      if (!item.demo) rumbleTestStep(item);
      if (item.demo) {
        // The choice indexes the sets directly; it stays within 0 to 2 because readValues checks
        // the flag and advance wraps.
        TOptionItem::BookSet& set = item.sets[item.choices.current];
        for (std::int32_t b = 0; b < set.count; ++b) set.first[b].step();
        item.demoTimer.advance();
        if (item.demoTimer.mState == 2) {
          stopDemo();
          mWorld->startDemoSound(kDemoSounds[item.choices.current]);
        }
      }
      break;
    case TOptionItem::kFading:
      if (item.frame.update()) {
        // The ramp's last step lands at or past 150; the dimmed item sits at 150 exactly.
        item.frame.alpha = kInactiveAlpha;
        if (item.frame.pane != nullptr) item.frame.pane->mAlpha = kInactiveAlpha;
        item.state = TOptionItem::kInactive;
        item.pulse.restart();
        hideBubbles(item);
        // The demonstration keeps playing while the sound item fades and stops when the fade is
        // done.
        if (item.demo) stopDemo();
      }
      break;
    default: break;
  }
}

// One step of the open menu. The animation comes before the input, so a new choice first moves on
// the following step, while its value is stored in this one.
bool TOptionMenu::update() {
  arrowStep();
  for (std::int32_t i = 0; i < mItemCount; ++i) itemStep(i);
  navigate();
  storeValues();
  // A region flag of 1 ends the menu: true is returned with the values already stored and the
  // demonstration stopped.
  if (mWorld->regionFlag() != 1) return false;
  stopDemo();
  return true;
}

// Turns the stick into item moves and a jump into a value change. Each acts on an edge: where
// re-arming applies, the stick must come back between -0.75 and 0.75 before it moves the selection
// again.
void TOptionMenu::navigate() {
  const float y = mWorld->stickY();
  // The Japanese menu has no re-arm: a held stick finds its target already current.
  const bool rearm = mBuild != port::Region::Japan;
  if (y >= 0.75f) {
    if (!rearm || mStickArmed == 1) {
      mStickArmed = 0;
      // Held at the first item; there is no wrap, and selectItem ignores a target equal to the
      // current item.
      selectItem(std::max(mItem - 1, 0), false);
    }
  } else if (y <= -0.75f) {
    if (!rearm || mStickArmed == 1) {
      mStickArmed = 0;
      selectItem(std::min(mItem + 1, mItemCount - 1), false);
    }
  } else {
    mStickArmed = 1;
  }
  const bool airborne = mWorld->playerAirborne();
  // Fires only on the step where the player leaves the ground, so one jump changes the value once
  // however long it lasts.
  if (airborne && mWasAirborne == 0) changeValue();
  mWasAirborne = airborne ? 1 : 0;
}

void TOptionMenu::selectItem(std::int32_t target, bool immediate) {
  // Pushing against either end of the list stops here, before any fade or sound.
  if (target == mItem && !immediate) return;
  mItem = target;
  makeCurrent(mItems[target]);
  if (target == kSound) {
    showPictureSet(mItems[kSound]);
    restartDemo();
  }
  // Leaving the rumble item ends its test at once, so that no pattern goes on under another item.
  if (target != kRumble) {
    mWorld->clearRumble();
    mItems[kRumble].testPulse = false;
  }
  for (std::int32_t i = 0; i < mItemCount; ++i) {
    if (i == target) continue;
    if (immediate) {
      makeInactive(i);
    } else {
      fadeOut(mItems[i]);
    }
  }
  if (!immediate) mWorld->sound(kItemChangeSound);
}

void TOptionMenu::changeValue() {
  TOptionItem& item = mItems[mItem];
  // The choice advances first; the cases below all work with the new value.
  item.choices.advance();
  switch (mItem) {
    case kRumble:
      item.testPulse = item.setCount > 0;
      if (item.testPulse) mWorld->testStarted();
      // The new setting reaches the world before the rumble is started below, so the start is
      // judged under the new choice and not the old one.
      mWorld->setRumbleEnabled(item.choices.current == 1);
      showPictureSet(item);
      mWorld->sound(kDecideSound);
      mWorld->startRumble(kRumbleOnType);
      break;
    case kSound:
      showPictureSet(item);
      mWorld->setSoundOutputMode(item.choices.current);
      // The demonstration itself answers the change; this case plays no separate decide sound.
      restartDemo();
      break;
    case kSubtitles: mWorld->sound(kDecideSound); break;
    case kLanguage:
      mWorld->sound(kDecideSound);
      applyLanguage(currentLanguage());
      setHelpText();
      break;
    default: break;
  }
}

// Puts the language's pictures on the panes and refits each label's highlight to them. A refused
// image keeps the picture and the width it had.
void TOptionMenu::applyLanguage(std::int32_t language) {
  const std::int32_t l = language >= 0 && language < 5 ? language : 0;
  if (mArrow.picture != nullptr) {
    const ZTLRect r = mArrow.picture->mRect;
    const std::int32_t w = putImage(mArrow.picture, mArrow.images[l]);
    // The arrow's picture grows to the right from its fixed left edge, unlike the item pictures,
    // which are resized about their centres.
    if (w >= 0) setRect(mArrow.picture, ZTLRect{r.x1, r.y1, r.x1 + w, r.y2});
  }
  for (std::int32_t i = 0; i < 4; ++i) {
    TOptionItem& item = mItems[i];
    std::int32_t widest = 0;
    for (std::int32_t k = 0; k < item.pictureCount; ++k) {
      Z2DPicturePane* p = item.pictures[k];
      if (p == nullptr) continue;
      const std::int32_t w = putImage(p, item.images[k][l]);
      if (w >= 0) setRect(p, widthAboutCentre(p->mRect, w));
      widest = std::max(widest, p->mRect.width());
    }
    if (i == kLanguage) {
      // The language names are the layout's own pictures: the one shown counts.
      if (Z2DPaneNode* shown = mScreen->search(item.choices.ids[item.choices.current])) {
        widest = std::max(widest, shown->mRect.width());
      }
    }
    // The highlight is 30 wider than the widest picture of the item: 140 gives 170. Applying it
    // here also refits the items that are not current, whose pulse is not stepped.
    item.pulse.base = widthAboutCentre(item.pulse.base, widest + 30);
    item.pulse.apply();
  }
}

void TOptionMenu::setHelpText() {
  const std::int32_t l = currentLanguage();
  // A message that cannot be found becomes an empty text, so both boxes go blank and do not keep
  // the former language's help.
  const char* message = getBmgMessage(mHelpMessages[l], kHelpMessage);
  char text[kHelpBytes];
  expandOptionHelp(message != nullptr ? message : "", text, sizeof text);
  writeText(mHelpA, text, kHelpBytes);
  writeText(mHelpB, text, kHelpBytes);
}

void TOptionMenu::draw(TGfxContext& context) { drawScreenInPass(mScreen, context); }

// ---- The stage's world ---------------------------------------------------------------------------

namespace {

// Connects the menu to the running game. Where a manager may not exist yet, reads give a neutral
// value and actions do nothing.
class TStageOptionMenuWorld : public TOptionMenuWorld {
public:
  std::int32_t flag(std::uint32_t flagId) override {
    return TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(flagId) : 0;
  }
  void setFlag(std::uint32_t flagId, std::int32_t v) override {
    if (TFlagStore::instance() != nullptr) TFlagStore::instance()->setValue(flagId, v);
  }
  void sound(std::uint32_t soundId) override { startSoundNoPosGated(soundId); }
  void startDemoSound(std::uint32_t soundId) override {
    RSound* s = RSound::instance();
    // The handle slot is cleared by the audio system when the sound ends by itself.
    if (s != nullptr && s->passesGate(soundId)) startSoundNoPos(soundId, 0, &mDemo, 0);
  }
  void stopDemoSound() override {
    if (mDemo != nullptr) stopSoundHandle(mDemo, 0);
    // The handle is dropped after the stop, so a second stop does nothing.
    mDemo = nullptr;
  }
  void setRumbleEnabled(bool on) override {
    if (gApplication.mRumble != nullptr) gApplication.mRumble->setEnabled(on ? 1 : 0);
  }
  void startRumble(std::int32_t type) override {
    if (gApplication.mRumble != nullptr) gApplication.mRumble->start(type, nullptr);
  }
  void clearRumble() override {
    if (gApplication.mRumble != nullptr) gApplication.mRumble->clearAll();
  }
  void setSoundOutputMode(std::int32_t mode) override { ::setSoundOutputMode(mode); }
  float stickY() override {
    TRuvDirector* d = TRuvDirector::current();
    // Without a pad the stick reads 0, which navigate takes as centred.
    return d != nullptr && d->mPads != nullptr && d->mPads[0] != nullptr ? d->mPads[0]->mStick[1] : 0.0f;
  }
  bool playerAirborne() override { return isPlayerAirborne(); }
  std::int32_t regionFlag() override { return stageCardLoadWorld().regionFlag(); }
  std::int32_t regionMoveFramesLeft() override { return title_guide::regionMoveFramesLeft(); }
  port::Region buildRegion() override { return port::build_region(); }
  // KVR_PORT_TRACE containing "option": each step of the rumble picture's test with the program
  // frame (as KVR_PORT_SHOT counts). KVR_PORT_OPTION_SHOTS: a window shot of test n at its 10th
  // pulse ("option_<n>_shake.bmp") and at its 30th still step after a pulse ("option_<n>_still.bmp"):
  // steps well inside the shaking and the resting frames, whichever picture the shot catches.
  void testStep(std::uint32_t paneId, bool pulse) override {
    // The pane id holds its four characters from the highest byte down; they are unpacked into a
    // terminated string for the report.
    const char name[5] = {static_cast<char>(paneId >> 24), static_cast<char>(paneId >> 16),
                          static_cast<char>(paneId >> 8), static_cast<char>(paneId), 0};
    if (trace()) OSPrintReport("[screen] option test: %s%s at frame %u\n", name, pulse ? ", pattern 8" : "", port::frame_count());
    if (pulse && ++mPulses == 10) shot("shake");
    // Still steps count only once a pulse has been seen, because the shaking book opens on a
    // resting picture.
    if (!pulse && mPulses > 0 && ++mStills == 30) shot("still");
  }
  // A test cut short (the item left, the menu closed, the value changed again) keeps its number;
  // the next counts its own pulses and still steps.
  void testStarted() override {
    // Still marked as running means the last test never reached its end; its number is used up
    // here so the new test gets its own.
    if (mRunning) {
      if (trace()) OSPrintReport("[screen] option test: cut at frame %u\n", port::frame_count());
      ++mTests;
    }
    mRunning = true;
    mPulses = mStills = 0;
  }
  void testEnded() override {
    if (trace()) OSPrintReport("[screen] option test: ended at frame %u\n", port::frame_count());
    ++mTests;
    mRunning = false;
    mPulses = mStills = 0;
  }

  static bool trace() {
    // The environment is read once, on the first call, and the answer is kept for the whole run.
    static const bool on = [] {
      const char* t = std::getenv("KVR_PORT_TRACE");
      return t != nullptr && std::strstr(t, "option") != nullptr;
    }();
    return on;
  }
  void shot(const char* what) {
    static const bool on = std::getenv("KVR_PORT_OPTION_SHOTS") != nullptr;
    if (!on) return;
    // The file name is the host's memory, never the stage heap's.
    const platform::MallocScope hostMemory;
    // mTests counts the finished or cut tests, so the one now running is number mTests + 1 and the
    // first is 1.
    const std::string file = "option_" + std::to_string(mTests + 1) + "_" + what + ".bmp";
    port::request_window_screenshot(file);
    OSPrintReport("[screen] option shot %s asked for at frame %u\n", file.c_str(), port::frame_count());
  }

  ZSISoundHandle* mDemo = nullptr;
  std::int32_t mTests = 0, mPulses = 0, mStills = 0;
  bool mRunning = false;
};

}  // namespace

TOptionMenuWorld& stageOptionMenuWorld() {
  // Made on the first call and shared by every menu, so they also share the one demonstration
  // handle and the test counters.
  static TStageOptionMenuWorld world;
  return world;
}
