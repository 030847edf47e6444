// The logo director and its picture.
#include "System/LogoDirector.h"

#include "Screen/ProgSelect.h"
#include "Screen/ScrnFader.h"
#include "Sound/RSound.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "System/CardSaveAgent.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zstream/ZSPStream.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"
#include "port/console/os/os.h"
#include "port/console/os/os_thread.h"
#include "port/region.h"
#include "port/widescreen.h"

namespace {

enum : std::uint32_t { kCullBack = 2, kColor0A0 = 4, kModulate = 0, kMtx2x4 = 1, kFromTex0 = 4 };
enum : std::uint32_t { kIdentityTexMtx = 60, kIdentityPostMtx = 125, kTexCoord0 = 0, kTexMap0 = 0 };
constexpr std::uint32_t kLogoSound = 0x7914;
constexpr std::uint32_t kHeldB = 0x200;
constexpr std::uint16_t kHidden = 0xFFFF;  // every pass of the choice screen off
constexpr std::uint32_t kMakerColor = 0xDC0000FF;          // (220, 0, 0, 255)
constexpr std::uint32_t kMakerColorJapan = 0x0046FFFF;     // (0, 70, 255, 255)
constexpr std::uint32_t kAudioMarkColor = 0xFFFFFFFF;

// Gives null both for a missing resource and for an image that setImage refuses.
// TLogoPicture::perform draws nothing without a texture, so a lost logo leaves a blank picture and
// the timing of the steps goes on.
ZTLTexture* loadTexture(const char* path) {
  void* resource = ZCOFileLoader::getResourceByPath(path);
  if (resource == nullptr) {
    OSPrintReport("[port] logo: %s is not in the boot archive\n", path);
    return nullptr;
  }
  auto* texture = new ZTLTexture();
  if (texture != nullptr && !texture->setImage(resource, ZCOFileLoader::getResourceSize(resource, nullptr))) {
    delete texture;
    return nullptr;
  }
  return texture;
}

bool resetRequested() { return gApplication.player1ResetRequested(); }

void startLogoSound() {
  if (RSound* sound = RSound::instance(); sound != nullptr && sound->passesGate(kLogoSound)) {
    startSoundNoPos(kLogoSound, 0, nullptr, 0);
  }
}

}  // namespace

// Sets up the vertex format, colour channel, texture coordinate and TEV stage itself before
// drawing, so the quad does not depend on what was drawn before it.
void TLogoPicture::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) == 0 || mTexture == nullptr) return;
  GXSetFaceCulling(kCullBack);
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  // Zero fraction bits make positions whole layout units and let the texture coordinates 0 and 1
  // span the full image.
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_S8, 0);
  GXSetColorChannelCount(1);
  // Vertex colour as the material, no lighting.
  GXConfigureColorChannel(kColor0A0, false, 0, 1, 0, 0, 2);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(kTexCoord0, kMtx2x4, kFromTex0, kIdentityTexMtx, false, kIdentityPostMtx);
  mTexture->loadToUnit(kTexMap0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, kTexCoord0, kTexMap0, kColor0A0);
  // Modulate multiplies the texture by the vertex colour, so mColor tints the logo and 0xFFFFFFFF
  // leaves it as stored.
  GXSetTevStagePreset(0, kModulate);
  const auto x1 = static_cast<std::int16_t>(mRect.x1);
  const auto y1 = static_cast<std::int16_t>(mRect.y1);
  const auto x2 = static_cast<std::int16_t>(mRect.x2);
  const auto y2 = static_cast<std::int16_t>(mRect.y2);
  // Four vertices are announced, so exactly four must follow, each as position, colour and texture
  // coordinate. They run round the rectangle from the top left corner.
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3s16(x1, y1, 0);
  GXVtxClr1u32(mColor);
  GXVtxTex2s8(0, 0);
  GXVtxPos3s16(x2, y1, 0);
  GXVtxClr1u32(mColor);
  GXVtxTex2s8(1, 0);
  GXVtxPos3s16(x2, y2, 0);
  GXVtxClr1u32(mColor);
  GXVtxTex2s8(1, 1);
  GXVtxPos3s16(x1, y2, 0);
  GXVtxClr1u32(mColor);
  GXVtxTex2s8(0, 1);
  GXEnd();
}

TLogoDirector::TLogoDirector() : mFrameRate(getGameFrameRate()) {}

TLogoDirector::~TLogoDirector() {
  // Clears just the menu bit and keeps the pad's other mode bits. The pad is null if setup never
  // ran.
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~TPlayerPad::kModeMenu);
}

