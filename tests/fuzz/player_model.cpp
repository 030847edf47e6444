// Fuzz target: the player's body set up from a hero archive whose files come from the input (the
// body, hands, caps, helmet, sunglasses and animations under "/ruvio"), then a frame of
// animation rows: each row asked for at a speed from the input, the upper body, the calc, view
// and entry passes and the head gear's. Whatever the files hold or lack, nothing reads past a
// model's arrays. Input: per file a name length byte, the name (under "/ruvio"), a big-endian u32
// length and the bytes (tools/fixtures/model/anim_folder.h); the last 8 bytes are also four
// (row, speed) pairs.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DSys.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"
#include "tests/fuzz/actor_fuzz_stubs.h"

namespace {

// The models loaded for one input, disposed of after it.
std::vector<Z3DModelResource*> gModels;

void releaseInstance(Z3DModelInstance* model) {
  if (model != nullptr) model->release();
}

}  // namespace

int OSPrintReport(const char*, ...) { return 0; }
namespace port {
int game_rand() { return 12345; }
}  // namespace port
void GXDiscardVtxCache() {}

// The model files through the folder of the input, as the game's loader serves the hero archive.
Z3DModelResource* loadModelResource(const char* path, std::uint32_t loaderFlags) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) return nullptr;
  Z3DModelResource* model =
      Z3DModelLoaderDataBase::load(image, ZCOFileLoader::getResourceSize(image, nullptr), loaderFlags, path);
  if (model != nullptr) gModels.push_back(model);
  return model;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZMathInitSinCosTable(12);
  actorfuzz::gFolder = "/ruvio";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x100000) return 0;
  actorfuzz::readFiles(data, size, 48);

  {
    auto set = std::make_unique<ruvio::TRuvioModelSet>();
    Mtx base;
    MTXMakeIdentity(base);
    set->build();
    set->pose(base);
    std::unique_ptr<TRuvioHeadGear> gear;
    if (set->mBody != nullptr) gear = std::make_unique<TRuvioHeadGear>(nullptr, *set);
    for (int pair = 0; pair < 4; ++pair) {
      std::int32_t row = 72 + pair * 123;
      float speed = 1.0f;
      if (size >= 8) {
        const std::uint8_t* p = data + size - 8 + pair * 2;
        row = static_cast<std::int32_t>(p[0]) * 2 - 100 + (p[1] & 1);
        speed = static_cast<float>(static_cast<std::int8_t>(p[1])) / 16.0f;
      }
      set->playRow(row, speed);
      set->updateUpperBody(pair, false, speed, pair == 1);
      set->setHandSet(row);
      set->calc(base);
      set->viewCalc();
      set->beginEntry();
      set->entry();
      if (gear != nullptr) {
        gear->placeOnHead();
        gear->perform(0x4 | 0x200 | 0x10000000);
      }
      set->endEntry();
    }
    // What the heap would take with the stage: the instances' arrays, the eyes' animators.
    for (auto& hand : set->mHands) releaseInstance(hand.get());
    if (gear != nullptr) {
      for (Z3DModelInstance* m : {gear->mCap1.get(), gear->mCap3.get(), gear->mHelmet.get(), gear->mSunglasses.get()}) {
        releaseInstance(m);
      }
    }
    releaseInstance(set->mBody.get());
    if (set->mBodyData != nullptr) {
      for (const std::uint16_t m : set->mEyeMaterials) {
        if (m < set->mBodyData->mMaterialCount) delete set->mBodyData->mMaterials[m]->mAnimator;
      }
    }
  }
  for (Z3DModelResource* model : gModels) Z3DDisposeModelResource(model);
  gModels.clear();
  actorfuzz::clearFiles();
  return 0;
}
