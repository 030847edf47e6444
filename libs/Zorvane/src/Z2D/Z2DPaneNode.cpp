// The pane base: layout reading of the common fields, the tree, world state and drawing order.
#include "Z2D/Z2DPaneNode.h"

#include <bit>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Whether the 3 x 3 part is the identity to the bit (+0, not -0, off the diagonal).
bool axesUnchanged(const float m[3][4]) {
  // Entry by entry: the matrix was mostly just written that way.
  const auto bits = [&](int i, int j) { return std::bit_cast<std::uint32_t>(m[i][j]); };
  constexpr std::uint32_t kOne = 0x3F800000u;
  return bits(0, 0) == kOne && bits(1, 1) == kOne && bits(2, 2) == kOne &&
         (bits(0, 1) | bits(0, 2) | bits(1, 0) | bits(1, 2) | bits(2, 0) | bits(2, 1)) == 0;
}

}  // namespace

void Z2DConcatMatrix(const float a[3][4], const float b[3][4], float out[3][4]) {
  if (!axesUnchanged(a) || !axesUnchanged(b)) {
    MTXMultiplyMatrix(a, b, out);
    return;
  }
  // Row i of the product's last column is ((a[i][0] b03 + a[i][1] b13) + a[i][2] b23) + a[i][3]
  // with a's row i of the identity: the zero products keep their signs, as in the full product.
  const float bx = b[0][3], by = b[1][3], bz = b[2][3];
  const float x = ((bx + 0.0f * by) + 0.0f * bz) + a[0][3];
  const float y = ((0.0f * bx + by) + 0.0f * bz) + a[1][3];
  const float z = ((0.0f * bx + 0.0f * by) + bz) + a[2][3];
  MTXMakeTranslation(out, x, y, z);
}

Z2DPaneNode::Z2DPaneNode() : mTypeTag(Z2DFourCC("PAN1")), mChildren(this), mParentLink(this) {
  MTXMakeIdentity(mLocalMatrix);
  MTXMakeIdentity(mWorldMatrix);
}

Z2DPaneNode::Z2DPaneNode(Z2DPaneNode* parent, std::uint16_t kind, bool visible, std::uint32_t id,
                         const ZTLRect& rect)
    : Z2DPaneNode() {
  mKind = kind;
  mVisible = visible ? 1 : 0;
  mId = id;
  mRect = rect;
  if (parent != nullptr) parent->mChildren.append(&mParentLink);
}

Z2DPaneNode::Z2DPaneNode(std::uint16_t kind, std::uint32_t id, const ZTLRect& rect)
    : Z2DPaneNode(nullptr, kind, true, id, rect) {}

Z2DPaneNode::Z2DPaneNode(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat) : Z2DPaneNode() {
  if (blockFormat) readBlockPane(stream);
  else readRecordPane(stream);
  if (parent != nullptr) parent->mChildren.append(&mParentLink);
}

void Z2DPaneNode::readBlockPane(ZSPRandomInputStream& stream) {
  mTypeTag = Z2DReadU32(stream);
  Z2DReadU32(stream);  // the block size, which the parser keeps
  const std::uint8_t count = Z2DReadU8(stream);
  mVisible = Z2DReadU8(stream);
  stream.skip(2);
  mId = Z2DReadU32(stream);
  const std::int16_t x = Z2DReadS16(stream), y = Z2DReadS16(stream);
  const std::int16_t w = Z2DReadS16(stream), h = Z2DReadS16(stream);
  mRect = {x, y, x + w, y + h};
  // Counts 6 to 9 leave out the trailing fields; any other count reads all four.
  const bool full = count < 6 || count > 9;
  if (full || count >= 7) mAngle = static_cast<float>(Z2DReadU16(stream));
  std::uint32_t anchor = 0;
  if (full || count >= 8) anchor = Z2DReadU8(stream);
  setAnchor(anchor);
  if (full || count >= 9) mAlpha = Z2DReadU8(stream);
  if (full) mInheritAlpha = Z2DReadU8(stream) != 0 ? 1 : 0;
  stream.alignTo(4);
}

void Z2DPaneNode::readRecordPane(ZSPRandomInputStream& stream) {
  mKind = Z2DReadU16(stream);
  mVisible = Z2DReadU8(stream);
  stream.skip(1);
  mId = Z2DReadU32(stream);
  const std::int16_t x = Z2DReadS16(stream), y = Z2DReadS16(stream);
  const std::int16_t w = Z2DReadS16(stream), h = Z2DReadS16(stream);
  mRect = {x, y, x + w, y + h};
}

Z2DPaneNode::~Z2DPaneNode() {
  while (ZSPPtrLink* link = mChildren.first()) {
    Z2DPaneNode* child = link->objectAs<Z2DPaneNode>();
    delete child;  // its own destructor takes it out of this list
  }
  mParentLink.unlink();
}

void Z2DPaneNode::move(std::int32_t x, std::int32_t y) { mRect.moveTo(x, y); }

void Z2DPaneNode::add(std::int32_t dx, std::int32_t dy) { mRect.translate(dx, dy); }

void Z2DPaneNode::resize(std::int32_t width, std::int32_t height) { mRect.setSize(width, height); }

