// The scenario select director.
#include "System/SelectDirector.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <new>

#include "Screen/ScrnFader.h"
#include "Sound/RSound.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/GameArchive.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGViewObj.h"
#include "platform/malloc_scope.h"
#include "port/console/os/os.h"
#include "port/retrace.h"
#include "port/window_shot.h"

namespace {

// Runs the scenario select screen from loading to leaving. setup gives loadSelect to the loader
// thread, which mounts the archive and builds the particle systems, the menu, the shines and the
// view trees. runFrame waits for that thread to end, joins it and has startScreen set up the menu
// and start the fade-in. After that each frame runs the view objects, and leaveOrGoOn stores the
// choice, answers a reset and picks the next state once the fader has closed. The loader writes
// the fields that the frame code uses, so the join must come before their first use.
constexpr std::uint32_t kSelectChosenFlag = 0x40003;
// Fader colours as its words 0xRRGGBBAA.
constexpr std::uint32_t kSelectFadeBlack = 0x000000FFu, kSelectFadeWhite = 0xFFFFFFFFu;
constexpr std::uint16_t kSelectSkipAll = kZSGPassControl | kZSGPassCalc | kZSGPassDraw;
// Leaves the draw bit alone: objects masked with this stand still but stay on the screen.
constexpr std::uint16_t kSelectSkipMovement = kZSGPassControl | kZSGPassCalc;

constexpr const char* kSelectParticleFolder = "/select/particle/";
constexpr const char* kSelectShineParticles[] = {"ms_2d_shine_promi.zpa", "ms_2d_shine_senko.zpa", "ms_2d_shine_kira.zpa",
                                           "ms_2d_shine_kira_em.zpa"};
constexpr const char* kSelectMenuParticles[] = {"ms_2d_scsel_on_a.zpa", "ms_2d_scsel_on_a2.zpa", "ms_2d_scsel_on_b.zpa",
                                          "ms_2d_scsel_on_c.zpa", "ms_2d_scsel_on_d.zpa"};
// The shine files take ids 0 to 3 and the menu files 4 to 8, so no id is in both banks. Another
// shine file would move this number and the count passed in buildScene.
constexpr std::int32_t kSelectFirstMenuParticle = 4;

// The flat layers share one rectangle and so one set of coordinates; only their depth range
// differs.
TOrthoProj* selectOrtho(float nearZ, float farZ) {
  auto* p = new TOrthoProj();
  const ZSGOrthoRect rect{0.0f, 16.0f, 600.0f, 464.0f};
  p->setOrthoRect(&rect);
  p->mNearZ = nearZ;
  p->mFarZ = farZ;
  return p;
}

TViewportCoupler* selectViewport(const ZTLRect& rect, const char* name, TViewObj* camera, TViewObj* content) {
  auto* v = new TViewportCoupler(rect, name);
  v->setCamera(camera);
  v->setContent(content);
  return v;
}

// Touches only the given bits and keeps the rest of the mask; a null object is passed over.
void setSelectSkip(TViewObj* obj, std::uint16_t bits, bool skipped) {
  if (obj == nullptr) return;
  obj->mPassMask = static_cast<std::uint16_t>(skipped ? obj->mPassMask | bits : obj->mPassMask & ~bits);
}

// Gives null when there is no memory, and a bank that is not valid comes back without resources.
// The longest path here has 40 characters, well inside the 64 bytes; snprintf would cut a longer
// one.
ZPAResourceBank* loadSelectBank(const char* const* files, std::int32_t count, std::int32_t firstId) {
  auto* bank = new (std::nothrow) ZPAResourceBank(9, 512, nullptr);
  if (bank == nullptr || !bank->valid()) return bank;
  char path[64];
  for (std::int32_t i = 0; i < count; ++i) {
    std::snprintf(path, sizeof path, "%s%s", kSelectParticleFolder, files[i]);
    bank->registerResource(path, firstId + i);
  }
  return bank;
}

}  // namespace

TSelectDirector::TSelectDirector(const char* archivePath) : TDirector("<TDirector>"), mArchivePath(archivePath) {}

TSelectDirector::~TSelectDirector() {
  // The loader builds this director's fields: a state left mid-load waits for it.
  if (mLoaderRunning) gApplication.joinLoader();
  // Read only after the join above, because the loader thread sets mArchive. It stays null when
  // mounting failed.
  if (mArchive != nullptr && mArchive->mImage != nullptr) mArchive->unmountImage();
  // Clears just the select bit; other mode bits set since loading are kept.
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~kPadSelectFlag);
  delete mShineParticles;
  delete mMenuParticles;
}

// Pad and area are stored before the loader starts, since loadFrom and buildScene read them on the
// other thread.
void TSelectDirector::setup(TFrameDisplay* display, TPlayerPad* pad, std::uint8_t area) {
  mDisplay = display;
  mPad = pad;
  mArea = area;
  if (gApplication.mRumble != nullptr) gApplication.mRumble->reset();
  gApplication.startLoader(&loaderMain, this);
  mLoaderRunning = true;
}

