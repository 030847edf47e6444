// The stage-object interface: a second base through which outside clients read and write the
// properties of actors, cameras, lights, ambient colours and the director by operation.
#pragma once

#include <cfloat>
#include <cstdint>

#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

// Lets a client handle different scene objects through one virtual interface: kind() tells which
// derived interface an object has, and that interface's getters and setters reach its properties.
// The defaults ignore what is set and answer with fixed values, so an implementation overrides
// just the properties it has. Vector and rectangle getters return the caller's own pointer, and
// their defaults write nothing through it.
class TStageObject {
public:
  // Not interchangeable with TNameRef's kinds: an actor is 1 there and 2 here, a camera 2 there
  // and 3 here.
  enum : std::uint32_t { kSystem = 1, kActor = 2, kCamera = 3, kAmbient = 4, kLight = 5 };

  // Virtual, so deleting through this second base still destroys the whole object.
  virtual ~TStageObject() {}
  virtual std::uint32_t kind() const = 0;
  // The reserved functions hold places in the virtual table; removing or moving one shifts those
  // declared after it.
  virtual std::uint32_t reserved3() const { return 0; }
  virtual std::uint16_t getFlags() const { return 0; }
  virtual void setFlags(std::uint16_t flags) {}
  virtual std::uint32_t reserved6() const { return 0; }
  virtual void reserved7() {}
  virtual void reserved8() {}
  virtual void reserved9() {}
  virtual void reserved10() {}
};

class TStageActor : public TStageObject {
public:
  std::uint32_t kind() const override { return kActor; }
  // Without an override *out stays as the caller had it, so a caller that can't count on one has
  // to fill it first.
  virtual Vec* getPosition(Vec* out) const { return out; }
  virtual void setPosition(const Vec* value) {}
  virtual Vec* getScale(Vec* out) const { return out; }
  virtual void setScale(const Vec* value) {}
  virtual Vec* getRotation(Vec* out) const { return out; }
  virtual void setRotation(const Vec* value) {}
  virtual std::uint32_t actorReserved1() const { return 0xFFFFFFFF; }
  virtual void actorReserved2() {}
  virtual std::uint32_t actorReserved3() const { return 0xFFFFFFFF; }
  virtual void actorReserved4() {}
  virtual float actorReserved5() const { return 0.0f; }
  virtual void actorReserved6() {}
  virtual float actorReserved7() const { return 0.0f; }
};

// Four sides of an orthographic projection.
struct ZSGOrthoRect {
  // Brace initialisers depend on this order, so moving a field silently changes what they mean.
  float left, top, right, bottom;
};

class TStageCamera : public TStageObject {
public:
  std::uint32_t kind() const override { return kCamera; }
  virtual std::uint32_t cameraReserved1() const { return 1; }
  virtual void cameraReserved2() {}
  virtual float getNear() const { return 0.0f; }
  virtual void setNear(float value) {}
  // The largest finite float, so with getNear's 0 the default depth range takes in every finite
  // positive distance short of it.
  virtual float getFar() const { return FLT_MAX; }
  virtual void setFar(float value) {}
  // This 0 and getAspect's 0 can't be used for a perspective matrix, which divides by values made
  // from them.
  virtual float getFovy() const { return 0.0f; }
  virtual void setFovy(float value) {}
  virtual float getAspect() const { return 0.0f; }
  virtual void setAspect(float value) {}
  virtual ZSGOrthoRect* getOrthoRect(ZSGOrthoRect* out) const { return out; }
  virtual void setOrthoRect(const ZSGOrthoRect* value) {}
  virtual bool cameraReserved3() const { return true; }
  virtual void cameraReserved4() {}
  virtual Vec* getPosition(Vec* out) const { return out; }
  virtual void setPosition(const Vec* value) {}
  virtual Vec* getUp(Vec* out) const { return out; }
  virtual void setUp(const Vec* value) {}
  virtual Vec* getTarget(Vec* out) const { return out; }
  virtual void setTarget(const Vec* value) {}
  virtual float cameraReserved5() const { return 0.0f; }
  virtual void cameraReserved6() {}
};

class TStageLight : public TStageObject {
public:
  std::uint32_t kind() const override { return kLight; }
  virtual std::uint32_t getLightType() const { return 1; }
  virtual void setLightType(std::uint32_t type) {}
  virtual Vec* getPosition(Vec* out) const { return out; }
  virtual void setPosition(const Vec* value) {}
  // Unlike the vector getters, the default does write: opaque white, so out has to point at a real
  // colour.
  virtual GXColor* getColor(GXColor* out) const {
    *out = {255, 255, 255, 255};
    return out;
  }
  virtual void setColor(const GXColor* value) {}
  virtual void lightReserved1() {}
  virtual void lightReserved2() {}
  virtual void lightReserved3() {}
  virtual void lightReserved4() {}
  virtual void lightReserved5() {}
  virtual void lightReserved6() {}
};

class TStageAmbient : public TStageObject {
public:
  std::uint32_t kind() const override { return kAmbient; }
  virtual GXColor* getColor(GXColor* out) const {
    *out = {255, 255, 255, 255};
    return out;
  }
  virtual void setColor(const GXColor* value) {}
};

// The director's system interface.
class TStageSystem : public TStageObject {
public:
  std::uint32_t kind() const override { return kSystem; }
  // The one function left pure once kind() is settled, so a concrete system class has to supply
  // it. The kind() of the result tells which interface to use.
  virtual TStageObject* findStageObject(const char* name) = 0;
  virtual std::uint32_t systemReserved1() const { return 0; }
  virtual void systemReserved2() {}
  virtual std::uint32_t systemReserved3() const { return 0; }
  virtual void systemReserved4() {}
};
