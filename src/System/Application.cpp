// The application: start-up of the game services, the boot data loaders, the state machine and
// its frame loop, the disc error screen and the end.
#include "Screen/ScreenOverlay.h"
#include "System/SceneNames.h"
#include "Screen/ScrnFader.h"
#include "System/Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "Camera/PolarSubCamera.h"
#include "Isle/Isle.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Bathtub.h"
#include "MapObj/MapObjBase.h"
#include "Strategic/ActorManager.h"
#include "Player/Ruvio.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "StandIn/StandInRegistry.h"
#include "Sound/RSound.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandIns.h"
#include "System/SelectDirector.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/AreaHelpers.h"
#include "Enemy/MarchEnemy.h"
#include "Enemy/NameKuri.h"
#include "System/CardSaveAgent.h"
#include "System/CrashScreen.h"
#include "System/DiscErrorText.h"
#include "System/FlagStore.h"
#include "System/FrameMeter.h"
#include "System/FrameTooling.h"
#include "System/GXHooks.h"
#include "System/GameArchive.h"
#include "System/LogoDirector.h"
#include "System/MovieDirector.h"
#include "System/NameRefGen.h"
#include "System/PcGlue.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "System/StageTables.h"
#include "System/TitleDirector.h"
#include "Zcore/ZCOAram.h"
#include "Zcore/ZCOAramStream.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zutil/ZTLControllerPad.h"
#include "Zutil/ZTLFontGX.h"
#include "Zutil/ZTLFramePrint.h"
#include "Zutil/ZTLIplRomFont.h"
#include "Zutil/ZTLResFont.h"
#include "nimbus/card/card_api.h"
#include "nimbus/gx/gx.h"
#include "port/interp.h"
#include "port/build_info.h"
#include "port/console/dvd/dvd.h"
#include "port/console/mtx/mtx.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"
#include "port/console/thp/thp.h"
#include "port/game_rand.h"
#include "port/input.h"
#include "port/prof.h"
#include "port/replay.h"
#include "port/retrace.h"
#include "port/gfx_hooks.h"

// Starts the game's services, then runs it as a chain of states. Except for booting and the data
// error, a state makes a director, and proc calls it frame by frame until a frame returns the
// number of the next state. Archives are read on a loader thread while the boot and logo states
// keep drawing; the main thread joins it and then mounts the results between states. A temporary
// boot heap serves until the logos end, after which a solid game heap takes the root's free memory
// and is emptied after each later state. initialize, proc and finalize must run in that order.
TApplication gApplication;

namespace {

constexpr std::uint32_t kSystemHeapSize = 0x20000;
constexpr std::uint32_t kFifoSize = 0x80000;
constexpr std::uint32_t kFrameBufferSize = 0xA5000;  // 640 x 528 x 2
constexpr std::uint32_t kBootHeapSize = 0x500000;
constexpr std::uint32_t kAudioAramSize = 0xF40000;
constexpr std::uint32_t kAramStreamBufferSize = 0x8000;
constexpr std::uint32_t kLoaderStackSize = 0x10000;
constexpr std::uint32_t kLoaderPriority = 17;
constexpr std::uint32_t kLanguageBufferSize = 0xA000;
constexpr std::uint16_t kFrameMeterTokens = 0xDFC0;
constexpr std::uint32_t kSceneWaveSystem = 0;
constexpr std::uint32_t kSceneWaveCommon = 528;
constexpr std::uint32_t kStoryFlagShines = 0x40000;
// Opaque black in the fader's colour (red in the high byte, alpha in the low one).
constexpr std::uint32_t kFaderBlack = 0x000000FF;

// KVR_PORT_TEST_SELECT: no path of the game leads to the test stage-and-movie select, so a test
// asks for it in place of the opening (a value not empty and not beginning with '0').
bool testSelectAtBoot() {
  const char* value = std::getenv("KVR_PORT_TEST_SELECT");
  return value != nullptr && value[0] != '\0' && value[0] != '0';
}

// "ルートフェーダー" and "ステージ毎シナリオアーカイブ名群" in Shift-JIS, as the game data names them.
constexpr const char* kRootFaderName = "\x83\x8B\x81[\x83g\x83t\x83" "F\x81[\x83_\x81[";
// The literals are split after some escapes because a hex escape takes in every hex digit that
// follows it: \x83 followed directly by an e, A or C would be read as one longer escape.
constexpr const char* kStageArchiveTableName =
    "\x83X\x83" "e\x81[\x83W\x96\x88\x83V\x83i\x83\x8A\x83I\x83" "A\x81[\x83J\x83" "C\x83u\x96\xBC\x8CQ";

// The two ARAM archives of the 2D screens; the European build reloads them by language.
TAramArchive gGame6Archive;
TAramArchive gGuideArchive;

bool europe() { return port::build_region() == port::Region::Europe; }

void* allocAligned(std::uint32_t size, std::int32_t alignment) { return ZCOHeap::alloc(size, alignment, nullptr); }

// A copy of an archive resource in a new 32-byte aligned buffer of the current heap; null when
// the archive lacks it. `outSize` receives its size.
void* copyResource(ZCOMemArchive* archive, const char* path, std::uint32_t* outSize) {
  *outSize = 0;
  if (archive == nullptr) return nullptr;
  void* resource = archive->acquireResourceAt(path);
  if (resource == nullptr) {
    OSPrintReport("[port] boot archive: %s is missing\n", path);
    return nullptr;
  }
  const std::uint32_t size = archive->resourceSize(resource);
  void* copy = allocAligned(size, 32);
  // The size is given out only together with a copy, so a failed allocation leaves it at 0.
  if (copy != nullptr) {
    std::memcpy(copy, resource, size);
    *outSize = size;
  }
  return copy;
}

// A memory archive over an image of the heap, made on `heap`. `file` names the disc file the
// image came from, for the report of an image that is no archive.
ZCOMemArchive* mountImage(void* image, ZCOHeap* heap, const char* file, std::int32_t knownSize = -1) {
  if (image == nullptr) return nullptr;
  // A size the caller knows is preferred; otherwise the heap that holds the image is asked. A
  // negative answer is passed on as 0.
  const std::int32_t size = knownSize >= 0 ? knownSize : ZCOHeap::getSize(image, nullptr);
  auto* archive = new (heap, 0) ZCOMemArchive();
  if (archive != nullptr && !archive->mountImage(image, size > 0 ? static_cast<std::uint32_t>(size) : 0, 0)) {
    OSPrintReport("[port] %s: its image of %d bytes is no archive that can be mounted\n", file, size);
  }
  // The object is returned even after a failed mount: null means that there was no image or no
  // room for the object.
  return archive;
}

constexpr const char* kBootArchiveFile = "/data/halvorn.arc";
constexpr const char* kHeroArchiveFile = "/data/ruvio.arc";
constexpr const char* kCommonArchiveFile = "/data/common.arc";

struct LanguageArchives {
  const char* common2d;
  const char* game6;
  const char* guide;
};
// The language option indexes this table directly, so the order of the rows must match its values,
// with English at 0.
constexpr LanguageArchives kLanguageArchives[5] = {
    {"/data/cmn2d_en.arc", "/data/game_6_en.arc", "/data/guide_en.arc"},
    {"/data/cmn2d_ge.arc", "/data/game_6_ge.arc", "/data/guide_ge.arc"},
    {"/data/cmn2d_fr.arc", "/data/game_6_fr.arc", "/data/guide_fr.arc"},
    {"/data/cmn2d_sp.arc", "/data/game_6_sp.arc", "/data/guide_sp.arc"},
    {"/data/cmn2d_it.arc", "/data/game_6_it.arc", "/data/guide_it.arc"},
};

}  // namespace