// The result travels as a pointer-sized integer, which runFrame turns back after the join.
void* TSelectDirector::loaderMain(void* director) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(static_cast<TSelectDirector*>(director)->loadSelect()));
}

std::int32_t TSelectDirector::loadSelect() {
  std::uint32_t size = 0;
  void* image = mountGameArchive(mArchivePath, nullptr, 0, nullptr, &size);
  if (image == nullptr) {
    OSPrintReport("[screen] scenario select: %s could not be read\n", mArchivePath);
    return 1;
  }
  auto* archive = new (std::nothrow) ZCOMemArchive();
  if (archive == nullptr || !archive->mountImage(image, size, 0)) {
    OSPrintReport("[screen] scenario select: %s is not an archive\n", mArchivePath);
    return 1;
  }
  return loadFrom(archive);
}

// The archive is kept first, so the destructor can unmount it. buildScene must run before setPad
// because it makes mMenu.
std::int32_t TSelectDirector::loadFrom(ZCOMemArchive* archive) {
  mArchive = archive;
  buildScene();
  // Replaces the whole mode, not just the select bit.
  if (mPad != nullptr) mPad->mMode = kPadSelectFlag;
  mMenu->setPad(mPad);
  return 0;
}

void TSelectDirector::buildScene() {
  mShineBank = loadSelectBank(kSelectShineParticles, 4, 0);
  mMenuBank = loadSelectBank(kSelectMenuParticles, 5, kSelectFirstMenuParticle);
  mShineParticles = new (std::nothrow) ZPAEmitterSystem(mShineBank, 1024, 128, 256, nullptr);
  mMenuParticles = new (std::nothrow) ZPAEmitterSystem(mMenuBank, 1024, 128, 256, nullptr);
  // A system that did not come up valid is dropped here, before the EmitterViewObjs below take the
  // pointers; later they would hold a deleted object. menuParticles and shineParticles then give
  // null.
  for (ZPAEmitterSystem** s : {&mShineParticles, &mMenuParticles}) {
    if (*s != nullptr && !(*s)->valid()) {
      delete *s;
      *s = nullptr;
    }
  }

  mMenu = new TSelectMenu();
  mShines = new SelectShineManger();
  mGrad = new TSelectGrad();
  mGrad->setArea(mArea);
  auto* root = new TViewObjPtrListT("root View Objs");
  auto* group2D = new TViewObjPtrListT("Group 2D");
  auto* group3D = new TViewObjPtrListT("Group 3D");
  auto* groupGrad = new TViewObjPtrListT("Group Grad");
  auto* groupParticles = new TViewObjPtrListT("Group 2D Particle");
  group2D->append(mMenu);
  group3D->append(mShines);
  group3D->append(new EmitterViewObj(mShineParticles));
  groupGrad->append(mGrad);
  groupParticles->append(new EmitterViewObj(mMenuParticles));
  for (TViewObj* g : {group2D, group3D, groupGrad, groupParticles}) root->append(g);
  // This tree holds each group once, while the draw tree below names group2D under two viewports.
  mMoveRoot = root;

  const ZTLRect screen{0, 0, getDisplayWidth(), getDisplayHeight()};
  auto* stage = new TDStageGroup(mDisplay);
  auto* copy = new TDisplayCoupler("<DStageDisp>", 0);
  copy->copyControl()->setRect(screen);
  auto* camera = new TLookAtCamera();
  // The camera looks at (300, 240), the middle of the flat layers' rectangle (0 to 600, 16 to
  // 464). From 1300 units away, 30 degrees show about 697 units of height at z = 0.
  camera->mPosition = {300.0f, 240.0f, 1300.0f};
  camera->mTarget = {300.0f, 240.0f, 0.0f};
  camera->mUp = {0.0f, 1.0f, 0.0f};
  camera->mFovy = 30.0f;
  camera->mAspect = 4.0f / 3.0f;
  camera->mNearZ = 50.0f;
  camera->mFarZ = 10000.0f;
  // Two viewports over the same menu group, placed before and after Screen 3D in the list. Only
  // one is unmasked at a time, or the menu would be drawn twice; the one after the shines starts
  // active.
  mScreen2D[0] = selectViewport(screen, "Screen 2D", selectOrtho(-100.0f, 100.0f), group2D);
  mScreen2D[1] = selectViewport(screen, "Screen 2D", selectOrtho(-100.0f, 100.0f), group2D);
  setSelectSkip(mScreen2D[0], kSelectSkipAll, true);
  copy->screen()->append(selectViewport(screen, "Screen Grad", selectOrtho(-100.0f, 100.0f), groupGrad));
  copy->screen()->append(mScreen2D[0]);
  copy->screen()->append(selectViewport(screen, "Screen 3D", camera, group3D));
  copy->screen()->append(mScreen2D[1]);
  copy->screen()->append(selectViewport(screen, "Screen Grad", selectOrtho(-500.0f, 500.0f), groupParticles));
  stage->append(copy);
  mDrawRoot = stage;
}

// Swaps which of the two menu viewports is masked. A second call changes nothing.
void TSelectDirector::showMenuBehindShines() {
  setSelectSkip(mScreen2D[1], kSelectSkipAll, true);
  setSelectSkip(mScreen2D[0], kSelectSkipAll, false);
}

