// Fuzz target: the motion-JPEG frame decoder on planes of a fixed size, the picture size unchecked
// (it must still fit the planes), so every marker path and scan of the data is reached.
#include <cstdint>
#include <vector>

#include "port/console/thp/thp_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the tiled sizes of 128 x 64, so a write past a plane is a sanitizer report.
  static std::vector<std::uint8_t> y(THPPlaneBytes(128, 64)), u(THPPlaneBytes(64, 32)), v(THPPlaneBytes(64, 32));
  const THPPlanes planes{y.data(), u.data(), v.data(), std::uint32_t(y.size()), std::uint32_t(u.size())};
  THPDecodeFrame(data, std::uint32_t(size), planes, 0, 0);
  return 0;
}
