// The in-stage director's state machine: the start states, play with its talks, demo cameras,
// shine sequence, misses, pause, guide and saves; how a visit ends; and the requests other
// subsystems make of the current director.
#include <cstring>

#include "MapObj/Gimmicks.h"
#include "Screen/ConsoleStr.h"
#include "Screen/PauseMenu.h"
#include "Screen/ScrnFader.h"
#include "Screen/Talk2D.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "System/AreaHelpers.h"
#include "System/CardSaveAgent.h"
#include "System/FlagStore.h"
#include "System/GameArchive.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"
#include "System/StageTables.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/console/thp/thp.h"
#include "port/region.h"

namespace {

// Pad 1's input-mode bits the director sets.
enum : std::uint16_t {
  // Set on entering the start camera, pause, guide and save states and cleared again on leaving
  // them.
  kModeStartCamera = 0x01,
  kModePlaying = 0x02,
  kModeReadable = 0x04,
  kModeTalking = 0x08,
  kModeDemo = 0x10,
  kModeTitle = 0x20,
};
// Bits 0, 1 and 3 of an object's pass mask. hide raises all three and show drops all three, so bit
// 2 is left as the object had it.
constexpr std::uint16_t kStateHiddenBits = 0x0B;
// These two are alpha first and must go through faderColour before setColor: black 0xFF000000
// becomes 0x000000FF, and grey 0xFFD2D2D2 becomes 0xD2D2D2FF.
constexpr std::uint32_t kBlackArgb = 0xFF000000u;
constexpr std::uint32_t kLightGreyArgb = 0xFFD2D2D2u;
// Stands for a scenario not chosen yet. prepareExit replaces it for some areas; where it stays,
// the visit ends with exit code 8 instead of 5 or 6.
constexpr std::uint8_t kAnyScenario = 255;

// Story flags.
constexpr std::uint32_t kFlagContinueMiss = 0x30001;
constexpr std::uint32_t kFlagMissed = 0x30002;
// Raised by finishStage for outcome 0 and used up by selectStartMarker on the next arrival in area
// 1, which then takes marker 4.
constexpr std::uint32_t kFlagHubShineExit = 0x30004;
// Raised when the shine sequence starts; the next setPlayerStartPosition reads it and clears it.
constexpr std::uint32_t kFlagShineCollected = 0x30006;
constexpr std::uint32_t kFlagFirstRide = 0x1038F;
constexpr std::uint32_t kFlagAreaCoins = 0x40002;
// Index from which prepareExit works out the scenario of several areas.
constexpr std::uint32_t kFlagScenarioCursor = 0x40003;
constexpr std::uint32_t kFlagSecondNozzle = 0x40004;
constexpr std::uint32_t kFlagStartCameraKind = 0x60003;

// The quality-of-life continue after a shine. Game thread only.
struct ContinueRecord {
  // The two pointers are compared with the running director and its shine before pending is acted
  // on, so a record left by an earlier stage or shine does nothing.
  bool pending = false;
  const TRuvDirector* director = nullptr;
  const TShineInfo* shine = nullptr;
};
ContinueRecord gContinue;

// The automatic save's step, 0 to 3.
std::int32_t gAutoSaveStep = 0;
// Kept outside runAutoSave because the scan asked for in one call is read in a later one.
CardSaveSummary gAutoSaveRecords[3];

bool europeanBuild() { return port::build_region() == port::Region::Europe; }

// The talk bits of the live-actor flags: the European build's layout, or the lower one of the others.
std::uint32_t talkableBit() { return europeanBuild() ? 0x200000u : 0x100000u; }
// The two layouts overlap: 0x40000 means readable in the European build and talked to in the
// others. Code that tests these bits must go through the three functions.
std::uint32_t readableBit() { return europeanBuild() ? 0x40000u : 0x20000u; }
std::uint32_t talkedToBit() { return europeanBuild() ? 0x80000u : 0x40000u; }

// The root fader's colour is red, green, blue, alpha from the high byte down.
std::uint32_t faderColour(std::uint32_t argb) { return argb << 8 | argb >> 24; }

TFlagStore& flags() { return *TFlagStore::instance(); }

TPlayerPad* pad1(TPlayerPad** pads) { return pads != nullptr ? pads[0] : nullptr; }

void setMode(TPlayerPad** pads, std::uint16_t bits) {
  if (TPlayerPad* pad = pad1(pads)) pad->mMode = static_cast<std::uint16_t>(pad->mMode | bits);
}

void clearMode(TPlayerPad** pads, std::uint16_t bits) {
  if (TPlayerPad* pad = pad1(pads)) pad->mMode = static_cast<std::uint16_t>(pad->mMode & ~bits);
}

// Null when the name is not found or belongs to an object of another type; show and hide both
// accept that.
TViewObj* findView(const char* name) {
  return dynamic_cast<TViewObj*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

void show(TViewObj* object) {
  if (object != nullptr) object->mPassMask = static_cast<std::uint16_t>(object->mPassMask & ~kStateHiddenBits);
}

void hide(TViewObj* object) {
  if (object != nullptr) object->mPassMask = static_cast<std::uint16_t>(object->mPassMask | kStateHiddenBits);
}

void stopPadMotors() {
  for (std::int32_t port = 0; port < 4; ++port) ZTLControllerPad::stopMotor(port);
}

// Writes the destination and nothing else. The stage starts to leave when a stage flag is raised
// or a leaving state is entered, which is the caller's part.
void setNext(std::uint8_t area, std::uint8_t scenario) {
  gApplication.mNextArea = area;
  gApplication.mNextScenario = scenario;
  gApplication.mNextAux = 0;
}

// The retry destination after a miss.
void setMissDestination() {
  // Areas 0, 60 and 21 to 52 are tried again from scenario 0; the rest send the hero to area 1
  // with the scenario left to prepareExit. A miss in area 30 gives 30 and 0, one in area 4 gives 1
  // and 255.
  const std::uint8_t area = gApplication.mCurArea;
  if ((area >= 21 && area <= 52) || area == 0 || area == 60) {
    setNext(area, 0);
  } else {
    setNext(1, kAnyScenario);
  }
}

}  // namespace

// A code below 256 is a bare area. Above that, the high byte is the area plus one and the low byte
// the scenario: 0x0903 gives area 8, scenario 3. The added one lets area 0 carry a scenario too,
// as 0x0102 does with scenario 2.
void TRuvDirector::requestStageChange(std::uint16_t code, TLiveActor* exitActor) {
  if ((mStageFlags & kStageChange) != 0) return;
  std::uint8_t area = static_cast<std::uint8_t>(code);
  std::uint8_t scenario = kAnyScenario;
  if (code >= 256) {
    area = static_cast<std::uint8_t>((code >> 8) - 1);
    scenario = static_cast<std::uint8_t>(code & 0xFF);
  }
  // Asked before anything is written, so a refused request leaves both the destination and the
  // flags as they were.
  if (standin::mpVetoAreaChange(area)) return;
  setNext(area, scenario);
  // With an exit actor, or on the way from area 1 to 5, 6 or 8, a demo comes first. updatePlay
  // later swaps these flags for kStageChange when it queues that demo.
  if (exitActor != nullptr) {
    mStageFlags |= kStageExitActor;
    mExitActor = exitActor;
  } else if (gApplication.mCurArea == 1 && (area == 5 || area == 6 || area == 8)) {
    mStageFlags |= kStageGateDemo;
  } else {
    mStageFlags |= kStageChange;
  }
  // The ended flag makes prepareExit answer with exit code 6 once the scenario is settled.
  if (area == 55) {
    mStageFlags |= kStageEnded;
    gApplication.mMovieNo = 6;
  }
}

// Returns the outcome on the first call. On a later call it changes nothing and returns the stage
// flags instead.
std::uint16_t TRuvDirector::finishStage(std::uint8_t outcome) {
  if ((mStageFlags & kStageEnded) != 0) return mStageFlags;
  mStageFlags |= kStageEnded;
  struct Row {
    std::uint8_t outcome, area, scenario;
  };
  static constexpr Row kRows[] = {{0, 1, kAnyScenario}, {2, 0, 1},  {7, 13, 6},
                                  {8, 13, 7},           {10, 59, kAnyScenario}, {11, 60, kAnyScenario}};
  // An outcome with no row in the table goes to area 15; outcome 7, which has one, goes to area
  // 13, scenario 6.
  Row row{outcome, 15, kAnyScenario};
  for (const Row& r : kRows) {
    if (r.outcome == outcome) row = r;
  }
  // Besides choosing marker 4 in area 1, this raises 0x10389, from which prepareExit picks
  // scenario 8 there unless one of its earlier tests holds.
  if (outcome == 0) {
    flags().setBit(1, 0x10389);
    flags().setBit(1, kFlagHubShineExit);
  }
  // A change already decided keeps its own destination, and a vetoed one is not written. The stage
  // still counts as ended and the movie number is still set.
  if ((mStageFlags & kStageChange) == 0 && !standin::mpVetoAreaChange(row.area)) {
    setNext(row.area, row.scenario);
    mStageFlags |= kStageChange;
  }
  gApplication.mMovieNo = outcome;
  return outcome;
}

// Only queues the camera. It starts when updatePlay enters a camera demo state, or from
// finishRecord when the record before it is done.
void TRuvDirector::requestDemoCamera(const char* name, const float* target, std::int32_t frames, float value,
                                     bool timed, DemoCallback callback, void* context, TLiveActor* actor,
                                     const std::uint16_t* id) {
  // Requests made while remote events are being applied are dropped without a trace, callback
  // included.
  if (standin::mpApplyingRemoteEvents()) return;
  // A full ring drops the request: seven wait at most.
  if ((mRingWrite + 1) % kRingSize == mRingRead) return;
  mStageFlags |= kStageDemoQueued;
  // A null id is stored as 0. Id 1 is the special one: startRecord then runs the gate demo on the
  // actor instead of the named camera.
  mRing[mRingWrite] = {name, target, frames, value, static_cast<std::uint8_t>(timed ? 1 : 0), callback, context, actor,
                       static_cast<std::uint16_t>(id != nullptr ? *id : 0)};
  mRingWrite = static_cast<std::uint8_t>((mRingWrite + 1) % kRingSize);
}

// The flag goes up even for a null shine. The sequence then runs as shine number 0 with no camera
// queued, and finishRecord's branch for an empty ring brings it to an end.
void TRuvDirector::collectShine(TShineInfo* shine) {
  mShine = shine;
  mStageFlags |= kStageShine;
  if (shine == nullptr) return;
  // Queued as not timed, so when this is the last record its end does not call endDemoCamera.
  requestDemoCamera(shine->mInside == 0 ? "/common/camera/camera_demo_shine_get_outside"
                                        : "/common/camera/camera_demo_shine_get_inside",
                    gPlayerCurrent != nullptr ? &gPlayerCurrent->mPosition.x : nullptr, -1, shine->mDemoValue, false, nullptr,
                    nullptr, nullptr, nullptr);
}

void TRuvDirector::collectBlueCoin(TCoinInfo* coin) {
  if (coin == nullptr) return;
  flags().setBlueCoin(gApplication.mCurArea, coin->mNumber);
  // updatePlay opens the save state from this flag. There is one mEventKind for all events, so if
  // a second one arrives before the save is served, a single save follows with the later kind.
  mStageFlags |= kStageSave;
  mEventKind = kEventBlueCoin;
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(18501)) startSoundAtPos(18501, &coin->mPosition, 0, nullptr, 0, kAllListeners);
}

