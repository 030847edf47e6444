/*
 * Gives the event scripts their hold on the running stage: time limit, stage changes, talks, goop,
 * music and sounds, wood boxes, the melon goal, map events and the boss. Each native settles its
 * argument count, pops the arguments last one first, acts on a game object if it exists, and
 * pushes one result. Those with nothing to report push 0, so a script call is always balanced. The
 * natives keep no state of their own; they look up the director, the goop and named objects again
 * on each call. bindStageNatives connects them to the names the scripts use.
 */
#include "Strategic/script/SpcStageNatives.h"

#include <cstdint>
#include <cstdio>

#include "Enemy/Conductor.h"
#include "Map/Pollution.h"
#include "Map/events/MapEvent.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGActor.h"
#include "port/build_info.h"
#include "port/console/os/os_time.h"

namespace {

// OS ticks in a hundredth of a second.
constexpr std::int64_t kTicksPerHundredth = 405000;
constexpr std::uint32_t kEventSoundOn = 18523;
constexpr std::uint32_t kEventSoundOff = 18522;
constexpr std::uint32_t kRaceMusic = 0x8001002F;
constexpr std::uint32_t kRaceSound = 18513;
constexpr std::uint32_t kRaceFanfare = 0x80010026;
// "ゲーム木箱" followed by the box number.
constexpr char kWoodBoxName[] = "\x83Q\x81[\x83\x80\x96\xd8\x94\xa0";
// Box numbers have one or two digits.
constexpr std::int32_t kLastWoodBox = 99;
constexpr float kMelonGoalX = -4660.0f;
constexpr float kMelonGoalZ = 12000.0f;
// This is 300 squared, so the goal test can compare squared distances without a square root.
constexpr float kMelonGoalRadiusSquared = 90000.0f;

// "イベント（カゲルヴィオゲート）": the sink whose buildings the scripts raise step by step.
constexpr char kShadowGateEventName[] =
    "\x83\x43\x83\x78\x83\x93\x83\x67\x81\x69\x83\x4A\x83\x51\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x51\x81\x5B\x83\x67\x81\x6A";

// May give null, so each caller tests the result before using it.
TRuvDirector* nativeDirector() { return TRuvDirector::current(); }

// The limit is in hundredths of a second, the unit nativeGetRestTime counts in: 6000 is one
// minute.
void nativeSetTimeLimit(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t limit = interp->pop().asInt();
  if (TRuvDirector* d = nativeDirector()) {
    // Clearing leaves a running stopwatch's start where play began: restart it from now, or the
    // time played before the limit would count against it.
    OSStopwatchClear(&d->mEventStopwatch);
    if (d->mEventStopwatch.running != 0) OSStopwatchBegin(&d->mEventStopwatch);
    d->mTimeLimit = limit;
  }
  interp->pushInt(0);
}

// Limit minus elapsed time, in hundredths. With a limit of 6000, ten seconds of play are 405000000
// ticks, or 1000 hundredths, and leave 5000; after seventy seconds the result is -1000, so scripts
// must expect negative values. Without a director it is 0.
void nativeGetRestTime(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  std::int32_t rest = 0;
  if (TRuvDirector* d = nativeDirector()) {
    const std::int64_t elapsed = OSStopwatchRead(&d->mEventStopwatch) / kTicksPerHundredth;
    // Subtracting as unsigned makes extreme limits wrap instead of overflowing a signed integer,
    // which would be undefined.
    rest = static_cast<std::int32_t>(static_cast<std::uint32_t>(d->mTimeLimit) - static_cast<std::uint32_t>(elapsed));
  }
  interp->pushInt(rest);
}

// The script passes (area, scenario), so the scenario is popped first. Both are cut to one byte.
void nativeSetNextStage(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::uint32_t scenario = static_cast<std::uint32_t>(interp->pop().asInt()) & 0xFF;
  const std::uint32_t area = static_cast<std::uint32_t>(interp->pop().asInt()) & 0xFF;
  // The area goes into the high byte raised by one and the scenario into the low byte: area 2 with
  // scenario 5 requests 3 * 256 + 5 = 773.
  if (TRuvDirector* d = nativeDirector()) d->requestStageChange(static_cast<std::uint16_t>((area + 1) * 256 + scenario), nullptr);
  interp->pushInt(0);
}

void nativeRegisterMovie(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t code = interp->pop().asInt();
  // Just the low byte of the code is passed on: 300 arrives as 44.
  if (TRuvDirector* d = nativeDirector()) d->finishStage(static_cast<std::uint8_t>(code & 0xFF));
  interp->pushInt(0);
}

void nativeGetTalkNPC(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  TRuvDirector* d = nativeDirector();
  interp->pushInt(static_cast<std::int32_t>(SpcHandleOf(d != nullptr ? d->mTalkPartner : nullptr)));
}

void nativeGetTalkNPCName(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  TRuvDirector* d = nativeDirector();
  const TLiveActor* partner = d != nullptr ? d->mTalkPartner : nullptr;
  // The script may hold the name longer than the partner exists, so it gets a kept copy. Without a
  // director or partner the null becomes the empty string.
  interp->push(TSpcValue::makeString(SpcPortKeepString(partner != nullptr ? partner->mName : nullptr)));
}

void nativeIsTalkModeNow(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  TRuvDirector* d = nativeDirector();
  // The opening phase of a talk counts as well, so a script that waits for talk mode to end does
  // not slip through before the talk is under way.
  const bool talking = d != nullptr && (d->mDemoState == TRuvDirector::kDemoTalkStart || d->mDemoState == TRuvDirector::kDemoTalking);
  interp->pushInt(talking ? 1 : 0);
}

void nativeOnNeutralRuvioKey(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  TRuvDirector* d = nativeDirector();
  // Acts on the first pad; if the director, its pad table or that pad is absent, the call does
  // nothing but give 0.
  if (d != nullptr && d->mPads != nullptr && d->mPads[0] != nullptr) d->mPads[0]->suppressStick();
  interp->pushInt(0);
}

void nativeGetPollutionLevel(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  const TPollution* goop = TPollution::current();
  interp->pushInt(goop != nullptr ? goop->countPolluted() : 0);
}

// Without goop data the answer is 0, meaning not clean, although nativeGetPollutionLevel also
// gives 0 then. Scripts cannot treat the two as the same test.
void nativeIsGraffitoCoverage0(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  const TPollution* goop = TPollution::current();
  interp->pushInt(goop != nullptr && goop->isAlmostClean() ? 1 : 0);
}

// Sets or clears bit 0 in the flags of every layer that exists and leaves the other bits as they
// were.
void nativeSetGraffitoMultiplied(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const bool on = interp->pop().truth();
  if (TPollution* goop = TPollution::current()) {
    // The table pointer is tested in the loop condition, so a missing table means no layer is
    // visited, whatever the count says.
    for (std::int32_t i = 0; goop->mModels != nullptr && i < goop->mModelCount; ++i) {
      TPollutionLayer* layer = goop->layer(i);
      if (layer == nullptr) continue;
      layer->mFlags = static_cast<std::uint16_t>(on ? layer->mFlags | 1u : layer->mFlags & ~1u);
    }
  }
  interp->pushInt(0);
}

void nativeStartBGM(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // Music ids can have the top bit set, as kRaceMusic does. Such an id arrives as a negative
  // integer, and the cast keeps its bits.
  const std::uint32_t id = static_cast<std::uint32_t>(interp->pop().asInt());
  if (RSound::instance() != nullptr) RSBgm::startBGM(id);
  interp->pushInt(0);
}

void nativeStopBGM(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::uint32_t id = static_cast<std::uint32_t>(interp->pop().asInt());
  if (RSound::instance() != nullptr) RSBgm::stopBGM(id, 10);
  interp->pushInt(0);
}

void nativeStartSE(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  startSoundNoPosGated(static_cast<std::uint32_t>(interp->pop().asInt()));
  interp->pushInt(0);
}

// A true argument plays kEventSoundOn, a false one kEventSoundOff; there is no silent choice.
void nativeStartEventSE(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  startSoundNoPosGated(interp->pop().truth() ? kEventSoundOn : kEventSoundOff);
  interp->pushInt(0);
}

void nativeStartDidivuvuBGM(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  // Guards all three calls, so without the sound system the race sound is not requested either.
  if (RSound::instance() != nullptr) {
    RSBgm::stopSlot(0, 10);
    RSBgm::startBGM(kRaceMusic);
    startSoundNoPosGated(kRaceSound);
  }
  interp->pushInt(0);
}

void nativeStartDidivuvuFanfare(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (RSound::instance() != nullptr) RSBgm::startBGM(kRaceFanfare);
  interp->pushInt(0);
}

// Visitor for SpcForEachWoodBox: the context points to the caller's count, which drops by one for
// each dead box. An object that is not a live actor leaves it unchanged.
void countDeadBox(TNameRef* box, void* context) {
  const auto* actor = dynamic_cast<const TLiveActor*>(box);
  if (actor != nullptr && (actor->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) --*static_cast<std::uint32_t*>(context);
}

// Boxes first to last that are not dead; a box that does not exist counts as alive.
void nativeCheckWoodBox(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  // The last number is on top of the stack because the script passes (first, last).
  const std::int32_t last = interp->pop().asInt();
  const std::int32_t first = interp->pop().asInt();
  // Starts from the full range and lets the visitor subtract: boxes 1 to 5 with two dead give 5 -
  // 2 = 3. Numbers outside 0 to 99 are never visited and so stay in the count: 95 to 104 starts at
  // 10 and cannot drop below 5.
  std::uint32_t alive = static_cast<std::uint32_t>(last) - static_cast<std::uint32_t>(first) + 1u;
  SpcForEachWoodBox(interp, first, last, countDeadBox, &alive);
  interp->pushInt(static_cast<std::int32_t>(alive));
}

void nativeIsWaterMelonIsReached(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  // The cast gives null for null and for an object that is not a scene actor; the answer is then
  // 0.
  const auto* melon = dynamic_cast<TSceneActor*>(SpcTakeHandle(interp, interp->pop()));
  bool reached = false;
  if (melon != nullptr) {
    const float dx = kMelonGoalX - melon->mPosition.x;
    const float dz = kMelonGoalZ - melon->mPosition.z;
    // Height plays no part, and the rim counts as reached: a melon at x -4660, z 12300 gives
    // exactly 90000. At x -4460, z 12250 the sum is 40000 + 62500 = 102500, which is too far.
    reached = dx * dx + dz * dz <= kMelonGoalRadiusSquared;
  }
  interp->pushInt(reached ? 1 : 0);
}

void nativeIsMapEventFinishedAll(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const TSpcValue object = interp->pop();
  interp->pushInt(mapEventFinishedAll(SpcTakeObject(interp, object)) ? 1 : 0);
}

// Without a conductor there is no boss left to beat.
void nativeIsBossDefeated(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  interp->pushInt(gConductor == nullptr || gConductor->isBossManagerDone() ? 1 : 0);
}

void nativeRaiseBuilding(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t step = interp->pop().asInt();
  // The event is looked up by its Shift-JIS name on every call, so no pointer to it outlives a
  // stage change here.
  mapEventSinkStartStep(SpcFindObject(interp, kShadowGateEventName), step);
  interp->pushInt(0);
}

}  // namespace

// Calls visit for each box found by name, in rising order, and hands context through untouched.
// Numbers without a box are skipped, so visit never receives null.
void SpcForEachWoodBox(TSpcInterpreter* interp, std::int32_t first, std::int32_t last,
                       void (*visit)(TNameRef* box, void* context), void* context) {
  // The range is cut to 0 to 99: -5 to 200 becomes 0 to 99. This bounds the number of lookups and
  // keeps the names within the buffer below.
  const std::int32_t from = first < 0 ? 0 : first;
  const std::int32_t to = last > kLastWoodBox ? kLastWoodBox : last;
  for (std::int32_t n = from; n <= to; ++n) {
    // The array size already includes the end byte, so the 4 extra bytes hold the two digits with
    // room to spare. Numbers carry no leading zero: box 7 ends in "7", not "07".
    char name[sizeof kWoodBoxName + 4];
    std::snprintf(name, sizeof name, "%s%d", kWoodBoxName, static_cast<int>(n));
    if (TNameRef* box = SpcFindObject(interp, name)) visit(box, context);
  }
}

// Call this once the symbol names are hashed, as init() does before bindUserNatives; bindNative
// compares those hashes and could otherwise miss names the script does use.
void bindStageNatives(TSpcScript& script) {
  script.bindNative("getTalkNPC", nativeGetTalkNPC);
  script.bindNative("getTalkNPCName", nativeGetTalkNPCName);
  script.bindNative("isTalkModeNow", nativeIsTalkModeNow);
  script.bindNative("setTimeLimit", nativeSetTimeLimit);
  script.bindNative("getRestTime", nativeGetRestTime);
  script.bindNative("getPollutionLevel", nativeGetPollutionLevel);
  script.bindNative("setNextStage", nativeSetNextStage);
  script.bindNative("registerMovie", nativeRegisterMovie);
  script.bindNative("isMapEventFinishedAll", nativeIsMapEventFinishedAll);
  script.bindNative("raiseBuilding", nativeRaiseBuilding);
  script.bindNative("isGraffitoCoverage0", nativeIsGraffitoCoverage0);
  script.bindNative("setGraffitoMultiplied", nativeSetGraffitoMultiplied);
  script.bindNative("isBossDefeated", nativeIsBossDefeated);
  script.bindNative("startBGM", nativeStartBGM);
  script.bindNative("stopBGM", nativeStopBGM);
  script.bindNative("startSE", nativeStartSE);
  script.bindNative("startEventSE", nativeStartEventSE);
  script.bindNative("onNeutralRuvioKey", nativeOnNeutralRuvioKey);
  // The Japanese build has no race music: its scripts' calls drop their arguments and give 0.
  if (port::build_region() != port::Region::Japan) {
    script.bindNative("startDidivuvuBGM", nativeStartDidivuvuBGM);
    script.bindNative("startDidivuvuFanfare", nativeStartDidivuvuFanfare);
  }
  script.bindNative("checkWoodBox", nativeCheckWoodBox);
  script.bindNative("isWaterMelonIsReached", nativeIsWaterMelonIsReached);
}
