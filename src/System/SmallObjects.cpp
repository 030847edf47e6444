// The small classes of the factory: loading of the indexed group and of the character providers.
#include "System/SmallObjects.h"

#include <cstdio>
#include <new>

#include "Zcore/ZCOFileLoader.h"

void IdxGroupObj::loadOwnData(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mIndex = ZSGReadU32(stream);
}

namespace {

// The folder and the path joined into 256 bytes (longer results are cut), then looked up.
void* folderResource(const char* folder, const char* path) {
  char joined[TSmplChara::kFolderSize];
  std::snprintf(joined, sizeof joined, "%s%s", folder != nullptr ? folder : "", path);
  return ZCOFileLoader::getResourceByPath(joined);
}

}  // namespace

TSmplChara::TSmplChara() : mFolder(new (std::nothrow) char[kFolderSize]) {
  if (mFolder != nullptr) mFolder[0] = '\0';
}

TSmplChara::~TSmplChara() { delete[] mFolder; }

void TSmplChara::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  if (mFolder != nullptr) {
    stream.readStringInto(mFolder, kFolderSize);
    return;
  }
  // No buffer: the string is passed over so that the stream stays in step.
  char discard[8];
  stream.readStringInto(discard, sizeof discard);
}

void* TSmplChara::getResource(const char* path) { return folderResource(mFolder, path); }

void TObjChara::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mFolder = stream.readStringNew();
}

void* TObjChara::getResource(const char* path) { return folderResource(mFolder, path); }
