// Model resources: the joint tree from the hierarchy stream, material tables, and the release of
// what a loader made.
#include <cstring>
#include <new>

#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Zcore/ZCOErrorText.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLNameTable.h"

namespace {

// The hierarchy stream is a run of pairs of 16-bit words: one of these commands, then an index
// into the joint, material or shape table. Z3DBuildJointTree does not read the index of open,
// close and end entries.
enum : std::uint16_t { kEnd = 0x00, kOpen = 0x01, kClose = 0x02, kJoint = 0x10, kMaterial = 0x11, kShape = 0x12 };

// The group array may be missing in a half-built shape, hence the null test in the loop. The
// groups are single allocations and go before the array that holds them.
void DisposeShape(Z3DShape* shape) {
  if (shape == nullptr) return;
  for (std::uint32_t g = 0; shape->mGroups != nullptr && g < shape->mGroupCount; ++g) delete shape->mGroups[g];
  delete[] shape->mGroups;
  delete[] shape->mLists;
  delete shape;
}

// For materials allocated one by one. Those in a model's mSharedMaterials live in one array, so
// Z3DDisposeModelResource releases only their parts and then the array as a whole.
void DisposeMaterial(Z3DMaterial* m) {
  if (m == nullptr) return;
  Z3DReleaseMaterialParts(*m);
  delete m;
}

}  // namespace

