/*
 * Runs the title and the file select as one mode machine. The set-up binds layouts, messages and
 * pictures; after that the 0x1 pass advances the current mode and the 0x8 pass draws the layout
 * that mode calls for. The usual path leads from start through title and prompt to the file
 * select, from which the option menu opens and closes again. The title animation keeps its own
 * step in mTitleStep and runs under both the title and the prompt mode, with mAnimFrames as its
 * clock. Flags, sounds, camera and card are reached through mWorld.
 */
#include "Screen/CardLoad.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Screen/BmgMessage.h"
#include "Screen/OptionMenu.h"
#include "Screen/ScreenCommon.h"
#include "Sound/SoundEffect.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOArchive.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

TCardLoad* TCardLoad::sInstance = nullptr;

namespace {

constexpr std::uint32_t kTitleConfirm = 0x20;
constexpr std::uint32_t kTitleRawStart = 0x1000;

// The pane of an id made with a pattern and a number ("p_%02d").
std::uint32_t titlePaneId(const char* pattern, std::int32_t n) {
  // Room for any number: the ids used are 4 characters.
  char id[16];
  std::snprintf(id, sizeof id, pattern, n);
  return cardLoadPaneId(id);
}

// Arms a fade and writes the start value to the pane at once, so the pane does not show its former
// alpha until the next update. The running value stays a float because the steps are fractions
// such as 12.75; it is clamped just for the pane's byte.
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
  // Half the size difference keeps the centre in place: a letter 20 wide that starts at 40 begins
  // (20 - 40) / 2 = 10 pixels left of its layout position and moves to offset 0. In both tweens
  // the target comes before the start value.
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

// No result may exceed kMaxLetters, since bind uses the count to index the letter arrays; 15 fills
// them exactly.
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
  // Letter 4 waits 250 frames. Letter 5 waits 150 + 125 + 20 = 295 with the gap and 275 without
  // it.
  return static_cast<std::int16_t>(150 + 25 * letter + gap);
}

std::int32_t TCardLoad::language() {
  const std::int32_t l = mWorld->flag(kLanguageFlag);
  // An unexpected flag value becomes 0, so the result can index the five-entry language tables
  // directly.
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
  // The US and Japanese builds have one language: one message file, score and title layout.
  const bool us = mWorld->usBuild() || mWorld->japanBuild();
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
  // A layout that could not be allocated arrives as null; bind checks for that before it uses
  // either one.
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
  // The first score layout is bound before any language is applied, and it stays in use when the
  // chosen language has no screen object of its own.
  bindScorePanes(mScoreScreens[0]);
  if (!us) {
    // The pictures must be read before applyLanguage, which takes them from mLanguageImages and
    // skips null entries. It also needs mScreen, which bind has set by now.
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
  const bool japan = mWorld->japanBuild();
  // The Japanese prompt is timed as the US one.
  const bool us = mWorld->usBuild() || japan;
  mPromptCount = promptLetters(language(), us);
  for (std::int32_t i = 0; i < kMaxLetters; ++i) {
    // All 15 slots are timed although just mPromptCount of them get panes. Step 4 is the waiting
    // state that updateTitle looks for before a letter or piece first appears.
    mLetterTimers[i] = letterDelay(i, us);
    mLetterSteps[i] = 4;
  }
  mPieceCount = japan ? 13 : kLogoPieces;
  for (std::int32_t i = 0; i < kLogoPieces; ++i) {
    // These delays are not in frames: updateTitle advances its counter once per piece, so with 18
    // pieces a gap of 400 lasts about 22 frames.
    mPieceDelays[i] = static_cast<std::int16_t>(400 * i);
    mPieceSteps[i] = 4;
  }
  mTitleRoot = title != nullptr ? title->search(cardLoadPaneId("ROOT")) : nullptr;
  mLogo = TAnimPane(title, cardLoadPaneId("titl"));
  mMaker = TAnimPane(title, cardLoadPaneId(japan ? "nint" : "halv"));
  for (std::int32_t i = 0; i < mPromptCount; ++i) {
    mLetters[i] = TAnimPane(title, titlePaneId("s_%02d", i + 1));
    // The layout rectangle is kept apart because the zoom resizes the pane itself; the first
    // appearance starts from twice this size.
    mLetterRects[i] = mLetters[i].baseRect;
    mLetters[i].alpha = 0.0f;
    if (mLetters[i].pane != nullptr) mLetters[i].pane->mAlpha = 0;
  }
  for (std::int32_t i = 0; i < mPieceCount; ++i) {
    TAnimPane& p = mPieces[i];
    p = TAnimPane(title, titlePaneId("p_%02d", i + 1));
    if (p.pane != nullptr && p.pane->mKind == Z2DPaneNode::kKindPicture) {
      // Red starts at 0 here and is raised to 255 by the title's step 3, while the other channels
      // stay as they are set now.
      static_cast<Z2DPicturePane*>(p.pane)->mBlackColor = {0, 255, 255, 0};
    }
    titleAlpha(p, 0.0f, 12.75f, 255);
  }
  mRoot = fileSelect != nullptr ? fileSelect->search(cardLoadPaneId("ROOT")) : nullptr;
  mArrow = fileSelect != nullptr ? findPane(fileSelect, cardLoadPaneId("yaji")) : nullptr;
  if (mArrow != nullptr) {
    // arrowStep computes the width from this copy. Working from the pane's current width would add
    // up the changes from frame to frame.
    mArrowRect = mArrow->mRect;
    mArrow->mVisible = 1;
    // Visible but fully transparent: from here on the arrow is shown and hidden through its alpha,
    // driven by mArrowShown.
    mArrow->mAlpha = 0;
  }
  if (Z2DPaneNode* sign = fileSelect != nullptr ? fileSelect->search(cardLoadPaneId("s_1")) : nullptr) sign->mVisible = 1;
  bindCard(fileSelect, font);
}

// The image number is not checked and must be below kLanguageImages, and the names must keep the
// order of the image enum. Image kImageYes in language 2 gives "/option/timg/fr/select_yes.bti";
// language 0 has no folder.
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

// Every language is looked up in advance, so a change made in the option menu needs no further
// archive search. A failed lookup leaves null, which applyLanguage treats as "keep the current
// image".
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
  // The score layout changes before the pictures are exchanged, because the row labels below go
  // into whichever layout mScoreScreen points to.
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
  // The array order follows the pane numbers 2 to 5. For file b that makes s_2b start, s_3b copy,
  // s_4b erase and s_5b score, with s_0b as the label of a new file.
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
  // The step is a tenth of what is missing, so logo and maker are full after ten updates from
  // wherever the fade stood: from 55 the step is 20.
  for (TAnimPane* a : {&mLogo, &mMaker}) titleAlpha(*a, a->alpha, (255.0f - a->alpha) / 10.0f, 255);
  for (TAnimPane& p : mPieces) {
    if (p.pane != nullptr) p.pane->mAlpha = 0;
    p.alpha = 0.0f;
    p.alphaActive = 0;
  }
  // The letter delays are compared with this counter, so it restarts for the prompt to begin its
  // full wait from the moment of the skip.
  mAnimFrames = 0;
  mTitleStep = 4;
}

