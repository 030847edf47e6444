// The model and animation wrapper, its six animation slots and the switch table.
#include "Strategic/AnmModel.h"

#include <cstring>
#include <new>

#include "Map/MapCollision.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/BlendMtxCalc.h"
#include "Strategic/gxstate/LightManager.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Zutil/ZTLNameTable.h"
#include "port/region.h"

namespace {

// The match is case-sensitive and may sit anywhere in the name, since strstr finds the first
// occurrence and not only an ending. A null name gives null, like a name without the extension.
const char* findExtension(const char* fileName, const char* extension) {
  return fileName != nullptr ? std::strstr(fileName, extension) : nullptr;
}


}  // namespace

// ---- TAnmSlot -------------------------------------------------------------------------------------

bool TAnmSlot::select(std::int32_t index) {
  // The index is stored before it is checked, so a negative request leaves the slot idle. Both
  // failing paths keep the previous mAnim, which is why mIndex, not mAnim, tells whether the slot
  // is playing.
  mIndex = index;
  if (index < 0) return false;
  Z3DAnimation* anim = mList != nullptr ? mList->animAt(index) : nullptr;
  if (anim == nullptr) {
    // A file that did not load (or an index past the list) has no frame count to play: idle.
    mIndex = -1;
    return false;
  }
  mAnim = anim;
  // Loop mode and rate are written after the reset, so nothing the reset puts there can override
  // them. A rate given earlier through setAnmRate is lost with each successful selection and has
  // to be set again.
  mFrame.reset(anim->mFrameCount);
  mFrame.mMode = anim->mLoopMode;
  mFrame.mRate = getSixtiethsPerFrame();
  return true;
}

void TAnmSlot::setByIndex(std::int32_t index, std::int16_t* markers) {
  // A failed selection returns before any binding or marking, so the markers stay as they were. On
  // success the animation is first bound to this model's materials and only then marked, because
  // marking reads the material index table.
  if (!select(index)) return;
  if (Z3DModelResource* model = Z3DResourceOf(mModel)) {
    switch (mAnim->mKind) {
      case 1: static_cast<Z3DAnimColor*>(mAnim)->bindMaterials(*model); break;
      case 2: static_cast<Z3DAnimTexPattern*>(mAnim)->bindMaterials(*model); break;
      case 4: static_cast<Z3DAnimTexSRT*>(mAnim)->bindMaterials(*model); break;
      case 5: static_cast<Z3DAnimTevReg*>(mAnim)->bindMaterials(*model); break;
      default: break;
    }
  }
  markMaterials(markers);
}

std::uint16_t TAnmSlot::materialCount() const {
  const Z3DModelResource* model = Z3DResourceOf(mModel);
  return model != nullptr ? model->mMaterialCount : 0;
}

void TAnmSlot::markIndexTable(const std::uint16_t* table, std::uint32_t count, std::int16_t* markers) const {
  if (markers == nullptr || table == nullptr) return;
  // The markers hold one element per material, so the count is both the limit for valid table
  // values and the guard against writing past the array. With 5 materials, a table of 2, 0xFFFF, 9
  // marks material 2 alone. Marks are only added here; those of an earlier selection remain.
  const std::uint32_t materials = materialCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (table[i] == 0xFFFF || table[i] >= materials) continue;
    markers[table[i]] = anmMarkerFor(table[i]);
  }
}

void TAnmSlot::mapNames(const Z3DMaterialEntries& entries, std::uint32_t count, bool storeIndex,
                        std::int16_t* markers) const {
  const Z3DModelResource* model = Z3DResourceOf(mModel);
  // Materials are found by name here, so this works before the animation has been bound to the
  // model. If entry 3 carries the name of material 7, markers[7] is made from 3, or from
  // mMaterialIndex[3] when storeIndex is set. When two entries name the same material, the later
  // one wins.
  if (markers == nullptr || model == nullptr || model->mMaterialNames == nullptr || entries.mNames == nullptr) return;
  for (std::uint32_t j = 0; j < count; ++j) {
    const char* name = entries.mNames->nameAt(j);
    const std::int32_t m = name != nullptr ? model->mMaterialNames->indexOf(name) : -1;
    if (m < 0 || m >= model->mMaterialCount) continue;
    std::int32_t value = static_cast<std::int32_t>(j);
    if (storeIndex && entries.mMaterialIndex != nullptr) value = entries.mMaterialIndex[j];
    markers[m] = anmMarkerFor(value);
  }
}

// ---- Joint slot -----------------------------------------------------------------------------------

bool TAnmSlotBck::anmSoundFrame(float* frame, float* rate) const {
  // An idle slot leaves both outputs untouched, so the caller must look at the result before
  // reading them.
  if (mIndex < 0) return false;
  *frame = mFrame.mFrame;
  *rate = mFrame.mRate;
  return true;
}

// Only the calculators and the blend holder made by this slot are deleted. mCustomCalc is left
// alone, so it stays with whoever supplied it and must outlive its use here.
TAnmSlotBck::~TAnmSlotBck() {
  delete mCalc0;
  delete mCalc1;
  delete mBlend;
}

void TAnmSlotBck::setModel(Z3DModelInstance* model) {
  TAnmSlot::setModel(model);
  // Bit 0 of the resource flags picks calculator 0 or 1 as the basic mode. A model without a
  // resource leaves the mode unchanged.
  if (const Z3DModelResource* resource = Z3DResourceOf(model)) setCalcMode(static_cast<std::int32_t>(resource->mFlags & 1));
}

void TAnmSlotBck::setCalcMode(std::int32_t mode) {
  mCalcMode = static_cast<std::uint8_t>(mode);
  // Calculators are made on first use and kept when the mode changes, so switching back and forth
  // does not allocate again. Modes 2 and 3 create nothing here.
  if (mode == 0 && mCalc0 == nullptr) mCalc0 = Z3DJointMatrixCalc::create(0, nullptr);
  if (mode == 1 && mCalc1 == nullptr) mCalc1 = Z3DJointMatrixCalc::create(1, nullptr);
}

