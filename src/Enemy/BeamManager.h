// Shafts of light drawn as translucent cones. Objects ask the current beam manager for a beam
// between an apex and a base during a frame; its drawing pass draws every beam asked for since the
// last one, straight through the GX layer (untextured, vertex-coloured fans), and forgets them.
//
// Factory key "BeamManager"; the factory keeps the newest one as the current beam manager. With
// KVR_PORT_TRACE containing "enemy7" a drawing pass that had to drop requests logs
// "[enemy7] f<frame> beams-dropped <count>".
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

class TCollisionTriangle;

// One beam asked for in this frame.
struct BeamRecord {
  // Ring points: segments + 1 of them (the last repeats the first).
  static constexpr std::int32_t kRingCapacity = 12;
  static constexpr std::int32_t kMaxSegments = kRingCapacity - 1;

  // The ring around the base (or, with a hit triangle, the cone's footprint on its plane) with n
  // segments; n is held to 1 .. kMaxSegments.
  void calcRing(std::int32_t n);
  // The three or four passes of the pass table, each with the view matrix `view`.
  void draw(const GXColor& colour, const Mtx view) const;
  // The side fan (apex, then the ring) and the base cap (base, then the ring).
  void drawFans(const GXColor& colour, bool fadeApex) const;

  Vec mApex = {0.0f, 0.0f, 0.0f};
  Vec mBase = {0.0f, 0.0f, 0.0f};
  float mWidth = 0.0f;  // diameter of the base ring
  std::uint8_t mExtraPass = 0;
  std::uint8_t mFadeApex = 1;
  const TCollisionTriangle* mHitTriangle = nullptr;
  Vec mRing[kRingCapacity] = {};
  std::int32_t mSegmentsUsed = 0;
};

class BeamManager : public TViewObj {
public:
  static constexpr std::int32_t kMaxBeams = 5;

  explicit BeamManager(const char* name = "\x83\x72\x81\x5B\x83\x80\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83");  // ビームマネージャ
  ~BeamManager() override;

  // The drawing pass (bit kZSGPassDraw) draws and forgets the requests; other passes do nothing.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // A beam for the next drawing pass. With cutByMap the segment apex -> base is tested against the
  // map and a hit point becomes the base. A request beyond kMaxBeams before the next drawing pass is
  // dropped (reported once per manager); false then.
  bool addBeam(const Vec& apex, const Vec& base, float width, std::uint8_t extraPass, std::uint8_t fadeApex,
               std::uint8_t cutByMap);
  // The GX state every beam shares, set once per drawing pass before the first beam.
  void setupDrawState() const;
  // Set-up, every record in order, the count back to 0 (the drawing branch of perform).
  void drawAll();

  // The factory's newest beam manager; null when there is none (or it is no beam manager).
  static BeamManager* current();
  // addBeam on the current beam manager; without one the request does nothing (false).
  static bool addBeamToCurrent(const Vec& apex, const Vec& base, float width, std::uint8_t extraPass,
                               std::uint8_t fadeApex, std::uint8_t cutByMap);

  BeamRecord mBeams[kMaxBeams];
  GXColor mColour = {128, 128, 64, 255};
  std::int32_t mRingSegments = 10;
  std::int32_t mBeamCount = 0;
  // Requests dropped since the last drawing pass, and whether the drop was reported.
  std::int32_t mDropped = 0;
  std::uint8_t mDropReported = 0;
};