void TRuvDirector::collectNozzleItem(TLiveActor* box) {
  if (box == nullptr) return;
  const std::uint8_t area = gApplication.mCurArea;
  // The actor kind picks slot 0 or 1 of the area. An item the area's flags already hold raises no
  // save and no event.
  if (box->mActorKind == 0x20000022 && !flags().hasAreaNozzleItem(area, 0)) {
    flags().setAreaNozzleItem(area, 0);
    mStageFlags |= kStageSave;
    mEventKind = kEventNozzle0;
  } else if (box->mActorKind == 0x2000002A && !flags().hasAreaNozzleItem(area, 1)) {
    flags().setAreaNozzleItem(area, 1);
    mStageFlags |= kStageSave;
    mEventKind = kEventNozzle1;
  }
}

void TRuvDirector::notifyTarboFirstRide(const TTarbo* creature) {
  // Counts in area 1 and once per game file, since the story flag set below blocks later calls.
  if (creature == nullptr || gApplication.mCurArea != 1 || flags().getBit(kFlagFirstRide)) return;
  flags().setBit(1, kFlagFirstRide);
  mStageFlags |= kStageSave;
  mEventKind = kEventFirstRide;
}

// The callback gets 0 when its record starts and 1 when it finishes. A gate demo gets no start
// call, though finishRecord would still make the closing one.
void TRuvDirector::startRecord(const DemoRecord& record) {
  if (gpCamera != nullptr) {
    if (record.id == 1) {
      gpCamera->startGateDemoCamera(record.actor);
    } else {
      gpCamera->startDemoCamera(record.name, record.target, record.frames, record.value, record.timed != 0);
    }
  }
  // Called even when there is no camera, so whoever waits for the start is not left hanging.
  if (record.id != 1 && record.callback != nullptr) record.callback(record.context, 0);
}

// The running record is done. The ring may have been emptied from under a demo state (a dropped
// request): then there is no record to advance past.
void TRuvDirector::finishRecord(bool endCamera) {
  // Without a record there is no callback to make; the flag and the demo state are put back just
  // as after a last record.
  if (ringEmpty()) {
    mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageDemoQueued);
    mRequestedDemoState = mDemoState == kDemoCameraInTalk ? kDemoTalking : kDemoNone;
    if (endCamera && gpCamera != nullptr) gpCamera->endDemoCamera();
    return;
  }
  // A copy, because the slot is free once mRingRead moves on and the callback may queue a new
  // camera into it.
  const DemoRecord finished = mRing[mRingRead];
  mRingRead = static_cast<std::uint8_t>((mRingRead + 1) % kRingSize);
  if (ringEmpty()) {
    // Cleared before the callback runs. If the callback queues another camera, the flag it raises
    // survives and updatePlay starts that camera on a later update.
    mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageDemoQueued);
    // A camera that cut into a talk hands back to the talk; any other returns to free play.
    mRequestedDemoState = mDemoState == kDemoCameraInTalk ? kDemoTalking : kDemoNone;
    if (endCamera && gpCamera != nullptr) gpCamera->endDemoCamera();
    if (finished.callback != nullptr) finished.callback(finished.context, 1);
    return;
  }
  // With more records waiting the camera is ended whatever endCamera says, since the next record
  // starts at once. The demo state does not change, so mMarkTick still holds the tick at which the
  // run of cameras began.
  if (gpCamera != nullptr) gpCamera->endDemoCamera();
  if (finished.callback != nullptr) finished.callback(finished.context, 1);
  startRecord(mRing[mRingRead]);
}

