// A stage map for the player's tests: the map's root with its default scene data, and one
// collision body from a synthetic file that `build` writes (its triangles owned by `owner`; null:
// the map's own).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/map/col_writer.h"

struct CollisionMap {
  TMap map{"map"};
  std::vector<std::uint8_t> file;
  TFixedCollisionBody body;

  CollisionMap(const std::function<void(kvr::fixtures::ColFile&)>& build, const char* name, void* owner = nullptr) {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    const std::vector<std::uint8_t> block = kvr::fixtures::map_scene_block(kvr::fixtures::MapSceneData()).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::readBlockHeader(parent, sub);
    ::testing::internal::CaptureStdout();
    map.load(sub);
    ::testing::internal::GetCapturedStdout();
    kvr::fixtures::ColFile col;
    build(col);
    file = kvr::fixtures::col_file(col);
    body.initFromData(file.data(), static_cast<std::uint32_t>(file.size()), name, 0, owner);
  }
};
