// Map events: scene objects that change the stage when the player has done something. The base
// waits for its trigger, runs, and finishes; the sinks raise buildings of the terrain step by step
// (each with a per-frame body while it moves and a removable body once it is up).
#pragma once

#include <cstdint>

#include "Map/CollisionBody.h"
#include "Strategic/EventWatcher.h"

namespace mapevent {
struct TSinkData;
}
class TJointModelNode;
class TPollutionJoint;
class TPositionedObj;

// Map events are event watchers that never load a script.
using TMapEventWatcherBase = EventWatcher;

class TMapEvent : public TMapEventWatcherBase {
public:
  enum : std::int32_t { kFinished = 0, kWaiting = 1, kRunning = 2 };

  explicit TMapEvent(const char* name) : TMapEventWatcherBase(name) {}
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  virtual bool isFinishedAll() const { return mState == kFinished; }
  virtual bool checkTrigger() { return false; }
  virtual void start() { mState = kRunning; }
  virtual bool update() { return true; }
  virtual void finish() { mState = isFinishedAll() ? kFinished : kWaiting; }
  virtual TJointModelNode* getBuilding(std::int32_t i);
  virtual bool isStepPending(std::int32_t i) const { return false; }

  std::int32_t mState = kWaiting;
};

class TMapEventSink : public TMapEvent {
public:
  explicit TMapEventSink(const char* name);
  ~TMapEventSink() override;

  void load(ZSPInputStream& stream) override;
  bool isFinishedAll() const override;
  bool checkTrigger() override;
  void start() override;
  bool update() override;
  void finish() override;
  TJointModelNode* getBuilding(std::int32_t i) override;
  bool isStepPending(std::int32_t i) const override;

  virtual void raiseStep();
  virtual float getBuildingHeight() const;
  virtual void completeStep(std::int32_t i);

  void completeCleanSteps();
  void startStep(std::int32_t i);
  // The goop joint that gates step i; null when none.
  TPollutionJoint* stepGoopJoint(std::int32_t i) const;
  bool stepIsClean(std::int32_t i) const;
  // The same, with the joint's count it was decided on (-1 without a joint).
  bool stepIsClean(std::int32_t i, std::int32_t* count) const;

  std::int32_t mStepCount = 0;
  std::int32_t mFirstBuilding = 0;
  std::int32_t mCurrentStep = -1;
  TJointModelNode* mBuilding = nullptr;
  float mRestY = 0.0f;
  float mRiseDistance = 0.0f;
  float mRiseSpeed = 0.0f;
  std::int32_t mDuration = 600, mDelay = 0, mSettle = 0;
  std::int32_t mTimer = 0;
  Vec* mRumblePoints = nullptr;
  std::uint8_t* mDone = nullptr;
  TSwitchableCollisionBody* mStaticBodies = nullptr;
  TDynamicCollisionBody* mMovingBodies = nullptr;
  std::uint16_t (*mGoopJoints)[2] = nullptr;
  // Steps whose goop joint the joint counter can never count (refused at load, reported).
  std::uint8_t* mUncounted = nullptr;

protected:
  bool allocateSteps(std::int32_t n);
  // Registers the steps' goop joints with the goop's joint counter.
  void registerGoopJoints();
  // The reset variants: the step's goop joint shown and the one after it hidden.
  void showGoopJointsForReset();
  bool refuse(const char* what, std::int32_t value);
  virtual bool resetsGoopJoints() const { return false; }
  // What the variant's block holds beyond the steps (TSinkData's form bits), and taking it.
  virtual std::uint32_t dataForm() const { return 0; }
  virtual bool takeData(const mapevent::TSinkData& data) { return true; }
};

class TMapEventSinkInPollution : public TMapEventSink {
public:
  using TMapEventSink::TMapEventSink;
  void afterLoad() override { registerGoopJoints(); }
};

class TMapEventSinkInPollutionReset : public TMapEventSink {
public:
  using TMapEventSink::TMapEventSink;
  void afterLoad() override;

protected:
  bool resetsGoopJoints() const override { return true; }
};

class TMapEventSinkShadowRuvio : public TMapEventSink {
public:
  using TMapEventSink::TMapEventSink;
  ~TMapEventSinkShadowRuvio() override;
  void afterLoad() override;
  bool checkTrigger() override { return false; }
  void raiseStep() override;

  char (*mStepObjectNames)[64] = nullptr;
  TPositionedObj** mStepObjects = nullptr;

protected:
  std::uint32_t dataForm() const override;
  bool takeData(const mapevent::TSinkData& data) override;
};

class TMapEventSinkRozere : public TMapEventSinkInPollutionReset {
public:
  using TMapEventSinkInPollutionReset::TMapEventSinkInPollutionReset;
  void afterLoad() override;
  bool checkTrigger() override;
  void start() override;
  bool update() override;
  void finish() override;
  void raiseStep() override;

  Vec mHeroPosition = {};
  float mHeroAngle = 0.0f;
  std::int32_t mShineTime = 360;
  TJointModelNode* mMirrorTerrain = nullptr;
  class TLiveActor* mGateKeeper = nullptr;

protected:
  std::uint32_t dataForm() const override;
  bool takeData(const mapevent::TSinkData& data) override;
};

// What event scripts ask of an object that may be a map event: whether it is one with every step
// done, and to start a step of a rising-building event (anything else is left alone).
bool mapEventFinishedAll(TNameRef* object);
void mapEventSinkStartStep(TNameRef* object, std::int32_t step);
// A new stage starts with no building moved by an event (the last stage's went with its heap).
void mapEventForgetClaims();
