/*
 * Draws second copies of actors and models for the mirror camera, and cuts their links when a
 * source is destroyed. A TMirrorActor performs its own TAnmModel at its actor's base or joint
 * matrix, while a TMirrorModel copies finished matrices out of its source instance. Both kinds
 * enlist on construction and leave on destruction; the two gone handlers walk those lists. A
 * TMirrorModel needs init first, then a calc pass, which settles the mVisible and pose that the
 * frame's view and entry passes use.
 */
#include "Strategic/screenfx/Mirror.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DSys.h"
#include "Zscene/ZSGDrawBuf.h"
#include "port/console/mtx/mtx.h"

TMirrorSources gMirrorSources;

namespace {

// The scene group the mirror camera draws.
constexpr char kNameMirrorScene[] = "\x8B\xBE\x83V\x81[\x83\x93";

// Null also when the object found under the name is of another type, so callers test one pointer
// for both cases.
template <class T>
T* findInStage(const char* name) {
  return dynamic_cast<T*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

TAnmModelData* actorAnimationData(const TLiveActor* actor) {
  return actor != nullptr && actor->mModelKeeper != nullptr ? actor->mModelKeeper->mAnmData : nullptr;
}

// An unset source reads as -1, the same value mirrorVolumeAt gives for a point in no volume, so
// decideVisible can compare the two directly.
std::int32_t currentMirror() {
  return gMirrorSources.currentMirror != nullptr ? gMirrorSources.currentMirror() : -1;
}

// The data value of the first mirror volume holding the point; -1 when none does.
std::int32_t mirrorVolumeAt(const Vec& point) {
  const TCubeVolumeSet* set = gCubeSets[kCubeMirror];
  if (set == nullptr) return -1;
  const std::int32_t cube = set->findCube(point);
  return cube < 0 ? -1 : static_cast<std::int32_t>(set->getCubeValue(cube));
}

// The doubles alive, so that a source's destruction reaches the doubles that follow it (game thread
// only). A double does not own its source: the player's body or an actor may go first.
std::vector<TMirrorActor*>& liveActorDoubles() {
  static std::vector<TMirrorActor*> doubles;
  return doubles;
}
std::vector<TMirrorModel*>& liveModelDoubles() {
  static std::vector<TMirrorModel*> doubles;
  return doubles;
}

// Goes through the whole list because several doubles may follow one actor. A second call for the
// same actor finds no match and changes nothing.
void actorGone(TLiveActor* actor) {
  for (TMirrorActor* d : liveActorDoubles()) {
    if (d->mActor == actor) d->mActor = nullptr;
  }
}

void instanceGone(Z3DModelInstance* instance) {
  for (TMirrorModel* d : liveModelDoubles()) {
    // The copy lives with the stage's heap; whoever frees it first, the double stops using it.
    if (d->mCopy == instance) d->mCopy = nullptr;
    // The copy test comes before this one, so a copy that is itself being destroyed is already
    // null when the packet flags are cleared below.
    if (d->mSource != instance) continue;
    // Recorded "always" packets would keep drawing the copy; hide them while its data still lives.
    if ((d->mFlags & TMirrorModel::kAlways) != 0 && d->mCopy != nullptr) clearMaterialPacketFlags(d->mCopy);
    d->mSource = nullptr;
    d->mSourceGone = true;
    // Cleared here as well as in decideVisible, since a view or entry pass may still come before
    // the next calc pass.
    d->mVisible = 0;
  }
}

// Runs for each double, yet the handlers need no count: addGoneHook gives a repeated hook one
// place, and the instance handler is a plain assignment.
template <class T>
void enlist(std::vector<T*>& list, T* item) {
  list.push_back(item);
  TLiveActor::addGoneHook(&actorGone);
  gZ3DInstanceGone = &instanceGone;
}

// An item that is not in the list leaves it unchanged; the others keep their order.
template <class T>
void unlist(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// Delegates to the shared-data constructor, which does the enlisting, so the double enters the
// list once.
TMirrorActor::TMirrorActor(TLiveActor* actor, std::int32_t joint, const char* modelPath, std::uint32_t loaderFlags,
                           std::uint32_t modelFlags, const char* name)
    : TMirrorActor(actor, joint, createSharedModelData(modelPath, loaderFlags), modelFlags, name) {}

TMirrorActor::TMirrorActor(TLiveActor* actor, std::int32_t joint, TSharedModelData* shared, std::uint32_t modelFlags,
                           const char* name)
    : TViewObj(name), mActor(actor), mJoint(joint) {
  mModel = createAnmModelShared(shared, actorAnimationData(actor), modelFlags);
  enlist(liveActorDoubles(), this);
}

TMirrorActor::TMirrorActor(TLiveActor* actor, std::int32_t joint, TAnmModel* model, const char* name)
    : TViewObj(name), mActor(actor), mJoint(joint), mModel(model) {
  enlist(liveActorDoubles(), this);
}

// Leaving the list keeps a later gone call from writing into a freed double. mModel is not deleted
// here.
TMirrorActor::~TMirrorActor() { unlist(liveActorDoubles(), this); }

TMirrorModel::TMirrorModel(const char* name) : TViewObj(name) { enlist(liveModelDoubles(), this); }

TMirrorModel::~TMirrorModel() { unlist(liveModelDoubles(), this); }

// The result points into the actor model's own matrices, so it is fetched anew in each calc pass
// rather than kept.
const float (*TMirrorActor::getFollowMtx() const)[4] {
  if (mActor == nullptr || mActor->mAnmModel == nullptr) return nullptr;
  const Z3DModelInstance* model = mActor->mAnmModel->mModel;
  if (model == nullptr) return nullptr;
  if (mJoint == -1) return model->mBaseMatrix;
  // A joint the model lacks follows nothing rather than reading past the joint matrices.
  if (mJoint < 0 || model->mModel == nullptr || model->mJointMatrices == nullptr ||
      mJoint >= static_cast<std::int32_t>(model->mModel->mJointCount))
    return nullptr;
  return model->mJointMatrices[mJoint];
}

void TMirrorActor::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mActor == nullptr || mModel == nullptr) return;
  // LIVE_FROZEN is not in this mask: the double of a frozen actor still performs.
  if ((mActor->mLiveFlag & (TLiveActor::LIVE_DEAD | TLiveActor::LIVE_HIDDEN | TLiveActor::LIVE_CLIPPED)) != 0) return;
  if ((passFlags & kZSGPassCalc) != 0 && mModel->mModel != nullptr) {
    const float(*follow)[4] = getFollowMtx();
    // Set before mModel->perform below, so that the calc pass starts from this frame's placement.
    // When there is nothing to follow, the previous base matrix stays.
    if (follow != nullptr) MTXCopyMatrix(follow, mModel->mModel->mBaseMatrix);
  }
  // The light is chosen from the actor's ground and position, not from where the double's joint
  // is.
  if ((passFlags & kZSGPassEntry) != 0) mModel->updateLightType(mActor->mGroundPoly, mActor->mPosition);
  mModel->perform(passFlags, &context);
}

void TMirrorModel::init(Z3DModelInstance* source, std::uint16_t flags) {
  // A double is made once: a second copy would join the mirror scene twice, and an "always" copy's
  // packets stay recorded in the MirrorAlways buffers, so the first one cannot go.
  if (mSource != nullptr || mCopy != nullptr || mSourceGone) return;
  mSource = source;
  mFlags = flags;
  // With a null source neither pointer is set, so a later init with a real instance still takes
  // effect.
  if (source == nullptr) return;
  if ((flags & kSharedCopy) != 0) {
    auto* shared = dynamic_cast<TSharedDataModel*>(source);
    // If the source is not a TSharedDataModel, or memory runs out, mCopy stays null. The double
    // still joins the scene, but its perform then submits nothing.
    if (shared != nullptr) mCopy = new (std::nothrow) TSharedDataModel(shared->mShared, 3, 1);
  } else {
    mCopy = new (std::nothrow) Z3DModelInstance(source->mModel, 0, 1);
  }
  if (auto* scene = findInStage<TViewObjPtrListT>(kNameMirrorScene)) scene->append(this);
  if ((flags & kAlways) != 0 && mCopy != nullptr) entryModelToMirrorAlways(mCopy);
}

void entryModelToMirrorAlways(Z3DModelInstance* model) {
  entryModelToDrawBuffers(model, "DrawBuf MirrorAlways Opa", "DrawBuf MirrorAlways Xlu");
}

bool entryModelToDrawBuffers(Z3DModelInstance* model, const char* opaqueName, const char* translucentName) {
  auto* opaque = findInStage<TDrawBufObj>(opaqueName);
  auto* translucent = findInStage<TDrawBufObj>(translucentName);
  // Tested before the library's buffers are touched, so a false return leaves them as they were.
  if (model == nullptr || opaque == nullptr || translucent == nullptr) return false;
  // submit records into whichever buffers are current. They are put back afterwards, or models
  // submitted later would land in these two as well.
  Z3DPacketBuffer* const savedOpaque = gZ3DSys.mOpaqueBuffer;
  Z3DPacketBuffer* const savedTranslucent = gZ3DSys.mTranslucentBuffer;
  gZ3DSys.mOpaqueBuffer = opaque->mBuffer;
  gZ3DSys.mTranslucentBuffer = translucent->mBuffer;
  model->calcJointsAlt();
  model->calcView();
  model->submit();
  gZ3DSys.mOpaqueBuffer = savedOpaque;
  gZ3DSys.mTranslucentBuffer = savedTranslucent;
  return true;
}

bool TMirrorModel::decideVisible() {
  if ((mFlags & kNeverShown) != 0 || mSourceGone) return false;
  // The packets of an "always" double are already recorded, so it is shown or hidden through their
  // material flags, with no volume or plane test.
  if ((mFlags & kAlways) != 0) {
    const bool shown = (mFlags & (kByPlayer | kWithoutVolume)) != 0 || currentMirror() != -1;
    if (shown) setMaterialPacketFlags(mCopy);
    else clearMaterialPacketFlags(mCopy);
    return shown;
  }
  Vec p{0.0f, 0.0f, 0.0f};
  // Without a player the point stays at the origin and is still tested against the volumes.
  if ((mFlags & kByPlayer) != 0) {
    if (const float* player = gMirrorSources.playerPosition != nullptr ? gMirrorSources.playerPosition() : nullptr)
      p = {player[0], player[1], player[2]};
  } else if (mSource != nullptr) {
    // The fourth column of the base matrix is its translation, the source's position.
    p = {mSource->mBaseMatrix[0][3], mSource->mBaseMatrix[1][3], mSource->mBaseMatrix[2][3]};
  }
  const std::int32_t volume = mirrorVolumeAt(p);
  // The point must lie in the active mirror's volume. Both being -1 also passes, and the next line
  // then shows only doubles flagged to do without a volume.
  if (volume != currentMirror()) return false;
  if (volume == -1) return (mFlags & (kByPlayer | kWithoutVolume)) != 0;
  Vec normal{};
  float constant = 0.0f;
  if (gMirrorSources.mirrorPlane == nullptr || !gMirrorSources.mirrorPlane(volume, &normal, &constant)) return false;
  // Signed distance to the plane. With normal (0, 1, 0) and constant -100, a point at y = 60 gives
  // -40 and is shown; at y = 40 it gives -60 and is hidden.
  return normal.x * p.x + normal.y * p.y + normal.z * p.z + constant >= kBehindPlane;
}

void TMirrorModel::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassCalc) != 0) {
    mVisible = decideVisible() ? 1 : 0;
    if (mVisible == 0) return;
    // The counts below come from the source's resource, so the copy must use the same one for its
    // arrays to match them in length.
    if (mCopy != nullptr && mSource != nullptr && mCopy->mModel == mSource->mModel && mSource->mModel != nullptr) {
      const Z3DModelResource* model = mSource->mModel;
      if (mSource->mJointMatrices != nullptr && mCopy->mJointMatrices != nullptr)
        std::memcpy(mCopy->mJointMatrices, mSource->mJointMatrices, sizeof(Mtx) * model->mJointCount);
      if (mSource->mEnvelopeMatrices != nullptr && mCopy->mEnvelopeMatrices != nullptr)
        std::memcpy(mCopy->mEnvelopeMatrices, mSource->mEnvelopeMatrices, sizeof(Mtx) * model->mEnvelopeCount);
    }
  }
  // Passes without calc rely on the mVisible left by the last calc pass.
  if (mVisible == 0 || mCopy == nullptr) return;
  if ((passFlags & kZSGPassViewCalc) != 0) mCopy->calcView();
  // An "always" copy was recorded by init; submitting it here would draw it a second time.
  if ((passFlags & kZSGPassEntry) != 0 && (mFlags & kAlways) == 0) mCopy->submit();
}
