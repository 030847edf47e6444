// Loading game archives.
#include "System/GameArchive.h"

#include <cstring>

#include "StandIn/StandIns.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOAram.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zutil/ZTLRect.h"
#include "port/build_info.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os.h"

namespace {

constexpr std::uint32_t kStageBufferSize = 409600;

// The path in `out`, its ".arc" (the first one) turned into ".szs" with the name ending there;
// false, with a message, when the path does not fit. `*hasArc` tells whether there was an ".arc".
bool compressedForm(const char* path, char (&out)[kGameArchivePathCapacity], bool* hasArc, const char* who) {
  const std::size_t length = std::strlen(path);
  if (length >= kGameArchivePathCapacity) {
    OSPrintReport("[port] %s: the path \"%.*s...\" has %zu characters, more than the %u an archive path may have; "
                  "not loaded\n",
                  who, 40, path, length, kGameArchivePathCapacity - 1);
    return false;
  }
  std::memcpy(out, path, length + 1);
  char* arc = std::strstr(out, ".arc");
  *hasArc = arc != nullptr;
  if (arc != nullptr) std::memcpy(arc, ".szs", 5);
  return true;
}

}  // namespace

void* mountGameArchive(const char* path, void* buffer, std::uint32_t size, ZCOHeap* heap, std::uint32_t* outSize) {
  std::uint32_t unused = 0;
  if (outSize == nullptr) outSize = &unused;
  *outSize = 0;
  char compressed[kGameArchivePathCapacity];
  bool hasArc = false;
  if (!compressedForm(path, compressed, &hasArc, "mountGameArchive")) return nullptr;
  if (hasArc && DVDLookupPath(compressed) != -1) {
    if (void* image =
            ZCODvdRipper::readPathToMemory(compressed, buffer, kZCORipExpand, size, heap, 1, 0, nullptr, outSize)) {
      return image;
    }
  }
  return ZCODvdRipper::readPathToMemory(path, buffer, 0, size, heap, 1, 0, nullptr, outSize);
}

void TAramArchive::load(const char* path) {
  char compressed[kGameArchivePathCapacity];
  bool hasArc = false;
  if (!compressedForm(path, compressed, &hasArc, "TAramArchive::load")) return;
  const bool europe = port::build_region() == port::Region::Europe;
  if (europe) {
    mBlock = nullptr;
    mCompressed = 0;
  }
  if (hasArc && DVDLookupPath(compressed) != -1) {
    if (ZCOAramRegion* block = ZCODvdToAram::load(compressed, 0, 0, 0, 0)) {
      mBlock = block;
      mCompressed = 1;
      return;
    }
    if (!europe && mBlock != nullptr) return;
  } else if (!europe && mBlock != nullptr) {
    // The other builds keep a block they hold when the disc has no compressed form.
    return;
  }
  mBlock = ZCODvdToAram::load(path, 0, 0, 0, 0);
  mCompressed = 0;
}

ZCOMemArchive* remountArchiveOnStageHeap(ZCOMemArchive* archive, TAramArchive* holder) {
  TRuvDirector* director = TRuvDirector::current();
  void* buffer = director != nullptr ? director->stageArchiveBuffer() : nullptr;
  if (archive == nullptr || holder == nullptr || holder->mBlock == nullptr || buffer == nullptr) return nullptr;
  std::uint32_t delivered = 0;
  const bool expand = holder->mCompressed == 1;
  // A plain block larger than the buffer would run past it: refused.
  if (!expand && holder->mBlock->size() > kStageBufferSize) {
    OSPrintReport("[port] mountArchiveOnStageHeap: the archive of %u bytes does not fit the stage buffer of %u\n",
                  holder->mBlock->size(), kStageBufferSize);
    return nullptr;
  }
  // The buffer holds one image: a volume mounted on it would read the new bytes as its own tables
  // (and the new image could not mount on the same buffer).
  for (ZSPPtrLink* link = ZCOFileLoader::volumeList().first(); link != nullptr;) {
    auto* occupant = dynamic_cast<ZCOMemArchive*>(link->objectAs<ZCOFileLoader>());
    link = link->next();
    if (occupant != nullptr && occupant->mImage == buffer) occupant->unmountImage();
  }
  if (ZCOAram::aramToMainRam(holder->mBlock, buffer, 0, 0, expand ? 1 : 0, kStageBufferSize, nullptr, -1,
                             &delivered) == nullptr) {
    return nullptr;
  }
  return archive->mountImage(buffer, delivered, 0) ? archive : nullptr;
}

ZCOMemArchive* mountArchiveOnStageHeap(const char* volumeName, TAramArchive* holder) {
  auto* archive = static_cast<ZCOMemArchive*>(ZCOFileLoader::volumeByName(volumeName));
  if (archive == nullptr) {
    OSPrintReport("[port] mountArchiveOnStageHeap: no volume \"%s\" is mounted\n", volumeName);
    return nullptr;
  }
  archive->unmountImage();
  return remountArchiveOnStageHeap(archive, holder);
}

ZTLRect* makeVirtualScreenRect(ZTLRect* rect) {
  rect->set(0, 0, getVirtualScreenWidth(), getVirtualScreenHeight());
  return rect;
}
