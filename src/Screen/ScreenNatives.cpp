/*
 * Lets scripts drive the talk window and the console strings. Each built-in settles its argument
 * count, pops its arguments, acts if the target object exists and pushes one integer, so a script
 * gets a result even when there is no talk window or console. bindScreenNatives registers them
 * under their script names.
 */
#include "Screen/ScreenNatives.h"

#include "Screen/ConsoleStr.h"
#include "Screen/Talk2D.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/RuvDirector.h"

namespace {

ConsoleStr* consoleText() {
  TRuvDirector* d = TRuvDirector::current();
  return d != nullptr && d->mConsole != nullptr ? d->mConsole->mTextDisplay : nullptr;
}

void nativeSetTalkMsgID(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  // Arguments come off the stack last first, so the flags are the script's second argument and the
  // id its first.
  const std::uint32_t flags = static_cast<std::uint32_t>(interp->pop().asInt());
  const std::int32_t id = interp->pop().asInt();
  if (TTalk2D2* talk = TTalk2D2::instance()) talk->setTalkMsgID(id, flags);
  interp->pushInt(0);
}

void nativeGetTalkMode(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  interp->pushInt(TTalk2D2::instance() != nullptr ? TTalk2D2::instance()->mState : 0);
}

void nativeGetTalkSelectedValue(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  // Without a talk window the result is -1, whereas getTalkMode reports 0 in that case.
  interp->pushInt(TTalk2D2::instance() != nullptr ? TTalk2D2::instance()->mSelected : -1);
}

void nativeForceCloseTalk(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (TTalk2D2* talk = TTalk2D2::instance()) talk->forceCloseTalk();
  interp->pushInt(0);
}

void nativeAppearReadyGo(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (ConsoleStr* text = consoleText()) text->appearReadyGo();
  interp->pushInt(0);
}

void nativeLaunchEventClearDemo(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (ConsoleStr* text = consoleText()) text->launchClearDemo();
  // The console is tested separately from its text display, so the mark is set even when there is
  // no text to launch.
  if (TRuvDirector* d = TRuvDirector::current(); d != nullptr && d->mConsole != nullptr) d->mConsole->mClearDemo = 1;
  interp->pushInt(0);
}

}  // namespace

void bindScreenNatives(TSpcScript& script) {
  // These strings are the names scripts call; renaming one breaks the scripts that use it.
  script.bindNative("setTalkMsgID", nativeSetTalkMsgID);
  script.bindNative("getTalkMode", nativeGetTalkMode);
  script.bindNative("getTalkSelectedValue", nativeGetTalkSelectedValue);
  script.bindNative("forceCloseTalk", nativeForceCloseTalk);
  script.bindNative("appearReadyGo", nativeAppearReadyGo);
  script.bindNative("launchEventClearDemo", nativeLaunchEventClearDemo);
}
