// Cameras, lights, ambient colours, light maps and viewports.
#include "Zscene/ZSGCamera.h"

#include <cmath>
#include <new>

#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGPort.h"
#include "nimbus/gx/gx.h"

namespace {

constexpr float kCameraRadiansPerDegree = 0.017453292f;
enum : std::uint32_t { kPerspective = 0, kOrthographic = 1 };

// The stored name (cut to 79 bytes) and the object of that name in the factory's root.
TNameRef* findByStoredName(ZSPInputStream& stream) {
  char name[80];
  if (stream.readString(name, sizeof name) == nullptr) return nullptr;
  return TNameRefFactory::searchRoot(TNameRef::hashName(name), name);
}

}  // namespace

bool ZSGCountFits(ZSPInputStream& stream, std::int64_t count, std::uint32_t elementSize, const char* what) {
  const std::int64_t left = stream.remaining();
  // The product is formed in 64 bits, so a large 32-bit count cannot wrap round and appear to fit.
  // 100 elements of 4 bytes need 400 bytes, and 399 left is refused. Negative counts fail too.
  if (count >= 0 && count * elementSize <= left) return true;
  ZCOReportf("%s: %lld elements of at least %u bytes each do not fit in the 0x%llX bytes left of the scene block\n",
             what, static_cast<long long>(count), elementSize, static_cast<long long>(left));
  // Marks the stream itself, so that a caller further up can notice the failure even if this
  // result is dropped.
  stream.mStatus |= 1;
  return false;
}

void TPositionedObj::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mPosition.x = ZSGReadF32(stream);
  mPosition.y = ZSGReadF32(stream);
  mPosition.z = ZSGReadF32(stream);
}

void TSceneCamera::setProjection(std::uint32_t passFlags, TGfxContext& context, const float projection[4][4],
                                 std::uint32_t type) {
  // The context gets the projection and depth range on every call, while GX is touched only on a
  // projection pass. A view calculation pass can thus prepare the context alone.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) context.projection[r][c] = projection[r][c];
  context.nearZ = mNearZ;
  context.farZ = mFarZ;
  if ((passFlags & kZSGPassProjection) != 0) GXSetProjectionMatrix(context.projection, type);
}

void TPolarCamera::load(ZSPInputStream& stream) {
  TPositionedObj::load(stream);
  // The stream holds the Y angle before the X angle.
  mAngleY = ZSGReadF32(stream);
  mAngleX = ZSGReadF32(stream);
}

// Applies the turn about x, then the one about z, then moves back by the distance, and turns about
// y last. With zero angles and a distance of 100 the result is a plain shift of -100 in z; an
// angleY of 90 turns that shift into +100 in x. The camera's mPosition plays no part.
void TPolarCamera::makeViewMatrix(float angleX, float angleY, float angleZ, float distance, Mtx out) {
  const float a = -angleZ * kCameraRadiansPerDegree;
  const float b = -angleY * kCameraRadiansPerDegree;
  const float c = angleX * kCameraRadiansPerDegree;
  const float d = -distance;
  const float sa = std::sin(a), ca = std::cos(a);
  const float sb = std::sin(b), cb = std::cos(b);
  const float sc = std::sin(c), cc = std::cos(c);
  out[0][0] = ca * cb;
  out[0][1] = -sb * sc - sa * cb * cc;
  out[0][2] = sb * cc - sa * cb * sc;
  out[0][3] = d * sb;
  out[1][0] = sa;
  out[1][1] = ca * cc;
  out[1][2] = ca * sc;
  out[1][3] = 0.0f;
  out[2][0] = -sb * ca;
  out[2][1] = sa * sb * cc - cb * sc;
  out[2][2] = cb * cc + sa * sb * sc;
  out[2][3] = d * cb;
}

void TPolarCamera::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & (kZSGPassViewCalc | kZSGPassProjection)) == 0) return;
  // The member itself is passed, so a change to the aspect persists into later passes.
  ZSGPort().widenCameraAspect(&mAspect);
  Mtx44 projection;
  MTXMakePerspectiveProjection(projection, mFovy, mAspect, mNearZ, mFarZ);
  // Lights and viewless objects alike read context.view afterwards, so the camera must perform
  // before anything that transforms by it.
  makeViewMatrix(mAngleX, mAngleY, mAngleZ, mDistance, context.view);
  setProjection(passFlags, context, projection, kPerspective);
}

void TLookAtCamera::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & (kZSGPassViewCalc | kZSGPassProjection)) == 0) return;
  ZSGPort().widenCameraAspect(&mAspect);
  Mtx44 projection;
  MTXMakePerspectiveProjection(projection, mFovy, mAspect, mNearZ, mFarZ);
  MTXMakeViewMatrix(context.view, &mPosition, &mUp, &mTarget);
  setProjection(passFlags, context, projection, kPerspective);
}