// Returns true for a model without a hierarchy. On false, the links made before the bad entry stay
// in place, so the model is fit only for disposal. Messages are written through `error` without a
// null test, so a real object is needed.
bool Z3DBuildJointTree(Z3DModelResource& model, ZCOErrorText* error) {
  if (model.mHierarchy == nullptr) return true;
  // Level d's parent joint and current joint; the stream is walked without recursion.
  Z3DJoint* parents[kZ3DMaxJointDepth + 1];
  // parents[d] receives what level d names; current[d] is the last joint named at level d and
  // becomes the parent one level down. For joint 0, open, material 0, joint 1, open, joint 2:
  // material 0 and joint 1 go under joint 0, joint 2 under joint 1.
  Z3DJoint* current[kZ3DMaxJointDepth + 1];
  std::uint32_t depth = 0;
  parents[0] = current[0] = nullptr;
  // The marks are the loader's own scratch, off the game's heaps: a stage's solid heap could not
  // take them back.
  // A joint or material linked twice would make a cycle, a shape given to two materials a shared
  // chain link; the file is refused instead.
  const std::size_t marks = std::size_t{model.mJointCount} + model.mMaterialCount + model.mShapeCount;
  auto* linked = marks != 0 ? static_cast<std::uint8_t*>(std::calloc(marks, 1)) : nullptr;
  if (marks != 0 && linked == nullptr) {
    error->set("INF1: the heap cannot hold the hierarchy's marks");
    return false;
  }
  // One allocation serves both tables: joint marks first, material marks from mJointCount on. With
  // 5 joints, material 2 is marked at byte 7.
  std::uint8_t* jointLinked = linked;
  std::uint8_t* materialLinked = linked + model.mJointCount;
  // Each joint's last child, so that appending stays constant-time for joints with thousands of
  // children.
  Z3DNode** lastChild = nullptr;
  if (model.mJointCount != 0) {
    lastChild = static_cast<Z3DNode**>(std::calloc(model.mJointCount, sizeof(Z3DNode*)));
    if (lastChild == nullptr) {
      std::free(linked);
      error->set("INF1: the heap cannot hold the hierarchy's marks");
      return false;
    }
  }
  // The material each shape was given to, null while it has none. Naming a shape again under the
  // same material is accepted; under another one it refuses the file.
  Z3DMaterial** shapeOwner = nullptr;
  if (model.mShapeCount != 0) {
    shapeOwner = static_cast<Z3DMaterial**>(std::calloc(model.mShapeCount, sizeof(Z3DMaterial*)));
    if (shapeOwner == nullptr) {
      std::free(linked);
      std::free(lastChild);
      error->set("INF1: the heap cannot hold the hierarchy's marks");
      return false;
    }
  }
  bool ok = true;
  // The walk knows no length: it stops at an end entry, at a close on the top level or at the
  // first error, so the stream must hold one of these.
  for (const std::uint16_t* e = model.mHierarchy; ok && e[0] != kEnd; e += 2) {
    const std::uint16_t index = e[1];
    Z3DJoint* parent = parents[depth];
    switch (e[0]) {
      case kOpen:
        // The arrays have kZ3DMaxJointDepth + 1 slots, so the deepest level is still a valid index
        // and only an open beyond it is refused.
        if (depth == kZ3DMaxJointDepth) {
          error->set("INF1: the hierarchy nests deeper than %u levels", kZ3DMaxJointDepth);
          ok = false;
          break;
        }
        ++depth;
        // The new level also starts with the joint above as its current one, so two opens in a
        // row, with no joint between them, keep the same parent.
        parents[depth] = current[depth] = current[depth - 1];
        break;
      case kClose:
        // A close at the top level ends the walk as the end entry does.
        if (depth == 0) {
          // A break here leaves only the switch. The null pointer carries the stop to the test
          // after it, which must run before the loop's step and condition use `e` again.
          e = nullptr;
          break;
        }
        --depth;
        break;
      case kJoint: {
        // An index outside the table or an empty slot is skipped without an error, and the rest of
        // the stream still counts. The same holds for materials and shapes.
        if (index >= model.mJointCount || model.mJoints[index] == nullptr) break;
        if (jointLinked[index] != 0) {
          error->set("INF1: the hierarchy names joint %u twice", index);
          ok = false;
          break;
        }
        jointLinked[index] = 1;
        Z3DJoint* joint = model.mJoints[index];
        if (parent != nullptr) {
          // The tail is found by the parent's own mIndex, not by its place in the stream, so
          // mIndex must be below mJointCount. Only the first child goes through addChild; later
          // ones are hung on the tail, which keeps them in stream order.
          Z3DNode*& tail = lastChild[parent->mIndex];
          if (tail == nullptr) {
            parent->addChild(joint);
          } else {
            tail->mNext = joint;
          }
          tail = joint;
        } else {
          model.mRoot = joint;
        }
        current[depth] = joint;
        break;
      }
      case kMaterial: {
        if (index >= model.mMaterialCount || model.mMaterials[index] == nullptr || parent == nullptr) break;
        if (materialLinked[index] != 0) {
          error->set("INF1: the hierarchy names material %u twice", index);
          ok = false;
          break;
        }
        materialLinked[index] = 1;
        parent->addMaterial(model.mMaterials[index]);
        break;
      }
      case kShape: {
        // A shape goes to the material at the head of the parent joint's list, so its material
        // entry has to come earlier in the stream; without one the shape is skipped.
        if (index >= model.mShapeCount || model.mShapes[index] == nullptr || parent == nullptr ||
            parent->mMaterials == nullptr) {
          break;
        }
        Z3DMaterial* material = parent->mMaterials;
        if (shapeOwner[index] != nullptr && shapeOwner[index] != material) {
          error->set("INF1: the hierarchy gives shape %u to two materials", index);
          ok = false;
          break;
        }
        shapeOwner[index] = material;
        Z3DShape* shape = model.mShapes[index];
        // A material draws one shape: a second one named under it takes the first one's place.
        // Files give each shape a material entry of its own; say so rather than lose it silently.
        if (material->mShape != nullptr && material->mShape != shape) {
          ZCOReportf("INF1: shape %u takes the place of shape %u under material %u, which draws one shape\n", index,
                     static_cast<unsigned>(material->mShape->mIndex), static_cast<unsigned>(material->mIndex));
        }
        material->setShape(shape);
        // The shape gets pointers into the model, not copies, so the model must stay at its
        // address for as long as the shape is used.
        shape->mDrawMatrixCount = &model.mDrawMatrices.mCount;
        shape->mVertexData = &model.mVertexData;
        shape->makeVtxArrayCmd();
        break;
      }
      default:
        break;  // unknown commands are skipped
    }
    if (e == nullptr) break;
  }
  std::free(linked);
  std::free(lastChild);
  std::free(shapeOwner);
  return ok;
}

