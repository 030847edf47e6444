// Scene actors, the simple model actor, the archive-backed character and the 3D scene group.
#pragma once

#include <cstdint>

#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGPort.h"

class ZCOArchive;

class TSceneActor : public TPositionedObj, public TStageActor {
public:
  explicit TSceneActor(const char* name) : TPositionedObj(name) {}
  std::uint32_t objectKind() const override { return kKindActor; }
  // Position, rotation, scale, the character's name (found in the factory's root) and the light map.
  void load(ZSPInputStream& stream) override;
  // On drawing passes the light map loads the actor's lights.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  Vec* getPosition(Vec* out) const override { return &(*out = mPosition); }
  void setPosition(const Vec* value) override { mPosition = *value; }
  Vec* getScale(Vec* out) const override { return &(*out = mScale); }
  void setScale(const Vec* value) override { mScale = *value; }
  Vec* getRotation(Vec* out) const override { return &(*out = mRotation); }
  void setRotation(const Vec* value) override { mRotation = *value; }

  Vec mScale = {1.0f, 1.0f, 1.0f};
  Vec mRotation = {0.0f, 0.0f, 0.0f};
  TNameRef* mCharacter = nullptr;
  TLightMap* mLightMap = nullptr;
};

// The provider of an actor's files: an archive mounted by path.
class TCharacter : public TNameRef {
public:
  TCharacter() : TNameRef("<TCharacter>") {}
  ~TCharacter() override;
  void load(ZSPInputStream& stream) override;
  void setArchivePath(const char* path);
  virtual void* getResource(const char* path);

  ZCOArchive* mArchive = nullptr;
};

// A model with at most one joint animation from its character's files.
class KvZ3DAct : public TSceneActor {
public:
  KvZ3DAct() : TSceneActor("<KvZ3DAct>") {}
  void load(ZSPInputStream& stream) override;
  void loadModel();
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // T(position) Rz(z) Ry(y) Rx(-x), angles in degrees.
  static void makeBaseMatrix(const Vec& position, const Vec& rotation, Mtx out);

  Z3DModelData* mModelData = nullptr;
  Z3DModelInstance* mModel = nullptr;
  Z3DAnim* mAnim = nullptr;
  Z3DFramePlayer* mFramePlayer = nullptr;
  Z3DJointMatrixCalc* mMatrixCalc = nullptr;
};

// The group under which the 3D actors perform: owns the opaque (0) and translucent (1) packet
// buffers and draws them.
class KvZ3DScn : public TViewObjPtrListT {
public:
  explicit KvZ3DScn(const char* name = "<KvZ3DScn>", std::int32_t bufferCount = 2);
  void loadOwnData(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TLightMap* mLightMap = nullptr;
  std::int32_t mBufferCount = 0;
  Z3DPacketBuffer** mBuffers = nullptr;
};

// The stage interface of an actor or a camera; null for every other object (lights and ambient
// colours included). What the director's findStageObject returns for a found object.
TStageObject* ZSGStageInterfaceOf(TNameRef* object);
