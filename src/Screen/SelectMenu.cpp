// The scenario select's 2D menu.
#include "Screen/SelectMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Screen/BmgMessage.h"
#include "Screen/ScreenCommon.h"
#include "Screen/SelectShine.h"
#include "Sound/Bgm.h"
#include "Sound/SoundEffect.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/AreaHelpers.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

namespace {

// Base of a run of values indexed by area group: showCoinRecord() adds the group to it, so group 3
// reads 0x20008.
constexpr std::uint32_t kSelectCoinRecordFlag = 0x20005;
// The blink counter bounces between 0 and this; blinkArrows() turns it into a pixel offset.
constexpr std::int32_t kSelectArrowBlinkTop = 11;
// The cursor icon's alpha pulses between this and mCursorLook.alpha, so the icon dims but does not
// vanish.
constexpr std::int32_t kSelectPulseLow = 64;

// Packs four characters with the first in the highest byte. The unsigned char casts keep a
// character above 0x7F from sign-extending over the other bytes.
std::uint32_t selectPaneId(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 | static_cast<unsigned char>(d);
}
// Reads exactly four characters. A three-letter literal supplies its terminator as the fourth, and
// the caller shifts that out: "s_0" packs to 0x735F3000, and >> 8 gives 0x00735F30.
std::uint32_t selectPaneId(const char* s) { return selectPaneId(s[0], s[1], s[2], s[3]); }

// The kind is checked before the cast, so a pane of another kind counts as missing. Callers have
// to accept null.
Z2DPicturePane* menuPicture(Z2DPaneNode* root, std::uint32_t id) {
  Z2DPaneNode* pane = findPane(root, id);
  return pane != nullptr && pane->mKind == Z2DPaneNode::kKindPicture ? static_cast<Z2DPicturePane*>(pane) : nullptr;
}

Z2DTextBoxPane* menuTextBox(Z2DPaneNode* root, std::uint32_t id) {
  Z2DPaneNode* pane = findPane(root, id);
  return pane != nullptr && pane->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(pane) : nullptr;
}

void showPane(Z2DPaneNode* pane, bool shown) {
  if (pane != nullptr) pane->mVisible = shown ? 1 : 0;
}

// Clamping first matters because the alpha is a byte: 252 + 6 becomes 255 instead of wrapping to
// 2. The fade in step() waits for exactly 255 and relies on this.
void setPaneAlpha(Z2DPaneNode* pane, std::int32_t alpha) {
  if (pane != nullptr) pane->mAlpha = static_cast<std::uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}

// A missing image leaves the pane with the picture it already has.
void showPaneImage(Z2DPicturePane* pane, const void* image) {
  if (pane != nullptr && image != nullptr) pane->replaceImage(image, 0);
}

// Grows or shrinks an animated pane's size (and its place, relative to its layout place) over
// `frames` frames from where it stands.
void resizePaneOver(TAnimPane& a, std::int32_t frames, float w, float h, float fromW, float fromH) {
  // The target comes before the start in the argument list, here and in movePaneOver(). The start
  // size is also applied at once, so the pane does not show its old size until the next update.
  a.sizeTween.start(frames, w, h, fromW, fromH);
  a.sizeActive = 1;
  if (a.pane != nullptr) a.pane->resize(roundPaneValue(fromW), roundPaneValue(fromH));
}
// Positions are offsets from the pane's layout place, so (0, 0) means where the layout put it.
void movePaneOver(TAnimPane& a, std::int32_t frames, float x, float y, float fromX, float fromY) {
  a.moveTween.start(frames, x, y, fromX, fromY);
  a.moveActive = 1;
  if (a.pane != nullptr) a.pane->move(a.baseRect.x1 + roundPaneValue(fromX), a.baseRect.y1 + roundPaneValue(fromY));
}
// The step is signed and belongs to a duration the caller picked: 0 to 255 in steps of 25.5 takes
// ten updates.
void fadePaneOver(TAnimPane& a, float from, float step, std::int16_t target) {
  a.alpha = from;
  a.alphaStep = step;
  a.alphaTarget = target;
  a.alphaActive = 1;
  setPaneAlpha(a.pane, static_cast<std::int32_t>(from));
}

void bindCurvePane(TCurvePane& c, Z2DScreen* screen, std::uint32_t id) {
  c.pane = findPane(screen, id);
  if (c.pane != nullptr) c.baseRect = c.pane->mRect;
}

// Both curves take three points, given as offsets from the layout. Successive calls have to start
// at the point where the last one ended, or the pane jumps.
void curvePaneTo(TCurvePane& c, std::int32_t frames, const TCurvePoint (&move)[3], const TCurvePoint (&size)[3]) {
  c.startMove(frames, move[0], move[1], move[2]);
  c.startSize(frames, size[0], size[1], size[2]);
}


}  // namespace

// ---- stage tables and the menu's arithmetic ------------------------------------------------------

char selectBannerLetter(std::uint8_t area) { return static_cast<char>('a' + getAreaGroup(area) % 26); }

