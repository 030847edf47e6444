// What the actor model units call outside themselves in their fuzz target: the game's frame rate,
// the regional behaviour, the stage's shadow cubes (none), the light sets (none to mark), and a
// file loader that serves the fuzz input's folder ("/f") from memory.
#include <cstdint>
#include <cstring>
#include <new>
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

void readFiles(const std::uint8_t* data, std::size_t size, std::size_t maxFiles) {
  clearFiles();
  for (std::size_t at = 0; at < size && gFiles.size() < maxFiles;) {
    const std::size_t nameLength = data[at++];
    if (size - at < nameLength + 4) break;
    std::string name(reinterpret_cast<const char*>(data + at), nameLength);
    at += nameLength;
    const std::uint32_t length = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                                 (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
    at += 4;
    if (length > size - at) break;
    auto* copy = static_cast<std::uint8_t*>(::operator new(length + 32, std::align_val_t{32}));
    std::memcpy(copy, data + at, length);
    at += length;
    if (name.find('\0') != std::string::npos) name.resize(name.find('\0'));
    gFiles.push_back({name, copy, length});
  }
}

void clearFiles() {
  for (const File& f : gFiles) ::operator delete(f.data, std::align_val_t{32});
  gFiles.clear();
}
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

// No conductor in these targets: shared model data register with none. Weak: a target that links
// the conductor keeps its own.
__attribute__((weak)) Conductor* gConductor = nullptr;
__attribute__((weak)) void Conductor::append(List, void*) {}
__attribute__((weak)) void Conductor::forget(const void*) {}
