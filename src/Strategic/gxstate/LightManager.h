// The stage's light sets: each set owns two pairs of draw buffers (opaque and translucent) with a
// light object each, and a model drawn into a pair's buffers is lit by that pair's light. The
// manager also keeps the point light of a shine being got.
#pragma once

#include <cstdint>

#include "Strategic/gxstate/Light.h"
#include "Zscene/ZSGViewObj.h"

class TDrawBufObj;
struct Z3DPacketBuffer;

// Pass bits the manager and its sets read beside the engine's.
inline constexpr std::uint32_t kLightPassOpaque = 0x10000;
inline constexpr std::uint32_t kLightPassTranslucent = 0x20000;
inline constexpr std::uint32_t kLightPassMapObjects = 0x40000;
inline constexpr std::uint32_t kLightPassIndirect = 0x80000;

class TLightDrawBufPair : public TViewObj {
 public:
  TLightDrawBufPair(std::int32_t index, std::uint32_t buckets, const char* name);
  ~TLightDrawBufPair() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void attachLight(TLightCommon* light);

  TLightCommon* mLight = nullptr;
  TDrawBufObj* mOpaque = nullptr;
  TDrawBufObj* mTranslucent = nullptr;
  char mOpaqueName[50] = {};
  char mTranslucentName[50] = {};
  std::int32_t mIndex;
};

class TLightSet : public TViewObj {
 public:
  // The texts a set finds its lights by and names its pairs with, Shift-JIS.
  struct TKind {
    const char* name;
    const char* sunLight;
    const char* firstAmbient;
    const char* pairNames[2];  // null: the names of the ambient entries
    std::uint32_t buckets;
    bool playerLight;
  };
  static const TKind kKinds[4];

  explicit TLightSet(const TKind& kind) : TViewObj(kind.name), mKind(kind) {}
  ~TLightSet() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Makes the pairs, their buffers and lights.
  void setup();
  // Makes pair n's buffers the 3D library's current ones (pair 0 when n is not a pair).
  void beginLightDraw(std::int32_t n);
  void endLightDraw();

  const TKind& mKind;
  TLightDrawBufPair** mPairs = nullptr;
  Z3DPacketBuffer* mSavedOpaque = nullptr;
  Z3DPacketBuffer* mSavedTranslucent = nullptr;
  std::int32_t mPairCount = 2;
  std::uint32_t mUsed = 0;
};

class TLightManager : public TViewObj {
 public:
  explicit TLightManager(const char* name);
  ~TLightManager() override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Appends the buffers of every used set's pairs to the group, opaque before translucent.
  void addDrawBuffers(TViewObj* group);
  void setupSets();
  // Fills `light` with the point light and loads it into GX light 1, when it is on.
  void loadPointLight(const TGfxContext& view, GXLightObject& light);

  TLightCommon* mPlayerLight = nullptr;
  TLightSet* mSets[4] = {};
  GXColor mPointColor = {0, 0, 0, 0};
  Vec mPointPosition = {0, 0, 0};
  float mPointAlphaScale = 1.0f;
  std::uint8_t mPointOn = 0;
  std::uint8_t mPointEnabled = 1;
};

extern TLightManager* gLightManager;
// Marks light set n of the light manager used, so that it is set up and drawn; nothing without a
// manager or for n outside 0 to 3.
void markLightSetUsed(std::int32_t n);
