#include "Screen/CardLoad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "Player/Ruvio.h"
#include "Screen/BmgMessage.h"
#include "Screen/OptionMenu.h"
#include "Screen/ScreenCommon.h"
#include "Sound/Bgm.h"
#include "Sound/SoundEffect.h"
#include "Camera/TitleCamera.h"
#include "StandIn/FileLoadBlockStandIn.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOArchive.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "port/window_shot.h"
#include "port/console/os/os.h"
#include "platform/malloc_scope.h"

TCardLoad* TCardLoad::sInstance = nullptr;

namespace {

constexpr std::uint32_t kTitleConfirm = 0x20;
constexpr std::uint32_t kTitleRawStart = 0x1000;

// The pane of an id made with a pattern and a number ("p_%02d").
std::uint32_t titlePaneId(const char* pattern, std::int32_t n) {
  char id[8];
  std::snprintf(id, sizeof id, pattern, n);
  return cardLoadPaneId(id);
}

void titleAlpha(TAnimPane& a, float from, float step, std::int16_t target) {
  a.alpha = from;
  a.alphaStep = step;
  a.alphaTarget = target;
  a.alphaActive = 1;
  if (a.pane != nullptr) a.pane->mAlpha = static_cast<std::uint8_t>(std::clamp(from, 0.0f, 255.0f));
}

void titleShow(TAnimPane& a, bool shown) {
  if (a.pane != nullptr) a.pane->mVisible = shown ? 1 : 0;
}

// A 25-frame tween from `from` to the layout rectangle, both about the rectangle's centre.
void titleZoom(TAnimPane& a, std::int32_t fromW, std::int32_t fromH) {
  const float w = static_cast<float>(a.baseRect.width()), h = static_cast<float>(a.baseRect.height());
  a.sizeTween.start(25, w, h, static_cast<float>(fromW), static_cast<float>(fromH));
  a.moveTween.start(25, 0.0f, 0.0f, (w - static_cast<float>(fromW)) * 0.5f, (h - static_cast<float>(fromH)) * 0.5f);
  a.sizeActive = 1;
  a.moveActive = 1;
  if (a.pane != nullptr) {
    a.pane->move(roundPaneValue(a.moveTween.x) + a.baseRect.x1, roundPaneValue(a.moveTween.y) + a.baseRect.y1);
    a.pane->resize(fromW, fromH);
  }
}

}  // namespace

TCardLoad::TCardLoad(const char* name) : TViewObj(name), mWorld(&stageCardLoadWorld()) { sInstance = this; }

std::int32_t TCardLoad::promptLetters(std::int32_t language, bool us) {
  if (us) return 11;
  switch (language) {
    case 2: return 15;
    case 3: return 12;
    case 4: return 10;
    default: return 11;
  }
}

std::int16_t TCardLoad::letterDelay(std::int32_t letter, bool us) {
  // The US prompt has a 45-frame gap after its fifth letter, between its two words.
  const std::int32_t gap = us && letter >= 5 ? 20 : 0;
  return static_cast<std::int16_t>(150 + 25 * letter + gap);
}

std::int32_t TCardLoad::language() {
  const std::int32_t l = mWorld->flag(kLanguageFlag);
  return l >= 0 && l < 5 ? l : 0;
}

