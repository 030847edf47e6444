/*
 * Plays one movie and, after movies 16 to 19, runs the save screen. setup starts a loader thread
 * that builds the view objects and opens the movie; runFrame waits for it, starts playback and
 * then gathers each frame's state into a MovieFrameIn. stepMovieFrame decides from that alone, and
 * runFrame carries out the MovieFrameOut it returns. gApplication.mMovieNo links the parts: the
 * loader reads it, and runFrame writes the next movie into it. The loader must be joined before
 * its objects are used or destroyed.
 */
#include "System/MovieDirector.h"

#include <cstdint>

#include "Screen/MovieSubtitle.h"
#include "Screen/ScrnFader.h"
#include "Screen/Wipe.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandIns.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/CardSaveAgent.h"
#include "System/DrawStateObj.h"
#include "System/FlagStore.h"
#include "System/MovieNames.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "System/GameArchive.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os.h"
#include "port/console/thp/thp.h"
#include "port/region.h"
#include "port/replay.h"

namespace {

constexpr const char* kFallbackMovie = "EX128x144_q0.thp";
constexpr std::uint32_t kSkipActions = 0x61;  // start, A or B in menu mode
constexpr std::uint32_t kMovieFaderBlack = 0x000000FF;
constexpr std::uint32_t kEntranceMovie = 9;
constexpr std::uint32_t kEntranceSound = 10610;

// The end of a movie: its seen flag, then the chain.
MovieFrameOut decideNext(const MovieFrameIn& in, MovieFrameOut out) {
  // Only the table's 20 movies have seen flags.
  out.markSeen = in.movie < 14 || (in.movie > 17 && in.movie < 20);
  // markSeen is already set, so a movie ended by a reset still counts as seen.
  if (in.resetRequested) {
    out.result = 4;
    return out;
  }
  // Result 6 goes with the number of the movie to play next, which runFrame stores. Movies 16 to
  // 19 do not leave yet: they move to phase 3 or 4 and wait for the save screen.
  switch (in.movie) {
    case 2: out.movie = 18; out.result = 6; break;
    case 3: out.movie = 19; out.result = 6; break;
    case 12: out.titleAreaNext = true; out.result = 5; break;
    case 14: out.grantLastShine = true; out.movie = 15; out.result = 6; break;
    // The staff roll ends in the second bonus movie only with every shine.
    case 15: out.movie = in.shines < 120 ? 16 : 17; out.result = 6; break;
    case 16:
    case 17: out.phase = 3; out.result = 1; break;
    case 18:
    case 19: out.phase = 4; out.result = 1; break;
    default: out.result = 5; break;
  }
  return out;
}

// `single` in the one-language builds, else the archive of flag 0xA0001's language.
const char* languageArchive(const char* single, const char* const (&byLanguage)[5]) {
  if (port::build_region() != port::Region::Europe) return single;
  const std::int32_t language = TFlagStore::instance()->getValue(TFlagStore::kLanguage);
  // A language outside 0 to 4 falls back to the first entry: 7 gives index 0.
  return byLanguage[language >= 0 && language < 5 ? language : 0];
}

// The end-save archive of the build and language.
const char* endSavePath() {
  // The language value indexes this table directly, so the order of the entries matters.
  static constexpr const char* kByLanguage[] = {"/data/endsave_en.arc", "/data/endsave_ge.arc", "/data/endsave_fr.arc",
                                                "/data/endsave_sp.arc", "/data/endsave_it.arc"};
  return languageArchive("/data/endsave.arc", kByLanguage);
}

// The subtitle archive of the build and language.
const char* subtitlePath() {
  static constexpr const char* kByLanguage[] = {"/data/subtitle_en.arc", "/data/subtitle_ge.arc", "/data/subtitle_fr.arc",
                                                "/data/subtitle_sp.arc", "/data/subtitle_it.arc"};
  return languageArchive("/data/subtitle.arc", kByLanguage);
}

void showPane(Z2DScreen* screen, const char (&tag)[5], bool shown) {
  // A layout without the pane is left as it is.
  if (Z2DPaneNode* pane = screen->search(Z2DFourCC(tag))) pane->mVisible = shown ? 1 : 0;
}

}  // namespace

