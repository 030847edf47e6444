// Draw buffers, copy controls, the frame display and its video synchroniser.
#include "Zscene/ZSGDrawBuf.h"

#include "nimbus/gx/gx.h"
#include "port/build_info.h"
#include "port/console/os/os_time.h"

namespace {

// GX compare functions and pixel formats used here.
enum : std::uint32_t { kCompareLessEqual = 3, kCompareAlways = 7 };
enum : std::uint32_t { kPixelRgb8Z24 = 0, kPixelRgba6Z24 = 1, kPixelRgb565Z16 = 2 };

}  // namespace

TDrawBufObj::TDrawBufObj(std::uint32_t drawMode, std::uint32_t bucketCount, const char* name)
    : TViewObj(name), mBucketCount(bucketCount), mDrawMode(drawMode) {
  // When the library offers no newPacketBuffer, mBuffer keeps its null default, and perform skips
  // the clearing and drawing steps.
  if (auto make = ZSGModels().newPacketBuffer) mBuffer = make(bucketCount);
}

// The stream holds key and name, then draw mode, then bucket count, and the reads must keep that
// order. ZSGReadU32 gives 0 on a short read, so a truncated block yields mode 0, which makes the
// buffer current for neither list. A buffer made earlier by the constructor is replaced without
// being freed, since it belongs to the stage heap.
void TDrawBufObj::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mDrawMode = ZSGReadU32(stream);
  mBucketCount = ZSGReadU32(stream);
  auto make = ZSGModels().newPacketBuffer;
  mBuffer = make != nullptr ? make(mBucketCount) : nullptr;
}

// The three steps run in this order so that one call carrying several pass bits empties the buffer
// before it is filled and drawn. Every library entry may be null and is tested before use.
void TDrawBufObj::perform(std::uint32_t passFlags, TGfxContext& context) {
  const ZSGModelLibrary& lib = ZSGModels();
  if ((passFlags & kZSGPassSetup) != 0 && mBuffer != nullptr && lib.clearPacketBuffer != nullptr)
    lib.clearPacketBuffer(mBuffer);
  if ((passFlags & kZSGPassDrawBuf) != 0) {
    // The default mode 7 has bits of both masks (0x3 and 0x4), so one buffer then serves opaque
    // and translucent packets; mode 3 sets the opaque one only.
    if ((mDrawMode & kOpaque) != 0 && lib.setOpaqueBuffer != nullptr) lib.setOpaqueBuffer(mBuffer);
    if ((mDrawMode & kTranslucent) != 0 && lib.setTranslucentBuffer != nullptr) lib.setTranslucentBuffer(mBuffer);
  }
  if ((passFlags & kZSGPassDraw) != 0) {
    if (lib.setDrawMode != nullptr) lib.setDrawMode(mDrawMode);
    if (mBuffer != nullptr && lib.drawPacketBuffer != nullptr) lib.drawPacketBuffer(mBuffer);
  }
}

void ZSGSetPixelFormat(bool antiAlias, bool rgba6, bool dither, bool fieldRendering, bool halfAspect) {
  GXSetPixelFmt(antiAlias ? kPixelRgb565Z16 : (rgba6 ? kPixelRgba6Z24 : kPixelRgb8Z24), 0);
  GXEnableDither(dither && (rgba6 || antiAlias));
  GXSetInterlaceFieldMode(fieldRendering ? 1 : 0, halfAspect);
}

void ZSGApplyPixelFormat(const ZSGRenderMode& mode, bool rgba6, bool dither) {
  ZSGSetPixelFormat(mode.antiAlias != 0, rgba6, dither, mode.fieldRendering != 0, mode.isHalfAspect());
}

