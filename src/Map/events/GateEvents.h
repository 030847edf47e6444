// The hotel that rises out of the sea after its boss, the statue of the hub town's gate, and the two
// hub gates that grow out of the ground once their flags clear.
#pragma once

#include <cstdint>

#include "Map/events/MapEvent.h"

class TLiveActor;

class TMapEventZezozeSink : public TMapEventSink {
public:
  using TMapEventSink::TMapEventSink;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  bool checkTrigger() override;
  void request() { mRequested = 1; }

protected:
  std::uint32_t dataForm() const override;
  bool takeData(const mapevent::TSinkData& data) override;

public:

  std::uint8_t mRequested = 0;
  Vec mDemoTarget = {};
  Vec mHeroPosition = {};
  float mHeroAngle = 0.0f;
};

class TBrenzoEventRozereGate : public TMapEvent {
public:
  explicit TBrenzoEventRozereGate(const char* name) : TMapEvent(name) {}
  void afterLoad() override;
  bool checkTrigger() override;
  bool update() override;

  TLiveActor* mStatue = nullptr;
  float mRestY = 0.0f;
  float mRiseSpeed = 3.0f;
};

class TBrenzoEventRedarGate : public TMapEvent {
public:
  explicit TBrenzoEventRedarGate(const char* name) : TMapEvent(name) {}
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  bool checkTrigger() override;
  bool update() override;
  bool isRedar() const;

  TJointModelNode* mGate = nullptr;
  TDynamicCollisionBody mMovingBody;
  TSwitchableCollisionBody mStaticBody;
  std::uint32_t mFlag = 0;
  std::uint8_t mAlreadyOpen = 0;
  float mScaleStep = 1.0f / 480.0f;
  std::int32_t mDuration = 720, mDelay = 120, mSettle = 120;
  std::int32_t mTimer = 0;
  Vec mRumblePoint = {};
  Vec mHeroPosition = {};
  float mHeroAngle = 0.0f;
};