namespace {

// The kind is tested before the downcast because a list hands out plain Z3DAnimation pointers.
// Another kind becomes null, which the blend then receives as no animation.
Z3DAnimTransform* JointAnim(Z3DAnimation* anim) {
  return anim != nullptr && anim->mKind == 0 ? static_cast<Z3DAnimTransform*>(anim) : nullptr;
}

}  // namespace

void TAnmSlotBck::setByIndex(std::int32_t index, std::int16_t*) {
  if (mCalcMode != 2 || mBlend == nullptr) {
    select(index);
    return;
  }
  // The pose so far fades out from where it was left while the new animation fades in.
  if (mIndex != -1) mBlend->takeSource(JointAnim(mList != nullptr ? mList->animAt(mIndex) : nullptr), mFrame.mFrame);
  // This must follow takeSource: select overwrites mIndex and mFrame, which until then still
  // describe the outgoing animation and the frame it had reached. A failed selection gives the
  // blend a null target.
  mBlend->takeTarget(select(index) ? JointAnim(mAnim) : nullptr);
}

void TAnmSlotBck::startBlend(std::int32_t n) {
  // The holder is created before the mode becomes 2, so that it receives the basic mode the joint
  // was using. An existing holder is kept, in which case n has no effect.
  if (mBlend == nullptr) mBlend = TAnmBlendHolder::createTimed(n, mCalcMode);
  setCalcMode(2);
}

void TAnmSlotBck::enableManualBlend() {
  // As in startBlend, the mode is passed on before it changes to 2, and a holder that is already
  // there is reused, whichever of the two calls made it.
  if (mBlend == nullptr) mBlend = TAnmBlendHolder::createManual(mCalcMode);
  setCalcMode(2);
}

// Without a blend holder the getters report 0 or null and the setters do nothing, so callers need
// not know whether blending was started.
float TAnmSlotBck::getBlendWeight() const { return mBlend != nullptr ? mBlend->mCalc.mWeight : 0.0f; }

void TAnmSlotBck::setBlendWeight(float weight) {
  if (mBlend != nullptr) mBlend->mCalc.mWeight = weight;
}

Z3DAnimTransform* TAnmSlotBck::getBlendAnm() const { return mBlend != nullptr ? mBlend->mCalc.mSourceAnm : nullptr; }

void TAnmSlotBck::setBlendAnm(Z3DAnimTransform* anim) {
  if (mBlend != nullptr) mBlend->mCalc.mSourceAnm = anim;
}

float TAnmSlotBck::getBlendAnmFrame() const { return mBlend != nullptr ? mBlend->mCalc.mSourceFrame : 0.0f; }

void TAnmSlotBck::apply() {
  Z3DModelResource* model = Z3DResourceOf(mModel);
  if (model == nullptr || mJoint >= model->mJointCount || model->mJoints[mJoint] == nullptr) return;
  Z3DJoint* joint = model->mJoints[mJoint];
  // A blend also runs without a current animation: the old one fades out into the rest pose.
  if (mCalcMode == 2 && mBlend != nullptr) {
    // The animation carries its own current frame, so it is brought up to the slot's frame before
    // the joint is calculated. The blend is stepped on each apply, which means TAnmModel::calc()
    // moves it too although it does not advance the frame controls.
    if (mAnim != nullptr) mAnim->mFrame = mFrame.mFrame;
    joint->mCalc = &mBlend->mCalc;
    mBlend->step();
    return;
  }
  if (mAnim == nullptr) return;
  mAnim->mFrame = mFrame.mFrame;
  switch (mCalcMode) {
    case 0:
    case 1: {
      Z3DJointMatrixCalc* calc = mCalcMode == 0 ? mCalc0 : mCalc1;
      // An animation that is not of kind 0 gives the calculator a null animation instead of being
      // read as joint transforms. If the calculator could not be created, the joint simply gets
      // null.
      if (calc != nullptr) calc->mAnim = mAnim->mKind == 0 ? static_cast<Z3DAnimTransform*>(mAnim) : nullptr;
      joint->mCalc = calc;
      break;
    }
    case 3: joint->mCalc = mCustomCalc; break;
    default: break;
  }
}

void TAnmSlotBck::remove() {
  Z3DModelResource* model = Z3DResourceOf(mModel);
  if (model == nullptr || mJoint >= model->mJointCount || model->mJoints[mJoint] == nullptr) return;
  // The joint belongs to the model resource while the calculator belongs to this slot, so the
  // pointer is taken off after the calculation and cannot outlive the slot. It becomes null; a
  // calculator that was there before apply is not put back.
  model->mJoints[mJoint]->mCalc = nullptr;
}

const char* TAnmSlotBck::matchExtension(const char* fileName) const { return findExtension(fileName, ".bck"); }

// ---- Cluster slot ---------------------------------------------------------------------------------

void TAnmSlotBlk::setByIndex(std::int32_t index, std::int16_t*) { select(index); }

void TAnmSlotBlk::apply() {
  if (mAnim == nullptr) return;
  // The wrap happens one frame before the count, whatever the loop mode. With 30 frames, 28.5 is
  // kept, while 29.0 gives 29.0 + 1.0 >= 30 and starts again at 0. The slot's own frame is rewound
  // as well, so the next advance continues from 0.
  if (mFrame.mFrame + 1.0f >= static_cast<float>(mAnim->mFrameCount)) {
    mFrame.mFrame = 0.0f;
    mAnim->mFrame = 0.0f;
  }
  mAnim->mFrame = mFrame.mFrame;
  // Only kind 3 may be cast to a cluster animation. For another kind, or without a deformer, the
  // frame is still updated but nothing is hung on the model.
  if (mDeformer != nullptr && mAnim->mKind == 3) mDeformer->setAnimation(static_cast<Z3DAnimCluster*>(mAnim));
}

void TAnmSlotBlk::remove() {
  if (mDeformer != nullptr) mDeformer->setAnimation(nullptr);
}

const char* TAnmSlotBlk::matchExtension(const char* fileName) const { return findExtension(fileName, ".blk"); }