void stepEndingFade(std::uint8_t& phase, std::uint8_t& alpha, std::int32_t& hold) {
  switch (phase) {
    case EndingString::kFadingIn:
      // The sum is an int, so it cannot wrap at 255. From 0, thirty calls reach 240 and the 31st,
      // with 248, jumps to 255.
      if (alpha + 8 >= 248) {
        alpha = 255;
        phase = EndingString::kHolding;
        hold = 0;
      } else {
        alpha = static_cast<std::uint8_t>(alpha + 8);
      }
      break;
    case EndingString::kHolding:
      // The hold ends on the 226th call.
      if (++hold > 225) phase = EndingString::kFadingOut;
      break;
    case EndingString::kFadingOut:
      // From 255, 31 calls come down to 7 and the 32nd sets 0 and hides the text, so the
      // subtraction never goes below zero.
      if (alpha > 7) {
        alpha = static_cast<std::uint8_t>(alpha - 8);
      } else {
        alpha = 0;
        phase = EndingString::kHidden;
      }
      break;
    default: break;
  }
}

EndingString::EndingString(Z2DScreen* screen)
    : TViewObj("EndingString"), mScreen(screen), mRoot(screen->search(Z2DFourCC("ROOT"))) {
  // The text starts clear, so the first fade-in rises from 0.
  if (mRoot != nullptr) mRoot->mAlpha = 0;
}

// Shows one of the two text panes for movie 16 or 17 and starts the fade-in from whatever alpha
// the root pane has now.
void EndingString::selectText(std::uint32_t movie) {
  if (movie == 16 || movie == 17) {
    showPane(mScreen, "tx_1", movie == 16);
    showPane(mScreen, "tx_2", movie == 17);
  }
  mPhase = kFadingIn;
}

void EndingString::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) {
    // The root pane itself holds the alpha between frames: it is read, stepped and written back.
    std::uint8_t alpha = mRoot != nullptr ? mRoot->mAlpha : 0;
    stepEndingFade(mPhase, alpha, mHold);
    if (mRoot != nullptr) mRoot->mAlpha = alpha;
  }
  if ((passFlags & kZSGPassDraw) != 0 && mPhase != kHidden) {
    Z2DOrthoContext ortho(context.viewportRect);
    ortho.applyPort();
    mScreen->drawScreen(0, 0, &ortho);
  }
}

// Works on its input alone and touches no global state. Phase 0 waits for the fader to open, 1
// plays, 2 waits for the fade-out, and 3 and 4 wait for the save screen.
MovieFrameOut stepMovieFrame(const MovieFrameIn& in) {
  MovieFrameOut out;
  out.phase = in.phase;
  out.movie = in.movie;
  const bool skip = in.skipAllowed && in.skipPressed;
  switch (in.phase) {
    case 0:
      if (skip) {
        out.phase = 2;
      } else if (in.faderState == 1) {
        out.phase = 1;
      }
      break;
    case 1:
      // A skip or player state 5 goes through the fade-out of phase 2, while player state 3 is
      // settled at once without one.
      if (skip || in.playerState == 5) {
        out.phase = 2;
      } else if (in.playerState == 3) {
        out = decideNext(in, out);
      }
      break;
    case 2:
      if (in.faderState == 0) out = decideNext(in, out);
      break;
    case 3:
      if (in.saveResult == 0 || in.saveResult == 1) {
        // Returning here keeps a reset pending in the same frame from changing the outcome.
        out.coverFader = true;
        out.result = 4;
        return out;
      }
      break;
    case 4:
      // Save result 0 goes on, from movie 19 to movie 13. Result 1 gives 6 with the movie number
      // unchanged, so the same movie is named again.
      if (in.saveResult == 0) {
        out.coverFader = true;
        out.result = 5;
        if (in.movie == 19) {
          out.movie = 13;
          out.result = 6;
        }
      } else if (in.saveResult == 1) {
        out.coverFader = true;
        out.result = 6;
      }
      break;
    default: break;
  }
  // Comes after the switch so that it overrides whatever phase was chosen. Phase 2 then waits for
  // the fader, and decideNext gives 4 if the reset is still requested.
  if (in.resetPending) {
    out.handleReset = true;
    out.phase = 2;
  }
  return out;
}

