/*
 * Moves a model along an animated rail and hangs items on the joints whose names ask for them.
 * Set-up takes two steps: initMapObj counts those joints to size the item arrays and builds the
 * rail, then placeAfterLoad makes the items and sets the frame rates. Each frame executeState
 * hands a transform down the chain, from the rail's first joint to the model and from the model's
 * joints to the items. mItems and mItemJoints run in parallel, with the first mItemCount entries
 * in use.
 */
#include "MapObj/CoinFish.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr std::uint32_t kJointCoinKind = 0x2000000E;

Z3DModelResource* resourceOf(const TAnmModel* model) {
  if (model == nullptr || model->mModel == nullptr) return nullptr;
  return model->mModel->mModel;
}

const char* jointName(const Z3DModelResource& data, std::uint32_t i) {
  return data.mJointNames != nullptr ? data.mJointNames->nameAt(i) : nullptr;
}

}  // namespace

// Deleting mItems frees the array of pointers, not the items it points to; the rail model and the
// two arrays are what this object owns.
CoinFish::~CoinFish() {
  delete mRailModel;
  delete[] mItems;
  delete[] mItemJoints;
}

bool CoinFish::isItemJoint(const char* joint) const { return joint != nullptr && std::strstr(joint, "coin") != nullptr; }

// Names match as substrings, so the longer ones are tested first: "redcoin" and "bluecoin" both
// contain "coin" and would otherwise give a plain coin.
const char* CoinFish::itemNameForJoint(const char* joint) const {
  if (joint == nullptr) return nullptr;
  if (std::strstr(joint, "redcoin") != nullptr) return "coin_red";
  if (std::strstr(joint, "bluecoin") != nullptr) return "coin_blue";
  if (std::strstr(joint, "coin") != nullptr) return "coin";
  if (std::strstr(joint, "dust") != nullptr) return "no_data";
  return nullptr;
}

void CoinFish::initMapObj() {
  MapObjBase::initMapObj();
  delete[] mItems;
  delete[] mItemJoints;
  mItems = nullptr;
  mItemJoints = nullptr;
  mItemCapacity = 0;
  // Counted as load-after adds them: every joint but the last that names an item (the "dust"
  // joints too, which the coin test alone would leave without a slot).
  if (const Z3DModelResource* data = resourceOf(mAnmModel)) {
    // Comparing i + 1 keeps a model with no joints from wrapping below zero; five joints give the
    // indices 0 to 3.
    for (std::uint32_t i = 0; i + 1 < data->mJointCount; ++i)
      if (itemNameForJoint(jointName(*data, i)) != nullptr) ++mItemCapacity;
  }
  if (mItemCapacity > 0) {
    mItems = new (std::nothrow) MapObjBase*[static_cast<std::size_t>(mItemCapacity)]();
    mItemJoints = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(mItemCapacity)]();
    // With either array missing the capacity drops to zero, so addItem turns each item away before
    // it touches an array.
    if (mItems == nullptr || mItemJoints == nullptr) mItemCapacity = 0;
  }
  makeRailModel();
}

void CoinFish::makeRailModel() {
  const char* path = nullptr;
  const char* anim = nullptr;
  if (mActorKind == kSandBirdKind) {
    path = "/scene/mapObj/SandBirdRail.bmd";
    anim = "sandbirdrail";
  } else if (mActorKind == kCoinFishKind) {
    path = "/scene/mapObj/CoinFishRail.bmd";
    anim = "coinfishrail";
  }
  delete mRailModel;
  mRailModel = nullptr;
  // Any other kind has no rail, and setModelBaseMtx then leaves the placing to the base class.
  if (path == nullptr) return;
  TAnmModelData* data = mManager != nullptr ? mManager->getAnmModelData() : nullptr;
  mRailModel = createAnmModel(path, data, kRailFlags, kRailLoaderFlags);
  if (mRailModel == nullptr || mRailModel->mModel == nullptr) {
    OSPrintReport("[mapobj] %s: the rail %s is missing; it stays where it is placed\n",
                  mName != nullptr ? mName : "(unnamed)", path);
    delete mRailModel;
    mRailModel = nullptr;
    return;
  }
  mRailModel->setBck(anim);
  // The rail is anchored here, while mPosition still holds the placed position; executeState later
  // overwrites it with the moving joint.
  makeRotTransMtx(mRailModel->mModel->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z,
                  degToAngle16(mRotation.x), degToAngle16(mRotation.y), degToAngle16(mRotation.z));
}

MapObjBase* CoinFish::addItemForJoint(const char* joint, std::uint16_t index) {
  const char* name = itemNameForJoint(joint);
  return name != nullptr ? addItem(name, index) : nullptr;
}

