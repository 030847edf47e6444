// Fuzz target: a model folder of animation files (names and bytes from the input) listed, sorted
// and loaded as animation resources, then played through the model and animation wrapper on a
// four-material model: every animation of every kind selected by index and by name, frames
// advanced past their ends, joint and material animations applied around calc and draw entry,
// joint animations handed over through timed and manual blends, materials locked and unlocked.
// Input: per file a name length byte, the name, a big-endian u32 length and the bytes
// (tools/fixtures/model/anim_folder.h); the last four bytes are also a big-endian frame rate that
// every animation is played at once more (no number, infinite, negative, huge...).
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "tests/fuzz/actor_fuzz_stubs.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

Z3DModelResource* Model() {
  static Z3DModelResource* model = [] {
    ZMathInitSinCosTable(12);
    static std::vector<std::uint8_t> file = fx::model_file(fx::material_row(4, {1}));
    auto* image = static_cast<std::uint8_t*>(::operator new(file.size(), std::align_val_t{32}));
    std::memcpy(image, file.data(), file.size());
    Z3DModelResource* m = Z3DModelLoaderDataBase::load(image, static_cast<std::uint32_t>(file.size()), 0);
    if (m == nullptr) __builtin_trap();
    return m;
  }();
  return model;
}

void play(TAnmModel& w, std::int32_t kind, std::int32_t index) {
  switch (kind) {
    case kAnmBck: w.setBckByIndex(index); break;
    case kAnmBlk: w.setBlkByIndex(index); break;
    case kAnmBpk: w.setBpkByIndex(index); break;
    case kAnmBtp: w.setBtpByIndex(index); break;
    case kAnmBtk: w.setBtkByIndex(index); break;
    default: w.setBrkByIndex(index); break;
  }
  for (int step = 0; step < 3; ++step) {
    w.perform(2 | 0x200, nullptr);
    w.isAnmFinished(kind);
    w.willAnmEnd(kind, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Z3DModelResource* model = Model();
  actorfuzz::readFiles(data, size, 16);

  Z3DPacketBuffer opaque, translucent;
  opaque.setup(1);
  translucent.setup(1);
  gZ3DSys.mOpaqueBuffer = &opaque;
  gZ3DSys.mTranslucentBuffer = &translucent;
  {
    TAnmModelData anims;
    anims.load("/f", nullptr);
    Z3DModelInstance instance(model, 0, 1);
    {
      TAnmModel w(&anims);
      w.setModel(&instance, 0);
      for (std::int32_t kind = 0; kind < kAnmKinds; ++kind) {
        const TAnmList* list = anims.listOfKind(kind);
        const std::int32_t count = list != nullptr ? list->mCount : 0;
        for (std::int32_t i = -1; i <= count; ++i) play(w, kind, i);
        for (std::int32_t i = 0; i < count; ++i) {
          w.setAnmByName(list->mNames[i].data(), kind);
          w.perform(2 | 0x200, nullptr);
        }
        opaque.clear();
        translucent.clear();
      }
      if (size >= 4) {
        const std::uint32_t bits = (std::uint32_t{data[size - 4]} << 24) | (std::uint32_t{data[size - 3]} << 16) |
                                   (std::uint32_t{data[size - 2]} << 8) | data[size - 1];
        float rate;
        std::memcpy(&rate, &bits, sizeof rate);
        for (std::int32_t kind = 0; kind < kAnmKinds; ++kind) {
          const TAnmList* list = anims.listOfKind(kind);
          if (list == nullptr || list->mCount == 0) continue;
          play(w, kind, 0);
          w.setAnmRate(rate, kind);
          for (int step = 0; step < 3; ++step) {
            w.perform(2 | 0x200, nullptr);
            w.isAnmFinished(kind);
            w.willAnmEnd(kind, nullptr);
            w.bckPassedFrame(3.0f);
          }
        }
        opaque.clear();
        translucent.clear();
      }
      // Joint animations handed over through a blend of a duration from the input (negative,
      // zero or long), switched every frame and with a weight that is no number on the way.
      if (w.mBck != nullptr && size != 0) {
        const TAnmList* list = anims.listOfKind(kAnmBck);
        const std::int32_t count = list != nullptr ? list->mCount : 0;
        w.mBck->startBlend(static_cast<std::int8_t>(data[0]) * 3);
        for (std::int32_t i = -1; i <= count; ++i) {
          w.setBckByIndex(i);
          w.perform(2, nullptr);
          if (i == 0) w.mBck->setBlendWeight(__builtin_nanf(""));
          w.perform(2, nullptr);
        }
        w.mBck->enableManualBlend();
        w.mBck->setBlendWeight(0.5f);
        w.setBckByIndex(count - 1);
        w.perform(2, nullptr);
      }
      w.rebuildAnimatedMaterials();
      w.unlockMaterials();
    }
    instance.release();
  }
  // Animators made for this input go with it, so that every input starts from the same model.
  for (std::uint32_t m = 0; m < model->mMaterialCount; ++m) {
    Z3DMaterial* material = model->mMaterials[m];
    if (material != nullptr && Z3DAnimatorValid(material->mAnimator)) delete material->mAnimator;
    if (material != nullptr) material->mAnimator = nullptr;
  }
  for (std::uint32_t j = 0; j < model->mJointCount; ++j) model->mJoints[j]->mCalc = nullptr;
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
  opaque.release();
  translucent.release();
  actorfuzz::clearFiles();
  return 0;
}
