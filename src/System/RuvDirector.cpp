// The in-stage director's object, its loader thread and its frame: logic steps, draw and display
// passes, the held clears of draw buffers and the redraw of extra display frames.
#include "System/RuvDirector.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Camera/CameraHero.h"
#include "Camera/FreeCamera.h"
#include "Enemy/ERuvio.h"
#include "StandIn/SceneObjects.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Map/events/MapEvent.h"
#include "Map/objects/MapWire.h"
#include "Map/objects/Mirror.h"
#include "Strategic/screenfx/Mirror.h"
#include "Map/sky/Sun.h"
#include "Player/ModelWater.h"
#include "Player/SplashManager.h"
#include "Player/Ruvio.h"
#include "Player/TarboTongue.h"
#include "MapObj/MapObjManager.h"
#include "Sound/MusicArea.h"
#include "Sound/RSound.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/HitCheckGrid.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "System/FrameMeter.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "System/SceneNames.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGPort.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/console/thp/thp.h"
#include "port/interp.h"
#include "port/prof.h"
#include "port/replay.h"

// Carries one stage visit from its loader thread to its teardown. setup starts the loader;
// runFrame answers 0 until that thread has ended, joins it, builds the stage once and from then on
// spends a time credit on logic steps. A call ends with the display pass and leaves kStageLastStep
// set, so the next call opens with the draw pass before its own steps. Draw-buffer clears met
// while drawing can wait in gHold until the display pass, which lets redrawForInterpolation draw
// the same buffers again from two saved contexts.
TRuvDirector* TRuvDirector::sCurrent = nullptr;

namespace {

constexpr std::int32_t kStepCost = 5;
constexpr std::uint32_t kAllPasses = 0xFFFFFFFFu;
constexpr std::uint32_t kPassClear = 0x80;
constexpr std::uint16_t kPadUpdated = 0x40;
constexpr std::uint16_t kPadTitleMode = 0x20;

// Draw buffers whose clears wait for the display pass. Game thread only; it outlives directors, and
// a director takes it over at its first draw pass.
struct HoldList {
  // Used for comparison only and not followed, so it may name a director other than the running
  // one.
  const TRuvDirector* owner = nullptr;
  std::uint32_t count = 0;
  TViewObj* objects[TRuvDirector::kHoldCapacity] = {};
};
HoldList gHold;

// The contexts of the last draw and display passes, and the director whose draw pass ran last.
TGfxContext gDrawSnapshot;
TGfxContext gDisplaySnapshot;
const TRuvDirector* gDrawPassDirector = nullptr;

// The shadow records of the redraw. Static: it outlives every stage visit, and a block of the stage
// heap would be released under it at the visit's end.
std::uint8_t gShadowSave[TMBindShadowManager::kMaxRecords * TMBindShadowManager::kRecordSize];

// Whether the multiplayer shine-demo lines were printed in this run.
bool gShineDemoLogged = false;

bool startsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool listHas(const PerformList* list, const TViewObj* object) {
  if (list == nullptr) return false;
  for (const PerformList::Entry* e = list->mFirst; e != nullptr; e = e->next) {
    if (e->target == object) return true;
  }
  return false;
}

void perform(PerformList* list, std::uint32_t passFlags, TGfxContext& context) {
  // Several lists stay null until the set-up fills them in, and a null list simply runs nothing.
  if (list != nullptr) list->perform(passFlags, context);
}

// Every process-wide pointer to a stage object; a director clears them when it starts and ends.
void forgetStageObjects() {
  standin::clearStageObjectPointers();
  TPollution::forgetCurrent();
  TMap::forgetCurrent();
  TModelWaterManager::forgetCurrent();
  SplashManager::forgetCurrent();
  TRuvio::forgetWatchedPlayers();
  gpRuvioCopy = nullptr;
  TMirrorModelManager::forgetCurrent();
  forgetMirrorDoubles();
  TTarboTongue::forgetAll();
  MapWireManager::forgetCurrent();
  TSunMgr::forgetCurrent();
  TSunModel::forgetCurrent();  // also waits out a sampling token in progress
  mapEventForgetClaims();
  forgetMapObjStage();
  TSharedModelData::forgetAll();
}

}  // namespace

