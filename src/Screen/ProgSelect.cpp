// The boot-time video choice screen: 60 Hz in the European build, progressive scan in the others.
#include "Screen/ProgSelect.h"

#include <cstdio>

#include "System/Application.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DTextWriter.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"
#include "port/retrace.h"

namespace {

constexpr GXColor kSelectedTop = {0, 255, 0, 255};
constexpr GXColor kSelectedBottom = {0, 255, 0, 0};
constexpr GXColor kGreyTop = {127, 127, 127, 255};
constexpr GXColor kGreyBottom = {127, 127, 127, 0};
constexpr GXColor kWhite = {255, 255, 255, 255};
constexpr std::int32_t kBlinkStep = 16;
constexpr std::int32_t kLineSpacing = 32;
// The question's box (its x and width by build), and where the two choices stand.
constexpr std::int32_t kQuestionY = 300, kQuestionHeight = 160;
// Indexed like mBoxes and mChoice: choice 0 stands on the left, which is why the left button picks
// 0.
constexpr std::int32_t kChoiceX[2] = {240, 340};
constexpr std::int32_t kChoiceY = 400;

// Colours a box as selected or not. The lower gradient colour has alpha 0 in both cases, so only
// the upper one shows the blink.
void paint(Z2DTextBoxPane& box, bool selected) {
  box.mCharColor = selected ? kSelectedTop : kGreyTop;
  box.mGradColor = selected ? kSelectedBottom : kGreyBottom;
  box.mAlpha = 255;
}

}  // namespace

// Any nonzero initial choice becomes 1, which keeps mChoice a valid index into the two boxes. The
// region is set before the body runs, because `setLanguage` reads it.
ProgSelect::ProgSelect(std::int32_t initialChoice, const char* name, ZTLFontBase* font, port::Region region)
    : TViewObj(name),
      mChoice(static_cast<std::uint8_t>(initialChoice != 0 ? 1 : 0)),
      mFrameRate(getGameFrameRate()),
      mFont(font != nullptr ? font : gApplication.mGameFont),
      mRegion(region) {
  for (Z2DTextBoxPane& box : mBoxes) {
    box.useFont(mFont);
    box.mFontSizeX = box.mFontSizeY = kFontSize;
  }
  const TProgSelectRegion& texts = progSelectRegion(mRegion);
  // A null question marks the build whose texts come from a message file; English is loaded until
  // another language is set.
  if (texts.question == nullptr) {
    setLanguage(0);
  } else {
    std::snprintf(mQuestion, kQuestionBytes, "%s", texts.question);
    mBoxes[0].setText(texts.firstChoice);
    mBoxes[1].setText(texts.secondChoice);
  }
  paint(mBoxes[mChoice], true);
  paint(mBoxes[1 - mChoice], false);
}

void ProgSelect::showText(std::uint32_t index, char* out, std::uint32_t capacity) {
  const std::uint32_t size = mMessages != nullptr ? ZCOFileLoader::getResourceSize(mMessages, nullptr) : 0;
  bootChoiceText(out, capacity, mMessages, size, index, mMessagesName);
}

// Does nothing in builds with fixed texts. Elsewhere a language outside 0 to 4 becomes 0, and a
// missing file is reported and leaves the texts empty.
void ProgSelect::setLanguage(std::int32_t language) {
  if (progSelectRegion(mRegion).question != nullptr) return;
  const std::int32_t n = language >= 0 && language <= 4 ? language : 0;
  mMessagesName = kBootChoiceMessages[n];
  mMessages = ZCOFileLoader::getResourceByPath(mMessagesName);
  if (mMessages == nullptr) OSPrintReport("[screen] boot choice: %s is missing\n", mMessagesName);
  showText(kBootQuestionMessage, mQuestion, kQuestionBytes);
  char text[kChoiceBytes];
  showText(kBootFirstChoiceMessage, text, kChoiceBytes);
  mBoxes[0].setText(text);
  showText(kBootSecondChoiceMessage, text, kChoiceBytes);
  mBoxes[1].setText(text);
}