// ---- Material animation slots: colour, texture pattern, texture SRT, TEV register ------------------

namespace {

template <typename A>
A* animOfKind(Z3DAnimation* anim, std::uint32_t kind) {
  return anim != nullptr && anim->mKind == kind ? static_cast<A*>(anim) : nullptr;
}

// The material entries of an animation and how many of them it drives: a texture SRT animation
// drives one entry per three tracks.
struct EntryRange {
  const Z3DMaterialEntries* entries;
  std::uint32_t count;
};
EntryRange entryRange(Z3DAnimColor* anim) { return {&anim->mEntries, anim->mEntries.mCount}; }
EntryRange entryRange(Z3DAnimTexPattern* anim) { return {&anim->mEntries, anim->mEntries.mCount}; }
EntryRange entryRange(Z3DAnimTexSRT* anim) {
  // The smaller of the two counts is used so that mapNames does not ask for names beyond the
  // table. Nine tracks make three entries, but with only two names the range is 2. The links built
  // for the same animation still number three.
  const std::uint32_t entries = anim->mSets[0].mTrackCount / 3u;
  const std::uint32_t names = anim->mSets[0].mEntries.mCount;
  return {&anim->mSets[0].mEntries, entries < names ? entries : names};
}

// For each animation of the list that is of the kind, one link per entry up to count(anim). Rows
// hold at least one link, so a row that is there was made.
template <typename A, typename Link, typename Count>
void linkEntries(TAnmLinkRows<Link>& links, TAnmList* list, std::uint32_t kind, Count count) {
  links.clear();
  // Rows are numbered like the list itself, including animations of another kind, so a slot can
  // use its mIndex directly as the row number. A null or empty list leaves the links empty.
  const std::uint32_t rows = list != nullptr && list->mCount > 0 ? static_cast<std::uint32_t>(list->mCount) : 0;
  if (rows == 0) return;
  links.mRows = new (std::nothrow) Link*[rows];
  links.mSizes = new (std::nothrow) std::uint16_t[rows];
  if (links.mRows == nullptr || links.mSizes == nullptr) {
    links.clear();
    return;
  }
  // The count is published only once both tables exist, and the rows are then nulled before the
  // first one is made. A row skipped for its kind or for lack of memory therefore reads as null,
  // not as garbage.
  links.mCount = rows;
  for (std::uint32_t i = 0; i < rows; ++i) {
    links.mRows[i] = nullptr;
    links.mSizes[i] = 0;
  }
  for (std::uint32_t i = 0; i < rows; ++i) {
    auto* anim = animOfKind<A>(list->mAnims[i], kind);
    if (anim == nullptr) continue;
    const std::uint16_t n = count(anim);
    // An animation with no entries still gets a row of one link, because apply takes a null row to
    // mean that there is nothing to attach with. The recorded size stays 0.
    Link* row = new (std::nothrow) Link[n > 0 ? n : 1];
    if (row == nullptr) continue;
    for (std::uint16_t e = 0; e < n; ++e) {
      row[e].mEntry = e;
      row[e].mAnim = anim;
    }
    links.mRows[i] = row;
    links.mSizes[i] = n;
  }
}

// Sets the selected animation's frame and hangs it on the model: attach(model, anim), which reads
// the selection's links only once an animation is selected.
template <typename A, typename Attach>
void attachSelected(TAnmSlot& slot, std::uint32_t kind, Attach attach) {
  auto* anim = animOfKind<A>(slot.mAnim, kind);
  Z3DModelResource* model = Z3DResourceOf(slot.mModel);
  if (anim == nullptr || model == nullptr) return;
  // The slot holds the playing position; the animation's own mFrame is overwritten at each attach
  // and is no place to keep state between frames.
  anim->mFrame = slot.mFrame.mFrame;
  attach(*model, anim);
}

template <typename A>
void detachSelected(TAnmSlot& slot, std::uint32_t kind, bool (Z3DModelResource::*detach)(A*)) {
  auto* anim = animOfKind<A>(slot.mAnim, kind);
  Z3DModelResource* model = Z3DResourceOf(slot.mModel);
  if (anim != nullptr && model != nullptr) (model->*detach)(anim);
}

}  // namespace

template <typename A>
void TAnmSlot::mapListNames(std::uint32_t kind, bool storeIndex, std::int16_t* markers) const {
  // This goes through the whole list, not just the selection, so it marks the materials that could
  // be driven later. TAnmModel::setModel uses that to prepare animators before an animation has
  // been chosen.
  for (std::int32_t i = 0; mList != nullptr && i < mList->mCount; ++i) {
    if (auto* anim = animOfKind<A>(mList->mAnims[i], kind)) {
      const EntryRange r = entryRange(anim);
      mapNames(*r.entries, r.count, storeIndex, markers);
    }
  }
}

template <typename A>
void TAnmSlot::markSelected(std::uint32_t kind, std::int16_t* markers) const {
  // This narrows the marking to the current animation and finds materials through the bound index
  // table instead of by name. An animation of the wrong kind, or none, marks nothing.
  if (auto* anim = animOfKind<A>(mAnim, kind)) {
    const EntryRange r = entryRange(anim);
    markIndexTable(r.entries->mMaterialIndex, r.count, markers);
  }
}

TAnmSlotBpk::TAnmSlotBpk(TAnmList* list) : TAnmSlot(list) {
  linkEntries<Z3DAnimColor>(mLinks, list, 1, [](Z3DAnimColor* a) { return a->mEntries.mCount; });
}
void TAnmSlotBpk::apply() {
  attachSelected<Z3DAnimColor>(*this, 1, [this](Z3DModelResource& m, Z3DAnimColor* a) {
    // A null row means the links for this animation could not be allocated. The attach is then
    // skipped and the model is drawn without the animation.
    if (Z3DColorLink* links = mLinks.row(mIndex)) m.attachColorAnim(a, links);
  });
}
void TAnmSlotBpk::remove() { detachSelected(*this, 1, &Z3DModelResource::detachColorAnim); }
void TAnmSlotBpk::mapMaterials(std::int16_t* markers) { mapListNames<Z3DAnimColor>(1, false, markers); }
void TAnmSlotBpk::markMaterials(std::int16_t* markers) { markSelected<Z3DAnimColor>(1, markers); }
const char* TAnmSlotBpk::matchExtension(const char* fileName) const { return findExtension(fileName, ".bpk"); }

