// The in-stage director: one visit of one area in one scenario (every stage, the hub, and the
// title and file select as area 15). It loads the stage's resources on the loader thread, builds
// the scene graph once, then cuts each display frame into logic steps of 5/600 s and runs its
// state machine between them.
#pragma once

#include <cstdint>
#include "System/Director.h"
#include "System/DrawStateObj.h"
#include "Zcontainer/ZGTPtrVector.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"
#include "port/console/os/os_time.h"

class ConsoleStr;
class EventWatcher;
class Guide;
class ScrnFader;
class SunGlass;
class ShineFader;
class TCardLoad;
class TFrameDisplay;
class TKXConsole2;
class TLiveActor;
class TTarbo;
class RSMusicArea;
class TPauseMenu;
class TPlayerPad;
class TTalk2D2;
class TViewObjPtrListT;
class ZCOArchive;
class ZCOMemArchive;
class ZPAEmitterSystem;
class ZPAResourceBank;

// A shine as the director sees it: its number, whether it is collected inside, its demo value.
struct TShineInfo {
  std::int32_t mNumber = 0;
  std::uint8_t mInside = 0;
  float mDemoValue = 0.0f;
};

// A blue coin: its number in the area and where it is.
struct TCoinInfo {
  std::int32_t mNumber = 0;
  Vec mPosition{0.0f, 0.0f, 0.0f};
};

class TRuvDirector : public TDirector {
public:
  // Stage flags.
  enum : std::uint16_t {
    kStageShine = 0x0001,
    kStageChange = 0x0002,
    kStageExitActor = 0x0004,
    kStageGateDemo = 0x0008,
    kStageMissed = 0x0020,
    kStageDemoQueued = 0x0040,
    kStageDemoEnd = 0x0080,
    kStageEnded = 0x0100,
    kStageSave = 0x0200,
    kStageFirstStep = 0x2000,
    kStageLastStep = 0x4000,
    kStageShineRunning = 0x8000,
  };
  // Entry flags.
  enum : std::uint16_t { kEntryShineDemo = 0x01, kEntryHubCamera = 0x02, kEntryTitleShown = 0x04, kEntryFell = 0x08 };
  // Start flags.
  enum : std::uint16_t {
    kStartPlaced = 0x01,
    kStartTellText = 0x02,
    kStartShowTitle = 0x04,
    kStartTitleFlag = 0x08,
    kStartReset = 0x10,
  };
  // Director states (6 and 8 are not used).
  enum : std::uint8_t {
    kStateStart = 0,
    kStateStartCamera = 1,
    kStateHubEntry = 2,
    kStateEntry = 3,
    kStatePlay = 4,
    kStatePause = 5,
    kStateMiss = 7,
    kStateLeaving = 9,
    kStateGuide = 10,
    kStateSave = 11,
    kStateQuitting = 12,
  };
  // Demo states.
  enum : std::uint8_t { kDemoNone = 0, kDemoTalkStart = 1, kDemoTalking = 2, kDemoCamera = 3, kDemoCameraInTalk = 4 };
  // Event kinds.
  enum : std::uint8_t {
    kEventBlueCoin = 1,
    kEventNozzle0 = 3,
    kEventNozzle1 = 4,
    kEventFirstRide = 5,
    kEventShine = 6,
    kEventGameOver = 7,
  };
  static constexpr std::uint16_t kDemoFlagRunning = 0x1;
  static constexpr std::uint32_t kRingSize = 8;
  static constexpr std::uint32_t kHoldCapacity = 32;
  static constexpr std::uint32_t kLoadBufferSize = 409600;

  using DemoCallback = void (*)(void* context, std::int32_t phase);
  struct DemoRecord {
    const char* name;
    const float* target;
    std::int32_t frames;
    float value;
    std::uint8_t timed;
    DemoCallback callback;
    void* context;
    TLiveActor* actor;
    std::uint16_t id;
  };

  TRuvDirector();
  ~TRuvDirector() override;
  // The one director of state 5; null outside it.
  static TRuvDirector* current() { return sCurrent; }

