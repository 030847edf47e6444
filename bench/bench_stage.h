// Stage set-up the game benchmarks share: the stepped floor their actors stand on, and a scene
// loaded through the game's object factory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/map/col_writer.h"

namespace kvr::bench {

// 16 x 16 floor squares over 8000 x 8000 units, stepping 0, 20, 40 in height.
inline kvr::fixtures::ColFile stepped_floor_file() {
  kvr::fixtures::ColFile file;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j)
      kvr::fixtures::col_add_floor(file, 0, -4000.0f + i * 500, -4000.0f + j * 500, -3500.0f + i * 500,
                                   -3500.0f + j * 500, static_cast<float>((i + j) % 3) * 20.0f);
  return file;
}

// The collision file into `floors` (which must live as long as the body reads it), the body and
// the map's grid over the same 8000 x 8000 units.
inline void install_floor(TMap& map, TFixedCollisionBody& body, std::vector<std::uint8_t>& floors,
                          const kvr::fixtures::ColFile& file) {
  map.mGrid.init(8, 8, 4096, 65536, 256);
  floors = kvr::fixtures::col_file(file);
  body.initFromData(floors.data(), static_cast<std::uint32_t>(floors.size()), "bench.col", 0, nullptr);
}

inline void stepped_floor(TMap& map, TFixedCollisionBody& body, std::vector<std::uint8_t>& floors) {
  install_floor(map, body, floors, stepped_floor_file());
}

// The scene's root made by the factory (installed as the current one) and loaded after; null,
// said on stderr as "<what>: the scene did not load", when it does not load.
inline TNameRef* load_scene(TRuvNameRefGen& factory, const std::vector<std::uint8_t>& bytes, const char* what) {
  TNameRefFactory::setInstance(&factory);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TNameRef* root = factory.loadRoot(stream);
  if (root == nullptr) {
    std::fprintf(stderr, "%s: the scene did not load\n", what);
    return nullptr;
  }
  root->afterLoad();
  return root;
}

}  // namespace kvr::bench
