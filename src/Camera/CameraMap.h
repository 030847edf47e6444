// The map queries the camera asks: ground, roof, walls and segments. The stage's map answers them;
// without a map nothing is found and the eye stays where the solver put it.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

// The parts of a collision triangle the camera reads.
struct TCameraTriangle {
  std::uint16_t kind = 0;
  std::uint16_t flags = 0;
  std::uint16_t attribute = 0;
  Vec normal{0.0f, 1.0f, 0.0f};
  float d = 0.0f;  // normal · p + d = 0 on the plane

  // Bit 0x8000 of the kind stops the camera, unless the triangle is the no-ground one (flag 0x10).
  bool stopsCamera() const { return (kind & 0x8000) != 0 && (flags & 0x10) == 0; }
};

class TCameraMapQueries {
public:
  virtual ~TCameraMapQueries() = default;
  // Heights, with the triangle found (or a no-ground triangle with flag 0x10): -32767.0 for no
  // ground, 9999999.0 for no roof.
  virtual float checkGround(float x, float y, float z, const TCameraTriangle** out) const = 0;
  virtual float checkGroundIgnoreWater(float x, float y, float z, const TCameraTriangle** out) const = 0;
  virtual float checkRoof(float x, float y, float z, const TCameraTriangle** out) const = 0;
  // Walls within the radius of (x, y, z), at most `most` of them; their count.
  virtual std::int32_t checkWalls(float x, float y, float z, float radius, std::int32_t most,
                                  const TCameraTriangle** out) const = 0;
  // The first triangle the segment meets and the point, or null.
  virtual const TCameraTriangle* intersectLine(const Vec& from, const Vec& to, Vec* hit) const = 0;
};

// Queries that stand in for the stage's map (the camera simulator and tests); null in the game.
extern const TCameraMapQueries* gpCameraMap;
// The queries the camera asks: gpCameraMap when set, else the stage's map; null without either.
const TCameraMapQueries* cameraMap();
