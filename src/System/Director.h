// The director base: one object per application state that builds the state's scene, runs once a
// frame and says through its result when the state ends; with the stage-system interface and its
// two view-object roots.
#pragma once

#include <cstdint>

#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGStageObject.h"

class TDisplayCoupler;
class TViewObj;

class TDirector : public TNameRef, public TStageSystem {
public:
  // Results of runFrame: 0 or 1 go on; 2 and above are the application's next state.
  enum : std::int32_t { kContinueWaiting = 0, kContinue = 1 };

  explicit TDirector(const char* name = "<TDirector>") : TNameRef(name) {}
  ~TDirector() override {}

  TNameRef* search(std::uint32_t key, const char* name) override;
  virtual std::int32_t runFrame() = 0;

  // The movement and calculation passes over the movement root, then the drawing pass over the
  // drawing root, each with a fresh frame context. Returns 0.
  std::int32_t runViewObjs();

  // The stage-system interface: actors and cameras by name, null for anything else.
  TStageObject* findStageObject(const char* name) override;

  TViewObj* mMoveRoot = nullptr;
  TViewObj* mDrawRoot = nullptr;
};

// The drawing of a 2D director's screen: a display copy "<DStageDisp>" over (0, 0, display width,
// display height) holding a viewport "Screen 2D" of the same rectangle, whose camera is an
// orthographic projection "<TOrthoProj>" over `ortho` (near -1, far 1) and whose content is
// `content`. The caller appends it to its drawing root.
TDisplayCoupler* makeScreen2DCopy(const ZSGOrthoRect& ortho, TViewObj* content);
