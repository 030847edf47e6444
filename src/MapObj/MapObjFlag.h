// Waving flags: cloth grids bent by a travelling sine wave. Each flag moves its own grid; the one
// flag manager of a stage groups the flags by texture, runs their updates and draws them all in
// one GX immediate-mode batch.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class ZTLTexture;

class MapObjFlag : public HitActor {
public:
  static constexpr std::uint32_t kActorKind = 0x4000000D;
  static constexpr std::uint32_t kFlapSound = 12335;
  // A side of the grid beyond this many points is damaged data (a flag 12800 units long).
  static constexpr std::int32_t kMaxGridSide = 256;

  explicit MapObjFlag(const char* name);
  ~MapObjFlag() override;
  MapObjFlag(const MapObjFlag&) = delete;
  MapObjFlag& operator=(const MapObjFlag&) = delete;

  // The scene-actor block, then the texture name; a cut record sets up nothing.
  void load(ZSPInputStream& stream) override;
  // Sizes, grid and hit data from the current placement; registers with the stage's manager. Owner
  // objects call it after placing the flag. False (nothing registered) for a scale that gives no
  // grid: not a number, zero, or too large.
  bool setup(const char* textureName);
  // The calculation pass of one flag, run by the manager.
  void update();
  // Position matrix 0 and the strips; the manager has set the render state and the texture.
  void draw(const Mtx view) const;

  float mLength = 0.0f;
  float mHeight = 0.0f;
  std::int32_t mColumns = 0;
  std::int32_t mRows = 0;
  // mRows rows of mColumns points, in the flag's own space.
  Vec** mPoints = nullptr;
  float mColumnPhaseStep = 125.0f;
  float mRowPhaseStep = 130.0f;
  float mAmplitude = 20.0f;
  float mPhase = 0.0f;
  Mtx mMatrix;
  std::int32_t mGridStep = 1;

private:
  void freeGrid();
  void buildMatrix();
};

class MapObjFlagManager : public TViewObj {
public:
  static constexpr std::int32_t kGroupCount = 15;
  static constexpr std::int32_t kGroupCapacity = 20;

  struct Group {
    std::int32_t mCount = 0;
    MapObjFlag* mFlags[kGroupCapacity] = {};
    ZTLTexture* mTexture = nullptr;
    // The group's overflow was reported.
    bool mFullSaid = false;
  };

  explicit MapObjFlagManager(const char* name);
  ~MapObjFlagManager() override;
  MapObjFlagManager(const MapObjFlagManager&) = delete;
  MapObjFlagManager& operator=(const MapObjFlagManager&) = delete;

  // The named-object block and an unused word; then the wind of the director's area.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // False when the name has no group or the group is full (the flag then never moves nor draws).
  bool registerFlag(MapObjFlag* flag, const char* textureName);
  // The group of a texture name, -1 for none.
  static std::int32_t groupOf(const char* textureName);
  // The complete GX state of the batch.
  static void setRenderState();
  // The draw pass: every registered flag, a group's texture loaded before its flags.
  void drawFlags(const Mtx view);

  // The display-frame interpolation of the cloth rows, replaceable by tests.
  static bool (*sCapturePoints)(const void* key, float* points, std::uint32_t count, std::uint32_t stride,
                                std::uint32_t flags);
  static void (*sRestorePoints)(const void* key, float* points);

  static MapObjFlagManager* instance() { return sInstance; }
  // A new stage: the last one's manager went with its heap, without its destructor.
  static void forgetCurrent() { sInstance = nullptr; }
  // Degrees of phase per frame, shared by every flag of the process; 4 until a manager loads.
  static float sWindSpeed;

  Group mGroups[kGroupCount];

private:
  // What a group without its texture file is drawn with: plain white, made on first need.
  ZTLTexture* blankTexture();
  ZTLTexture* mBlank = nullptr;
  alignas(32) std::uint8_t mBlankImage[64] = {};
  static MapObjFlagManager* sInstance;
};