void TCardLoad::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  if (gApplication.mCurArea != 15) return;
  ZCOArchive* archive = screenArchive("option");
  if (archive == nullptr || ZCOFileLoader::getResourceByName("load.blo", archive) == nullptr) {
    // Without its layouts the screen would run its title and card states unseen, holding the hero.
    OSPrintReport("[screen] the \"option\" archive has no \"load.blo\": the title and file select stays inert\n");
    mMode = kModeInert;
    return;
  }
  const bool us = mWorld->usBuild();
  static constexpr const char* kSuffix[5] = {"en", "ge", "fr", "sp", "it"};
  const std::int32_t l = language();
  char path[64];
  if (us) {
    std::snprintf(path, sizeof path, "/option/loadmessage.bmg");
    mMessages = ZCOFileLoader::getResourceByPath(path);
    if (mMessages == nullptr) OSPrintReport("[screen] %s is missing from the \"option\" archive\n", path);
  } else {
    for (std::int32_t k = 0; k < 5; ++k) {
      std::snprintf(path, sizeof path, "/option/loadmessage_%s.bmg", kSuffix[k]);
      mLanguageMessages[k] = ZCOFileLoader::getResourceByPath(path);
      if (mLanguageMessages[k] == nullptr) OSPrintReport("[screen] %s is missing from the \"option\" archive\n", path);
    }
    mMessages = mLanguageMessages[l];
  }
  auto* screen = new (std::nothrow) Z2DScreen("load.blo", archive);
  mOptionMenu = new (std::nothrow) TOptionMenu;
  if (mOptionMenu != nullptr) mOptionMenu->build(archive, gApplication.mGameFont);
  static constexpr const char* kTitle[5] = {"title_1.blo", "title_1_ge.blo", "title_1_fr.blo", "title_1_sp.blo",
                                            "title_1_it.blo"};
  auto* title = new (std::nothrow) Z2DScreen(us ? kTitle[0] : kTitle[l], archive);
  bind(screen, title, gApplication.mGameFont);
  // English (the US build's only one) culls like "load.blo"; the others keep their files' mode.
  if (us) {
    mScoreScreens[0] = new (std::nothrow) Z2DScreen("load_score.blo", archive);
  } else {
    for (std::int32_t k = 0; k < 5; ++k) {
      std::snprintf(path, sizeof path, "load_score_%s.blo", kSuffix[k]);
      mScoreScreens[k] = new (std::nothrow) Z2DScreen(path, archive);
    }
  }
  if (mScoreScreens[0] != nullptr) mScoreScreens[0]->setCullModeAll(2);
  for (std::int32_t d = 0; d < 10; ++d) {
    std::snprintf(path, sizeof path, "/option/timg/coin_number_%d_min.bti", static_cast<int>(d));
    mDigits[d] = ZCOFileLoader::getResourceByPath(path);
    if (mDigits[d] == nullptr) OSPrintReport("[screen] %s is missing: the score keeps the layout's digit\n", path);
  }
  bindScorePanes(mScoreScreens[0]);
  if (!us) {
    loadLanguageTextures();
    applyLanguage(l);
  }
  OSPrintReport("[screen] title and file select: \"load.blo\" and \"%s\" bound, %d prompt letters\n",
           us ? kTitle[0] : kTitle[l], mPromptCount);
}

void TCardLoad::afterLoad() {
  TViewObj::afterLoad();
}

void TCardLoad::bind(Z2DScreen* fileSelect, Z2DScreen* title, ZTLFontBase* font) {
  mScreen = fileSelect;
  mTitleScreen = title;
  if (fileSelect != nullptr) fileSelect->setCullModeAll(2);
  if (title != nullptr) title->setCullModeAll(2);
  const bool us = mWorld->usBuild();
  mPromptCount = promptLetters(language(), us);
  for (std::int32_t i = 0; i < kMaxLetters; ++i) {
    mLetterTimers[i] = letterDelay(i, us);
    mLetterSteps[i] = 4;
  }
  for (std::int32_t i = 0; i < kLogoPieces; ++i) {
    mPieceDelays[i] = static_cast<std::int16_t>(400 * i);
    mPieceSteps[i] = 4;
  }
  mTitleRoot = title != nullptr ? title->search(cardLoadPaneId("ROOT")) : nullptr;
  mLogo = TAnimPane(title, cardLoadPaneId("titl"));
  mMaker = TAnimPane(title, cardLoadPaneId("halv"));
  for (std::int32_t i = 0; i < mPromptCount; ++i) {
    mLetters[i] = TAnimPane(title, titlePaneId("s_%02d", i + 1));
    mLetterRects[i] = mLetters[i].baseRect;
    mLetters[i].alpha = 0.0f;
    if (mLetters[i].pane != nullptr) mLetters[i].pane->mAlpha = 0;
  }
  for (std::int32_t i = 0; i < kLogoPieces; ++i) {
    TAnimPane& p = mPieces[i];
    p = TAnimPane(title, titlePaneId("p_%02d", i + 1));
    if (p.pane != nullptr && p.pane->mKind == Z2DPaneNode::kKindPicture) {
      static_cast<Z2DPicturePane*>(p.pane)->mBlackColor = {0, 255, 255, 0};
    }
    titleAlpha(p, 0.0f, 12.75f, 255);
  }
  mRoot = fileSelect != nullptr ? fileSelect->search(cardLoadPaneId("ROOT")) : nullptr;
  mArrow = fileSelect != nullptr ? findPane(fileSelect, cardLoadPaneId("yaji")) : nullptr;
  if (mArrow != nullptr) {
    mArrowRect = mArrow->mRect;
    mArrow->mVisible = 1;
    mArrow->mAlpha = 0;
  }
  if (Z2DPaneNode* sign = fileSelect != nullptr ? fileSelect->search(cardLoadPaneId("s_1")) : nullptr) sign->mVisible = 1;
  bindCard(fileSelect, font);
}