// Gives null pointers, zero flags and zero counters by wiping the whole object after its members
// are constructed. A member that needs its constructor's work, or a virtual method, would be
// broken by this.
TApplication::TApplication() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Tests the reset bit of the port that the first pad reads; a missing pad or a negative port
// counts as port 0. A pad on port 2 is tested with bit value 4.
bool TApplication::player1ResetRequested() const {
  const TPlayerPad* pad = mPads[0];
  const std::int32_t port = pad != nullptr && pad->mPort >= 0 ? pad->mPort : 0;
  return (mResetRequests & (1u << port)) != 0;
}

// Its memory goes back to its heap, except to the game heap, a solid heap that frees no single
// block: it is emptied whole right after.
void TApplication::destroyDirector() {
  if (mDirector == nullptr) return;
  TDirector* director = mDirector;
  // Cleared first, so that code reached from the destructor finds no director half destroyed.
  mDirector = nullptr;
  ZCOHeap* owner = ZCOHeap::findOwnerHeap(director);
  if (owner == nullptr || owner->heapTag() != ZCOHeap::kTagSolid) {
    delete director;
    return;
  }
  director->~TDirector();
}

// Threads take the upper end of their stack, since it grows downwards, hence the address just past
// the block. One thread object and one stack serve each loader, so the previous one must have been
// joined before another starts.
void TApplication::startLoader(void* (*body)(void*), void* argument) {
  OSSpawnThread(&mLoaderThread, body, argument != nullptr ? argument : this,
                static_cast<std::uint8_t*>(mLoaderStack) + kLoaderStackSize, kLoaderStackSize, kLoaderPriority, 0);
  OSUnsuspendThread(&mLoaderThread);
}

// Polled once a frame, so the screen stays alive while files load. joinLoader blocks, and
// runOneFrame therefore calls it only after this has answered true.
bool TApplication::loaderHasEnded() { return port::replay::thread_has_ended(&mLoaderThread); }

void* TApplication::joinLoader() {
  void* result = nullptr;
  OSWaitForThread(&mLoaderThread, &result);
  return result;
}

void TApplication::initialize() {
  OSGuardMemoryRange(0, nullptr, 0x80000000u, 0);
  OSGuardMemoryRange(1, reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x83000000u)), 0x7D000000u, 0);
  ZCODvdRipper::setReadBufferSize(0x1000);
  ZCODvdToAram::setReadBufferSize(0x1000);

  ZCOHeap* root = ZCOExpHeap::buildRootHeap(1, true);
  ZCOHeap::makeSystemHeap(ZCOExpHeap::create(kSystemHeapSize, root, true));
  ZCOHeap::makeCurrentHeap(root);

  DVDPrepareEntryTable();
  setupExceptionScreen();
  ZTLControllerPad::initialize();

  GXStartup(allocAligned(kFifoSize, 32), kFifoSize);
  installModelDisplayLists();
  installSceneDrawBuffers();
  installModelInterpolation();
  installParticleInterpolation();
  // Display frames between two logic frames are redrawn through this; its false answer means that
  // nothing was drawn.
  port::interp::set_display_frame_redraw([] { return gApplication.drawInterpolatedFrame(); });
  // Scripts reach the shared enemy nerves by id.
  registerSmallEnemyNerves();
  registerNameKuriNerves();
  standin::z3dSysFlags() |= 0x80000000u;
  port::set_peek_alpha_mode(2);

  void* frameBuffer = allocAligned(kFrameBufferSize, 32);
  ZSGRenderMode mode;
  setupInitialRenderMode(&mode);
  // The one allocation is passed for both frame buffers.
  mDisplay = new TFrameDisplay(2, frameBuffer, frameBuffer, mode);

  // The boot heap is laid over a block of the root. The block's address is kept because
  // loadCommonData must free it separately once the heap is destroyed.
  mBootMemory = allocAligned(kBootHeapSize, -32);
  mHeap = ZCOExpHeap::createOver(mBootMemory, kBootHeapSize, root, true);
  // A new child of the root becomes current; what follows outlives the boot heap, which dies after
  // the logos, and belongs in the root.
  ZCOHeap::makeCurrentHeap(root);
  mRomFont = new ZTLIplRomFont(ZCOHeap::currentHeap());

  ZCOAram::startManager(kAudioAramSize, -1, 8, 8, 8);
  ZCOAramStream::setBuffer(allocAligned(kAramStreamBufferSize, 32), kAramStreamBufferSize, nullptr);

  TDrawSyncManager* drawSync = TDrawSyncManager::create(5, 40, 15);
  port::set_draw_sync_callback(&TDrawSyncManager::tokenCallback);

  for (std::int32_t port = 0; port < 4; ++port) {
    auto* pad = new TPlayerPad(port);
    if (pad == nullptr) continue;
    pad->init();
    pad->mActions = pad->mActionsStarted = pad->mActionsEnded = 0;
    pad->mMoveActive = pad->mMoveStarted = pad->mMoveEnded = 0;
    pad->mMode = 0;
    mPads[port] = pad;
  }
  static constexpr bool kAllPads[4] = {true, true, true, true};
  mRumble = new TRumbleManager(kAllPads);
  if (mRumble != nullptr) mRumble->init();

  mFader = new ScrnFader(kFaderBlack, getGameFrameRate(), kRootFaderName);
  ScrnFader::setWipeScreenSize(getRenderWidth(), getRenderHeight());
  TFlagStore::create(ZCOHeap::currentHeap());

  if (TFrameMeter* meter = TFrameMeter::create(kFrameMeterTokens)) {
    meter->mFlags |= TFrameMeter::kNoTokens;
    // The range is inclusive and holds 64 tokens: 0xDFC0 to 0xDFFF.
    if (drawSync != nullptr) drawSync->setHandler(0, kFrameMeterTokens, kFrameMeterTokens + 0x3F, meter);
  }
  // KVR_PORT_SEED: a fixed seed (tests), else the clock's.
  const char* seed = std::getenv("KVR_PORT_SEED");
  char* seedEnd = nullptr;
  // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal. The seed counts only if
  // the whole text is a number: \"0x10\" gives 16, while \"12x\" or an empty value falls back to
  // the clock.
  const unsigned long fixedSeed = seed != nullptr ? std::strtoul(seed, &seedEnd, 0) : 0;
  port::game_srand(seed != nullptr && seedEnd != seed && *seedEnd == 0 ? static_cast<std::uint32_t>(fixedSeed)
                                                                        : static_cast<std::uint32_t>(OSTickNow()));

  // Taken while the root heap is current, because the second loader runs on this stack too and the
  // boot heap is to be destroyed.
  mLoaderStack = allocAligned(kLoaderStackSize, 32);
  mState = kStateBoot;
  // The loader body takes its destination from the current heap, so the boot heap must be current
  // before the thread starts.
  ZCOHeap::makeCurrentHeap(mHeap);
  startLoader(&loadBootArchive);
}

