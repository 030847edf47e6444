/*
 * Supplies the triggers that let hidden items out, on top of the shared release code. The simple
 * objects release on one touch, water hit, fruit or hip drop and die at once; baskets swallow
 * fruit and stay. Pictures gather progress in mAlpha, which water, a barrel or finish() pushes
 * through addAlpha until it passes a limit and the virtual complete() runs, while storeAlpha
 * copies it to the model's colours. Boxes only start breaking in kill(), and executeState releases
 * the item when the animation ends.
 */
#include "MapObj/HideObjects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Fruit.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/Shine.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "StandIn/StandIns.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zutil/ZTLFontBase.h"
#include "port/console/os/os.h"

namespace {

constexpr char kMelonFileA[] = "/scene/mapObj/WaterMelonBlockA.zpa";
constexpr char kMelonFileB[] = "/scene/mapObj/WaterMelonBlockB.zpa";
// "ふたご落書きＡ", "ふたご落書きＢ" and "カメラ".
constexpr char kTwinA[] = "\x82\xD3\x82\xBD\x82\xB2\x97\x8E\x8F\x91\x82\xAB\x82\x60";
constexpr char kTwinB[] = "\x82\xD3\x82\xBD\x82\xB2\x97\x8E\x8F\x91\x82\xAB\x82\x61";
constexpr char kCameraSuffix[] = "\x83\x4A\x83\x81\x83\x89";
constexpr std::size_t kTwinTagBytes = 4;

constexpr std::uint32_t kCoconutKind = 0x40000390, kPapayaKind = 0x40000391, kPineKind = 0x40000392;
constexpr std::uint32_t kDurianKind = 0x40000393, kBananaKind = 0x40000394;
constexpr float kTiltedBasketRadius = 400.0f, kTiltedBasketHeight = 200.0f;
constexpr std::int32_t kWashedEvent = 8;  // the world event of a picture washed through

// A fruit leaves the stage by going back to its pool: a growing fruit waits to grow at home again,
// any other fruit-kind object dies.
void removeFruit(MapObjBase& fruit) {
  if (auto* reset = dynamic_cast<ResetFruit*>(&fruit)) reset->respawnNow();
  else fruit.kill();
}

// Element (1, 2) of the model's first joint matrix: near 1 for a picture lying on the floor, near
// -1 for one on the ceiling; 0 without a jointed model.
float firstJointTilt(const MapObjBase& object) {
  const Z3DModelInstance* model = mapObjModel(object);
  if (model == nullptr || model->mModel == nullptr || model->mModel->mJointCount < 1 || model->mJointMatrices == nullptr)
    return 0.0f;
  return model->mJointMatrices[0][1][2];
}

// `a` then `b` into `out` (room for `cap` bytes and the end): whole Shift-JIS characters only, so a
// cut never leaves half a character.
void copyWholeCharacters(char* out, std::size_t cap, const char* a, const char* b) {
  std::size_t n = 0;
  for (const char* part : {a, b}) {
    for (const char* p = part; *p != '\0';) {
      // A lead byte right before the terminator counts as one byte, so the copy never steps over
      // the end of the string.
      const std::size_t w = ZTLIsSjisLeadByte(static_cast<std::uint8_t>(*p)) && p[1] != '\0' ? 2 : 1;
      // With room for 5 bytes and three two-byte characters, two are copied (4 bytes) and the
      // third would need 6, so the text ends there. A cut inside `a` also drops all of `b`.
      if (n + w > cap) {
        out[n] = '\0';
        return;
      }
      std::memcpy(out + n, p, w);
      n += w;
      p += w;
    }
  }
  out[n] = '\0';
}

}  // namespace

// ---- Touch, water, fruit and hip-drop triggers ------------------------------------------------------

void HideObj::touchPlayer(HitActor*) {
  // Past this check the object breaks even when it is disarmed or holds nothing; the release then
  // simply does nothing.
  if (!isPlayerBelowObjRising(*this)) return;
  releaseWithOffset(100.0f);
  makeObjDead();
  traceMapObj("mapobj-hide", "broken", *this);
}