// The five lists made here use the non-throwing new, so a full heap leaves a null pointer, which
// perform and performDrawBuffers skip.
TRuvDirector::TRuvDirector()
    : TDirector("<TDirector>"),
      m2DList(new (std::nothrow) PerformList()),
      mDisplayList(new (std::nothrow) PerformList()),
      mGraffitoCheckList(new (std::nothrow) PerformList()),
      mGraffitoList(new (std::nothrow) PerformList()),
      mFrameSetupList(new (std::nothrow) PerformList()) {
  mActors.reserve(100);
  sCurrent = this;
  forgetStageObjects();
  // An earlier stage's rising buildings may have raised it for their area.
  gPollutionAlmostCleanThreshold = 10;
  clearParticleRegistry();
  OSStopwatchSetup(&mEventStopwatch, kNameEventStopwatch);
}

TRuvDirector::~TRuvDirector() {
  // A visit that ends while its loader still runs (the program leaving mid-load) waits for it: the
  // loader works on this director and on the stage heap, and what it mounts is unmounted below.
  if (mLoaderRunning) {
    gApplication.joinLoader();
    mLoaderRunning = false;
  }
  if (RSound* sound = RSound::instance()) sound->resetForStage();
  gCameraStage = TCameraStage{};
  auto unmount = [](const char* volume) {
    // The cast gives null for a null volume or one of another type, so those names are passed
    // over.
    if (auto* archive = dynamic_cast<ZCOMemArchive*>(ZCOFileLoader::volumeByName(volume))) archive->unmountImage();
  };
  if (gApplication.mCurArea == 15) unmount("option");
  // "params" is unmounted by the set-up; a stage whose loading failed leaves it mounted, and its
  // image goes with the stage heap.
  for (const char* volume : {"game_6", "guide", "tarbo", "scene", "params"}) unmount(volume);
  // Bit 0x20 is TPlayerPad::kModeBOff, which stops B from setting its action in play. The pads
  // come from the caller of setup, so the bit would otherwise last beyond this visit.
  if (mPads != nullptr && mPads[0] != nullptr) mPads[0]->mMode = static_cast<std::uint16_t>(mPads[0]->mMode & ~kPadTitleMode);
  if (mArea == 1 || (mArea == 0 && mScenario == 0)) {
    THPMovieStop();
    THPMovieClose();
    THPMovieShutdown();
  }
  if (TDrawSyncManager* sync = TDrawSyncManager::instance()) {
    // Replaces draw-sync handlers 1 to 4 with null before the stage's objects are forgotten
    // further down.
    for (std::uint32_t handler = 1; handler <= 4; ++handler) sync->setHandler(handler, 0, 0, nullptr);
  }
  gScreenEmitters = nullptr;
  gParticleBank = nullptr;
  gCommonSceneData = nullptr;
  gCommonSceneSize = 0;
  TNameRefFactory::setInstance(nullptr);
  // Another director may have taken the list over already; its held buffers must stay.
  if (gHold.owner == this) {
    gHold.owner = nullptr;
    gHold.count = 0;
  }
  if (gDrawPassDirector == this) gDrawPassDirector = nullptr;
  // The stage's objects go with it: nothing may find them through the process-wide pointers.
  forgetStageObjects();
  sCurrent = nullptr;
  // A solid heap (the game heap) frees no single block and refuses each free aloud: the actor
  // list's storage goes with the heap.
  if (mActors.capacity() != 0 && ZCOHeap::inSolidHeap(mActors.begin())) new (&mActors) ZGTPtrVector();
}

std::int32_t TRuvDirector::setup(TFrameDisplay* display, TPlayerPad** pads, std::uint8_t area, std::uint8_t scenario) {
  mDisplay = display;
  mPads = pads;
  mArea = area;
  mScenario = scenario;
  // The arguments are stored first because the loader gets this object and can read them as soon
  // as its thread is released.
  gApplication.startLoader(&loaderMain, this);
  OSUnsuspendThread(&gApplication.mLoaderThread);
  mLoaderRunning = true;
  return 0;
}

void* TRuvDirector::loaderMain(void* director) {
  // The integer result travels as a pointer value; runFrame casts it back the same way after the
  // join.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(static_cast<TRuvDirector*>(director)->loadResources()));
}

