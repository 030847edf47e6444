/*
 * Runs a box that holds a nozzle and the nozzle item that comes out of it. The box's load reads
 * the item's name, tint and launch speeds, and afterLoad makes the item, keeps it dead and decides
 * whether the box stands closed or open. A player's attack on a closed box launches the item and
 * breaks the box. The box closes again when the item expires or when a nozzle of its kind is
 * touched, through ItemManager::reopenNozzleBoxes. A refused record sets mRecordRefused, which
 * stops the later setup steps.
 */
#include "MapObj/NozzleBox.h"

#include <cstring>
#include <new>

#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjRegion.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Screen/KXConsole.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/disc/endian.h"
#include "port/region.h"

namespace {

constexpr std::int32_t kReopenEffect = 228;
constexpr std::uint32_t kReopenSound = 14461;
constexpr std::uint32_t kBreakSound = 14337;
constexpr float kLaunchHeight = 50.0f;
constexpr std::uint16_t kAnimClosed = 0;
constexpr std::uint16_t kAnimOpen = 3;
// Statuses in which the player's attack does not break a box.
constexpr std::uint32_t kNoBreakStatus1 = 0x80088A;
// Both values are compared with the whole status word, not tested as masks.
constexpr std::uint32_t kNoBreakStatus2 = 0x800456;

struct NozzleRow {
  const char* itemName;
  std::int32_t kind;
  GXColorS10 tint;
  std::int32_t takenIndex;  // TFlagStore::hasAreaNozzleItem's index; -1 for the normal nozzle
};
// The item name from the record is the key; kind, tint and index follow from it.
constexpr NozzleRow kNozzleRows[] = {
    {"normal_nozzle_item", NozzleBox::kNozzleNormal, {0, 0, 255, 100}, -1},
    {"rocket_nozzle_item", NozzleBox::kNozzleRocket, {255, 0, 0, 100}, 0},
    {"back_nozzle_item", NozzleBox::kNozzleBack, {90, 90, 120, 100}, 1},
};

const NozzleRow* nozzleRowOf(const char* itemName) {
  if (itemName == nullptr) return nullptr;
  for (const NozzleRow& row : kNozzleRows)
    if (std::strcmp(row.itemName, itemName) == 0) return &row;
  return nullptr;
}

// Without a flag store nothing counts as taken.
bool areaNozzleTaken(std::int32_t index) {
  const TFlagStore* flags = TFlagStore::instance();
  return flags != nullptr && flags->hasAreaNozzleItem(gApplication.mCurArea, index);
}

void showBalloonHelp(std::int32_t message) {
  TRuvDirector* director = TRuvDirector::current();
  if (director != nullptr && director->mConsole != nullptr) director->mConsole->startBalloonMessage(message, true);
}

}  // namespace

NozzleBox::NozzleBox(const char* name) : MapObjGeneral(name) {}

// The box owns the name: load takes the array from the record's fields and frees the one it held
// before.
NozzleBox::~NozzleBox() { delete[] mItemName; }

void NozzleBox::reportRefused(const char* what) {
  OSPrintReport("[mapobj] %s (%s): the nozzle box's record %s; the box stays dead\n",
                mMapObjName != nullptr ? mMapObjName : "", mName != nullptr ? mName : "", what);
  // Set before the box dies so that afterLoad also stops and makes no item.
  mRecordRefused = true;
  makeObjDead();
}

void NozzleBox::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // The base load may already have refused the record, and then the stream is not read any
  // further.
  if (mRecordRefused) return;
  NozzleBoxFields fields;
  const char* why = nullptr;
  if (!readNozzleBoxFields(stream, &fields, &why)) {
    reportRefused(why);
    return;
  }
  delete[] mItemName;
  mItemName = fields.itemName;
  mIsClosed = fields.valid ? 1 : 0;
  // A name outside the table leaves the kind and tint as they were; the launch speeds are still
  // taken from the record.
  if (const NozzleRow* row = nozzleRowOf(mItemName)) {
    mNozzleKind = row->kind;
    mTint = row->tint;
    // A nozzle the area has given already: the box is shown closed and its help is spent.
    if (row->takenIndex >= 0 && areaNozzleTaken(row->takenIndex)) {
      mIsClosed = 1;
      mHelpShown = 1;
    }
  }
  mLaunchSpeedH = fields.speedH;
  mLaunchSpeedV = fields.speedV;
  // Each entry may switch the model: all three get the tint.
  for (std::uint16_t entry : {std::uint16_t{3}, std::uint16_t{2}, std::uint16_t{0}}) {
    startAnim(entry);
    applyTint();
  }
}

