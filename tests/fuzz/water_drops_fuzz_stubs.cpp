// The drop manager in the app fuzz targets without its look and without the goop: no texture is
// loaded, nothing is drawn, every frame is a logic frame, the game's numbers come from a plain
// generator of their own, and the drops ask the stub map's ground and roof.
#include <cstdint>

#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Player/ModelWater.h"
#include "Strategic/gxstate/QuadBatch.h"
#include "port/game_rand.h"

void TModelWaterManager::loadAssets() {}
void TModelWaterManager::releaseAssets() {}
void TModelWaterManager::loadAfter() {}
void TModelWaterManager::drawStickers(TGfxContext&) {}
void TModelWaterManager::drawDrops(TGfxContext&) {}
TDropInterpFrame TModelWaterManager::portInterpFrame() { return {}; }

__attribute__((weak)) bool TQuadBatch::addQuad(const float (*)[3]) { return false; }

__attribute__((weak)) float TMap::checkGroundForDrops(float x, float y, float z, const TCollisionTriangle** out) const {
  return checkGround(x, y, z, out);
}
__attribute__((weak)) float TMap::checkRoofForDrops(float x, float y, float z, const TCollisionTriangle** out) const {
  return checkRoof(x, y, z, out);
}

// The goop's slot is player_body_stubs.cpp's; targets that link the real map or goop keep theirs.
__attribute__((weak)) void TPollution::clean(float, float, float, float) {}

namespace port {
namespace {
std::uint32_t gState = 1;
}
__attribute__((weak)) int game_rand() {
  gState = gState * 1103515245u + 12345u;
  return static_cast<int>((gState >> 16) & 0x7FFF);
}
}  // namespace port
