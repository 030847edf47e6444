// The stand-in of the movie director.
#include "Sound/RSound.h"
#include "StandIn/StandIns.h"

#include "System/Application.h"
#include "System/DrawStateObj.h"
#include "System/FlagStore.h"
#include "System/MovieNames.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os.h"
#include "port/console/thp/thp.h"
#include "port/replay.h"

namespace {

constexpr const char* kFallbackMovie = "EX128x144_q0.thp";
constexpr std::uint32_t kSkipActions = 0x61;  // START, A or B in menu mode
constexpr std::uint32_t kFaderBlack = 0x000000FF;

// The drawing root of a 2D director: a display copy over the virtual screen, an orthographic
// projection over it and the given group as its content.
TViewObj* makeScreen2D(TFrameDisplay* display, TViewObj* content) {
  const ZTLRect screen{0, 0, getDisplayWidth(), getDisplayHeight()};
  auto* root = new TDStageGroup(display);
  auto* copy = new TDisplayCoupler("<DStageDisp>", 0);
  copy->copyControl()->setRect(screen);
  auto* ortho = new TOrthoProj();
  ortho->mRight = static_cast<float>(screen.x2);
  ortho->mBottom = static_cast<float>(screen.y2);
  auto* viewport = new TViewportCoupler(screen, "Screen 2D");
  viewport->setCamera(ortho);
  viewport->setContent(content);
  copy->screen()->append(viewport);
  root->append(copy);
  return root;
}

}  // namespace

void TMovieDirector::setup(TFrameDisplay* display, TPlayerPad* pad) {
  mPad = pad;
  pad->mMode = TPlayerPad::kModeMenu;
  auto* root = new TViewObjPtrListT("root View Objs");
  auto* group2D = new TViewObjPtrListT("Group 2D");
  root->append(group2D);
  mMoveRoot = root;
  auto* render = new THPRender();
  group2D->append(render);
  mDrawRoot = makeScreen2D(display, group2D);

  // What the loader thread does, at once: the movie opened and prepared from its first frame.
  DVDEnterDirectory("/data");
  const char* file = getMovieFileName(gApplication.mMovieNo);
  // The lookup is relative to /data, entered just above, and so covers both a number without a
  // name and a file that is not there.
  if (file == nullptr || DVDLookupPath(file) == -1) file = kFallbackMovie;
  THPMovieSetup(nullptr);
  if (THPMovieOpen(file, 0) != 0) {
    mBuffer = ZCOHeap::alloc(THPMovieBufferSize(), 32, nullptr);
    THPVideoInfo video{};
    // Each step runs only if the one before it succeeded, and mOpened needs them all. If the chain
    // stops before the video info call, the size stays 0 by 0.
    mOpened = mBuffer != nullptr && THPMovieAttachBuffer(mBuffer) != 0 && THPMovieVideoInfo(&video) != 0 &&
              THPMoviePrepare(0, 0, 0) != 0;
    render->mWidth = static_cast<std::int32_t>(video.width);
    render->mHeight = static_cast<std::int32_t>(video.height);
    // Centres the picture: a movie 400 wide on a screen 600 wide starts at x = 100.
    render->mX = (getVirtualScreenWidth() - render->mWidth) / 2;
    render->mY = (getVirtualScreenHeight() - render->mHeight) / 2;
  }
  if (!mOpened) OSPrintReport("[port] movie %u (%s) cannot be played\n", gApplication.mMovieNo, file);
  // Leaves /data again whether or not the movie opened.
  DVDEnterDirectory("/");
}

TMovieDirector::~TMovieDirector() {
  if (RSound* sound = RSound::instance()) sound->stopAll();
  THPMovieStop();
  THPMovieClose();
  THPMovieShutdown();
  // Clears only the menu bit that setup() set, so other mode bits set meanwhile survive.
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~TPlayerPad::kModeMenu);
}