TAnmSlotBtp::TAnmSlotBtp(TAnmList* list) : TAnmSlot(list) {
  linkEntries<Z3DAnimTexPattern>(mLinks, list, 2, [](Z3DAnimTexPattern* a) { return a->mEntries.mCount; });
}
void TAnmSlotBtp::apply() {
  attachSelected<Z3DAnimTexPattern>(*this, 2, [this](Z3DModelResource& m, Z3DAnimTexPattern* a) {
    if (Z3DTexPatternLink* links = mLinks.row(mIndex)) m.attachTexPatternAnim(a, links);
  });
}
void TAnmSlotBtp::remove() { detachSelected(*this, 2, &Z3DModelResource::detachTexPatternAnim); }
// The pattern's own material index stands in the markers, not the entry number.
void TAnmSlotBtp::mapMaterials(std::int16_t* markers) { mapListNames<Z3DAnimTexPattern>(2, true, markers); }
void TAnmSlotBtp::markMaterials(std::int16_t* markers) { markSelected<Z3DAnimTexPattern>(2, markers); }
const char* TAnmSlotBtp::matchExtension(const char* fileName) const { return findExtension(fileName, ".btp"); }

// Links count one entry per three tracks, whatever the name table holds.
TAnmSlotBtk::TAnmSlotBtk(TAnmList* list) : TAnmSlot(list) {
  linkEntries<Z3DAnimTexSRT>(mLinks, list, 4,
                             [](Z3DAnimTexSRT* a) { return static_cast<std::uint16_t>(a->mSets[0].mTrackCount / 3); });
}
void TAnmSlotBtk::apply() {
  attachSelected<Z3DAnimTexSRT>(*this, 4, [this](Z3DModelResource& m, Z3DAnimTexSRT* a) {
    if (Z3DTexSRTLink* links = mLinks.row(mIndex)) m.attachTexSRTAnimWith(a, links);
  });
}
void TAnmSlotBtk::remove() { detachSelected(*this, 4, &Z3DModelResource::detachTexSRTAnim); }
void TAnmSlotBtk::mapMaterials(std::int16_t* markers) { mapListNames<Z3DAnimTexSRT>(4, false, markers); }
void TAnmSlotBtk::markMaterials(std::int16_t* markers) { markSelected<Z3DAnimTexSRT>(4, markers); }
const char* TAnmSlotBtk::matchExtension(const char* fileName) const { return findExtension(fileName, ".btk"); }

TAnmSlotBrk::TAnmSlotBrk(TAnmList* list) : TAnmSlot(list) {
  linkEntries<Z3DAnimTevReg>(mColorLinks, list, 5, [](Z3DAnimTevReg* a) { return a->mRegisters.mCount; });
  linkEntries<Z3DAnimTevReg>(mKonstLinks, list, 5, [](Z3DAnimTevReg* a) { return a->mKonsts.mCount; });
}
void TAnmSlotBrk::apply() {
  attachSelected<Z3DAnimTevReg>(*this, 5, [this](Z3DModelResource& m, Z3DAnimTevReg* a) {
    Z3DTevRegLink* colors = mColorLinks.row(mIndex);
    Z3DTevRegLink* konsts = mKonstLinks.row(mIndex);
    // Both link rows are needed because one call attaches the colour and constant registers
    // together. An animation that drives only one of the two still passes, since a count of 0 also
    // gets a row.
    if (colors != nullptr && konsts != nullptr) m.attachTevRegAnim(a, colors, konsts);
  });
}
void TAnmSlotBrk::remove() { detachSelected(*this, 5, &Z3DModelResource::detachTevRegAnim); }

// Any material may take a TEV register colour: all of them count as animated.
void TAnmSlotBrk::mapMaterials(std::int16_t* markers) {
  const std::uint32_t materials = materialCount();
  for (std::uint32_t m = 0; markers != nullptr && m < materials; ++m) {
    // Only materials that are still unmarked are filled in, so marks left by other slots keep
    // their values.
    if (markers[m] == kAnmNotAnimated) markers[m] = anmMarkerFor(static_cast<std::int32_t>(m));
  }
}

// Selecting a register animation marks every material, so isStatic() turns false for each of them
// and the next updateStaticMaterials() unlocks the whole model.
void TAnmSlotBrk::markMaterials(std::int16_t* markers) { mapMaterials(markers); }

const char* TAnmSlotBrk::matchExtension(const char* fileName) const { return findExtension(fileName, ".brk"); }

// ---- TAnmModel ------------------------------------------------------------------------------------

TAnmModel::TAnmModel(TAnmModelData* data) : mData(data) {
  if (data == nullptr) return;
  if (data->mBck != nullptr) mBck = new (std::nothrow) TAnmSlotBck(data->mBck, 0);
  if (data->mBlk != nullptr) mBlk = new (std::nothrow) TAnmSlotBlk(data->mBlk);
  if (data->mBpk != nullptr) mBpk = new (std::nothrow) TAnmSlotBpk(data->mBpk);
  if (data->mBtp != nullptr) mBtp = new (std::nothrow) TAnmSlotBtp(data->mBtp);
  if (data->mBtk != nullptr) mBtk = new (std::nothrow) TAnmSlotBtk(data->mBtk);
  if (data->mBrk != nullptr) mBrk = new (std::nothrow) TAnmSlotBrk(data->mBrk);
  // A slot is null when its list is missing or its allocation failed, so users of mSlots and of
  // the named pointers have to test for null.
  mSlots[kAnmBck] = mBck;
  mSlots[kAnmBlk] = mBlk;
  mSlots[kAnmBpk] = mBpk;
  mSlots[kAnmBtp] = mBtp;
  mSlots[kAnmBtk] = mBtk;
  mSlots[kAnmBrk] = mBrk;
  if (mExtraBcks.assign(data->mExtras.size(), nullptr)) {
    for (std::size_t i = 0; i < data->mExtras.size(); ++i) {
      // The extra slots draw from the same joint list as the main slot and differ only in the
      // joint they drive.
      mExtraBcks[i] = new (std::nothrow) TAnmSlotBck(data->mBck, static_cast<std::uint16_t>(data->mExtras[i].mJoint));
    }
  }
}