// Bit 0 of `flags` copies materials, bit 1 takes over the textures; 3 does both. Materials are
// matched by name, not by index, and a name the model lacks is skipped, so a table may cover just
// some of the model's materials.
void Z3DModelResource::applyMaterialTable(const Z3DMaterialTable* table, std::uint32_t flags) {
  if (table == nullptr) return;
  if ((flags & 1) != 0 && mMaterialNames != nullptr && table->mMaterialNames != nullptr) {
    for (std::uint32_t i = 0; i < table->mMaterialCount; ++i) {
      const char* name = table->mMaterialNames->nameAt(i);
      if (name == nullptr || table->mMaterials[i] == nullptr) continue;
      const std::int32_t at = mMaterialNames->indexOf(name);
      if (at < 0 || static_cast<std::uint32_t>(at) >= mMaterialCount || mMaterials[at] == nullptr) continue;
      mMaterials[at]->copyFrom(*table->mMaterials[i]);
    }
  }
  if ((flags & 2) != 0 && table->mTextures != nullptr && table->mTextures->mCount != 0) {
    // The pointers are borrowed: the table must outlive the model's use of them. Disposing the
    // model deletes mLoadedTextures and mLoadedTextureNames, not these two, so the table's
    // textures are not freed twice.
    mTextures = table->mTextures;
    mTextureNames = table->mTextureNames;
  }
}

void Z3DDisposeModelResource(Z3DModelResource* model) {
  // A stage's solid heap frees no single block and refuses each free aloud: a resource made there
  // (a file refused part-way while the stage loads) stays, and goes with the heap.
  if (model == nullptr || ZCOHeap::inSolidHeap(model)) return;
  // The array tests let a model be released that was only partly built: a table that was never
  // made is null and its loop does not run, whatever its count says.
  for (std::uint32_t j = 0; model->mJoints != nullptr && j < model->mJointCount; ++j) delete model->mJoints[j];
  delete[] model->mJoints;
  for (std::uint32_t i = 0; model->mMaterials != nullptr && i < model->mMaterialCount; ++i) {
    DisposeMaterial(model->mMaterials[i]);
  }
  delete[] model->mMaterials;
  // These materials are elements of one 32-byte aligned array. Their parts are released one by
  // one, but the memory has to go back in one piece with the same alignment it was allocated with.
  for (std::uint32_t r = 0; model->mSharedMaterials != nullptr && r < model->mUniqueMaterialCount; ++r) {
    Z3DReleaseMaterialParts(model->mSharedMaterials[r]);
  }
  ::operator delete[](static_cast<void*>(model->mSharedMaterials), std::align_val_t{32});
  for (std::uint32_t s = 0; model->mShapes != nullptr && s < model->mShapeCount; ++s) DisposeShape(model->mShapes[s]);
  delete[] model->mShapes;
  ::operator delete[](model->mShapeScratch, std::align_val_t{32});
  delete model->mCalc;
  delete model->mLoadedTextures;
  delete model->mLoadedTextureNames;
  delete model->mJointNames;
  delete model->mMaterialNames;
  delete model->mShapeNames;
  delete model;
}

// Models that took this table's textures through applyMaterialTable still point at them, so the
// table may go only when no such model is in use.
void Z3DDisposeMaterialTable(Z3DMaterialTable* table) {
  if (table == nullptr) return;
  for (std::uint32_t i = 0; table->mMaterials != nullptr && i < table->mMaterialCount; ++i) {
    DisposeMaterial(table->mMaterials[i]);
  }
  delete[] table->mMaterials;
  delete table->mTextures;
  delete table->mMaterialNames;
  delete table->mTextureNames;
  delete table;
}

// ---- Material animations ----------------------------------------------------------------------------