bool Z2DPaneNode::setConnectParent(bool) {
  mConnected = 0;
  return false;
}

void Z2DPaneNode::drawSelf(std::int32_t, std::int32_t, const float[3][4]) {}

void Z2DPaneNode::drawSelf(std::int32_t, std::int32_t) {}

Z2DPaneNode* Z2DPaneNode::search(std::uint32_t id) {
  if (mId == id) return this;
  for (Z2DPaneNode* child = firstChild(); child != nullptr; child = child->nextSibling()) {
    if (Z2DPaneNode* found = child->search(id)) return found;
  }
  return nullptr;
}

void Z2DPaneNode::makeMatrix(std::int32_t x, std::int32_t y) {
  if (mAngle == 0.0f) {
    MTXMakeTranslation(mLocalMatrix, static_cast<float>(x), static_cast<float>(y), 0.0f);
    return;
  }
  Mtx toPivot, rotation, back;
  MTXMakeTranslation(toPivot, static_cast<float>(-mPivotX), static_cast<float>(-mPivotY), 0.0f);
  const float angle = mRotationAxis == 'z' ? -mAngle : mAngle;
  MTXMakeRotation(rotation, static_cast<char>(mRotationAxis), angle * kDegreesToRadians);
  MTXMakeTranslation(back, static_cast<float>(x + mPivotX), static_cast<float>(y + mPivotY), 0.0f);
  MTXMultiplyMatrix(rotation, toPivot, mLocalMatrix);
  MTXMultiplyMatrix(back, mLocalMatrix, mLocalMatrix);
}

void Z2DPaneNode::setAnchor(std::uint32_t anchor) {
  mAnchor = anchor;
  const std::int32_t column = static_cast<std::int32_t>(anchor % 3);
  mPivotX = column == 0 ? 0 : column == 1 ? width() / 2 : width();
  mPivotY = anchor < 3 ? 0 : anchor <= 5 ? height() / 2 : height();
}

void Z2DPaneNode::setCullModeAll(std::uint32_t mode) {
  mCullMode = mode;
  for (Z2DPaneNode* child = firstChild(); child != nullptr; child = child->nextSibling()) child->setCullModeAll(mode);
}

void Z2DPaneNode::clipTo(const ZTLRect& rect) {
  ZTLRect r = rect;
  r.translate(mWorldRect.x1, mWorldRect.y1);
  mClipRect.intersect(r);
}

Z2DPaneNode* Z2DPaneNode::parent() const {
  // Only panes append their links, and only to child lists.
  ZSPPtrList* list = mParentLink.list();
  return list != nullptr ? static_cast<Z2DChildList*>(list)->mOwner : nullptr;
}

Z2DPaneNode* Z2DPaneNode::firstChild() const {
  ZSPPtrLink* link = mChildren.first();
  return link != nullptr ? link->objectAs<Z2DPaneNode>() : nullptr;
}

Z2DPaneNode* Z2DPaneNode::nextSibling() const {
  ZSPPtrLink* link = mParentLink.next();
  return link != nullptr ? link->objectAs<Z2DPaneNode>() : nullptr;
}

void Z2DPaneNode::drawTree(std::int32_t x, std::int32_t y, const Z2DDrawContext& context, bool clip) {
  if (mVisible != 1 || mRect.isEmpty()) return;
  const auto* ortho = clip && context.mKind == Z2DDrawContext::kKindOrtho
                          ? dynamic_cast<const Z2DOrthoContext*>(&context)
                          : nullptr;
  clip = ortho != nullptr;
  mWorldRect = mClipRect = mRect;
  makeMatrix(mRect.x1 + x, mRect.y1 + y);
  const Z2DPaneNode* up = parent();
  if (up == nullptr) {
    mWorldRect.translate(x, y);
    mClipRect.translate(x, y);
    MTXCopyMatrix(mLocalMatrix, mWorldMatrix);
    mWorldAlpha = mAlpha;
  } else {
    mWorldRect.translate(up->mWorldRect.x1, up->mWorldRect.y1);
    mClipRect.translate(up->mWorldRect.x1, up->mWorldRect.y1);
    Z2DConcatMatrix(up->mWorldMatrix, mLocalMatrix, mWorldMatrix);
    mClipRect.intersect(up->mClipRect);
    mWorldAlpha = mInheritAlpha == 1 ? static_cast<std::uint8_t>(mAlpha * up->mWorldAlpha / 255) : mAlpha;
  }
  // The pane's own context is a plain copy of the caller's with this pane's bounds; of it only the
  // position matrix reaches drawSelf, so without clipping the caller's matrix serves.
  if (clip) {
    ortho->toPixels(&mScissorRect, mClipRect);
    if (mClipRect.isEmpty()) return;
    Z2DDrawContext local(context);
    local.setBounds(mWorldRect);
    local.setScissor(mScissorRect);
    local.applyScissor();
  }
  GXSetFaceCulling(mCullMode);
  drawSelf(x, y, context.mPosMatrix);
  for (Z2DPaneNode* child = firstChild(); child != nullptr; child = child->nextSibling()) {
    child->drawTree(0, 0, context, clip);
  }
}
