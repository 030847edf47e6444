// Stand-ins for the two enemy families that the launchers and launch pads write to before the
// families exist: the walker HamuKuri (its arc-launch flag, which a tilted launcher sets) and the
// jumping fish TobiPuku (the launch its pad gives it). Each holds only those fields; the family
// that lands replaces its class here and takes the fields over.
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

class TobiPuku : public TGenericEnemy, public TStandInMark {
public:
  explicit TobiPuku(const char* name = "\x82\xC6\x82\xD1\x83\x76\x83\x4E") : TGenericEnemy(name) {}  // とびプク
  const char* standInClass() const override { return "TobiPuku"; }
  Vec mLaunchVelocity = {0.0f, 0.0f, 0.0f};
  float mLaunchHeight = 0.0f;
  TLiveActor* mLauncher = nullptr;
  float mPitch = 0.0f;
};