  // Stores the arguments and starts the loader thread; 0.
  std::int32_t setup(TFrameDisplay* display, TPlayerPad** pads, std::uint8_t area, std::uint8_t scenario);
  // One display frame: 0 while loading, 4 when the stage could not be loaded or built, else the
  // last state-machine result.
  std::int32_t runFrame() override;
  TStageObject* findStageObject(const char* name) override;
  void pushActor(TLiveActor* actor);
  // The live-actor flag of a readable talk target (it differs between the regional builds).
  static std::uint32_t readableLiveBit();
  // The actor becomes a readable talk target of the current director; false without a director.
  static bool pushReadableActor(TLiveActor* actor);
  // An extra display frame between logic frames; false when nothing was drawn.
  bool redrawForInterpolation();
  // The 400 KiB buffer of the archives copied from ARAM during the visit; null before loading.
  void* stageArchiveBuffer() const { return mLoadBuffer; }

  static bool isArea12Scenario0();
  static bool isMovementLockedArea();
  static bool isArea15();

  // ---- Loading (the loader thread) ----
  std::int32_t loadResources();
  void loadParticles();
  std::int32_t prepareAreaMovie();

  // ---- Stage set-up (the first frame after loading) ----
  // 0, or 1 when the stage's data lacks what the scene graph needs (the message names the file).
  std::int32_t setupStage();
  void createStageFactory();
  void addEventWatcher(EventWatcher* watcher);

  // ---- State machine and requests of other subsystems ----
  std::int32_t updateState();
  std::uint8_t updatePlay();
  void updateTalkTarget();
  void requestStageChange(std::uint16_t code, TLiveActor* exitActor);
  std::uint16_t finishStage(std::uint8_t outcome);
  void requestDemoCamera(const char* name, const float* target, std::int32_t frames, float value, bool timed,
                         DemoCallback callback, void* context, TLiveActor* actor, const std::uint16_t* id);
  void collectShine(TShineInfo* shine);
  void collectBlueCoin(TCoinInfo* coin);
  void collectNozzleItem(TLiveActor* box);
  void notifyTarboFirstRide(const TTarbo* creature);
  void finishDemoCamera() { mStageFlags |= kStageDemoEnd; }
  // Demo cameras wait in the queue.
  bool demoQueued() const { return mRingRead != mRingWrite; }
  // The stage's data could not be loaded or set up: the visit ended before its first frame.
  bool loadFailed() const { return mLoadFailed; }
  void prepareExit();
  void selectStartMarker();
  void setPlayerStartPosition();

  // Whether draw passes hold the clears of draw buffers for the display pass (while the display
  // rate is above the logic rate, unless KVR_PORT_HOLD_CLEARS starts with "0").
  static bool holdsClears();
  void performDrawBuffers(PerformList* list, TGfxContext& context);