TAnmModel::~TAnmModel() {
  // Ownership is counted through mSlots; mBck, mBlk and the others are second pointers to the same
  // objects and must not be deleted as well. mData is not deleted here.
  for (TAnmSlot* s : mSlots) delete s;
  for (TAnmSlotBck* s : mExtraBcks) delete s;
}

bool TAnmModel::isStatic(std::uint32_t m) const {
  // One bounds test serves both arrays, because setModel either gives them the same size or
  // empties both. A material is static only if no animation marks it and it has no active texture
  // matrix.
  return m < mAnmMarkers.size() && mAnmMarkers[m] == kAnmNotAnimated && mTexMtxMarkers[m] == kAnmNotAnimated;
}

void TAnmModel::setModel(Z3DModelInstance* model, std::uint32_t flags) {
  mModel = model;
  Z3DModelResource* resource = Z3DResourceOf(model);
  if (resource == nullptr) return;
  mMaterialCount = resource->mMaterialCount;
  // Without room for the markers the model is drawn as it is, nothing animated or locked.
  if (!mAnmMarkers.assign(static_cast<std::size_t>(mMaterialCount), kAnmNotAnimated) ||
      !mTexMtxMarkers.assign(static_cast<std::size_t>(mMaterialCount), kAnmNotAnimated)) {
    mAnmMarkers.assign(0, kAnmNotAnimated);
    mTexMtxMarkers.assign(0, kAnmNotAnimated);
    // With the count at 0 the later loops over materials do nothing, so they cannot index the
    // emptied marker arrays.
    mMaterialCount = 0;
    return;
  }
  // Bit 0x10000 only keeps locking from being switched on here; it does not switch off locking
  // that is already enabled.
  if ((flags & 0x10000) == 0) mLockingEnabled = 1;
  // The root calculator is read before the joint slots get to work, since their apply replaces the
  // joint's calculator and their remove leaves null.
  mRootCalc = resource->mJointCount != 0 && resource->mJoints[0] != nullptr ? resource->mJoints[0]->mCalc : nullptr;

  for (std::int32_t m = 0; m < mMaterialCount; ++m) {
    const Z3DMaterial* material = resource->mMaterials[m];
    const Z3DTexCoordBlock* block = material != nullptr ? material->mTexCoordBlock : nullptr;
    if (block == nullptr) continue;
    const std::uint32_t count = block->getTexGenNum() < 8 ? block->getTexGenNum() : 8;
    for (std::uint32_t i = 0; i < count; ++i) {
      const Z3DTexMatrix* tm = block->getTexMatrix(i);
      // Static materials are recorded with an identity matrix, so one with an active texture
      // matrix must stay out of them. This mark has its own array because mAnmMarkers is wiped at
      // the end of this method, while these have to last.
      if (tm != nullptr && tm->mInfo.mMode != 0) mTexMtxMarkers[m] = static_cast<std::uint16_t>(anmMarkerFor(m));
    }
  }
  for (TAnmSlot* s : mSlots) {
    if (s == nullptr) continue;
    s->setModel(model);
    // At this point mAnmMarkers holds what the lists could drive, not what is playing. It serves
    // only to decide below which materials need an animator.
    s->mapMaterials(mAnmMarkers.data());
  }
  for (TAnmSlotBck* s : mExtraBcks) {
    if (s != nullptr) s->setModel(model);
  }

  for (std::int32_t m = 0; m < mMaterialCount; ++m) {
    Z3DMaterial* material = resource->mMaterials[m];
    // An animator that is already valid is kept, so setting another instance of the same resource
    // does not replace it. Failure to allocate one leaves the material without.
    if (material != nullptr && !Z3DAnimatorValid(material->mAnimator) &&
        (mAnmMarkers[m] != kAnmNotAnimated || mTexMtxMarkers[m] != kAnmNotAnimated)) {
      auto* animator = new (std::nothrow) Z3DMaterialAnimator();
      if (animator != nullptr) {
        animator->init();
        material->markChanged();
        material->mAnimator = animator;
      }
    }
    // The marks have done their work for the animator choice and are wiped, so that from here on
    // only selected animations count. The static rebuild that follows depends on this: otherwise
    // materials that might be animated later would not be locked now.
    mAnmMarkers[m] = kAnmNotAnimated;
  }
  rebuildStaticMaterials();
  // The parts table lives in the shared data and is built once, from the first model set; later
  // models with the same data find it present.
  if (mData != nullptr && mData->mPartsTable == nullptr) mData->mPartsTable = new (std::nothrow) TModelPartsTable(resource);
}

void TAnmModel::perform(std::uint32_t flags, void*) {
  // When one call carries several bits, the steps still run in the order they depend on: joints,
  // then view, then submission.
  if ((flags & 2) != 0) updateAndCalc();
  if ((flags & 4) != 0) viewCalc();
  if ((flags & 0x200) != 0) entry();
}

void TAnmModel::updateFrames() {
  for (TAnmSlot* s : mSlots) {
    if (s != nullptr && s->mIndex >= 0) s->mFrame.advance();
  }
  for (TAnmSlotBck* s : mExtraBcks) {
    if (s != nullptr && s->mIndex >= 0) s->mFrame.advance();
  }
}

void TAnmModel::applyJointAnims() {
  if (mBck != nullptr && mBck->mIndex >= 0) mBck->apply();
  for (TAnmSlotBck* s : mExtraBcks) {
    if (s != nullptr && s->mIndex >= 0) s->apply();
  }
  if (mBlk != nullptr && mBlk->mIndex >= 0) mBlk->apply();
}

