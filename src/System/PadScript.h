// What the frame loop shares with the pad-script and navigation runners: the condition word they
// wait on, the markers of stage control and of demo ends, and the navigation request and the stick
// it yields. One process-wide record; everything runs on the game's main thread.
#pragma once

#include <cstdint>
#include <vector>

struct PadScriptShared {
  // Condition bits the frame loop owns; bits 0 to 15 belong to the boss bots.
  enum : std::uint32_t {
    kCondHeadVulnerable = 0x1,
    kCondAsleep = 0x2,
    kCondBossHpMask = 0xFF00,
    kCondDemo = 0x10000,
    kCondPlayerHeld = 0x20000,
    kCondCopyAction12 = 0x40000,
    kCondCopyNear = 0x80000,
    kCondCopyAction14or15 = 0x100000,
    kCondCopyAction11to13 = 0x200000,
    kCondCopyAbove = 0x400000,
    kCondWaterLow = 0x800000,
    kCondCopyBelow = 0x1000000,
    kCondAlwaysClear = 0x2000000,
    // The word is masked with this before the hero-copy bits are recomputed.
    kCondCopyKeep = 0xFE83FFFF,
  };
  static constexpr std::int32_t kFollowCopy = 0x7FFFFFFF;

  std::uint32_t condition = 0;
  std::uint32_t stageControlFrame = 0;
  std::int32_t stageControlCount = 0;
  std::uint32_t demoEndFrame = 0;
  std::int32_t demoEndCount = 0;
  std::int32_t navMode = 0;  // 0 off, 1 to 4
  std::int32_t navTargetX = 0;
  std::int32_t navTargetZ = 0;
  std::vector<float> navPoints;  // x, z pairs
  std::uint32_t navCursor = 0;
  std::int32_t stickX = 0;  // -100 to 100
  std::int32_t stickY = 0;
};

PadScriptShared& padScript();