TMovieDirector::~TMovieDirector() {
  // The loader writes to this object's members from its own thread, so it has to finish before
  // anything is taken down.
  if (mLoaderRunning) gApplication.joinLoader();
  if (mEndSave != nullptr) mEndSave->unmountImage();
  if (mSubtitles != nullptr) mSubtitles->unmountImage();
  if (RSound* sound = RSound::instance()) sound->stopAll();
  THPMovieStop();
  THPMovieClose();
  THPMovieShutdown();
  // A rumble started during the movie would otherwise run on into the next state.
  if (gApplication.mRumble != nullptr) gApplication.mRumble->reset();
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~TPlayerPad::kModeMenu);
}

void TMovieDirector::setup(TFrameDisplay* display, TPlayerPad* pad) {
  mDisplay = display;
  mPad = pad;
  pad->mMode = TPlayerPad::kModeMenu;
  // No rumble of the stage before carries into the movie.
  if (gApplication.mRumble != nullptr) gApplication.mRumble->reset();
  // The loader reads mDisplay and mPad, so both are stored before it starts.
  gApplication.startLoader(&loaderMain, this);
  mLoaderRunning = true;
}

void* TMovieDirector::loaderMain(void* director) {
  // The integer result travels inside the thread's pointer result; runFrame undoes the same casts.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(static_cast<TMovieDirector*>(director)->loadMovie()));
}

// Runs on the loader thread and returns 0 when the movie is ready, 1 when it cannot be played. A
// missing save or subtitle archive is no failure: its pointer stays null.
std::int32_t TMovieDirector::loadMovie() {
  const std::uint32_t movie = gApplication.mMovieNo;
  // These are the movies that decideNext sends to the save screen.
  const bool ending = movie >= 16 && movie <= 19;
  if (ending) {
    std::uint32_t size = 0;
    if (void* image = mountGameArchive(endSavePath(), nullptr, 0, nullptr, &size)) {
      mEndSave = new ZCOMemArchive();
      if (mEndSave != nullptr && !mEndSave->mountImage(image, size, 0)) mEndSave = nullptr;
    }
  }
  auto* root = new TViewObjPtrListT("root View Objs");
  auto* group2D = new TViewObjPtrListT("Group 2D");
  root->append(group2D);
  mMoveRoot = root;

  // The movie is looked up and opened by its bare file name, so this must be the current directory
  // until the movie is open. The root is restored below on success and failure alike.
  DVDEnterDirectory("/data");
  const char* file = movie < 20 ? getMovieFileName(movie) : nullptr;
  // Covers both a number outside the table and a file that the disc lacks.
  if (file == nullptr || DVDLookupPath(file) == -1) file = kFallbackMovie;
  mRender = new THPRender();
  group2D->append(mRender);
  {
    std::uint32_t size = 0;
    if (void* image = mountGameArchive(subtitlePath(), nullptr, 0, nullptr, &size)) {
      mSubtitles = new ZCOMemArchive();
      if (mSubtitles != nullptr && !mSubtitles->mountImage(image, size, 0)) mSubtitles = nullptr;
    }
    auto* subtitle = new TMovieSubtitle(mRender);
    // Takes the name after the fallback was chosen, so the subtitles and rumble go with the file
    // that really plays.
    subtitle->setup(file, mSubtitles);
    group2D->append(subtitle);
    mSubtitle = subtitle;
    auto* rumble = new TMovieRumble(mRender);
    rumble->setup(file);
    group2D->append(rumble);
    mMovieRumble = rumble;
  }
  // If one of these conditions fails mEnding stays null, which runFrame checks before each use.
  if ((movie == 16 || movie == 17) && port::game_behaviour() != port::kBehaviourJapan && mEndSave != nullptr &&
      ZCOFileLoader::getResourceByName("ending_1.blo", mEndSave) != nullptr) {
    mEnding = new EndingString(new Z2DScreen("ending_1.blo", mEndSave));
    group2D->append(mEnding);
  }
  if (ending) {
    // Made even when the end-save archive did not mount, since phases 3 and 4 wait for this
    // object's result.
    mCardSave = new TCardSave("card save", 1);
    mCardSave->setup(mPad);
    group2D->append(mCardSave);
  }
  auto* drawRoot = new TDStageGroup(mDisplay);
  const ZSGOrthoRect screen{0.0f, 0.0f, static_cast<float>(getDisplayWidth()), static_cast<float>(getDisplayHeight())};
  drawRoot->append(makeScreen2DCopy(screen, group2D));
  mDrawRoot = drawRoot;

  THPMovieSetup(nullptr);
  if (THPMovieOpen(file, 0) != 0) {
    mBuffer = ZCOHeap::alloc(THPMovieBufferSize(), 32, nullptr);
    THPVideoInfo video{};
    THPAudioInfo audio{};
    THPMovieAudioInfo(&audio);
    // The second track needs both a file with at least two tracks and a sound mode of 2; otherwise
    // track 0 plays.
    const std::int32_t track =
        audio.tracks >= 2 && TFlagStore::instance()->getValue(TFlagStore::kSoundMode) == 2 ? 1 : 0;
    // The chain stops at the first failure, so the movie is prepared only with its buffer attached
    // and its video size known.
    mOpened = mBuffer != nullptr && THPMovieAttachBuffer(mBuffer) != 0 && THPMovieVideoInfo(&video) != 0 &&
              THPMoviePrepare(0, 0, track) != 0;
    mRender->mWidth = static_cast<std::int32_t>(video.width);
    mRender->mHeight = static_cast<std::int32_t>(video.height);
    // Centres the picture: 368 lines on a virtual height of 448 start at (448 - 368) / 2 = 40.
    mRender->mX = (getVirtualScreenWidth() - mRender->mWidth) / 2;
    mRender->mY = (getVirtualScreenHeight() - mRender->mHeight) / 2;
  }
  DVDEnterDirectory("/");
  if (!mOpened) {
    OSPrintReport("[port] movie %u (%s) cannot be played\n", movie, file);
    return 1;
  }
  return 0;
}