void TCardLoad::languageImagePath(std::int32_t image, std::int32_t language, char* path, std::size_t size) {
  static constexpr const char* kNames[kLanguageImages] = {
      "select_options.bti", "select_start.bti", "select_copy.bti", "select_erase.bti", "select_score.bti",
      "select_new.bti", "select_yes.bti", "select_no.bti",
      // The score's row labels in their rows' order, then the total's.
      "stage_rozere.bti", "stage_redar.bti", "stage_rozuv.bti", "stage_redaz.bti", "stage_zezoze.bti",
      "stage_monte.bti", "stage_mare.bti", "stage_brenzoTown.bti", "stage_airport.bti", "select_total.bti"};
  static constexpr const char* kFolders[5] = {"", "ge/", "fr/", "sp/", "it/"};
  const std::int32_t l = language >= 0 && language < 5 ? language : 0;
  std::snprintf(path, size, "/option/timg/%s%s", kFolders[l], kNames[image]);
}

void TCardLoad::loadLanguageTextures() {
  char path[64];
  for (std::int32_t i = 0; i < kLanguageImages; ++i) {
    for (std::int32_t k = 0; k < 5; ++k) {
      languageImagePath(i, k, path, sizeof path);
      mLanguageImages[i][k] = ZCOFileLoader::getResourceByPath(path);
      if (mLanguageImages[i][k] == nullptr) {
        OSPrintReport("[screen] %s is missing: the %s keeps the layout's image\n", path,
                      i >= kImageStage0 ? "score" : "file select");
      }
    }
  }
}

void TCardLoad::applyLanguage(std::int32_t language) {
  const std::int32_t l = language >= 0 && language < 5 ? language : 0;
  // A missing file keeps the texts of the one in place.
  if (mLanguageMessages[l] != nullptr) mMessages = mLanguageMessages[l];
  if (mScoreScreens[l] != nullptr) bindScorePanes(mScoreScreens[l]);
  // A picture the archive lacks was reported as it was read; one that is not an image is reported
  // here, and either way the pane keeps the image it shows. A pane without an image has none to
  // exchange.
  const auto put = [&](Z2DScreen* screen, const char* name, std::int32_t image) {
    Z2DPaneNode* p = screen != nullptr ? screen->search(cardLoadPaneId(name)) : nullptr;
    const void* picture = mLanguageImages[image][l];
    if (p == nullptr || picture == nullptr || p->mKind != Z2DPaneNode::kKindPicture) return;
    auto* pane = static_cast<Z2DPicturePane*>(p);
    if (pane->mTextureCount == 0 || pane->mTextures[0] == nullptr) return;
    if (pane->replaceImage(picture, 0) == nullptr) {
      char path[64];
      languageImagePath(image, l, path, sizeof path);
      OSPrintReport("[screen] %s is not an image the pane %s can show: it keeps its image\n", path, name);
    }
  };
  char name[8];
  for (std::int32_t r = 0; r < 9; ++r) {
    std::snprintf(name, sizeof name, "st_%d", static_cast<int>(r));
    put(mScoreScreen, name, kImageStage0 + r);
  }
  put(mScoreScreen, "s_tl", kImageTotal);
  if (mScreen == nullptr) return;
  put(mScreen, "s_1", kImageOptions);
  for (const char* pane : {"s_6a", "s_6b"}) put(mScreen, pane, kImageYes);
  for (const char* pane : {"s_7a", "s_7b"}) put(mScreen, pane, kImageNo);
  static constexpr std::int32_t kItems[4] = {kImageStart, kImageCopy, kImageErase, kImageScore};
  for (const char file : {'a', 'b', 'c'}) {
    std::snprintf(name, sizeof name, "s_0%c", file);
    put(mScreen, name, kImageNew);
    for (std::int32_t k = 0; k < 4; ++k) {
      std::snprintf(name, sizeof name, "s_%d%c", static_cast<int>(2 + k), file);
      put(mScreen, name, kItems[k]);
    }
  }
}