bool ZSGSetCopyClear(std::uint32_t color, std::uint32_t depth, std::uint32_t flags) {
  constexpr std::uint32_t kKeepAll = kZSGCopyKeepColor | kZSGCopyKeepAlpha | kZSGCopyKeepDepth;
  // Returns before any state is touched, so a copy that keeps everything leaves the write and
  // depth settings of the scene in force.
  if ((flags & kKeepAll) == kKeepAll) return false;
  ZSGPort().copyClear(color, depth);
  GXEnableColorWrite((flags & kZSGCopyKeepColor) == 0);
  GXEnableAlphaWrite((flags & kZSGCopyKeepAlpha) == 0);
  const bool clearDepth = (flags & kZSGCopyKeepDepth) == 0;
  // The compare function is "always" so that the clear depth replaces whatever is stored;
  // less-or-equal would let nearer values survive. With flags 0x3, for example, colour and alpha
  // writes go off and only depth is cleared. These settings stay after the copy, until a later
  // setupWrites sets writes and depth test anew.
  GXSetDepthTest(clearDepth, kCompareAlways, clearDepth);
  if (clearDepth) GXSetZCompareBeforeTex(true);
  return true;
}

void ZSGCopyDisplay(void* frameBuffer, const ZTLRect& rect, const ZSGRenderMode& mode, std::uint32_t clearColor,
                    std::uint32_t clearZ, std::uint32_t clamp, std::uint32_t flags) {
  // The clamp, the display-copy source, scale and destination have no effect on the PC.
  GXSetCopyFilter(mode.antiAlias != 0, mode.samplePattern, (flags & kZSGCopyVerticalFilter) != 0,
                  mode.verticalFilter);
  const bool clear = ZSGSetCopyClear(clearColor, clearZ, flags);
  ZSGPort().copyDisplay(frameBuffer, clear);
}

void TEfbCtrlBase::setRect(const ZTLRect& rect) {
  // Adds in 64 bits because adding 1 to the largest 32-bit value would overflow.
  auto roundUp = [](std::int32_t v) { return static_cast<std::int32_t>((std::int64_t{v} + 1) & ~std::int64_t{1}); };
  // A rectangle of (3, 5, 101, 99) becomes (4, 6, 100, 98). A very thin one can come out with
  // crossed corners, such as x 3 to 3 turning into 4 to 2, which is why normalize follows.
  mRect.set(roundUp(rect.x1), roundUp(rect.y1), rect.x2 & ~1, rect.y2 & ~1);
  mRect.normalize();
}

void TEfbCtrlBase::setRectToRenderMode(const ZSGRenderMode& mode) { setRect({0, 0, mode.fbWidth, mode.efbHeight}); }

void TEfbCtrlBase::setupWrites(TGfxContext& context) {
  GXEnableColorWrite((mControlFlags & kZSGCopyNoColorWrite) == 0);
  GXEnableAlphaWrite((mControlFlags & kZSGCopyNoAlphaWrite) == 0);
  const bool depth = (mControlFlags & kZSGCopyNoDepthTest) == 0;
  GXSetDepthTest(depth, kCompareLessEqual, true);
  // TEfbCtrlDisp reads this rectangle back from the context on its draw pass, so the last control
  // set up decides it; TEfbCtrlTex copies from its own mRect instead.
  context.copyRect = mRect;
}

void TEfbCtrlBase::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassSetup) != 0) setupWrites(context);
}

// Pixel format and copy values come from the context, which TFrmGXSet must have filled, while the
// write masks come from this object's own control flags.
void TEfbCtrlDisp::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassSetup) != 0) {
    ZSGApplyPixelFormat(context.renderMode, (context.copyFlags & kZSGCopyRgba6) != 0,
                        (context.copyFlags & kZSGCopyDither) != 0);
    setupWrites(context);
  }
  // With single buffering the copy is left to TFrameDisplay::endFrame, which makes it after the
  // flip.
  if ((passFlags & kZSGPassDraw) != 0 && (context.copyFlags & kZSGCopySingleBuffer) == 0)
    ZSGCopyDisplay(context.frameBuffer, context.copyRect, context.renderMode, context.copyClearColor,
                   context.copyClearZ, context.copyClamp, context.copyFlags);
}

