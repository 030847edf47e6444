// A player that keeps every message sent to it (the code, and who sent it), with the player's hit
// cylinder so that enemies and effects touching it meet it in the hit check.
#pragma once

#include <cstdint>
#include <vector>

#include "Player/Ruvio.h"

class RecordingPlayer : public TRuvio {
public:
  RecordingPlayer() {
    setupHit(0x80000001u, 5, 0xFC000000u, 40.0f, 160.0f, 40.0f, 160.0f);
    calcBoundRadius();
  }
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    mMessages.push_back(message);
    mSenders.push_back(sender);
    return true;
  }
  void clearMessages() {
    mMessages.clear();
    mSenders.clear();
  }
  std::vector<std::uint32_t> mMessages;
  std::vector<HitActor*> mSenders;
};