void TOrthoProj::load(ZSPInputStream& stream) {
  TPositionedObj::load(stream);
  mLeft = ZSGReadF32(stream);
  mTop = ZSGReadF32(stream);
  mRight = ZSGReadF32(stream);
  mBottom = ZSGReadF32(stream);
}

// The view is a plain translation by mPosition, with no rotation.
void TOrthoProj::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & (kZSGPassViewCalc | kZSGPassProjection)) == 0) return;
  float left = mLeft;
  float right = mRight;
  // The 2D screens' 600-unit span is the one the PC layer widens for widescreen output.
  if (right - left == 600.0f) ZSGPort().widenOrthoSpan(&left, &right);
  Mtx44 projection;
  MTXMakeOrthoProjection(projection, mTop, mBottom, left, right, mNearZ, mFarZ);
  MTXMakeTranslation(context.view, mPosition.x, mPosition.y, mPosition.z);
  setProjection(passFlags, context, projection, kOrthographic);
}

TLight::TLight(const char* name) : TPositionedObj(name), mLightObj{} {
  // These coefficients make both the angle and the distance terms constant, so the light does not
  // fade until other values are set.
  GXSetupLightAttn(&mLightObj, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  GXSetupLightColor(&mLightObj, GXColor{255, 255, 255, 255});
  GXSetupLightPos(&mLightObj, 0.0f, 0.0f, 0.0f);
}

void TLight::load(ZSPInputStream& stream) {
  TPositionedObj::load(stream);
  std::uint8_t color[4] = {};
  // A short read leaves the current colour, which is white after construction.
  if (stream.read(color, 4) == 4) GXSetupLightColor(&mLightObj, GXColor{color[0], color[1], color[2], color[3]});
}

void TLight::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassLight) == 0) return;
  Vec eye;
  // GX lights are placed in view space, so context.view must already belong to this frame's
  // camera. lightSlot is set by TLightMap::perform just before it calls the light.
  MTXTransformPoint(context.view, &mPosition, &eye);
  GXSetupLightPos(&mLightObj, eye.x, eye.y, eye.z);
  GXUploadLightObj(&mLightObj, static_cast<std::uint32_t>(context.lightSlot + 1));
}

GXColor* TLight::getColor(GXColor* out) const {
  GXQueryLightColor(&mLightObj, out);
  return out;
}

void TLight::setColor(const GXColor* value) { GXSetupLightColor(&mLightObj, *value); }

void TLightAry::resize(std::int32_t count) {
  // The count is stored before the allocation and even when it is below 1, which is why search and
  // perform test mLights as well as mCount.
  mCount = count;
  if (count < 1) return;
  mLights = new (std::nothrow) TIdxLight[static_cast<std::size_t>(count)];
  if (mLights == nullptr) return;
  for (std::int32_t i = 0; i < count; ++i) mLights[i].mIndex = static_cast<std::uint32_t>(i);
}

void TLightAry::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const auto count = static_cast<std::int32_t>(ZSGReadU32(stream));
  // Every element is a block of at least its 4-byte size field.
  if (count > 0 && !ZSGCountFits(stream, count, 4, "TLightAry")) return;
  // Comes after the size check, so a corrupt count cannot ask for a huge array.
  resize(count);
  if (mLights == nullptr) mCount = 0;
  // Stops at the first stream error; the lights not reached keep their constructor values and
  // their indices.
  for (std::int32_t i = 0; i < mCount && !stream.hasError(); ++i) {
    ZSPMemoryInputStream sub;
    // The element type is fixed by the array, so the type name in the header is not needed and is
    // released at once. The element then loads from its own block's stream.
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(stream, sub));
    if (stream.hasError()) break;
    mLights[i].load(sub);
  }
}

TNameRef* TLightAry::search(std::uint32_t key, const char* name) {
  // The array's own name takes precedence over its elements, and among equal names the lowest
  // index wins.
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (std::int32_t i = 0; i < mCount && mLights != nullptr; ++i)
    if (TNameRef* found = mLights[i].search(key, name)) return found;
  return nullptr;
}