// Areas 0, 1, 7 and 10 share message 0 with everything out of range. From area 8 on the message is
// one less than the area, because 7 has none of its own.
std::uint32_t selectStageNameMessage(std::uint8_t area) {
  static constexpr std::uint8_t kMessages[11] = {0, 0, 2, 3, 4, 5, 6, 0, 7, 8, 0};
  return area < 11 ? kMessages[area] : 0;
}

std::uint32_t cutSelectStageName(char* out, std::uint32_t capacity, const char* name, std::uint32_t maxBytes) {
  if (out == nullptr || capacity == 0) return 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(name != nullptr ? name : "");
  // One byte of the capacity is kept for the terminator, whatever maxBytes allows.
  const std::uint32_t room = std::min(maxBytes, capacity - 1);
  std::uint32_t n = 0;
  while (s[n] != 0) {
    // These are the lead byte ranges of Shift-JIS. With room for 17 bytes, a name of nine two-byte
    // characters stops at 16, since the ninth would need byte 18.
    const bool lead = (s[n] >= 0x81 && s[n] <= 0x9F) || (s[n] >= 0xE0 && s[n] <= 0xFC);
    // Without this stop, the step of two would jump over the terminator and the loop would read on
    // past the text.
    if (lead && s[n + 1] == 0) break;
    const std::uint32_t size = lead ? 2 : 1;
    if (n + size > room) break;
    n += size;
  }
  std::memcpy(out, s, n);
  out[n] = '\0';
  return n;
}

// The highest collected bit decides the count, and gaps below it stay offered. For collected =
// 0b0101, bit 2 gives count 4, the states 3, 2, 3, 2 followed by zeros, and cursor 3.
TSelectOffer selectOffer(std::uint8_t group, std::uint32_t collected) {
  TSelectOffer o{};
  for (std::uint8_t& s : o.states) s = kScenarioOffered;
  std::int32_t count = 0;
  // Groups 1, 9 and above 9 ignore the collected bits and so offer just the first scenario.
  // cursorShineNumber() leaves out the same groups.
  const bool counts = group <= 9 && group % 8 != 1;
  for (int i = 0; i < kSelectScenarios; ++i) {
    if (counts && (collected >> i & 1u) != 0) {
      o.states[i] = kScenarioCollected;
      count = i + 2;
    }
  }
  if (count == 0) {
    o.cursor = 0;
    // With nothing collected the first scenario is still offered, so the count is at least 1 and
    // states[0] is not kScenarioNotOffered.
    count = 1;
  } else if (count == 9) {
    // Bit 7 gives 7 + 2 = 9, one more than there are scenarios, so the count falls back to 8 and
    // the cursor to the last one.
    o.cursor = 7;
    count = 8;
  } else {
    o.cursor = static_cast<std::uint8_t>(count - 1);
  }
  for (int i = count; i < kSelectScenarios; ++i) o.states[i] = kScenarioNotOffered;
  o.count = static_cast<std::uint8_t>(count);
  return o;
}

// Offered and collected scenarios both qualify. The first read is at cursor - 1, so the cursor
// must be a real index and not kNoScenario; cursor 0 reads nothing and gives kNoScenario.
std::uint8_t selectPreviousOffered(const std::uint8_t states[kSelectScenarios], std::uint8_t cursor) {
  for (int i = static_cast<int>(cursor) - 1; i >= 0; --i) {
    if (states[i] >= 1) return static_cast<std::uint8_t>(i);
  }
  return kNoScenario;
}

std::uint8_t selectNextOffered(const std::uint8_t states[kSelectScenarios], std::uint8_t cursor) {
  for (int i = cursor + 1; i < kSelectScenarios; ++i) {
    if (states[i] >= 1) return static_cast<std::uint8_t>(i);
  }
  return kNoScenario;
}

// Records are held to 0 to 999. 105 gives 1, 0, 5 and passes the mark on; 57 gives -1, 5, 7 and no
// mark even when the shine is collected, because the mark goes only with three digits.
TCoinRecordDigits coinRecordDigits(std::int32_t record, bool hundredCoinShine) {
  const std::int32_t n = record < 0 ? 0 : record > 999 ? 999 : record;
  if (n > 99) return {n / 100, n / 10 % 10, n % 10, hundredCoinShine};
  return {-1, n / 10, n % 10, false};
}

// ---- TSelectMenu ---------------------------------------------------------------------------------

TSelectMenu::TSelectMenu() : TViewObj("<TSelectMenu>"), mFrameScale(1.0f / getSixtiethsPerFrame()) {}

// The menu owns the layout given to setupScreen().
TSelectMenu::~TSelectMenu() { delete mScreen; }

// Converts sixtieths of a second to frames, cutting off the fraction: 30 sixtieths are 30 frames
// at one sixtieth per frame and 15 at two.
std::int32_t TSelectMenu::frames(float sixtieths) const { return static_cast<std::int32_t>(mFrameScale * sixtieths); }

