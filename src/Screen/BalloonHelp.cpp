/*
 * Turns the player's touch on a help actor into requests to open or close one console balloon.
 * Loading reads the message value and the watched object's name from the stream, and afterLoad
 * turns names into pointers. On each control pass, perform combines touch and suppression, and
 * mShowing remembers which request the console last accepted.
 */
#include "Screen/BalloonHelp.h"

#include "MapObj/MapObjBase.h"
#include "Screen/HudSjis.h"
#include "Screen/KXConsole.h"
#include "Zscene/ZSGNameRef.h"
#include "System/SceneNames.h"
#include "Zstream/ZSPStream.h"

namespace {

constexpr std::uint32_t kPlayerKind = 0x80000001;
constexpr std::uint32_t kHelpKind = 0x40000320;

std::uint32_t readU32(ZSPInputStream& stream) {
  std::uint8_t b[4] = {};
  stream.read(b, 4);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

TNameRef* findNamed(const char* name) { return TNameRefFactory::searchRoot(TNameRef::hashName(name), name); }

}  // namespace

std::int32_t balloonHelpMessage(port::Region region, std::uint32_t value) {
  return static_cast<std::int32_t>(value) + hudRegionNumbers(region).helpMessageBase;
}

BalloonHelp::BalloonHelp(const char* name) : HitActor(name) {}

void BalloonHelp::load(ZSPInputStream& stream) {
  HitActor::load(stream);
  // This word is unused but has to be consumed, since the message value follows it in the stream.
  readU32(stream);
  mMessage = balloonHelpMessage(port::build_region(), readU32(stream));
  stream.readString(mWatchedName, sizeof mWatchedName);
  setupHit(kHelpKind, 1, 0x80000000u, 100.0f * mScale.x, 100.0f * mScale.y, 1.0f, 1.0f);
}

void BalloonHelp::afterLoad() {
  HitActor::afterLoad();
  // An empty name leaves nothing watched, and perform then never asks isSuppressed.
  mWatched = mWatchedName[0] != '\0' ? findNamed(mWatchedName) : nullptr;
  mConsole = dynamic_cast<TKXConsole2*>(findNamed(kNameConsole));
  if (mConsole != nullptr) mConsole->registerHelpActor(this);
}

bool BalloonHelp::isSuppressed() const {
  const auto* object = dynamic_cast<const MapObjBase*>(mWatched);
  // Only bit 0 counts: states 1 and 3 suppress, state 2 does not. A watched object of another type
  // never suppresses.
  return object != nullptr && (object->mState & 1) != 0;
}

bool SwitchHelp::isSuppressed() const {
  const auto* object = dynamic_cast<const MapObjBase*>(mWatched);
  return object != nullptr && object->mState == 3;
}

void BalloonHelp::perform(std::uint32_t passFlags, TGfxContext& context) {
  HitActor::perform(passFlags, context);
  if ((passFlags & kZSGPassControl) == 0 || mConsole == nullptr) return;
  const bool touched = mHitCount > 0 && mHitList != nullptr && mHitList[0] != nullptr &&
                       mHitList[0]->mActorKind == kPlayerKind;
  const bool quiet = mWatched != nullptr && isSuppressed();
  if (mShowing == 0) {
    if (quiet || !touched || mMessage == -1) return;
    // mShowing changes only when the console accepts, so a refused open or close is tried again on
    // the next control pass.
    if (mConsole->startBalloonMessage(mMessage, false)) mShowing = 1;
    return;
  }
  if (!quiet && touched && mMessage != -1) return;
  if (mConsole->closeBalloonMessage(mMessage, false)) mShowing = 0;
}