MapObjBase* CoinFish::addItem(const char* itemName, std::uint16_t joint) {
  if (mItemCount >= mItemCapacity) {
    if (!mFullSaid) {
      OSPrintReport("[mapobj] %s: its %d item slots are taken; joint %u carries no \"%s\"\n",
                    mName != nullptr ? mName : "(unnamed)", static_cast<int>(mItemCapacity),
                    static_cast<unsigned>(joint), itemName);
      mFullSaid = true;
    }
    return nullptr;
  }
  // The origin will do as a start, since executeState moves each item onto its joint.
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  MapObjBase* item = nullptr;
  if (std::strcmp(itemName, "coin") == 0)
    item = gpItemManager != nullptr ? gpItemManager->makeCoin() : nullptr;
  else
    item = makeMapObjByName(itemName, zero, zero, one);
  if (item == nullptr) return nullptr;
  // Whatever the flags were, bit 0x10000000 ends up set and bit 0x40000 clear.
  if (item->mActorKind == kJointCoinKind) item->mMapObjFlags = (item->mMapObjFlags & ~0x10040000u) | 0x10000000u;
  item->makeObjAppeared();
  item->mMapObjFlags = (item->mMapObjFlags | 0x100u) & ~0x40000u;
  item->mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_CLIP_TEST);
  item->mHitFlags &= ~HitActor::kHitNoCheck;
  mItems[mItemCount] = item;
  mItemJoints[mItemCount] = joint;
  ++mItemCount;
  return item;
}

void CoinFish::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  mItemCount = 0;
  if (const Z3DModelResource* data = resourceOf(mAnmModel)) {
    // Visits the same joints as the count in initMapObj. An item that cannot be made takes no
    // slot, so the used entries stay contiguous.
    for (std::uint32_t i = 0; i + 1 < data->mJointCount; ++i)
      addItemForJoint(jointName(*data, i), static_cast<std::uint16_t>(i));
  }
  const float rate = railRate();
  if (mAnmModel != nullptr) mAnmModel->setAnmRate(rate, kAnmBck);
  if (mRailModel != nullptr) mRailModel->setAnmRate(rate, kAnmBck);
  char what[24];
  std::snprintf(what, sizeof what, "items-%d", static_cast<int>(mItemCount));
  port::trace_object("mapobj8", what, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
}

void CoinFish::setModelBaseMtx() {
  if (mRailModel == nullptr || mAnmModel == nullptr || mAnmModel->mModel == nullptr) {
    MapObjBase::setModelBaseMtx();
    return;
  }
  // mRailMtx is the identity until executeState has copied the rail's joint into it for the first
  // time.
  MTXCopyMatrix(mRailMtx, mAnmModel->mModel->mBaseMatrix);
}

void CoinFish::executeState() {
  if (mRailModel != nullptr) {
    // The rail goes first: its joint is read after calc, so the model below uses this frame's
    // transform and not the last one's.
    mRailModel->updateFrames();
    mRailModel->calc();
    const Z3DModelResource* rail = resourceOf(mRailModel);
    if (rail != nullptr && rail->mJointCount > 0 && mRailModel->mModel->mJointMatrices != nullptr) {
      MTXCopyMatrix(mRailModel->mModel->mJointMatrices[0], mRailMtx);
      mPosition = {mRailMtx[0][3], mRailMtx[1][3], mRailMtx[2][3]};
    }
  }
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    // The base matrix has to be in place before calc, which works out the joints that the items
    // are then hung on.
    setModelBaseMtx();
    mAnmModel->updateFrames();
    mAnmModel->calc();
    const Z3DModelResource* own = resourceOf(mAnmModel);
    Mtx* joints = mAnmModel->mModel->mJointMatrices;
    // An item's live state is not looked at, so the stored pointers must stay valid for as long as
    // this object runs.
    for (std::int32_t i = 0; i < mItemCount && joints != nullptr && own != nullptr; ++i) {
      MapObjBase* item = mItems[i];
      const std::uint16_t j = mItemJoints[i];
      if (item == nullptr || j >= own->mJointCount) continue;
      if (item->mAnmModel != nullptr && item->mAnmModel->mModel != nullptr)
        MTXCopyMatrix(joints[j], item->mAnmModel->mModel->mBaseMatrix);
      // The offset raises the item's position but not its drawn matrix: a joint at height 200 with
      // an offset of 30 gives a position of 230.
      item->mPosition = {joints[j][0][3], joints[j][1][3] + item->mYOffset, joints[j][2][3]};
    }
  }
  MapObjBase::executeState();
}

// Thirty frames of two sixtieths advance 0.5 each and sixty frames of one sixtieth 0.25 each, so
// both come to 15 animation frames a second.
float CoinFish::railRate() { return getSixtiethsPerFrame() * 0.25f; }

TNameRef* makeCoinFish(const char* defaultName) { return new (std::nothrow) CoinFish(defaultName); }