void TLogoDirector::setup(TFrameDisplay* display, TPlayerPad* pad) {
  mDrawRoot = new TDStageGroup(display);
  mPad = pad;
  pad->mMode = TPlayerPad::kModeMenu;
  auto* root = new TViewObjPtrListT("root View Objs");
  auto* group2D = new TViewObjPtrListT("Group 2D");
  root->append(group2D);
  mMoveRoot = root;
  // Both textures are loaded now, so the change to the second logo in runFrame is a mere pointer
  // swap.
  mMakerLogoTexture = loadTexture(kMakerLogoPath);
  mAudioLogoTexture = loadTexture(kAudioLogoPath);

  const std::uint32_t color = port::game_behaviour() == port::kBehaviourJapan ? kMakerColorJapan : kMakerColor;
  // The rectangle is 509 - 133 = 376 wide and 274 - 170 = 104 high, the size given in the
  // resource's name.
  mLogoPicture = new TLogoPicture(mMakerLogoTexture, {133, 170, 509, 274}, color);
  group2D->append(mLogoPicture);
  mChoiceScreen = new ProgSelect(0, "ProgSelect");
  mChoiceScreen->setPad(pad);
  mChoiceScreen->mPassMask = kHidden;
  group2D->append(mChoiceScreen);

  // The 2D layout is 640 x 490 units over the 480-line screen: 5 units above and below it.
  const std::int32_t w = getRenderWidth();
  const std::int32_t h = getRenderHeight();
  auto* ortho = new TOrthoProj();
  // Centres the render width on the 640-unit layout: a width of 660 gives -10 to 650.
  ortho->mLeft = static_cast<float>((640 - w) / 2);
  ortho->mRight = ortho->mLeft + static_cast<float>(w);
  // With a height of 448 the span is 448 * 1.09375 = 490, so the top is (480 - 490) / 2 = -5 and
  // the bottom 485.
  ortho->mTop = (480.0f - static_cast<float>(h) * 1.09375f) * 0.5f;
  ortho->mBottom = ortho->mTop + static_cast<float>(h) * 1.09375f;
  port::widen_ortho_span(&ortho->mLeft, &ortho->mRight);
  group2D->append(ortho);

  const ZTLRect screen{0, 0, w, h};
  auto* copy = new TDisplayCoupler("<DStageDisp>", 0);
  copy->copyControl()->setRect(screen);
  auto* viewport = new TViewportCoupler(screen, "Screen 2D");
  viewport->setCamera(ortho);
  viewport->setContent(group2D);
  copy->screen()->append(viewport);
  static_cast<TDStageGroup*>(mDrawRoot)->append(copy);

  ScrnFader* fader = gApplication.mFader;
  fader->setColor(0);
  fader->requestWipe(ScrnFader::kFadeIn, 0.4f, 0.0f);
}

// Phase 0 runs the maker logo through stepMakerLogo, phase 1 the sound mark through the switch
// below. Both end on a closed fader, and 4 is the result that leaves the director.
std::int32_t TLogoDirector::runFrame() {
  runViewObjs();
  if (standin::skipIntro()) return 4;
  ScrnFader* fader = gApplication.mFader;
  if (mPhase == 0) {
    if (!stepMakerLogo()) return kContinue;
    // enterStep has already forced the fade-out for a reset, so the screen is covered here and the
    // second logo is left out.
    if (resetRequested()) return 4;
    mChoiceScreen->mPassMask = kHidden;
    mLogoPicture->mTexture = mAudioLogoTexture;
    mLogoPicture->mRect = {254, 201, 404, 271};
    mLogoPicture->mColor = kAudioMarkColor;
    fader->requestWipe(ScrnFader::kFadeIn, 0.4f, 0.0f);
    mPhase = 1;
    // Both phases share mStep. Left at 2, the second logo would go straight to waiting for a
    // closed fader.
    mStep = 0;
    return kContinue;
  }
  std::int32_t next = mStep;
  switch (mStep) {
    case 2:
      return fader->mState == ScrnFader::kClosed ? 4 : kContinue;
    case 1:
      ++mCounter;
      // At 30 frames a second the 24th count gives 24 / 30 = 0.8 and starts the fade-out.
      next = static_cast<float>(mCounter) / mFrameRate >= 0.8f ? 2 : 1;
      break;
    case 0:
      if (fader->mState == ScrnFader::kOpen) {
        mCounter = 0;
        next = 1;
      }
      break;
    default:
      break;
  }
  // Step 2 has returned above, so a reset that lasts several frames cannot request the wipe again.
  if (resetRequested()) next = 2;
  if (next != mStep && next == 2) fader->requestWipe(ScrnFader::kFadeOut, 0.4f, 0.0f);
  mStep = next;
  return kContinue;
}

bool TLogoDirector::stepMakerLogo() {
  return port::build_region() == port::Region::Europe ? stepMakerLogoEurope() : stepMakerLogoOther();
}

void TLogoDirector::countHold() {
  // Letting go of B for one frame starts the count again, so the hold must be unbroken.
  mHoldFrames = (mPad->mButtons.held & kHeldB) != 0 ? static_cast<std::int16_t>(mHoldFrames + 1) : 0;
}

