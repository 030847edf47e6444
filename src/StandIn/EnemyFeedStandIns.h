// Stand-in for the enemy family that the launchers write to before the family exists: the walker
// HamuKuri (its arc-launch flag, which a tilted launcher sets). It holds only that field; the
// family that lands replaces its class here and takes the field over.
#pragma once

#include <cstdint>

#include "Enemy/GenericEnemy.h"
#include "StandIn/StandInRegistry.h"

class HamuKuri : public TGenericEnemy, public TStandInMark {
public:
  explicit HamuKuri(const char* name = "\x83\x6E\x83\x80\x83\x4E\x83\x8A") : TGenericEnemy(name) {}  // ハムクリ
  const char* standInClass() const override { return "HamuKuri"; }
  std::uint8_t mArcLaunch = 0;
};