// Moves the save on by at most one step per call and must be called again while it returns 0. It
// returns 1 when the save is done and -1 when it was given up, with the step back at 0 for the
// next one.
std::int32_t TRuvDirector::runAutoSave() {
  TCardSaveAgent* agent = gApplication.cardAgent();
  if (agent == nullptr) return -1;
  // Releases the card and rewinds the step, so the next attempt starts with a fresh scan.
  auto fail = [&] {
    agent->unmount();
    gAutoSaveStep = 0;
    return -1;
  };
  switch (gAutoSaveStep) {
    case 0:
      agent->requestScan(gAutoSaveRecords);
      gAutoSaveStep = 1;
      return 0;
    case 1: {
      const std::int32_t result = agent->pollResult();
      if (result == TCardSaveAgent::kBusy) return 0;
      const std::uint32_t index = gApplication.mSaveFileIndex;
      // The index is checked before it is used, as there are three records: 0 to 2 pass, 3 fails.
      if (result != 0 || index >= 3) return fail();
      // A damaged save, or one stamped by another game, is left to the save screen.
      const CardSaveSummary& record = gAutoSaveRecords[index];
      // A record whose saveCount is 0 skips the stamp test, so a first save into it can go ahead.
      if (record.state == 1 || (record.saveCount != 0 && record.saveTime != flags().mSaveTime)) return fail();
      ZSPMemoryOutputStream writer;
      // The writer must be opened and filled before the write is requested, because the request
      // carries only the file index.
      agent->openDataWriter(writer);
      flags().writeGameData(writer);
      agent->requestWriteSave(static_cast<std::int32_t>(index));
      gAutoSaveStep = 2;
      return 0;
    }
    case 2: {
      const std::int32_t result = agent->pollResult();
      if (result == TCardSaveAgent::kBusy) return 0;
      // The store's stamp is taken back because case 0 and 1 will compare it with the card's again
      // on the next save.
      if (result != 0) {
        flags().undoSaveStamp();
        return fail();
      }
      // Taken once the game data is on the card. This backup is what restoreBackup returns to when
      // the player goes on after a game over.
      flags().saveBackup();
      ZSPMemoryOutputStream writer;
      agent->openOptionWriter(writer);
      flags().writeOptionData(writer);
      agent->requestWriteHeader();
      gAutoSaveStep = 3;
      return 0;
    }
    // The game data was written in the step before; here the header has only to stop being busy
    // for the save to end with 1.
    default: {
      if (agent->pollResult() == TCardSaveAgent::kBusy) return 0;
      agent->unmount();
      gAutoSaveStep = 0;
      return 1;
    }
  }
}

// Settles the scenario, exit code, wipe and fader colour for the destination in mNextArea. It must
// run after the destination is set and before the leaving state is entered, whose wipe uses
// mWipeKind.
void TRuvDirector::prepareExit() {
  TApplication& app = gApplication;
  mExitCode = 5;
  mWipeKind = 15;
  app.mFader->setColor(faderColour(kBlackArgb));
  // Coins carry over between areas of one group and are dropped on the way to another.
  if (getAreaGroup(app.mNextArea) != getAreaGroup(app.mCurArea)) flags().setValue(kFlagAreaCoins, 0);

  if (app.mNextScenario == kAnyScenario) {
    const std::int32_t v = flags().getValue(kFlagScenarioCursor);
    // A cursor outside the table gives 0. For area 7 below, cursor 3 gives scenario 2, cursor 7
    // gives 4 and cursor 9 gives 0.
    auto byCursor = [v](std::initializer_list<std::uint8_t> table) -> std::uint8_t {
      return v >= 0 && static_cast<std::size_t>(v) < table.size() ? table.begin()[v] : 0;
    };
    switch (app.mNextArea) {
      case 0:
        app.mNextScenario = 0;
        flags().setValue(kFlagScenarioCursor, 0);
        break;
      case 1: {
        // The tests run in order of rank and the first that holds wins. With 0x10389 raised and
        // one of the seven shines missing, the result is 8 even if the older story flags are up
        // too.
        mWipeKind = 2;
        std::uint8_t scenario;
        bool allGates = true;
        for (std::int32_t shine : {6, 16, 26, 36, 46, 56, 66}) allGates = allGates && flags().hasShine(shine);
        if (flags().getBit(0x103AE)) {
          scenario = 2;
        } else if (allGates) {
          scenario = 9;
        } else if (flags().getBit(0x10389)) {
          scenario = 8;
        } else if (flags().getBit(0x10386) && flags().getBit(0x10387)) {
          // Ten shines are the border: 12 give scenario 7, 9 give 6.
          scenario = flags().getValue(TFlagStore::kShineCount) >= 10 ? 7 : 6;
        } else if (flags().getBit(0x10385)) {
          scenario = 5;
        } else {
          scenario = flags().getBit(0x10384) ? 1 : 0;
        }
        app.mNextScenario = scenario;
        flags().setValue(kFlagScenarioCursor, 0);
        break;
      }
      case 2: case 3: case 4: case 5: case 6: case 8:
        // The scenario stays at 255 for these areas, so exit code 8 gets past the test after the
        // switch.
        mWipeKind = 8;
        mExitCode = 8;
        break;
      case 9:
        app.mFader->setColor(faderColour(kLightGreyArgb));
        mExitCode = 8;
        break;
      case 7:
        mWipeKind = 2;
        app.mNextScenario = byCursor({0, 0, 1, 2, 2, 0, 3, 4});
        break;
      case 13:
        mWipeKind = 2;
        app.mNextScenario = byCursor({0, 0, 1, 0, 2, 3, 4, 5});
        break;
      case 14:
        mWipeKind = 2;
        app.mNextScenario = v == 4 ? 1 : 0;
        break;
      case 52:
        mWipeKind = 8;
        app.mNextScenario = 0;
        flags().setValue(kFlagScenarioCursor, 0);
        break;
      case 58:
        mWipeKind = 2;
        app.mNextScenario = v == 0 ? 1 : 0;
        break;
      default:
        mWipeKind = 2;
        app.mNextScenario = 0;
        break;
    }
  }
  // Reached both by scenarios chosen above and by those the request brought along, so a request
  // for area 4 with scenario 2 leaves with code 5, not 8.
  if (app.mNextScenario != kAnyScenario) {
    mExitCode = 5;
    // An ended stage overrides the wipe and colour chosen so far. Callers that go on to another
    // stage after a miss or from the menu clear kStageEnded first, or they would get code 6.
    if ((mStageFlags & kStageEnded) != 0) {
      mWipeKind = 15;
      app.mFader->setColor(faderColour(kBlackArgb));
      mExitCode = 6;
    }
  }
  if (gPlayerCurrent != nullptr && (gPlayerCurrent->mFlags & TRuvio::kFlagBackpack) != 0) {
    const std::uint8_t nozzle = gPlayerCurrent->mWaterGun.mSecondNozzle;
    // Nozzle 3 is remembered as 4. setPlayerStartPosition passes the stored number to changeNozzle
    // on arrival in areas that do not keep the present nozzle.
    flags().setValue(kFlagSecondNozzle, nozzle == 3 ? 4 : nozzle);
  }
}

