// A map for the camera's simulator, benchmark and tests: flat ground at one height and upright
// boxes whose sides are walls, installed in place of the stage's map (gpCameraMap).
#pragma once

#include <vector>

#include "Camera/CameraMap.h"

namespace standin {

class TFlatBoxMap : public TCameraMapQueries {
public:
  struct Box {
    float minX, minZ, maxX, maxZ;  // the footprint
    float bottom, top;             // the sides' height range
  };

  float mGroundHeight = 0.0f;
  std::uint16_t mGroundKind = 0x8000;  // stops the camera
  std::uint16_t mGroundAttribute = 0;
  std::uint16_t mWallKind = 0x8000;
  std::vector<Box> mBoxes;

  float checkGround(float x, float y, float z, const TCameraTriangle** out) const override;
  float checkGroundIgnoreWater(float x, float y, float z, const TCameraTriangle** out) const override;
  float checkRoof(float x, float y, float z, const TCameraTriangle** out) const override;
  std::int32_t checkWalls(float x, float y, float z, float radius, std::int32_t most,
                          const TCameraTriangle** out) const override;
  const TCameraTriangle* intersectLine(const Vec& from, const Vec& to, Vec* hit) const override;

private:
  mutable TCameraTriangle mGround;
  mutable TCameraTriangle mNone;
  mutable TCameraTriangle mWalls[16];
};

}  // namespace standin
