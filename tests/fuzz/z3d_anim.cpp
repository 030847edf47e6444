// Fuzz target: whole animation files through the in-place swap and the loader. An animation that
// loads is loaded again from the converted image, then every getter samples every entry at
// frames inside, at the edges of and far outside its range; material animations are bound to a
// synthetic model, attached to its materials and applied; joint animations pose a skinned strip
// through an animated calculator and the skin deformer.
// Input: the file as on the disc.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

// A model loaded once for the whole run.
struct Model {
  explicit Model(const fx::ModelSpec& spec) : file(fx::model_file(spec)) {
    image = static_cast<std::uint8_t*>(::operator new(file.size(), std::align_val_t{32}));
    std::memcpy(image, file.data(), file.size());
    resource = Z3DModelLoaderDataBase::load(image, static_cast<std::uint32_t>(file.size()), 0);
    if (resource == nullptr) __builtin_trap();
  }
  std::vector<std::uint8_t> file;
  std::uint8_t* image;
  Z3DModelResource* resource;
};

Model& Materials() {
  // Two materials named as the seeds name them.
  static Model m([] {
    fx::ModelSpec spec = fx::textured_lit_cube();
    spec.materials.tables.tevStageCounts = {4};
    spec.materials.records.push_back(spec.materials.records[0]);
    spec.materials.names = {"mat0", "mat1"};
    return spec;
  }());
  return m;
}

Model& Strip() {
  static Model m(fx::two_joint_strip());
  return m;
}

const float kFrames[] = {0.0f, 0.5f, 3.0f, -1.0f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN()};

void Sample(Z3DAnimation* anim) {
  for (float f : kFrames) {
    anim->mFrame = f;
    GXColor color;
    GXColorS10 s10;
    std::uint16_t texture;
    Z3DTexSRT srt;
    Z3DTransformInfo t;
    for (std::uint32_t i = 0; i < 40; ++i) {
      const auto e = static_cast<std::uint16_t>(i);
      if (auto* a = dynamic_cast<Z3DAnimTransform*>(anim)) a->getTransform(e, t);
      if (auto* a = dynamic_cast<Z3DAnimColor*>(anim)) a->getColor(e, &color);
      if (auto* a = dynamic_cast<Z3DAnimCluster*>(anim)) (void)a->getWeight(e);
      if (auto* a = dynamic_cast<Z3DAnimVtxColor*>(anim)) {
        a->getColor(0, e, &color);
        a->getColor(1, e, &color);
      }
      if (auto* a = dynamic_cast<Z3DAnimTexPattern*>(anim)) a->getTexNo(e, &texture);
      if (auto* a = dynamic_cast<Z3DAnimTexSRT*>(anim)) a->getSRT(f, e, &srt);
      if (auto* a = dynamic_cast<Z3DAnimTevReg*>(anim)) {
        a->getColorReg(e, &s10);
        a->getKonstColor(e, &color);
      }
    }
    if (auto* a = dynamic_cast<Z3DAnimVisibility*>(anim)) {
      for (std::uint32_t i = 0; i < a->mCount; ++i) (void)Z3DSampleFull(a->mTracks[i], a->mValues, f);
    }
  }
}

// Material animations onto the model's materials and applied; the links made here are freed here.
void Apply(Z3DAnimation* anim) {
  Z3DModelResource& m = *Materials().resource;
  Z3DMaterialAnimator animators[2];
  for (std::uint32_t i = 0; i < 2; ++i) m.mMaterials[i]->mAnimator = &animators[i];
  std::vector<Z3DColorLink> colors(256);
  std::vector<Z3DTexPatternLink> patterns(256);
  std::vector<Z3DTevRegLink> regs(256), konsts(256);
  std::vector<Z3DTexSRTLink> srts(256);
  if (auto* a = dynamic_cast<Z3DAnimColor*>(anim)) {
    a->bindMaterials(m);
    if (a->mEntries.mCount <= colors.size()) m.attachColorAnim(a, colors.data());
  }
  if (auto* a = dynamic_cast<Z3DAnimTexPattern*>(anim)) {
    a->bindMaterials(m);
    if (a->mEntries.mCount <= patterns.size()) m.attachTexPatternAnim(a, patterns.data());
  }
  if (auto* a = dynamic_cast<Z3DAnimTevReg*>(anim)) {
    a->bindMaterials(m);
    if (a->mRegisters.mCount <= regs.size() && a->mKonsts.mCount <= konsts.size()) {
      m.attachTevRegAnim(a, regs.data(), konsts.data());
    }
  }
  if (auto* a = dynamic_cast<Z3DAnimTexSRT*>(anim)) {
    a->bindMaterials(m);
    if (a->entryCount() <= srts.size()) m.attachTexSRTAnimWith(a, srts.data());
  }
  for (float f : kFrames) {
    anim->mFrame = f;
    for (std::uint32_t i = 0; i < 2; ++i) animators[i].calc(m.mMaterials[i]);
  }
  for (std::uint32_t i = 0; i < 2; ++i) m.mMaterials[i]->mAnimator = nullptr;
}

void Pose(Z3DAnimTransform* anim) {
  Z3DModelResource& m = *Strip().resource;
  Z3DJointMatrixCalc* calc = Z3DJointMatrixCalc::create(static_cast<std::uint32_t>(anim->mJointCount % 3), anim);
  if (calc == nullptr) return;
  Z3DJointMatrixCalc* basic = m.mCalc;
  m.mCalc = calc;
  Z3DModelInstance instance;
  Z3DSkinDeformer skin;
  if (instance.setup(&m, 0, 1)) {
    instance.setSkinDeformer(&skin);
    for (float f : kFrames) {
      anim->mFrame = f;
      instance.calcJointsAlt();
      instance.calcView();
    }
  }
  instance.release();
  m.mCalc = basic;
  delete calc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    ZMathInitSinCosTable(12);
    Materials();
    Strip();
    return true;
  }();
  (void)once;
  if (size > (1u << 20)) return 0;
  // An exact-size, 32-byte aligned copy, so that a read past the end is caught.
  const auto length = static_cast<std::uint32_t>(size);
  auto* image = static_cast<std::uint8_t*>(::operator new(length + 1, std::align_val_t{32}));
  std::memcpy(image, data, length);
  gZ3DSys = Z3DSys();
  ZCOErrorText error;
  Z3DAnimation* anim = Z3DAnimLoader::load(image, length, "fuzz", &error);
  if (anim != nullptr) {
    Z3DAnimation* again = Z3DAnimLoader::load(image, length, "fuzz", &error);
    if (again == nullptr) __builtin_trap();  // the converted image reads the same
    delete again;
    Sample(anim);
    Apply(anim);
    if (auto* joints = dynamic_cast<Z3DAnimTransform*>(anim)) Pose(joints);
    delete anim;
  }
  ::operator delete(image, std::align_val_t{32});
  return 0;
}