// mChoice still names the old box while painting, so it is assigned last. The new choice must
// differ from it, or the second call would grey the box just highlighted; `step` checks that.
void ProgSelect::choose(std::uint8_t choice) {
  mIdleFrames = 0;
  mBlinkAlpha = 255;
  paint(mBoxes[choice], true);
  paint(mBoxes[mChoice], false);
  mChoice = choice;
}

void ProgSelect::step(std::uint32_t pressed) {
  // Alpha falls from 255 to 0 in 16 steps and rises again in 16, clamped at both ends since 255 is
  // no multiple of 16.
  if (mBlinkRising == 0) {
    mBlinkAlpha -= kBlinkStep;
    if (mBlinkAlpha <= 0) mBlinkAlpha = 0, mBlinkRising = 1;
  } else {
    mBlinkAlpha += kBlinkStep;
    if (mBlinkAlpha >= 255) mBlinkAlpha = 255, mBlinkRising = 0;
  }
  // Once taken the answer stands: the director shows it for a while and the hidden choices must
  // not change the flag it set.
  if (mConfirmed == 0) {
    ++mIdleFrames;
    if ((pressed & kLeft) != 0 && mChoice != 0) {
      choose(0);
    } else if ((pressed & kRight) != 0 && mChoice != 1) {
      // A move wins over a confirm in the same step. The timeout takes whichever choice is
      // current: at 60 frames a second, 600 steps give exactly 10 and do not pass the test, so
      // step 601 answers.
      choose(1);
    } else if ((pressed & kConfirm) != 0 || static_cast<float>(mIdleFrames) / mFrameRate > kIdleSeconds) {
      const TProgSelectRegion& texts = progSelectRegion(mRegion);
      const char* flag;
      if (texts.question == nullptr) {
        // The answer replaces the question in the same buffer, so the draw pass shows it without a
        // separate case.
        showText(mChoice == 0 ? kBootFirstTakenMessage : kBootSecondTakenMessage, mQuestion, kQuestionBytes);
        OSSetPal60Mode(mChoice == 0 ? 1 : 0);
        flag = "60 Hz";
      } else {
        std::snprintf(mQuestion, kQuestionBytes, "%s", mChoice == 0 ? texts.firstTaken : texts.secondTaken);
        OSSetProgressiveMode(mChoice == 0 ? 1 : 0);
        flag = "progressive";
      }
      OSPrintReport("[screen] boot choice: %u taken at frame %u after %d steps, %s %s\n", mChoice,
                    port::frame_count(), mIdleFrames, flag, mChoice == 0 ? "on" : "off");
      mConfirmed = 1;
    }
  }
  // Written every step, over the full alpha that `choose` just painted, so the selected box
  // follows the blink.
  mBoxes[mChoice].mCharColor = {0, 255, 0, static_cast<std::uint8_t>(mBlinkAlpha)};
  mBoxes[mChoice].mGradColor = kSelectedBottom;
}

void ProgSelect::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) {
    // The program frame (as test shots count them) of the first pass, and of each move.
    const std::uint8_t choice = mChoice;
    // Zero means not shown yet, so the first control pass records the frame.
    if (mShownAt == 0) {
      mShownAt = port::frame_count();
      OSPrintReport("[screen] boot choice: asked at frame %u\n", mShownAt);
    }
    // Without a pad no button is seen, but the idle count still runs and ends the question.
    step(mPad != nullptr ? mPad->mActionsStarted : 0);
    if (mChoice != choice) OSPrintReport("[screen] boot choice: %u at frame %u\n", mChoice, port::frame_count());
  }
  if ((passFlags & kZSGPassDraw) == 0) return;
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.prepareGX();
  Z2DTextWriter writer(mFont, 0, kLineSpacing, kWhite, kWhite);
  writer.locate(0, 0);
  const TProgSelectRegion& texts = progSelectRegion(mRegion);
  writer.printBox(mQuestion, texts.boxWidth, kQuestionHeight, 0, 2, texts.boxX, kQuestionY, 255);
  // After the answer only the text box is drawn; the two choices disappear.
  if (mConfirmed != 0) return;
  for (std::int32_t k = 0; k < 2; ++k) mBoxes[k].drawAt(kChoiceX[k], kChoiceY);
}