bool WaterHitHideObj::hitByWater(HitActor*) {
  releaseWithOffset(50.0f);
  makeObjDead();
  return true;
}

void FruitHitHideObj::touchActor(HitActor* actor) {
  auto* fruit = dynamic_cast<MapObjBase*>(actor);
  // Actors that are not fruit still get the base's touch handling.
  if (fruit == nullptr || !isFruitKind(*fruit)) {
    HideObjBase::touchActor(actor);
    return;
  }
  releaseWithOffset(50.0f);
  emitReleaseEffect();
  makeObjDead();
  removeFruit(*fruit);
}

void HipDropHideObj::touchPlayer(HitActor*) {
  // Walking over or standing on the object does nothing; the player's status must be exactly the
  // hip drop at the moment of the touch.
  if (getPlayerStatus() != kHipDropStatus) return;
  releaseWithOffset(0.0f);
  makeObjDead();
}

// ---- Fruit baskets ------------------------------------------------------------------------------------

void FruitBasket::afterLoad() {
  HideObjBase::afterLoad();
  // Any x rotation swaps the hit sizes for fixed ones, the same for attack and damage.
  // calcBoundRadius comes after all four are set; an upright basket keeps the sizes it has.
  if (mRotation.x != 0.0f) {
    mAttackRadius = mDamageRadius = kTiltedBasketRadius;
    mAttackHeight = mDamageHeight = kTiltedBasketHeight;
    calcBoundRadius();
  }
}

void FruitBasket::touchActor(HitActor* actor) {
  auto* fruit = dynamic_cast<MapObjBase*>(actor);
  if (fruit != nullptr && isFruitKind(*fruit)) {
    checkFruit(*fruit);
    return;
  }
  HideObjBase::touchActor(actor);
}

void FruitBasket::checkFruit(MapObjBase& fruit) {
  const TCollisionTriangle* in = nullptr;
  // Which surface shows that the fruit is inside depends on the tilt: at 30 degrees it is the
  // triangle the fruit lies on, at 90 or 180 the one found above it. Without a map, a tilted
  // basket finds no triangle and takes nothing.
  if (std::fabs(mRotation.x) < 45.0f) {
    in = fruit.mGroundPoly;
  } else if (const TMap* map = TMap::current()) {
    map->checkRoof(fruit.mPosition.x, fruit.mPosition.y, fruit.mPosition.z, &in);
  }
  // Touching the hit volume is not enough: the triangle must belong to this very basket, so fruit
  // lying on the ground beside it is left alone.
  if (in == nullptr || static_cast<const HitActor*>(in->mOwner) != this) return;
  acceptFruit(fruit);
}

void FruitBasket::acceptFruit(MapObjBase& fruit) {
  if (mAnmModel != nullptr) mAnmModel->setBck("basket");
  // An armed item comes first, whatever kind of fruit was thrown in. Its release clears mArmed, so
  // the next fruit falls through to the test against mWantedKind, where 0 means that no kind is
  // asked for.
  if (mArmed && mItem != nullptr) {
    releaseWithOffset(0.0f);
    startMapObjSoundAt(kAcceptSound, mPosition);
    startSoundNoPosGated(kRightSound);
  } else if (mWantedKind == 0) {
    startMapObjSoundAt(kEmptySound, mPosition);
  } else if (mWantedKind != fruit.mActorKind) {
    startSoundNoPosGated(kWrongSound);
  } else {
    startMapObjSoundAt(kAcceptSound, mPosition);
    startSoundNoPosGated(kRightSound);
  }
  // The fruit is used up in every case, the wrong kind included.
  removeFruit(fruit);
  traceMapObj("mapobj-basket", "fruit", *this);
}

std::uint32_t FruitBasket::getFruitNum(std::uint32_t) const { return 0; }