// Works out the arrival from the area left and the story flags: the marker and entry kind for
// setPlayerStartPosition, and the wipe that leaveState requests when kStateStart ends. The flags
// it acts on are cleared, so they count for one arrival.
void TRuvDirector::selectStartMarker() {
  TApplication& app = gApplication;
  mStartMarker = 0;
  mEntryKind = 0;
  mWipeKind = 1;
  switch (app.mCurArea) {
    case 0:
      if (flags().getBit(kFlagContinueMiss)) flags().setBit(0, kFlagContinueMiss);
      break;
    case 1: {
      // Tested before the shine exit, so going on after a game over uses marker 0 and leaves
      // kFlagHubShineExit as it is.
      if (flags().getBit(kFlagContinueMiss)) {
        flags().setBit(0, kFlagContinueMiss);
        break;
      }
      if (flags().getBit(kFlagHubShineExit)) {
        flags().setBit(0, kFlagHubShineExit);
        mStartMarker = 4;
        break;
      }
      const std::uint8_t group = getAreaGroup(app.mPrevArea);
      // Each of these groups has its own marker one below its number: coming from group 5 gives
      // marker 4, from group 8 marker 7. Group 9 follows with marker 8, entry kind 0.
      if (group >= 2 && group <= 8) {
        mStartMarker = static_cast<std::uint8_t>(group - 1);
        mEntryKind = 2;
        if (group <= 7) {
          mWipeKind = 7;
        } else {
          mWipeKind = 14;
          app.mFader->setColor(faderColour(kBlackArgb));
        }
      } else if (group == 9) {
        mStartMarker = 8;
        mEntryKind = 0;
        mWipeKind = 7;
      }
      break;
    }
    // Entry kind 1 leads to enterStage, and the wipe is light grey as prepareExit also sets it on
    // the way to area 9.
    case 2: case 3: case 4: case 5: case 6: case 8: case 9:
      mWipeKind = 14;
      app.mFader->setColor(faderColour(kLightGreyArgb));
      mEntryKind = 1;
      break;
    case 15:
      mWipeKind = 14;
      app.mFader->setColor(faderColour(kBlackArgb));
      break;
    default:
      break;
  }
}

void TRuvDirector::setPlayerStartPosition() {
  TApplication& app = gApplication;
  // Read and cleared before the test for a player, so the flag never outlasts this arrival.
  const bool hadShine = flags().getBit(kFlagShineCollected);
  flags().setBit(0, kFlagShineCollected);
  TRuvio* player = gPlayerCurrent;
  if (player == nullptr) return;

  // A marker past the points the stage places (the hub's marker 8 among them, which no stage of
  // eight points has) places the player with no point rather than past the table.
  const float* point = nullptr;
  float angle = 0.0f;
  std::uint32_t marker = mStartMarker;
  auto* markers = dynamic_cast<RuvioPositionObj*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameStartMarkers), kNameStartMarkers));
  const std::uint32_t count = markers != nullptr ? static_cast<std::uint32_t>(markers->entries()) : 0;
  // With eight points, marker 8 is already outside and falls back to 0.
  if (count == 0 || marker >= count) marker = 0;
  // Marker 0 leaves point null for the two enterStage calls. The default entry below does use the
  // first placed position when there is one.
  if (marker > 0) {
    point = markers->mPosition[marker];
    angle = markers->mRotation[marker][1];
  }
  switch (mEntryKind) {
    case 4:
      player->startCartRide();
      break;
    case 1:
      player->enterStage(point, angle);
      break;
    case 2: {
      const std::uint8_t group = getAreaGroup(app.mPrevArea);
      // Groups 5 to 7 give effect 1, group 8 gives 2 and groups 2 to 4 give 0.
      const std::uint8_t effect = group >= 5 && group <= 7 ? 1 : group == 8 ? 2 : 0;
      player->enterStageWithEffect(point, angle, hadShine, effect);
      break;
    }
    default:
      player->setStartPosition(count > 0 ? markers->mPosition[marker] : nullptr, 0.0f);
      break;
  }
  const std::uint8_t area = app.mCurArea;
  if ((player->mFlags & TRuvio::kFlagBackpack) != 0) {
    if (area == 60) player->mWaterGun.changeNozzle(1, true);
    const bool keeps = (area >= 1 && area <= 6) || area == 8 || area == 9 || area == 16 || area == 44 || area == 52 ||
                       area == 57;
    // The remembered second nozzle goes in first and nozzle 0 is asked for last. Swapping the two
    // calls would leave the second nozzle as the last one chosen.
    if (!keeps) {
      player->mWaterGun.changeNozzle(flags().getValue(kFlagSecondNozzle), true);
      player->mWaterGun.changeNozzle(0, true);
    }
  }
  // 255 means the area has no such shine. Until its shine is held the hero goes without the
  // backpack, and this comes after the nozzle changes because they depend on the same flag.
  const std::uint8_t shine = getExAreaShineId(area);
  if (shine != 255 && !flags().hasShine(shine)) player->mFlags &= ~TRuvio::kFlagBackpack;
}

// Gives other code the readable bit of this build's layout, which differs by region.
std::uint32_t TRuvDirector::readableLiveBit() { return readableBit(); }

// The readable bit is what makes updateTalkTarget consider the actor, so pushing alone would not
// be enough. False means there was no director or no actor, and nothing changed.
bool TRuvDirector::pushReadableActor(TLiveActor* actor) {
  TRuvDirector* director = current();
  if (director == nullptr || actor == nullptr) return false;
  actor->mLiveFlag |= readableBit();
  director->pushActor(actor);
  return true;
}

// Chooses afresh whom the cursor points at. Actors that can talk come first; failing those, the
// nearest readable one in range is taken, and a button press on it asks for a talk.
void TRuvDirector::updateTalkTarget() {
  // Cleared first, so that each early return below leaves the cursor off.
  if (mTalkCursor != nullptr) mTalkCursor->setTarget(nullptr);
  if (mDemoState != kDemoNone) return;
  clearMode(mPads, kModeReadable);
  TRuvio* player = gPlayerCurrent;
  if (player == nullptr || player->mHeldObj != nullptr) return;
  // No talk is offered while these camera kinds are active or an animation is queued, as the view
  // is not the player's then.
  if (gpCamera != nullptr && (gpCamera->mKind == 7 || gpCamera->mKind == CPolarSubCamera::kKindAnimation ||
                              gpCamera->isCameraAnimationQueued())) {
    return;
  }
  TLiveActor* talkable = nullptr;
  for (void* entry : mActors) {
    auto* actor = static_cast<TLiveActor*>(entry);
    // The loop runs on after a match, so when several actors qualify the last in the list is
    // taken.
    if ((actor->mLiveFlag & talkableBit()) != 0 && actor->canTalk() && player->canStartTalk(actor)) talkable = actor;
  }
  // A talkable actor gets the cursor but not kModeReadable or mTalkPartner, and it hides readable
  // actors even when they are nearer.
  if (talkable != nullptr) {
    if (mTalkCursor != nullptr) mTalkCursor->setTarget(talkable);
    return;
  }
  // Readable actors are offered only while the hero stands waiting; the talkable ones above have
  // no such limit here.
  if (player->mStatus != TRuvio::kStatusWait) return;
  TLiveActor* nearest = nullptr;
  // A squared distance, so the reach is about 2236 units. An actor 2000 away along x and 1000
  // along z comes to exactly 5000000 and is just out of reach.
  float best = 5000000.0f;
  for (void* entry : mActors) {
    auto* actor = static_cast<TLiveActor*>(entry);
    if ((actor->mLiveFlag & readableBit()) == 0 || (actor->mLiveFlag & talkableBit()) != 0) continue;
    const float dx = actor->mPosition.x - player->mPosition.x;
    const float dy = actor->mPosition.y - player->mPosition.y;
    const float dz = actor->mPosition.z - player->mPosition.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      nearest = actor;
    }
  }
  if (nearest == nullptr) return;
  mTalkPartner = nearest;
  if (mTalkCursor != nullptr) mTalkCursor->setTarget(nearest);
  setMode(mPads, kModeReadable);
  mTalkRangeFlags |= 1;
  TPlayerPad* pad = pad1(mPads);
  // Bit 1 is copied from bit 0 at the end of updatePlay, so a press on the very first update with
  // a target does not start a talk.
  if ((mTalkRangeFlags & 2) != 0 && pad != nullptr && (pad->mActionsStarted & 0x800) != 0) {
    // Just a request; updatePlay makes the switch and prepares the partner.
    mRequestedDemoState = kDemoTalkStart;
  }
}