// Gives -1 for the groups whose collected shines selectOffer() ignores.
std::int32_t TSelectMenu::cursorShineNumber() const {
  const std::uint8_t group = getAreaGroup(mArea);
  if (group % 8 == 1 || group > 9) return -1;
  return getScenarioShine(group, mCursor);
}

void TSelectMenu::setup(std::uint8_t area, ZCOArchive* archive, SelectShineManger* shines, TSelectHost* host) {
  // These areas skip reading the layout altogether; setupScreen() tests for the same three and
  // reports at once.
  const bool choice = area != 0 && area != 1 && area != 10;
  setupScreen(area, choice ? readLayout(archive) : nullptr, shines, host);
}

Z2DScreen* TSelectMenu::readLayout(ZCOArchive* archive) {
  void* layout = archive != nullptr ? ZCOFileLoader::getResourceByName(kLayout, archive) : nullptr;
  const std::uint32_t size = layout != nullptr ? ZCOFileLoader::getResourceSize(layout, archive) : 0;
  // The upper limit exists because the stream takes a signed 32-bit size.
  if (layout == nullptr || size == 0 || size > 0x7FFFFFFFu) {
    OSPrintReport("[screen] scenario select: no \"%s\" in the select archive\n", kLayout);
    return nullptr;
  }
  auto* screen = new (std::nothrow) Z2DScreen();
  if (screen == nullptr) return nullptr;
  ZSPMemoryInputStream stream(layout, static_cast<std::int32_t>(size));
  // Any result but 0 means the read stopped early. The half-read screen is deleted here, so
  // callers get a complete layout or null.
  if (const std::int32_t stop = screen->readLayout(stream, false); stop != 0) {
    OSPrintReport("[screen] scenario select: \"%s\" is broken (stop at %d)\n", kLayout, stop);
    delete screen;
    return nullptr;
  }
  return screen;
}

// Takes ownership of the screen on every path, including the early return. The order below
// matters: bind() finds the panes and images, the offer sets states and cursor, and only then can
// the arrows, icons and cursor be shown. Call placeShines() and startIntro() before the first
// control pass, because step() in state 0 reports the choice.
void TSelectMenu::setupScreen(std::uint8_t area, Z2DScreen* screen, SelectShineManger* shines, TSelectHost* host) {
  mArea = area;
  mShines = shines;
  mHost = host;
  delete mScreen;
  mScreen = nullptr;
  if (area == 0 || area == 1 || area == 10 || screen == nullptr) {
    // Without a choice (or its layout) the screen passes at once.
    delete screen;
    // A set mSelected turns placeShines(), startIntro() and the control pass of perform() into
    // no-ops, so the owner reads scenario 255 as the result.
    mSelected = 1;
    mCursor = kNoScenario;
    return;
  }
  mScreen = screen;
  bind();
  showPane(findPane(mScreen, selectPaneId("bi_0")), false);
  // The second panel stays hidden until move() slides it in.
  showPane(mPanelIn.pane, false);

  const std::uint8_t group = getAreaGroup(area);
  const TFlagStore* flags = TFlagStore::instance();
  std::uint32_t collected = 0;
  // Collects one bit per scenario for selectOffer(). A negative number means the scenario has no
  // shine, and without a flag store nothing counts as collected.
  for (int i = 0; i < kSelectScenarios; ++i) {
    const std::int32_t shine = getScenarioShine(group, i);
    if (shine >= 0 && flags != nullptr && flags->hasShine(shine)) collected |= 1u << i;
  }
  showCoinRecord();

  std::int32_t extras[2];
  getExtraShines(area, extras);
  // A negative entry means there is no such extra shine. The count picks what is hidden: "r_s2" at
  // one, "r_i" at none, nothing at two.
  const int extraCount = (extras[0] >= 0 && flags != nullptr && flags->hasShine(extras[0]) ? 1 : 0) +
                         (extras[1] >= 0 && flags != nullptr && flags->hasShine(extras[1]) ? 1 : 0);
  if (extraCount == 1) showPane(findPane(mScreen, selectPaneId("r_s2")), false);
  if (extraCount == 0) {
    if (mCoinGroup != nullptr) mCoinGroup->add(83, 0);
    showPane(findPane(mScreen, selectPaneId("r_i") >> 8), false);
  }

  const TSelectOffer offer = selectOffer(group, collected);
  for (int i = 0; i < kSelectScenarios; ++i) mStates[i] = offer.states[i];
  mOffered = offer.count;
  mCursor = offer.cursor;
  // The layout has a separate arrow pair per count, so four offered scenarios use "a_l4" and
  // "a_r4". With one scenario the arrows stay null and blinkArrows() returns early.
  if (mOffered > 1) {
    const char digit = static_cast<char>('0' + mOffered);
    mArrows[0] = findPane(mScreen, selectPaneId('a', '_', 'l', digit));
    mArrows[1] = findPane(mScreen, selectPaneId('a', '_', 'r', digit));
    // The resting x is kept because blinkArrows() places each arrow from it; offsets added to the
    // current place would pile up.
    for (int a = 0; a < 2; ++a) mArrowX[a] = mArrows[a] != nullptr ? mArrows[a]->mRect.x1 : 0;
    showArrows();
  }
  showIcons();
  showCursor(mNumber, mName, mCursor);
}