void TCardLoad::skipIntro() {
  for (TAnimPane* a : {&mLogo, &mMaker}) titleAlpha(*a, a->alpha, (255.0f - a->alpha) / 10.0f, 255);
  for (TAnimPane& p : mPieces) {
    if (p.pane != nullptr) p.pane->mAlpha = 0;
    p.alpha = 0.0f;
    p.alphaActive = 0;
  }
  mAnimFrames = 0;
  mTitleStep = 4;
}

void TCardLoad::updateTitle() {
  switch (mTitleStep) {
    case 0:
      mTitleStep = 1;
      break;
    case 1:
      for (std::int32_t i = 0; i < kLogoPieces; ++i) {
        TAnimPane& p = mPieces[i];
        if (mPieceSteps[i] == 4 && mPieceDelays[i] < mAnimFrames) {
          titleShow(p, true);
          titleAlpha(p, 0.0f, 4.5f, 180);
          mPieceSteps[i] = 0;
        } else if (mPieceSteps[i] == 0 && p.update()) {
          mPieceSteps[i] = 1;
        }
        ++mAnimFrames;
      }
      if (mPieceSteps[kLogoPieces - 1] == 1) {
        for (TAnimPane& p : mPieces) titleAlpha(p, 180.0f, 1.875f, 255);
        mAnimFrames = 1;
        mTitleStep = 3;
      }
      break;
    case 3: {
      ++mAnimFrames;
      if (mAnimFrames <= 160) break;
      bool done = true;
      for (TAnimPane& p : mPieces) {
        done = p.update() && done;
        if (p.pane != nullptr && p.pane->mKind == Z2DPaneNode::kKindPicture) {
          GXColor& c = static_cast<Z2DPicturePane*>(p.pane)->mBlackColor;
          c = {static_cast<std::uint8_t>(std::min(c.r + 7, 255)), 255, 255, 0};
        }
      }
      if (done) {
        for (TAnimPane& p : mPieces) titleAlpha(p, 255.0f, -1.8214286f, 0);
        mAnimFrames = 1;
        mTitleStep = 2;
      }
      break;
    }
    case 2: {
      if (mLogo.alpha < 255.0f) {
        mLogo.alpha += 1.0f;
        mMaker.alpha = mLogo.alpha;
        for (TAnimPane* a : {&mLogo, &mMaker}) {
          if (a->pane != nullptr) a->pane->mAlpha = static_cast<std::uint8_t>(a->alpha);
        }
        break;
      }
      bool done = true;
      for (TAnimPane& p : mPieces) done = p.update() && done;
      if (done) {
        mTitleFrames = 0;
        mTitleStep = 4;
      }
      break;
    }
    case 4: {
      ++mAnimFrames;
      const bool us = mWorld->usBuild();
      for (std::int32_t i = 0; i < mPromptCount; ++i) {
        TAnimPane& a = mLetters[i];
        switch (mLetterSteps[i]) {
          case 4:
            if (mLetterTimers[i] < mAnimFrames) {
              titleShow(a, true);
              titleZoom(a, 2 * mLetterRects[i].width(), 2 * mLetterRects[i].height());
              titleAlpha(a, 0.0f, 10.2f, 255);
              mLetterSteps[i] = 0;
            }
            break;
          case 0:
            if (a.update()) {
              mLetterTimers[i] = 0;
              mLetterSteps[i] = 1;
            }
            break;
          case 1:
            if (++mLetterTimers[i] > (us ? 500 : 600)) {
              titleAlpha(a, a.alpha, -10.2f, 0);
              mLetterSteps[i] = 2;
            }
            break;
          case 2:
            if (a.update()) {
              mLetterTimers[i] = 0;
              mLetterSteps[i] = 3;
            }
            break;
          case 3:
            if (++mLetterTimers[i] > (us ? 300 : 400)) {
              // The reappearance settles from the letter's current rectangle onto its layout one.
              const ZTLRect& r = a.pane != nullptr ? a.pane->mRect : mLetterRects[i];
              titleZoom(a, r.width(), r.height());
              titleAlpha(a, 0.0f, 10.2f, 255);
              mLetterSteps[i] = 0;
            }
            break;
          default: break;
        }
      }
      break;
    }
    default: break;
  }
}

