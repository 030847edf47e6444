// Fuzz target of the tightropes: up to three wire volumes (raw floats), a contact point and the
// speeds of a release, then the wire manager's scene block. Any bytes give wires whose point count
// stays within bounds and whose strips, pressed, released and bouncing, keep two vertices per point
// plus the ends; the block gives a capacity within bounds or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/objects/MapWire.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"

namespace {

constexpr std::size_t kVolumeFloats = 9;  // position, rotation, size
constexpr std::size_t kHeaderBytes = 1 + 3 * kVolumeFloats * 4 + 5 * 4;

const bool kTables = ZMathInitSinCosTable(12);

void checkWire(TMapWire& wire, const float* contact, float verticalSpeed, float speed) {
  if (wire.mBaseCount > TMapWire::kMaxPoints || wire.mPointCount > wire.mBaseCount) std::abort();
  std::vector<Vec> strip;
  const TMapWireLook look;
  Mtx m = {{1, 0, 0, contact[0]}, {0, 1, 0, contact[1]}, {0, 0, 1, contact[2]}};
  wire.press(m);
  wire.release(verticalSpeed, speed);
  for (int frame = 0; frame < 400 && wire.mState != TMapWire::kRest; ++frame) wire.bounceStep();
  // A bounce whose decay is not a number never ends.
  if (wire.mState == TMapWire::kBouncing && !(wire.mDecay >= 0.0f)) std::abort();
  wire.press(m);
  for (std::int32_t s = 0; s < 3; ++s) {
    wire.stripVertices(s, look, &strip);
    if (strip.size() != 2u * (wire.mPointCount + 2u)) std::abort();
  }
  Vec at;
  wire.getPositionAt(0.5f, &at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!kTables || size > (1u << 16)) return 0;
  std::uint8_t header[kHeaderBytes] = {};
  std::memcpy(header, data, size < kHeaderBytes ? size : kHeaderBytes);
  float floats[(kHeaderBytes - 1) / 4];
  std::memcpy(floats, header + 1, sizeof floats);

  const std::uint32_t volumes = header[0] % 4u;
  const float* contact = floats + 3 * kVolumeFloats;
  for (std::uint32_t i = 0; i < volumes; ++i) {
    const float* f = floats + i * kVolumeFloats;
    TCubeBox box;
    box.mPosition = {f[0], f[1], f[2]};
    box.mRotation = {f[3], f[4], f[5]};
    box.mSize = {f[6], f[7], f[8]};
    TMapWire wire;
    if (wire.setUp(box)) checkWire(wire, contact, contact[3], contact[4]);
  }

  static const char kDefault[] = "wires";
  MapWireManager manager(kDefault);
  if (size > kHeaderBytes) {
    ZSPMemoryInputStream parent(data + kHeaderBytes, static_cast<std::int32_t>(size - kHeaderBytes));
    ZSPMemoryInputStream sub;
    if (const char* type = TNameRef::readBlockHeader(parent, sub)) {
      delete[] type;
      manager.load(sub);
      // The name belongs to the stage's heap in the game; here each one is freed.
      if (manager.mName != kDefault) delete[] manager.mName;
      manager.mName = kDefault;
      manager.load(sub);  // a second block over the first, cut short
    }
  }
  if (manager.mName != kDefault) delete[] manager.mName;
  manager.mName = kDefault;
  if (manager.mWireCount != 0 || manager.mWireCapacity > 256 || (manager.mWireCapacity > 0) != (manager.mWires != nullptr)) {
    std::abort();
  }
  TGfxContext context{};
  manager.perform(kZSGPassControl | kZSGPassDraw, context);
  return 0;
}