// Runs on the loader thread and leaves its result in mBootImage. loadSystemData reads that on the
// main thread, after runOneFrame has joined the loader.
void* TApplication::loadBootArchive(void* argument) {
  auto* app = static_cast<TApplication*>(argument);
  app->mBootImage = mountGameArchive(kBootArchiveFile, nullptr, 0, ZCOHeap::currentHeap());
  return nullptr;
}

void* TApplication::loadGameArchives(void* argument) {
  auto* app = static_cast<TApplication*>(argument);
  // Holds back the large disc reads until both sound waves that loadSystemData asked for are in.
  // Without a sound object there is nothing to wait for.
  while (app->mSound != nullptr &&
         !(app->mSound->isSceneWaveLoaded(kSceneWaveSystem) && app->mSound->isSceneWaveLoaded(kSceneWaveCommon))) {
    OSYieldCurrent();
  }
  // The hero and common images go to the root because they are used after the boot heap has gone.
  // The stage list is read once, in loadCommonData, so it can lie in the boot heap.
  app->mHeroImage = mountGameArchive(kHeroArchiveFile, nullptr, 0, ZCOHeap::rootHeap());
  app->mCommonImage = mountGameArchive(kCommonArchiveFile, nullptr, 0, ZCOHeap::rootHeap());
  app->mStageListImage = ZCODvdRipper::readPathToMemory("/data/stageArc.bin", nullptr, 0, 0, app->mHeap, 1, 0);
  if (europe()) {
    app->reloadLanguageArchives();
  } else {
    gGame6Archive.load("/data/game_6.arc");
    gGuideArchive.load("/data/guide.arc");
  }
  return nullptr;
}

// Brings in the 2D archives of the chosen language, and returns at once if that language was the
// last one loaded. The first call comes from the loader thread, through loadGameArchives.
void TApplication::reloadLanguageArchives() {
  const std::int32_t language = TFlagStore::instance()->getValue(TFlagStore::kLanguage);
  if (language == mLoadedLanguage) return;
  mLoadedLanguage = language;
  // A language outside the five is read as English.
  const LanguageArchives& files = kLanguageArchives[language >= 0 && language < 5 ? language : 0];
  // The mounted archive lies over mLanguageBuffer, so it must be unmounted before the next file is
  // read into that buffer.
  if (mLanguageArchive != nullptr && ZCOFileLoader::volumeByName("cmn2d") != nullptr) {
    mLanguageArchive->unmountImage();
  }
  // The archive is mounted again only after the new file has arrived; if the read fails it stays
  // unmounted.
  if (mLanguageBuffer != nullptr &&
      mountGameArchive(files.common2d, mLanguageBuffer, kLanguageBufferSize, nullptr) != nullptr &&
      mLanguageArchive != nullptr) {
    mLanguageArchive->mountImage(mLanguageBuffer, kLanguageBufferSize, 0);
  }
  // Empties the whole ARAM block heap, so that the two archives loaded next find the room their
  // predecessors held.
  if (ZCOAram* aram = ZCOAram::manager()) aram->blockHeap()->releaseAll();
  gGame6Archive.load(files.game6);
  gGuideArchive.load(files.guide);
}

// Called by proc between the boot state and the logos, when the first loader has been joined. It
// sets up the font, sound and memory card, then starts the second loader, which works while the
// logos play.
void TApplication::loadSystemData() {
  ZCOHeap* root = ZCOHeap::rootHeap();
  ZCOHeap::makeCurrentHeap(root);
  mBootArchive = mountImage(mBootImage, ZCOHeap::systemHeap(), kBootArchiveFile);

  std::uint32_t size = 0;
  // The root is current here, so the copies of the font and the sound data stay valid when the
  // boot archive and its heap go.
  if (void* font = copyResource(mBootArchive, "/font/standard_fontEx.bfn", &size)) {
    mGameFont = new ZTLResFont(font, size, root);
  }
  void* soundData = copyResource(mBootArchive, "/audi/rSound.aaf", &size);
  mSound = new RSound(ZCOHeap::currentHeap(), nullptr, kAudioAramSize, soundData, size, nullptr);
  // The console's own setting serves until loadCommonData applies the sound mode of the flag
  // store.
  setSoundOutputMode(OSSoundMode() != 0 ? 1 : 0);
  // These loads finish in the background; loadGameArchives waits for both before it reads from the
  // disc.
  if (mSound != nullptr) {
    mSound->loadSceneWave(kSceneWaveSystem);
    mSound->loadSceneWave(kSceneWaveCommon);
  }
  // The US disc's codes in every build.
  CARDInit("RQVE", "5X");
  {
    constexpr std::uint32_t kCardStackSize = 0x1000;
    auto* blockBuffer = static_cast<std::uint8_t*>(allocAligned(kCardBlockSize, 32));
    void* workArea = allocAligned(kCardWorkAreaSize, 32);
    void* stack = allocAligned(kCardStackSize, 32);
    // The card agent needs all three buffers. Without it mCardAgent stays null, and the later card
    // steps are skipped.
    if (blockBuffer != nullptr && workArea != nullptr && stack != nullptr) {
      mCardAgent = new TCardSaveAgent(blockBuffer, workArea, 0, 14, stack, kCardStackSize);
    }
  }
  // The header read is started here and its result collected in loadCommonData, so it can go on
  // behind the logos.
  if (mCardAgent != nullptr) mCardAgent->requestReadHeader();
  if (europe()) {
    mLanguageBuffer = allocAligned(kLanguageBufferSize, 32);
    mLanguageArchive = new ZCOMemArchive();
    // Matches no language. The zero left by the constructor would equal language 0 and make
    // reloadLanguageArchives skip its first load.
    mLoadedLanguage = 255;
  }
  // Allocations that must last are done, so the boot heap becomes current again before the loader
  // starts.
  ZCOHeap::makeCurrentHeap(mHeap);
  startLoader(&loadGameArchives);
}