// Looks up every pane and image once. Missing ones stay null, and the helpers that use them skip
// null.
void TSelectMenu::bind() {
  Z2DScreen* screen = mScreen;
  mMask1 = TAnimPane(screen, selectPaneId("msk1"));
  mMask2 = TAnimPane(screen, selectPaneId("msk2"));
  const char letter = selectBannerLetter(mArea);
  // The area's letter leads three two-character ids: for 'c' they are "c0", "ca" and "cb". The
  // shift by 16 drops the two zero characters.
  mBanner = TAnimPane(screen, selectPaneId(letter, '0', '\0', '\0') >> 16);
  bindCurvePane(mNameA, screen, selectPaneId(letter, 'a', '\0', '\0') >> 16);
  bindCurvePane(mNameB, screen, selectPaneId(letter, 'b', '\0', '\0') >> 16);
  mPanel = TAnimPane(screen, selectPaneId("s_0") >> 8);
  mPanelIn = TAnimPane(screen, selectPaneId("0_0") >> 8);
  mNumber[0] = menuPicture(screen, selectPaneId("s_2a"));
  mNumber[1] = menuPicture(screen, selectPaneId("s_2b"));
  mNumberIn[0] = menuPicture(screen, selectPaneId("0_2a"));
  mNumberIn[1] = menuPicture(screen, selectPaneId("0_2b"));
  mName = menuTextBox(screen, selectPaneId("sttx"));
  mNameIn = menuTextBox(screen, selectPaneId("0ttx"));
  for (Z2DTextBoxPane* box : {mName, mNameIn}) {
    if (box == nullptr) continue;
    // The room for text is made here because showCursor() later writes up to kTextBytes into these
    // boxes.
    ensureTextCapacity(box, kTextBytes);
    if (gApplication.mGameFont != nullptr) box->useFont(gApplication.mGameFont);
  }
  mMap = findPane(screen, selectPaneId("map") >> 8);
  mIconGroup = findPane(screen, selectPaneId("i_0") >> 8);
  mCoinGroup = findPane(screen, selectPaneId("sc_0"));

  char path[48];
  for (int i = 0; i < kSelectScenarios; ++i) {
    // Number images count from 1 while scenarios count from 0; the coin digits below match their
    // index.
    std::snprintf(path, sizeof path, "/select/timg/sc_number_%d.bti", i + 1);
    mNumberImages[i] = ZCOFileLoader::getResourceByPath(path);
  }
  for (int d = 0; d < 10; ++d) {
    std::snprintf(path, sizeof path, "/select/timg/coin_number_%d.bti", d);
    mCoinImages[d] = ZCOFileLoader::getResourceByPath(path);
  }
  mCollectedMark = ZCOFileLoader::getResourceByPath("/select/timg/sc_mark_1.bti");
  mEmptyMark = ZCOFileLoader::getResourceByPath("/select/timg/sc_mark_0.bti");
  // The US and Japanese builds keep their names in "/common/2d/".
  TScreenWorld& world = stageScreenWorld();
  const bool japan = world.japanBuild(), common = japan || world.usBuild();
  mStageNames = commonMessageFile("stagename.bmg", common);
  mScenarioNames = commonMessageFile("scenarioname.bmg", common);
  // The Japanese layout's map pane shows the stage's name, within the buffer the layout gave it.
  auto* map = mMap != nullptr && mMap->mKind == Z2DPaneNode::kKindTextBox ? static_cast<Z2DTextBoxPane*>(mMap) : nullptr;
  if (japan && map != nullptr && map->mText != nullptr && mStageNames != nullptr) {
    const char* name = getBmgMessage(mStageNames, selectStageNameMessage(mArea));
    // The text already in the pane is the only measure of its buffer. A layout text of 10 bytes
    // gives capacity 11, so at most 10 bytes of the name fit, even though the limit is 17.
    const auto capacity = static_cast<std::uint32_t>(std::strlen(map->mText) + 1);
    cutSelectStageName(map->mText, capacity, name, kSelectStageNameBytes);
    if (gApplication.mGameFont != nullptr) map->useFont(gApplication.mGameFont);
  }
}

// Needs mCoinImages from bind(). Without a flag store the record is 0 and shows as 00.
void TSelectMenu::showCoinRecord() {
  const TFlagStore* flags = TFlagStore::instance();
  const std::int32_t record = flags != nullptr ? flags->getValue(kSelectCoinRecordFlag + getAreaGroup(mArea)) : 0;
  const std::int32_t shine = getHundredCoinShine(mArea);
  const bool collected = shine >= 0 && flags != nullptr && flags->hasShine(shine);
  const TCoinRecordDigits d = coinRecordDigits(record, collected);
  Z2DPicturePane* hundreds = menuPicture(mScreen, selectPaneId("sc_1"));
  // The -1 for a hidden digit must not reach the image table as an index.
  if (d.hundreds >= 0) {
    showPaneImage(hundreds, mCoinImages[d.hundreds]);
  } else {
    showPane(hundreds, false);
  }
  showPaneImage(menuPicture(mScreen, selectPaneId("sc_2")), mCoinImages[d.tens]);
  showPaneImage(menuPicture(mScreen, selectPaneId("sc_3")), mCoinImages[d.units]);
  showPane(findPane(mScreen, selectPaneId("sc_s")), d.mark);
}

