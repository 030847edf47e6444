// Draw buffers, frame-buffer copy controls, the frame display with its video synchroniser, and the
// display root's group that hands the frame display to the passes.
#pragma once

#include <cstdint>

#include "Zscene/ZSGPort.h"
#include "Zscene/ZSGViewObj.h"

struct GXTextureObject;

// A packet buffer of the 3D library that is emptied, made current and drawn at fixed passes.
class TDrawBufObj : public TViewObj {
public:
  enum : std::uint32_t { kOpaque = 0x3, kTranslucent = 0x4 };

  TDrawBufObj() : TViewObj("<DrawBufObj>") {}
  TDrawBufObj(std::uint32_t drawMode, std::uint32_t bucketCount, const char* name);
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  Z3DPacketBuffer* mBuffer = nullptr;  // on the stage heap; not freed here
  std::uint32_t mBucketCount = 0;
  std::uint32_t mDrawMode = 7;
};

// Bits of copy-control flags (and of the frame display's flags).
enum : std::uint16_t {
  kZSGCopyKeepColor = 0x0001,
  kZSGCopyKeepAlpha = 0x0002,
  kZSGCopyKeepDepth = 0x0004,
  kZSGCopyRgba6 = 0x0008,
  kZSGCopyDither = 0x0010,
  kZSGCopyVerticalFilter = 0x0020,
  kZSGCopySingleBuffer = 0x0040,
  kZSGCopyNoColorWrite = 0x0100,
  kZSGCopyNoAlphaWrite = 0x0200,
  kZSGCopyNoDepthTest = 0x0400,
  kZSGCopyAntiAlias = 0x0800,
  kZSGCopyMipmap = 0x1000,
};

// Pixel format from the flags: RGB565 with anti-aliasing, else RGBA6 or RGB8; dither only with
// RGBA6 or anti-aliasing.
void ZSGSetPixelFormat(bool antiAlias, bool rgba6, bool dither, bool fieldRendering, bool halfAspect);
void ZSGApplyPixelFormat(const ZSGRenderMode& mode, bool rgba6, bool dither);
// Whether a copy with these flags clears; when it does, the clear values and the write and depth
// settings of the clear are set. All three keep bits: no clear, nothing changed.
bool ZSGSetCopyClear(std::uint32_t color, std::uint32_t depth, std::uint32_t flags);
void ZSGCopyDisplay(void* frameBuffer, const ZTLRect& rect, const ZSGRenderMode& mode, std::uint32_t clearColor,
                    std::uint32_t clearZ, std::uint32_t clamp, std::uint32_t flags);

class TEfbCtrlBase : public TViewObj {
public:
  TEfbCtrlBase(const char* name, std::uint16_t flags) : TViewObj(name), mControlFlags(flags) {}
  // Top-left rounded up and bottom-right down to even values, then normalised; not clipped.
  void setRect(const ZTLRect& rect);
  void setRectToRenderMode(const ZSGRenderMode& mode);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  ZTLRect mRect;
  std::uint16_t mControlFlags;

protected:
  // The write and depth settings of the control flags, and the context's copy rectangle.
  void setupWrites(TGfxContext& context);
};

class TEfbCtrlDisp : public TEfbCtrlBase {
public:
  explicit TEfbCtrlDisp(const char* name = "<EfbCtrlDisp>", std::uint16_t flags = 0) : TEfbCtrlBase(name, flags) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};

class TEfbCtrlTex : public TEfbCtrlBase {
public:
  explicit TEfbCtrlTex(const char* name = "<EfbCtrlTex>", std::uint16_t flags = 0) : TEfbCtrlBase(name, flags) {}
  void takeCaptureInfo(const GXTextureObject& texture);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
  void* mImage = nullptr;  // null: no copy
  std::uint32_t mFormat = 0;
  std::uint32_t mClamp = 3;
  std::uint32_t mClearColor = 0;
  std::uint32_t mClearZ = 0x00FFFFFF;
  const std::uint8_t (*mSamplePattern)[2] = nullptr;
  const std::uint8_t* mVerticalFilter = nullptr;
};

class TVideoSync {
public:
  TVideoSync();
  void setNextFrameBuffer(void* frameBuffer) { mNextFrameBuffer = frameBuffer; }
  // Waits for the frame's retrace, applies a changed video mode and shows the next frame buffer.
  void flip(std::uint16_t retraceInterval);

  ZSGRenderMode mCurrentMode;
  ZSGRenderMode mNextMode;
  void* mCurrentFrameBuffer = nullptr;
  void* mNextFrameBuffer = nullptr;
  std::uint32_t mLastFlipTick = 0;
  std::uint32_t mTargetRetrace = 0;
};

class TFrameDisplay {
public:
  // The same buffer twice means single buffering: the display copy waits for the frame's end.
  TFrameDisplay(std::uint16_t retraceInterval, void* frameBuffer0, void* frameBuffer1, const ZSGRenderMode& mode);
  virtual ~TFrameDisplay();
  virtual void beginFrame();
  virtual void endFrame();
  void* currentFrameBuffer() const { return mFrameBuffers[mCurrent]; }

  void* mFrameBuffers[2];
  std::uint16_t mCurrent = 0;
  ZSGRenderMode mRenderMode;
  std::uint16_t mRetraceInterval;
  std::uint32_t mGamma = 0;
  std::uint32_t mClamp = 3;
  std::uint32_t mClearColor = 0;
  std::uint32_t mClearZ = 0x00FFFFFF;
  TVideoSync* mVideo;
  std::uint16_t mDisplayFlags;
};

// Fills the frame context from the frame display on drawing passes.
class TFrmGXSet : public TViewObj {
public:
  explicit TFrmGXSet(TFrameDisplay* display = nullptr) : TViewObj("<FrmGXSet>"), mDisplay(display) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TFrameDisplay* mDisplay;
};

// The display root of every director.
class TDStageGroup : public TViewObjPtrListT {
public:
  explicit TDStageGroup(TFrameDisplay* display = nullptr) : TViewObjPtrListT("<TDStageGroup>"), mFrmGXSet(display) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TFrmGXSet mFrmGXSet;
};