void TAnmModel::removeJointAnims() {
  // The test matches the one in applyJointAnims, and no selection changes between the two calls,
  // so the slots that were applied are the ones removed.
  if (mBck != nullptr && mBck->mIndex >= 0) mBck->remove();
  for (TAnmSlotBck* s : mExtraBcks) {
    if (s != nullptr && s->mIndex >= 0) s->remove();
  }
  if (mBlk != nullptr && mBlk->mIndex >= 0) mBlk->remove();
}

void TAnmModel::updateAndCalc() {
  // Frames advance before the model test, and mActive is not consulted here as it is in calc(), so
  // animation time goes on without a model or while inactive.
  updateFrames();
  if (mModel == nullptr) return;
  applyJointAnims();
  mModel->calcJointsAlt();
  removeJointAnims();
}

void TAnmModel::calc() {
  // This poses the joints again at the current frames without advancing them, so it can be
  // repeated within a frame without speeding the animation up.
  if (mActive != 1 || mModel == nullptr) return;
  applyJointAnims();
  mModel->calcJointsAlt();
  removeJointAnims();
}

void TAnmModel::viewCalc() {
  if (mActive == 1 && mModel != nullptr) mModel->calcView();
}

void TAnmModel::entry() {
  if (mActive != 1 || mModel == nullptr) return;
  // The light set of the light type opens and closes around the submit once the stage's lights
  // are drawn through light sets; until then only the type is kept in range.
  if (mLightType != 0xFFFF && mLightType < 0) mLightType = 0;
  // Material animations hang on the resource only while this model is submitted and come off
  // directly afterwards, so that another instance of the resource does not inherit them.
  TAnmSlot* const material[] = {mBpk, mBtp, mBtk, mBrk};
  for (TAnmSlot* s : material) {
    if (s != nullptr && s->mIndex >= 0) s->apply();
  }
  mModel->submit();
  for (TAnmSlot* s : material) {
    if (s != nullptr && s->mIndex >= 0) s->remove();
  }
}

void TAnmModel::updateMaterialFrames() {
  // The loop relies on the material kinds being numbered in one run from kAnmBpk to kAnmBrk.
  // updateFrames() advances the same slots, so using both in one frame moves them twice.
  for (std::int32_t k = kAnmBpk; k <= kAnmBrk; ++k) {
    if (mSlots[k] != nullptr && mSlots[k]->mIndex >= 0) mSlots[k]->mFrame.advance();
  }
}

void TAnmModel::setBck(const char* name) {
  // Joint animations touch no materials, so they get no markers and need no update of the locked
  // display lists.
  if (mBck != nullptr) mBck->setByName(name, nullptr);
}

void TAnmModel::setBckByIndex(std::int32_t i) {
  if (mBck != nullptr) mBck->setByIndex(i, nullptr);
}

void TAnmModel::setMaterialKind(TAnmSlot* s, std::int32_t index, const char* name, bool byName) {
  if (s == nullptr) return;
  if (byName) {
    s->setByName(name, mAnmMarkers.empty() ? nullptr : mAnmMarkers.data());
  } else {
    s->setByIndex(index, mAnmMarkers.empty() ? nullptr : mAnmMarkers.data());
  }
  // The new selection may have marked materials that were locked until now. They must be unlocked
  // before the next submission, or their recorded display lists would hide the animation.
  updateStaticMaterials();
}

void TAnmModel::setBpk(const char* name) { setMaterialKind(mBpk, 0, name, true); }
void TAnmModel::setBpkByIndex(std::int32_t i) { setMaterialKind(mBpk, i, nullptr, false); }
void TAnmModel::setBtp(const char* name) { setMaterialKind(mBtp, 0, name, true); }
void TAnmModel::setBtpByIndex(std::int32_t i) {
  // A negative index is ignored here and the current pattern stays, whereas the setters of the
  // other kinds pass it on and idle their slot.
  if (i >= 0) setMaterialKind(mBtp, i, nullptr, false);
}
void TAnmModel::setBtk(const char* name) { setMaterialKind(mBtk, 0, name, true); }
void TAnmModel::setBtkByIndex(std::int32_t i) { setMaterialKind(mBtk, i, nullptr, false); }
void TAnmModel::setBrk(const char* name) { setMaterialKind(mBrk, 0, name, true); }
void TAnmModel::setBrkByIndex(std::int32_t i) { setMaterialKind(mBrk, i, nullptr, false); }
void TAnmModel::setBlk(const char* name) { setMaterialKind(mBlk, 0, name, true); }
void TAnmModel::setBlkByIndex(std::int32_t i) { setMaterialKind(mBlk, i, nullptr, false); }

void TAnmModel::setAnmByName(const char* name, std::int32_t kind) {
  if (kind == kAnmBck) {
    setBck(name);
    return;
  }
  setMaterialKind(slot(kind), 0, name, true);
}

void TAnmModel::setAnmRate(float rate, std::int32_t kind) {
  if (TAnmSlot* s = slot(kind)) s->mFrame.mRate = rate;
}

Z3DFramePlayer* TAnmModel::getAnmFrameCtrl(std::int32_t kind) const {
  TAnmSlot* s = slot(kind);
  return s != nullptr ? &s->mFrame : nullptr;
}

std::int32_t TAnmModel::getCurAnmIndex(std::int32_t kind) const {
  TAnmSlot* s = slot(kind);
  return s != nullptr ? s->mIndex : -1;
}

bool TAnmModel::isCurAnmIndex(std::int32_t i, std::int32_t kind) const {
  TAnmSlot* s = slot(kind);
  return s != nullptr && s->mIndex == i;
}

bool TAnmModel::isCurBckIndex(std::int32_t i) const { return mBck != nullptr && mBck->mIndex == i; }

bool TAnmModel::checkCurAnm(const char* name, std::int32_t kind) const {
  TAnmSlot* s = slot(kind);
  return s != nullptr && s->lookup(name) == s->mIndex;
}

