// What the sky and sun objects read of the rest of the game each frame, gathered in one place so
// the objects' arithmetic sees one consistent snapshot (and can be driven without a live stage).
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct TSkyEnv {
  std::uint8_t area = 0;

  // The game camera.
  bool hasCamera = false;
  Vec eye{0.0f, 0.0f, 0.0f};             // final eye
  Vec target{0.0f, 0.0f, 1.0f};          // final target
  Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Mtx44 projection = {};
  float fovy = 45.0f;
  float aspect = 4.0f / 3.0f;
  float nearZ = 1.0f;
  std::int16_t roll = 0;
  std::int32_t kind = -1;
  bool kindBlending = false;
  // Diagnostics only.
  float lookElevationDeg = 0.0f, pitchRatio = 0.0f;
  std::int32_t polarX = 0, polarXMin = 0, polarXMax = 0;

  // The hero.
  bool hasHero = false;
  Vec heroPosition{0.0f, 0.0f, 0.0f};
  std::uint32_t heroStatus = 0;
  std::uint8_t heroStateByte = 0;
  bool heroCapOn = false;
  std::uint32_t heroStatusFlags = 0;
  bool heroOnGroundKind261To265 = false;

  // Progress and session.
  bool sunWarpOpen = false;  // game flag 0x50004
  std::int32_t shines = 0;   // game value 0x40000
  bool plazaExitsClosed = false;
};

// Where the camera is in the world: the inverse view matrix applied to its translation.
Vec cameraWorldPosition(const TSkyEnv& env);

// The snapshot of the running game: the game camera, the hero, the current area and the flags.
TSkyEnv gatherSkyEnv();
