// Mirror doubles: extra model instances that share the pose of real ones and live in the mirror
// scene, which the mirror camera draws.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"
#include "Zscene/ZSGViewObj.h"

class TAnmModel;
class TLiveActor;
class TSharedModelData;
struct Z3DModelInstance;

// What the doubles read from the map's mirrors and the current player, which live in other parts
// of the game; unset entries read as no active mirror and a player at the origin.
struct TMirrorSources {
  // The mirror model manager's current mirror; -1 when none.
  std::int32_t (*currentMirror)() = nullptr;
  // The plane of mirror i (unit normal and constant); false when there is no such mirror.
  bool (*mirrorPlane)(std::int32_t mirror, Vec* normal, float* constant) = nullptr;
  // The current player's position; null without a player.
  const float* (*playerPosition)() = nullptr;
};
extern TMirrorSources gMirrorSources;

// The double of a live actor (or of one of its joints), animated through the actor's animation
// data with its own frame controls.
class TMirrorActor : public TViewObj {
public:
  // Loads the model file as shared model data and makes the double over it.
  TMirrorActor(TLiveActor* actor, std::int32_t joint, const char* modelPath, std::uint32_t loaderFlags,
               std::uint32_t modelFlags, const char* name);
  TMirrorActor(TLiveActor* actor, std::int32_t joint, TSharedModelData* shared, std::uint32_t modelFlags,
               const char* name);
  TMirrorActor(TLiveActor* actor, std::int32_t joint, TAnmModel* model, const char* name);
  ~TMirrorActor() override;

  // The actor model's base matrix for joint -1, else that joint's matrix; null when the actor has
  // no model or the model has no such joint.
  const float (*getFollowMtx() const)[4];
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TLiveActor* mActor;  // null once the actor is gone: the double then stays still
  std::int32_t mJoint;
  TAnmModel* mModel = nullptr;
};

// The double of any model instance: its joint matrices are copied from the source each frame, and
// it is shown only while the source is on the near side of the active mirror.
class TMirrorModel : public TViewObj {
public:
  enum : std::uint16_t {
    kNeverShown = 0x1,
    kAlways = 0x2,
    kByPlayer = 0x4,
    kSharedCopy = 0x8,
    kWithoutVolume = 0x20,
  };
  // How far behind a mirror's plane a point may lie and still be mirrored.
  static constexpr float kBehindPlane = -50.0f;

  explicit TMirrorModel(const char* name);
  ~TMirrorModel() override;
  // Makes the copy and joins the mirror scene (once: later calls do nothing); "always" doubles are
  // drawn once now into the MirrorAlways buffers.
  void init(Z3DModelInstance* source, std::uint16_t flags);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Decides the double's visibility for this frame (the start of the calc pass).
  bool decideVisible();

  Z3DModelInstance* mSource = nullptr;
  Z3DModelInstance* mCopy = nullptr;
  std::uint8_t mVisible = 0;
  std::uint16_t mFlags = 0;
  // The source was destroyed: the copy, which may share its data, is hidden and never touched
  // again.
  bool mSourceGone = false;
};

// Records the model once into the MirrorAlways draw buffers, where it stays for good.
void entryModelToMirrorAlways(Z3DModelInstance* model);
// The same into the stage's draw buffer objects of these names (made the 3D library's current
// buffers meanwhile); false, nothing recorded, when either is missing.
bool entryModelToDrawBuffers(Z3DModelInstance* model, const char* opaqueName, const char* translucentName);
