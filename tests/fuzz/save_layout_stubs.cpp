// What the save screen's fuzz target takes from the game beyond the screens' stubs: no card agent
// (the target gives the screen its own card), no flag store or in-stage director, silent sounds, no
// window shots.
#include "Sound/SoundEffect.h"
#include "System/CardSaveAgent.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Zparticle/ZPAMath.h"
#include "port/window_shot.h"

void TCardSaveAgent::requestScan(CardSaveSummary*) {}
void TCardSaveAgent::postCommand(std::int32_t, std::int32_t) {}
std::int32_t TCardSaveAgent::pollResult() { return kNoCard; }
std::int32_t TCardSaveAgent::probe() { return kNoCard; }
std::int32_t TCardSaveAgent::unmount() { return 0; }
void TCardSaveAgent::openDataWriter(ZSPMemoryOutputStream&) {}
void TCardSaveAgent::openOptionWriter(ZSPMemoryOutputStream&) {}

TFlagStore* TFlagStore::sInstance = nullptr;
std::int32_t TFlagStore::getValue(std::uint32_t) const { return 0; }
void TFlagStore::writeGameData(ZSPOutputStream&) {}
void TFlagStore::saveBackup() {}
void TFlagStore::undoSaveStamp() {}
void TFlagStore::writeOptionData(ZSPOutputStream&) {}

TRuvDirector* TRuvDirector::sCurrent = nullptr;
void port::request_window_screenshot(const std::string&) {}
void startSoundNoPosGated(std::uint32_t) {}
void ZPAEulerToMatrix(std::uint16_t, std::uint16_t, std::uint16_t, Mtx out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = r == c ? 1.0f : 0.0f;
}