// Called by proc after the logos, when the second loader has been joined. It replaces the boot
// heap with the game heap, so the boot data still needed is read first and the heap is exchanged
// after that.
void TApplication::loadCommonData() {
  // The boot archive's image lies in the boot heap, so the archive must be unmounted before that
  // heap is destroyed below.
  if (ZCOFileLoader::volumeByName("halvorn") != nullptr && mBootArchive != nullptr) {
    mBootArchive->unmountImage();
    delete mBootArchive;
    mBootArchive = nullptr;
  }
  ZCOHeap* root = ZCOHeap::rootHeap();
  ZCOHeap::makeCurrentHeap(root);
  mCommonArchive = mountImage(mCommonImage, ZCOHeap::systemHeap(), kCommonArchiveFile);

  auto* factory = new (ZCOHeap::systemHeap(), 0) TRuvNameRefGen();
  if (factory != nullptr && mStageListImage != nullptr) {
    // The factory is the shared instance only while the stage list is read, and is withdrawn
    // before it is deleted so that no pointer to it remains.
    TNameRefFactory::setInstance(factory);
    const std::int32_t length = ZCOHeap::getSize(mStageListImage, nullptr);
    ZSPMemoryInputStream stream(mStageListImage, length > 0 ? length : 0);
    if (TNameRef* tree = factory->loadRoot(stream)) {
      mStageArchiveNames = tree->search(TNameRef::hashName(kStageArchiveTableName), kStageArchiveTableName);
    }
    TNameRefFactory::setInstance(nullptr);
  }
  if (mStageArchiveNames == nullptr) OSPrintReport("[port] the stage list has no scenario archive names\n");
  delete factory;

  // From here on the disc error screen has the game font alone; if that failed to load, it shows
  // its band without text.
  delete mRomFont;
  mRomFont = nullptr;
  if (mHeap != nullptr) {
    // The heap is destroyed before its block is freed, since it is laid over that block. The stage
    // list lay inside it, so that pointer is cleared as well.
    static_cast<ZCOExpHeap*>(mHeap)->destroy();
    ZCOHeap::free(mBootMemory, root);
    mHeap = nullptr;
    mBootMemory = nullptr;
    mStageListImage = nullptr;
  }

  mHeroArchive = mountImage(mHeroImage, ZCOHeap::systemHeap(), kHeroArchiveFile);
  if (mCardAgent != nullptr) {
    auto resource = [this](const char* path) {
      return mCommonArchive != nullptr ? static_cast<std::uint8_t*>(mCommonArchive->acquireResourceAt(path)) : nullptr;
    };
    std::uint8_t* icon = resource("/card/ruvio_icon.bti");
    std::uint8_t* banner = resource("/card/ruviobnr.bti");
    // The first 32 bytes of each file are the image header, and the agent is given the address
    // after it. The test keeps a missing file null instead of turning it into address 32.
    mCardAgent->setIconAndBanner(icon != nullptr ? icon + 32 : nullptr, banner != nullptr ? banner + 32 : nullptr);
    // Unmounting stores its own result over the header read's: keep that one for the options.
    mCardHeaderResult = mCardAgent->awaitResult();
    mCardAgent->unmount();
    // Options are read here in the builds other than the European one, and only when the header
    // read returned 0. Otherwise the flag store keeps the values it has.
    if (!europe()) {
      if (mCardHeaderResult == 0) {
        ZSPMemoryInputStream reader;
        mCardAgent->openOptionReader(reader);
        TFlagStore::instance()->readOptionData(reader);
      }
    }
  }
  // Modes 0 and 2 are taken as they are; 1 and any unexpected value give mode 1.
  switch (TFlagStore::instance()->getValue(TFlagStore::kSoundMode)) {
    case 0: setSoundOutputMode(0); break;
    case 2: setSoundOutputMode(2); break;
    default: setSoundOutputMode(1); break;
  }
  ZMathInitSinCosTable(12);
  // The game heap takes what the root still has free, so anything that must outlast a state has to
  // be allocated from the root before this point.
  const std::int32_t free = root->getFreeSize();
  mHeap = ZCOSolidHeap::create(free > 0 ? static_cast<std::uint32_t>(free) : 0, root, true);
  ZCOHeap::makeCurrentHeap(mHeap);
}

namespace {

// The stage's map as the height-map command probes it.
class TMapHeightProbe : public THeightProbe {
public:
  explicit TMapHeightProbe(const TMap& map) : mMap(map) {}
  float ground(float x, float y, float z, std::uint16_t* kind) const override {
    // Stays null if the map sets no triangle. The kind is then 0xFFFF, as it also is when the
    // height is the no-ground value -32767.
    const TCollisionTriangle* triangle = nullptr;
    const float height = mMap.checkGround(x, y, z, &triangle);
    *kind = triangle != nullptr && height > -32767.0f ? triangle->mKind : 0xFFFF;
    return height;
  }
  bool touchingWall(float x, float y, float z, float radius) const override {
    return mMap.isTouchingWall(x, y, z, radius);
  }

private:
  const TMap& mMap;
};

// The debug commands' hold on the game.
class TGameDebugTargets : public TDebugTargets {
public:
  void setFlag(std::uint32_t id) override {
    if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, id);
  }
  void requestStageChange(std::uint16_t code) override {
    if (TRuvDirector* director = TRuvDirector::current()) director->requestStageChange(code, nullptr);
  }
  const THeightProbe* map() const override {
    if (TMap::current() == nullptr) return nullptr;
    // The probe is kept in this object, so the returned pointer is good until the next call of map
    // or until this object goes.
    mProbe.emplace(*TMap::current());
    return &*mProbe;
  }
  std::int32_t area() const override { return gApplication.mCurArea; }
  std::int32_t scenario() const override { return gApplication.mCurScenario; }
  // The stage start's placing: warped there facing as before, the ground probed, standing.
  bool movePlayer(float x, float y, float z) override {
    TRuvio* player = gPlayerCurrent;
    if (player == nullptr) return false;
    const float point[3] = {x, y, z};
    // The facing is a 16-bit angle with 65536 steps to the turn: 0x4000 is 16384 steps, or 90
    // degrees.
    player->setStartPosition(point, static_cast<float>(player->mFacing) * (360.0f / 65536.0f));
    return true;
  }
  void* overturnBathtub() override {
    Bathtub* tub = findBathtub();
    if (tub != nullptr) tub->overturn();
    return tub;
  }
  bool changeSunglass(bool off) override {
    auto* tint = dynamic_cast<SunGlass*>(TNameRefFactory::searchRoot(TNameRef::hashName(kNameSunglassFader), kNameSunglassFader));
    if (tint != nullptr) tint->changeSunglass(off ? 3 : 2, 1);
    return tint != nullptr;
  }

private:
  mutable std::optional<TMapHeightProbe> mProbe;
};

// The player's matrix effects: which are on, and the chest swing's offset.
void gatherSwing(const TRuvio& player, ToolingFrame& frame) {
  const TMtxEffectTable* body = player.mBodyEffects.get();
  // The chest swing is expected as effect 0 of the body table. Without it hasSwing is not set, and
  // the gun and cap are not looked at either.
  const auto* chest = body != nullptr ? dynamic_cast<const TMtxSwingEffect*>(body->effect(0)) : nullptr;
  if (chest == nullptr) return;
  frame.hasSwing = true;
  frame.swingTick = player.directorFrame();
  frame.swingBody = chest->isActive();
  const Vec offset = chest->appliedOffset();
  frame.chestOffset[0] = offset.x;
  frame.chestOffset[1] = offset.y;
  frame.chestOffset[2] = offset.z;
  const TMtxEffectTable* gun = player.mWaterGun.mHandleEffect.get();
  const TMtxEffectBase* pendulum = gun != nullptr ? gun->effect(0) : nullptr;
  frame.swingGun = pendulum != nullptr && pendulum->isActive();
  const TMtxEffectBase* cap = player.mHeadGear != nullptr ? player.mHeadGear->mCap1Effects.effect(0) : nullptr;
  frame.swingCap = cap != nullptr && cap->isActive();
}