std::int32_t TMovieDirector::runFrame() {
  ScrnFader* fader = gApplication.mFader;
  const std::uint32_t movie = gApplication.mMovieNo;
  if ((mFlags & kFlagJoined) == 0) {
    // Returns before touching the view objects, because the loader may still be building them.
    if (!gApplication.loaderHasEnded()) return kContinueWaiting;
    const auto loaded = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(gApplication.joinLoader()));
    mLoaderRunning = false;
    if (loaded != 0) return 5;
    mFlags |= kFlagJoined;
    if (RSound* sound = RSound::instance()) sound->resumeGameSounds();
    // Movie 16 gets its text as soon as it starts; movie 17 waits for frame 30 further down.
    if (movie == 16 && mEnding != nullptr) mEnding->selectText(16);
    if (movie == kEntranceMovie) {
      fader->requestWipe(ScrnFader::kWipeMark, 0.0f, 0.0f);
      // Playback of this movie is held back until the wipe reports step 2 below. The others start
      // at once.
      mPlayStarted = 0;
    } else {
      fader->requestWipe(ScrnFader::kFadeIn, 1.0f, 0.0f);
      fader->setColor(kMovieFaderBlack);
      THPMoviePlay();
    }
  }
  // Rumbles started while the movie plays run their course and stop with it.
  if (gApplication.mRumble != nullptr) gApplication.mRumble->update();
  if (mPlayStarted == 0) {
    const std::int32_t step = wipeCheckMarkPause();
    if (step == 2) {
      mPlayStarted = 1;
      THPMoviePlay();
    } else if (step == 1) {
      RSound* sound = RSound::instance();
      if (sound != nullptr && sound->passesGate(kEntranceSound)) startSoundNoPos(kEntranceSound, 0, nullptr, 0);
    }
  }
  if (mPhase == 3 || mPhase == 4) {
    // The save screen moves at the field rate: three movement steps a frame (one under PAL 50 Hz).
    TGfxContext context;
    const bool pal50 = port::build_region() == port::Region::Europe && port::video_mode() == 1;
    for (int run = 0; run < (pal50 ? 1 : 3); ++run) {
      context.movementPhase = run == 0 ? 1 : 0;
      if (mMoveRoot != nullptr) TViewObj::runMasked(mMoveRoot, kZSGPassControl, context);
    }
    if (mMoveRoot != nullptr) TViewObj::runMasked(mMoveRoot, kZSGPassControl | kZSGPassCalc, context);
    if (mDrawRoot != nullptr) TViewObj::runMasked(mDrawRoot, kZSGPassDraw, context);
  } else {
    runViewObjs();
  }

  MovieFrameIn in;
  in.phase = mPhase;
  in.movie = movie;
  // The bound keeps the flag index within the 20 movies that have one; movies beyond it can be
  // skipped only through skipCutscenes.
  in.skipAllowed = (movie < 20 && TFlagStore::instance()->getBit(kMovieSeenFlagBase + movie)) || standin::skipCutscenes();
  in.skipPressed = (mPad->mActionsStarted & kSkipActions) != 0;
  in.faderState = fader->mState;
  in.playerState = port::replay::movie_state_check();
  // Without a save screen the result reads as still running, so phases 3 and 4 would keep waiting.
  in.saveResult = mCardSave != nullptr ? mCardSave->getResult() : TCardSave::kRunning;
  in.shines = TFlagStore::instance()->getValue(TFlagStore::kShineCount);
  in.resetRequested = gApplication.player1ResetRequested();
  TCardSaveAgent* agent = gApplication.cardAgent();
  // A reset is held back while the card agent is busy, and the flag lets it through only once. No
  // agent counts as not busy.
  in.resetPending = in.resetRequested && (agent == nullptr || agent->pollResult() != TCardSaveAgent::kBusy) &&
                    (mFlags & kFlagResetHandled) == 0;
  const MovieFrameOut out = stepMovieFrame(in);

  if (mPhase == 1 && port::game_behaviour() != port::kBehaviourJapan && mFrameCounter < 300) {
    ++mFrameCounter;
    if (movie == 17 && mEnding != nullptr) {
      if (mFrameCounter == 30) mEnding->selectText(17);
      // Starts the fade-out directly, without waiting for the hold count of stepEndingFade.
      if (mFrameCounter == 220) mEnding->mPhase = EndingString::kFadingOut;
    }
  }
  // Uses the number read at the start of the frame, as out.movie may already name the next movie.
  if (out.markSeen) TFlagStore::instance()->setBit(1, kMovieSeenFlagBase + movie);
  if (out.grantLastShine && !TFlagStore::instance()->hasShine(119)) TFlagStore::instance()->setShine(119);
  if (out.titleAreaNext) {
    gApplication.mNextArea = 15;
    gApplication.mNextScenario = 0;
    gApplication.mNextAux = 0;
  }
  gApplication.mMovieNo = out.movie;
  if (out.coverFader) fader->setFadeState(ScrnFader::kClosed);
  if (out.handleReset) {
    // Set before enterPhase is called, which uses it to choose the reset's wipe over the plain
    // fade-out.
    mFlags |= kFlagResetHandled;
    hideMovieSideObjects();
    THPMoviePause();
  }
  // Runs on a change of phase only, so a reset during the fade-out of phase 2 does not request a
  // second wipe.
  if (out.phase != mPhase) enterPhase(out.phase, (mFlags & kFlagResetHandled) != 0);
  mPhase = out.phase;
  return out.result;
}