// Also resets the alpha, which undoes whatever the pulse in blinkArrows() left on the icon.
void TSelectMenu::look(Z2DPicturePane* pane, const TIconLook& l) const {
  if (pane == nullptr) return;
  for (int c = 0; c < 4; ++c) pane->mCornerColors[c] = l.corners[c];
  pane->mAlpha = l.alpha;
}

// The layout holds one row of icons for odd counts and one for even, and the offered ones are
// centred in it. Three use "i_o2" to "i_o4" (first = (7 - 3) / 2 = 2), four use "i_e2" to "i_e5",
// and eight use "i_e0" to "i_e7".
void TSelectMenu::showIcons() {
  const std::int32_t n = mOffered;
  const char kind = n % 2 != 0 ? 'o' : 'e';
  const std::int32_t first = n % 2 != 0 ? (7 - n) / 2 : (8 - n) / 2;
  for (int i = 0; i < n; ++i) {
    mIcons[i] = menuPicture(mScreen, selectPaneId('i', '_', kind, static_cast<char>('0' + first + i)));
  }
  // The two looks come from the layout's own icons.
  Z2DPicturePane* cursorModel = menuPicture(mScreen, selectPaneId("i_o0"));
  Z2DPicturePane* otherModel = menuPicture(mScreen, selectPaneId("i_o2"));
  for (int c = 0; c < 4; ++c) {
    mCursorLook.corners[c] = cursorModel != nullptr ? cursorModel->mCornerColors[c] : GXColor{255, 255, 255, 255};
    mOtherLook.corners[c] = otherModel != nullptr ? otherModel->mCornerColors[c] : GXColor{255, 255, 255, 255};
  }
  mCursorLook.alpha = 255;
  mOtherLook.alpha = otherModel != nullptr ? otherModel->mAlpha : 255;
  // With seven offered, "i_o0" is the icon of scenario 0 while the cursor starts on 6, so it has
  // to give up the cursor look.
  if (cursorModel != nullptr && cursorModel != mIcons[mCursor]) look(cursorModel, mOtherLook);
  for (int i = 0; i < n; ++i) {
    Z2DPicturePane* icon = mIcons[i];
    if (icon == nullptr) continue;
    showPane(icon, mStates[i] != kScenarioNotOffered);
    if (mStates[i] == 1 || mStates[i] == kScenarioOffered) showPaneImage(icon, mEmptyMark);
  }
  look(mIcons[mCursor], mCursorLook);
}

// Serves both the resting panel and the one sliding in. The range check keeps kNoScenario away
// from the image table.
void TSelectMenu::showCursor(Z2DPicturePane* const number[2], Z2DTextBoxPane* name, std::uint8_t scenario) {
  if (scenario >= kSelectScenarios) return;
  for (int k = 0; k < 2; ++k) showPaneImage(number[k], mNumberImages[scenario]);
  if (name == nullptr) return;
  const std::int32_t message = scenarioMessage(getAreaGroup(mArea), scenario);
  const char* text = nullptr;
  if (message >= 0 && mScenarioNames != nullptr) text = getBmgMessage(mScenarioNames, static_cast<std::uint32_t>(message));
  // An empty text replaces the name when no message is found, so the previous scenario's name does
  // not linger.
  writeText(name, text != nullptr ? text : "", kTextBytes);
}

// Testing for 0 is enough on the left, because the first scenario is offered whenever there is a
// choice.
void TSelectMenu::showArrows() {
  showPane(mArrows[0], mCursor != 0);
  showPane(mArrows[1], selectNextOffered(mStates, mCursor) != kNoScenario);
}

void TSelectMenu::placeShines() {
  if (mShines == nullptr || mSelected != 0) return;
  mShines->placeShines(mStates, mOffered, mCursor, mHost != nullptr ? mHost->shineParticles() : nullptr);
}

// Leaves state 0 and starts the opening that step() carries on. The panes hidden here come back
// there: the banner after state 1, the others after state 4.
void TSelectMenu::startIntro() {
  if (mSelected != 0) return;
  mState = 1;
  mIntroFrames = 0;
  for (Z2DPaneNode* p : {mMap, mBanner.pane, mPanel.pane, mIconGroup, mCoinGroup}) showPane(p, false);
  const std::int32_t f = frames(30.0f);
  const float w1 = static_cast<float>(mMask1.baseRect.width()), h1 = static_cast<float>(mMask1.baseRect.height());
  const float w2 = static_cast<float>(mMask2.baseRect.width()), h2 = static_cast<float>(mMask2.baseRect.height());
  resizePaneOver(mMask1, f, w1, h1, w1, 0.0f);
  resizePaneOver(mMask2, f, w2, h2, w2, 0.0f);
  // The second mask starts one full height lower with no height, and ends at its layout place at
  // full height. Its bottom edge is the same at both ends, so it opens upwards.
  movePaneOver(mMask2, f, 0.0f, 0.0f, 0.0f, h2);
  RSBgm::startBGM(kSelectMusic);
}