// Only the image pointer is kept, so the pixels must outlive this control. A non-null image is
// also what switches the copy on in perform.
void TEfbCtrlTex::takeCaptureInfo(const GXTextureObject& texture) {
  const ZSGTexObjInfo info = ZSGTexObjectInfo(texture);
  mImage = info.image;
  mWidth = info.width;
  mHeight = info.height;
  mFormat = info.format;
}

void TEfbCtrlTex::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassSetup) != 0) {
    ZSGSetPixelFormat((mControlFlags & kZSGCopyAntiAlias) != 0, (mControlFlags & kZSGCopyRgba6) != 0,
                      (mControlFlags & kZSGCopyDither) != 0, false, false);
    setupWrites(context);
  }
  if ((passFlags & kZSGPassDraw) == 0) return;
  // The copy clamp has no effect on the PC.
  static constexpr std::uint8_t kNoPattern[12][2] = {};
  static constexpr std::uint8_t kNoFilter[7] = {};
  // A missing table both disables its filter and is replaced by zeros, so the call gets a valid
  // pointer either way.
  GXSetCopyFilter((mControlFlags & kZSGCopyAntiAlias) != 0 && mSamplePattern != nullptr,
                  mSamplePattern != nullptr ? mSamplePattern : kNoPattern,
                  (mControlFlags & kZSGCopyVerticalFilter) != 0 && mVerticalFilter != nullptr,
                  mVerticalFilter != nullptr ? mVerticalFilter : kNoFilter);
  // Leaving here keeps the write and depth settings untouched, though the copy filter has already
  // been set.
  if (mImage == nullptr) return;
  const bool clear = ZSGSetCopyClear(mClearColor, mClearZ, mControlFlags);
  const ZSGPortHooks& hooks = ZSGPort();
  // The extents are subtracted in 64 bits, since corners far apart could overflow 32. Source and
  // destination must be set before copyTex uses them.
  hooks.copySource(static_cast<std::uint32_t>(mRect.x1), static_cast<std::uint32_t>(mRect.y1),
                   static_cast<std::uint32_t>(std::int64_t{mRect.x2} - mRect.x1),
                   static_cast<std::uint32_t>(std::int64_t{mRect.y2} - mRect.y1));
  hooks.copyDestination(mWidth, mHeight, mFormat, (mControlFlags & kZSGCopyMipmap) != 0);
  hooks.copyTex(mImage, clear);
}

TVideoSync::TVideoSync() {
  mLastFlipTick = OSTickNow();
  mTargetRetrace = ZSGPort().retraceCount() + 1;
  // A mode no real one equals, so that the first flip configures the video.
  mNextMode = {};
  mNextMode.tvMode = 0xFFFFFFFF;
  mNextMode.xfbMode = 0xFFFFFFFF;
  // Both modes start equal, so a change is seen only once beginFrame has stored a real mode in
  // mNextMode.
  mCurrentMode = mNextMode;
}

