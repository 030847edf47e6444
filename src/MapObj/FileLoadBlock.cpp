// The file blocks of the title stage and its option wall.
#include "MapObj/FileLoadBlock.h"

#include <cstring>
#include <new>

#include "Map/CollisionBody.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Screen/CardLoad.h"
#include "StandIn/StandIns.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"

// Three file blocks, indexed here by slot, find one another by scene name after loading, and a hit
// on one starts a shared timer that shuts all three for a while. A hit comes from the player's
// touch or from a message, and passes to the card screen for slots 0 to 2 or to the multiplayer
// menu for 3 and 4. The option wall is separate: a collision body entered into or taken out of the
// map as it is enabled or disabled.
const char* const FileLoadBlock::kSceneNames[3] = {
    "\x83\x8D\x81\x5B\x83\x68\x83\x75\x83\x8D\x83\x62\x83\x4E\x82\x60",
    "\x83\x8D\x81\x5B\x83\x68\x83\x75\x83\x8D\x83\x62\x83\x4E\x82\x61",
    "\x83\x8D\x81\x5B\x83\x68\x83\x75\x83\x8D\x83\x62\x83\x4E\x82\x62",
};

FileLoadBlock* findFileLoadBlock(std::int32_t slot) {
  // Slots 3 and 4 have no scene name, so such blocks cannot be found this way. Null also means
  // that the object is missing or of another type.
  if (slot < 0 || slot > 2) return nullptr;
  const char* name = FileLoadBlock::kSceneNames[slot];
  return dynamic_cast<FileLoadBlock*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

void FileLoadBlock::initMapObj() {
  MapObjBase::initMapObj();
  // The record's name ends in the block's letter; the multiplayer mode sets slots 3 and 4 itself.
  const std::size_t n = mMapObjName != nullptr ? std::strlen(mMapObjName) : 0;
  const char letter = n > 0 ? mMapObjName[n - 1] : 'A';
  // Every ending other than B or C, and a missing name, gives slot 0.
  mSlot = letter == 'B' ? 1 : letter == 'C' ? 2 : 0;
  registerParticleOnce(kEffectFile, kBurstEffect);
  // The emitter is handed the address of this copy, which is taken once and does not follow later
  // movement.
  mBurstPos = mPosition;
}

void FileLoadBlock::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  // Picks the two other slots: 0 gets 1 and 2, 1 gets 0 and 2, 2 gets 0 and 1. Slots 3 and 4 get 0
  // and 1.
  const std::int32_t first = mSlot != 0 ? 0 : 1;
  const std::int32_t second = mSlot < 2 ? 2 : 1;
  mPartner1 = findFileLoadBlock(first);
  mPartner2 = findFileLoadBlock(second);
  // A block without its partners still works; it just locks out only itself.
  for (const std::int32_t p : {first, second}) {
    if ((p == first ? mPartner1 : mPartner2) == nullptr)
      OSPrintReport("[mapobj] %s: no block partner \"%s\" in the scene; it is not locked out with this one\n",
                    mName != nullptr ? mName : "", kSceneNames[p]);
  }
}

void FileLoadBlock::setReady() {
  startAnim(0);
  // A running mTimer is not cleared, so hit still refuses until it has run out.
  mState = kStateReady;
}

void FileLoadBlock::setLocked() {
  startAnim(1);
  mState = kStateLocked;
}

bool FileLoadBlock::hit() {
  // A hit does not leave the ready state; until setLocked is called, only the timer holds off the
  // next one.
  if (mState != kStateReady || mTimer > 0) return false;
  if (mAnmModel != nullptr) mAnmModel->setBck(kHitAnim);
  traceMapObj("mapobj9", "file-block-hit", *this);
  if (mSlot <= 2) {
    OSPrintReport("[screen] file select: block %c hit\n", static_cast<char>('A' + mSlot));
    if (TCardLoad* screen = TCardLoad::instance()) screen->onBlockHit(mSlot);
  }
  if (mSlot == 3 || mSlot == 4) standin::mpBlockMenu(mSlot);
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kRumble, kRumbleRepeats, nullptr);
  if (gParticleManager != nullptr) {
    gParticleManager->emit(kBurstEffect, &mBurstPos, 0, this);
    gParticleManager->emit(kDustEffect, &mBurstPos, 0, this);
  }
  mTimer = kLockFrames;
  // The partners are shut as well, so one jump cannot choose two files.
  if (mPartner1 != nullptr) mPartner1->mTimer = kLockFrames;
  if (mPartner2 != nullptr) mPartner2->mTimer = kLockFrames;
  return true;
}

void FileLoadBlock::touchPlayer(HitActor*) {
  if (isPlayerBelowObjRising(*this)) hit();
}

// The result is false both for other messages and for a hit the block refuses.
bool FileLoadBlock::receiveMessage(HitActor*, std::uint32_t message) { return message == kMsgHitFromBelow && hit(); }

// ---- Option wall --------------------------------------------------------------------------------

OptionWall::~OptionWall() { delete mWallBody; }

void OptionWall::setUp() {
  // A second call keeps the body and loads the file into it again.
  if (mWallBody == nullptr) mWallBody = new (std::nothrow) TSwitchableCollisionBody();
  if (mWallBody == nullptr) {
    OSPrintReport("[mapobj] option wall: out of memory for its body; the option area stays open\n");
    return;
  }
  mWallBody->initFromFile(kBodyFile, 0, this);
  enable();
}

void OptionWall::enable() {
  // The flag is set even when there is no body, so it tells what was asked for, not whether the
  // wall blocks.
  mEnabled = true;
  if (mWallBody != nullptr) mWallBody->enter();
}

void OptionWall::disable() {
  mEnabled = false;
  if (mWallBody != nullptr) mWallBody->leave();
}

OptionWall* findOptionWall() {
  return dynamic_cast<OptionWall*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(OptionWall::kDefaultName), OptionWall::kDefaultName));
}

TNameRef* makeFileLoadBlock(const char* defaultName) { return new (std::nothrow) FileLoadBlock(defaultName); }