void FruitBasketEvent::acceptFruit(MapObjBase& fruit) {
  FruitBasket::acceptFruit(fruit);
  // Counting does not depend on whether the fruit was the wanted one. The kind picks the slot: a
  // durian adds to mFruitNum[1], and a kind outside the list leaves the index at -1 and changes no
  // count.
  std::int32_t index = -1;
  switch (fruit.mActorKind) {
    case kBananaKind: index = 0; break;
    case kDurianKind: index = 1; break;
    case kPapayaKind: index = 2; break;
    case kPineKind: index = 3; break;
    case kCoconutKind: index = 4; break;
    default: break;  // the red pepper counts nothing
  }
  if (index >= 0) ++mFruitNum[index];
  removeFruit(fruit);
  fruit.mHitFlags = 0;
}

std::uint32_t FruitBasketEvent::getFruitNum(std::uint32_t index) const {
  // An index past the last counter reads as 0 and not beyond the array.
  return index < kFruitCount ? mFruitNum[index] : 0;
}

void FruitBasketEvent::clearFruitNum() {
  for (std::uint32_t& n : mFruitNum) n = 0;
}

// ---- Pictures -------------------------------------------------------------------------------------------

void PictureHideObj::loadExtra(ZSPInputStream& stream) {
  // The colours follow the hide parameters in the stream, so the base has to read its part first.
  HideObjBase::loadExtra(stream);
  mColoursMissing = !readPictureColours(stream, mColours, &mColoursRefused);
}

void PictureHideObj::load(ZSPInputStream& stream) {
  HideObjBase::load(stream);
  if (mColoursMissing && !mRecordRefused) refuseMapObjRecord(*this, mColoursRefused);
  mStep = 1.8f;
  mBarrelStep = 1.0f;
  mSpeed = 0.4f;
  // The pose picks the defaults: a wall picture keeps a step of 1.8, a floor one takes 2.8 and a
  // ceiling one 2.5. On the ceiling a y scale of 2 gives an offset of -20. afterLoad may replace
  // the step again for some kinds.
  const float tilt = firstJointTilt(*this);
  if (tilt > 0.7f) {
    mYOffset = 0.0f;
    mAttackHeight = mDamageHeight = 40.0f;
    mStep = 2.8f;
  } else if (tilt < -0.7f) {
    mYOffset = -10.0f * mScale.y;
    mAttackHeight = mDamageHeight = 30.0f;
    mStep = 2.5f;
  }
  storeAlpha();
}

void PictureHideObj::afterLoad() {
  HideObjBase::afterLoad();
  if (mRecordRefused) return;
  // The base only disarms an object whose blue coin is taken; a picture goes away altogether.
  if (mItem != nullptr && mItemCode <= 49 && isBlueCoinTaken(mItemCode)) {
    makeObjDead();
    return;
  }
  // Without object data the kind is 0, which matches no case, so the limits, mode and steps set
  // earlier stay.
  const std::uint32_t kind = mObjData != nullptr ? mObjData->actorKind : 0;
  switch (kind) {
    case 0x40000012:  // the shine sign
      mAlphaMin = 32.0f, mAlphaMax = 100.0f;
      // More alpha per hit means fewer hits: from 32 past 100 takes 46 hits at 1.5 and 142 at
      // 0.48.
      mStep = firstJointTilt(*this) > 0.7f ? 1.5f : 0.48f;
      mSpeed = 0.2f;
      mMode = kModeUp;
      break;
    case 0x40000013: case 0x40000018: case 0x40000019: case 0x4000001A:
      mAlphaMin = 20.0f;
      mMode = kModeDown;
      break;
    case 0x40000020:
      mAlphaMin = 30.0f, mAlphaMax = 170.0f;
      mStep = 1.2f;
      mMode = kModeUp;
      break;
    case kPosterKind:
      mAlphaMin = 0.0f, mAlphaMax = 255.0f;
      mMode = kModeDown;
      break;
    case kPictureKind:
      mAlphaMin = 0.0f, mAlphaMax = 200.0f;
      mStep = 0.4f;
      mMode = kModeUp;
      break;
    default: break;
  }
  // Must follow the switch, which settles the mode and both limits. Counting up starts at the
  // lower limit, counting down at the upper one.
  mAlpha = mMode == kModeUp ? mAlphaMin : mAlphaMax;
  // A released coin has to be able to run out, since its expiry sends the message 5 that arms the
  // picture again.
  if (mItem != nullptr && isCoinKind(*mItem)) mItem->mMapObjFlags &= ~Item::kFlagNeverExpires;
  if (mItem != nullptr && mItem->mActorKind == kShineKind && mItem->mObjIndex != Shine::kNoNumber) {
    const TFlagStore* flags = TFlagStore::instance();
    // A shine the player already has leaves its picture finished from the start: alpha at the far
    // end and the state done, with no release.
    if (flags != nullptr && flags->hasShine(static_cast<std::int32_t>(mItem->mObjIndex))) {
      mAlpha = farEnd();
      mPictureState = kStateDone;
    }
  }
  storeAlpha();
}

