#include "Strategic/script/SpineBase.h"

#include <cxxabi.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <typeinfo>
#include <utility>

#include "Strategic/liveactor/LiveActor.h"
#include "Zcore/ZCOMallocScope.h"
#include "port/boss_bots.h"
#include "port/console/os/os.h"

namespace {

// The readable name of a class, kept for the rest of the run (the trace only).
const char* className(const std::type_info& type) {
  // The names outlive every stage: they live in host memory, not in the stage's heap current now.
  // A deque keeps the names it gave out where they are as it grows.
  const ZCOMallocScope hostMemory;
  static std::deque<std::pair<const std::type_info*, std::string>> names;
  for (const auto& entry : names) {
    if (*entry.first == type) return entry.second.c_str();
  }
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  names.emplace_back(&type, status == 0 && readable != nullptr ? readable : type.name());
  std::free(readable);
  return names.back().second.c_str();
}

}  // namespace

void TSpineBase::setNerve(const TNerveBase* nerve) {
  if (mCurrent != nullptr) mLatest = mCurrent;
  mStep = 0;
  mCurrent = nerve;
}

void TSpineBase::pushNerve(const TNerveBase* nerve) {
  if (mCurrent != nullptr) {
    mLatest = mCurrent;
    mStack.push(mCurrent);
  }
  mStep = 0;
  mCurrent = nerve;
}

void TSpineBase::pushNerveAfter(const TNerveBase* nerve) { mStack.push(nerve); }

void TSpineBase::initNerve(const TNerveBase* nerve) {
  mStack.mCount = 0;
  mStep = 0;
  mCurrent = nerve;
  mDefault = nerve;
  mLatest = nullptr;
}

void TSpineBase::trace(const TNerveBase* nerve) const {
  if (!port::boss::trace_enabled() || mOwner == nullptr) return;
  const TLiveActor& owner = *mOwner;
  port::boss::TracedActor traced{};
  traced.key = this;
  traced.address = mOwner;
  traced.class_name = className(typeid(owner));
  traced.state_name = nerve != nullptr ? className(typeid(*nerve)) : nullptr;
  traced.hit_points = mTracedHitPoints != nullptr ? *mTracedHitPoints : -1;
  traced.dead = (owner.mLiveFlag & TLiveActor::LIVE_DEAD) != 0;
  traced.pos = {owner.mPosition.x, owner.mPosition.y, owner.mPosition.z};
  traced.facing = owner.mRotation.y;
  port::boss::trace(traced);
}

void TSpineBase::update() {
  if (mCurrent == nullptr && mStack.mCount >= 1) {
    const TNerveBase* next = mStack.mEntries[--mStack.mCount];
    if (next != nullptr) {
      mCurrent = next;
      mStep = 0;
    }
  }
  trace(mCurrent);
  if (mCurrent == nullptr) {
    OSPrintReport("TSpineBase : broken nerve chain\n");
    return;
  }
  const bool done = mCurrent->execute(this);
  // Past the largest step the count starts again from 1, never from a negative value.
  mStep = mStep == 0x7FFFFFFF ? 1 : mStep + 1;
  if (done) {
    mLatest = mCurrent;
    mCurrent = nullptr;
  }
}
