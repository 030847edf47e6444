// The model creation functions: model files loaded through the file loader into plain, shared
// and animated models.
#include <cstdio>
#include <new>

#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelLoader.h"
#include "Zcore/ZCOFileLoader.h"
#include "platform/crash_log.h"

Z3DModelResource* loadModelResource(const char* path, std::uint32_t loaderFlags) {
  void* image = path != nullptr ? ZCOFileLoader::getResourceByPath(path) : nullptr;
  if (image == nullptr) {
    port::crash::log_printf("[port] missing model resource %s (stage %d/%d)\n", path != nullptr ? path : "(null)",
                            gApplication.mCurArea, gApplication.mCurScenario);
    return nullptr;
  }
  return Z3DModelLoaderDataBase::load(image, ZCOFileLoader::getResourceSize(image, nullptr), loaderFlags, path);
}

Z3DModelInstance* createModel(const char* path, std::uint32_t loaderFlags) {
  Z3DModelResource* model = loadModelResource(path, loaderFlags);
  if (model == nullptr) return nullptr;
  auto* instance = new (std::nothrow) Z3DModelInstance();
  if (instance == nullptr) return nullptr;
  // A set-up that ran out of room lacks matrices or packets the calculation writes: no model.
  if (!instance->setup(model, loaderFlags, 1)) {
    instance->release();
    delete instance;
    return nullptr;
  }
  instance->mFlags = loaderFlags;
  return instance;
}

TSharedModelData* createSharedModelData(const char* path, std::uint32_t loaderFlags) {
  Z3DModelResource* model = loadModelResource(path, loaderFlags);
  return model != nullptr ? new (std::nothrow) TSharedModelData(model) : nullptr;
}

TSharedDataModel* createSharedModel(const char* path) {
  TSharedModelData* shared = createSharedModelData(path, 0x10000);
  return shared != nullptr ? new (std::nothrow) TSharedDataModel(shared, 3, 1) : nullptr;
}

TAnmModel* createAnmModelShared(TSharedModelData* shared, TAnmModelData* data, std::uint32_t flags) {
  if (shared == nullptr || data == nullptr) return nullptr;
  auto* instance = new (std::nothrow) TSharedDataModel(shared, flags, 1);
  if (instance == nullptr) return nullptr;
  // A set-up that ran out of room lacks matrices or packets the calculation writes: no model.
  auto* wrapper = instance->mOk ? new (std::nothrow) TAnmModel(data) : nullptr;
  if (wrapper == nullptr) {
    instance->releaseShared();
    delete instance;
    return nullptr;
  }
  wrapper->setModel(instance, 0);
  return wrapper;
}

namespace {

// `count` models on one shared data of the model file, with the given animation data or, with a
// folder, a new one loaded from it. They go into `into` when given, else into a new array: the
// single forms pass their own slot, since the heap current at a stage's load frees nothing and an
// array given back there would be lost to it.
TAnmModel** makeAnmModels(const char* path, const char* folder, TAnmModelData* data, std::int32_t count,
                          std::uint32_t flags, std::uint32_t loaderFlags, TAnmModel** into) {
  if (count <= 0) return nullptr;
  // The model first: without it no animation data is made (a stage's heap could not take it back).
  TSharedModelData* shared = createSharedModelData(path, loaderFlags);
  if (shared == nullptr) return nullptr;
  if (folder != nullptr) {
    data = new (std::nothrow) TAnmModelData();
    if (data == nullptr) return nullptr;
    data->load(folder, nullptr);
  }
  TAnmModel** models = into != nullptr ? into : new (std::nothrow) TAnmModel*[static_cast<std::size_t>(count)];
  if (models == nullptr) return nullptr;
  for (std::int32_t i = 0; i < count; ++i) models[i] = createAnmModelShared(shared, data, flags);
  return models;
}

}  // namespace

TAnmModel** createAnmModels(const char* path, TAnmModelData* data, std::int32_t count, std::uint32_t flags,
                            std::uint32_t loaderFlags) {
  return makeAnmModels(path, nullptr, data, count, flags, loaderFlags, nullptr);
}

TAnmModel* createAnmModel(const char* path, TAnmModelData* data, std::uint32_t flags, std::uint32_t loaderFlags) {
  TAnmModel* model = nullptr;
  makeAnmModels(path, nullptr, data, 1, flags, loaderFlags, &model);
  return model;
}

TAnmModel** createAnmModelsWithAnims(const char* folder, const char* path, std::int32_t count, std::uint32_t flags,
                                     std::uint32_t loaderFlags) {
  return makeAnmModels(path, folder, nullptr, count, flags, loaderFlags, nullptr);
}

TAnmModel* createAnmModelWithAnims(const char* folder, const char* path, std::uint32_t flags,
                                   std::uint32_t loaderFlags) {
  TAnmModel* model = nullptr;
  makeAnmModels(path, folder, nullptr, 1, flags, loaderFlags, &model);
  return model;
}
