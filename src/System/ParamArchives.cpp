// Where parameter files are found: the scene archive's "/map/params" folder first, then the
// parameter archive's root, both bound only while a stage is set up.
#include "System/ParamBlock.h"

#include "Zcore/ZCOFileLoader.h"

namespace {

// Game thread only; bound during a stage set-up.
ZCOFileLoader* gParamsVolume = nullptr;
ZCOFileLoader* gSceneVolume = nullptr;

bool readFrom(TParamBlock& block, ZCOFileLoader* volume, const char* directory, const char* path) {
  if (volume == nullptr || !volume->makeCurrentDir(directory)) return false;
  void* resource = volume->acquireResourceAt(path);
  if (resource == nullptr) return false;
  const std::uint32_t size = volume->resourceSize(resource);
  ZSPMemoryInputStream stream(resource, size == 0xFFFFFFFFu ? 0 : static_cast<std::int32_t>(size));
  block.readValues(stream);
  return true;
}

}  // namespace

bool TParamBlock::load(const char* path) {
  if (path[0] == '/') ++path;
  if (readFrom(*this, gSceneVolume, "/map/params", path)) return true;
  return readFrom(*this, gParamsVolume, "/", path);
}

void TParamBlock::bindArchives() {
  gParamsVolume = ZCOFileLoader::volumeByName("params");
  gSceneVolume = ZCOFileLoader::volumeByName("scene");
}

void TParamBlock::unbindArchives() {
  gParamsVolume = nullptr;
  gSceneVolume = nullptr;
}
