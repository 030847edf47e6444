// The rock and sand planes: 64 x 64 height fields read from an 8-bit BMP, centred on the world's
// origin, that sag where the player pounds them or sprays them, draw themselves with GX and carry
// the player through a surface grid of the map's collision (two triangles per cell, owned by the
// plane, so that pounds land on it as messages).
#pragma once

#include <cstdint>
#include <memory>

#include "Strategic/liveactor/LiveActor.h"

class TSurfaceGrid;
class ZTLTexture;

class MapObjHeightPlane : public TLiveActor {
public:
  enum class Kind : std::uint8_t { kRock, kSand };
  enum : std::uint32_t { kMsgPound = 1, kMsgWater = 15 };
  static constexpr float kPoundSink = 50.0f;
  static constexpr float kWaterSink = 2.0f;
  // The collision triangles stand this far over the drawn surface.
  static constexpr float kCollisionLift = 2.0f;
  static constexpr float kTexScale = 0.6f;

  MapObjHeightPlane(const char* name, Kind kind);
  ~MapObjHeightPlane() override;

  // The scene-actor block; the texture by path, without which the plane neither draws nor collides;
  // then the height map, refused (and the plane absent, as without texture) with a message naming
  // the file when it is not a BMP of at least mCount x mCount pixels that holds all its rows.
  void load(ZSPInputStream& stream) override;
  // The draw pass only, while the plane is present.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // 1 (a pound) sinks the surface by 50 at the sender's x and z, 15 (water) by 2; both taken.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  // Lowers the four corners of the cell under (x, z) by shares of `amount` that follow the point's
  // place in the cell, then refreshes their neighbours' normals and the nine cells' triangles. A
  // point whose cell is not one of the inner (mCount - 1)^2 ones is ignored.
  void sink(float x, float z, float amount);
  // The full GX state the plane needs, then one strip of 2 x mCount vertices per row pair.
  void draw(const float view[3][4]) const;
  bool present() const { return mTexture != nullptr; }
  const char* texturePath() const;
  const char* heightMapPath() const;

  float height(std::int32_t c, std::int32_t r) const { return mHeights[r * mCount + c]; }
  const Vec& normal(std::int32_t c, std::int32_t r) const { return mNormals[r * mCount + c]; }

  float mSize = 0.0f;
  float mHalfSize = 0.0f;
  float mCell = 100.0f;
  std::int32_t mCount = 64;
  std::unique_ptr<float[]> mHeights;
  std::unique_ptr<Vec[]> mNormals;
  std::unique_ptr<TSurfaceGrid> mSurface;
  std::unique_ptr<ZTLTexture> mTexture;
  const void* mHeightMap = nullptr;
  Kind mKind;

private:
  void build(const std::uint8_t* file, std::uint32_t size);
  void computeNormal(std::int32_t c, std::int32_t r);
  void setCell(std::int32_t c, std::int32_t r);
  Vec point(std::int32_t c, std::int32_t r) const;
  void trace(const char* what) const;
};
