/*
 * Runs the terrain: it animates the models, projects a texture on the underpass part, switches
 * between alternative model sets and shows or hides the parts of draw groups. TMapModelManager
 * builds the models, and the children of the first model's root are the model sets that
 * TMapModelSets and TMapDrawGroups reach through setNode(). Set switches use hide level 2 and draw
 * groups hide level 3. TMapModelSets::update() reads the ground under the player, may select
 * another set and report a warp, and then applies the push of a stream volume.
 */
#include "Map/MapModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Camera/CameraHero.h"
#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "Player/RuvioAccess.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Zutil/ZTLNameTable.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"


void TMapModel::init(TJointModelManager* manager, const char* name) {
  TJointModel::init(manager, name);
  // Without an animation model the underpass is not set up either, and perform() does nothing for
  // this model.
  if (mAnmModel == nullptr) return;
  if (mAnmModel->hasAnm(name, kAnmBtk)) mAnmModel->setBtk(name);
  if (mAnmModel->hasAnm(name, kAnmBrk)) mAnmModel->setBrk(name);
  mAnmModel->calc();
  setUpUnderpass();
}

void TMapModel::setUpUnderpass() {
  if (mModelData == nullptr || mModelData->mJointNames == nullptr) return;
  const std::int32_t index = mModelData->mJointNames->indexOf("underpass");
  // The name table is separate from the joint array, so an index found by name is still held to
  // the joint count before it is used.
  if (index < 0 || index >= static_cast<std::int32_t>(mModelData->mJointCount)) return;
  Z3DJoint* joint = mModelData->mJoints[index];
  // Only direct children of this model are searched; an underpass joint deeper in the tree leaves
  // the node null and the feature off.
  for (std::int32_t i = 0; i < mChildCount; ++i) {
    if (mChildren[i]->mJoint == joint) mUnderpassNode = mChildren[i];
  }
  if (mUnderpassNode == nullptr || joint->mMaterials == nullptr) return;
  Z3DMaterial* material = joint->mMaterials;
  Z3DTexCoordBlock* texCoords = material->mTexCoordBlock;
  if (texCoords == nullptr) return;
  auto* matrix = new (std::nothrow) Z3DTexMatrix();
  if (matrix == nullptr) {
    OSPrintReport("[map] no memory for the underpass projection; the underpass stays as drawn\n");
    // perform() calls updateUnderpass() as long as the node is set, so clearing it is what keeps
    // the part from being hidden or aimed.
    mUnderpassNode = nullptr;
    return;
  }
  mUnderpassMaterial = material;
  material->mUserFlags |= 1u;
  // A 3x4 matrix over the positions through texture matrix 0 (GX numbers 0, 0, 30).
  const Z3DTexCoordGen gen{0, 0, 30, 0};
  texCoords->setTexCoord(0, &gen);
  matrix->mInfo.mProjection = 2;
  texCoords->setTexMatrix(0, matrix);
  // Same depth test, but always passing and without update: the projection lies on the ground.
  if (Z3DPixelBlock* pixel = material->mPixelBlock) {
    // The mode number indexes a table read here as 32 entries, hence the bound on it and, below,
    // on j.
    if (const std::uint16_t* mode = pixel->getDepthMode(); mode != nullptr && *mode < 32) {
      const std::uint8_t* entry = gZ3DSys.mDepthModeTable[*mode];
      // A mode number is field 0 * 16 + the compare function * 2 + field 2, and function 7
      // (always) adds 14. An entry of {1, 3, 1} gives j = 16 + 1 + 14 = 31; the mode set below
      // uses only fields 0 and 1 of that entry, so its update bit is 0.
      const std::uint32_t j = entry[0] * 16u + entry[2] + 14u;
      if (j < 32) {
        const std::uint8_t* always = gZ3DSys.mDepthModeTable[j];
        pixel->setDepthMode(static_cast<std::uint16_t>(always[0] * 16 + always[1] * 2));
      }
    }
  }
}