// The current player's part of the record: its status, place and input, the body's centre joint
// in the world, and the view that the frame is drawn with.
void gatherPlayer(const TRuvio& player, ToolingFrame& frame) {
  frame.hasPlayer = true;
  frame.playerStatus = player.mStatus;
  frame.playerHp = static_cast<std::uint32_t>(player.mHealth);
  frame.playerX = player.mPosition.x;
  frame.playerY = player.mPosition.y;
  frame.playerZ = player.mPosition.z;
  frame.playerFacing = player.mFacing;
  if (player.mPad != nullptr) {
    frame.playerStickX = player.mPad->mStick[0];
    frame.playerStickY = player.mPad->mStick[1];
  }
  frame.playerStickMagnitude = player.mStickMagnitude;
  frame.playerSpeed = player.mForwardSpeed;
  frame.playerVelX = player.mVelocity.x;
  frame.playerVelY = player.mVelocity.y;
  frame.playerVelZ = player.mVelocity.z;
  frame.playerInput = player.mInputFlags;
  // The tank and nozzle values are filled in only while the player carries the backpack; otherwise
  // the record keeps its initial ones.
  if ((player.mFlags & TRuvio::kFlagBackpack) != 0) {
    const TWaterGun& gun = player.mWaterGun;
    frame.playerWater = gun.mWater;
    frame.playerTank = gun.tankSize();
    frame.playerGunAngle = gun.getCurrentNozzle()->getAngle();
    frame.playerGunKind = gun.mNozzle;
    frame.playerGunRatio = gun.getCurrentNozzle()->mSprayRatio;
    frame.playerGunDrops = gun.mEmitted;
  }
  if (player.mModelSet != nullptr) {
    if (const Mtx* centre = player.mModelSet->jointMatrix(ruvio::kJointCenter)) {
      frame.hasCentre = true;
      // The last column of a joint matrix is its translation, here the joint's place in the world.
      for (int axis = 0; axis < 3; ++axis) frame.centre[axis] = (*centre)[axis][3];
    }
  }
  gatherSwing(player, frame);
  if (const CPolarSubCamera* camera = gpCamera) {
    frame.hasView = true;
    const Vec* points[3] = {&camera->mFinalEye, &camera->mFinalTarget, &camera->mUp};
    float* into[3] = {frame.viewEye, frame.viewAt, frame.viewUp};
    for (int i = 0; i < 3; ++i) {
      into[i][0] = points[i]->x;
      into[i][1] = points[i]->y;
      into[i][2] = points[i]->z;
    }
    frame.viewFovy = camera->mFovy;
    frame.viewAspect = camera->mAspect;
  }
}

// The item trace's record: the counters of the flag store, and the live items of each kind in the
// stage's item and shine managers (found by name: the shine records name their own manager).
void gatherItems(ToolingFrame& frame) {
  // アイテムマネージャー, シャインマネージャー
  static const char* const kManagers[] = {
      "\x83\x41\x83\x43\x83\x65\x83\x80\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",
      "\x83\x56\x83\x83\x83\x43\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B"};
  bool found = false;
  for (const char* name : kManagers) {
    const auto* manager = dynamic_cast<const TActorManagerBase*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
    if (manager == nullptr) continue;
    found = true;
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      const TLiveActor* actor = manager->mActors[i];
      // Empty slots and dead actors are passed over, so the live counts cover what is in play.
      if (actor == nullptr || (actor->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) continue;
      switch (actor->mActorKind) {
        case 0x2000000E: ++frame.liveCoins; break;
        case 0x2000000F: ++frame.liveRedCoins; break;
        case 0x20000010: ++frame.liveBlueCoins; break;
        case 0x20000068: ++frame.liveBoxes; break;
        case 0x2000001F: case 0x20000022: case 0x20000026: case 0x2000002A: ++frame.liveNozzles; break;
        case 0x20000013:
          // The increment yields the old count, so the state is taken from the first live shine
          // and later ones are just counted.
          if (frame.liveShines++ == 0) {
            if (const auto* shine = dynamic_cast<const MapObjBase*>(actor)) frame.shineState = shine->mState;
          }
          break;
        default: break;
      }
    }
  }
  const TFlagStore* flags = TFlagStore::instance();
  // hasItems is set only when a manager was found and the flag store exists, so zero counters can
  // be told from a record that was not gathered.
  if (!found || flags == nullptr) return;
  frame.hasItems = true;
  frame.coins = flags->getValue(TFlagStore::kAreaCoins);
  frame.redCoins = flags->getValue(TFlagStore::kRedCoins);
  // Blue coins are numbered 0 to 49 within an area, and the count is for the current area alone.
  for (std::int32_t n = 0; n < 50; ++n) {
    if (flags->hasBlueCoin(gApplication.mCurArea, n)) ++frame.blueCoinsTaken;
  }
}

}  // namespace

bool TApplication::runFrameTooling() {
  ToolingFrame frame;
  frame.frame = port::frame_count();
  frame.appState = mState;
  frame.director = mDirector;
  TRuvDirector* stage = TRuvDirector::current();
  frame.ruvDirector = stage;
  // A stage director may exist without being the one the application runs, so both must agree
  // before the stage's data is recorded.
  frame.inStage = stage != nullptr && mDirector == stage;
  frame.camera = gpCamera;
  // The walker turns its goal into a stick relative to the camera's yaw.
  if (gpCamera != nullptr) frame.cameraAngle = gpCamera->mFinalYaw;
  frame.padMode = mPads[0] != nullptr ? mPads[0]->mMode : 0;
  if (frame.inStage) {
    frame.dirState = stage->mState;
    frame.demoState = stage->mDemoState;
    frame.dirFlags = stage->mStageFlags;
    if (const TFlagStore* flags = TFlagStore::instance()) {
      frame.lives = static_cast<std::uint32_t>(flags->getValue(TFlagStore::kLives));
      frame.shines = static_cast<std::uint32_t>(flags->getValue(TFlagStore::kShineCount));
    }
    frame.nextArea = mNextArea;
    frame.nextScenario = mNextScenario;
    frame.demoQueued = stage->demoQueued();
    if (const TRuvio* player = gPlayerCurrent) gatherPlayer(*player, frame);
    // Walks the actors of both managers, so it is done only when the trace asks for it.
    if (frameTooling().tracesItems()) gatherItems(frame);
  }
  // Made anew for each frame, so the height probe inside it cannot keep a reference to a map that
  // is later unloaded.
  TGameDebugTargets targets;
  return frameTooling().run(frame, port::automation::state(), targets);
}

// Fills a record with just the frame number and the player's part, and does nothing without a
// player or while moves are not traced.
void TApplication::traceMoveStep(std::uint32_t gameFrame) {
  const TRuvio* player = gPlayerCurrent;
  if (player == nullptr || !frameTooling().tracesMoves()) return;
  ToolingFrame frame;
  frame.frame = gameFrame;
  gatherPlayer(*player, frame);
  frameTooling().traceMove(frame);
}