bool TCardLoad::promptAccepted() {
  if (mPad == nullptr) return false;
  return (mPad->mActionsStarted & kTitleConfirm) != 0 || (mPad->mButtons.pressed & kTitleRawStart) != 0;
}

void TCardLoad::onBlockHit(std::int32_t index) {
  if (mMode != kModeFileSelect || index < 0 || index > 2) return;
  mWorld->sound(18451);
  mFile = static_cast<std::int8_t>(index);
  fillScore();
}

void TCardLoad::fadeOverlay() {
  // The multiplayer blocks' view is not part of this build: the overlay stays at full alpha.
}

void TCardLoad::arrowStep() {
  if (mArrow == nullptr) return;
  std::int32_t alpha = mArrow->mAlpha;
  if (mArrowShown == 1 && alpha < 255) alpha = std::min(alpha, 247) + 8;
  if (mArrowShown == 0 && alpha > 0) alpha = std::max(alpha - 8, 0);
  mArrow->mAlpha = static_cast<std::uint8_t>(alpha);
  if (alpha <= 0) return;
  const std::int32_t c = mArrowFrames;
  const float x = static_cast<float>(c < 50 ? c : 100 - c) / 50.0f;
  const std::int32_t dx = static_cast<std::int32_t>((1.0f - x) * x + 8.0f * x * x - 8.0f * (1.0f - x) * (1.0f - x));
  mArrow->resize(mArrowRect.width() + dx, mArrowRect.height());
  mArrowFrames = static_cast<std::uint8_t>(c + 1 > 100 ? 0 : c + 1);
}

void TCardLoad::modeStep() {
  switch (mMode) {
    case kModeFileSelect:
      updateCard();
      arrowStep();
      if (freeState(mState)) {
        mWorld->optionWall(false);
        if (mWorld->regionFlag() == 0) {
          if (mPhase == 5) {
            mMode = kModeOptionsOpen;
          } else if (mPhase == 2) {
            mPhase = 3;
          }
        }
      }
      break;
    case kModeScore:
      if (mPad != nullptr && (mPad->mActionsStarted & 0x60) != 0) {
        mWorld->sound(18461);
        mScoreReady = 1;
        mMode = kModeScoreOut;
      }
      break;
    case kModeOptions:
      if (mWorld->optionMenuUpdate()) {
        // A language chosen in the menu takes effect at once (the US build has one).
        if (!mWorld->usBuild()) applyLanguage(language());
        mMode = kModeOptionsClose;
      }
      break;
    case kModePrompt:
      updateTitle();
      if (mTitleStep < 4) {
        if (promptAccepted()) skipIntro();
      } else {
        if (mTitleFrames > 99 && mWorld->introFramesLeft() == 0 && promptAccepted()) {
          mWorld->sound(18448);
          mWorld->cameraToFileSelect();
          mWorld->playerToStart();
          mMode = kModeToFileSelect;
        }
        mLogo.update();
        mMaker.update();
        ++mTitleFrames;
      }
      if (static_cast<float>(mIdleFrames) / 120.0f > 45.0f) {
        const bool entrance = mWorld->bit(kAttractBit);
        mWorld->finishStage(entrance ? 9 : 12);
        mWorld->setBit(!entrance, kAttractBit);
        mIdleFrames = 0;
      }
      break;
    case kModeScoreIn: scoreInStep(); break;
    case kModeScoreOut: scoreOutStep(); break;
    case kModeOptionsOpen:
      if (mWorld->optionMenuOpen()) {
        if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~TPlayerPad::kModeMenu);
        mMode = kModeOptions;
        OSPrintReport("[screen] option menu open\n");
      } else if (mWorld->regionFlag() == 1) {
        mMode = kModeOptionsClose;
      }
      break;
    case kModeOptionsClose:
      if (mWorld->regionFlag() == 0) {
        mMode = kModeOptionsOpen;
      } else if (mWorld->optionMenuClose()) {
        mWorld->optionWall(true);
        mMode = kModeFileSelect;
        if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode | TPlayerPad::kModeMenu);
        card()->requestScan(mFiles);
        mState = mWorld->optionMenuChanged() == 1 ? 50 : 2;
        mPhase = 0;
        mWorld->optionMenuSnapshot();
        OSPrintReport("[screen] option menu closed: card state %d\n", static_cast<int>(mState));
      }
      break;
    case kModeToFileSelect:
      if (mTitleRoot != nullptr) mTitleRoot->mAlpha = static_cast<std::uint8_t>(std::max(mTitleRoot->mAlpha - 4, 0));
      if (mWorld->cameraMoveFramesLeft() == 0) {
        mWorld->music(0x8001000E);
        mState = 48;
        mMode = kModeFileSelect;
        OSPrintReport("[screen] file select: card state 48\n");
      }
      break;
    case kModeTitle:
      if (mWorld->introFramesLeft() == 0) mMode = kModePrompt;
      if (promptAccepted()) {
        skipIntro();
        mTitleFrames = 0;
        mMode = kModePrompt;
      }
      updateTitle();
      break;
    case kModeStart:
      mWorld->music(0x80010010);
      if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode | TPlayerPad::kModeMenu);
      mWorld->clearPlayerFlag();
      mMode = kModeTitle;
      mTitleStep = 1;
      for (TAnimPane* a : {&mLogo, &mMaker}) {
        a->alpha = 0.0f;
        if (a->pane != nullptr) a->pane->mAlpha = 0;
      }
      mAnimFrames = 0;
      mIdleFrames = 0;
      if (mTitleRoot != nullptr) mTitleRoot->mVisible = 1;
      OSPrintReport("[screen] title shown\n");
      break;
    default: break;
  }
}