void TMapModel::updateUnderpass() {
  const TCameraHero* hero = gpCameraHero;
  // The height test is written as a negated "less than", so a height that is not a number hides
  // the part as well.
  if (hero == nullptr || (hero->mStateFlags & 2u) == 0 ||
      !(hero->mPosition.y < hero->mGroundHeight + kUnderpassReach)) {
    mUnderpassNode->hideLevel2();
    return;
  }
  mUnderpassNode->unhideLevel2();
  Z3DTexMatrix* matrix = mUnderpassMaterial->mTexCoordBlock->getTexMatrix(0);
  if (matrix == nullptr) return;
  // With the default scale of 0.5, s is 500: the texture spans 500 units to each side of the
  // player. The four 0.5 arguments turn the range -1..1 into texture coordinates 0..1.
  const float s = 1000.0f * mProjectionScale;
  Mtx ortho, view;
  MTXMakeTextureOrtho(ortho, s, -s, -s, s, 0.5f, 0.5f, 0.5f, 0.5f);
  // Without a camera the eye stays at the world origin and up is +y.
  Vec eye{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  if (const CPolarSubCamera* camera = gpCamera) {
    eye = camera->mPosition;
    up = camera->mUp;
  }
  const Vec target = hero->mPosition;
  MTXMakeViewMatrix(view, &eye, &up, &target);
  // The view is applied to a position first and the projection second; swapping the operands would
  // give a different matrix.
  MTXMultiplyMatrix(ortho, view, matrix->mResult);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) matrix->mInfo.mEffect[r][c] = matrix->mResult[r][c];
  // mResult has three rows and the effect matrix four, so the last row is filled in as 0, 0, 0, 1.
  matrix->mInfo.mEffect[3][0] = matrix->mInfo.mEffect[3][1] = matrix->mInfo.mEffect[3][2] = 0.0f;
  matrix->mInfo.mEffect[3][3] = 1.0f;
}

void TMapModel::perform(std::uint32_t passFlags) {
  if (mHideState == kHidden1 || mAnmModel == nullptr) return;
  if ((passFlags & 2u) != 0) {
    if (mUnderpassNode != nullptr) updateUnderpass();
    mAnmModel->updateFrames();
    // Frames advance only in passes with bit 2. The bit is taken off because its work is done
    // here; the animation model gets the remaining bits.
    passFlags &= ~2u;
  }
  mAnmModel->perform(passFlags, nullptr);
}

// ---- Terrain models ----------------------------------------------------------------------------

void TMapModelManager::createTerrain() {
  static const char* const kNames[kMaxModels] = {"map",  "map1",  "map2",  "map3",  "map4",  "map5",
                                                 "map6", "map7",  "map8",  "map9",  "map10", "map11",
                                                 "map12", "map13", "map14", "map15"};
  // "map" is counted without a look at its file. The search ends at the first gap: with map1 and
  // map3 but no map2 the count is 2.
  std::int32_t count = 1;
  while (count < kMaxModels) {
    char path[64];
    std::snprintf(path, sizeof path, "/scene/map/map/%s.bmd", kNames[count]);
    if (ZCOFileLoader::getResourceByPath(path) == nullptr) break;
    ++count;
  }
  if (count >= 2) std::fprintf(stderr, "[isle] map models: %d\n", count);
  mModelCount = count;
  createModels("scene/map/map", kNames);
  mBody.initFromFile("/scene/map/map.col", TCollisionBody::kBuildNoEnter, nullptr);
}

std::int32_t TMapModelManager::setCount() const {
  // Zero until the first model exists, so loops over the sets simply do nothing before that.
  return mModelCount > 0 && mModels[0] != nullptr ? mModels[0]->mChildCount : 0;
}

TJointModelNode* TMapModelManager::setNode(std::int32_t set) const {
  return set >= 0 && set < setCount() ? mModels[0]->mChildren[set] : nullptr;
}

// ---- Model sets and warps ----------------------------------------------------------------------

void TMapModelSets::hideOthers() {
  // select() touches only the old and the new set, so it relies on the others having been hidden
  // here.
  for (std::int32_t i = 0; i < mModels->setCount(); ++i) {
    if (i != mCurrent) mModels->setNode(i)->hideLevel2();
  }
}

void TMapModelSets::select(std::int32_t set) {
  if (set == mCurrent) return;
  // Set numbers come from scene data and ground attributes and may name no node. Such a number is
  // still stored as current; the old set is then hidden and no other takes its place.
  if (TJointModelNode* node = mModels->setNode(mCurrent)) node->hideLevel2();
  if (TJointModelNode* node = mModels->setNode(set)) node->unhideLevel2();
  mCurrent = set;
}