TStageObject* TRuvDirector::findStageObject(const char* name) {
  // Two names are aliases, for the first camera and the player; other names reach the base class
  // unchanged. The name must not be null, since strcmp reads it.
  if (std::strcmp(name, "cam_int1") == 0) return TDirector::findStageObject("camera 1");
  if (std::strcmp(name, "ruvio") == 0) return TDirector::findStageObject(kNamePlayer);
  return TDirector::findStageObject(name);
}

void TRuvDirector::pushActor(TLiveActor* actor) { mActors.pushBack(actor); }

bool TRuvDirector::holdsClears() {
  // The environment is read once, at the first call, while the display rate is asked again each
  // time, so a change of rate takes effect without a restart.
  static const bool off = [] {
    const char* value = std::getenv("KVR_PORT_HOLD_CLEARS");
    return value != nullptr && value[0] == '0';
  }();
  return !off && port::interp::target_fps() != port::interp::kLogicRate;
}

bool TRuvDirector::silhouetteShown() const {
  return (gSilhouette != nullptr && gSilhouette->mFade > 0.0f) ||
         (gpCamera != nullptr && gpCamera->mSilhouetteTarget != -1);
}

void TRuvDirector::performDrawBuffers(PerformList* list, TGfxContext& context) {
  if (list == nullptr) return;
  if (!holdsClears()) {
    list->perform(kAllPasses, context);
    return;
  }
  for (PerformList::Entry* e = list->mFirst; e != nullptr; e = e->next) {
    TViewObj* object = e->target;
    // The mask must be exactly 0x80: an entry that joins the clear with other passes runs at once.
    // The remaining entries keep their list order.
    if (e->passFlags == kPassClear && startsWith(object->mName, "DrawBuf ")) {
      if (gHold.owner != this) {
        // Entries left by another director are dropped without being cleared.
        gHold.owner = this;
        gHold.count = 0;
      }
      bool held = false;
      for (std::uint32_t i = 0; i < gHold.count && !held; ++i) held = gHold.objects[i] == object;
      // A buffer named by several lists, or met again in a redraw, is already held. Skipping it
      // here keeps its contents and its single place in the list.
      if (held) continue;
      // A list that names more draw buffers than the hold list takes clears the rest in place.
      if (gHold.count < kHoldCapacity) {
        gHold.objects[gHold.count++] = object;
        continue;
      }
    }
    TViewObj::runMasked(object, e->passFlags, context);
  }
}

void TRuvDirector::performDuringShineDemo(PerformList* shineList, PerformList* normalList, std::uint32_t passFlags,
                                          TGfxContext& context) {
  perform(shineList, passFlags, context);
  // Without a multiplayer session the shine list is all that runs.
  if (!standin::mpIsConnected() || normalList == nullptr) return;
  if (!mPlayerGroupLooked) {
    // The flag is set before the search, so a failed search is not repeated in later steps.
    mPlayerGroupLooked = true;
    mPlayerGroup = dynamic_cast<TViewObj*>(TNameRefFactory::searchRoot(TNameRef::hashName(kNamePlayerGroup), kNamePlayerGroup));
  }
  std::int32_t count = 0;
  for (PerformList::Entry* e = normalList->mFirst; e != nullptr; e = e->next) {
    // Objects of the shine list have just run; running them here as well would move them twice in
    // one step.
    if (e->target == mPlayerGroup || listHas(shineList, e->target)) continue;
    TViewObj::runMasked(e->target, e->passFlags & passFlags, context);
    ++count;
    if (!gShineDemoLogged) {
      OSPrintReport("[mp] shine demo: also runs \"%s\"\n", e->target != nullptr ? e->target->mName : "?");
    }
  }
  if (!gShineDemoLogged) {
    // The flag belongs to the process, so later steps and later stage visits print nothing.
    gShineDemoLogged = true;
    OSPrintReport("[mp] shine demo: the world keeps running (%d more performers of \"%s\")\n", count,
                  normalList->mName);
  }
}

