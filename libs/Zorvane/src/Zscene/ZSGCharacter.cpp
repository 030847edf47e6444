// The character's archive: mounted by path, asked for files, unmounted with the character.
#include "Zcore/ZCOArchive.h"
#include "Zscene/ZSGActor.h"

TCharacter::~TCharacter() { delete mArchive; }

void TCharacter::setArchivePath(const char* path) {
  mArchive = ZCOArchive::mountArchive(path, ZCOArchive::kMountMemory, ZCOHeap::currentHeap(), 1);
}

void* TCharacter::getResource(const char* path) {
  return mArchive != nullptr ? mArchive->acquireResourceAt(path) : nullptr;
}
