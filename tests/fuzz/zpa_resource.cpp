// Fuzz target: a particle resource file registered twice in a bank (the second time every texture
// name is known), then, when it is accepted, two emitters of it calculated and drawn for eight
// frames, so that every value the reader lets through meets the simulation and the shapes.
#include <cstdint>
#include <vector>

#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"

// The arena of zpa_fuzz_stubs.cpp: everything the particle units allocated for one input.
void zpaFuzzReleaseArena();

namespace {

const Mtx kView = {{1, 0, 0, 0}, {0, 0.8f, -0.6f, 10}, {0, 0.6f, 0.8f, -300}};

void run(const std::vector<std::uint8_t>& bytes) {
  ZPAResourceBank bank(4, 8, nullptr);
  if (!bank.valid()) return;
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (bank.registerResourceImage(bytes.data(), size, 1) == kZPANoRoom) return;
  bank.registerResourceImage(bytes.data(), size, 2);
  ZPAEmitterSystem system(&bank, 48, 3, 6, nullptr);
  if (!system.valid()) return;
  ZPAParticleEmitter* a = system.createEmitter(1, 0, 0, nullptr, nullptr);
  ZPAParticleEmitter* b = system.createEmitter(2, 3, 0, nullptr, nullptr);
  if (b != nullptr) {
    b->mGlobalScale = {2, 0.5f, 1};
    b->mGlobalParticleScale[0] = 1.5f;
  }
  for (int frame = 0; frame < 8; ++frame) {
    system.calcAll();
    system.drawAll({kView, 45.0f, 1.218f});
    if (frame == 4 && a != nullptr) a->mStatus |= kZPAEmitterStopCalc;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  static const bool table = ZMathInitSinCosTable(12);
  (void)table;
  ZPAEmitterSeed() = 0;
  ZPAFieldSeed() = 0;
  // An exact-size copy, so that a read past the end of the file is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  run(bytes);
  zpaFuzzReleaseArena();
  return 0;
}