// Each turn of the loop is one state: set the screen up, run the director's frames, destroy the
// director, load or release memory, settle the next state, then move the next area into the
// current one. Resets and start-up overrides change the result between these steps, so their order
// decides which of them wins.
void TApplication::proc() {
  while (mState != kStateEnd) {
    // Set again on each turn because runDirectorState may lower it to 1 for a movie.
    if (europe()) mDisplay->mRetraceInterval = 2;
    OSPrintReport("[port] TApplication state %d (area %d/%d)\n", mState, mCurArea, mCurScenario);
    port::input::note_app_state(mState);
    frameTooling().beginState();
    port::prof::begin_load(mState, mCurArea, mCurScenario);
    standin::mpOnTitleScreen(mState, mCurArea, mCurScenario);

    // A state without a case below keeps this value and so ends the loop.
    std::int32_t result = kStateEnd;
    const std::uint8_t state = mState;
    // After a data error state 0 is run whatever mState says. It makes no director, and
    // checkDiscError then supplies the fatal message on each frame.
    switch (mDataError ? 0 : state) {
      case 0:
        // The message frames only: the fatal message takes no reset; closing the window ends.
        result = runDirectorFrames();
        break;
      case kStateBoot:
        setupDisplayRenderMode(mDisplay);
        result = runDirectorFrames();
        break;
      case kStateLogo: {
        setupDisplayRenderMode(mDisplay);
        auto* logo = new TLogoDirector();
        mDirector = logo;
        logo->setup(mDisplay, mPads[0]);
        result = runDirectorFrames();
        break;
      }
      case kStateOpening:
      case kStateMovie:
      case kStateStage:
        result = runDirectorState();
        break;
      case kStateScenarioSelect: {
        setupDisplayInitialRenderMode(mDisplay);
        ScrnFader::setWipeScreenSize(getVirtualScreenWidth(), getVirtualScreenHeight());
        auto* select = new TSelectDirector();
        mDirector = select;
        select->setup(mDisplay, mPads[0], mCurArea);
        result = runDirectorFrames();
        break;
      }
      case kStateTestSelect: {
        setupDisplayInitialRenderMode(mDisplay);
        ScrnFader::setWipeScreenSize(getVirtualScreenWidth(), getVirtualScreenHeight());
        auto* title = new TTitleDirector();
        mDirector = title;
        title->setup(mDisplay, mPads[0]);
        TFlagStore::instance()->setValue(0x20001, 3);
        mCurArea = 1;
        mCurScenario = 0;
        mCurAux = 0;
        result = runDirectorFrames();
        break;
      }
      default:
        break;
    }

    // Comes before the heap work below: a director in the solid heap has only its destructor run
    // here, and its memory goes with releaseAll.
    destroyDirector();

    // Kept in a local because the request bits are cleared further down, while the reset is still
    // needed after that.
    const bool reset = player1ResetRequested();
    if (state == kStateLogo) {
      // A reset during the boot or logo state ends the application, so loading more data would be
      // wasted.
      if (!reset) loadCommonData();
    } else if (state == kStateBoot) {
      if (!reset) loadSystemData();
    } else if (mHeap != nullptr) {
      mHeap->releaseAll();
    }

    // Start-up overrides apply only when the logos lead to the opening. The first that answers
    // wins: the warp, the test select, the settings read by mpApplyEnv, then the skipped intro.
    if (state == kStateLogo && result == kStateOpening) {
      std::uint8_t area = 0;
      std::uint8_t scenario = 0;
      if (OSWarpAtBoot(&area, &scenario) != 0) {
        OSPrintReport("[port] KVR_PORT_WARP: area %d scenario %d\n", area, scenario);
        // The flags are emptied first, so the presets expanded below start from a clean store.
        TFlagStore::instance()->resetAll();
        if (const char* presets = std::getenv("KVR_PORT_WARP_FLAGS")) {
          standin::storyFlagExpand(presets);
          OSPrintReport("[port] KVR_PORT_WARP_FLAGS: %s (shines %d)\n", presets,
                        TFlagStore::instance()->getValue(kStoryFlagShines));
        }
        mSaveFileIndex = 0;
        mNextArea = area;
        mNextScenario = scenario;
        mNextAux = 0;
        result = kStateStage;
      } else if (testSelectAtBoot()) {
        OSPrintReport("[port] KVR_PORT_TEST_SELECT: the test stage select in place of the opening\n");
        result = kStateTestSelect;
      } else if (standin::mpApplyEnv(&area, &scenario) != 0) {
        mNextArea = area;
        mNextScenario = scenario;
        mNextAux = 0;
        result = kStateStage;
      } else if (standin::skipIntro()) {
        // Area 15 is the title area, which normally follows the opening movie; going there at once
        // leaves the movie out.
        mNextArea = 15;
        mNextScenario = 0;
        mNextAux = 0;
        result = kStateStage;
      }
    }

    if (mRumble != nullptr) mRumble->reset();
    if (reset) {
      mResetRequests = 0;
      ZTLControllerPad::recalibrate(ZTLControllerPad::kAllPorts);
      if (DVDDiscPresent() != 0) {
        // Before the common data is loaded there is no opening to return to, so a reset in the
        // boot or logo state ends the application. Later it unmounts the card and goes back to the
        // opening.
        if (state == kStateBoot || state == kStateLogo || result == kStateEnd) {
          result = kStateEnd;
        } else {
          if (mCardAgent != nullptr) mCardAgent->unmount();
          result = kStateOpening;
        }
      } else {
        // finalize reads this flag and passes 1 instead of 0 to the system reset.
        mFlags |= kResetWithoutDisc;
        result = kStateEnd;
      }
    }

    std::uint8_t nextArea = mNextArea;
    std::uint8_t nextScenario = mNextScenario;
    // Asked last, so it can replace the state chosen above, even one chosen by a reset. The areas
    // are passed as copies and taken over only on a nonzero answer, while the result is changed
    // directly.
    if (standin::mpOnAppState(state, reset, &result, &nextArea, &nextScenario) != 0) {
      mNextArea = nextArea;
      mNextScenario = nextScenario;
      mNextAux = 0;
    }

    mState = static_cast<std::uint8_t>(result);
    // The current place becomes the previous one before the next overwrites it. The next values
    // are not cleared, so a state that sets none of them stays in the same area.
    mPrevArea = mCurArea;
    mPrevScenario = mCurScenario;
    mPrevAux = mCurAux;
    mCurArea = mNextArea;
    mCurScenario = mNextScenario;
    mCurAux = mNextAux;
  }
  OSPrintReport("[port] TApplication state %d (area %d/%d)\n", mState, mCurArea, mCurScenario);
}

