// A model file written by the model writer and loaded for one test; material animators that
// animation slots hung on it go with it.
#pragma once

#include <cstdint>
#include <vector>

#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelLoader.h"
#include "tools/fixtures/model/model_writer.h"

struct LoadedModel {
  explicit LoadedModel(const kvr::fixtures::model::ModelSpec& spec, std::uint32_t flags = 0)
      : image(kvr::fixtures::model::model_file(spec)) {
    model = Z3DModelLoaderDataBase::load(image.data(), static_cast<std::uint32_t>(image.size()), flags, "row.bmd");
  }
  ~LoadedModel() {
    if (model == nullptr) return;
    for (std::uint32_t m = 0; m < model->mMaterialCount; ++m) {
      Z3DMaterial* material = model->mMaterials[m];
      if (material != nullptr && Z3DAnimatorValid(material->mAnimator)) delete material->mAnimator;
      if (material != nullptr) material->mAnimator = nullptr;
    }
    Z3DDisposeModelResource(model);
  }
  LoadedModel(const LoadedModel&) = delete;
  LoadedModel& operator=(const LoadedModel&) = delete;

  std::vector<std::uint8_t> image;
  Z3DModelResource* model = nullptr;
};
