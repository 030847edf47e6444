// Small view objects of the scene data that switch GX and 3D-library state at fixed points of a
// frame, the ordered perform list, the frame-meter markers and the movie renderer.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"

// Alpha writes on (pass 0x40000000) or off with no constant destination alpha (0x20000000).
class TGXAlphaUpdate : public TViewObj {
public:
  TGXAlphaUpdate() : TViewObj("<TGXAlphaUpdate>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// The game's GX defaults again (pass 0x80).
class TReInitGX : public TViewObj {
public:
  TReInitGX() : TViewObj("<TReInitGX>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// The frame context's view matrix into the 3D library (pass 4).
class Z3DSysSetViewMtx : public TViewObj {
public:
  Z3DSysSetViewMtx() : TViewObj("<Z3DSysSetViewMtx>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// The model library's drawing state (pass 8).
class KVRDrawInit : public TViewObj {
public:
  KVRDrawInit() : TViewObj("<KVRDrawInit>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// Marks the frame's depth buffer as ready (pass 8).
class ZBufferCatch : public TViewObj {
public:
  ZBufferCatch() : TViewObj("<ZBufferCatch>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// Marks the frame's alpha as ready, then clears the mark (pass 8).
class AlphaCatch : public TViewObj {
public:
  AlphaCatch() : TViewObj("<AlphaCatch>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// Clears (pass 0x80) or sets (pass 8) bit 1 of the 3D library's flags; setting also makes colour
// channel 4's material white and TEV stage 0 untextured.
class Z3DSysFlag : public TViewObj {
public:
  Z3DSysFlag() : TViewObj("<Z3DSysFlag>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

// View objects with the pass flags each is performed with, in order.
class PerformList : public TViewObj {
public:
  struct Entry {
    Entry* next;
    TViewObj* target;
    std::uint32_t passFlags;
  };

  PerformList() : TViewObj("<TViewObj>") {}
  // Each entry with (its flags & the call's flags).
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // (name, pass flags) pairs to the end of the block; names are looked up in the scene being loaded
  // and skipped when absent or naming no view object. A movement bit (bit 0) carries both freeze
  // bits.
  void load(ZSPInputStream& stream) override;
  void add(TViewObj* target, std::uint32_t passFlags);
  void addByName(const char* name, std::uint32_t passFlags);

  std::uint32_t mCount = 0;
  Entry* mFirst = nullptr;
  Entry** mLastLink = &mFirst;
  bool mPerforming = false;
};

class TLiveActor;

// The talk cursor over the actor the player can talk to: hidden (passes 4 and 0x200 off) until it
// has a target. Its animated model belongs to the actor framework and is not made yet.
class TalkCursor : public TViewObj {
public:
  static constexpr std::uint16_t kHidden = 0x204;
  TalkCursor() : TViewObj("<TViewObj>") {}
  void afterLoad() override;
  // Pass 8: depth test on; other passes go to the model.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Null hides the cursor; an actor moves it to the actor's talk-cursor position and shows it.
  void setTarget(TLiveActor* target);

  void* mModel = nullptr;
  float mBaseMatrix[3][4] = {};
  TLiveActor* mTarget = nullptr;
};

// A frame-meter marker in a perform list ("... SnapTime").
class TSnapTimeMarker : public TViewObj {
public:
  TSnapTimeMarker(std::uint32_t rgba, const char* name) : TViewObj(name), mColor(rgba) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::uint32_t mColor;
  std::uint16_t mFlags = 1;  // bit 0: enabled
};

// Draws the movie player's current frame (pass 8).
class THPRender : public TViewObj {
public:
  THPRender() : TViewObj("<THPRender>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  std::int32_t mResult = -1;
};
