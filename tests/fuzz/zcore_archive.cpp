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

// Word storage, since the tables are read through 4-byte aligned records; never empty, so that
// even an empty input has a real buffer to point at.
std::vector<uint32_t> wordsFor(size_t bytes) {
  return std::vector<uint32_t>(bytes / 4 + 1);
}

// memcpy with a null pointer is undefined even for 0 bytes, and libFuzzer may hand an empty
// input without one.
void copyBytes(void* to, const uint8_t* from, size_t count) {
  if (count != 0)
    std::memcpy(to, from, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000)
    return 0;
  std::vector<uint32_t> words = wordsFor(size);
  uint8_t* image = reinterpret_cast<uint8_t*>(words.data());
  copyBytes(image, data, size);

  ZCOArcTables t;
  ZCOErrorText error;
  if (t.openImage(image, uint32_t(size), true, &error)) {
    lookups(t);
    // The magic is the mark: a second swap must change nothing.
    std::vector<uint8_t> swapped(image, image + size);
    if (!ZCOArcTables::swapImage(image, uint32_t(size), &error) ||
        std::memcmp(image, swapped.data(), size) != 0)
      __builtin_trap();
  } else if (size != 0 && std::memcmp(image, data, size) != 0) {
    __builtin_trap();  // a refused archive must be left as it was
  }

  if (size >= 32) {
    ZCOArcHeader header;
    std::memcpy(&header, data, 32);
    std::vector<uint32_t> metadata = wordsFor(size - 32);
    copyBytes(metadata.data(), data + 32, size - 32);
    ZCOArcTables m;
    if (ZCOArcTables::swapHeader(&header, &error) &&
        m.openMetadata(header, metadata.data(), uint32_t(size - 32), &error))
      lookups(m);
  }

  for (const char* name : {"f.bti", "f.bfn"}) {
    copyBytes(image, data, size);
    ZCOArcTables::swapLoadedResource(name, image, uint32_t(size), &error);
  }
  return 0;
}