// The steps do not run in numeric order: 1 brings the pieces in one after another, 3 brightens
// them, 2 fades the logo in and the pieces out, and 4 keeps the prompt letters cycling. Each call
// is one frame of the animation.
void TCardLoad::updateTitle() {
  switch (mTitleStep) {
    case 0:
      mTitleStep = 1;
      break;
    case 1:
      for (std::int32_t i = 0; i < mPieceCount; ++i) {
        TAnimPane& p = mPieces[i];
        // A piece goes from 4 (waiting) to 0 (fading in) to 1 (done). The fade to 180 in steps of
        // 4.5 takes 40 updates.
        if (mPieceSteps[i] == 4 && mPieceDelays[i] < mAnimFrames) {
          titleShow(p, true);
          titleAlpha(p, 0.0f, 4.5f, 180);
          mPieceSteps[i] = 0;
        } else if (mPieceSteps[i] == 0 && p.update()) {
          mPieceSteps[i] = 1;
        }
        // Counted inside the loop, so the clock gains 18 a frame, or 13 with the Japanese title.
        // Moved outside, the same delays would stretch the intro by that factor.
        ++mAnimFrames;
      }
      // The last piece has the longest delay and the same fade as the others, so once it is done
      // they all are.
      if (mPieceSteps[mPieceCount - 1] == 1) {
        for (TAnimPane& p : mPieces) titleAlpha(p, 180.0f, 1.875f, 255);
        mAnimFrames = 1;
        mTitleStep = 3;
      }
      break;
    case 3: {
      ++mAnimFrames;
      // The counter was set to 1 on entry, so the pieces hold still for 159 calls and start to
      // brighten on the 160th.
      if (mAnimFrames <= 160) break;
      bool done = true;
      for (TAnimPane& p : mPieces) {
        // The update stands first on purpose: with the operands swapped, one unfinished piece
        // would short-circuit the rest and they would stop moving.
        done = p.update() && done;
        if (p.pane != nullptr && p.pane->mKind == Z2DPaneNode::kKindPicture) {
          GXColor& c = static_cast<Z2DPicturePane*>(p.pane)->mBlackColor;
          // The sum is an int, so it is capped at 255 instead of wrapping. Red is full after 37
          // updates, shortly before the 40-update fade from 180 to 255 ends.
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
      // The pieces wait until the logo is full, which takes 255 calls from zero at 1 a call; just
      // then does their fade of about 140 updates begin.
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
        // The prompt mode counts from here before it accepts a confirmation.
        mTitleFrames = 0;
        mTitleStep = 4;
      }
      break;
    }
    case 4: {
      ++mAnimFrames;
      const bool us = mWorld->usBuild() || mWorld->japanBuild();
      for (std::int32_t i = 0; i < mPromptCount; ++i) {
        TAnimPane& a = mLetters[i];
        // A letter waits once in step 4 and then circles through 0 (zoom and fade in), 1 (hold), 2
        // (fade out) and 3 (hidden). The circle is equally long for every letter, so the stagger
        // of the first appearance is kept.
        switch (mLetterSteps[i]) {
          case 4:
            if (mLetterTimers[i] < mAnimFrames) {
              titleShow(a, true);
              titleZoom(a, 2 * mLetterRects[i].width(), 2 * mLetterRects[i].height());
              // 255 / 10.2 is 25 updates, so the fade ends together with the 25-frame zoom.
              titleAlpha(a, 0.0f, 10.2f, 255);
              mLetterSteps[i] = 0;
            }
            break;
          case 0:
            if (a.update()) {
              // The timer held the start delay until now; from here on it counts the frames of the
              // hold and of the hidden phase, so it has to restart at zero.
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

// Either source is enough, the mapped action or the raw button, and both are read as fresh
// presses. Without a pad the prompt cannot be accepted.
bool TCardLoad::promptAccepted() {
  if (mPad == nullptr) return false;
  return (mPad->mActionsStarted & kTitleConfirm) != 0 || (mPad->mButtons.pressed & kTitleRawStart) != 0;
}

void TCardLoad::onBlockHit(std::int32_t index) {
  // Hits in other modes are dropped, so the chosen file cannot change while the score or the
  // option menu is up.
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
  // The minimum is taken before adding, so the alpha ends at exactly 255: from 250 it becomes 247
  // + 8.
  if (mArrowShown == 1 && alpha < 255) alpha = std::min(alpha, 247) + 8;
  if (mArrowShown == 0 && alpha > 0) alpha = std::max(alpha - 8, 0);
  mArrow->mAlpha = static_cast<std::uint8_t>(alpha);
  // A fully transparent arrow is not resized and its cycle stands still, to go on from the same
  // frame when it reappears.
  if (alpha <= 0) return;
  const std::int32_t c = mArrowFrames;
  const float x = static_cast<float>(c < 50 ? c : 100 - c) / 50.0f;
  // x rises from 0 to 1 over 50 frames and falls back. The width change is -8 at x = 0, 0 (from
  // 0.25) at x = 0.5 and +8 at x = 1, so the arrow stretches and shrinks around its layout width.
  const std::int32_t dx = static_cast<std::int32_t>((1.0f - x) * x + 8.0f * x * x - 8.0f * (1.0f - x) * (1.0f - x));
  mArrow->resize(mArrowRect.width() + dx, mArrowRect.height());
  mArrowFrames = static_cast<std::uint8_t>(c + 1 > 100 ? 0 : c + 1);
}

void TCardLoad::modeStep() {
  switch (mMode) {
    case kModeFileSelect:
      updateCard();
      arrowStep();
      // The way to the options opens when freeState accepts the card state. If the hero is already
      // in the option area, phase 5 opens the menu at once, while phase 2 is first moved on to 3
      // and the menu has to wait for phase 5.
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
        if (!mWorld->usBuild() && !mWorld->japanBuild()) applyLanguage(language());
        mMode = kModeOptionsClose;
      }
      break;
    case kModePrompt:
      updateTitle();
      // During the intro a press just completes the title. mTitleFrames then has to pass 99 and
      // the camera's intro has to be over before another press leaves the title, so a single press
      // cannot do both.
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
      // At 120 counts to the second this holds from count 5401 on, a little over 45 seconds after
      // the title was set up.
      if (static_cast<float>(mIdleFrames) / 120.0f > 45.0f) {
        // The stored bit is flipped at each timeout, so the outcomes 9 and 12 take turns.
        // Resetting the count keeps finishStage from being called again on the next frame.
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
        // The hero walked back before the menu was open, so the opening turns into a closing; the
        // closing mode reverses in the same way.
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
        // The change is read before optionMenuSnapshot is called, and phase 0 makes the new card
        // state start from its beginning. Setting the state without the phase would enter it
        // halfway.
        mState = mWorld->optionMenuChanged() == 1 ? 50 : 2;
        mPhase = 0;
        mWorld->optionMenuSnapshot();
        OSPrintReport("[screen] option menu closed: card state %d\n", static_cast<int>(mState));
      }
      break;
    case kModeToFileSelect:
      // From 255 the title is gone after 64 frames. The mode's end depends on the camera alone,
      // not on this fade.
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
      // A press is honoured even while the camera's intro still runs. The update below comes after
      // the skip, so the prompt's clock already advances in this frame.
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
      // This mode lasts one frame and resets what the title animation reads: its step, its clock
      // and the alpha that step 2 raises from zero.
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
    // The count runs in all modes and stops at the limit, so it cannot overflow however long the
    // screen stays up.
    if (mIdleFrames < kIdleLimit) ++mIdleFrames;
  }
  if ((passFlags & 0x8) != 0) {
    // Drawing follows the mode that the last step left behind; modes without a case draw nothing
    // here. In the score's transitions the file select is drawn second and so lies over the score.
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