namespace {

void movePlayerByStream(const TMapVec& by) { movePlayerBy(Vec{by.x, by.y, by.z}); }

// Whether the player is in water is the player's to say; until it does, nothing is pushed.
void pushPlayerIfInWater(const TMapVec&) {}

}  // namespace

void (*TMapModelSets::sMovePlayerBy)(const TMapVec&) = &movePlayerByStream;
void (*TMapModelSets::sPushPlayerIfInWater)(const TMapVec&) = &pushPlayerIfInWater;

bool TMapModelSets::streamPush(const TMapVec& player, TMapVec* push, bool* always) {
  const TCubeVolumeSet* streams = gCubeSets[kCubeStream];
  if (streams == nullptr) return false;
  const std::int32_t index = streams->findCube({player.x, player.y, player.z});
  const auto* info = dynamic_cast<const TCubeStreamInfo*>(streams->record(index));
  if (index < 0 || info == nullptr) return false;
  const Vec& r = info->mBox.mRotation;
  Mtx turn;
  makeRotTransMtx(turn, 0.0f, 0.0f, 0.0f, degToAngle16(r.x),
                  degToAngle16(r.y), degToAngle16(r.z));
  // The push is the third column of the rotation, the box's own z axis in the world, with mStreamA
  // in hundredths: an unturned box with 250 pushes by (0, 0, 2.5).
  const float strength = static_cast<float>(info->mStreamA) * 0.01f;
  *push = {turn[0][2] * strength, turn[1][2] * strength, turn[2][2] * strength};
  *always = info->mStreamValue > 1;
  return true;
}

bool TMapModelSets::update(const TMapVec& player, TMapVec* warpOffset) {
  TMap* map = TMap::current();
  if (map == nullptr) return false;
  bool warped = false;
  const TCollisionTriangle* ground;
  // The search starts 30 units above the player's position.
  map->checkGroundNear(player.x, player.y + 30.0f, player.z, &ground);
  if (ground->mKind == 512 || ground->mKind == 513) {
    const std::int32_t n = ground->mAttribute;
    // The attribute is a record number, two for each pair. Once the target set is current the test
    // fails, so standing on the same ground does not warp again.
    if (n >= 0 && n < 2 * mPairCount && mRecords[n].mTarget != mCurrent) {
      select(mRecords[n].mTarget);
      *warpOffset = mRecords[n].mOffset;
      warped = true;
    }
  } else if ((ground->mKind == 514 || ground->mKind == 515) && ground->mAttribute != mCurrent) {
    // These two kinds carry the set number itself and switch in place, with no offset for the
    // player.
    select(ground->mAttribute);
  }
  TMapVec push;
  bool always;
  // Runs whether or not a set was switched, and after it.
  if (streamPush(player, &push, &always)) (always ? sMovePlayerBy : sPushPlayerIfInWater)(push);
  return warped;
}

// ---- Draw groups -------------------------------------------------------------------------------

TJointModelNode* TMapDrawGroups::part(std::int32_t set, std::int32_t index) const {
  TJointModelNode* node = mModels->setNode(set);
  // Group data may name a set or part the model lacks; null lets both callers skip it.
  if (node == nullptr || index < 0 || index >= node->mChildCount) return nullptr;
  return node->mChildren[index];
}

void TMapDrawGroups::showAllButGroups() {
  // Everything is shown first and the grouped parts are hidden after it. In the other order this
  // loop would bring the parts back.
  for (std::int32_t s = 0; s < mModels->setCount(); ++s) mModels->setNode(s)->unhideLevel3();
  for (std::int32_t g = 0; g < mGroupCount; ++g) {
    for (std::int32_t i = 0; i < mGroups[g].mPartCount; ++i) {
      if (TJointModelNode* node = part(mGroups[g].mSets[i], mGroups[g].mParts[i])) node->hideLevel3();
    }
  }
}

bool TMapDrawGroups::showOnlyGroup(std::int32_t n) {
  // A bad number returns before anything is hidden, so the visible state stays as it was.
  if (n < 0 || n >= mGroupCount) return false;
  for (std::int32_t s = 0; s < mModels->setCount(); ++s) mModels->setNode(s)->hideLevel3();
  for (std::int32_t i = 0; i < mGroups[n].mPartCount; ++i) {
    if (TJointModelNode* node = part(mGroups[n].mSets[i], mGroups[n].mParts[i])) node->unhideLevel3();
  }
  return true;
}