bool PictureHideObj::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Tested before the done state, because the coin came out of a picture that is already done;
  // after that check the message would be refused and the picture would stay disarmed. The return
  // skips the base, so mArmed is set here.
  if (message == kMsgArm && sender != nullptr && isCoinKind(*sender)) {
    mHitFlags = 0;
    mPictureState = kStateAuto;
    mArmed = true;
    return true;
  }
  if (mPictureState == kStateDone) return false;
  // One barrel hit is enough: the state makes executeState add mBarrelStep each frame until
  // complete() ends it.
  if (sender != nullptr && sender->mActorKind == kBarrelKind) {
    mPictureState = kStateBarrel;
    return true;
  }
  return HideObjBase::receiveMessage(sender, message);
}

void PictureHideObj::touchActor(HitActor* actor) {
  if (actor != nullptr && actor->mActorKind == kBarrelKind && mPictureState != kStateDone) {
    mPictureState = kStateBarrel;
    return;
  }
  HideObjBase::touchActor(actor);
}

bool PictureHideObj::hitByWater(HitActor* sender) {
  const Vec* v = getDropVelocity(sender);
  const Vec facing = forwardAxisOf(*this);
  // From behind: the drop flies the way the picture faces.
  if (v != nullptr && v->x * facing.x + v->y * facing.y + v->z * facing.z > 0.0f) return false;
  const TModelWaterManager* water = TModelWaterManager::current();
  const std::int32_t drop = getDropIndex(sender);
  // The index is checked against the pool before mType and mPos are read with it. The type only
  // decides the effect and sound; drops of other types wash the picture just the same.
  if (water != nullptr && drop >= 0 && drop < TModelWaterManager::kMaxDrops && (water->mType[drop] & 0xF) == 1) {
    if (gParticleManager != nullptr) gParticleManager->emit(kDropEffect, &water->mPos[drop], 0, this);
    startMapObjSoundAt(kDropSound, mPosition);
  }
  addAlpha(mStep);
  if (mObjData != nullptr && mObjData->actorKind == kPosterKind && mAnmModel != nullptr) {
    // Once, as the wash carries the poster's frame over 200.
    const Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck);
    // The window is one step wide, so a frame that moves by mStep per hit lands in it once: with
    // 1.8, going from 199.8 to 201.6 plays the sound and the next, 203.4, does not.
    if (frames != nullptr && frames->mFrame >= 200.0f && frames->mFrame < 200.0f + mStep)
      startMapObjSoundAt(kPosterSound, mPosition);
  }
  return true;
}

// Progress must go beyond the limit: landing exactly on it does not complete the picture. With
// limits 32 and 100 and a step of 1, the 68th call reaches 100 and the 69th completes.
void PictureHideObj::addAlpha(float d) {
  bool passed;
  if (mMode == kModeUp) {
    mAlpha += d;
    passed = mAlpha > mAlphaMax;
  } else {
    mAlpha -= d;
    passed = mAlpha < mAlphaMin;
  }
  if (passed) {
    standin::mpReportEvent(this, getPlayerActor(), kWashedEvent);
    // Virtual, so a derived picture's own ending runs here. storeAlpha follows in either case and
    // pulls the overshoot back to the limit.
    complete();
  }
  storeAlpha();
}

