// What the scenario select menu's fuzz target takes from the game: a flag store answering the
// input's shines and coin record, no images or messages, and a carousel that only counts.
#include <cstdint>

#include "Screen/BmgMessage.h"
#include "Screen/SelectMenu.h"
#include "Screen/SelectShine.h"
#include "Sound/Bgm.h"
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

// The flag store's answers from the input (the store, sounds and GX state: layout_fuzz_stubs.cpp).
std::int32_t TFlagStore::getValue(std::uint32_t id) const { return id >= 0x20005 && id < 0x20010 ? gCoinRecord : 0; }
bool TFlagStore::hasShine(std::int32_t n) const {
  return n >= 0 && (n % 10 < 8 ? (gCollected >> (n % 10) & 1u) != 0 : (n & 1) != 0);
}

float getSixtiethsPerFrame() { return 2.0f; }
const char* getBmgMessage(const void*, std::uint32_t) { return nullptr; }
namespace RSBgm {
ZSISoundHandle* startBGM(std::uint32_t) { return nullptr; }
}  // namespace RSBgm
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
