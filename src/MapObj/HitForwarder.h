// An extra hit cylinder for an object: an actor of its own in the hit checks that passes every
// message it receives on to the object that made it.
#pragma once

#include "Strategic/HitActor.h"

class HitForwarder : public HitActor {
public:
  explicit HitForwarder(const char* name) : HitActor(name) {}

  // The owner's answer; a forwarder whose owner was never set takes nothing.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    return mOwner != nullptr && mOwner->receiveMessage(sender, message);
  }

  // Not owned; set by the object that makes the forwarder.
  HitActor* mOwner = nullptr;
};
