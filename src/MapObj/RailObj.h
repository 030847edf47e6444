// Platforms that travel along a named rail of the stage's rail file and carry the player: they
// follow the rail node to node (straight links, or the rail's curve when it has one), halt where a
// node says so until the player lands on them, and at nodes flagged for it blink, vanish and come
// back at their starting place. They move by the frame's move of the live actor's control step;
// the collision body follows the model matrix, so the player, standing on triangles the platform
// owns, is carried by the map collision.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class TRailGraph;
class TRailGraphTracer;

class MapObjRailBase : public MapObjBase {
public:
  // mRailFlags.
  enum : std::uint32_t { kRailRidden = 0x1, kRailHalted = 0x2 };
  // Flags of a rail node read here (u32 at byte 8 of its record).
  enum : std::uint32_t { kNodeStartHalted = 0x80, kNodeHalt = 0x100, kNodeVanish = 0x1000 };
  // mVanishState.
  enum : std::uint8_t { kVanishNone = 0, kVanishReappear = 1, kVanishOut = 2 };
  static constexpr std::int16_t kVanishFrames = 180;
  // Below this many frames left the blinking quickens.
  static constexpr std::int16_t kFastBlinkFrames = 90;
  // Player status bits of a landing: set, and not the one that keeps a halted platform halted.
  static constexpr std::uint32_t kLandingStatus = 0x200;
  static constexpr std::uint32_t kNoStartStatus = 0x200000;
  // The longest rail name kept from the scene record.
  static constexpr std::uint32_t kRailNameBytes = 256;

  explicit MapObjRailBase(const char* name);
  ~MapObjRailBase() override;
  MapObjRailBase(const MapObjRailBase&) = delete;
  MapObjRailBase& operator=(const MapObjRailBase&) = delete;

  // The map-object record (object name, then the rail's name and the derived fields through
  // loadExtra); the placement stays the initial one for resets.
  void load(ZSPInputStream& stream) override;
  // The rail name (refused when cut), then the rail it names.
  void loadExtra(ZSPInputStream& stream) override;
  // An invisible platform is not entered into the draw buffers.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The collision body takes the model matrix while the vanish timer runs.
  void updateBinder() override;
  void executeState() override;
  std::uint8_t getShadowKind() const override { return 1; }
  // The base's, with hits on and light set 2; the initial placement is the scene's.
  void initMapObj() override;

  // Appended operations. updateVanish: non-zero while vanishing or reappearing (the platform
  // stands still). resetToStart: back to the placement and the rail's nearest node.
  virtual std::int32_t updateVanish();
  virtual void resetToStart();
  virtual void onNodeReached();

  // Tracer on `graph` (null or the null rail: the platform stays where it is).
  void attachToRail(TRailGraph* graph);
  std::int32_t calcFramesToNode(float speed);
  // True when the target node was reached this frame.
  bool moveAlongRail(float speed);
  // Refreshes bit 0 of mRailFlags (a landing clears the halt) and returns it.
  std::uint32_t updateRider();
  // The tracer on a rail it can walk (not the null rail, a current node in range); null otherwise.
  TRailGraph* usableGraph() const;
  // The current node's flags; 0 without a usable rail.
  std::uint32_t currentNodeFlags() const;
  // The tracer to the next node (nearest, any flags), frames to it at `speed`.
  void advanceToNextNode(float speed);
  bool isHalted() const { return (mRailFlags & kRailHalted) != 0; }

  TRailGraphTracer* mRailTracer = nullptr;
  std::int32_t mFramesToNode = 0;
  std::uint32_t mRailFlags = 0;
  float mSpeed = 2.0f;
  std::uint8_t mVanishState = kVanishNone;
  std::int16_t mVanishTimer = kVanishFrames;
  std::uint8_t mVisible = 1;
  // The rail's name from the record (empty: none).
  char mRailName[kRailNameBytes + 1] = {};

protected:
  // The matrix the model is drawn with, scale included: the body is placed by it.
  virtual void placementMatrix(Mtx out) const;
  // The active body takes placementMatrix.
  void placeBodyAtModel();
  // The frame's move of the control step.
  void addMove(const Vec& d);
  // A "mapobj6" trace line of this platform.
  void trace(const char* what) const;
  // Why the record's fields were refused (null: they were not).
  const char* mFieldsRefused = nullptr;

private:
  Vec mPlacedPos = {0.0f, 0.0f, 0.0f};
  Vec mPlacedRot = {0.0f, 0.0f, 0.0f};
  Vec mPlacedScale = {1.0f, 1.0f, 1.0f};
  bool mPlaced = false;
};
