// Model resources: the joint tree from the hierarchy stream, material tables, and the release of
// what a loader made.
#include <cstring>
#include <new>

#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DShape.h"
#include "Zcore/ZCOErrorText.h"
#include "Zutil/ZTLNameTable.h"

namespace {

enum : std::uint16_t { kEnd = 0x00, kOpen = 0x01, kClose = 0x02, kJoint = 0x10, kMaterial = 0x11, kShape = 0x12 };

void DisposeShape(Z3DShape* shape) {
  if (shape == nullptr) return;
  for (std::uint32_t g = 0; shape->mGroups != nullptr && g < shape->mGroupCount; ++g) delete shape->mGroups[g];
  delete[] shape->mGroups;
  delete[] shape->mLists;
  delete shape;
}

void DisposeMaterial(Z3DMaterial* m) {
  if (m == nullptr) return;
  Z3DReleaseMaterialParts(*m);
  delete m;
}

}  // namespace

bool Z3DBuildJointTree(Z3DModelResource& model, ZCOErrorText* error) {
  if (model.mHierarchy == nullptr) return true;
  // Level d's parent joint and current joint; the stream is walked without recursion.
  Z3DJoint* parents[kZ3DMaxJointDepth + 1];
  Z3DJoint* current[kZ3DMaxJointDepth + 1];
  std::uint32_t depth = 0;
  parents[0] = current[0] = nullptr;
  // A joint or material linked twice would make a cycle, a shape given to two materials a shared
  // chain link; the file is refused instead.
  const std::size_t marks = std::size_t{model.mJointCount} + model.mMaterialCount + model.mShapeCount;
  auto* linked = marks != 0 ? new (std::nothrow) std::uint8_t[marks]() : nullptr;
  if (marks != 0 && linked == nullptr) {
    error->set("INF1: the heap cannot hold the hierarchy's marks");
    return false;
  }
  std::uint8_t* jointLinked = linked;
  std::uint8_t* materialLinked = linked + model.mJointCount;
  Z3DMaterial** shapeOwner = nullptr;
  if (model.mShapeCount != 0) {
    shapeOwner = new (std::nothrow) Z3DMaterial*[model.mShapeCount]();
    if (shapeOwner == nullptr) {
      delete[] linked;
      error->set("INF1: the heap cannot hold the hierarchy's marks");
      return false;
    }
  }
  bool ok = true;
  for (const std::uint16_t* e = model.mHierarchy; ok && e[0] != kEnd; e += 2) {
    const std::uint16_t index = e[1];
    Z3DJoint* parent = parents[depth];
    switch (e[0]) {
      case kOpen:
        if (depth == kZ3DMaxJointDepth) {
          error->set("INF1: the hierarchy nests deeper than %u levels", kZ3DMaxJointDepth);
          ok = false;
          break;
        }
        ++depth;
        parents[depth] = current[depth] = current[depth - 1];
        break;
      case kClose:
        // A close at the top level ends the walk as the end entry does.
        if (depth == 0) {
          e = nullptr;
          break;
        }
        --depth;
        break;
      case kJoint: {
        if (index >= model.mJointCount || model.mJoints[index] == nullptr) break;
        if (jointLinked[index] != 0) {
          error->set("INF1: the hierarchy names joint %u twice", index);
          ok = false;
          break;
        }
        jointLinked[index] = 1;
        Z3DJoint* joint = model.mJoints[index];
        if (parent != nullptr) {
          parent->addChild(joint);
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
        material->setShape(shape);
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
  delete[] linked;
  delete[] shapeOwner;
  return ok;
}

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
    mTextures = table->mTextures;
    mTextureNames = table->mTextureNames;
  }
}

void Z3DDisposeModelResource(Z3DModelResource* model) {
  if (model == nullptr) return;
  for (std::uint32_t j = 0; model->mJoints != nullptr && j < model->mJointCount; ++j) delete model->mJoints[j];
  delete[] model->mJoints;
  for (std::uint32_t i = 0; model->mMaterials != nullptr && i < model->mMaterialCount; ++i) {
    DisposeMaterial(model->mMaterials[i]);
  }
  delete[] model->mMaterials;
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