// Runs the demo state inside kStatePlay. The switch serves the present demo state and may request
// another, the block after it carries out that change, and the return value is the director state
// to go to next.
std::uint8_t TRuvDirector::updatePlay() {
  TApplication& app = gApplication;
  std::uint8_t next = mState;
  TRuvio* player = gPlayerCurrent;
  TPlayerPad* pad = pad1(mPads);
  RSound* sound = RSound::instance();

  // Waits until the shine's camera has finished and its save has been served, as their flags must
  // be down before play goes on.
  if (gContinue.pending && gContinue.director == this && gContinue.shine == mShine && mDemoState == kDemoNone &&
      (mStageFlags & (kStageShine | kStageDemoQueued | kStageSave)) == 0) {
    gContinue.pending = false;
    mStageFlags = static_cast<std::uint16_t>(mStageFlags &
                                             ~(kStageShineRunning | kStageSave | kStageDemoQueued | kStageShine));
    // The hero is still held in the shine's status when the demo ends, and no stage change follows
    // to replace him.
    if (player != nullptr && player->mStatus == TRuvio::kStatusShine) player->changeStatus(TRuvio::kStatusWait, 0, true);
    // The shine's own tune took the place of the stage music, so it is started again.
    RSMainProc::startStageBGM();
    OSPrintReport("[port] QoL: continuing in stage %d after the Shine\n", app.mCurArea);
  }

  switch (mDemoState) {
    case kDemoCamera:
    case kDemoCameraInTalk: {
      if (standin::skipCutscenes() && pad != nullptr && (pad->mActionsStarted & 0x01) != 0 && gpCamera != nullptr) {
        gpCamera->skipAnimation();
      }
      // An early end asked for from outside: the record finishes now and the camera ends with it,
      // even if the record is not timed.
      if ((mStageFlags & kStageDemoEnd) != 0) {
        mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageDemoEnd);
        finishRecord(true);
        break;
      }
      const bool animating = gpCamera != nullptr && gpCamera->getAnimationFramesLeft() > 0;
      // Music in slot 2 can hold the demo after its animation, but for no longer than 720 ticks
      // from the start.
      const bool musicHolds = RSBgm::getSlotHandle(2) != nullptr && mTick - mMarkTick < 720;
      // Only a timed record ends its camera here. An untimed last one keeps its view, as the shine
      // camera does while the stage prepares to leave.
      if (!animating && !musicHolds) finishRecord(!ringEmpty() && mRing[mRingRead].timed != 0);
      break;
    }
    case kDemoTalking:
      // A camera asked for during a talk runs as kDemoCameraInTalk, which lets finishRecord return
      // to the talk.
      if ((mStageFlags & kStageDemoQueued) != 0) {
        mRequestedDemoState = kDemoCameraInTalk;
      } else if (mTalkDisplay == nullptr || mTalkDisplay->mState == 0) {
        mRequestedDemoState = kDemoNone;
      }
      break;
    case kDemoNone:
      // Death, guide and pause are looked at only while none of the lower thirteen stage flags is
      // up.
      if ((mStageFlags & 0x1FFF) == 0) {
        if (player != nullptr && (player->mFlags & TRuvio::kFlagDead) != 0) {
          // Raises the flag and no more; the next update finds it in the branches below and enters
          // the miss state.
          mStageFlags |= kStageMissed;
        } else if (app.mCurArea != 15 && pad != nullptr) {
          if ((pad->mButtons.pressed & TPlayerPad::kZ) != 0) {
            next = kStateGuide;
          } else if ((pad->mActionsStarted & 0x01) != 0) {
            // In the air a pause is refused with a sound, unless the hero's flags allow it.
            if (player != nullptr && (player->mStatus & TRuvio::kStatusAirborne) != 0 &&
                (player->mFlags & TRuvio::kFlagPauseAirborne) == 0) {
              startSoundNoPosGated(18493);
            } else {
              next = kStatePause;
            }
          }
        }
      } else if ((mStageFlags & kStageMissed) != 0) {
        // One request is served per update, in this order: miss, shine, queued camera, save, gate
        // demo, exit actor, stage change. That is why a save or a demo can be raised together with
        // a change and still finish before it.
        mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageMissed);
        flags().setValue(kFlagAreaCoins, 0);
        next = kStateMiss;
      } else if ((mStageFlags & kStageShine) != 0) {
        mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~(kStageShine | kStageMissed));
        mRequestedDemoState = kDemoCamera;
        if (mConsole != nullptr) {
          if (mConsole->mTextDisplay != nullptr) mConsole->mTextDisplay->launchClearDemo();
          mConsole->mClearDemo = 1;
        }
        RSBgm::startBGM(0x8001000A);
        flags().setBit(1, kFlagShineCollected);
        const std::int32_t number = mShine != nullptr ? mShine->mNumber : 0;
        flags().setShine(number);
        standin::mpOnShineCollected(number);
        standin::mpReportShine(number);
        // Noted whether or not play will go on, so that a record from an earlier shine is
        // replaced.
        gContinue.director = this;
        gContinue.shine = mShine;
        gContinue.pending = false;
        if (standin::continueAfterShine() && mShine != nullptr && player != nullptr &&
            player->mStatus == TRuvio::kStatusShine) {
          const std::uint8_t area = app.mCurArea;
          // Areas 0, 1, 60 and 21 to 52 leave as usual after a shine. In area 4 pending becomes
          // true, in area 30 it stays false.
          gContinue.pending = !(area == 0 || area == 1 || area == 60 || (area >= 21 && area <= 52));
        }
        mEventKind = kEventShine;
        if (gContinue.pending) {
          // No kStageChange here, so after the demo and the save nothing makes the stage leave.
          mStageFlags |= kStageShineRunning | kStageSave;
        } else {
          if (mShineFader != nullptr) {
            // The counts are in frames and scale with the rate: 60 and 320 at 60 frames a second,
            // 30 and 160 at 30.
            const float d = mShineFader->mFrameRate;
            mShineFader->startDelayedFadeOut(static_cast<std::int32_t>(d),
                                             static_cast<std::int32_t>(5.3333335f * d));
          }
          mStageFlags |= kStageShineRunning | kStageSave | kStageChange;
          setNext(1, kAnyScenario);
        }
      } else if ((mStageFlags & kStageDemoQueued) != 0) {
        mRequestedDemoState = kDemoCamera;
      } else if ((mStageFlags & kStageSave) != 0) {
        // Only a shine may be saved in the background. Other events go to the save screen even
        // with the option on.
        if (mEventKind == kEventShine && standin::autoSave()) {
          // While this returns 0 the save flag stays up, so the next update comes back here for
          // the next step.
          const std::int32_t saved = runAutoSave();
          if (saved == 1) {
            mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageSave);
            standin::showQolMessage("Game saved");
          } else if (saved == -1) {
            // The background save gave up, so the player gets the save screen for the same event.
            mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageSave);
            next = kStateSave;
          }
        } else {
          mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageSave);
          next = kStateSave;
        }
      } else if ((mStageFlags & kStageGateDemo) != 0) {
        // The change is raised along with the demo but ranks below a queued camera, so the stage
        // leaves once the demo is over.
        mStageFlags = static_cast<std::uint16_t>((mStageFlags & 0xFD94) | kStageChange);
        mRequestedDemoState = kDemoCamera;
        const char* camera = nullptr;
        switch (app.mNextArea) {
          case 8: camera = "camera_monte_gate_in"; break;
          case 6: camera = "camera_zezoze_gate_in"; break;
          case 5: camera = "hodai_bzt_redaz1"; break;
          default: break;
        }
        if (camera != nullptr) {
          requestDemoCamera(camera, nullptr, -1, 0.0f, false, nullptr, nullptr, nullptr, nullptr);
        }
        // The way to the cannon's area: its demo shoots the hero across.
        if (app.mNextArea == 5) {
          if (auto* cannon = dynamic_cast<DemoCannon*>(mDemoCannon)) cannon->start();
        }
      } else if ((mStageFlags & kStageExitActor) != 0) {
        mStageFlags = static_cast<std::uint16_t>((mStageFlags & 0xFD90) | kStageChange);
        mRequestedDemoState = kDemoCamera;
        // The id that makes startRecord call startGateDemoCamera with the exit actor; this is why
        // the name can be null.
        static constexpr std::uint16_t kGateDemo = 1;
        requestDemoCamera(nullptr, nullptr, -1, 0.0f, false, nullptr, nullptr, mExitActor, &kGateDemo);
      } else if ((mStageFlags & kStageChange) != 0) {
        prepareExit();
        next = kStateLeaving;
      }
      break;
    default:
      break;
  }

  // Keeps the flag in step with the ring, so that it cannot start a camera demo with no record
  // behind it.
  if (ringEmpty()) mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageDemoQueued);
  mPrevDemoState = mDemoState;
  // One change of demo state per update: first what the old state held is undone, then the new one
  // is set up.
  if (mRequestedDemoState != mDemoState) {
    const std::uint8_t from = mDemoState;
    const std::uint8_t to = mRequestedDemoState;
    if (from == kDemoCameraInTalk || from == kDemoCamera) {
      if (sound != nullptr) {
        if (from == kDemoCameraInTalk) sound->startTalkDucking(false);
        if (from == kDemoCamera) sound->mShineDemo = 0;
      }
      clearMode(mPads, kModeDemo);
      OSStopwatchBegin(&mEventStopwatch);
    } else if (from == kDemoTalking && to == kDemoNone) {
      // Let go only when the talk really ends. A camera that cuts in keeps the partner for the
      // rest of the talk.
      mTalkPartner = nullptr;
      mTalkCounter = 0;
      clearMode(mPads, kModeTalking);
      OSStopwatchBegin(&mEventStopwatch);
    }
    if (to == kDemoTalkStart) {
      if (mTalkPartner != nullptr) {
        mTalkPartner->mLiveFlag |= talkedToBit();
        mTalkPartner->mPassMask = static_cast<std::uint16_t>(mTalkPartner->mPassMask & ~0x03);
      }
      setMode(mPads, kModeTalking);
      OSStopwatchEnd(&mEventStopwatch);
    } else if (to == kDemoTalking && from == kDemoTalkStart) {
      // Not reached on the way back from kDemoCameraInTalk, so the talk goes on instead of
      // starting over.
      if (mTalkDisplay != nullptr) mTalkDisplay->startTalk(mTalkPartner);
    } else if (to == kDemoCamera || to == kDemoCameraInTalk) {
      if (sound != nullptr) {
        if (to == kDemoCamera) sound->mShineDemo = 1;
        if (to == kDemoCameraInTalk) {
          const std::uint8_t area = app.mCurArea;
          sound->setChannelVolumes(area == 1 || area == 4 || area == 9 ? 4 : 0, 1.0f);
        }
      }
      setMode(mPads, kModeDemo);
      // The ring can be empty here, as after a null shine; the state is entered all the same and
      // finishRecord closes it.
      if (!ringEmpty()) startRecord(mRing[mRingRead]);
      OSStopwatchEnd(&mEventStopwatch);
      // The 720 ticks that music may hold the demo are counted from here.
      mMarkTick = mTick;
    }
    mDemoState = to;
  }
  mTalkRangeFlags = static_cast<std::uint16_t>((mTalkRangeFlags & 1) << 1 | (mTalkRangeFlags & 1));
  return next;
}