void NozzleBox::applyTint() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr || mAnmModel->mModel->mModel == nullptr) return;
  const Z3DModelResource* resource = mAnmModel->mModel->mModel;
  // The colour is written into the model resource's materials, not into this instance, so whatever
  // else uses the same resource shows it too.
  for (std::uint16_t m = 0; m < resource->mMaterialCount; ++m) {
    Z3DMaterial* material = resource->mMaterials[m];
    if (material != nullptr && material->mTevBlock != nullptr) material->mTevBlock->setTevColor(kTintRegister, mTint);
  }
}

void NozzleBox::afterLoad() {
  MapObjGeneral::afterLoad();
  if (mRecordRefused) return;
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  // Made at the origin with no rotation; the box gives it a place only when launching it.
  mNozzleItem = makeMapObjByName(mItemName, zero, zero, one);
  if (mNozzleItem == nullptr) {
    // Breaking the box then launches nothing.
    OSPrintReport("[mapobj] %s (%s): the nozzle box's item \"%s\" makes no object; the box holds no nozzle\n",
                  mMapObjName != nullptr ? mMapObjName : "", mName != nullptr ? mName : "",
                  mItemName != nullptr ? mItemName : "");
  } else if (auto* item = dynamic_cast<Item*>(mNozzleItem)) {
    // Ties the item to its box, which answers Item::kMsgExpired by taking the nozzle back.
    item->mOwner = this;
  }
  // With no nozzle kind the box is neither opened nor closed here.
  if (mNozzleKind == kNozzleNone) return;
  // A freshly made item may be alive; it is killed so the nozzle is not seen outside its box.
  if (mNozzleItem != nullptr && !mNozzleItem->isDead()) {
    mNozzleItem->kill();
    appear();
  }
  // A normal nozzle's box is closed whatever the record says. A rocket box stays open only if its
  // record is not marked valid and the area has not given the rocket nozzle yet, since load closes
  // it in either case.
  if (mNozzleKind != kNozzleNormal && mIsClosed == 0) {
    // Shown open and undamageable: the scene left this nozzle out in the open.
    mHitFlags |= kHitNotTarget;
    startAnim(kAnimOpen);
    mIsClosed = 0;
  } else {
    close();
  }
}

// Also brings back a broken box: it appears again, can be hit again and counts as closed, which
// receiveMessage requires before it lets the box break.
void NozzleBox::close() {
  makeObjAppeared();
  mHitFlags &= ~kHitNotTarget;
  // The closed model posed at once, not only at the next calculation pass.
  if (mAnmModel != nullptr) mAnmModel->calc();
  mIsClosed = 1;
}

// An item already dead needs no killing, but the box is closed either way.
void NozzleBox::takeBackItem() {
  if (mNozzleItem != nullptr && !mNozzleItem->isDead()) {
    mNozzleItem->kill();
    appear();
  }
  close();
}

bool NozzleBox::receiveMessage(HitActor* sender, std::uint32_t message) {
  // A box breaking or broken is not broken again: its nozzle would be launched again from the box.
  const bool whole = mState != kStateBreaking && (mLiveFlag & LIVE_DEAD) == 0;
  if (message == kMsgAttack && sender != nullptr && sender->mActorKind == kPlayerKind && mIsClosed == 1 && whole) {
    const auto* player = dynamic_cast<const TRuvio*>(sender);
    // The status comes from the sender when it is a TRuvio, otherwise from the global player.
    const std::uint32_t status = player != nullptr ? player->mStatus : getPlayerStatus();
    if (status == kNoBreakStatus1 || status == kNoBreakStatus2) return false;
    // The order matters: the player is told first, then the item is launched from the box, and
    // only then does the box break.
    sender->receiveMessage(this, kMsgTouch);
    // TODO: port::mp::events::report_event(box, player, 4): the multiplayer layer's event reports
    // do not exist in the PC layer yet.
    if (mNozzleItem != nullptr) launchItemFrom(*this, *mNozzleItem, kLaunchHeight, mLaunchSpeedH, mLaunchSpeedV);
    startSoundNoPosGated(kBreakSound);
    kill();
    return true;
  }
  // Reached by an attack that fails the test above as well, which is then answered with false.
  if (message == Item::kMsgExpired) takeBackItem();
  return false;
}

