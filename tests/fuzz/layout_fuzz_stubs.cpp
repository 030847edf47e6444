// What the layout fuzz targets' screens all take from the game: a flag store whose own data stays
// unread (each target's stubs answer its questions from the input), silent sounds and a GX state
// left as it is.
#include "Sound/SoundEffect.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/FlagStore.h"

TFlagStore* TFlagStore::sInstance = nullptr;
void TFlagStore::create(ZCOHeap*) {
  if (sInstance == nullptr) sInstance = reinterpret_cast<TFlagStore*>(new unsigned char[sizeof(TFlagStore)]());
}

void startSoundNoPosGated(std::uint32_t) {}
void resetGXDefaults() {}
void resetModelGXState() {}
