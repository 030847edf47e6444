// What the actor model units call outside themselves in their fuzz target: the game's frame rate,
// the regional behaviour, the stage's shadow cubes (none), the light sets (none to mark), and a
// file loader that serves the fuzz input's folder ("/f") from memory.
#include <cstdint>
#include <cstring>
#include <string>

#include "StandIn/SceneObjects.h"
#include "Strategic/gxstate/LightManager.h"
#include "System/RenderMode.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/region.h"
#include "tests/fuzz/actor_fuzz_stubs.h"

float getSixtiethsPerFrame() { return 2.0f; }
namespace port {
std::int32_t game_behaviour() { return kBehaviourUS; }
}  // namespace port
TCubeVolumeSet* gCubeSets[kCubeKindCount] = {};
std::int32_t TCubeVolumeSet::findCube(const Vec&) const { return -1; }
void markLightSetUsed(std::int32_t) {}

namespace actorfuzz {
std::vector<File> gFiles;
const char* gFolder = "/f";
}

namespace {

class FolderFinder : public ZCOFileFinder {
public:
  FolderFinder() { refresh(); }
  bool findNextFile() override {
    ++mNext;
    return refresh();
  }

private:
  bool refresh() {
    mAvailable = mNext < actorfuzz::gFiles.size();
    mName = mAvailable ? actorfuzz::gFiles[mNext].name.c_str() : nullptr;
    mIsDirectory = false;
    return mAvailable;
  }
  std::size_t mNext = 0;
};

const actorfuzz::File* fileAt(const char* path) {
  const std::size_t folder = std::strlen(actorfuzz::gFolder);
  if (path == nullptr || std::strncmp(path, actorfuzz::gFolder, folder) != 0 || path[folder] != '/') return nullptr;
  for (const actorfuzz::File& f : actorfuzz::gFiles) {
    if (f.name == path + folder + 1) return &f;
  }
  return nullptr;
}

}  // namespace

ZCOFileFinder* ZCOFileLoader::openDirectoryByPath(const char* path) {
  return path != nullptr && std::strcmp(path, actorfuzz::gFolder) == 0 ? new FolderFinder() : nullptr;
}

void* ZCOFileLoader::getResourceByPath(const char* path) {
  const actorfuzz::File* f = fileAt(path);
  return f != nullptr ? f->data : nullptr;
}

std::uint32_t ZCOFileLoader::getResourceSize(const void* pointer, ZCOArchive*) {
  for (const actorfuzz::File& f : actorfuzz::gFiles) {
    if (f.data == pointer) return f.size;
  }
  return 0xFFFFFFFF;
}