// Runs one update of the director and returns kContinue until the stage is to end, then the exit
// code. The switch only picks the next state; leaveState and enterState do the work of changing,
// at the end.
std::int32_t TRuvDirector::updateState() {
  TApplication& app = gApplication;
  ScrnFader* fader = app.mFader;
  ConsoleStr* text = mConsole != nullptr ? mConsole->mTextDisplay : nullptr;
  TRuvio* player = gPlayerCurrent;
  TPlayerPad* pad = pad1(mPads);
  std::int32_t result = kContinue;
  std::uint8_t next = mState;

  switch (mState) {
    case kStateStart: {
      const std::uint8_t area = app.mCurArea;
      if (area == 2 || area == 3 || area == 4 || area == 5 || area == 6 || area == 8 || area == 9 || area == 52) {
        mStartFlags |= kStartTellText | kStartShowTitle;
        next = kStateStartCamera;
      } else if (area == 1) {
        if ((mEntryFlags & kEntryHubCamera) != 0) {
          mStartFlags |= kStartTellText | kStartShowTitle;
          next = kStateStartCamera;
        } else {
          next = kStateHubEntry;
        }
      } else if (area == 15) {
        // Marking the hero as placed beforehand makes placePlayer do nothing in area 15: no stage
        // music and no start position.
        mStartFlags |= kStartPlaced;
        next = kStatePlay;
      } else if (ZCOFileLoader::getResourceByPath("/scene/map/camera/startcamera.bck") != nullptr) {
        mStartFlags |= kStartTellText | kStartTitleFlag;
        next = kStateStartCamera;
      } else {
        next = kStatePlay;
      }
      break;
    }
    case kStateStartCamera:
      // Two phases share this state. The camera runs until it is nearly over or skipped, then the
      // title starts, and the state is left once the title covers the screen.
      if ((mEntryFlags & kEntryTitleShown) != 0) {
        if (text == nullptr || text->mIntroPhase == ConsoleStr::kIntroCovered) {
          mEntryFlags = static_cast<std::uint16_t>(mEntryFlags & ~kEntryTitleShown);
          next = kStateEntry;
        }
      } else {
        const std::int32_t left = gpCamera != nullptr ? gpCamera->getAnimationFramesLeft() : 0;
        bool skip = pad != nullptr && (pad->mActionsStarted & 0x61) != 0;
        // In area 1 scenarios 1 and 9 must be watched to the end unless the option to skip scenes
        // is on.
        if (app.mCurArea == 1 && (app.mCurScenario == 1 || app.mCurScenario == 9) && !standin::skipCutscenes()) {
          skip = false;
        }
        // The title starts half a second of 120ths early at 60 frames a second, that is with 60
        // frames left; at 30 it starts with 120 left. Without a camera left is 0 and it starts at
        // once.
        if (30.0f / getGameFrameRate() >= static_cast<float>(left) / 120.0f || skip) {
          mEntryFlags |= kEntryTitleShown;
          if (text != nullptr) text->startTitle(mStartFlags & kStartTitleFlag);
          mStartFlags = static_cast<std::uint16_t>(mStartFlags & ~kStartTitleFlag);
        }
      }
      break;
    case kStateHubEntry: {
      const bool busy = (mSunglassFader != nullptr && mSunglassFader->mFadeRunning != 0) ||
                        (player != nullptr && (player->mStatus & TRuvio::kStatusBusy) != 0);
      if (!busy) next = kStatePlay;
      break;
    }
    case kStateEntry:
      if (text == nullptr || text->mIntroPhase == ConsoleStr::kIntroDone) {
        // Area 1 goes on through kStateHubEntry, which does its own waiting for the hero and the
        // fade.
        if (app.mCurArea == 1) {
          next = kStateHubEntry;
        } else if (player == nullptr || (player->mStatus & TRuvio::kStatusBusy) == 0) {
          next = kStatePlay;
        }
      }
      break;
    case kStatePlay:
      next = updatePlay();
      break;
    case kStatePause: {
      // Without a menu the pause ends by itself, so the game cannot get stuck here.
      const std::int32_t choice = mPauseMenu != nullptr ? mPauseMenu->getResult() : TPauseMenu::kBack;
      if (choice == TPauseMenu::kLeaveArea) {
        setNext(1, kAnyScenario);
        mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageEnded);
        prepareExit();
        mWipeKind = 2;
        next = kStateLeaving;
      } else if (choice == TPauseMenu::kQuit) {
        // Quitting does not call prepareExit, so the destination is left alone and code 4 is
        // returned once the screen is closed.
        mWipeKind = 4;
        mExitCode = 4;
        next = kStateQuitting;
      } else if (choice == TPauseMenu::kBack) {
        next = kStatePlay;
      }
      break;
    }
    case kStateMiss: {
      const bool covered = fader->mState == ScrnFader::kClosed;
      // The miss tune may hold the black screen, for at most 1200 ticks from entering the state.
      const bool musicHolds = RSBgm::getSlotHandle(2) != nullptr && mTick - mMarkTick < 1200;
      if (!covered || musicHolds) break;
      // enterState has already taken the life. A miss with 1 left gives 0 and another try; a miss
      // with 0 left gives -1 and the game over.
      if (flags().getValue(TFlagStore::kLives) < 0) {
        fader->requestWipe(14, 0.3f, 0.0f);
        fader->setColor(faderColour(kBlackArgb));
        mEventKind = kEventGameOver;
        if (mConsole != nullptr) {
          mConsole->prepareGameOver();
          mConsole->startGameOver();
        }
        next = kStateSave;
      } else {
        flags().setBit(1, kFlagMissed);
        // Must come before prepareExit, which reads the destination.
        setMissDestination();
        mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageEnded);
        prepareExit();
        // Set after prepareExit, because on the way to area 1 it would have chosen wipe 2.
        mWipeKind = 15;
        fader->setColor(faderColour(kBlackArgb));
        next = kStateQuitting;
      }
      break;
    }
    case kStateLeaving:
    case kStateQuitting: {
      RSound* sound = RSound::instance();
      // The result waits for both the closed wipe and the loaded sound wave; until then the state
      // repeats.
      if (fader->mState == ScrnFader::kClosed && (sound == nullptr || sound->isSceneWaveLoaded(0x100))) {
        result = mExitCode;
      }
      break;
    }
    case kStateGuide:
      if ((mGuide == nullptr || mGuide->mFinished != 0) && fader->mState == ScrnFader::kOpen) next = kStatePlay;
      break;
    case kStateSave: {
      // With no menu there is nobody to ask, so play simply goes on.
      const std::int32_t choice = mPauseMenu != nullptr ? mPauseMenu->cardSave().getResult() : TCardSave::kGoOn;
      if (choice == TCardSave::kSaved) {
        if (mEventKind == kEventGameOver) {
          // After a game over the screen is closed at once and the result returned directly,
          // without passing through kStateQuitting.
          fader->setFadeState(ScrnFader::kClosed);
          result = 4;
        } else {
          mWipeKind = 4;
          mExitCode = 4;
          next = kStateQuitting;
        }
      } else if (choice == TCardSave::kGoOn) {
        if (mEventKind != kEventGameOver) {
          next = kStatePlay;
        } else {
          // The backup comes back first: the flag set next must not be overwritten by it, and the
          // shine count read below must be the restored one.
          flags().restoreBackup();
          flags().setBit(1, kFlagContinueMiss);
          // With at least one shine the game goes on in area 1, otherwise from the start in area
          // 0, scenario 0.
          const bool shines = flags().getValue(TFlagStore::kShineCount) != 0;
          setNext(shines ? 1 : 0, shines ? kAnyScenario : 0);
          mStageFlags = static_cast<std::uint16_t>(mStageFlags & ~kStageEnded);
          prepareExit();
          fader->setFadeState(ScrnFader::kClosed);
          result = 5;
        }
      }
      break;
    }
    default:
      break;
  }

  const std::int32_t port = pad != nullptr && pad->mPort >= 0 ? pad->mPort : 0;
  TCardSaveAgent* agent = app.cardAgent();
  // A reset waits while the card is busy, so a write is not cut short. kStartReset lets it through
  // once, or kStateQuitting would be set up again on later updates.
  if ((app.resetRequests() & (1u << port)) != 0 && (agent == nullptr || agent->pollResult() != TCardSaveAgent::kBusy) &&
      (mStageFlags & kStageLastStep) != 0 && (mStartFlags & kStartReset) == 0) {
    mStartFlags |= kStartReset;
    mWipeKind = 4;
    mExitCode = 4;
    next = kStateQuitting;
  }

  if (next != mState) {
    OSPrintReport("[port] TRuvDirector state %d -> %d (tick %d)\n", mState, next, static_cast<int>(mTick));
    const std::uint8_t from = mState;
    // Leaving comes before entering. Quitting from the pause in area 1 relies on it: leaveState
    // plays the movie again and enterState then stops it.
    leaveState(from);
    enterState(next, from);
    mState = next;
  }
  return result;
}

