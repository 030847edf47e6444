// Animated goop marks that enemy managers leave where their drops land: a short model over a
// shared model data, with the owner actor's animations, placed on the ground, played once into
// the goop layers and switched off; a manager keeps a ring of them and places the oldest next.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class TLiveActor;
class TMirrorActor;
class TSharedModelData;

class TSharedParts : public TViewObj {
public:
  // Radius of the view test of a placed part.
  static constexpr float kViewRadius = 100.0f;

  TSharedParts(TLiveActor* owner, std::int32_t joint, TSharedModelData* shared, const char* name);
  ~TSharedParts() override;
  TSharedParts(const TSharedParts&) = delete;
  TSharedParts& operator=(const TSharedParts&) = delete;
  // Calculation: plays the bck on from the placed point and switches the part off where it ends;
  // entry: into the goop layers. Nothing while inactive or outside the view.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  virtual void onPlaced(const Mtx placement) {}

  // Nothing on ground that is none, water or killing ground (kinds 0x100 to 0x105 and 0x4104).
  void place(const Vec& point, const Vec& scale);

  TMirrorActor* mFollower = nullptr;
  Mtx mPlacement = {};
  Vec mPosition = {0.0f, 0.0f, 0.0f};
  Vec mScale = {1.0f, 1.0f, 1.0f};
  bool mOutsideView = true;
  bool mActive = false;
};

class TSharedPartsGroup : public TViewObj {
public:
  explicit TSharedPartsGroup(std::int32_t capacity, const char* name = "<TSharedPartsGroup>");
  // The array only: the parts are their maker's.
  ~TSharedPartsGroup() override;
  TSharedPartsGroup(const TSharedPartsGroup&) = delete;
  TSharedPartsGroup& operator=(const TSharedPartsGroup&) = delete;
  // The array of capacity pointers (null entries until the maker fills them); false without memory.
  bool allocate();
  // The part at the ring index is placed (or refuses); the index advances either way.
  void placeNext(const Vec& point, const Vec& scale);
  // On calculation passes the placed parts are tested against the view first.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::int32_t mRingIndex = 0;
  std::int32_t mCapacity;
  TSharedParts** mParts = nullptr;
};
