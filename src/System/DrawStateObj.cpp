// The draw-state view objects, the perform list, the markers and the movie renderer.
#include "System/DrawStateObj.h"

#include <new>

#include "StandIn/SceneObjects.h"
#include "StandIn/StandIns.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/FrameMeter.h"
#include "Zscene/ZSGPort.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os_time.h"
#include "port/console/thp/thp.h"
#include "port/gfx_hooks.h"

namespace {

// The view objects here act when perform is called with a word of pass bits: they test for their
// own bits and then change graphics state, send a draw-sync token or record a time. PerformList
// puts such objects in order: load reads pairs of name and flags, addByName finds the object, and
// perform hands an entry the bits that it shares with the call. The effects land in shared GX
// state, so the order of the entries decides which state later ones draw with.
constexpr std::uint32_t kPassAlphaOn = 0x40000000;
constexpr std::uint32_t kPassAlphaOff = 0x20000000;
constexpr std::uint16_t kDepthReadyToken = 125;
constexpr std::uint16_t kAlphaReadyToken = 124;
enum : std::uint32_t { kColor0A0 = 4, kNone = 255 };

// Does nothing while no draw-sync manager exists, so the catch objects can run without one.
void requestToken() {
  if (TDrawSyncManager* manager = TDrawSyncManager::instance()) manager->requestToken();
}

}  // namespace

// With both bits in one call the off case wins, because it is tested last.
void TGXAlphaUpdate::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kPassAlphaOn) != 0) GXEnableAlphaWrite(true);
  if ((passFlags & kPassAlphaOff) != 0) {
    GXEnableAlphaWrite(false);
    GXSetDestAlphaConst(false, 0);
  }
}

void TReInitGX::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassSetup) != 0) resetGXDefaults();
}

// The view matrix hook is optional; while it is unset the pass has no effect.
void Z3DSysSetViewMtx::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassViewCalc) == 0) return;
  if (auto set = ZSGModels().setViewMatrix) set(context.view);
}

void KVRDrawInit::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassDraw) != 0) resetModelGXState();
}

// The token is set after the reset to defaults, so it follows the commands already issued for the
// frame.
void ZBufferCatch::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassDraw) == 0) return;
  requestToken();
  resetGXDefaults();
  port::set_draw_sync_token(kDepthReadyToken);
}

void AlphaCatch::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassDraw) == 0) return;
  requestToken();
  port::set_draw_sync_token(kAlphaReadyToken);
  // Token 0 takes the mark away again. TDrawSyncManager::tokenCallback ignores 0, so this second
  // token reaches no handler.
  requestToken();
  port::set_draw_sync_token(0);
}

// If one call carries both passes, the clear comes first and the bit ends up set.
void Z3DSysFlag::perform(std::uint32_t passFlags, TGfxContext&) {
  std::uint32_t& flags = standin::z3dSysFlags();
  if ((passFlags & kZSGPassSetup) != 0) flags &= ~2u;
  if ((passFlags & kZSGPassDraw) != 0) {
    flags |= 2u;
    GXSetChannelMaterial(kColor0A0, GXColor{255, 255, 255, 255});
    GXSetTevStageSources(0, kNone, kNone, kColor0A0);
  }
}

// A list that names itself, or lists that name each other, would perform for ever: a list that is
// already performing is passed over.
void PerformList::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mPerforming) return;
  mPerforming = true;
  // The next link is read after the target has run, so an entry that a target appends meanwhile is
  // still reached in this pass. An entry with flags 0x88 in a call with 0x0C runs with 0x08.
  for (Entry* e = mFirst; e != nullptr; e = e->next) TViewObj::runMasked(e->target, passFlags & e->passFlags, context);
  mPerforming = false;
}

// mLastLink starts at mFirst, so the first entry needs no special case. Adding a target twice
// makes it perform twice. Since mLastLink can point into the list object itself, a PerformList
// must not be copied or moved.
void PerformList::add(TViewObj* target, std::uint32_t passFlags) {
  auto* entry = new Entry{nullptr, target, passFlags};
  if (entry == nullptr) return;
  *mLastLink = entry;
  mLastLink = &entry->next;
  ++mCount;
}

// A name of something that is no view object adds nothing, as a name not found.
void PerformList::addByName(const char* name, std::uint32_t passFlags) {
  if (auto* found = dynamic_cast<TViewObj*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name))) {
    add(found, passFlags);
  }
}

void PerformList::load(ZSPInputStream& stream) {
  TViewObj::load(stream);
  while (stream.remaining() > 0 && !stream.hasError()) {
    char name[80];
    if (stream.readStringInto(name, sizeof name) == nullptr) break;
    // The flags are checked for a read error before use, so a pair cut off in the middle adds no
    // entry.
    std::uint32_t flags = ZSGReadU32(stream);
    if (stream.hasError()) break;
    if ((flags & kZSGPassControl) != 0) flags |= kZSGPassFreezeA | kZSGPassFreezeB;
    addByName(name, flags);
  }
}

void TSnapTimeMarker::perform(std::uint32_t passFlags, TGfxContext&) {
  TFrameMeter* meter = TFrameMeter::instance();
  if ((mFlags & 1) == 0 || meter == nullptr) return;
  // markTime leaves a marker whose time is filled in when its token comes back; the sample after
  // it holds the processor's tick at once. Swapping the two calls would swap their places in the
  // marker list.
  if ((passFlags & kZSGPassSetup) != 0) {
    meter->markTime(0);
    meter->addSample(TFrameMeter::kMarkerList, OSTickNow(), 0);
  }
  if ((passFlags & kZSGPassDraw) != 0) {
    meter->addSample(TFrameMeter::kCpuList, OSTickNow(), mColor);
    meter->markTime(mColor);
  }
}

void THPRender::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) == 0) return;
  resetModelGXState();
  GXUploadPosMatrix(context.view, 0);
  GXSelectPosMatrix(0);
  mResult = THPMovieDrawCurrentFrame(nullptr, static_cast<float>(mX), static_cast<float>(mY),
                                     static_cast<float>(mWidth), static_cast<float>(mHeight));
}

// Bits set in mPassMask hold passes off, so the cursor stays hidden after loading until setTarget
// gets an actor.
void TalkCursor::afterLoad() { mPassMask = static_cast<std::uint16_t>(mPassMask | kHidden); }

void TalkCursor::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassDraw) != 0) GXSetDepthTest(true, 7, true);
}

void TalkCursor::setTarget(TLiveActor* target) {
  mTarget = target;
  if (target == nullptr) {
    mPassMask = static_cast<std::uint16_t>(mPassMask | kHidden);
    return;
  }
  // The matrix gets no rotation and the position in its last column. The position is copied once,
  // so the cursor follows a moving actor only if this is called again.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) mBaseMatrix[row][column] = row == column ? 1.0f : 0.0f;
    mBaseMatrix[row][3] = target->mTalkCursorPos[row];
  }
  // Just the two hiding bits are cleared: a mask of 0x0205 becomes 0x0001.
  mPassMask = static_cast<std::uint16_t>(mPassMask & ~kHidden);
}