void TCardLoad::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x1) != 0) {
    mWorld->tick();
    fadeOverlay();
    modeStep();
    if (mIdleFrames < kIdleLimit) ++mIdleFrames;
  }
  if ((passFlags & 0x8) != 0) {
    switch (mMode) {
      case kModeFileSelect: drawScreenInPass(mScreen, context); break;
      case kModeScore: drawScreenInPass(mScoreScreen, context); break;
      case kModeScoreIn:
      case kModeScoreOut:
        drawScreenInPass(mScoreScreen, context);
        drawScreenInPass(mScreen, context);
        break;
      case kModeOptions:
        if (mOptionMenu != nullptr) mOptionMenu->draw(context);
        break;
      case kModePrompt:
      case kModeToFileSelect:
      case kModeTitle: drawScreenInPass(mTitleScreen, context); break;
      default: break;
    }
  }
}

// ---- The stage's world ---------------------------------------------------------------------------

namespace {

// The application's card agent as the screen sees it.
class TStageCardAgent : public TCardLoadAgent {
public:
  TCardSaveAgent* agent() { return gApplication.cardAgent(); }
  void requestScan(CardSaveSummary* files) override {
    if (agent() != nullptr) agent()->requestScan(files);
  }
  void requestReadSave(std::int32_t file) override {
    if (agent() != nullptr) agent()->requestReadSave(file);
  }
  void requestWriteSave(std::int32_t file) override {
    if (agent() != nullptr) agent()->requestWriteSave(file);
  }
  void requestFormat() override {
    if (agent() != nullptr) agent()->requestFormat();
  }
  void requestCreateFile() override {
    if (agent() != nullptr) agent()->requestCreateFile();
  }
  void requestReadHeader() override {
    if (agent() != nullptr) agent()->requestReadHeader();
  }
  void requestWriteHeader() override {
    if (agent() != nullptr) agent()->requestWriteHeader();
  }
  void unmount() override {
    if (agent() != nullptr) agent()->unmount();
  }
  std::int32_t pollResult() override { return agent() != nullptr ? agent()->pollResult() : TCardSaveAgent::kNoCard; }
  std::int32_t probe() override { return agent() != nullptr ? agent()->probe() : TCardSaveAgent::kNoCard; }
  void loadGame() override {
    TFlagStore* flags = TFlagStore::instance();
    if (agent() == nullptr || flags == nullptr) return;
    ZSPMemoryInputStream stream(nullptr, 0);
    agent()->openDataReader(stream);
    flags->readGameData(stream);
  }
  void readOptions() override {
    TFlagStore* flags = TFlagStore::instance();
    if (agent() == nullptr || flags == nullptr) return;
    ZSPMemoryInputStream stream(nullptr, 0);
    agent()->openOptionReader(stream);
    flags->readOptionData(stream);
  }
  void writeOptions() override {
    TFlagStore* flags = TFlagStore::instance();
    if (agent() == nullptr || flags == nullptr) return;
    ZSPMemoryOutputStream stream(nullptr, 0);
    agent()->openOptionWriter(stream);
    flags->writeOptionData(stream);
  }
  void clearSave() override {
    if (agent() == nullptr) return;
    ZSPMemoryOutputStream stream(nullptr, 0);
    agent()->openDataWriter(stream);
  }
};

// KVR_PORT_CARDLOAD_SHOTS: a window shot at each of the screen's resting moments, numbered
// 1000 x its visit + the moment: 901 every logo piece faded in to 180, 902 every prompt letter
// shown, 903 the score shown for 30 frames, a card state (0 to 53) whose dialog has waited 30
// frames for an answer or a block. The file list's moment also logs the three files' summaries.
class TCardLoadShots {
public:
  void tick(const TCardLoad& screen) {
    if (!mOn) return;
    std::int32_t moment = -1;
    if (screen.mMode == TCardLoad::kModeStart) mPieces = mLetters = false;
    if (screen.mMode == TCardLoad::kModeTitle || screen.mMode == TCardLoad::kModePrompt) {
      bool lettersShown = screen.mTitleStep == 4;
      for (std::int32_t i = 0; i < screen.mPromptCount; ++i) lettersShown = lettersShown && screen.mLetterSteps[i] == 1;
      if (screen.mTitleStep == 3 && !mPieces) {
        mPieces = true;
        moment = 901;
      } else if (lettersShown && !mLetters) {
        mLetters = true;
        moment = 902;
      }
    } else if (screen.mMode == TCardLoad::kModeScore) {
      if (++mScoreFrames == 30) moment = 903;
    } else if (screen.mMode == TCardLoad::kModeFileSelect) {
      mWaited = screen.mState == mState && screen.mPhase == 2 ? mWaited + 1 : 0;
      mState = screen.mState;
      if (mWaited == 30) moment = mState;
    }
    if (screen.mMode != TCardLoad::kModeScore) mScoreFrames = 0;
    if (moment < 0) return;
    if (moment == 19) {
      for (std::int32_t f = 0; f < 3; ++f) {
        const CardSaveSummary& file = screen.mFiles[f];
        OSPrintReport("[screen] file list: file %d state %d, %u saves, %u shines\n", f, file.state, file.saveCount,
                      static_cast<unsigned>(file.shineCount));
      }
    }
    const std::int32_t visit = ++mVisits[moment > 900 ? 54 + moment - 901 : moment];
    // The file name is the host's memory, never the stage heap's.
    const platform::MallocScope hostMemory;
    port::request_window_screenshot("shot_" + std::to_string(1000 * visit + moment) + ".bmp");
    OSPrintReport("[screen] shot %d asked for\n", 1000 * visit + moment);
  }

private:
  bool mOn = std::getenv("KVR_PORT_CARDLOAD_SHOTS") != nullptr;
  bool mPieces = false, mLetters = false;
  std::int32_t mState = -1, mWaited = 0, mScoreFrames = 0;
  std::int32_t mVisits[57] = {};
};

class TStageCardLoadWorld : public TCardLoadWorld {
public:
  bool usBuild() override { return port::build_region() == port::Region::US; }
  std::int32_t flag(std::uint32_t id) override {
    return TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(id) : 0;
  }
  bool bit(std::uint32_t id) override { return TFlagStore::instance() != nullptr && TFlagStore::instance()->getBit(id); }
  bool shine(std::int32_t n) override { return TFlagStore::instance() != nullptr && TFlagStore::instance()->hasShine(n); }
  void setBit(bool value, std::uint32_t id) override {
    if (TFlagStore::instance() != nullptr) TFlagStore::instance()->setBit(value ? 1 : 0, id);
  }
  void resetFlags() override {
    if (TFlagStore::instance() != nullptr) TFlagStore::instance()->resetAll();
  }
  void sound(std::uint32_t id) override { startSoundNoPosGated(id); }
  void music(std::uint32_t id) override { RSBgm::startBGM(id); }
  void finishStage(std::uint8_t outcome) override {
    if (TRuvDirector* d = TRuvDirector::current()) d->finishStage(outcome);
  }
  void requestStageChange(std::uint16_t area) override {
    if (TRuvDirector* d = TRuvDirector::current()) d->requestStageChange(area, nullptr);
  }
  void setSaveFile(std::int8_t file) override { gApplication.mSaveFileIndex = static_cast<std::uint8_t>(file); }
  // At the stage's start point and angle, standing: the hero walks the file select from here.
  void playerToStart() override {
    if (gPlayerCurrent != nullptr) gPlayerCurrent->setStartPosition(nullptr, 0.0f);
  }
  void clearPlayerFlag() override {
    if (gPlayerCurrent != nullptr) gPlayerCurrent->mFlags &= ~0x8000u;
  }
  std::int32_t introFramesLeft() override { return title_guide::introFramesLeft(); }
  void cameraToFileSelect() override { title_guide::toFileSelect(); }
  void cameraToScore() override { title_guide::toScore(); }
  void cameraFromScore() override { title_guide::fromScore(); }
  std::int32_t cameraMoveFramesLeft() override { return title_guide::moveFramesLeft(); }
  std::int32_t regionFlag() override { return title_guide::regionFlag(); }
  void block(std::int32_t index, std::int32_t call) override {
    if (call == kBlockReady) standin::fileLoadBlocks().setReady(index);
    if (call == kBlockCopySource) standin::fileLoadBlocks().setCopySource(index);
  }
  void optionWall(bool) override {}
  // The screen's menu; a stage whose archive gave none has nothing to show and nothing changed.
  static TOptionMenu* menu() { return TCardLoad::instance() != nullptr ? TCardLoad::instance()->mOptionMenu : nullptr; }
  bool optionMenuOpen() override { return menu() == nullptr || !menu()->built() || menu()->open(); }
  bool optionMenuClose() override { return menu() == nullptr || !menu()->built() || menu()->close(); }
  bool optionMenuUpdate() override { return menu() == nullptr || !menu()->built() || menu()->update(); }
  std::int32_t optionMenuChanged() override { return menu() != nullptr ? menu()->hasChanged() : 0; }
  void optionMenuSnapshot() override {
    if (menu() != nullptr) menu()->snapshot();
  }
  TCardLoadAgent* card() override { return &mAgent; }
  void tick() override {
    TCardLoad* screen = TCardLoad::instance();
    if (screen == nullptr) return;
    // The camera reports its region from the first box the hero stands in after the move to the
    // file select (until then its region bit is that of no box); each title starts afresh.
    const TTitleCamera* camera = gpTitleCamera;
    if (camera == nullptr || (camera->mFlags & TTitleCamera::kFlagHoldBoxes) != 0) {
      mRegion = -1;
    } else if ((mRegion >= 0 || camera->mBoxLeft > 0) && title_guide::regionFlag() != mRegion) {
      mRegion = title_guide::regionFlag();
      OSPrintReport("[screen] title camera region: %s\n", mRegion == 1 ? "file select" : "option");
    }
    mShots.tick(*screen);
    if (const std::int32_t b = standin::fileLoadBlocks().hit(screen->mPad); b >= 0) {
      OSPrintReport("[screen] file select: block %c hit\n", static_cast<char>('A' + b));
      screen->onBlockHit(b);
    }
  }

  TStageCardAgent mAgent;
  TCardLoadShots mShots;
  std::int32_t mRegion = -1;
};

}  // namespace

namespace title_guide {

std::int32_t introFramesLeft() { return gpTitleCamera != nullptr ? gpTitleCamera->mFirstLeft : 0; }
std::int32_t moveFramesLeft() {
  return gpTitleCamera != nullptr ? gpTitleCamera->mSecondLeft + gpTitleCamera->mPointLeft : 0;
}
std::int32_t regionMoveFramesLeft() { return gpTitleCamera != nullptr ? gpTitleCamera->mBoxLeft : 0; }
std::int32_t regionFlag() {
  return gpTitleCamera != nullptr ? gpTitleCamera->mFlags & TTitleCamera::kFlagToggle : 1;
}
void toFileSelect() {
  if (gpTitleCamera != nullptr) gpTitleCamera->lookAtB();
}
void toScore() {
  if (gpTitleCamera != nullptr) gpTitleCamera->lookAtC();
}
void fromScore() {
  if (gpTitleCamera != nullptr) gpTitleCamera->lookAtBQuick();
}

}  // namespace title_guide

TCardLoadWorld& stageCardLoadWorld() {
  static TStageCardLoadWorld world;
  return world;
}
