// What the title screen's fuzz targets take from the stage beyond the screens' stubs: a quiet title
// world (the targets give their own), no title camera, and silence for the option menu's stage.
#include "Player/RuvioAccess.h"
#include "Screen/CardLoad.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/Rumble.h"
#include "System/FlagStore.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSISoundHandle.h"
#include "Z3D/Z3DGDWriters.h"
#include "platform/float_int.h"
#include "port/retrace.h"

namespace {

struct QuietCardLoadWorld : TCardLoadWorld {
  bool usBuild() override { return false; }
  std::int32_t flag(std::uint32_t) override { return 0; }
  bool bit(std::uint32_t) override { return false; }
  bool shine(std::int32_t) override { return false; }
  void setBit(bool, std::uint32_t) override {}
  void resetFlags() override {}
  void sound(std::uint32_t) override {}
  void music(std::uint32_t) override {}
  void finishStage(std::uint8_t) override {}
  void requestStageChange(std::uint16_t) override {}
  void setSaveFile(std::int8_t) override {}
  void playerToStart() override {}
  void clearPlayerFlag() override {}
  std::int32_t introFramesLeft() override { return 0; }
  void cameraToFileSelect() override {}
  void cameraToScore() override {}
  void cameraFromScore() override {}
  std::int32_t cameraMoveFramesLeft() override { return 0; }
  std::int32_t regionFlag() override { return 1; }
  void block(std::int32_t, std::int32_t) override {}
  void optionWall(bool) override {}
  bool optionMenuOpen() override { return true; }
  bool optionMenuClose() override { return true; }
  bool optionMenuUpdate() override { return true; }
  std::int32_t optionMenuChanged() override { return 0; }
  void optionMenuSnapshot() override {}
  TCardLoadAgent* card() override { return nullptr; }
};

}  // namespace

TCardLoadWorld& stageCardLoadWorld() {
  static QuietCardLoadWorld world;
  return world;
}

namespace title_guide {
std::int32_t regionMoveFramesLeft() { return 0; }
}  // namespace title_guide

// The option menu's stage: no flag store, sound or rumble is ever reached (the target gives its
// own world); these only let its stage world link.
void TFlagStore::setValue(std::uint32_t, std::int32_t) {}
std::atomic<RSound*> RSound::sInstance{nullptr};
bool RSound::passesGate(std::uint32_t) { return false; }
ZSISoundHandle* startSoundNoPos(std::uint32_t, std::int32_t, ZSISoundHandle**, std::uint32_t) { return nullptr; }
void stopSoundHandle(ZSISoundHandle*, std::uint32_t) {}
void TRumbleManager::setEnabled(std::uint16_t) {}
void TRumbleManager::start(std::int32_t, const float*) {}
void TRumbleManager::clearAll() {}
void setSoundOutputMode(std::int32_t) {}
bool isPlayerAirborne() { return false; }
// The frame players' one use of the display-list writers' unit, as it is there.
std::int32_t Z3DTruncate(float value) { return kvr::trunc_saturate<std::int32_t>(value); }
// The option menu's trace lines name the frame; no frames pass here.
std::uint32_t port::frame_count() { return 0; }
