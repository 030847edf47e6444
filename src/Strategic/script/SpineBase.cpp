#include "Strategic/script/SpineBase.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "Strategic/liveactor/LiveActor.h"
#include "port/boss_bots.h"
#include "port/console/os/os.h"

namespace {

// The readable name of a class, kept for the rest of the run (the trace only). The names live in
// a table of the program's own, never in the game's heaps: a stage's heap would be gone with the
// stage (and a solid one cannot take a grown list's old storage back). Past the table's room, or
// past a name's, the compiler's name stands in.
struct TracedClassName {
  const std::type_info* type;
  char name[120];
};
constexpr std::size_t kTracedClassNames = 256;

const char* className(const std::type_info& type) {
  static TracedClassName names[kTracedClassNames];
  static std::size_t count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (*names[i].type == type) return names[i].name;
  }
  if (count >= kTracedClassNames) return type.name();
  int status = 0;
  // The demangler's buffer comes from malloc, not from the game's heaps.
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  const char* text = status == 0 && readable != nullptr ? readable : type.name();
  const std::size_t length = std::strlen(text);
  if (length >= sizeof names[0].name) {
    std::free(readable);
    return type.name();
  }
  TracedClassName& entry = names[count++];
  entry.type = &type;
  std::memcpy(entry.name, text, length + 1);
  std::free(readable);
  return entry.name;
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