// States 4, 5 and 6: the opening is the movie state with movie 9 and the title area next.
std::int32_t TApplication::runDirectorState() {
  if (mState == kStateOpening) {
    mMovieNo = 9;
    mNextArea = 15;
    mNextScenario = 0;
    mNextAux = 0;
  }
  // The movie test runs only in the stage state, and it has effects: a due movie is stored in
  // mMovieNo and marked as shown. In that case the code falls through to the movie director while
  // mState still says stage.
  if (mState == kStateStage && !isIntroMovieDue()) {
    // Play begins with the first stage visit (the title area's included).
    if (port::play_began_frame() == 0) port::note_play_began(port::frame_count() + 1);
    setupStageRenderMode(mDisplay, (mFlags & kFieldRendering) != 0);
    ScrnFader::setWipeScreenSize(getVirtualScreenWidth(), getVirtualScreenHeight());
    auto* stage = new TRuvDirector();
    mDirector = stage;
    // mDirector is set before setup, so proc destroys the director even when setup fails and the
    // game returns to the opening.
    if (stage == nullptr || stage->setup(mDisplay, mPads, mCurArea, mCurScenario) != 0) return kStateOpening;
    const std::int32_t result = runDirectorFrames();
    // The stage can still be asked here because proc destroys it only after this method returns.
    // Setting mDataError turns proc's next turn into the fatal message.
    if (stage->loadFailed()) {
      mDataError = true;
      OSPrintReport("[port] the data of area %d scenario %d could not be loaded from the disc: the game stops at the "
                    "disc error message\n",
                    mCurArea, mCurScenario);
    }
    return result;
  }
  setupMovieRenderMode(mDisplay);
  // The mask drops the low two bits, so modes 4 to 7 pass: 5 & ~3 is 4. The interval goes back to
  // 2 on proc's next turn.
  if (europe() && (mDisplay->mRenderMode.tvMode & ~3u) == 4) mDisplay->mRetraceInterval = 1;
  ScrnFader::setWipeScreenSize(getVirtualScreenWidth(), getVirtualScreenHeight());
  auto* movie = new TMovieDirector();
  mDirector = movie;
  movie->setup(mDisplay, mPads[0]);
  return runDirectorFrames();
}

std::int32_t TApplication::runDirectorFrames() {
  // Results 0 and 1 mean that the state goes on; 2 or more is the number of the next state.
  std::int32_t result = 1;
  while (result < 2) result = runOneFrame(result);
  return result;
}

// Runs one logic frame: input first, then the disc error screen or the state's own work, and the
// fader, sound and end of frame in either case. The result passed in is returned unchanged while a
// message is shown without a reset, which pauses the director.
std::int32_t TApplication::runOneFrame(std::int32_t result) {
  TFrameMeter* meter = TFrameMeter::instance();
  mDisplay->beginFrame();
  if (meter != nullptr) {
    const std::uint32_t retrace = mDisplay->mVideo->mLastFlipTick;
    meter->addSample(TFrameMeter::kCpuList, retrace, retrace);
    meter->addSample(TFrameMeter::kMarkerList, retrace, retrace);
    meter->markTime(0);
  }

  ZTLControllerPad::readAll();
  if (ZTLControllerPad::resetRequested()) {
    const std::int32_t port = ZTLControllerPad::resetPort();
    // Port -1 stands for a reset that names no port and sets the bits of all four, 0xF; port 2
    // sets bit value 4. Bits add up until proc clears them.
    mResetRequests = static_cast<std::uint16_t>(mResetRequests | (port == -1 ? 0xF : 1u << port));
    ZTLControllerPad::clearResetRequest();
  }
  for (TPlayerPad* pad : mPads) {
    if (pad == nullptr) continue;
    pad->update();
    pad->mMode |= TPlayerPad::kModeUpdated;
  }

  if (const std::uint32_t message = checkDiscError(); message != 0) {
    if (mRumble != nullptr) mRumble->reset();
    // The fatal message with code 1 takes no reset. Under the others, a reset from the first pad
    // ends the application and notes that the disc was missing.
    if (message != discMessageCode(1) && player1ResetRequested()) {
      mFlags |= kResetWithoutDisc;
      result = kStateEnd;
    }
  } else if (mState == kStateLogo) {
    // Bit 1 says the logos are over and bit 2 that the loader was joined, in either order. The
    // state ends when both are set, 1 | 2 = 3; until then a finished logo director is not run
    // again.
    if ((mLogoDone & 1) == 0 && mDirector != nullptr && mDirector->runFrame() == kStateOpening) mLogoDone |= 1;
    if ((mLogoDone & 2) == 0 && loaderHasEnded()) {
      joinLoader();
      mLogoDone |= 2;
    }
    result = mLogoDone == 3 ? kStateOpening : 0;
  } else if (mState == kStateBoot) {
    result = 0;
    if (loaderHasEnded()) {
      // Done once, because the result set next ends the frame loop of this state.
      joinLoader();
      result = kStateLogo;
    }
  } else if (mDirector != nullptr) {
    const bool timed = port::prof::mode() != 0;
    const std::int64_t start = timed ? port::prof::now() : 0;
    if (mDirector == TRuvDirector::current()) port::isle::update();
    result = mDirector->runFrame();
    // The mode is asked again because it may have changed during the frame.
    if (timed && port::prof::mode() != 0) port::prof::add_time(0, port::prof::now() - start);
    const bool inStage = mDirector == TRuvDirector::current();
    if (!inStage) port::prof::mark_first_frame();
    // Runs after the director, so the record shows the state that this frame has just produced.
    if (runFrameTooling()) standin::mpGameFrame();
  }

  // Drawn after the state's own picture, so the fade also covers the disc error screen.
  frame2D(true);
  if (mSound != nullptr) mSound->update();

  if (meter != nullptr) meter->addSample(TFrameMeter::kCpuList, OSTickNow(), 0);
  THPMovieDrawDone();
  mDisplay->endFrame();
  if (meter != nullptr) meter->swapPage();
  const TVideoSync* video = mDisplay->mVideo;
  // Until the display has a current frame buffer, the debug text keeps the one it was given
  // before.
  if (video->mCurrentFrameBuffer != nullptr) {
    if (ZTLFramePrint* print = ZTLFramePrint::instance()) {
      print->setFrameBuffer(video->mCurrentFrameBuffer, video->mCurrentMode.fbWidth, video->mCurrentMode.xfbHeight);
    }
  }
  return result;
}

// The root fader over the frame, in a 2D projection over the frame buffer. The fader steps once per
// logic frame: a display frame drawn between two of them shows it as it stands.
void TApplication::frame2D(bool stepFader) {
  // Before the first flip the flipper holds no mode yet: the display's own serves.
  const ZSGRenderMode& flipped = mDisplay->mVideo->mCurrentMode;
  const ZSGRenderMode& mode = flipped.fbWidth != 0 ? flipped : mDisplay->mRenderMode;
  const float width = mode.fbWidth;
  const float height = mode.efbHeight;
  GXSetViewportRect(0.0f, 0.0f, width, height, 0.0f, 1.0f);
  GXSetScissorRect(0, 0, mode.fbWidth, mode.efbHeight);
  Mtx44 projection;
  // The top is 0 and the bottom the height, so y grows downwards and the fader is placed in
  // pixels.
  MTXMakeOrthoProjection(projection, 0.0f, height, 0.0f, width, -1.0f, 1.0f);
  GXSetProjectionMatrix(projection, 1);
  if (mFader != nullptr) {
    if (stepFader) mFader->update();
    mFader->draw(0, 0, mode.fbWidth, mode.efbHeight);
  }
}