namespace {

// The animator of the model's material of an entry; null when the entry names no material of the
// model. `lacking` is set when the material has no animator.
Z3DMaterialAnimator* AnimatorOf(const Z3DModelResource& model, const std::uint16_t* index, std::uint32_t entry,
                                bool& lacking) {
  // 0xFFFF marks an entry without a material in this model; that is no lack. `lacking` is set but
  // never cleared here, so a caller can pass one flag through its whole loop and learn whether at
  // least one material had no valid animator.
  const std::uint16_t m = index[entry];
  if (m == 0xFFFF || m >= model.mMaterialCount || model.mMaterials[m] == nullptr) return nullptr;
  Z3DMaterialAnimator* animator = model.mMaterials[m]->mAnimator;
  if (!Z3DAnimatorValid(animator)) {
    lacking = true;
    return nullptr;
  }
  return animator;
}

template <typename Link>
Link* MakeLinks(std::uint32_t count) {
  // The trailing parentheses zero the links, and DropUnused relies on that: a null mAnim means the
  // link was never attached. Null comes back for a count of 0 and when the heap is full; the
  // attach loops then do nothing.
  return count != 0 ? new (std::nothrow) Link[count]() : nullptr;
}

// Records that no slot took are freed again.
template <typename Link>
void DropUnused(Link* links, std::uint32_t count) {
  // One link in use keeps the whole array, because animators point at single elements of it and it
  // can only be freed as a whole.
  for (std::uint32_t i = 0; links != nullptr && i < count; ++i) {
    if (links[i].mAnim != nullptr) return;
  }
  delete[] links;
}

// Shared by both SRT attach methods; `makeMatrices` tells whether a missing texture matrix is
// created. Returns whether a material lacked an animator, so true is not success. Only the
// animation's first set is read.
bool AttachSRT(Z3DModelResource& model, Z3DAnimTexSRT* anim, Z3DTexSRTLink* links, bool makeMatrices) {
  bool lacking = false;
  const Z3DTexSRTSet& set = anim->mSets[0];
  for (std::uint32_t j = 0; links != nullptr && j < set.mEntries.mCount; ++j) {
    const std::uint8_t id = set.mTexMatrixIds[j];
    // An id of 0xFF is skipped before the animator is looked up, so such an entry cannot set
    // `lacking`. Other ids from 8 up are dropped after the lookup and can.
    if (id == 0xFF) continue;
    Z3DMaterialAnimator* animator = AnimatorOf(model, set.mEntries.mMaterialIndex, j, lacking);
    if (animator == nullptr || id >= 8) continue;
    Z3DTexCoordBlock* block = model.mMaterials[set.mEntries.mMaterialIndex[j]]->mTexCoordBlock;
    Z3DTexMatrix* matrix = block->getTexMatrix(id);
    if (matrix == nullptr && makeMatrices) {
      matrix = new (std::nothrow) Z3DTexMatrix();
      if (matrix != nullptr) {
        block->setTexMatrix(id, matrix);
        if (const Z3DTexCoordGen* gen = block->getTexCoord(id)) {
          // The generator comes back const, so a copy is changed and stored again. It has to name
          // the new matrix: id 0 gives 30, id 2 gives 36.
          Z3DTexCoordGen changed = *gen;
          changed.mMatrix = static_cast<std::uint8_t>(30 + 3 * id);
          block->setTexCoord(id, &changed);
        }
      }
    }
    if (matrix != nullptr) {
      // Bit 7 of the mode comes from bit 0 of the animation's flag, the lower seven bits stay:
      // mode 0x09 with flag 1 becomes 0x89. The centers lie three to an entry, so entry 2 reads
      // values 6 to 8.
      matrix->mInfo.mMode = static_cast<std::uint8_t>((matrix->mInfo.mMode & 0x7F) | (anim->mModeFlag & 1) << 7);
      for (int k = 0; k < 3; ++k) matrix->mInfo.mCenter[k] = set.mCenters[3 * j + k];
    }
    // Link j belongs to entry j, and the animator keeps its address: the array must neither move
    // nor be freed while attached. If two entries name the same material and id, the later one
    // wins.
    links[j] = {static_cast<std::uint16_t>(j), anim};
    animator->mTexMatrix[id] = &links[j];
  }
  return lacking;
}

}  // namespace

