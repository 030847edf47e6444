// The bay's water cannon as its cork calls it. The cannon's class comes later; until then the
// scene's object of that name answers through a recording stand-in.
#pragma once

#include <string>
#include <vector>

class HitActor;

class TMareCannon {
public:
  virtual ~TMareCannon() = default;
  // The cork's message 4 (take); true when the cannon holds it from then on.
  virtual bool takeCork(HitActor* cork) = 0;
  // Its last state reached and its animation ended.
  virtual bool isFinished() const = 0;
  // Told when the cork's shine comes out; the cannon does nothing with it.
  virtual void notifyShine() = 0;
};

// Takes the cork, finishes when a test says so; remembers each call.
class TMareCannonStandIn : public TMareCannon {
public:
  bool takeCork(HitActor*) override {
    mCalls.push_back("takeCork");
    return true;
  }
  bool isFinished() const override { return mFinished; }
  void notifyShine() override { mCalls.push_back("notifyShine"); }
  bool mFinished = false;
  std::vector<std::string> mCalls;
};

// The process's one stand-in, handed to a cork that finds the cannon by name.
TMareCannonStandIn& mareCannonStandIn();
