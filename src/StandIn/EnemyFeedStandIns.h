// The stand-in for the enemy family that the launch pads write to before the family exists: the
// jumping fish TobiPuku (the launch its pad gives it). It holds only those fields; the family that
// lands replaces its class here and takes the fields over.
#pragma once

#include <cstdint>

#include "Enemy/GenericEnemy.h"
#include "StandIn/StandInRegistry.h"

class TobiPuku : public TGenericEnemy, public TStandInMark {
public:
  explicit TobiPuku(const char* name = "\x82\xC6\x82\xD1\x83\x76\x83\x4E") : TGenericEnemy(name) {}  // とびプク
  const char* standInClass() const override { return "TobiPuku"; }
  Vec mLaunchVelocity = {0.0f, 0.0f, 0.0f};
  float mLaunchHeight = 0.0f;
  TLiveActor* mLauncher = nullptr;
  float mPitch = 0.0f;
};