// Expects `to` to be offered and on the side that `left` names, so that the scroll distance is
// positive. State 7 then holds back input until both panels have arrived.
void TSelectMenu::move(std::uint8_t to, bool left) {
  startSoundNoPosGated(kSoundMove);
  if (mShines != nullptr) {
    if (left) {
      mShines->scrollLeft(mCursor - to);
    } else {
      mShines->scrollRight(to - mCursor);
    }
  }
  // After an earlier move the visible panel is mPanelIn, and mPanel is hidden with older contents.
  // Giving mPanel the current scenario lets it take over at the resting place while mPanelIn jumps
  // aside to bring the next one.
  showCursor(mNumber, mName, mCursor);
  showCursor(mNumberIn, mNameIn, to);
  // Each panel moves relative to its own layout place. With mPanel at x 100 and mPanelIn at 400, d
  // is 300 and sx is -300: going right, the new panel runs from 400 to 100 and the old from 100 to
  // -200. Going left, the new one starts at -200 and the old leaves to 400.
  const float d = static_cast<float>(mPanelIn.baseRect.x1 - mPanel.baseRect.x1);
  const float sx = static_cast<float>(mPanel.baseRect.x1 - mPanelIn.baseRect.x1);
  const float sy = static_cast<float>(mPanel.baseRect.y1 - mPanelIn.baseRect.y1);
  const float side = left ? -1.0f : 1.0f;
  // A plain frame count, tied to the fades: ten steps of 25.5 cover 255. Changing one means
  // changing the other.
  const std::int32_t f = 10;
  showPane(mPanelIn.pane, true);
  showPane(mPanel.pane, true);
  movePaneOver(mPanelIn, f, sx, sy, sx + side * d, sy);
  fadePaneOver(mPanelIn, 0.0f, 25.5f, 255);
  movePaneOver(mPanel, f, -side * d, 0.0f, 0.0f, 0.0f);
  fadePaneOver(mPanel, 255.0f, -25.5f, 0);
  // The old icon has to lose the cursor look before mCursor changes, because mCursor is the index
  // for both calls.
  look(mIcons[mCursor], mOtherLook);
  mCursor = to;
  look(mIcons[mCursor], mCursorLook);
  showArrows();
  mState = 7;
}

// Runs in states 6 and 7, so arrows and pulse carry on while the panels slide. A single offered
// scenario gets neither.
void TSelectMenu::blinkArrows() {
  if (mOffered <= 1) return;
  mBlink += mBlinkStep;
  if (mBlink >= kSelectArrowBlinkTop) mBlink = kSelectArrowBlinkTop, mBlinkStep = -1;
  if (mBlink <= 0) mBlink = 0, mBlinkStep = 1;
  // At the top of 11 this is 5 pixels at one sixtieth per frame (5.5 cut off) and 11 at two. The
  // left arrow subtracts it and the right one adds it, so they swing outwards together.
  const auto offset = static_cast<std::int32_t>(getSixtiethsPerFrame() * static_cast<float>(mBlink) * 0.5f);
  const bool applies[2] = {mCursor != 0, selectNextOffered(mStates, mCursor) != kNoScenario};
  for (int a = 0; a < 2; ++a) {
    Z2DPaneNode* arrow = mArrows[a];
    if (arrow == nullptr) continue;
    arrow->move(mArrowX[a] + (a == 0 ? -offset : offset), arrow->mRect.y1);
    std::int32_t alpha = arrow->mAlpha;
    if (applies[a]) {
      arrow->mVisible = 1;
      // Arrows rise only to the layout's alpha for ordinary icons, 4 per frame; one that no longer
      // applies sinks to 0 and is then hidden.
      alpha = alpha + 4 > mOtherLook.alpha ? mOtherLook.alpha : alpha + 4;
    } else {
      alpha -= 4;
      if (alpha <= 0) alpha = 0, arrow->mVisible = 0;
    }
    setPaneAlpha(arrow, alpha);
  }
  if (Z2DPicturePane* icon = mIcons[mCursor]) {
    // Computed in 32 bits, so 255 + 6 can be seen as past the top and turned round rather than
    // wrapping in the byte.
    std::int32_t alpha = icon->mAlpha + mPulseStep;
    if (alpha >= mCursorLook.alpha) alpha = mCursorLook.alpha, mPulseStep = -6;
    if (alpha <= kSelectPulseLow) alpha = kSelectPulseLow, mPulseStep = 6;
    setPaneAlpha(icon, alpha);
  }
}

