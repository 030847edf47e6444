// The enemy fuzz targets' rail file: one rail group whose one rail, "ring", is a small ring of four
// nodes with a junction, so that walking enemies have nodes to go to.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzz_rail {

inline std::vector<std::uint8_t> ringFile() {
  std::vector<std::uint8_t> f;
  auto put16 = [&](std::uint16_t v) { f.push_back(static_cast<std::uint8_t>(v >> 8)), f.push_back(static_cast<std::uint8_t>(v)); };
  auto put32 = [&](std::uint32_t v) { put16(static_cast<std::uint16_t>(v >> 16)), put16(static_cast<std::uint16_t>(v)); };
  constexpr std::uint32_t kNodes = 4;
  put32(kNodes), put32(24), put32(28);  // the ring: name at 24, nodes at 28
  put32(0), put32(0), put32(0);
  f.insert(f.end(), {'r', 'i', 'n', 'g'});
  const std::int16_t xs[kNodes] = {0, 300, 0, -300}, zs[kNodes] = {300, 0, -300, 0};
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    put16(static_cast<std::uint16_t>(xs[i])), put16(0), put16(static_cast<std::uint16_t>(zs[i]));
    put16(2);
    put32(i == 0 ? 0x1u : 0x2u);
    put16(0x8000), put16(100), put16(0), put16(0);
    const std::uint16_t links[8] = {static_cast<std::uint16_t>((i + 1) % kNodes), static_cast<std::uint16_t>((i + kNodes - 1) % kNodes)};
    for (std::uint16_t l : links) put16(l);
    for (int l = 0; l < 8; ++l) put32(l < 2 ? 0x43D40000u : 0u);  // 424.0
  }
  return f;
}

}  // namespace fuzz_rail
