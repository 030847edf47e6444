// View objects: the frame context, the pass bits, masked passes, the group of view objects and the
// couplers that order a copy, a viewport and a camera before their content.
#pragma once

#include <cstdint>

#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGRenderMode.h"
#include "Zutil/ZTLRect.h"

// Pass bits of TViewObj::perform.
enum : std::uint32_t {
  kZSGPassControl = 0x001,
  kZSGPassCalc = 0x002,
  kZSGPassViewCalc = 0x004,
  kZSGPassDraw = 0x008,
  kZSGPassProjection = 0x010,
  kZSGPassLight = 0x020,
  kZSGPassSetup = 0x080,
  kZSGPassEntry = 0x200,
  kZSGPassDrawBuf = 0x400,
  kZSGPassFreezeA = 0x1000,
  kZSGPassFreezeB = 0x2000,
};

// The frame context: lives on the director's stack for one frame and is filled as the passes
// descend.
struct TGfxContext {
  std::uint16_t movementPhase = 1;
  void* frameBuffer = nullptr;
  ZSGRenderMode renderMode = {};
  ZTLRect copyRect;
  ZTLRect viewportRect;
  ZTLRect scissorRect;
  float projection[4][4] = {};
  float view[3][4] = {};
  std::int32_t lightSlot = 0;
  float nearZ = 0.0f;
  float farZ = 0.0f;
  std::uint32_t copyClamp = 0;
  std::uint32_t copyClearColor = 0xFFFFFFFF;
  std::uint32_t copyClearZ = 0;
  std::uint16_t copyFlags = 0;

  // The viewport (jittered by field when the render mode renders fields), stored as viewportRect.
  void setViewport(const ZTLRect& rect, float nearZ, float farZ);
};

class TViewObj : public TNameRef {
public:
  explicit TViewObj(const char* name = "<TViewObj>") : TNameRef(name) {}
  virtual void perform(std::uint32_t passFlags, TGfxContext& context) = 0;

  // Performs `object` with the bits of `passFlags` its mask leaves; the two freeze bits clear the
  // control step of objects that carry them. Nothing is called when no bit is left.
  static void runMasked(TViewObj* object, std::uint32_t passFlags, TGfxContext& context);

  std::uint16_t mPassMask = 0;
};

// "GroupObj": its children in stream order.
class TViewObjPtrListT : public TViewObj {
public:
  explicit TViewObjPtrListT(const char* name = "<TViewObjPtrListT>") : TViewObj(name) {}
  ~TViewObjPtrListT() override {}
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  TNameRef* search(std::uint32_t key, const char* name) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The group's own data before its children, and its own after-load step.
  virtual void loadOwnData(ZSPInputStream& stream) { TNameRef::load(stream); }
  virtual void afterLoadOwnData() {}

  void append(TViewObj* child) { mChildren.pushBack(static_cast<TNameRef*>(child)); }
  // Every child through runMasked with the same flags.
  void performChildren(std::uint32_t passFlags, TGfxContext& context);

  ZGTNodeList mChildren;
};

class TViewCoupler : public TViewObj {
public:
  TViewCoupler(TViewObj* first, TViewObj* second, std::uint16_t flags, const char* name)
      : TViewObj(name), mFirst(first), mSecond(second), mCouplerFlags(flags) {}
  // On a drawing pass: `first` with the set-up bit, `second` with the incoming bits, then `first`
  // with the drawing bit when flag bit 0 is set.
  void perform(std::uint32_t passFlags, TGfxContext& context) override { coupled(passFlags, context, kZSGPassSetup); }

  TViewObj* mFirst;
  TViewObj* mSecond;
  std::uint16_t mCouplerFlags;

protected:
  void coupled(std::uint32_t passFlags, TGfxContext& context, std::uint32_t firstBits);
};

// A camera (`first`) before the content drawn with it (`second`).
class TCamConnecter : public TViewCoupler {
public:
  TCamConnecter(TViewObj* camera, TViewObj* content, std::uint16_t flags, const char* name = "<CamConnecter>")
      : TViewCoupler(camera, content, flags, name) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override {
    coupled(passFlags, context, kZSGPassProjection);
  }
};

class TEfbCtrlDisp;

// The copy to the display around everything shown on screen.
class TDisplayCoupler : public TViewCoupler {
public:
  TDisplayCoupler(const char* name, std::uint16_t copyFlags);
  TEfbCtrlDisp* copyControl() const;
  TViewObjPtrListT* screen() const { return static_cast<TViewObjPtrListT*>(mSecond); }
};

class TViewport;

// A viewport, then a camera connecter with the content.
class TViewportCoupler : public TViewCoupler {
public:
  TViewportCoupler(const ZTLRect& rect, const char* name);
  TViewport* viewport() const;
  TViewObj* camera() const { return connecter()->mFirst; }
  void setCamera(TViewObj* camera) { connecter()->mFirst = camera; }
  TViewObj* content() const { return connecter()->mSecond; }
  void setContent(TViewObj* content) { connecter()->mSecond = content; }

private:
  TCamConnecter* connecter() const { return static_cast<TCamConnecter*>(mSecond); }
};