// Decides whether a movie must come before the current stage, and records the choice: when it
// returns true, mMovieNo is set and the flag stored, so the next call for the same stage returns
// false. Area 1 with scenario 0, for example, gives movie 3 once and then flag 0x3000B.
bool TApplication::isIntroMovieDue() {
  std::uint32_t movie = 0;
  std::uint32_t flag = 0;
  // 255 means that the area has no such shine. For the others, a shine already held means no
  // movie.
  const std::uint8_t shine = getExAreaShineId(mCurArea);
  if (shine != 255) {
    if (TFlagStore::instance()->hasShine(shine)) return false;
    movie = 5;
    flag = 0x3000D;
  } else if (mCurArea == 8 && mCurScenario == 2) {
    movie = 5;
    // The same flag as in the branch above, so movie 5 is shown once for these areas together.
    flag = 0x3000D;
  } else if (mCurArea == 1 && mCurScenario == 0) {
    movie = 3;
    flag = 0x3000B;
  } else if (mCurArea == 1 && mCurScenario == 1) {
    movie = 4;
    flag = 0x3000C;
  } else if (mCurArea == 0 && mCurScenario == 0) {
    movie = 1;
    flag = 0x30009;
  } else {
    return false;
  }
  TFlagStore* flags = TFlagStore::instance();
  if (flags->getBit(flag)) return false;
  mMovieNo = movie;
  flags->setBit(1, flag);
  return true;
}

// Returns 0 and draws nothing while the disc is in order. Otherwise it draws the message over the
// frame and returns its code, and runOneFrame leaves the director out for that frame.
std::uint32_t TApplication::checkDiscError() {
  int digit = 0;
  // A data error outranks the drive's own status and gives message 1. Status 1 counts as an error
  // only when no disc is present, giving message 3; statuses not listed give no message.
  switch (mDataError ? -1 : DVDHasPendingReads()) {
    case 1: digit = DVDDiscPresent() == 0 ? 3 : 0; break;
    case 4: digit = 5; break;
    case 5: digit = 4; break;
    case 6: digit = 6; break;
    case 11: digit = 2; break;
    case -1: digit = 1; break;
    default: break;
  }
  if (digit == 0) return 0;
  const std::int32_t language = TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(TFlagStore::kLanguage) : 0;
  char text[512];
  // The text goes in as an argument, not as the format, so a percent sign in it is harmless. Text
  // beyond 511 characters is cut.
  std::snprintf(text, sizeof text, "%s", discErrorText(port::build_region(), language, digit));

  // The director has not run in this frame, so no drawing state can be relied on and the screen
  // sets up its own.
  resetGXDefaults();
  resetModelGXState();
  const ZSGRenderMode& mode = mDisplay->mRenderMode;
  GXSetViewportRect(0.0f, 0.0f, mode.fbWidth, mode.efbHeight, 0.0f, 1.0f);
  Mtx44 projection;
  // Spans 600 units across and 448 down, from 16 to 464, whatever the frame buffer's size; the
  // band and the text below are placed in these units.
  MTXMakeOrthoProjection(projection, 16.0f, 464.0f, 0.0f, 600.0f, -1.0f, 1.0f);
  GXSetProjectionMatrix(projection, 1);
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXSetBlendState(1, 4, 5, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 255, 255, 4);
  GXSetTevStagePreset(0, 4);
  constexpr std::uint32_t kBand = 0xFF0000C8;  // (255, 0, 0, 200)
  GXBegin(GX_TRIANGLES, 0, 6);
  // Two triangles make one band across the full width, from y 166 to 316.
  for (const auto& [x, y] : {std::pair{0, 166}, {600, 166}, {600, 316}, {0, 166}, {600, 316}, {0, 316}}) {
    GXVtxPos3s16(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    GXVtxClr1u32(kBand);
  }
  GXEnd();

  ZTLFontBase* font = mGameFont != nullptr ? mGameFont : mRomFont;
  if (font != nullptr) {
    constexpr GXColor kYellow{255, 255, 0, 255};
    font->setGradientColours(kYellow, kYellow);
    float width = 0.0f;
    // Measures up to the first line break only, so it is the first line that gets centred: a width
    // of 400 starts at (600 - 400) / 2 = 100.
    for (const char* c = text; *c != '\0' && *c != '\n'; ++c) {
      ZTLWidthEntry entry{};
      font->getWidthEntry(static_cast<unsigned char>(*c), &entry);
      width += entry.advance;
    }
    font->setGX();
    font->drawString((600.0f - width) / 2.0f, 230.0f, static_cast<float>(font->getWidth()),
                     static_cast<float>(font->getHeight()), text, static_cast<std::uint32_t>(std::strlen(text)), true);
  }
  return discMessageCode(digit);
}

// Ends the game in an order that hides the stop: rumble and pads first, then a black screen, then
// a wait for the sound before the system reset.
void TApplication::finalize() {
  if (mRumble != nullptr) mRumble->reset();
  // Starts the fade. The loop further down repeats the call, one retrace at a time, until it
  // reports that the sound has stopped.
  if (mSound != nullptr) mSound->fadeOutAndStop(60);
  ZTLControllerPad::resetAll();
  if (mCardAgent != nullptr) mCardAgent->requestShutdown();
  VISetBlanking(1);
  VICommitSettings();
  // The blanking is committed first and takes effect at a retrace, hence the wait.
  VIAwaitRetrace();
  while (mSound != nullptr && !mSound->fadeOutAndStop(60)) VIAwaitRetrace();
  OSResetSystem((mFlags & kResetWithoutDisc) != 0 ? 1 : 0, 0, 0);
}

// Redraws the stage between two logic frames. It refuses when the running director is not the
// current stage or the stage declines, so movies and menus are not redrawn this way.
bool TApplication::drawInterpolatedFrame() {
  TRuvDirector* stage = TRuvDirector::current();
  if (stage == nullptr || stage != mDirector || !stage->redrawForInterpolation()) return false;
  frame2D(false);
  return true;
}

ZCOMemArchive* TApplication::mountStageSceneArchive() {
  const char* file = scenarioArchiveFileName(mStageArchiveNames, mCurArea, mCurScenario);
  if (file == nullptr) return nullptr;
  // Asked before the disc, so an archive it supplies takes the place of the file; a stage with no
  // scenario file name never gets this far.
  if (ZCOMemArchive* isle = port::isle::mount_stage_archive(mCurArea, mCurScenario)) return isle;
  // The file name is looked up relative to this directory. The root is entered again right after
  // the read, whether or not it succeeded, since the directory applies to later reads too.
  DVDEnterDirectory("/data/scene");
  std::uint32_t size = 0;
  void* image = mountGameArchive(file, nullptr, 0, nullptr, &size);
  DVDEnterDirectory("/");
  // The load's own size is handed on, so the heap need not be asked for the size of the block.
  return image != nullptr ? mountImage(image, nullptr, file, static_cast<std::int32_t>(size)) : nullptr;
}

TAramArchive* guideArchive() { return &gGuideArchive; }
TAramArchive* game6Archive() { return &gGame6Archive; }

bool isArea21To52() {
  const std::uint8_t area = gApplication.mCurArea;
  // Both ends belong to the range.
  return area >= 21 && area <= 52;
}

int gameMain() {
  installPcGlue();
  reportStandIns();
  gApplication.initialize();
  gApplication.proc();
  gApplication.finalize();
}