void NozzleBox::executeState() {
  MapObjGeneral::executeState();
  // Rocket and back boxes show their help again once nobody touches them; a normal box once a stage.
  if (mNozzleKind != kNozzleNormal && mHelpShown == 1 && mHitCount == 0) mHelpShown = 0;
}

void NozzleBox::touchPlayer(HitActor* actor) {
  // The first-time help is only for an area where neither the rocket nor the back nozzle has been
  // given. Showing it sets mHelpShown, which also keeps the second message from following in the
  // same touch.
  if (mNozzleKind == kNozzleNormal && mHelpShown == 0 && !areaNozzleTaken(0) && !areaNozzleTaken(1)) {
    showBalloonHelp(mapObjHintId(MapObjHint::kNozzleBoxFirst));
    mHelpShown = 1;
  }
  if (mIsClosed == 0 && mHelpShown == 0) {
    showBalloonHelp(mapObjHintId(MapObjHint::kNozzleBoxOpen));
    mHelpShown = 1;
  }
}

void NozzleBox::stepBreaking() {
  // The box stays on screen until its breaking animation has finished.
  if (isAnimEnd()) makeObjDead();
}

void ItemManager::reopenNozzleBoxes(std::int32_t nozzleKind) {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* box = dynamic_cast<NozzleBox*>(mActors[i]);
    // The cast leaves out other actors and null entries; the kind test then picks boxes holding
    // this nozzle.
    if (box == nullptr || box->mActorKind != kNozzleBoxKind || box->mNozzleKind != nozzleKind) continue;
    // Tested before close, which revives the box; only a box that was gone gets the effect, while
    // one still standing is just closed.
    if (box->isDead()) {
      if (gParticleManager != nullptr) {
        if (ZPAParticleEmitter* emitter = gParticleManager->emit(kReopenEffect, &box->mPosition, 0, box))
          emitter->mGlobalScale = {2.0f, 2.0f, 2.0f};
      }
      // Only the Japanese release plays the reopening sound.
      RSound* sound = RSound::instance();
      if (port::game_behaviour() == port::kBehaviourJapan && sound != nullptr && sound->passesGate(kReopenSound))
        startSoundAtPos(kReopenSound, &box->mPosition, 4, nullptr, 0, 4);
    }
    box->close();
  }
}

// ---- Nozzle item ---------------------------------------------------------------------------------

namespace {

// The flag whose value decides whether a placed rocket or back nozzle exists: 3 for the rocket, 2
// for the back nozzle.
constexpr std::uint32_t kNozzleStartFlag = 0x60003;
constexpr std::int32_t kRocketEvent = 3;
constexpr std::int32_t kBackEvent = 2;
constexpr std::uint32_t kCollectSound = 18510;
constexpr float kPopOutSpeed = 20.0f;
constexpr float kHeldRaiseRocket = 50.0f;
constexpr float kHeldRaise = 30.0f;

}  // namespace

void ItemNozzle::load(ZSPInputStream& stream) {
  Item::load(stream);
  if (mRecordRefused || mMapObjName == nullptr) return;
  std::int32_t needed = 0;
  if (std::strcmp(mMapObjName, "rocket_nozzle_item") == 0) needed = kRocketEvent;
  else if (std::strcmp(mMapObjName, "back_nozzle_item") == 0) needed = kBackEvent;
  // Other names, the normal nozzle among them, do not depend on the flag.
  if (needed == 0) return;
  const TFlagStore* flags = TFlagStore::instance();
  // A missing flag store counts as the wrong value, so a rocket or back nozzle is then dead from
  // the start.
  if (flags == nullptr || flags->getValue(kNozzleStartFlag) != needed) makeObjDead();
}

