// Cameras, lights, ambient colours, light maps and viewports.
#pragma once

#include <cstdint>

#include "Zscene/ZSGStageObject.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"

class TPositionedObj : public TViewObj {
public:
  explicit TPositionedObj(const char* name) : TViewObj(name) {}
  // Key, name, then three floats.
  void load(ZSPInputStream& stream) override;

  Vec mPosition = {0.0f, 0.0f, 0.0f};
};

class TSceneCamera : public TPositionedObj, public TStageCamera {
public:
  explicit TSceneCamera(const char* name) : TPositionedObj(name) {}
  std::uint32_t objectKind() const override { return kKindCamera; }
  std::uint16_t getFlags() const override { return mCameraFlags; }
  void setFlags(std::uint16_t flags) override { mCameraFlags = flags; }
  float getNear() const override { return mNearZ; }
  void setNear(float value) override { mNearZ = value; }
  float getFar() const override { return mFarZ; }
  void setFar(float value) override { mFarZ = value; }

  std::uint16_t mCameraFlags = 0;
  float mNearZ = 50.0f;
  float mFarZ = 10000.0f;

protected:
  // The projection into the context, and into the graphics state on the projection pass.
  void setProjection(std::uint32_t passFlags, TGfxContext& context, const float projection[4][4], std::uint32_t type);
};

// Placed by angles and a distance around the origin.
class TPolarCamera : public TSceneCamera {
public:
  TPolarCamera() : TSceneCamera("<TPolarCamera>") {}
  // Position, then angle Y and angle X.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  float getFovy() const override { return mFovy; }
  void setFovy(float value) override { mFovy = value; }
  float getAspect() const override { return mAspect; }
  void setAspect(float value) override { mAspect = value; }

  // Ry(-angleY) T(0, 0, -distance) Rz(-angleZ) Rx(-angleX).
  static void makeViewMatrix(float angleX, float angleY, float angleZ, float distance, Mtx out);

  float mFovy = 45.0f;
  float mAspect = 4.0f / 3.0f;
  float mAngleX = 0.0f;
  float mAngleY = 0.0f;
  float mAngleZ = 0.0f;
  float mDistance = 1200.0f;
};

class TLookAtCamera : public TSceneCamera {
public:
  TLookAtCamera() : TSceneCamera("<TLookAtCamera>") {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  float getFovy() const override { return mFovy; }
  void setFovy(float value) override { mFovy = value; }
  float getAspect() const override { return mAspect; }
  void setAspect(float value) override { mAspect = value; }
  Vec* getPosition(Vec* out) const override { return &(*out = mPosition); }
  void setPosition(const Vec* value) override { mPosition = *value; }
  Vec* getUp(Vec* out) const override { return &(*out = mUp); }
  void setUp(const Vec* value) override { mUp = *value; }
  Vec* getTarget(Vec* out) const override { return &(*out = mTarget); }
  void setTarget(const Vec* value) override { mTarget = *value; }

  Vec mUp = {0.0f, 1.0f, 0.0f};
  Vec mTarget = {0.0f, 0.0f, 0.0f};
  float mFovy = 45.0f;
  float mAspect = 4.0f / 3.0f;
};

class TOrthoProj : public TSceneCamera {
public:
  TOrthoProj() : TSceneCamera("<TOrthoProj>") {
    mNearZ = -1.0f;
    mFarZ = 1.0f;
  }
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  ZSGOrthoRect* getOrthoRect(ZSGOrthoRect* out) const override { return &(*out = {mLeft, mTop, mRight, mBottom}); }
  void setOrthoRect(const ZSGOrthoRect* value) override {
    mLeft = value->left;
    mTop = value->top;
    mRight = value->right;
    mBottom = value->bottom;
  }

  float mLeft = 0.0f, mTop = 0.0f, mRight = 0.0f, mBottom = 0.0f;
};

class TLight : public TPositionedObj, public TStageLight {
public:
  explicit TLight(const char* name = "<Light>");
  // Position, then the colour bytes R, G, B, A.
  void load(ZSPInputStream& stream) override;
  // On the light pass: the position through the view matrix, into the slot the light map chose.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  std::uint32_t getLightType() const override { return mLightType; }
  // Only type 1 is accepted.
  void setLightType(std::uint32_t type) override {
    if (type == 1) mLightType = type;
  }
  Vec* getPosition(Vec* out) const override { return &(*out = mPosition); }
  // Ignored while the type is 2.
  void setPosition(const Vec* value) override {
    if (mLightType != 2) mPosition = *value;
  }
  GXColor* getColor(GXColor* out) const override;
  void setColor(const GXColor* value) override;

  GXLightObject mLightObj;
  std::uint32_t mLightType = 1;
};

class TIdxLight : public TLight {
public:
  TIdxLight() : TLight("<IdxLight>") {}

  std::uint32_t mIndex = 0;
};

// Index lights in an array that materials load by index (GX light array).
class TLightAry : public TViewObj {
public:
  TLightAry() : TViewObj("<LightAry>") {}
  void resize(std::int32_t count);
  void load(ZSPInputStream& stream) override;
  TNameRef* search(std::uint32_t key, const char* name) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TIdxLight* mLights = nullptr;  // on the stage heap; never freed here
  std::int32_t mCount = 0;
};

class TAmbColor : public TViewObj, public TStageAmbient {
public:
  TAmbColor() : TViewObj("<AmbColor>") {}
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  GXColor* getColor(GXColor* out) const override { return &(*out = mColor); }
  void setColor(const GXColor* value) override { mColor = *value; }

  GXColor mColor = {76, 76, 76, 255};
};

class TAmbAry : public TViewObj {
public:
  TAmbAry() : TViewObj("<AmbAry>") {}
  void resize(std::int32_t count);
  void load(ZSPInputStream& stream) override;
  TNameRef* search(std::uint32_t key, const char* name) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}

  TAmbColor* mColors = nullptr;
  std::int32_t mCount = 0;
};

// Binds light objects, found by name after the tree has loaded, to light slots.
class TLightMap : public TViewObj {
public:
  struct Entry {
    std::int32_t slot;
    TViewObj* object;  // null when the name was not found
  };
  TLightMap() : TViewObj("<LightMap>") {}
  // Count, then slot and name of each entry.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::int32_t mCount = 0;
  Entry* mEntries = nullptr;
};

class TViewport : public TViewObj {
public:
  enum : std::uint16_t { kNoScissor = 0x0001 };
  explicit TViewport(const ZTLRect& rect = {0, 0, 640, 528}, const char* name = "<Viewport>")
      : TViewObj(name), mRect(rect) {}
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  ZTLRect mRect;
  std::uint16_t mViewportFlags = 0;
};

// Whether `count` elements of at least `elementSize` bytes each can still be in `stream`; when
// not, the report print names the object, the count and the bytes left.
bool ZSGCountFits(ZSPInputStream& stream, std::int64_t count, std::uint32_t elementSize, const char* what);
