// The camera's map queries answered by the stage's map.
#include <cstddef>

#include "Camera/CameraMap.h"
#include "Map/Map.h"

// Null by default, so cameraMap() falls through to the stage's map.
const TCameraMapQueries* gpCameraMap = nullptr;

namespace {

// The methods use TMap::current() without testing it, relying on cameraMap() to hand this object
// out only while a map exists.
class TStageMapQueries final : public TCameraMapQueries {
public:
  float checkGround(float x, float y, float z, const TCameraTriangle** out) const override {
    const TCollisionTriangle* t = nullptr;
    // Ground, roof and segment queries share slot 0, so each overwrites the triangle the previous
    // one returned; copy it first if both are needed.
    const float h = TMap::current()->checkGround(x, y, z, &t);
    *out = keep(0, t);
    return h;
  }
  float checkGroundIgnoreWater(float x, float y, float z, const TCameraTriangle** out) const override {
    const TCollisionTriangle* t = nullptr;
    const float h = TMap::current()->checkGroundIgnoreWater(x, y, z, &t);
    *out = keep(0, t);
    return h;
  }
  float checkRoof(float x, float y, float z, const TCameraTriangle** out) const override {
    const TCollisionTriangle* t = nullptr;
    const float h = TMap::current()->checkRoof(x, y, z, &t);
    *out = keep(0, t);
    return h;
  }
  std::int32_t checkWalls(float x, float y, float z, float radius, std::int32_t most,
                          const TCameraTriangle** out) const override {
    const TCollisionTriangle* found[kMost] = {};
    TWallCheck check;
    check.mX = x;
    check.mY = y;
    check.mZ = z;
    check.mRadius = radius;
    // Capped at 8, the size of found and of the wall slots.
    check.mMaxResults = most < kMost ? most : kMost;
    check.mFlags = TWallCheck::kNoPush;  // the camera moves its eye itself
    check.mResults = found;
    TMap::current()->checkWalls(check);
    std::int32_t n = 0;
    // Bounded by both counts, so a result count above the limit cannot read past found.
    for (std::int32_t i = 0; i < check.mResultCount && i < check.mMaxResults; ++i) {
      if (found[i] == nullptr) continue;
      // Walls use slots 1 to 8 and leave a ground triangle in slot 0 intact. n rather than i keeps
      // out free of gaps.
      out[n] = keep(1 + n, found[i]);
      ++n;
    }
    return n;
  }
  const TCameraTriangle* intersectLine(const Vec& from, const Vec& to, Vec* hit) const override {
    TMapVec point{};
    const TCollisionTriangle* t =
        TMap::current()->intersectLine({from.x, from.y, from.z}, {to.x, to.y, to.z}, 0, &point);
    // On a miss *hit is left as it was.
    if (t == nullptr) return nullptr;
    *hit = {point.x, point.y, point.z};
    return keep(0, t);
  }

private:
  static constexpr std::int32_t kMost = 8;
  // The triangles handed out live until the next query, like the map's own results.
  const TCameraTriangle* keep(std::int32_t slot, const TCollisionTriangle* t) const {
    if (t == nullptr) return nullptr;
    TCameraTriangle& c = mSlots[slot];
    c.kind = t->mKind;
    c.flags = t->mFlags;
    // Only the low 16 bits of the attribute are kept.
    c.attribute = static_cast<std::uint16_t>(t->mAttribute);
    c.normal = {t->mNormal.x, t->mNormal.y, t->mNormal.z};
    c.d = t->mD;
    return &c;
  }
  // Mutable because the queries are const but must store what they return.
  mutable TCameraTriangle mSlots[1 + kMost];
};

const TStageMapQueries gStageMap;

}  // namespace

const TCameraMapQueries* cameraMap() {
  // Decided anew on each call, so a map that appears or goes away is noticed.
  if (gpCameraMap != nullptr) return gpCameraMap;
  return TMap::current() != nullptr ? &gStageMap : nullptr;
}
