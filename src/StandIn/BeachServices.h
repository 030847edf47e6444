// The sleeping boss as the beach's mirrors call it. The boss comes later; until then this stand-in
// records what was asked of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/console/mtx/mtx.h"

struct TSleepBossWakeStandIn {
  std::string bossName;  // Shift-JIS bytes
  Vec point = {0.0f, 0.0f, 0.0f};
};

class TBeachServicesStandIn {
public:
  void wakeSleepingBoss(const char* name, const Vec& point);
  void clear();

  std::vector<TSleepBossWakeStandIn> mWakes;
};

// The process's one recorder; it lives as long as the process.
TBeachServicesStandIn& beachServicesStandIn();
