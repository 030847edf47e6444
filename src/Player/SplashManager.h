// The camera-facing splash sprites that sprayed water leaves where it lands: a pool of 64 that
// fall, grow and fade over 16 frames.
#pragma once

#include <cstdint>

#include "Strategic/gxstate/QuadBatch.h"
#include "Zscene/ZSGViewObj.h"
#include "Zcontainer/ZSPPtrList.h"
#include "port/console/mtx/mtx.h"

class ZTLTexture;

class SplashManager : public TViewObj {
public:
  static constexpr std::int32_t kNodes = 64;
  static constexpr std::uint8_t kLife = 16;
  static constexpr float kNearDepth = -250.0f;

  struct TSplash {
    Vec position;
    float speedY;
    std::uint8_t life;
    std::uint8_t index;
  };
  struct TNode {
    TNode() : link(this) {}
    ZSPPtrLink link;
    TSplash splash{};
    // The position before the last movement, for display frames between logic frames.
    Vec previous{0.0f, 0.0f, 0.0f};
  };

  explicit SplashManager(const char* name = "<TViewObj>");
  ~SplashManager() override;
  SplashManager(const SplashManager&) = delete;
  SplashManager& operator=(const SplashManager&) = delete;

  void load(ZSPInputStream& stream) override;
  // What the load does after the name: the flags, the gravity of the frame rate, the texture, the
  // pool all free and the batch; the manager becomes the stage's.
  void init();
  // False (nothing made) with no free node or in a movement-locked area.
  bool add(const Vec& point, float speedY);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  std::int32_t freeCount() const { return static_cast<std::int32_t>(mFree.count()); }
  std::int32_t activeCount() const { return static_cast<std::int32_t>(mActive.count()); }

  // The view pass's quad building; `view` maps world to view space.
  void buildQuads(const float view[3][4]);
  // The stage's manager for the water drops; cleared with the stage's objects.
  static SplashManager* current();
  static void forgetCurrent();

  ZTLTexture* mTexture = nullptr;
  TNode mNodes[kNodes];
  ZSPPtrList mFree;
  ZSPPtrList mActive;
  float mSize = 50.0f;
  float mGrowth = 100.0f;
  float mGravity = -0.5f;
  GXColor mColor{168, 203, 227, 255};
  TColorQuadBatch mQuads;
  float mFar = 3000.0f;
  std::uint8_t mBirthLife = kLife;
  // 1 draws, 2 moves (both set by the load).
  std::uint16_t mViewFlags = 0;

private:
  // SplashManagerDraw.cpp: the texture (a missing one is logged) and the batch's drawing.
  void loadTexture();
  void releaseTexture();
  void draw();
};
