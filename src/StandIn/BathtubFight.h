// The final fight's boss and bullet manager as the bathtub calls them. The fight's classes come
// later; until then the scene's objects of those names answer through recording stand-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBathtubBoss {
public:
  virtual ~TBathtubBoss() = default;
  virtual bool isRockingBathtub() const = 0;
  // Out of the nerve in which it rocks the tub (the son may attack only then).
  virtual bool isOutOfRockingNerve() const = 0;
  virtual void reactToBathtub(std::int32_t kind) = 0;
  virtual void reactToGripBreak() = 0;
  virtual void startOverturnEnd() = 0;
};

class TBathtubKillers {
public:
  virtual ~TBathtubKillers() = default;
  virtual std::int32_t countActive() const = 0;
};

// Stands in for the boss: never rocks, always out of its rocking nerve; remembers each call.
class TBathtubBossStandIn : public TBathtubBoss {
public:
  bool isRockingBathtub() const override { return false; }
  bool isOutOfRockingNerve() const override { return true; }
  void reactToBathtub(std::int32_t kind) override { mCalls.push_back("reactToBathtub " + std::to_string(kind)); }
  void reactToGripBreak() override { mCalls.push_back("reactToGripBreak"); }
  void startOverturnEnd() override { mCalls.push_back("startOverturnEnd"); }
  std::vector<std::string> mCalls;
};

// Stands in for the bullet manager: no bullet flies.
class TBathtubKillersStandIn : public TBathtubKillers {
public:
  std::int32_t countActive() const override { return 0; }
};

// The process's one pair of stand-ins, handed to a tub that finds the objects by name.
TBathtubBossStandIn& bathtubBossStandIn();
TBathtubKillersStandIn& bathtubKillersStandIn();