void TMovieDirector::enterPhase(std::int32_t phase, bool reset) {
  ScrnFader* fader = gApplication.mFader;
  if (phase == 2) {
    if (reset) {
      fader->requestWipe(ScrnFader::kWipeCornerClose, 1.0f, 0.0f);
    } else {
      fader->requestWipe(ScrnFader::kFadeOut, 1.0f, 0.0f);
      fader->setColor(kMovieFaderBlack);
    }
    // The sound fades out over the same second as the wipe.
    THPMovieSetVolume(0, 1000);
    return;
  }
  if (phase == 3 || phase == 4) {
    THPMovieStop();
    // A line or rumble still on at the movie's end would otherwise stay over the save screen.
    hideMovieSideObjects();
    fader->requestWipe(ScrnFader::kFadeIn, 0.3f, 0.0f);
    fader->setColor(kMovieFaderBlack);
    // Phase 4 starts the save screen with 9. Phase 3 comes only after movies 16 and 17, so 8
    // stands for 17 and 0 for 16.
    if (mCardSave != nullptr) mCardSave->start(phase == 4 ? 9 : (gApplication.mMovieNo == 17 ? 8 : 0));
  }
}

void TMovieDirector::hideMovieSideObjects() {
  for (TViewObj* object : {mSubtitle, mMovieRumble}) {
    // Bits set in the mask switch passes off. They are added to those already there, so the
    // objects neither advance nor draw from here on.
    if (object != nullptr) object->mPassMask = static_cast<std::uint16_t>(object->mPassMask | kZSGPassControl | kZSGPassDraw);
  }
}