std::int32_t TRuvDirector::runFrame() {
  // At 30 frames a second the credit is 20, which pays for four steps of 5. At 25 it is 24: from
  // zero the first call runs four steps and keeps 4, the next has 28 and runs five, which makes 24
  // steps in five frames.
  const auto credit = static_cast<std::int32_t>(600.0f / getGameFrameRate());
  if (mSetUp == 0) {
    if (!gApplication.loaderHasEnded()) return 0;
    mLoadResult = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(gApplication.joinLoader()));
    // Cleared once the thread is joined, so the destructor does not join it a second time.
    mLoaderRunning = false;
    mLoadFailed = mLoadResult != 0;
    if (mLoadFailed) return 4;
    const bool timed = port::prof::mode() != 0;
    const std::int64_t start = timed ? port::prof::now() : 0;
    const std::int32_t built = setupStage();
    if (timed && port::prof::mode() != 0) port::prof::add_time(3, port::prof::now() - start);
    mLoadFailed = built != 0;
    if (mLoadFailed) return 4;
    port::prof::mark_first_frame();
    gHold.owner = this;
    gHold.count = 0;
    // Set only after a successful build; redrawForInterpolation refuses to draw before that.
    mSetUp = 1;
  }

  TGfxContext context;
  RSound* sound = RSound::instance();
  const std::uint8_t savedSoundFlags = sound != nullptr ? sound->mSoundFlags : 0;
  const auto withoutStarts = static_cast<std::uint8_t>(savedSoundFlags & ~1u);
  mStepAccumulator += credit;

  std::int32_t result = kContinue;
  std::int32_t step = 0;
  // The newest finished logic state is the one the last display pass stored.
  port::interp::mark_logic_state();
  for (;;) {
    const bool timed = port::prof::mode() != 0;
    const std::int64_t started = timed ? port::prof::now() : 0;
    const bool drawPass = (mStageFlags & kStageLastStep) != 0;
    // The draw pass spends no credit and does not count as a step. Its updateState call closes the
    // last step of the previous call, and the flags must be cleared afterwards or the loop would
    // draw again without end.
    if (drawPass) {
      context.movementPhase = 0;
      // Saved before the lists run, so a redraw starts from the same context as this pass.
      gDrawSnapshot = context;
      gDrawPassDirector = this;
      performDrawBuffers(mFrameSetupList, context);
      performDrawBuffers(mGraffitoCheckList, context);
      performDrawBuffers(mGraffitoList, context);
      performDrawBuffers(mGXList, context);
      if (silhouetteShown()) performDrawBuffers(mSilhouetteList, context);
      performDrawBuffers(mGXPostList, context);
      GXDiscardTexCache();
      result = updateState();
      mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~(kStageFirstStep | kStageLastStep));
      if (timed && port::prof::mode() != 0) port::prof::add_time(2, port::prof::now() - started);
      continue;
    }

    if (step == 0) mStageFlags |= kStageFirstStep;
    mStepAccumulator -= kStepCost;
    // A rest of 4 or less cannot pay for another step, so it is carried into the next call.
    const bool last = mStepAccumulator <= 4;
    if (last) mStageFlags |= kStageLastStep;
    // Calc passes are held back until the last step, so the calc list runs at most once a call
    // however many steps the credit buys.
    std::uint32_t suppressed = last ? 0u : static_cast<std::uint32_t>(kZSGPassCalc);
    if (last && mMusicAreas != nullptr) mMusicAreas->perform();
    if (sound != nullptr) sound->mSoundFlags = last ? savedSoundFlags : withoutStarts;
    if ((mState == kStatePause || mState == kStateGuide || mState == kStateSave || mState == kStateQuitting) &&
        !standin::mpWorldKeepsRunning(mState)) {
      // In these states control and calc stop even in the last step. mCalcSteps stands still with
      // them, while mTick goes on counting.
      suppressed = kZSGPassControl | kZSGPassCalc;
    }
    if ((suppressed & kZSGPassControl) == 0) ++mCalcSteps;
    ++mTick;

    if ((mStageFlags & kStageFirstStep) != 0) {
      // The application read the pads for this frame already.
      if ((mState == kStatePlay || mState == kStateMiss) && gApplication.mRumble != nullptr) gApplication.mRumble->update();
    } else if (mPads != nullptr) {
      // Presses act in the first step of a frame only.
      for (std::int32_t p = 0; p < 4; ++p) {
        TPlayerPad* pad = mPads[p];
        if (pad == nullptr) continue;
        // With the edges cleared, a held button keeps its action through act but gives no new
        // start edge. The repeated update also counts the pad's lock and stick fade down in these
        // steps.
        pad->mButtons.pressed = 0;
        pad->mButtons.released = 0;
        pad->update();
        pad->mMode = static_cast<std::uint16_t>(pad->mMode & ~kPadUpdated);
      }
    }
    // Moves the first-step and last-step flags to bits 0 and 1: 1 in the first step, 0 between, 2
    // in the last, 3 if one step is both.
    context.movementPhase = static_cast<std::uint16_t>((mStageFlags >> 13) & 3);

    // The full hit check runs when the count divides by 4; other steps drop the actors' old hit
    // counts instead.
    if (mCalcSteps % 4 == 0) {
      if (gpHitCheckGrid != nullptr) gpHitCheckGrid->checkAll();
    } else {
      clearActorHitCounts();
    }

    std::uint32_t movement = ~suppressed;
    // FreezeA stays in the mask on even counts and FreezeB on counts 0 and 1 of each four, so both
    // are present together only when the count divides by 4.
    if ((mCalcSteps & 1) != 0) movement &= ~std::uint32_t{kZSGPassFreezeA};
    if ((mCalcSteps & 2) != 0) movement &= ~std::uint32_t{kZSGPassFreezeB};
    // The camera chooses its kind from the state and demo state of this step; the options and the
    // mouse come once a frame.
    gCameraStage.mPlaying = mState == kStatePlay;
    gCameraStage.mPlayMode = mDemoState;
    if ((mStageFlags & kStageFirstStep) != 0) readFreeCameraSettings();
    if ((mEntryFlags & kEntryShineDemo) != 0) {
      performDuringShineDemo(mShineMovementList, mMovementList, movement, context);
    } else {
      perform(mMovementList, movement, context);
    }
    // The 2D list does not look at suppressed, so it still gets its control passes while the world
    // is paused, and its calc pass in the last step.
    perform(m2DList, last ? kAllPasses : ~std::uint32_t{kZSGPassCalc}, context);
    if (mState == kStatePlay) updateTalkTarget();
    if ((suppressed & kZSGPassCalc) == 0) {
      if ((mEntryFlags & kEntryShineDemo) != 0) {
        performDuringShineDemo(mShineCalcList, mCalcList, ~suppressed, context);
      } else {
        perform(mCalcList, ~suppressed, context);
      }
    }
    if ((suppressed & kZSGPassControl) == 0 && mState == kStatePlay) {
      gApplication.traceMoveStep(static_cast<std::uint32_t>(mCalcSteps));
    }
    ++step;

    if (!last) {
      result = updateState();
      // Both flags go before the next step, which must decide for itself whether it is the last.
      mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~(kStageFirstStep | kStageLastStep));
      if (timed && port::prof::mode() != 0) port::prof::add_time(1, port::prof::now() - started);
      continue;
    }

    // The display pass. Stage flag 0x4000 stays: the next call begins with the draw pass.
    context.movementPhase = 0;
    standin::mpPuppetFrame();
    // The redraw repeats the view passes from this copy.
    gDisplaySnapshot = context;
    // The held clears run before the display list, so that pass starts with emptied buffers and
    // what it adds stays for the next draw pass.
    if (gHold.owner == this) {
      const ZSGModelLibrary& models = ZSGModels();
      for (std::uint32_t i = 0; i < gHold.count; ++i) {
        auto* buffer = dynamic_cast<TDrawBufObj*>(gHold.objects[i]);
        if (buffer == nullptr) {
          // A held object of another type gets the clear pass it was due in the draw pass.
          TViewObj::runMasked(gHold.objects[i], kPassClear, context);
        } else if (buffer->mBuffer != nullptr && models.clearPacketBuffer != nullptr) {
          models.clearPacketBuffer(buffer->mBuffer);
        }
      }
    }
    // Reset outside the test, so entries of another owner are dropped too.
    gHold.count = 0;
    port::interp::begin_logic_draw(gpCamera != nullptr ? gpCamera->mViews[0] : nullptr,
                                   gpCamera != nullptr ? gpCamera->mProjection : nullptr);
    perform(mDisplayList, kAllPasses, context);
    port::interp::end_logic_draw();
    if (timed && port::prof::mode() != 0) port::prof::add_time(1, port::prof::now() - started);
    // Leaves without calling updateState; that call for this step comes after the draw pass of the
    // next runFrame.
    break;
  }

  if (sound != nullptr) sound->mSoundFlags = savedSoundFlags;

  static const bool logPlayer = std::getenv("KVR_PORT_LOGRUVIO") != nullptr;
  // At 5/600 s a tick, 1200 ticks are ten seconds.
  if (logPlayer && mState == kStatePlay && gPlayerCurrent != nullptr && (mTick % 1200 == 0 || mTick % 1200 == 1)) {
    OSPrintReport("[port] tick %d: Ruvio at (%.0f, %.0f, %.0f) status %08x HP %d\n", static_cast<int>(mTick),
                  static_cast<double>(gPlayerCurrent->mPosition.x), static_cast<double>(gPlayerCurrent->mPosition.y),
                  static_cast<double>(gPlayerCurrent->mPosition.z), gPlayerCurrent->mStatus, gPlayerCurrent->mHealth);
  }
  return result;
}