std::int32_t TSelectDirector::runFrame() {
  if (mLoaded == 0) {
    if (!gApplication.loaderHasEnded()) return kContinueWaiting;
    const auto loaded = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(gApplication.joinLoader()));
    // Cleared so that the destructor does not join a second time.
    mLoaderRunning = false;
    // After a failed load there is no menu to run, so the select is skipped and the stage state
    // follows.
    if (loaded != 0) return TApplication::kStateStage;
    startScreen();
    return kContinueWaiting;
  }
  // The objects run first, so a choice made in this frame is already seen by leaveOrGoOn.
  runViewObjs();
  restingShot();
  return leaveOrGoOn();
}

void TSelectDirector::startScreen() {
  ScrnFader* fader = gApplication.mFader;
  RSound* sound = RSound::instance();
  // From the next frame on, runFrame takes the running path and never joins again.
  mLoaded = 1;
  mMenu->setup(mArea, mArchive, mShines, this);
  mMenu->placeShines();
  mMenu->startIntro();
  if (fader != nullptr) {
    fader->requestWipe(ScrnFader::kFadeIn, 0.4f, 0.0f);
    fader->setColor(mArea == 9 ? kSelectFadeWhite : kSelectFadeBlack);
  }
  if (sound != nullptr) sound->resumeGameSounds();
  OSPrintReport("[screen] scenario select: area %u, %u offered, cursor %u, at frame %u\n", static_cast<unsigned>(mArea),
                static_cast<unsigned>(mMenu->mOffered), static_cast<unsigned>(mMenu->mCursor), port::frame_count());
}

std::int32_t TSelectDirector::leaveOrGoOn() {
  ScrnFader* fader = gApplication.mFader;
  RSound* sound = RSound::instance();
  // A choice counts even while the fade-in is still running; a missing fader counts as open.
  const bool open = fader == nullptr || fader->mState == ScrnFader::kOpen || fader->mState == ScrnFader::kOpening;
  // mSelected stays readable over many frames, so mChoiceStored makes the store and the fade-out
  // happen once.
  if (open && mMenu->mSelected != 0 && mChoiceStored == 0) {
    mChoiceStored = 1;
    gApplication.mNextScenario = mMenu->mCursor;
    if (TFlagStore* flags = TFlagStore::instance()) flags->setValue(kSelectChosenFlag, mMenu->mCursor);
    if (fader != nullptr) {
      fader->requestWipe(ScrnFader::kFadeOut, 1.0f, 0.0f);
      fader->setColor(kSelectFadeWhite);
    }
    if (sound != nullptr) sound->fadeOutAll(static_cast<std::uint32_t>(getGameFrameRate()));
    OSPrintReport("[screen] scenario select: scenario %u chosen at frame %u\n", static_cast<unsigned>(mMenu->mCursor),
                  port::frame_count());
  }

  // No pad, or a negative port, falls back to port 0. Port 2, for example, tests bit value 4 of
  // the reset requests.
  const std::uint16_t port = mPad != nullptr && mPad->mPort >= 0 ? static_cast<std::uint16_t>(mPad->mPort) : 0;
  const bool reset = (gApplication.resetRequests() & (1u << port)) != 0;
  if (reset && mResetHandled == 0) {
    mResetHandled = 1;
    if (fader != nullptr) fader->requestWipe(ScrnFader::kWipeCornerClose, 1.0f, 0.0f);
    // At a frame rate of 30 this passes 12, against 30 for a choice.
    if (sound != nullptr) sound->fadeOutAll(static_cast<std::uint32_t>(0.4f * getGameFrameRate()));
    // Stops movement and calculation but not drawing, so the wipe closes over a still picture.
    setSelectSkip(mMoveRoot, kSelectSkipMovement, true);
  }

  if (fader != nullptr && fader->mState != ScrnFader::kClosed) return kContinue;
  if (sound != nullptr) sound->stopAll();
  // A reset wins over a choice stored earlier.
  return reset ? TApplication::kStateOpening : TApplication::kStateStage;
}

void TSelectDirector::restingShot() {
  static const bool on = std::getenv("KVR_PORT_SCENARIO_SHOTS") != nullptr;
  // Shared by all directors of the run, so the numbering goes on when the screen is entered again.
  static std::int32_t shots = 0;
  if (!on) return;
  // Leaving state 6 restarts the count, so each new rest can give its own shot.
  if (mMenu->mState != 6) {
    mRestFrames = 0;
    return;
  }
  // Equality gives one shot per rest: the 20th frame asks for it, the 21st and later do not.
  if (++mRestFrames != kRestFrames) return;
  const std::int32_t shot = ++shots;
  // The file name is the host's memory, never a director's heap.
  const platform::MallocScope hostMemory;
  port::request_window_screenshot("scenario_" + std::to_string(shot) + ".bmp");
  OSPrintReport("[screen] scenario select: shot %d asked for at frame %u: cursor %u, carousel angle %d\n",
                static_cast<int>(shot), port::frame_count(), static_cast<unsigned>(mMenu->mCursor),
                static_cast<int>(mShines->mAngle));
}