// The result tells whether a material lacked a valid animator; the other materials are attached
// all the same. `links` needs one element per entry and stays the caller's. With null links
// nothing is attached and the result is false.
bool Z3DModelResource::attachColorAnim(Z3DAnimColor* anim, Z3DColorLink* links) {
  bool lacking = false;
  const Z3DMaterialEntries& e = anim->mEntries;
  for (std::uint32_t i = 0; links != nullptr && i < e.mCount; ++i) {
    Z3DMaterialAnimator* animator = AnimatorOf(*this, e.mMaterialIndex, i, lacking);
    if (animator == nullptr) continue;
    links[i] = {static_cast<std::uint16_t>(i), anim};
    animator->mColor[0] = &links[i];
  }
  return lacking;
}

// Allocates the links itself; they stay allocated as soon as one animator points at them.
bool Z3DModelResource::attachColorAnimNew(Z3DAnimColor* anim) {
  const std::uint32_t count = anim->mEntries.mCount;
  Z3DColorLink* links = MakeLinks<Z3DColorLink>(count);
  const bool lacking = attachColorAnim(anim, links);
  DropUnused(links, count);
  return lacking;
}

bool Z3DModelResource::attachTexPatternAnim(Z3DAnimTexPattern* anim, Z3DTexPatternLink* links) {
  bool lacking = false;
  const Z3DMaterialEntries& e = anim->mEntries;
  for (std::uint32_t i = 0; links != nullptr && i < e.mCount; ++i) {
    Z3DMaterialAnimator* animator = AnimatorOf(*this, e.mMaterialIndex, i, lacking);
    // Tracks run parallel to the entries, so the slot is read by entry number, not by material.
    // Slots from 8 up are ignored.
    const std::uint8_t slot = anim->mTracks[i].mSlot;
    if (animator == nullptr || slot >= 8) continue;
    links[i].mEntry = static_cast<std::uint16_t>(i);
    links[i].mAnim = anim;
    animator->mTexNo[slot] = &links[i];
  }
  return lacking;
}

// Color and konst registers are two separate lists with their own links, and a null array skips
// just its half. Each material has four registers of either kind; higher numbers are ignored.
bool Z3DModelResource::attachTevRegAnim(Z3DAnimTevReg* anim, Z3DTevRegLink* colorLinks, Z3DTevRegLink* konstLinks) {
  bool lacking = false;
  for (std::uint32_t i = 0; colorLinks != nullptr && i < anim->mRegisters.mCount; ++i) {
    Z3DMaterialAnimator* animator = AnimatorOf(*this, anim->mRegisters.mMaterialIndex, i, lacking);
    const std::uint8_t reg = anim->mRegisterTracks[i].mRegister;
    if (animator == nullptr || reg >= 4) continue;
    colorLinks[i] = {static_cast<std::uint16_t>(i), anim};
    animator->mTevColor[reg] = &colorLinks[i];
  }
  for (std::uint32_t i = 0; konstLinks != nullptr && i < anim->mKonsts.mCount; ++i) {
    Z3DMaterialAnimator* animator = AnimatorOf(*this, anim->mKonsts.mMaterialIndex, i, lacking);
    const std::uint8_t reg = anim->mKonstTracks[i].mRegister;
    if (animator == nullptr || reg >= 4) continue;
    konstLinks[i] = {static_cast<std::uint16_t>(i), anim};
    animator->mKonstColor[reg] = &konstLinks[i];
  }
  return lacking;
}