void TVideoSync::flip(std::uint16_t retraceInterval) {
  // The wait stops one retrace short of the target because flip awaits one more at its end: with
  // target 102 and count 100 it waits once, leaves at 101 and finishes at 102. The signed
  // difference survives a wrap of the counter, and a late frame gives a small or negative value
  // and does not wait.
  const ZSGPortHooks& video = ZSGPort();
  while (static_cast<std::int32_t>(mTargetRetrace - video.retraceCount()) >= 2) video.awaitRetrace();
  if (!ZSGRenderMode::sameVideoMode(mCurrentMode, mNextMode)) {
    video.configureMode(mNextMode);
    if (mCurrentMode.tvMode != mNextMode.tvMode) {
      video.setBlanking(true);
      // Forgetting the shown buffer makes the comparison below see a change, so even the same
      // buffer is queued again and the blanking is lifted.
      mCurrentFrameBuffer = nullptr;
      video.commitSettings();
      // The European build settles 5 retraces and reaches 60 in all across a change of scan class;
      // the others settle 1 and wait 60 more.
      const bool europe = port::build_region() == port::Region::Europe;
      const int settle = europe ? 5 : 1;
      for (int i = 0; i < settle; ++i) video.awaitRetrace();
      const bool wasProgressive = (mCurrentMode.tvMode & 3) == ZSGRenderMode::kProgressive;
      if (wasProgressive != mNextMode.isProgressive())
        for (int i = 0, more = europe ? 55 : 60; i < more; ++i) video.awaitRetrace();
    }
  }
  if (mNextFrameBuffer != mCurrentFrameBuffer) {
    if (mNextFrameBuffer != nullptr) {
      video.queueFrameBuffer(mNextFrameBuffer);
      video.setBlanking(false);
    } else {
      video.setBlanking(true);
    }
  }
  // Done only now because the steps above compare against the outgoing mode and buffer.
  mCurrentMode = mNextMode;
  mCurrentFrameBuffer = mNextFrameBuffer;
  // Commits the buffer and blanking set since the commit inside the mode change; the retrace is
  // awaited afterwards.
  video.commitSettings();
  video.awaitRetrace();
  mLastFlipTick = OSTickNow();
  mTargetRetrace = video.retraceCount() + retraceInterval;
}

// Equal buffers give 0x60, the vertical filter bit 0x20 plus the single-buffer bit 0x40; different
// ones give 0x20 alone.
TFrameDisplay::TFrameDisplay(std::uint16_t retraceInterval, void* frameBuffer0, void* frameBuffer1,
                             const ZSGRenderMode& mode)
    : mFrameBuffers{frameBuffer0, frameBuffer1},
      mRenderMode(mode),
      mRetraceInterval(retraceInterval),
      mVideo(new TVideoSync()),
      mDisplayFlags(frameBuffer0 == frameBuffer1 ? 0x60 : 0x20) {}

// The frame buffers were passed in by the caller and are not freed here.
TFrameDisplay::~TFrameDisplay() { delete mVideo; }

// Only records the mode and buffer; nothing reaches the video until endFrame calls flip.
void TFrameDisplay::beginFrame() {
  mVideo->mNextMode = mRenderMode;
  mVideo->setNextFrameBuffer(mFrameBuffers[mCurrent]);
  // The display-copy gamma and field mode have no effect on the PC.
  ZSGApplyPixelFormat(mRenderMode, (mDisplayFlags & kZSGCopyRgba6) != 0, (mDisplayFlags & kZSGCopyDither) != 0);
}

void TFrameDisplay::endFrame() {
  mVideo->flip(mRetraceInterval);
  if ((mDisplayFlags & kZSGCopySingleBuffer) != 0) {
    ZSGCopyDisplay(mFrameBuffers[mCurrent], {0, 0, mRenderMode.fbWidth, mRenderMode.efbHeight}, mRenderMode,
                   mClearColor, mClearZ, mClamp, mDisplayFlags);
    GXFlushPendingState();
  }
  // Alternates between entries 0 and 1; with single buffering both hold the same pointer, so the
  // target stays put.
  mCurrent ^= 1;
}

void TFrmGXSet::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) == 0 || mDisplay == nullptr) return;
  context.frameBuffer = mDisplay->currentFrameBuffer();
  context.renderMode = mDisplay->mRenderMode;
  // The low seven bits come from the display and the rest stay with the context: 0x0108 with
  // display flags 0x20 becomes 0x0120.
  context.copyFlags = static_cast<std::uint16_t>((context.copyFlags & ~0x7F) | (mDisplay->mDisplayFlags & 0x7F));
  context.copyClamp = mDisplay->mClamp;
  context.copyClearColor = mDisplay->mClearColor;
  context.copyClearZ = mDisplay->mClearZ;
}

void TDStageGroup::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) == 0) return;
  // Runs before the children so that their copies use this frame's buffer, mode and clear values.
  mFrmGXSet.perform(passFlags, context);
  performChildren(passFlags, context);
}