void TLightAry::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassLight) == 0 || mLights == nullptr || mCount <= 0) return;
  for (std::int32_t i = 0; i < mCount; ++i) {
    Vec eye;
    MTXTransformPoint(context.view, &mLights[i].mPosition, &eye);
    // Only the light objects receive view-space positions; mPosition stays as loaded, so the
    // transform can be repeated every frame without drift.
    GXSetupLightPos(&mLights[i].mLightObj, eye.x, eye.y, eye.z);
  }
  // Materials read the array in host order; the last element ends at its own light object.
  constexpr std::uint32_t stride = sizeof(TIdxLight);
  static_assert(stride <= 255, "GX array strides are one byte");
  // The array starts at the first element's light object, not at the element itself, so a full
  // count times stride would reach past the end. With a stride of 120 and a light object of 64
  // bytes, three lights give 304.
  const std::uint32_t size = static_cast<std::uint32_t>(mCount - 1) * stride + sizeof(GXLightObject);
  GXSetArray(GX_LIGHT_ARRAY, &mLights[0].mLightObj, size, stride, 1);
}

void TAmbColor::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  std::uint8_t color[4] = {};
  if (stream.read(color, 4) == 4) mColor = {color[0], color[1], color[2], color[3]};
}

// Acts only on light passes, so a colour reached through a light map is applied when the map
// performs.
void TAmbColor::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassLight) != 0) GXSetChannelAmbient(4, mColor);
}

void TAmbAry::resize(std::int32_t count) {
  mCount = count;
  if (count < 1) return;
  mColors = new (std::nothrow) TAmbColor[static_cast<std::size_t>(count)];
}

// Follows the same steps as TLightAry::load: check the count, allocate, then load each element
// from its own block and stop at an error.
void TAmbAry::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const auto count = static_cast<std::int32_t>(ZSGReadU32(stream));
  if (count > 0 && !ZSGCountFits(stream, count, 4, "TAmbAry")) return;
  resize(count);
  if (mColors == nullptr) mCount = 0;
  for (std::int32_t i = 0; i < mCount && !stream.hasError(); ++i) {
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(stream, sub));
    if (stream.hasError()) break;
    mColors[i].load(sub);
  }
}

TNameRef* TAmbAry::search(std::uint32_t key, const char* name) {
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (std::int32_t i = 0; i < mCount && mColors != nullptr; ++i)
    if (TNameRef* found = mColors[i].search(key, name)) return found;
  return nullptr;
}

void TLightMap::load(ZSPInputStream& stream) {
  const auto count = static_cast<std::int32_t>(ZSGReadU32(stream));
  // Cleared before the check, so a refused or failed load leaves an empty map that perform can
  // walk.
  mCount = 0;
  mEntries = nullptr;
  // Each entry holds at least a slot and a name length.
  if (count <= 0 || !ZSGCountFits(stream, count, 6, "TLightMap")) return;
  mEntries = new (std::nothrow) Entry[static_cast<std::size_t>(count)];
  if (mEntries == nullptr) return;
  mCount = count;
  for (std::int32_t i = 0; i < count; ++i) {
    mEntries[i].slot = ZSGReadS32(stream);
    // A name that is not found, or belongs to an object that is not a TViewObj, leaves a null
    // entry. It keeps its place and perform skips it. Named objects must be loaded before the map.
    mEntries[i].object = dynamic_cast<TViewObj*>(findByStoredName(stream));
  }
}

void TLightMap::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassLight) == 0) return;
  for (std::int32_t i = 0; i < mCount; ++i) {
    if (mEntries[i].object == nullptr) continue;
    // Must be set before the call, since TLight::perform takes its slot from the context and not
    // from its own data.
    context.lightSlot = mEntries[i].slot;
    mEntries[i].object->perform(passFlags, context);
  }
}

void TViewport::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mRect.x1 = ZSGReadS32(stream);
  mRect.y1 = ZSGReadS32(stream);
  mRect.x2 = ZSGReadS32(stream);
  mRect.y2 = ZSGReadS32(stream);
}

void TViewport::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & (kZSGPassSetup | kZSGPassDraw)) == 0) return;
  context.setViewport(mRect, 0.0f, 1.0f);
  // With this flag the scissor set earlier stays in force, both in the context and in GX.
  if ((mViewportFlags & kNoScissor) != 0) return;
  // A copy is cut down, so copyRect stays whole for the next viewport. A copy area from 0 to 640
  // and a viewport from 600 to 700 leave 600 to 640.
  ZTLRect scissor = context.copyRect;
  scissor.intersect(mRect);
  context.scissorRect = scissor;
  // An empty overlap scissors everything away rather than wrapping to a huge size.
  const std::int64_t width = scissor.x2 > scissor.x1 ? std::int64_t{scissor.x2} - scissor.x1 : 0;
  // Subtracting in 64 bits avoids overflow for edges far apart. Edges at 100 and 40 give 0, where
  // a cast of -60 would give 4294967236.
  const std::int64_t height = scissor.y2 > scissor.y1 ? std::int64_t{scissor.y2} - scissor.y1 : 0;
  GXSetScissorRect(static_cast<std::uint32_t>(scissor.x1), static_cast<std::uint32_t>(scissor.y1),
                   static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}
