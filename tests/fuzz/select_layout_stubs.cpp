// What the scenario select menu's fuzz target takes from the game: a flag store answering the
// input's shines and coin record, no images or messages, a carousel that only counts, silent
// sounds and a GX state left as it is.
#include <cstdint>

#include "Screen/BmgMessage.h"
#include "Screen/SelectMenu.h"
#include "Screen/SelectShine.h"
#include "Sound/Bgm.h"
#include "Sound/SoundEffect.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/FlagStore.h"
#include "System/RenderMode.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "tests/fuzz/select_layout_env.h"

namespace {
std::uint32_t gCollected = 0;
std::int32_t gCoinRecord = 0;
}  // namespace

namespace selectfuzz {
void setCollected(std::uint32_t scenarios, std::int32_t coinRecord) {
  gCollected = scenarios;
  gCoinRecord = coinRecord;
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
}
}  // namespace selectfuzz

TFlagStore* TFlagStore::sInstance = nullptr;
// The store's own data stays unread: every answer comes from the input.
void TFlagStore::create(ZCOHeap*) {
  if (sInstance == nullptr) sInstance = reinterpret_cast<TFlagStore*>(new unsigned char[sizeof(TFlagStore)]());
}
std::int32_t TFlagStore::getValue(std::uint32_t id) const { return id >= 0x20005 && id < 0x20010 ? gCoinRecord : 0; }
bool TFlagStore::hasShine(std::int32_t n) const {
  return n >= 0 && (n % 10 < 8 ? (gCollected >> (n % 10) & 1u) != 0 : (n & 1) != 0);
}

float getSixtiethsPerFrame() { return 2.0f; }
const char* getBmgMessage(const void*, std::uint32_t) { return nullptr; }
namespace RSBgm {
ZSISoundHandle* startBGM(std::uint32_t) { return nullptr; }
}  // namespace RSBgm
void startSoundNoPosGated(std::uint32_t) {}
void resetGXDefaults() {}
void resetModelGXState() {}
ZPAParticleEmitter* ZPAEmitterSystem::createEmitterAtPosition(const Vec&, std::int32_t, ZPAEmitterCallback*,
                                                              ZPAParticleCallback*) {
  return nullptr;
}

SelectShineManger::SelectShineManger() : TViewObj("<SelectShineManger>") {}
void SelectShineManger::placeShines(const std::uint8_t[8], std::uint8_t, std::uint8_t cursor, ZPAEmitterSystem*) {
  mCursor = cursor;
}
void SelectShineManger::scrollRight(std::int32_t n) { mCursor += n; }
void SelectShineManger::scrollLeft(std::int32_t n) { mCursor -= n; }
void SelectShineManger::confirm() { mConfirmed = 1; }
void SelectShineManger::perform(std::uint32_t, TGfxContext&) {}