void PictureHideObj::storeAlpha() {
  // Clamping comes before the narrowing to a byte, so what reaches the model stays within the
  // limits. Without a model the value is still clamped and kept.
  if (mAlpha < mAlphaMin) mAlpha = mAlphaMin;
  if (mAlpha > mAlphaMax) mAlpha = mAlphaMax;
  mAlphaByte = static_cast<std::uint8_t>(mAlpha);
  const Z3DModelInstance* model = mapObjModel(*this);
  Z3DModelResource* data = model != nullptr ? model->mModel : nullptr;
  if (data == nullptr) return;
  for (std::uint32_t m = 0; m < data->mMaterialCount; ++m) {
    Z3DMaterial* material = data->mMaterials[m];
    if (material == nullptr || material->mTevBlock == nullptr) continue;
    // The first three TEV colours of each material take the record's red, green and blue but share
    // this one alpha, so they fade together.
    for (std::uint32_t c = 0; c < 3; ++c) {
      const GXColorS10 colour = {mColours[c][0], mColours[c][1], mColours[c][2], mAlphaByte};
      material->mTevBlock->setTevColor(c, colour);
    }
  }
}

void PictureHideObj::executeState() {
  HideObjBase::executeState();
  if (mPictureState == kStateBarrel) {
    addAlpha(mBarrelStep);
  } else if (mPictureState == kStateAuto) {
    const float end = farEnd();
    // This state moves by mSpeed a frame and stops on the end value instead of passing it. It goes
    // round addAlpha, so it never calls complete() and releases nothing.
    if (mMode == kModeUp) mAlpha = mAlpha + mSpeed < end ? mAlpha + mSpeed : end;
    else mAlpha = mAlpha - mSpeed > end ? mAlpha - mSpeed : end;
    storeAlpha();
  }
}

void PictureHideObj::complete() {
  if (mObjData != nullptr && mObjData->actorKind == kPosterKind) {
    startMapObjSoundAt(kPosterDoneSound, mPosition);
    startSoundNoPosGated(kDoneSound);
  }
  // The picture is not killed: it stays in the scene as a finished image without collision, no
  // longer a target for hits.
  removeCollision();
  mHitFlags |= kHitNotTarget;
  releaseAt(releasePoint());
  mPictureState = kStateDone;
  traceMapObj("mapobj-picture", "done", *this);
}

void PictureHideObj::finish() {
  // The whole range plus 1 passes the limit from any starting point: with limits 30 and 170 it
  // adds 141, and even 30 becomes 171. The normal ending then runs, event and release included.
  if (mPictureState != kStateDone) addAlpha(mAlphaMax - mAlphaMin + 1.0f);
}

bool PictureRudoza::isRudoza() const { return mObjData != nullptr && mObjData->actorKind == kPictureKind; }

void PictureRudoza::touchActor(HitActor* actor) {
  PictureHideObj::touchActor(actor);
  // Only a finished picture answers a touch. mTouched limits it to one sound per contact, and
  // mTimer must have run down as well before the next.
  if (actor == nullptr || !isRudoza() || mPictureState != kStateDone || mTouched || mTimer > 0) return;
  const float dx = actor->mPosition.x - mPosition.x, dy = actor->mPosition.y - mPosition.y;
  const float dz = actor->mPosition.z - mPosition.z;
  if (std::sqrt(dx * dx + dy * dy + dz * dz) >= kTouchRange) return;
  mTimer = kTouchWait;
  startMapObjSoundAt(kTouchSound, mPosition);
  mTouched = true;
}

void PictureRudoza::executeState() {
  PictureHideObj::executeState();
  // The latch opens only when nothing touches the picture any more, so an actor that stays in
  // contact does not repeat the sound.
  if (mHitCount == 0) mTouched = false;
}

void PictureRudoza::complete() {
  // The shared ending comes first and releases the item; the sounds below are extra and belong to
  // one kind only.
  PictureHideObj::complete();
  if (!isRudoza()) return;
  startSoundNoPosGated(kDoneSound);
  startMapObjSoundAt(kDoneSoundAt, mPosition);
}