// Closes the two masks until they meet at y = 224. The first grows down to that line; the second
// moves its top there and keeps its bottom edge. With y1 = 380 and y2 = 448 the second moves by
// -156 and becomes 224 high.
void TSelectMenu::leave() {
  startSoundNoPosGated(kSoundDecide);
  const std::int32_t f = frames(30.0f);
  const float w1 = static_cast<float>(mMask1.baseRect.width());
  const float w2 = static_cast<float>(mMask2.baseRect.width());
  const float top2 = static_cast<float>(224 - mMask2.baseRect.y1);
  const float h1 = static_cast<float>(mMask1.pane != nullptr ? mMask1.pane->height() : 0);
  const float h2 = static_cast<float>(mMask2.pane != nullptr ? mMask2.pane->height() : 0);
  resizePaneOver(mMask1, f, w1, static_cast<float>(224 - mMask1.baseRect.y1), w1, h1);
  resizePaneOver(mMask2, f, w2, static_cast<float>(mMask2.baseRect.y2 - 224), w2, h2);
  movePaneOver(mMask2, f, 0.0f, top2, 0.0f, 0.0f);
  for (TAnimPane* m : {&mMask1, &mMask2}) {
    const float from = m->pane != nullptr ? static_cast<float>(m->pane->mAlpha) : 255.0f;
    // Spreads what is left to 255 over the same frames as the closing: from 135 over 30 frames the
    // step is 4. With no frames, the full step also avoids dividing by zero.
    fadePaneOver(*m, from, f > 0 ? (255.0f - from) / static_cast<float>(f) : 255.0f, 255);
  }
  if (mHost != nullptr) mHost->showMenuBehindShines();
  if (mShines != nullptr) mShines->confirm();
  if (ZPAEmitterSystem* particles = mHost != nullptr ? mHost->menuParticles() : nullptr) {
    const Vec at{300.0f, 244.0f, 0.0f};
    // Emitter 5 marks a scenario whose shine is already collected, 4 one that is not; the three
    // below start either way.
    particles->createEmitterAtPosition(at, mStates[mCursor] == kScenarioCollected ? 5 : 4, nullptr, nullptr);
    for (std::int32_t id : {6, 7, 8}) particles->createEmitterAtPosition(at, id, nullptr, nullptr);
  }
  mState = 8;
}