  TPlayerPad** mPads = nullptr;
  PerformList* mGXList = nullptr;
  PerformList* mSilhouetteList = nullptr;
  PerformList* mGXPostList = nullptr;
  PerformList* mMovementList = nullptr;
  PerformList* mCalcList = nullptr;
  PerformList* m2DList;
  PerformList* mDisplayList;
  PerformList* mGraffitoCheckList;
  PerformList* mGraffitoList;
  PerformList* mFrameSetupList;
  PerformList* mShineMovementList = nullptr;
  PerformList* mShineCalcList = nullptr;
  std::uint16_t mStageFlags = 0;
  std::uint16_t mEntryFlags = 0;
  std::uint16_t mStartFlags = 0;
  std::int32_t mStepAccumulator = 0;
  std::int32_t mCalcSteps = 0;
  std::uint32_t mTick = 0;
  std::uint32_t mMarkTick = 0;
  std::uint8_t mState = kStateStart;
  TCardLoad* mDataLoad = nullptr;
  TKXConsole2* mConsole = nullptr;
  Guide* mGuide = nullptr;
  std::uint8_t mArea = 0;
  std::uint8_t mScenario = 0;
  TViewObjPtrListT* mEventGroup = nullptr;
  TalkCursor* mTalkCursor = nullptr;
  ZGTPtrVector mActors;  // TLiveActor pointers
  TLiveActor* mTalkPartner = nullptr;
  std::int32_t mTalkCounter = 0;
  TPauseMenu* mPauseMenu = nullptr;
  TTalk2D2* mTalkDisplay = nullptr;
  std::uint8_t mExitCode = 0;
  ZCOArchive* mSceneArchive = nullptr;
  TNameRef* mEventTable = nullptr;
  TFrameDisplay* mDisplay = nullptr;
  std::uint8_t mStartMarker = 0;
  std::uint8_t mEntryKind = 0;
  void* mLoadBuffer = nullptr;
  ZCOMemArchive* mLoadArchive = nullptr;
  ShineFader* mShineFader = nullptr;
  SunGlass* mSunglassFader = nullptr;
  std::int32_t mWipeKind = 0;
  OSStopwatchRecord mEventStopwatch{};
  // The event scripts' time limit in hundredths of a second, counted against the stopwatch.
  std::int32_t mTimeLimit = 0;
  std::uint8_t mDemoState = kDemoNone;
  std::uint8_t mPrevDemoState = kDemoNone;
  std::uint8_t mRequestedDemoState = kDemoNone;
  std::uint16_t mTalkRangeFlags = 0;
  // Bit 0 (kDemoFlagRunning): a demo that drives a map object runs (set by its camera's callback).
  std::uint16_t mDemoFlags = 0;
  DemoRecord mRing[kRingSize] = {};
  std::uint8_t mRingWrite = 0;
  std::uint8_t mRingRead = 0;
  TLiveActor* mExitActor = nullptr;
  TViewObj* mDemoCannon = nullptr;
  RSMusicArea* mMusicAreas = nullptr;
  TShineInfo* mShine = nullptr;
  std::uint8_t mSetUp = 0;
  std::uint8_t mEventKind = 0;

  // The loader thread's result; 0 until it has been joined.
  std::int32_t mLoadResult = 0;
  // The loader thread was started by `setup` and not joined yet.
  bool mLoaderRunning = false;
  bool mLoadFailed = false;
  // The director's own factory and the player-group object that the shine demo leaves out.
  TViewObj* mPlayerGroup = nullptr;
  bool mPlayerGroupLooked = false;

  // The leave and enter actions of a state change.
  void leaveState(std::uint8_t state);
  void enterState(std::uint8_t state, std::uint8_t from);

private:
  static void* loaderMain(void* director);
  void runLogicStep(std::int32_t stepIndex, std::int32_t& result, TGfxContext& context);
  void performDuringShineDemo(PerformList* shineList, PerformList* normalList, std::uint32_t passFlags,
                              TGfxContext& context);
  bool silhouetteShown() const;
  void startRecord(const DemoRecord& record);
  void finishRecord(bool endCamera);
  bool ringEmpty() const { return mRingRead == mRingWrite; }
  std::int32_t runAutoSave();

  // Scene-graph set-up steps.
  std::int32_t setupGraffitoLists(TViewObj* root);
  void setupMirrorStage();
  void setupPostList(TViewObj* root);
  void setup2DList();
  void setupDisplayList();
  void linkStageObjects();

  static TRuvDirector* sCurrent;
};

// The stage's scene data: "/data/scenecmn.bin" kept by the loader, with its length.
extern void* gCommonSceneData;
extern std::uint32_t gCommonSceneSize;
// The particle resource bank of the stage visit, and the screen-effect emitter system.
extern ZPAResourceBank* gParticleBank;
extern ZPAEmitterSystem* gScreenEmitters;

// The particle registration flags: one byte per resource id (0 to 512), 1 once registered.
inline constexpr std::uint32_t kParticleIds = 513;
void clearParticleRegistry();
bool isParticleRegistered(std::uint32_t id);
// Registers a particle resource file of the current archive folder under the id unless the id is
// registered already.
void registerParticleOnDemand(const char* file, std::uint32_t id);
void loadPlayerParticles();
// The per-effect owner slots and the particle count of an area and scenario.
struct TParticleSizing {
  std::uint32_t slotsPerEffect;
  std::uint32_t particles;
};
TParticleSizing particleSizingOf(std::uint8_t area, std::uint8_t scenario);

// Event-music helpers of the director's unit (the rest live with the music: Sound/Bgm.h).
void setEventBgmFlag(std::uint8_t flag);
void setEventBgmFlag3(std::uint8_t flag);