namespace {

// The looping picture of the hub.
void playPlazaMovie() { THPMoviePlay(); }
void pausePlazaMovie() { THPMoviePause(); }

// Special cameras exist only for area 1 with kEntryHubCamera up. In scenario 8 the stored kind
// decides: kind 0 with 25 shines gives "mareopen_startcamera", with 12 the plain one. In other
// scenarios 0x50001 is tested before 0x50002.
const char* startCameraName(std::uint8_t area, std::uint8_t scenario, std::uint16_t entryFlags) {
  if (area != 1 || (entryFlags & TRuvDirector::kEntryHubCamera) == 0) return "startcamera";
  TFlagStore& f = *TFlagStore::instance();
  if (scenario == 8) {
    switch (f.getValue(kFlagStartCameraKind)) {
      case 0: return f.getValue(TFlagStore::kShineCount) >= 20 ? "mareopen_startcamera" : "startcamera";
      case 1: return "tarbo_startcamera";
      case 2: return "turbo_startcamera";
      case 3: return "rocket_startcamera";
      default: return "startcamera";
    }
  }
  if (f.getBit(0x50001)) return "sinkricco";
  if (f.getBit(0x50002)) return "sinkmamma";
  return "startcamera";
}

}  // namespace

bool guideDirectorHasStageArchive() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr && director->mLoadArchive != nullptr;
}

// x and z are written only when there is a player; on false they keep the caller's values.
bool guidePlayerPlace(float& x, float& z) {
  if (gPlayerCurrent == nullptr) return false;
  x = gPlayerCurrent->mPosition.x;
  z = gPlayerCurrent->mPosition.z;
  return true;
}

