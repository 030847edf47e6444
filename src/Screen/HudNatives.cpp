// The script builtins of the HUD: the timer, the event counters and the counters' return.
#include "Screen/HudNatives.h"

#include "MapObj/Item.h"
#include "MapObj/MapObjSwitch.h"
#include "Screen/KXConsole.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "port/console/os/os_time.h"

namespace {

TKXConsole2* hud() { return TKXConsole2::sInstance; }

// Kind 1 counts up, 2 counts down from the seconds; any other kind takes the timer away.
void nativeInsertTimer(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t seconds = interp->pop().asInt();
  const std::int32_t kind = interp->pop().asInt();
  if (TKXConsole2* h = hud()) {
    if (kind == 1 || kind == 2) h->appearTimer(kind == 2, seconds);
    else h->removeTimer();
  }
  interp->pushInt(0);
}

void nativeStartTimer(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t seconds = interp->pop().asInt();
  if (TKXConsole2* h = hud()) {
    h->mTimerStartTick = OSTimeNow();
    h->startTimer(seconds);
  }
  interp->pushInt(0);
}

void nativeStopTimer(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (TKXConsole2* h = hud()) h->stopTimer();
  interp->pushInt(0);
}

void nativeGetTime(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  TKXConsole2* h = hud();
  interp->pushInt(h != nullptr ? static_cast<std::int32_t>(h->getTime()) : 0);
}

// Kind 2 the red-coin panel, 1 a counter to 10, 0 a counter to 8; each only with a second
// argument of 1.
void nativeStartAppearJetBalloon(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t go = interp->pop().asInt();
  const std::int32_t kind = interp->pop().asInt();
  TKXConsole2* h = hud();
  if (h != nullptr && go == 1) {
    if (kind == 2) h->showRedCoinPanel();
    else if (kind == 1) h->startJetBalloonCounter(1, 10);
    else if (kind == 0) h->startJetBalloonCounter(0, 8);
  }
  interp->pushInt(0);
}

// The red-coin challenge: the eight red coins come out with the red-coin switch's time to live, and
// the HUD counts that time down.
void nativeAppear8RedCoinsAndTimer(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  // 赤コイン用スイッチ
  static constexpr char kSwitchName[] = "\x90\xD4\x83\x52\x83\x43\x83\x93\x97\x70\x83\x58\x83\x43\x83\x62\x83\x60";
  auto* redCoinSwitch =
      dynamic_cast<RedCoinSwitch*>(TNameRefFactory::searchRoot(TNameRef::hashName(kSwitchName), kSwitchName));
  const std::int32_t time = redCoinSwitch != nullptr ? redCoinSwitch->mTime : 0;
  static constexpr std::uint32_t kRedCoinKind = 0x2000000F;
  // TODO: port::mp::objx::report_challenge(time): the multiplayer layer's reports do not exist in
  // the PC layer yet.
  for (std::int32_t i = 0; i < RedCoinSwitch::kRedCoins && gpItemManager != nullptr; ++i) {
    Item* coin = gpItemManager->makeItemAppearedOfKind(kRedCoinKind);
    if (coin == nullptr) break;
    coin->setLifeTime(time);
    const Vec effectPoint = {coin->mPosition.x, coin->mPosition.y + 70.0f, coin->mPosition.z};
    if (gParticleManager == nullptr) continue;
    if (coin->mAnmModel != nullptr && coin->mAnmModel->mModel != nullptr)
      gParticleManager->emitAndBindToMtxPos(88, coin->mAnmModel->mModel->mBaseMatrix, 0, coin);
    for (const std::int32_t id : {229, 230}) gParticleManager->emit(id, &effectPoint, 0, nullptr);
  }
  if (TKXConsole2* h = hud()) {
    h->appearTimer(true, time / 120);
    h->showRedCoinPanel();
    h->mTimerStartTick = OSTimeNow();
    h->startTimer(10);
  }
  interp->pushInt(0);
}

void nativeManiCoinFallDown(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (TKXConsole2* h = hud()) h->maniCoinFallDown();
  interp->pushInt(0);
}

}  // namespace

void bindHudNatives(TSpcScript& script) {
  script.bindNative("insertTimer", nativeInsertTimer);
  script.bindNative("startTimer", nativeStartTimer);
  script.bindNative("stopTimer", nativeStopTimer);
  script.bindNative("getTime", nativeGetTime);
  script.bindNative("startAppearJetBalloon", nativeStartAppearJetBalloon);
  script.bindNative("appear8RedCoinsAndTimer", nativeAppear8RedCoinsAndTimer);
  script.bindNative("maniCoinFallDown", nativeManiCoinFallDown);
}