bool TRuvDirector::redrawForInterpolation() {
  // The camera is interpolated last, after the cheap tests, because from then on its matrices are
  // changed and have to be put back below.
  if (sCurrent == nullptr || sCurrent != this || gDrawPassDirector != this || gpCamera == nullptr || mSetUp == 0 ||
      !port::interp::interpolate_camera(gpCamera->mViews[0], gpCamera->mProjection)) {
    return false;
  }
  TMBindShadowManager* shadows = gShadowManager;
  struct {
    std::uint32_t count = 0;
    std::uint32_t counters[3] = {};
    std::uint8_t flags[2] = {};
    std::uint8_t special[20] = {};
  } saved;
  // More records than gShadowSave can hold are neither saved nor restored.
  const bool keepShadows = shadows != nullptr && shadows->mCount <= TMBindShadowManager::kMaxRecords;
  if (keepShadows) {
    saved.count = shadows->mCount;
    std::memcpy(saved.counters, shadows->mCounters, sizeof saved.counters);
    std::memcpy(saved.flags, shadows->mFlags, sizeof saved.flags);
    std::memcpy(saved.special, &shadows->mSpecialRequest, sizeof saved.special);
    if (shadows->mRecords != nullptr) {
      std::memcpy(gShadowSave, shadows->mRecords, saved.count * TMBindShadowManager::kRecordSize);
    }
  }
  // Called twice: after the view passes, so the draw does not see records they added, and again at
  // the end. It resets only the first counter; the other two and the flags wait for the end.
  auto restoreRecords = [&] {
    if (!keepShadows) return;
    if (shadows->mRecords != nullptr) {
      std::memcpy(shadows->mRecords, gShadowSave, saved.count * TMBindShadowManager::kRecordSize);
    }
    shadows->mCount = saved.count;
    std::memcpy(&shadows->mSpecialRequest, saved.special, sizeof saved.special);
    shadows->mCounters[0] = saved.counters[0];
  };
  RSound* sound = RSound::instance();
  const std::uint8_t soundFlags = sound != nullptr ? sound->mSoundFlags : 0;
  // The passes run with the sound flags at zero; the old value returns before the function does.
  if (sound != nullptr) sound->mSoundFlags = 0;

  // The passes get a copy, so the snapshot stays intact for further redraws in the same logic
  // frame.
  TGfxContext display = gDisplaySnapshot;
  perform(mDisplayList, kZSGPassViewCalc | kZSGPassProjection, display);
  restoreRecords();
  TGfxContext draw = gDrawSnapshot;
  // The two graffito lists of the normal draw pass are left out here.
  performDrawBuffers(mFrameSetupList, draw);
  performDrawBuffers(mGXList, draw);
  if (silhouetteShown()) performDrawBuffers(mSilhouetteList, draw);
  performDrawBuffers(mGXPostList, draw);
  GXDiscardTexCache();
  if (port::interp::restore_camera(gpCamera->mViews[0], gpCamera->mProjection)) {
    TGfxContext again = gDisplaySnapshot;
    // Runs the view passes once more with the logic camera back in place, so what they compute no
    // longer reflects the interpolated view.
    perform(mDisplayList, kZSGPassViewCalc | kZSGPassProjection, again);
  }

  if (sound != nullptr) sound->mSoundFlags = soundFlags;
  if (keepShadows) {
    restoreRecords();
    std::memcpy(shadows->mCounters, saved.counters, sizeof saved.counters);
    std::memcpy(shadows->mFlags, saved.flags, sizeof saved.flags);
  }
  return true;
}