void PictureTwin::afterLoad() {
  PictureHideObj::afterLoad();
  copyWholeCharacters(mCamera, kCameraBytes, mName != nullptr ? mName : "", kCameraSuffix);
  const char* a = mName != nullptr ? std::strstr(mName, kTwinA) : nullptr;
  // Only the twin whose name holds the first-part text searches. The other one returns here and
  // gets its partner from the assignment at the end of that search.
  if (a == nullptr) return;
  const char* tag = a + std::strlen(kTwinA);
  // This also guarantees that the memcpy of the tag stays inside mName.
  if (std::strlen(tag) < kTwinTagBytes) {
    OSPrintReport("[mapobj] %s: the twin picture's name has no %zu-byte tag after its first part; it has no partner\n",
                  mName, kTwinTagBytes);
    return;
  }
  // sizeof kTwinB counts its terminator, so the buffer holds the 14 bytes of the name, the 4 of
  // the tag and the closing zero. Anything after the tag in mName is ignored.
  char partnerName[sizeof kTwinB + kTwinTagBytes];
  std::memcpy(partnerName, kTwinB, sizeof kTwinB - 1);
  std::memcpy(partnerName + sizeof kTwinB - 1, tag, kTwinTagBytes);
  partnerName[sizeof partnerName - 1] = '\0';
  mPartner = dynamic_cast<PictureTwin*>(TNameRefFactory::searchRoot(TNameRef::hashName(partnerName), partnerName));
  if (mPartner == nullptr) {
    OSPrintReport("[mapobj] %s: no partner picture \"%s\" in the scene\n", mName, partnerName);
    return;
  }
  // Links both ways, so either twin can be washed first and still find the other.
  mPartner->mPartner = this;
}

void PictureTwin::complete() {
  removeCollision();
  mHitFlags |= kHitNoCheck;
  // This ending replaces the base's and does not go through releaseAt, so it has to test mArmed,
  // adopt the item and clear mArmed itself.
  MapObjBase* item = mArmed ? itemToRelease() : nullptr;
  if (item != nullptr) {
    // The item comes out of the partner, with the partner's position and rotation but this
    // picture's launch speeds. Without a partner it comes out here.
    const MapObjBase& at = mPartner != nullptr ? static_cast<const MapObjBase&>(*mPartner) : *this;
    launchSelfFrom(*item, at.mPosition, at.mRotation, mLaunchSpeed, mUpSpeed);
    if (isCoinKind(*item)) emitBoundWithScale(item, kCoinEffect, 0, &item->mPosition, {1.0f, 1.0f, 1.0f});
    adoptReleased(*item);
    startSoundNoPosGated(kAppearSound);
    if (TRuvDirector* director = TRuvDirector::current())
      director->requestDemoCamera(mCamera, &item->mPosition.x, -1, 0.0f, false, nullptr, nullptr, nullptr, nullptr);
    mArmed = false;
  }
  mPictureState = kStateDone;
  traceMapObj("mapobj-picture", "done", *this);
}

// ---- Breakable boxes ----------------------------------------------------------------------------------

void BreakableHideBlock::initMapObj() {
  HideObjBase::initMapObj();
  // The two effects are registered only for the kind that emits them when it breaks.
  if (mObjData != nullptr && mObjData->actorKind == kMelonKind) {
    registerParticleOnce(kMelonFileA, kMelonEffectA);
    registerParticleOnce(kMelonFileB, kMelonEffectB);
  }
}

bool BreakableHideBlock::receiveMessage(HitActor*, std::uint32_t message) {
  // Every other message is refused here without reaching the base.
  if (message != kMsgHipDrop) return false;
  if (mObjData != nullptr && mObjData->actorKind == kMelonKind) {
    if (gParticleManager != nullptr) {
      gParticleManager->emit(kMelonEffectA, &mPosition, 0, this);
      gParticleManager->emit(kMelonEffectB, &mPosition, 0, this);
    }
    startMapObjSoundAt(kMelonSound, mPosition);
  }
  // Virtual: a WoodBox runs its own kill() from here, with the search for neighbours.
  kill();
  return true;
}

