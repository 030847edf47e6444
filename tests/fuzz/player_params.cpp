// Fuzz target: arbitrary bytes as one of the player's parameter files (the first byte picks the
// file), the range checks, then frames of control with the stick and triggers also taken from the
// input, on a flat floor. Whatever the file holds, the values that index, size or divide stay in range and the
// frames run without a fault.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include <cmath>
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/fuzz_flat_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  fuzz_world::installFlatMap();
  fuzz_world::installSineTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x4000) return 0;
  static TPlayerPad pad(-1);
  TRuvio* player = new TRuvio();
  ruvio::TPlayerParams& params = player->mParams;
  // Any of the 73 files, or one of the water gun's.
  ruvio::TWaterGunParamSet& gun = player->mWaterGun.mParams;
  const std::size_t pick = data[0] % (ruvio::TPlayerParams::kBlockCount + ruvio::TWaterGunParamSet::kNozzleBlocks + 1);
  TParamBlock* block = pick < ruvio::TPlayerParams::kBlockCount ? params.mBlocks[pick]
                       : pick == ruvio::TPlayerParams::kBlockCount + ruvio::TWaterGunParamSet::kNozzleBlocks
                           ? static_cast<TParamBlock*>(&gun.mGun)
                           : &gun.mNozzle[pick - ruvio::TPlayerParams::kBlockCount];
  ZSPMemoryInputStream stream(data + 1, static_cast<std::int32_t>(size - 1));
  block->readValues(stream);
  gun.checkValues();
  for (const ruvio::TWaterNozzleParams& n : gun.mNozzle) {
    if (n.mType.get() < 0 || n.mType.get() > 16 || n.mAmountMax.get() <= 0) __builtin_trap();
  }
  params.checkValues();
  const ruvio::TControllerParams& c = params.mController;
  if (c.mStickRotateTime.get() < 1 || c.mStickRotateTime.get() > 59) __builtin_trap();
  if (!(c.mAnalogLRToZeroVal.get() < c.mAnalogLRToMiddleVal.get() &&
        c.mAnalogLRToMiddleVal.get() < c.mAnalogLRToMaxVal.get()))
    __builtin_trap();
  if (params.mGraffito.mSinkTime.get() <= 0) __builtin_trap();

  player->setPad(&pad);
  const float start[3] = {0.0f, 0.0f, 0.0f};
  player->setStartPosition(start, 0.0f);
  if (player->mGroundHeight != 0.0f) __builtin_trap();
  player->mStatus = TRuvio::kStatusWalk;
  player->clearStickHistory();
  player->mFlags = TRuvio::kFlagBackpack;
  player->mWaterGun.mNozzle = data[0] & 1 ? 5 : 0;
  player->mSinkAmount = static_cast<float>(data[size - 1]);
  // Frames: each takes four bytes of the input (stick x, stick y, right trigger, buttons).
  for (std::size_t at = 1, frame = 0; frame < 120; ++frame, at = at + 4 < size ? at + 4 : 1) {
    std::uint8_t f[4] = {};
    for (int i = 0; i < 4; ++i) f[i] = data[(at + i) % size];
    pad.mStick[0] = (static_cast<float>(f[0]) - 128.0f) / 127.0f;
    pad.mStick[1] = (static_cast<float>(f[1]) - 128.0f) / 127.0f;
    pad.mTriggers[1] = static_cast<float>(f[2]);
    pad.mActionsStarted = f[3] & 0x80 ? 0x80u : 0u;
    pad.mActions = static_cast<std::uint32_t>(f[3]) << 4;
    player->control();
    player->trySpinJump();
    if (player->mStickHistoryCount >= TRuvio::kHistorySize) __builtin_trap();
    player->moveOnGround();
    player->moveInAir(3);
  }
  delete player;
  return 0;
}