// Runs one frame of three phases: 0 waits for the fade-in to finish, 1 plays, 2 waits until the
// fader covers the screen. It returns kContinue until decideNext() supplies the code that ends
// this director. The movie and fade-in start on the first call, not in setup().
std::int32_t TMovieDirector::runFrame() {
  // A movie that cannot be played goes on to the stage.
  if (!mOpened) return 5;
  ScrnFader* fader = gApplication.mFader;
  if (!mPlayStarted) {
    mPlayStarted = true;
    if (RSound* sound = RSound::instance()) sound->resumeGameSounds();
    fader->requestWipe(ScrnFader::kWipeFadeIn, 1.0f, 0.0f);
    fader->setColor(kFaderBlack);
    THPMoviePlay();
  }
  runViewObjs();

  const std::uint32_t movie = gApplication.mMovieNo;
  // Only numbers below 20 have a seen flag; the bound is tested first so that a larger one never
  // reads a neighbouring bit.
  const bool seen = movie < 20 && TFlagStore::instance()->getBit(kMovieSeenFlagBase + movie);
  const bool skip = (seen || standin::skipCutscenes()) && (mPad->mActionsStarted & kSkipActions) != 0;
  const std::int32_t player = port::replay::movie_state_check();
  std::int32_t next = mPhase;
  std::int32_t result = kContinue;
  switch (mPhase) {
    case 0:
      if (skip) {
        next = 2;
      } else if (fader->mState == ScrnFader::kShown) {
        next = 1;
      }
      break;
    case 1:
      if (skip || player == kTHPStateError) {
        // A playback error leaves through the fade-out like a skip, while a movie that reaches its
        // end is decided at once, without a wipe.
        next = 2;
      } else if (player == kTHPStateEnded) {
        result = decideNext();
      }
      break;
    case 2:
      if (fader->mState == ScrnFader::kCovered) result = decideNext();
      break;
    default:
      break;
  }
  // Placed after the switch so that a reset overrides the phase just chosen. The latch makes it
  // act once, and it also selects the reset wipe below.
  if (gApplication.player1ResetRequested() && !mResetHandled) {
    mResetHandled = true;
    next = 2;
    THPMoviePause();
  }
  // True only on the frame that enters phase 2, so the wipe is requested once. A reset arriving
  // during phase 2 finds next equal to mPhase and lets the wipe already under way finish.
  if (next != mPhase && next == 2) {
    fader->requestWipe(mResetHandled ? ScrnFader::kWipeReset : ScrnFader::kWipeFadeOut, 1.0f, 0.0f);
    THPMovieSetVolume(0, 1000);
  }
  mPhase = next;
  return result;
}

// Marks the movie as seen, then picks what follows. Code 6 comes with a new movie number already
// stored in the application, 5 goes on to the stage, and 4 is returned for a reset and after
// movies 16 and 17.
std::int32_t TMovieDirector::decideNext() {
  const std::uint32_t movie = gApplication.mMovieNo;
  if (movie < 14 || movie > 17) TFlagStore::instance()->setBit(1, kMovieSeenFlagBase + movie);
  // Tested before the switch, so a reset neither awards the shine nor changes the movie number,
  // yet the movie still counts as seen.
  if (gApplication.player1ResetRequested()) return 4;
  switch (movie) {
    case 2:
      gApplication.mMovieNo = 18;
      return 6;
    case 3:
      gApplication.mMovieNo = 19;
      return 6;
    case 14:
      TFlagStore::instance()->setShine(119);
      gApplication.mMovieNo = 15;
      return 6;
    case 15:
      // Movie 14 leads to 15, which branches here: a count of 119 picks 16, and 120 picks 17.
      gApplication.mMovieNo = TFlagStore::instance()->getValue(TFlagStore::kShineCount) < 120 ? 16 : 17;
      return 6;
    case 12:
      gApplication.mNextArea = 15;
      gApplication.mNextScenario = 0;
      gApplication.mNextAux = 0;
      return 5;
    // The save screens that follow these movies belong to the 2D screens: as if closed at once.
    case 16:
    case 17:
      return 4;
    case 19:
      gApplication.mMovieNo = 13;
      return 6;
    default:
      return 5;
  }
}
