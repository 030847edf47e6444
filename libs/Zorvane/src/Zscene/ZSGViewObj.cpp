// Masked passes, the group of view objects and the couplers.
#include "Zscene/ZSGViewObj.h"

#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGPort.h"
#include "nimbus/gx/gx.h"

// Sends pass flags down the tree of view objects. Groups and couplers reach their parts through
// runMasked, which strips bits and calls perform only if some remain; a group gives its children
// the same flags, while a coupler orders its two parts around a drawing pass. Loading, after-load
// and search walk the same child list as plain named objects. The context passed along keeps state
// such as the viewport set here.
void TGfxContext::setViewport(const ZTLRect& rect, float nearValue, float farValue) {
  viewportRect = rect;
  const auto x = static_cast<float>(rect.x1);
  const auto y = static_cast<float>(rect.y1);
  // Scene files may hold any rectangle: the size is taken without 32-bit overflow.
  const auto w = static_cast<float>(std::int64_t{rect.x2} - rect.x1);
  const auto h = static_cast<float>(std::int64_t{rect.y2} - rect.y1);
  if (renderMode.fieldRendering != 0)
    GXSetViewportJitter(x, y, w, h, nearValue, farValue, ZSGPort().nextField());
  else
    GXSetViewportRect(x, y, w, h, nearValue, farValue);
}

void TViewObj::runMasked(TViewObj* object, std::uint32_t passFlags, TGfxContext& context) {
  // Control is dropped only when pass and object both carry the freeze bit: flags 0x1003 with mask
  // 0x1000 become 0x1002, and the mask then leaves 0x002, so calculation still runs.
  if ((passFlags & kZSGPassFreezeA) != 0 && (object->mPassMask & kZSGPassFreezeA) != 0) passFlags &= ~kZSGPassControl;
  if ((passFlags & kZSGPassFreezeB) != 0 && (object->mPassMask & kZSGPassFreezeB) != 0) passFlags &= ~kZSGPassControl;
  const std::uint32_t remaining = passFlags & ~std::uint32_t{object->mPassMask};
  if (remaining != 0) object->perform(remaining, context);
}

void TViewObjPtrListT::load(ZSPInputStream& stream) {
  // An override has to consume exactly its own data, because the child count is read from where it
  // stops.
  loadOwnData(stream);
  ZSGLoadChildren(stream, mChildren);
}

void TViewObjPtrListT::afterLoad() {
  afterLoadOwnData();
  // Nodes hold TNameRef pointers, as append stores them, so a value has to be cast to that type
  // first.
  for (auto* n = mChildren.begin(); n != mChildren.end(); n = n->mNext) static_cast<TNameRef*>(n->mValue)->afterLoad();
}

TNameRef* TViewObjPtrListT::search(std::uint32_t key, const char* name) {
  // The group itself wins over its children, then the first match in stream order, depth first.
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (auto* n = mChildren.begin(); n != mChildren.end(); n = n->mNext)
    if (TNameRef* found = static_cast<TNameRef*>(n->mValue)->search(key, name)) return found;
  return nullptr;
}

void TViewObjPtrListT::perform(std::uint32_t passFlags, TGfxContext& context) { performChildren(passFlags, context); }

void TViewObjPtrListT::performChildren(std::uint32_t passFlags, TGfxContext& context) {
  // A scene file may place plain named objects (characters, groups of them) in a group of view
  // objects: they are found by search but take no part in passes.
  for (auto* n = mChildren.begin(); n != mChildren.end(); n = n->mNext)
    if (auto* child = dynamic_cast<TViewObj*>(static_cast<TNameRef*>(n->mValue))) runMasked(child, passFlags, context);
}

void TViewCoupler::coupled(std::uint32_t passFlags, TGfxContext& context, std::uint32_t firstBits) {
  if ((passFlags & kZSGPassDraw) == 0) return;
  // The first part gets firstBits in place of the incoming flags, and has to run before the
  // content that depends on it.
  if (mFirst != nullptr) runMasked(mFirst, firstBits, context);
  if (mSecond != nullptr) runMasked(mSecond, passFlags, context);
  // For the display coupler, whose flags are 1, this is the copy control's drawing step after the
  // screen content.
  if (mFirst != nullptr && (mCouplerFlags & 1) != 0) runMasked(mFirst, kZSGPassDraw, context);
}

TDisplayCoupler::TDisplayCoupler(const char* name, std::uint16_t copyFlags)
    : TViewCoupler(new TEfbCtrlDisp("<EfbCtrlDisp>", copyFlags), new TViewObjPtrListT("<TViewObjPtrListT>"), 1,
                   name) {}

// The cast is unchecked and holds only while mFirst is the object the constructor made.
TEfbCtrlDisp* TDisplayCoupler::copyControl() const { return static_cast<TEfbCtrlDisp*>(mFirst); }

// Camera and content start null; the connecter skips null parts, so a pass before setCamera or
// setContent just does less.
TViewportCoupler::TViewportCoupler(const ZTLRect& rect, const char* name)
    : TViewCoupler(new TViewport(rect, "<Viewport>"), new TCamConnecter(nullptr, nullptr, 0, "<CamConnecter>"), 0,
                   name) {}

TViewport* TViewportCoupler::viewport() const { return static_cast<TViewport*>(mFirst); }
