// Fuzz target: opening 'RARC' tables from an image and from metadata read apart, the lookups over
// them with the archive's own names, and the resource swaps.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Zcore/ZCOArchivePri.h"

namespace {

// Every lookup, fed with names the archive holds; bounded so one input stays fast.
void lookups(const ZCOArcTables& t) {
  constexpr uint32_t kMost = 48;
  const uint32_t entries = t.entryCount() < kMost ? t.entryCount() : kMost;
  const uint32_t nodes = t.nodeCount() < kMost ? t.nodeCount() : kMost;
  std::string path;
  for (uint32_t i = 0; i < entries; ++i) {
    const ZCOArcEntry* e = t.entryAt(i);
    const char* name = t.nameOf(e);
    t.findNamedFile(name);
    t.entryById(e->mId);
    for (uint32_t n = 0; n < nodes; ++n) {
      t.findFile(name, n);
      t.findDirectory(name, n);
      t.findTypedFile(t.nodeAt(n)->mType, name);
    }
    // Paths through the archive's own names, "." and "..", and the pseudo-node.
    path = (i % 2 ? "/" : "../") + path + name + (i % 3 ? "/" : "");
    if (path.size() > 600)
      path.clear();
    t.resolveFile(path.c_str(), i % (nodes + 1));
    t.resolveDirectory(path.c_str(), ZCOArcTables::kPseudoNode);
    uint8_t attributes;
    uint16_t id;
    const char* entryName;
    t.dirEntryInfo(i, &attributes, &id, &entryName);
  }
  for (uint32_t n = 0; n < nodes; ++n)
    t.countFilesInType(t.nodeAt(n)->mType);
  t.countFiles();
  t.resolveDirectory("/..", 0);
  t.resolveFile("/../../x", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000)
    return 0;
  // Word storage: the tables are read through 4-byte aligned records.
  std::vector<uint32_t> words((size + 3) / 4);
  uint8_t* image = reinterpret_cast<uint8_t*>(words.data());
  std::memcpy(image, data, size);

  ZCOArcTables t;
  ZCOErrorText error;
  if (t.openImage(image, uint32_t(size), true, &error)) {
    lookups(t);
    // The magic is the mark: a second swap must change nothing.
    std::vector<uint8_t> swapped(image, image + size);
    if (!ZCOArcTables::swapImage(image, uint32_t(size), &error) ||
        std::memcmp(image, swapped.data(), size) != 0)
      __builtin_trap();
  } else if (std::memcmp(image, data, size) != 0) {
    __builtin_trap();  // a refused archive must be left as it was
  }

  if (size >= 32) {
    ZCOArcHeader header;
    std::memcpy(&header, data, 32);
    std::vector<uint32_t> metadata((size - 32 + 3) / 4);
    std::memcpy(metadata.data(), data + 32, size - 32);
    ZCOArcTables m;
    if (ZCOArcTables::swapHeader(&header, &error) &&
        m.openMetadata(header, metadata.data(), uint32_t(size - 32), &error))
      lookups(m);
  }

  for (const char* name : {"f.bti", "f.bfn"}) {
    std::memcpy(image, data, size);
    ZCOArcTables::swapLoadedResource(name, image, uint32_t(size), &error);
  }
  return 0;
}
