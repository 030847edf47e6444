// Reading parameter files.
#include "System/ParamBlock.h"

#include <climits>

#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

namespace {

// Game thread only; bound during a stage set-up.
ZCOFileLoader* gParamsVolume = nullptr;
ZCOFileLoader* gSceneVolume = nullptr;

constexpr std::uint32_t kNameCapacity = 80;

std::uint16_t readU16(ZSPInputStream& stream) { return ZSGReadU16(stream); }

void skipBytes(ZSPInputStream& stream, std::uint32_t count) {
  stream.skip(count > static_cast<std::uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(count));
}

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

TParamEntry::TParamEntry(TParamBlock* owner, std::uint16_t hash, const char* name, std::uint32_t width)
    : mHash(hash), mName(name), mWidth(width) {
  TParamEntry** link = &owner->mFirst;
  while (*link != nullptr) link = &(*link)->mNext;
  *link = this;
}

bool TParamBlock::load(const char* path) {
  if (path[0] == '/') ++path;
  if (readFrom(*this, gSceneVolume, "/map/params", path)) return true;
  return readFrom(*this, gParamsVolume, "/", path);
}

void TParamBlock::readValues(ZSPInputStream& stream) {
  if (mFirst == nullptr) return;
  const std::int32_t count = ZSGReadS32(stream);
  bool reported = false;
  for (std::int32_t i = 0; i < count && !stream.hasError(); ++i) {
    const std::uint16_t hash = readU16(stream);
    char name[kNameCapacity];
    if (stream.readStringInto(name, sizeof name) == nullptr) break;
    TParamEntry* entry = mFirst;
    while (entry != nullptr && !(entry->mHash == hash && std::strcmp(entry->mName, name) == 0)) entry = entry->mNext;
    const std::uint32_t size = ZSGReadU32(stream);
    if (stream.hasError()) break;
    if (entry != nullptr && size == entry->mWidth) {
      entry->read(stream);
      continue;
    }
    // A value stored with another size than its entry reads is passed over whole, so the entries
    // after it are read where they lie.
    if (entry != nullptr && !reported) {
      reported = true;
      OSPrintReport("[port] parameters %s: %s is stored with %u bytes, its value has %u; left at its default\n",
                    mPath != nullptr ? mPath : "(stream)", name, size, entry->mWidth);
    }
    skipBytes(stream, size);
  }
}

void TParamBlock::bindArchives() {
  gParamsVolume = ZCOFileLoader::volumeByName("params");
  gSceneVolume = ZCOFileLoader::volumeByName("scene");
}

void TParamBlock::unbindArchives() {
  gParamsVolume = nullptr;
  gSceneVolume = nullptr;
}