void TLogoDirector::enterStep(std::int32_t step) {
  // Step 2 is exempt, so a fade-out that is already running is not restarted.
  if (resetRequested() && mStep != 2) step = 2;
  if (step == mStep) return;
  ScrnFader* fader = gApplication.mFader;
  const bool europe = port::build_region() == port::Region::Europe;
  // Runs once, on leaving step 0. The saved options must be in the flag store before the language
  // is read from it further down, since step 0 can lead directly to step 3.
  if (europe && mStep == 0) {
    // The card is unmounted only after this state: the last result is still the header read's.
    TCardSaveAgent* agent = gApplication.cardAgent();
    if (agent != nullptr && agent->awaitResult() == 0) {
      ZSPMemoryInputStream reader;
      agent->openOptionReader(reader);
      TFlagStore::instance()->readOptionData(reader);
    }
  }
  if (step == 2) fader->requestWipe(ScrnFader::kFadeOut, 0.4f, 0.0f);
  // Only the European build reveals the choice screen here. stepMakerLogoOther clears the mask
  // itself before it asks for step 3.
  if (step == 3 && europe) {
    mChoiceScreen->setLanguage(TFlagStore::instance()->getValue(TFlagStore::kLanguage));
    mChoiceScreen->mPassMask = 0;
  }
  mStep = step;
}

// `step` comes in as the current step and is changed only when a wait is over; the caller hands it
// on to enterStep.
bool TLogoDirector::stepFadeOrChoice(std::int32_t& step) {
  switch (mStep) {
    case 2:
      return gApplication.mFader->mState == ScrnFader::kClosed;
    case 3:
      if (mChoiceScreen->mConfirmed == 1) {
        mCounter = 0;
        step = 4;
      }
      break;
    case 4:
      ++mCounter;
      // At 30 frames a second the decision stays up for 60 counted frames.
      if (static_cast<float>(mCounter) / mFrameRate >= 2.0f) step = 2;
      break;
    default:
      break;
  }
  return false;
}

bool TLogoDirector::stepMakerLogoEurope() {
  ScrnFader* fader = gApplication.mFader;
  const std::int32_t setting = port::pal60_mode();
  const bool offer = setting != 1 && port::video_mode() == 1;
  // At 30 frames a second the hold counts from the 31st frame, as 30 / 30 is not above 1.
  const bool wants60 = OSQueryPal60Mode() == 1 || static_cast<float>(mHoldFrames) / mFrameRate > 1.0f;
  std::int32_t step = mStep;
  switch (mStep) {
    case 0: {
      std::int32_t candidate = 1;
      // Once the hold is long enough countHold is no longer called, so letting go of B cannot
      // withdraw the choice while the fader is still opening.
      if (offer && wants60) {
        candidate = 3;
      } else {
        countHold();
      }
      if (fader->mState == ScrnFader::kOpen) {
        startLogoSound();
        mCounter = 0;
        step = candidate;
      }
      break;
    }
    case 1:
      if (offer && wants60) {
        mCounter = 0;
        step = 3;
        break;
      }
      countHold();
      ++mCounter;
      if (static_cast<float>(mCounter) / mFrameRate >= 0.8f) {
        step = 2;
        // The logo ran its time without a choice, so the 60 Hz mode is cleared, unless the setting
        // is 1.
        if (setting != 1) OSSetPal60Mode(0);
      }
      break;
    default:
      if (stepFadeOrChoice(step)) return true;
      break;
  }
  enterStep(step);
  return false;
}

bool TLogoDirector::stepMakerLogoOther() {
  ScrnFader* fader = gApplication.mFader;
  // The choice can only be offered on an NTSC video mode with a digital cable, which the PC
  // reports only when asked to (port::digital_cable_status).
  const bool canOffer = port::video_mode() == 0 && port::digital_cable_status() == 1;
  // The count is divided by the field rate, not the frame rate: at 60 fields a second it takes 61
  // counted frames.
  auto wantsProgressive = [&] {
    return OSProgressiveMode() == 1 || static_cast<float>(mHoldFrames) / getFieldRate() > 1.0f;
  };
  std::int32_t step = mStep;
  switch (mStep) {
    case 0:
      if (fader->mState != ScrnFader::kOpen) {
        // The pass mask also remembers the decision: once it is 0 the counting stops, and the
        // opened fader leads to step 3 instead of 1.
        if (mChoiceScreen->mPassMask == kHidden && canOffer) {
          countHold();
          if (wantsProgressive()) mChoiceScreen->mPassMask = 0;
        }
        break;
      }
      startLogoSound();
      mCounter = 0;
      step = mChoiceScreen->mPassMask == 0 ? 3 : 1;
      break;
    case 1:
      ++mCounter;
      // The time limit is tested first, so a hold completed on the last frame no longer opens the
      // choice.
      if (static_cast<float>(mCounter) / mFrameRate >= 0.8f) {
        OSSetProgressiveMode(0);
        step = 2;
      } else if (canOffer) {
        countHold();
        if (wantsProgressive()) {
          mChoiceScreen->mPassMask = 0;
          mCounter = 0;
          step = 3;
        }
      }
      break;
    default:
      if (stepFadeOrChoice(step)) return true;
      break;
  }
  enterStep(step);
  return false;
}
