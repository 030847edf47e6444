#include "MapObj/MapObjUtil.h"

#include <cstring>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjBase.h"
#include "Strategic/HitActor.h"
#include "System/RuvDirector.h"
#include "Zstream/ZSPStream.h"
#include "port/disc/endian.h"

bool isFruitIgnoredKind(const HitActor& actor) {
  switch (actor.mActorKind) {
    case 0x40000012: case 0x40000013: case 0x40000018: case 0x40000019: case 0x4000001A: case 0x40000020:
    case 0x4000003B: case 0x40000320:
      return true;
    default:
      return false;
  }
}

bool isCoinKind(const HitActor& actor) { return actor.mActorKind >= 0x2000000Eu && actor.mActorKind <= 0x20000010u; }

bool isFruitKind(const HitActor& actor) { return actor.mActorKind >= 0x40000390u && actor.mActorKind <= 0x40000395u; }

bool isDirectorInEvent() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr && director->mDemoState >= 1 && director->mDemoState <= 4;
}

bool readHideObjParams(ZSPInputStream& stream, HideObjParams* out) {
  std::uint8_t b[16];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) return false;
  auto f32 = [&](int at) {
    const std::uint32_t bits = port::disc::load_be32(b + at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  out->code = port::disc::load_be32(b);
  out->launchSpeed = f32(4) * 0.06f;
  const float up = f32(8);
  out->upSpeed = up < 0.0f ? 20.0f : up;
  const auto time = static_cast<std::int32_t>(port::disc::load_be32(b + 12));
  out->frames = time > 0 ? time * 10 : 1200;
  return true;
}

void reflectOnPlane(const TCollisionTriangle& triangle, float k, Vec* velocity) {
  const TMapVec& n = triangle.mNormal;
  const float dot = velocity->x * n.x + velocity->y * n.y + velocity->z * n.z;
  const float s = (1.0f + k) * dot;
  velocity->x -= s * n.x;
  velocity->y -= s * n.y;
  velocity->z -= s * n.z;
}

void registerOnManhole(MapObjBase& object) {
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  const TCollisionTriangle* ground = nullptr;
  map->checkGround(object.mPosition.x, object.mPosition.y + 20.0f, object.mPosition.z, &ground);
  const auto* owner = ground != nullptr ? static_cast<const HitActor*>(ground->mOwner) : nullptr;
  // The manhole's own class has not landed: what rests on it is not yet told to it.
  (void)owner;
}