std::int32_t guideDirectorArea() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr ? director->mArea : -1;
}

// Undoes what enterState set up for the state being left: pad mode bits, stopped motors, the
// paused movie and the layers on show.
void TRuvDirector::leaveState(std::uint8_t state) {
  TApplication& app = gApplication;
  const bool hub = app.mCurArea == 1;
  TRumbleManager* rumble = app.mRumble;
  switch (state) {
    case kStateStart:
      show(findView("Group 2D"));
      hide(findView("Guide"));
      // Opens the stage with the wipe that selectStartMarker chose.
      app.mFader->requestWipe(mWipeKind, 0.4f, 0.0f);
      if (rumble != nullptr) rumble->reset();
      break;
    case kStateStartCamera:
      clearMode(mPads, kModeStartCamera);
      if (gpCamera != nullptr) gpCamera->endDemoCamera();
      if (mConsole != nullptr && mConsole->mTextDisplay != nullptr) mConsole->mTextDisplay->endStartCamera();
      RSMainProc::stopStageMusic();
      break;
    case kStatePlay:
      // During a talk or demo the stopwatch has already been ended by updatePlay; kStatePlay
      // begins it again under the same condition.
      if (mDemoState == kDemoNone) OSStopwatchEnd(&mEventStopwatch);
      clearMode(mPads, kModePlaying);
      break;
    case kStatePause:
      clearMode(mPads, kModeStartCamera);
      if (rumble != nullptr) rumble->resume();
      if (hub) playPlazaMovie();
      break;
    case kStateGuide:
      clearMode(mPads, kModeStartCamera);
      if (rumble != nullptr) rumble->resume();
      show(findView("Group 2D"));
      hide(findView("Guide"));
      mountArchiveOnStageHeap("guide", guideArchive());
      if (hub) playPlazaMovie();
      break;
    case kStateSave:
      clearMode(mPads, kModeStartCamera);
      if (rumble != nullptr) rumble->resume();
      if (hub) playPlazaMovie();
      // The message about a new nozzle comes after the save screen is gone, so it does not lie
      // hidden behind it. The message numbers depend on the region.
      if (mConsole != nullptr) {
        const bool japan = port::build_region() == port::Region::Japan;
        if (mEventKind == kEventNozzle1) mConsole->startBalloonMessage(japan ? 0xE0049 : 76, 1);
        if (mEventKind == kEventNozzle0) mConsole->startBalloonMessage(japan ? 0xE0048 : 75, 1);
      }
      break;
    default:
      break;
  }
}

void TRuvDirector::enterState(std::uint8_t state, std::uint8_t from) {
  TApplication& app = gApplication;
  const bool hub = app.mCurArea == 1;
  TRumbleManager* rumble = app.mRumble;
  RSound* sound = RSound::instance();
  ConsoleStr* text = mConsole != nullptr ? mConsole->mTextDisplay : nullptr;
  // Three states call this and the first to be entered does the work; kStartPlaced keeps a return
  // from pause or save from moving the hero back to the start.
  auto placePlayer = [&] {
    if ((mStartFlags & kStartPlaced) != 0) return;
    RSMainProc::startStageBGM();
    setPlayerStartPosition();
    mStartFlags |= kStartPlaced;
  };
  // The wipe and the fading sound both take 0.4 seconds, which is 24 frames at 60 a second, so
  // they end together. mWipeKind must be settled by now.
  auto leaveStage = [&] {
    app.mFader->requestWipe(mWipeKind, 0.4f, 0.0f);
    if (mWipeKind == 8) startSoundNoPosGated(18521);
    if (sound != nullptr) sound->fadeOutAll(static_cast<std::uint32_t>(getGameFrameRate() * 0.4f));
    if (rumble != nullptr) rumble->reset();
    stopPadMotors();
  };
  switch (state) {
    case kStateStartCamera:
      setMode(mPads, kModeStartCamera);
      if (gpCamera != nullptr) {
        gpCamera->startDemoCamera(startCameraName(app.mCurArea, app.mCurScenario, mEntryFlags), nullptr, -1, 0.0f, true);
      }
      if ((mStartFlags & kStartShowTitle) != 0) {
        if (text != nullptr) text->showTitle();
        mStartFlags = static_cast<std::uint16_t>(mStartFlags & ~kStartShowTitle);
      }
      RSMainProc::startSceneMusic();
      break;
    case kStateHubEntry:
      placePlayer();
      if (mArea != 15) show(mConsole);
      if (hub) playPlazaMovie();
      break;
    case kStateEntry:
      placePlayer();
      break;
    case kStatePlay:
      // Shows the console on the first entry into play, not on a return from pause. The comparison
      // relies on the start states being numbered up to kStateEntry.
      if (from <= kStateEntry && app.mCurArea != 15) show(mConsole);
      if ((mStartFlags & kStartTellText) != 0) {
        if (text != nullptr) text->beginPlay();
        mStartFlags = static_cast<std::uint16_t>(mStartFlags & ~kStartTellText);
      }
      placePlayer();
      if (mDemoState == kDemoNone) OSStopwatchBegin(&mEventStopwatch);
      setMode(mPads, kModePlaying);
      break;
    case kStatePause:
      if (hub) pausePlazaMovie();
      if (rumble != nullptr) rumble->stopMotors();
      if (mPauseMenu != nullptr) mPauseMenu->reset();
      stopPadMotors();
      setMode(mPads, kModeStartCamera);
      break;
    case kStateMiss: {
      if (text != nullptr) text->startMiss();
      // Taken before the test below, so a negative count means the last life is gone; updateState
      // makes the same test once the screen is dark.
      flags().subValue(TFlagStore::kLives, 1);
      mMarkTick = mTick;
      app.mFader->setColor(faderColour(kBlackArgb));
      if (flags().getValue(TFlagStore::kLives) < 0) {
        RSBgm::startBGM(0x80010028);
        app.mFader->requestWipe(13, 0.0f, 2.0f);
      } else {
        RSBgm::startBGM(0x8001000C);
        // A fall gets another wipe and a slightly shorter one, 2.0 instead of 2.2.
        if ((mEntryFlags & kEntryFell) != 0) {
          app.mFader->requestWipe(2, 0.0f, 2.0f);
        } else {
          app.mFader->requestWipe(10, 0.0f, 2.2f);
        }
      }
      break;
    }
    case kStateLeaving:
      leaveStage();
      break;
    case kStateGuide:
      if (hub) pausePlazaMovie();
      if (rumble != nullptr) rumble->stopMotors();
      stopPadMotors();
      setMode(mPads, kModeStartCamera);
      hide(findView("Group 2D"));
      show(findView("Guide"));
      startSoundNoPosGated(18455);
      app.mFader->requestWipe(6, 1.0f, 0.0f);
      if (mGuide != nullptr) {
        mGuide->prepare();
        mGuide->open();
      }
      break;
    case kStateSave:
      if (hub) pausePlazaMovie();
      if (rumble != nullptr) rumble->stopMotors();
      // Passes on the event that led here, so mEventKind must be set before the state changes.
      if (mPauseMenu != nullptr) mPauseMenu->cardSave().start(mEventKind);
      stopPadMotors();
      if (mEventKind == kEventNozzle0 || mEventKind == kEventNozzle1) startSoundNoPosGated(18505);
      setMode(mPads, kModeStartCamera);
      break;
    case kStateQuitting:
      // Leaving for good stops the movie, where pause, guide and save only pause it.
      if (hub) THPMovieStop();
      leaveStage();
      break;
    default:
      break;
  }
}
