// Runs arbitrary script binaries as event scripts: the game builtins of the event watcher bound
// for real, over a small scene of live actors (a centre, two wood boxes, one of them dead) with no
// director, goop or sound. Handles are taken, named and compared; boxes counted over any range; the
// cube builtins ask after a player standing in one of two boxes; the player builtins act on that
// player (warps, waits, talks, nozzles) and the sunglasses builtin finds the scene's tint.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/Pollution.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcActorNatives.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpineBase.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os_time.h"

// No stage: the builtins find no director (the factory's player stubs hold it), goop, sound or
// flags and change nothing.
void TRuvDirector::requestStageChange(std::uint16_t, TLiveActor*) {}
std::uint16_t TRuvDirector::finishStage(std::uint8_t outcome) { return outcome; }
TPollution* TPollution::sCurrent = nullptr;
std::int32_t TPollution::countPolluted() const { return 0; }
bool TPollution::isAlmostClean() const { return false; }
std::atomic<RSound*> RSound::sInstance{nullptr};
bool RSound::passesGate(std::uint32_t) { return false; }
ZSISoundHandle* RSBgm::startBGM(std::uint32_t) { return nullptr; }
void RSBgm::stopBGM(std::uint32_t, std::uint32_t) {}
void RSBgm::stopSlot(std::uint32_t, std::uint32_t) {}
ZSISoundHandle* startSoundNoPos(std::uint32_t, std::int32_t, ZSISoundHandle**, std::uint32_t) { return nullptr; }
void startSoundNoPosGated(std::uint32_t) {}  // the gate above passes nothing
// The map events are fuzzed by their own target: no object here is one.
bool mapEventFinishedAll(TNameRef*) { return false; }
void mapEventSinkStartStep(TNameRef*, std::int32_t) {}
TFlagStore* TFlagStore::sInstance = nullptr;
std::int32_t TFlagStore::getValue(std::uint32_t) const { return 0; }
void TFlagStore::setValue(std::uint32_t, std::int32_t) {}
void OSStopwatchClear(OSStopwatchRecord*) {}
void OSStopwatchBegin(OSStopwatchRecord*) {}
std::int64_t OSStopwatchRead(OSStopwatchRecord*) { return 0; }
// Objects here live in the process heap, never in an engine heap released whole.
ZCOHeap* ZCOHeap::findOwnerHeap(const void*) { return nullptr; }
ZCODisposable::ZCODisposable() : mOwnerHeap(nullptr), mDisposerLink(this) {}
ZCODisposable::~ZCODisposable() {}
// No nerves: the nerve builtins find none.
SpcActorParts gSpcActorParts;
const TNerveBase* getNerveByScriptId(std::int32_t) { return nullptr; }
void TSpineBase::pushNerve(const TNerveBase*) {}
void SpcPushScriptNerve(TLiveActor&, std::int32_t) {}
// No map objects here: the map-object builtins are left unbound.
void bindMapObjNatives(TSpcScript&) {}
void SpcSetModelAnimation(TLiveActor&, int, const char*) {}
void SpcSetModelAnimationRate(TLiveActor&, int, float) {}

namespace {

struct Scene {
  Scene() {
    factory.mRoot = &root;
    TNameRefFactory::setInstance(&factory);
    box2.mLiveFlag |= TLiveActor::LIVE_DEAD;
    far.mPosition = {100.0f, 0.0f, 0.0f};
    for (TLiveActor* a : {&centre, &far, &box1, &box2}) root.append(a);
    root.append(&tint);
    gPlayerCurrent = &player;
    cubes.mCount = 2;
    cubes.mCubes[0].mPosition = {0.0f, -5.0f, 0.0f};
    cubes.mCubes[0].mSize = {200.0f, 100.0f, 200.0f};
    cubes.mCubes[1].mSize = {0.0f, 0.0f, 0.0f};  // holds nothing
    for (std::uint32_t kind : {kCubeArea, kCubeFastA, kCubeFastC}) gCubeSets[kind] = &cubes;
  }
  TRuvio player;
  static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
  SunGlass tint{kNameSunglassFader, kClear};
  TCubeVolumeSet cubes{"<fuzz cubes>", ""};
  TNameRefFactory factory;
  TNameRefPtrListT root{"root"};
  // The box names are "ゲーム木箱" and the number, in Shift-JIS.
  TLiveActor centre{"centre"}, far{"far"}, box1{"\x83Q\x81[\x83\x80\x96\xd8\x94\xa0" "1"},
      box2{"\x83Q\x81[\x83\x80\x96\xd8\x94\xa0" "2"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scene* scene = new Scene();
  (void)scene;
  if (size > (1u << 20)) return 0;
  std::vector<std::uint8_t> bin(data, data + size);
  TSpcEventScript script(bin.empty() ? nullptr : bin.data(), static_cast<std::uint32_t>(bin.size()), "fuzz.sb");
  script.init();
  TSpcInterpreter interp(&script, nullptr, 32, 32, 32, 32);
  interp.mLockedLimit = 4096;  // stuck locked loops end sooner, so more inputs run
  for (int frame = 0; frame < 8; ++frame) interp.run();
  return 0;
}