bool TAnmModel::hasAnm(const char* name, std::int32_t kind) const {
  TAnmSlot* s = slot(kind);
  return s != nullptr && s->lookup(name) >= 0;
}

bool TAnmModel::isAnmFinished(std::int32_t kind) const {
  TAnmSlot* s = slot(kind);
  if (s == nullptr) return true;
  // Either of the two low state bits counts as finished, and so does a missing slot, so code
  // waiting for the end does not hang. Otherwise a tolerance of 0.1 applies: with an end of 30,
  // frame 29.95 is finished and 29.5 is not.
  if ((s->mFrame.mState & 3) != 0) return true;
  return s->mFrame.mFrame + 0.1f >= static_cast<float>(s->mFrame.mEnd);
}

bool TAnmModel::willAnmEnd(std::int32_t kind, const char* extraName) const {
  const TAnmSlot* s = slot(kind);
  if (s == nullptr) return true;
  if (kind == kAnmBck && extraName != nullptr) {
    if (mExtraBcks.empty()) return true;
    // A name that is no extra target asks about the main joint slot.
    const std::int32_t i = mData != nullptr ? mData->indexOfExtraName(extraName) : -1;
    if (i >= 0 && static_cast<std::size_t>(i) < mExtraBcks.size() && mExtraBcks[static_cast<std::size_t>(i)] != nullptr) {
      s = mExtraBcks[static_cast<std::size_t>(i)];
    }
  }
  // The rate is added to look one step ahead. At frame 29.5 with rate 0.5 and end 30 the sum is
  // 30.1, so the answer is true although isAnmFinished() still says no.
  return s->mFrame.mFrame + s->mFrame.mRate + 0.1f >= static_cast<float>(s->mFrame.mEnd);
}

bool TAnmModel::bckPassedFrame(float frame) const { return mBck != nullptr && mBck->mFrame.passed(frame); }

void TAnmModel::rebuildStaticMaterials() {
  Z3DModelResource* resource = Z3DResourceOf(mModel);
  if (mLockingEnabled != 1 || resource == nullptr || mModel->mMaterialPackets == nullptr) return;
  // The recording calls take no model, texture set or packet as arguments; these are passed
  // through gZ3DSys, so it must be filled before the loop records anything.
  gZ3DSys.mCurrentModel = mModel;
  gZ3DSys.mTextureSet = resource->mTextures;
  Mtx identity;
  MTXMakeIdentity(identity);
  for (std::int32_t m = 0; m < mMaterialCount; ++m) {
    Z3DMaterialPacket& packet = mModel->mMaterialPackets[m];
    Z3DMaterial* material = resource->mMaterials[m];
    // Bit 0 marks a packet as locked to its recorded list. It is cleared before the tests, so a
    // material that is then skipped cannot stay locked to an old list.
    packet.mFlags &= ~1u;
    if (!isStatic(static_cast<std::uint32_t>(m)) || material == nullptr || packet.mDisplayListBuffer == nullptr) continue;
    material->calcTexMatrices(identity);
    material->updateShapeTexMtxIds();
    gZ3DSys.mCurrentMaterialPacket = &packet;
    material->recordDisplayList();
    // The bit goes up only after recording, when the list is complete.
    packet.mFlags |= 1u;
  }
}

void TAnmModel::updateStaticMaterials() {
  Z3DModelResource* resource = Z3DResourceOf(mModel);
  if (mLockingEnabled != 1 || resource == nullptr || mModel->mMaterialPackets == nullptr) return;
  gZ3DSys.mCurrentModel = mModel;
  gZ3DSys.mTextureSet = resource->mTextures;
  Mtx identity;
  MTXMakeIdentity(identity);
  for (std::int32_t m = 0; m < mMaterialCount; ++m) {
    Z3DMaterialPacket& packet = mModel->mMaterialPackets[m];
    Z3DMaterial* material = resource->mMaterials[m];
    // Unlike the full rebuild, this touches only what changed: materials that became animated are
    // unlocked, locked ones are left alone, and only static ones without a recorded list are
    // recorded. That keeps a change of animation cheap.
    if (!isStatic(static_cast<std::uint32_t>(m))) {
      packet.mFlags &= ~1u;
      continue;
    }
    if ((packet.mFlags & 1u) != 0 || material == nullptr || packet.mDisplayListBuffer == nullptr) continue;
    material->calcTexMatrices(identity);
    gZ3DSys.mCurrentMaterialPacket = &packet;
    material->recordDisplayList();
    packet.mFlags |= 1u;
  }
}

void TAnmModel::unlockAnimatedMaterials() {
  if (mLockingEnabled != 1 || mModel == nullptr || mModel->mMaterialPackets == nullptr) return;
  for (std::int32_t m = 0; m < mMaterialCount; ++m) {
    // Only animation marks are looked at; materials kept out of locking by a texture matrix never
    // had the bit set by the recording loops.
    if (mAnmMarkers[m] != kAnmNotAnimated) mModel->mMaterialPackets[m].mFlags &= ~1u;
  }
}

void TAnmModel::unlockMaterials() {
  // Clearing the switch makes later rebuild and update calls return at once, so the packets stay
  // unlocked until setModel turns locking on again.
  mLockingEnabled = 0;
  if (mModel == nullptr || mModel->mMaterialPackets == nullptr) return;
  for (std::int32_t m = 0; m < mMaterialCount; ++m) mModel->mMaterialPackets[m].mFlags &= ~1u;
}

void TAnmModel::rebuildAnimatedMaterials() {
  Z3DModelResource* resource = Z3DResourceOf(mModel);
  if (resource == nullptr || mModel->mMaterialPackets == nullptr) return;
  gZ3DSys.mTextureSet = resource->mTextures;
  for (std::int32_t m = 0; m < mMaterialCount; ++m) {
    Z3DMaterial* material = resource->mMaterials[m];
    if (mAnmMarkers[m] == kAnmNotAnimated || material == nullptr || mModel->mMaterialPackets[m].mDisplayListBuffer == nullptr)
      continue;
    // The animator runs before the recording so that the current animated values go into the list.
    // The lock bit is left alone, and mLockingEnabled is not asked.
    if (Z3DAnimatorValid(material->mAnimator)) material->mAnimator->calc(material);
    gZ3DSys.mCurrentMaterialPacket = &mModel->mMaterialPackets[m];
    material->recordDisplayList();
  }
}

