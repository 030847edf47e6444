// Shared by the particle tests: an engine heap of its own for each test (on the root heap of the
// console arena), the sine table, a bank and a system over it, and resources from the writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"
#include "nimbus/gx/fifo.h"
#include "tools/fixtures/particle/particle_writer.h"

namespace zpa_test {

namespace fx = kvr::fixtures::particle;

// The root heap and a 13-bit sine table, once for the program.
inline void setUpProcess() {
  static const bool once = [] {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    return ZMathInitSinCosTable(13);
  }();
  ASSERT_TRUE(once);
  ASSERT_NE(ZCOHeap::rootHeap(), nullptr);
}

class ParticleTest : public ::testing::Test {
protected:
  void SetUp() override {
    setUpProcess();
    mHeap = ZCOExpHeap::create(16u << 20, ZCOHeap::rootHeap(), false);
    ASSERT_NE(mHeap, nullptr);
    mPrevious = ZCOHeap::makeCurrentHeap(mHeap);
    ZPAEmitterSeed() = 0;
    ZPAFieldSeed() = 0;
  }
  void TearDown() override {
    mSystem.reset();
    mBank.reset();
    // The GX calls of the draws only fill the FIFO block; nothing decodes them here.
    nimbus::gx::fifo::clear_buffer();
    ZCOHeap::makeCurrentHeap(mPrevious);
    mHeap->destroy();
  }

  ZPAResourceBank& bank(std::uint32_t resources = 16, std::uint32_t textures = 16) {
    if (!mBank) mBank = std::make_unique<ZPAResourceBank>(resources, textures, mHeap);
    return *mBank;
  }
  ZPAEmitterSystem& system(std::uint32_t particles = 64, std::uint32_t emitters = 4, std::uint32_t fields = 8) {
    if (!mSystem) mSystem = std::make_unique<ZPAEmitterSystem>(&bank(), particles, emitters, fields, mHeap);
    return *mSystem;
  }
  // Registers the file under the id; fails the test when it is refused.
  void add(const fx::ParticleFile& file, std::int32_t id) {
    mFiles.push_back(fx::particle_file(file));
    const std::vector<std::uint8_t>& bytes = mFiles.back();
    ASSERT_NE(bank().registerResourceImage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), id), kZPANoRoom);
  }
  // A new emitter of the resource with its seed set, so that its draws are the test's to follow.
  ZPAParticleEmitter* emitter(const fx::ParticleFile& file, std::uint32_t seed = 1, std::int32_t id = 7) {
    add(file, id);
    ZPAParticleEmitter* e = system().createEmitter(id, 0, 0, nullptr, nullptr);
    if (e != nullptr) e->mSeed = seed;
    return e;
  }
  // The live particles of a list from its head.
  static std::vector<ZPAParticle*> particles(const ZSPPtrList& list) {
    std::vector<ZPAParticle*> out;
    for (ZSPPtrLink* l = list.first(); l != nullptr; l = l->next()) out.push_back(l->objectAs<ZPAParticle>());
    return out;
  }

  ZCOExpHeap* mHeap = nullptr;
  ZCOHeap* mPrevious = nullptr;
  std::unique_ptr<ZPAResourceBank> mBank;
  std::unique_ptr<ZPAEmitterSystem> mSystem;
  std::vector<std::vector<std::uint8_t>> mFiles;
};

// The emitters' generator written out again, for the tests' own expectations: state, then unit and angle values.
struct Lcg {
  std::uint32_t s;
  std::uint32_t next() { return s = s * 1664525u + 1013904223u; }
  float unit() {
    const std::uint32_t bits = (next() >> 9) | 0x3f800000u;
    float f;
    std::memcpy(&f, &bits, 4);
    return f - 1.0f;
  }
  std::uint16_t angle() { return static_cast<std::uint16_t>(next()); }
};

inline float sinOf(std::uint16_t a) { return ZMathSinS16(static_cast<std::int16_t>(a)); }
inline float cosOf(std::uint16_t a) { return ZMathCosS16(static_cast<std::int16_t>(a)); }

}  // namespace zpa_test
