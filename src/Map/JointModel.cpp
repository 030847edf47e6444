/*
 * Builds a tree of nodes that mirrors the joints of a loaded model, so that parts of it can be
 * hidden and shown, and runs a set of such models through a manager. The manager loads the shared
 * animation data, then creates each model, which loads its file and builds its nodes from the root
 * joint. Hide and show calls run down the tree and set a flag on the shapes of each node whose
 * state allows the change. Drawing passes go from the manager to each model's animation object.
 */
#include "Map/JointModel.h"

#include <cstdio>
#include <new>

#include "Strategic/AnmModel.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DShape.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

// Deleting the children runs down the whole subtree. For shapes just the pointer array is freed,
// since they belong to the model data.
TJointModelNode::~TJointModelNode() {
  for (std::int32_t i = 0; i < mChildCount; ++i) delete mChildren[i];
  delete[] mChildren;
  delete[] mShapes;
}

// Counts the child joints, then fills the array from the back and recurses into each child. Joints
// A, B, C in list order end up as children C, B, A with indices 0, 1, 2. A failed allocation
// leaves a smaller tree whose counts still match its arrays.
void TJointModelNode::initFromJoint(Z3DJoint* joint) {
  mJoint = joint;
  if (joint == nullptr) return;
  std::int32_t children = 0;
  for (Z3DNode* c = joint->mChild; c != nullptr; c = c->mNext) ++children;
  mChildren = new (std::nothrow) TJointModelNode*[children == 0 ? 1 : children]();
  if (mChildren == nullptr) return;
  // The first joint of the list becomes the last child.
  std::int32_t at = children;
  for (Z3DNode* c = joint->mChild; c != nullptr; c = c->mNext) {
    --at;
    TJointModelNode* child = createChild();
    if (child == nullptr) continue;
    child->mIndex = static_cast<std::uint16_t>(at);
    mChildren[at] = child;
    ++mChildCount;
    child->initFromJoint(static_cast<Z3DJoint*>(c));
  }
  // A short allocation of children leaves holes; close them so the count covers the array.
  std::int32_t kept = 0;
  // mIndex is not renumbered here, so after a hole is closed it still gives the place the child
  // was meant to have.
  for (std::int32_t i = 0; i < children; ++i) {
    if (mChildren[i] != nullptr) mChildren[kept++] = mChildren[i];
  }
  std::int32_t shapes = 0;
  for (Z3DMaterial* m = joint->mMaterials; m != nullptr; m = m->mNext) ++shapes;
  mShapes = new (std::nothrow) Z3DShape*[shapes == 0 ? 1 : shapes];
  if (mShapes == nullptr) return;
  // One entry for each material, including those without a shape, which is why setShapesHidden
  // tests for null.
  for (Z3DMaterial* m = joint->mMaterials; m != nullptr; m = m->mNext) mShapes[mShapeCount++] = m->mShape;
}

void TJointModelNode::setShapesHidden(bool hidden) {
  for (std::int32_t i = 0; i < mShapeCount; ++i) {
    if (mShapes[i] == nullptr) continue;
    if (hidden) {
      mShapes[i]->mFlags |= 1u;
    } else {
      mShapes[i]->mFlags &= ~1u;
    }
  }
}

// Shared walk of all hide and show calls. Children are visited first and whatever this node's own
// state, so a node that refuses the change does not shield those below it. `from` is a set of
// state bits; the node moves to `to` only if its present state is in it.
template <class F>
void TJointModelNode::apply(F&& self, std::uint32_t from, std::uint32_t to) {
  for (std::int32_t i = 0; i < mChildCount; ++i) self(mChildren[i]);
  if ((from & (1u << mHideState)) == 0) return;
  mHideState = to;
  setShapesHidden(to != kShown);
}

namespace {
// Sets of states, one bit per state value.
constexpr std::uint32_t bit(std::uint32_t state) { return 1u << state; }
constexpr std::uint32_t kAny = bit(TJointModelNode::kShown) | bit(TJointModelNode::kHidden1) |
                               bit(TJointModelNode::kHidden2) | bit(TJointModelNode::kHidden3);
}  // namespace