void TAnmModel::setJointCallback(std::uint16_t joint, void (*callback)(Z3DNode*, std::int32_t)) {
  Z3DModelResource* resource = Z3DResourceOf(mModel);
  if (resource != nullptr && joint < resource->mJointCount && resource->mJoints[joint] != nullptr) {
    // The callback is stored on the resource's joint, not on the instance, so other instances of
    // the same resource see it too. A joint number out of range is ignored.
    resource->mJoints[joint]->mCallback = callback;
  }
}

void TAnmModel::updateLightType(const TCollisionTriangle* ground, const Vec& position) {
  if (mAutoLightType != 1) return;
  const TCubeVolumeSet* shadow = gCubeSets[kCubeShadow];
  // A shadow cube takes precedence over the ground and gives type 1. Without a cube and without
  // ground the last type is kept, so a model in the air does not change its lighting.
  if (shadow != nullptr && shadow->findCube(position) >= 0) {
    mLightType = 1;
    return;
  }
  if (ground == nullptr) return;
  mLightType = 0;
  if ((ground->mKind & 0x4000) == 0) return;
  if (port::game_behaviour() != port::kBehaviourJapan) {
    const TMapVec& n = ground->mNormal;
    // Only within 200 above the triangle's plane (a vertical plane has no height to measure).
    if (n.y == 0.0f) return;
    // Solving the plane equation for y gives the ground height under the position, and 200 is
    // added. For a flat floor at 100 the normal is (0, 1, 0) and mD is -100, so the limit is 300:
    // a y of 299 takes the triangle's attribute, a y of 300 keeps type 0.
    const float limit = 200.0f - (position.x * n.x + position.z * n.z + ground->mD) / n.y;
    // The negated comparison also rejects a NaN limit or height, which a plain >= test would let
    // through.
    if (!(position.y < limit)) return;
  }
  mLightType = ground->mAttribute;
}

void TAnmModel::setLightSet(std::int32_t n) {
  mLightSetIndex = n;
  markLightSetUsed(n);
}

// ---- TAnmSwitchTable ------------------------------------------------------------------------------

namespace {

// The pairs end at the first negative key, so a negative value cannot be remapped and passes
// through. With the pairs 3, 7, -1 the value 3 becomes 7 and 4 stays 4. The first matching pair
// wins, and the result is not looked up again.
std::int32_t remap(const std::int32_t* pairs, std::int32_t value) {
  for (const std::int32_t* p = pairs; p != nullptr && p[0] >= 0; p += 2) {
    if (p[0] == value) return p[1];
  }
  return value;
}

}  // namespace

TAnmSwitchTable::TAnmSwitchTable(TAnmModel* owner, const std::int32_t* rows, std::int32_t column, float unused)
    : mOwner(owner), mRows(rows), mColumn(column), mUnused(unused) {
  // Rows are four numbers wide and the table ends at the first row that starts below -1. A row
  // starting with -1 is still a real row, one without a joint animation.
  for (const std::int32_t* r = rows; r != nullptr && r[0] >= -1; r += 4) ++mRowCount;
}

// The column is 64 bits wide so that adding 2 to a large mColumn cannot overflow before the range
// check. Row 2, column 1 reads element 9. The row is not checked for being negative, so callers
// must sort that out first, as the setters here do.
std::int32_t TAnmSwitchTable::value(std::int32_t row, std::int64_t column) const {
  // Rows past the end row and columns outside the four are not in the table.
  if (mRows == nullptr || row >= mRowCount || column < 0 || column > 3) return -1;
  return mRows[row * 4 + column];
}

bool TAnmSwitchTable::setRow(std::int32_t row) {
  // The row is remembered even when there is no owner to apply it to; setBckRow and setBtpRow do
  // not update it.
  mCurrentRow = row;
  if (mOwner == nullptr) return false;
  if (row < 0) {
    mOwner->setBckByIndex(-1);
    if (mRows != nullptr) mOwner->setBtpByIndex(-1);
    return true;
  }
  // Without a table the row number itself is the animation index. With one, mColumn picks the
  // joint column and the pattern index lies two columns further, so column 1 pairs with column 3.
  const std::int32_t b = remap(mJointRemap, mRows != nullptr ? value(row, mColumn) : row);
  bool changed = false;
  // Setting the same index again would restart the animation from its beginning, so an unchanged
  // one is left running.
  if (b != mOwner->getCurAnmIndex(kAnmBck)) {
    mOwner->setBckByIndex(b);
    changed = true;
  }
  if (mRows != nullptr) {
    const std::int32_t e = remap(mPatternRemap, value(row, std::int64_t{mColumn} + 2));
    if (e != mOwner->getCurAnmIndex(kAnmBtp)) mOwner->setBtpByIndex(e);
  }
  // The result reports the joint animation only; a row that changes just the pattern returns
  // false.
  return changed;
}

bool TAnmSwitchTable::setBckRow(std::int32_t row) {
  if (mOwner == nullptr) return false;
  if (row < 0) {
    mOwner->setBckByIndex(-1);
    return true;
  }
  const std::int32_t b = remap(mJointRemap, mRows != nullptr ? value(row, mColumn) : row);
  if (b == mOwner->getCurAnmIndex(kAnmBck)) return false;
  mOwner->setBckByIndex(b);
  return true;
}

bool TAnmSwitchTable::setBtpRow(std::int32_t row) {
  if (mOwner == nullptr) return false;
  // A negative row counts as handled but leaves the current pattern in place.
  if (row < 0) return true;
  if (mRows == nullptr) return false;
  const std::int32_t e = remap(mPatternRemap, value(row, std::int64_t{mColumn} + 2));
  if (e == mOwner->getCurAnmIndex(kAnmBtp)) return false;
  mOwner->setBtpByIndex(e);
  return true;
}
