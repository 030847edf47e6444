// The light beams and the sleeping boss as the beach's mirrors call them. The beam manager and the
// boss come later; until then these stand-ins record what was asked of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/console/mtx/mtx.h"

struct TBeamRequestStandIn {
  Vec far = {0.0f, 0.0f, 0.0f};
  Vec near = {0.0f, 0.0f, 0.0f};
  float width = 0.0f;
  std::uint32_t flags = 0;
};

struct TSleepBossWakeStandIn {
  std::string bossName;  // Shift-JIS bytes
  Vec point = {0.0f, 0.0f, 0.0f};
};

// Beams are asked for every drawing pass: only their count and the last one are kept.
class TBeachServicesStandIn {
public:
  void requestBeam(const Vec& far, const Vec& near, float width, std::uint32_t flags);
  void wakeSleepingBoss(const char* name, const Vec& point);
  void clear();

  std::uint32_t mBeamCount = 0;
  TBeamRequestStandIn mLastBeam;
  std::vector<TSleepBossWakeStandIn> mWakes;
};

// The process's one recorder; it lives as long as the process.
TBeachServicesStandIn& beachServicesStandIn();