void BreakableHideBlock::kill() {
  // Despite the name the object lives on until its animation has played. Collision and hit checks
  // go at once, so nothing can stand on it or hit it meanwhile.
  startAnim(2);
  removeCollision();
  mHitFlags |= kHitNoCheck;
  mLiveFlag |= LIVE_NO_SHADOW | LIVE_NO_GROUND_CHECK;
  mTimer = -1;
  mState = kStateBreaking;
  traceMapObj("mapobj-box", "breaking", *this);
}

void BreakableHideBlock::executeState() {
  HideObjBase::executeState();
  // The item appears only when the breaking animation is over, and the object dies in the same
  // frame, so this runs once.
  if (mState != kStateBreaking || !isAnimEnd()) return;
  releaseWithOffset(0.0f);
  makeObjDead();
  traceMapObj("mapobj-box", "broken", *this);
}

void WoodBox::kill() {
  // A box already breaking (or gone) is not broken again: two boxes under the hero find each other.
  if (mState == kStateBreaking || isDead()) return;
  // Sets the breaking state before the neighbours are searched. A neighbour that finds this box
  // again is turned away by the check above, which ends the recursion.
  BreakableHideBlock::kill();
  startMapObjSoundAt(kBreakSound, mPosition);
  const TRuvio* hero = getPlayerActor();
  const TMap* map = TMap::current();
  if (hero == nullptr || map == nullptr) return;
  // Four points around the hero, one per corner of a square, find the boxes when he stands across
  // an edge or where several meet.
  const float dx[4] = {kProbeSide, kProbeSide, -kProbeSide, -kProbeSide};
  const float dz[4] = {kProbeSide, -kProbeSide, kProbeSide, -kProbeSide};
  for (int i = 0; i < 4; ++i) {
    const TCollisionTriangle* ground = nullptr;
    const float y = map->checkGround(hero->mPosition.x + dx[i], hero->mPosition.y + kProbeAbove,
                                     hero->mPosition.z + dz[i], &ground);
    // The probe starts above the hero's feet, so it can hit a surface he is not standing on; only
    // one close to his height counts.
    if (ground == nullptr || std::fabs(hero->mPosition.y - y) >= kStandWithin) continue;
    auto* owner = static_cast<HitActor*>(ground->mOwner);
    if (owner == nullptr || owner == this || owner->mActorKind != kKind) continue;
    // The neighbour goes through the full kill(), so it probes around the hero in turn.
    if (auto* box = dynamic_cast<WoodBox*>(owner)) box->kill();
  }
}

// ---- Factory ----------------------------------------------------------------------------------------

TNameRef* makeHideObj(const char* name) { return new (std::nothrow) HideObj(name); }
// Like the other makers here, this gives null when memory runs out, since the nothrow form of new
// is used.
TNameRef* makeWaterHitHideObj(const char* name) { return new (std::nothrow) WaterHitHideObj(name); }
TNameRef* makeFruitHitHideObj(const char* name) { return new (std::nothrow) FruitHitHideObj(name); }
TNameRef* makeHipDropHideObj(const char* name) { return new (std::nothrow) HipDropHideObj(name); }
TNameRef* makeFruitBasket(const char* name) { return new (std::nothrow) FruitBasket(name); }
TNameRef* makeFruitBasketEvent(const char* name) { return new (std::nothrow) FruitBasketEvent(name); }
TNameRef* makeWaterHitPictureHideObj(const char* name) { return new (std::nothrow) PictureHideObj(name); }
TNameRef* makeHideObjPictureTwin(const char* name) { return new (std::nothrow) PictureTwin(name); }
TNameRef* makePictureRudoza(const char* name) { return new (std::nothrow) PictureRudoza(name); }
TNameRef* makeWatermelonBlock(const char* name) { return new (std::nothrow) BreakableHideBlock(name); }
TNameRef* makeWoodBox(const char* name) { return new (std::nothrow) WoodBox(name); }
