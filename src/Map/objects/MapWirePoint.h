// Binds an actor to one of the stage's tightropes: finds the wire serving a place, keeps the wire's
// direction, converts between positions and the wire parameter (0 at the start, 1 at the end),
// steps along the wire and tells when an end is reached. Installed as a live actor's ground-check
// hook it pins the actor onto the wire each frame instead of the map's ground probe.
//
// The wire is the current MapWireManager's wire of the wire volume holding the point (findWireCube):
// the one of the containing volume, not the geometrically nearest wire.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "port/console/mtx/mtx.h"

class TLiveActor;
class TMapWire;

class TMapWirePoint : public TGroundCheckHook {
public:
  // Distance in parameter under which a point counts as at a wire end.
  static constexpr float kEndTolerance = 0.015f;
  // Parameter length of one unit of step.
  static constexpr float kStepParam = 0.01f;

  TMapWirePoint() = default;
  ~TMapWirePoint() override;
  TMapWirePoint(const TMapWirePoint&) = delete;
  TMapWirePoint& operator=(const TMapWirePoint&) = delete;

  // The wire of the wire volume holding `point` becomes this hook's wire: true when there is one.
  // Without one the index is -1 and the direction keeps its old value.
  bool setToWireAt(const Vec& point);
  // The ground-check hook: runs checkGround.
  void check(TLiveActor* actor) override;
  // Moves the frame's displacement so that the actor ends the frame on the wire point under where
  // it would be; airborne while that place is more than 0.05 above the wire. Nothing without a wire.
  void checkGround(TLiveActor* actor) const;
  // The wire point nearest `point` (the point itself without a wire).
  void getPointOnWire(Vec* out, const Vec& point) const;
  // The displacement along the wire for a signed step from `point`: the local tangent scaled by the
  // step, kept at full length at an end by measuring it on the piece behind the point. Zero without
  // a wire.
  void stepAlongWire(Vec* out, const Vec& point, float step) const;
  // The wire parameter of `point`, 0..1 (0 without a wire).
  float getParamOf(const Vec& point) const;
  // The wire point at `param`, clamped to 0..1 (out untouched without a wire).
  void getPositionAt(Vec* out, float param) const;
  // Null when the index names no wire of the current wire manager.
  TMapWire* getWire() const;
  // True when `point` is at the end that the signed `direction` leads to (false without a wire).
  bool isAtWireEnd(const Vec& point, float direction) const;

  // True when a wire serves `point`.
  static bool hasWireAt(const Vec& point);
  // The end parameter a signed direction leads to: 1 when positive, else 0.
  static float endParamFor(float direction) { return direction > 0.0f ? 1.0f : 0.0f; }

  std::int32_t mWireIndex = -1;
  // Unit vector from the wire's start to its end; zero for a wire of no length.
  Vec mWireDir = {0.0f, 0.0f, 0.0f};
};
