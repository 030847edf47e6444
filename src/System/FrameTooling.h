// The frame loop's test tooling: trace lines, the pad-script markers and condition word, the
// navigation stick, and the timed debug commands of KVR_PORT_DEBUG_CALL. It reads a snapshot of
// the frame that the application gathers, and acts on the game only through `TDebugTargets`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/automation.h"

// What the tooling sees of one frame.
struct ToolingFrame {
  std::uint32_t frame = 0;
  std::int32_t appState = 0;
  const void* director = nullptr;
  const void* ruvDirector = nullptr;  // the in-stage director, current or not
  bool inStage = false;               // the in-stage director is the current director
  const void* camera = nullptr;
  std::uint32_t padMode = 0;
  // In stage.
  std::uint32_t dirState = 0;
  std::uint32_t demoState = 0;
  std::uint32_t dirFlags = 0;
  std::uint32_t lives = 0;
  std::uint32_t shines = 0;
  std::uint32_t nextArea = 0;
  std::uint32_t nextScenario = 0;
  bool demoQueued = false;
  // The player, when one exists.
  bool hasPlayer = false;
  std::uint32_t playerStatus = 0;
  std::uint32_t playerHp = 0;
  float playerX = 0.0f, playerY = 0.0f, playerZ = 0.0f;
  std::int16_t playerFacing = 0;
  float playerStickX = 0.0f, playerStickY = 0.0f;  // the pad's stick, -1 to 1
  float playerStickMagnitude = 0.0f;
  float playerSpeed = 0.0f;
  std::int32_t playerWater = -1;  // -1 without a water gun
  std::int32_t playerGunAngle = 0;
  // The water gun: tank size, current kind, the current nozzle's spray ratio, drops emitted.
  std::int32_t playerTank = 0;
  std::uint32_t playerGunKind = 0;
  float playerGunRatio = 0.0f;
  std::uint32_t playerGunDrops = 0;
  std::int16_t cameraAngle = 0;  // the camera's horizontal angle
  // The move log: the player's velocity and input flags, the view the frame is drawn with and the
  // body's centre joint in the world.
  float playerVelX = 0.0f, playerVelY = 0.0f, playerVelZ = 0.0f;
  std::uint32_t playerInput = 0;
  bool hasView = false;
  float viewEye[3] = {}, viewAt[3] = {}, viewUp[3] = {};
  float viewFovy = 0.0f, viewAspect = 0.0f;
  bool hasCentre = false;
  float centre[3] = {};
  // The matrix effects: the director's frame, whether the body's swing, the water gun's first
  // effect and the cap's swing are on, and how far the chest swing moves its joint.
  bool hasSwing = false;
  std::uint32_t swingTick = 0;
  bool swingBody = false, swingGun = false, swingCap = false;
  float chestOffset[3] = {};
  // The stage's items (the item trace), when the stage has an item manager: the coin counter, the
  // red-coin counter, the blue coins taken in the current area, and the live items of each kind in
  // the item and shine managers, with the first live shine's state.
  bool hasItems = false;
  std::int32_t coins = 0, redCoins = 0, blueCoinsTaken = 0;
  std::uint32_t liveCoins = 0, liveRedCoins = 0, liveBlueCoins = 0, liveBoxes = 0, liveNozzles = 0, liveShines = 0;
  std::uint32_t shineState = 0;
};

// Ground and walls of the loaded map, as the height-map dump probes them.
class THeightProbe {
public:
  virtual ~THeightProbe() = default;
  // Ground height below (x, y, z) and its kind (0xFFFF without ground).
  virtual float ground(float x, float y, float z, std::uint16_t* kind) const = 0;
  virtual bool touchingWall(float x, float y, float z, float radius) const = 0;
};

// What the debug commands act on.
class TDebugTargets {
public:
  virtual ~TDebugTargets() = default;
  virtual void setFlag(std::uint32_t id) = 0;
  virtual void requestStageChange(std::uint16_t code) = 0;
  // Null while no map is loaded.
  virtual const THeightProbe* map() const = 0;
  virtual std::int32_t area() const = 0;
  virtual std::int32_t scenario() const = 0;
  // Moves the current player to the point; false without one.
  virtual bool movePlayer(float x, float y, float z) { return false; }
  // Finds the stage's bathtub by name and overturns it; its address, null without one.
  virtual void* overturnBathtub() { return nullptr; }
  // The scene's sunglasses tint faded as the script built-in does (dark for false); false without one.
  virtual bool changeSunglass(bool off) { return false; }
};