// Runs the menu as a chain of states: masks (1), banner (2), name curves (3, 4), fade-in (5),
// input (6), panel slide (7), closing (8) and a short wait (9). State 0 is the end and sets
// mSelected, after which perform() stops calling this.
void TSelectMenu::step(std::uint32_t pressed) {
  // Every animation steps each frame, whatever its partner's answer.
  const bool mask1 = mMask1.update(), mask2 = mMask2.update();
  const bool banner = mBanner.update();
  const bool nameA = mNameA.update(), nameB = mNameB.update();
  const bool panel = mPanel.update(), panelIn = mPanelIn.update();
  const bool masks = mask1 && mask2, names = nameA && nameB, panels = panel && panelIn;
  ++mIntroFrames;
  switch (mState) {
    case 0:
      mSelected = 1;
      break;
    case 1:
      // The banner need not wait for the masks: they take 30 sixtieths, and it starts once 20 have
      // passed. State 2 then waits for both.
      if (masks || mIntroFrames > frames(20.0f)) {
        showPane(mBanner.pane, true);
        // The offset cancels the banner's own x, so it slides in from x = 601 wherever its layout
        // place is.
        movePaneOver(mBanner, frames(20.0f), 0.0f, 0.0f, static_cast<float>(601 - mBanner.baseRect.x1), 0.0f);
        mState = 2;
      }
      break;
    case 2:
      if (masks && banner) {
        // First of three linked curves. Each begins at the offsets where the last ended, and the
        // third finishes at zero, back on the layout.
        for (TCurvePane* c : {&mNameA, &mNameB}) curvePaneTo(*c, frames(15.0f), {{0, 0}, {0, -6}, {0, -10}}, {{0, 0}, {-110, 12}, {-160, 20}});
        mState = 3;
      }
      break;
    case 3:
      if (names) {
        for (TCurvePane* c : {&mNameA, &mNameB}) curvePaneTo(*c, frames(20.0f), {{0, -10}, {0, -6}, {0, 4}}, {{-160, 20}, {-110, 12}, {40, -8}});
        mState = 4;
      }
      break;
    case 4:
      if (names) {
        for (TCurvePane* c : {&mNameA, &mNameB}) curvePaneTo(*c, frames(15.0f), {{0, 4}, {0, 3}, {0, 0}}, {{40, -8}, {15, -6}, {0, 0}});
        // Shown at alpha 0, so that state 5 can raise them without a flash at full strength.
        for (Z2DPaneNode* p : {mMap, mPanel.pane, mIconGroup, mCoinGroup}) showPane(p, true), setPaneAlpha(p, 0);
        mState = 5;
      }
      break;
    case 5: {
      // Scaled by the frame length, 6 at one sixtieth per frame and 12 at two, so the fade lasts
      // about as long either way.
      const auto rise = static_cast<std::int32_t>(6.0f * getSixtiethsPerFrame());
      const std::int32_t mapAlpha = mMap != nullptr ? mMap->mAlpha : 255;
      setPaneAlpha(mMap, mapAlpha + rise);
      bool risen = true;
      // The other panes wait until the map is past half. A missing map counts as fully shown, so
      // it cannot hold up the menu.
      if (mapAlpha > 128 || mMap == nullptr) {
        for (Z2DPaneNode* p : {mPanel.pane, mIconGroup, mCoinGroup}) {
          if (p == nullptr) continue;
          setPaneAlpha(p, p->mAlpha + rise);
          risen = risen && p->mAlpha == 255;
        }
      } else {
        risen = false;
      }
      if (risen && names && (mMap == nullptr || mMap->mAlpha == 255)) mState = 6;
      break;
    }
    case 6:
      // Confirm wins over left, and left over right. A direction with no offered scenario falls
      // through to the blinking.
      if ((pressed & kConfirm) != 0) {
        leave();
        break;
      }
      if ((pressed & kLeft) != 0) {
        const std::uint8_t to = previousOffered();
        if (to != kNoScenario) {
          move(to, true);
          break;
        }
      } else if ((pressed & kRight) != 0) {
        const std::uint8_t to = nextOffered();
        if (to != kNoScenario) {
          move(to, false);
          break;
        }
      }
      blinkArrows();
      break;
    case 7:
      blinkArrows();
      if (panels) {
        // By now the old panel has faded to 0, and mPanelIn stands in its place showing the
        // cursor's scenario.
        showPane(mPanel.pane, false);
        mState = 6;
      }
      break;
    case 8: {
      // The map's alpha drives the fade-out, 16 per frame, and the other panes are only ever
      // lowered to it. Without a map they go dark at once.
      const std::int32_t mapAlpha = mMap != nullptr ? (mMap->mAlpha < 16 ? 0 : mMap->mAlpha - 16) : 0;
      setPaneAlpha(mMap, mapAlpha);
      for (Z2DPaneNode* p : {mPanel.pane, mPanelIn.pane, mIconGroup, mCoinGroup, mNameA.pane, mNameB.pane}) {
        if (p != nullptr && p->mAlpha > mapAlpha) setPaneAlpha(p, mapAlpha);
      }
      bool dark = true;
      for (TAnimPane* m : {&mMask1, &mMask2}) {
        if (m->pane == nullptr) continue;
        if (m->pane->mKind == Z2DPaneNode::kKindPicture) {
          auto* pic = static_cast<Z2DPicturePane*>(m->pane);
          for (GXColor& c : pic->mCornerColors) {
            // The corners turn black at once while their alpha climbs. The test at 239 prevents a
            // wrap, as 240 + 16 would be 0 in a byte.
            c = {0, 0, 0, static_cast<std::uint8_t>(c.a > 239 ? 255 : c.a + 16)};
            dark = dark && c.a > 239;
          }
        }
        dark = dark && m->pane->mAlpha > 239;
      }
      // Waits for the masks to shut, turn opaque and the text to be nearly gone, so that nothing
      // shows when the choice is reported.
      if (masks && dark && mapAlpha < 17) {
        mState = 9;
        mLeaveFrames = 0;
      }
      break;
    }
    case 9:
      // Stays here for eleven passes; the twelfth, in state 0, reports the choice.
      if (++mLeaveFrames > kLeaveFrames) mState = 0;
      break;
    default:
      break;
  }
}

// Drawing does not depend on mSelected, so the closed masks stay on screen after the choice is
// reported. Without a pad the animations still run, with no input.
void TSelectMenu::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0 && mSelected == 0) step(mPad != nullptr ? mPad->mActionsStarted : 0);
  if ((passFlags & kZSGPassDraw) != 0 && mState <= 9 && mScreen != nullptr) draw(context);
}

void TSelectMenu::draw(TGfxContext& context) {
  const float f = stageScreenWorld().widescreenFactor();
  ZTLRect saved[2];
  Z2DPaneNode* masks[2] = {mMask1.pane, mMask2.pane};
  for (int m = 0; m < 2; ++m) {
    if (masks[m] == nullptr || f == 1.0f) continue;
    saved[m] = masks[m]->mRect;
    const std::int32_t w = static_cast<std::int32_t>(static_cast<float>(saved[m].width()) * f) + 2;
    const std::int32_t cx = (saved[m].x1 + saved[m].x2) / 2;
    masks[m]->mRect.x1 = cx - w / 2;
    masks[m]->mRect.x2 = masks[m]->mRect.x1 + w;
  }
  resetGXDefaults();
  resetModelGXState();
  drawScreenInPass(mScreen, context);
  for (int m = 0; m < 2; ++m) {
    // Restores under the same condition as the widening, since saved[m] is filled only then. Left
    // widened, the masks would grow again with each draw.
    if (masks[m] != nullptr && f != 1.0f) masks[m]->mRect = saved[m];
  }
}