// Level 1 is the strongest: it replaces every other state, and neither the weaker hides nor their
// undo calls affect it. Only showAll brings such a node back.
void TJointModelNode::hideLevel1() {
  apply([](TJointModelNode* c) { c->hideLevel1(); }, kAny & ~bit(kHidden1), kHidden1);
}
// Replaces shown and level 3 but leaves level 1 alone.
void TJointModelNode::hideLevel2() {
  apply([](TJointModelNode* c) { c->hideLevel2(); }, bit(kShown) | bit(kHidden3), kHidden2);
}
void TJointModelNode::hideLevel3() { apply([](TJointModelNode* c) { c->hideLevel3(); }, bit(kShown), kHidden3); }
void TJointModelNode::showAll() { apply([](TJointModelNode* c) { c->showAll(); }, kAny, kShown); }
// Also undoes the weaker level 3, while a node hidden at level 1 stays hidden.
void TJointModelNode::unhideLevel2() {
  apply([](TJointModelNode* c) { c->unhideLevel2(); }, bit(kHidden2) | bit(kHidden3), kShown);
}
void TJointModelNode::unhideLevel3() { apply([](TJointModelNode* c) { c->unhideLevel3(); }, bit(kHidden3), kShown); }

// The result tells whether the model data is there, not whether the model can be drawn. Without
// memory for the instance or the animations it still returns true, so init can build the node
// tree, and perform then does nothing because mAnmModel is null.
bool TJointModel::load(const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/%s/%s.bmd", mManager->mFolder, name);
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) {
    OSPrintReport("[map] model %s is missing\n", path);
    return false;
  }
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  mModelData = Z3DModelLoaderDataBase::load(image, size == 0xFFFFFFFF ? 0 : size, loadFlags(), path);
  if (mModelData == nullptr) return false;
  mModelInstance = new (std::nothrow) Z3DModelInstance();
  if (mModelInstance == nullptr || !mModelInstance->setup(mModelData, 0, 1)) {
    OSPrintReport("[map] no memory for an instance of %s\n", path);
    delete mModelInstance;
    mModelInstance = nullptr;
    return true;
  }
  Mtx identity;
  MTXMakeIdentity(identity);
  for (std::uint32_t m = 0; m < mModelData->mMaterialCount; ++m) {
    if (mModelData->mMaterials[m] != nullptr) mModelData->mMaterials[m]->calcTexMatrices(identity);
  }
  mModelInstance->recordMaterialDisplayLists();
  mModelInstance->setPacketFlagAll();
  mAnmModel = new (std::nothrow) TAnmModel(&mManager->mAnimData);
  if (mAnmModel == nullptr) {
    OSPrintReport("[map] no memory for the animations of %s\n", path);
    return true;
  }
  mAnmModel->setModel(mModelInstance, 0);
  return true;
}

// The manager is stored before load, which takes the folder of the path from it.
void TJointModel::init(TJointModelManager* manager, const char* name) {
  mManager = manager;
  if (load(name)) initFromJoint(mModelData->mRoot);
}

void TJointModel::perform(std::uint32_t passFlags) {
  // Level 1 on the root stops the whole model, its animation object included. At levels 2 and 3
  // that object still runs, with the shapes flagged hidden.
  if (mHideState == kHidden1 || mAnmModel == nullptr) return;
  mAnmModel->perform(passFlags, nullptr);
}

TJointModelManager::~TJointModelManager() {
  for (std::int32_t i = 0; i < mModelCount && mModels != nullptr; ++i) delete mModels[i];
  delete[] mModels;
}

// mModelCount must be set beforehand, and names must hold that many entries. The folder and the
// animation data come first because each model uses them in its load.
void TJointModelManager::createModels(const char* folder, const char* const* names) {
  if (mModelCount <= 0) return;
  mFolder = folder;
  char path[64];
  std::snprintf(path, sizeof path, "/%s", folder);
  mAnimData.load(path, nullptr);
  mModels = new (std::nothrow) TJointModel*[mModelCount]();
  if (mModels == nullptr) {
    mModelCount = 0;
    return;
  }
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    TJointModel* model = createModel();
    // A model that could not be allocated leaves a null in its place, so the others keep the index
    // of their name; perform skips it.
    if (model == nullptr) continue;
    model->mIndex = static_cast<std::uint16_t>(i);
    mModels[i] = model;
    model->init(this, names[i]);
  }
}

void TJointModelManager::perform(std::uint32_t passFlags) {
  for (std::int32_t i = 0; i < mModelCount; ++i) {
    if (mModels[i] != nullptr) mModels[i]->perform(passFlags);
  }
}