bool ItemNozzle::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case kMsgTake:
      takeObj(sender);
      return true;
    // The nozzle shoots up at 20 and checks for ground so that it can land; it cannot be touched
    // until stepAppearing or putDown allows it.
    case kMsgPopOut:
      mVelocity = {0.0f, kPopOutSpeed, 0.0f};
      mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      mHitFlags |= kHitOff;
      mState = kStatePoppedOut;
      return true;
    case kMsgBreak:
      // Refused while the nozzle may not be collected, so the sender learns that nothing happened.
      if (!isCollectable()) return false;
      collect(sender);
      return true;
    // Water does not push or affect the nozzle.
    case kMsgWaterHit:
      return false;
    default:
      // Goes straight to MapObjGeneral, so Item's own handling of messages is bypassed.
      return MapObjGeneral::receiveMessage(sender, message);
  }
}

void ItemNozzle::initMapObj() {
  // The base setup runs first so that the nozzle's own life and delay replace whatever it set.
  Item::initMapObj();
  mLifeTime = kLifeTime;
  mAppearDelay = kAppearDelay;
}

// Translates the actor kind into the box's numbering, which is what reopenNozzleBoxes compares;
// any other kind counts as normal.
std::int32_t ItemNozzle::nozzleKind() const {
  if (mActorKind == kBackKind) return NozzleBox::kNozzleBack;
  if (mActorKind == kRocketKind) return NozzleBox::kNozzleRocket;
  return NozzleBox::kNozzleNormal;
}

void ItemNozzle::touchPlayer(HitActor* actor) {
  // A nozzle in someone's hands is not picked up by touch, nor is one touched while the player
  // rides.
  if (actor == nullptr || mState == kStateHeld || isPlayerRidingTarbo()) return;
  if ((actor->mActorKind == kPlayerKind || actor->mActorKind == kTongueKind) && isTouchable()) collect(actor);
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(kCollectSound)) startSoundAtPos(kCollectSound, &mPosition, 4, nullptr, 0, 4);
  // Boxes of this kind close again, including broken ones, so another nozzle can be had from them.
  if (gpItemManager != nullptr) gpItemManager->reopenNozzleBoxes(nozzleKind());
  if (TRuvDirector* director = TRuvDirector::current()) director->collectNozzleItem(this);
}

void ItemNozzle::stepAppearing() {
  // The pop-out cleared this flag; its return marks the landing, and until then nothing changes.
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) == 0) return;
  // Landed. Touchability stays with the appearance delay: cleared here before the delay is over, the
  // life that the delay's end starts would never begin, and the nozzle would never go back to its box.
  mState = kStateResting;
  if (mTimer <= 0) mHitFlags &= ~kHitOff;
}

// Being put down makes the nozzle touchable at once, with no appearance delay.
void ItemNozzle::putDown() {
  MapObjGeneral::putDown();
  mHitFlags &= ~kHitOff;
  mState = kStateResting;
}

void ItemNozzle::setModelBaseMtx() {
  // Only a held nozzle follows its holder; in any other state the item's own placement applies.
  if (mState != kStateHeld || mHolderActor == nullptr) {
    Item::setModelBaseMtx();
    return;
  }
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  Mtx m;
  const auto* live = dynamic_cast<const TLiveActor*>(mHolderActor);
  const float(*root)[4] = live != nullptr ? live->getRootMtx() : nullptr;
  if (root != nullptr) {
    MTXCopyMatrix(root, m);
  } else {
    // The player is no live actor: its placement stands for its root matrix.
    placementMatrixOf(*mHolderActor, m);
  }
  // Raised along the world's y axis, so the offset stays upright however the holder is turned: 50
  // for the rocket nozzle, 30 for the others.
  m[1][3] += mActorKind == kRocketKind ? kHeldRaiseRocket : kHeldRaise;
  // Joint 0 is written directly when the model has joint matrices; the base matrix serves only a
  // model without them.
  MTXCopyMatrix(m, model->mJointMatrices != nullptr ? model->mJointMatrices[0] : model->mBaseMatrix);
  // Keeps the position with the holder, so the nozzle is where it is seen when it is let go.
  mPosition = {m[0][3], m[1][3], m[2][3]};
}

TNameRef* makeItemNozzle(const char* defaultName) { return new (std::nothrow) ItemNozzle(defaultName); }

// Like makeItemNozzle, gives null when memory runs out.
TNameRef* makeNozzleBox(const char* defaultName) { return new (std::nothrow) NozzleBox(defaultName); }