// The area a "hmap" command scans.
struct HeightMapArea {
  std::int32_t step = 100;
  std::int32_t y = 30000;
  std::int32_t x0 = -26000, z0 = -26000, x1 = 26000, z1 = 26000;
  // Spans are taken in 64 bits: the bounds may lie 2^32 apart.
  std::int32_t columns() const { return count(x0, x1); }
  std::int32_t rows() const { return count(z0, z1); }
  std::int32_t count(std::int32_t from, std::int32_t to) const {
    return step > 0 && to > from ? static_cast<std::int32_t>((std::int64_t{to} - from) / step) : 0;
  }
};
// Reads the text after "hmap".
HeightMapArea parseHeightMapCommand(const char* arguments);
// The most cells a dump may hold (about 117 MB).
inline constexpr std::int64_t kHeightMapMaxCells = std::int64_t{4096} * 4096;
// The dump's bytes: header, then 7 bytes per cell, row by row.
std::vector<std::uint8_t> buildHeightMap(const HeightMapArea& area, const THeightProbe& probe);

class TFrameTooling {
public:
  using Sink = void (*)(const char* line);
  using Shared = port::automation::State;

  // Condition bits the frame loop owns; bits 0 to 15 belong to the boss bots.
  enum : std::uint32_t {
    kCondHeadVulnerable = 0x1,
    kCondAsleep = 0x2,
    kCondDemo = 0x10000,
    kCondPlayerHeld = 0x20000,
    kCondAlwaysClear = 0x2000000,
    // The word is masked with this before the six hero-copy bits are recomputed.
    kCondCopyKeep = 0xFE83FFFF,
  };

  // `trace`: the text of KVR_PORT_TRACE or null; `debugCalls`: that of KVR_PORT_DEBUG_CALL or null.
  void configure(const char* trace, const char* debugCalls);
  // Takes both from the environment, once.
  void configureFromEnvironment();
  // Lines go to the sink (default: the standard output).
  void setSink(Sink sink) { mSink = sink; }
  // At each application state.
  void beginState() {
    mControlMarked = false;
    mHaveItemRecord = false;
  }
  // The move log (KVR_PORT_TRACE containing "move"): after each game frame of a stage with a player,
  // its status, place, velocity, forward speed, facing and input flags, then the view and the body's
  // centre joint; `frame.frame` is the game frame.
  bool tracesMoves() {
    configureFromEnvironment();
    return mMoveTrace;
  }
  void traceMove(const ToolingFrame& frame);
  // The item trace (KVR_PORT_TRACE containing "item"): a line whenever the frame's item record
  // changes; the application gathers the record only while this is on.
  bool tracesItems() {
    configureFromEnvironment();
    return mItemTrace;
  }
  // The move family's matrix-effect line.
  void traceSwing(const ToolingFrame& frame);
  // One frame, after the director's. True when the in-stage part ran (the multiplayer step follows).
  bool run(const ToolingFrame& frame, Shared& shared, TDebugTargets& targets);

  struct Command {
    std::string text;
    std::uint32_t frame;
    bool timed;  // has an "@"
    // "@+N": N game frames after the first control of the run's first stage, once a run.
    bool fromControl = false;
  };
  const std::vector<Command>& commands() const { return mCommands; }

private:
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void traceGlobal(const ToolingFrame& frame, const Shared& shared);
  void traceStage(const ToolingFrame& frame);
  void traceItems(const ToolingFrame& frame);
  void markers(const ToolingFrame& frame, Shared& shared);
  void conditions(const ToolingFrame& frame, Shared& shared);
  void steer(const ToolingFrame& frame, Shared& shared);
  void debugCommands(const ToolingFrame& frame, TDebugTargets& targets);
  void runCommand(const std::string& text, const ToolingFrame& frame, TDebugTargets& targets);

  Sink mSink = nullptr;
  bool mConfigured = false;
  bool mTrace = false;
  bool mActionTrace = false;
  bool mPositionEveryFrame = false;
  bool mMoveTrace = false;
  bool mAimTrace = false;
  bool mItemTrace = false;
  std::vector<Command> mCommands;
  std::vector<bool> mDone;
  // The "@+N" commands run once a run, whatever the stage: done for good once run.
  std::vector<bool> mDoneForRun;
  // Game frames since the first control of the run's first stage; -1 before it.
  std::int64_t mFramesSinceFirstControl = -1;
  const void* mCommandsDirector = nullptr;
  bool mControlMarked = false;
  std::uint32_t mLastDemo = 0;
  std::int32_t mLastPoints[16][2] = {};
  std::int32_t mLastPointCount = 0;
  bool mHaveCondition = false;
  std::uint32_t mLastCondition = 0;
  std::int64_t mLastHeartbeat = -1;
  std::int64_t mLastPositionTick = -1;
  bool mHaveDirRecord = false;
  std::uint32_t mLastDirRecord[11] = {};
  bool mHaveItemRecord = false;
  std::int64_t mLastItemRecord[10] = {};
};

TFrameTooling& frameTooling();