bool Z3DModelResource::attachTevRegAnimNew(Z3DAnimTevReg* anim) {
  // Two arrays rather than one, so that an animation touching only konst registers can give the
  // color links back while the others stay.
  Z3DTevRegLink* colors = MakeLinks<Z3DTevRegLink>(anim->mRegisters.mCount);
  Z3DTevRegLink* konsts = MakeLinks<Z3DTevRegLink>(anim->mKonsts.mCount);
  const bool lacking = attachTevRegAnim(anim, colors, konsts);
  DropUnused(colors, anim->mRegisters.mCount);
  DropUnused(konsts, anim->mKonsts.mCount);
  return lacking;
}

// Unlike attachTexSRTAnimWith, this allocates the links and creates the texture matrices that
// materials lack.
bool Z3DModelResource::attachTexSRTAnim(Z3DAnimTexSRT* anim) {
  Z3DTexSRTLink* links = MakeLinks<Z3DTexSRTLink>(anim->entryCount());
  const bool lacking = AttachSRT(*this, anim, links, true);
  DropUnused(links, anim->entryCount());
  return lacking;
}

// The caller supplies one link per entry and keeps them alive. No matrix is created here, yet a
// material without one still gets its link.
bool Z3DModelResource::attachTexSRTAnimWith(Z3DAnimTexSRT* anim, Z3DTexSRTLink* links) {
  return AttachSRT(*this, anim, links, false);
}

// The slot is cleared whichever animation's link it holds. When changing animations on the same
// materials, detach the old one before attaching the new one, or the new link is lost. The link
// array itself is not freed.
bool Z3DModelResource::detachColorAnim(Z3DAnimColor* anim) {
  bool lacking = false;
  for (std::uint32_t i = 0; i < anim->mEntries.mCount; ++i) {
    if (Z3DMaterialAnimator* a = AnimatorOf(*this, anim->mEntries.mMaterialIndex, i, lacking)) a->mColor[0] = nullptr;
  }
  return lacking;
}

bool Z3DModelResource::detachTexPatternAnim(Z3DAnimTexPattern* anim) {
  bool lacking = false;
  for (std::uint32_t i = 0; i < anim->mEntries.mCount; ++i) {
    Z3DMaterialAnimator* a = AnimatorOf(*this, anim->mEntries.mMaterialIndex, i, lacking);
    if (a != nullptr && anim->mTracks[i].mSlot < 8) a->mTexNo[anim->mTracks[i].mSlot] = nullptr;
  }
  return lacking;
}

// Only the links are taken off. Matrices made while attaching, the changed generators and the mode
// and center values stay in the material.
bool Z3DModelResource::detachTexSRTAnim(Z3DAnimTexSRT* anim) {
  bool lacking = false;
  const Z3DTexSRTSet& set = anim->mSets[0];
  for (std::uint32_t j = 0; j < set.mEntries.mCount; ++j) {
    const std::uint8_t id = set.mTexMatrixIds[j];
    if (id == 0xFF) continue;
    Z3DMaterialAnimator* a = AnimatorOf(*this, set.mEntries.mMaterialIndex, j, lacking);
    if (a != nullptr && id < 8) a->mTexMatrix[id] = nullptr;
  }
  return lacking;
}

// Walks both register lists with the same limits as the attach, so the slots cleared are those the
// attach could have filled.
bool Z3DModelResource::detachTevRegAnim(Z3DAnimTevReg* anim) {
  bool lacking = false;
  for (std::uint32_t i = 0; i < anim->mRegisters.mCount; ++i) {
    Z3DMaterialAnimator* a = AnimatorOf(*this, anim->mRegisters.mMaterialIndex, i, lacking);
    if (a != nullptr && anim->mRegisterTracks[i].mRegister < 4) a->mTevColor[anim->mRegisterTracks[i].mRegister] = nullptr;
  }
  for (std::uint32_t i = 0; i < anim->mKonsts.mCount; ++i) {
    Z3DMaterialAnimator* a = AnimatorOf(*this, anim->mKonsts.mMaterialIndex, i, lacking);
    if (a != nullptr && anim->mKonstTracks[i].mRegister < 4) a->mKonstColor[anim->mKonstTracks[i].mRegister] = nullptr;
  }
  return lacking;
}
