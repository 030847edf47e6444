/*
 * Traces frames, keeps the shared pad-script state current, steers a virtual stick and fires timed
 * debug commands. run() goes through these in a fixed order: global trace, stage trace, markers,
 * condition word, stick, commands; outside a stage it stops after the global trace. Input is a
 * ToolingFrame snapshot plus the shared automation state, which the markers, condition and stick
 * steps write back; the commands act through TDebugTargets. configure() turns two texts into trace
 * switches and the command list, and must have run before any of it has an effect. The height-map
 * functions hold no state and serve the hmap command.
 */
#include "System/FrameTooling.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "platform/malloc_scope.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

// Counts kept commands only: the empty pieces of "a||b" use up no slot.
constexpr std::size_t kMaxCommands = 512;
// The cut comes before the "@" is looked for, so an "@" past this length is lost and the command
// is stored as untimed.
constexpr std::size_t kMaxCommandLength = 127;

// Shifts fix the byte order whatever the host's: 0x01020304 is written as 04 03 02 01.
void putLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// The static is built on the first call, so other static initialisers can use it without depending
// on link order.
TFrameTooling& frameTooling() {
  static TFrameTooling tooling;
  return tooling;
}

// Fields left out keep the defaults of HeightMapArea. "50;1000" gives step 50 and y 1000 with the
// default bounds; "50;;3" stops at the empty second field, so the 3 is not read.
HeightMapArea parseHeightMapCommand(const char* arguments) {
  HeightMapArea area;
  std::int32_t values[6] = {0, area.y, area.x0, area.z0, area.x1, area.z1};
  // Fields separated by ";", each an optionally signed decimal held to 32 bits; reading stops at
  // the first that is not one.
  const char* p = arguments;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (*p != ';') break;
      ++p;
    }
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    if (end == p) break;
    // strtoll itself saturates at the 64-bit limits, so even an overlong digit string ends up at
    // the nearest 32-bit bound.
    values[i] = static_cast<std::int32_t>(value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : value));
    p = end;
  }
  // A missing, zero, negative or small step becomes 100, not 25: 24 gives 100, while 25 stays. The
  // result is always positive, which the division in count() relies on.
  area.step = values[0] < 25 ? 100 : values[0];
  area.y = values[1];
  area.x0 = values[2];
  area.z0 = values[3];
  area.x1 = values[4];
  area.z1 = values[5];
  return area;
}

// The header is 24 bytes: the four letters and five words. Cells start at x0, z0 and leave the far
// bounds out: -26000 to 26000 at step 100 is 520 columns, the last at 25900. With 520 rows that
// makes 24 + 270400 * 7 = 1892824 bytes. Nothing here limits the size, so the caller must check
// the cell count first.
std::vector<std::uint8_t> buildHeightMap(const HeightMapArea& area, const THeightProbe& probe) {
  const std::int32_t nx = area.columns();
  const std::int32_t nz = area.rows();
  std::vector<std::uint8_t> out{'H', 'M', 'P', '2'};
  putLE32(out, static_cast<std::uint32_t>(area.x0));
  putLE32(out, static_cast<std::uint32_t>(area.z0));
  putLE32(out, static_cast<std::uint32_t>(area.step));
  putLE32(out, static_cast<std::uint32_t>(nx));
  putLE32(out, static_cast<std::uint32_t>(nz));
  out.reserve(out.size() + std::size_t(nx) * std::size_t(nz) * 7);
  for (std::int32_t j = 0; j < nz; ++j) {
    // The product is taken in 64 bits because an index times a large step can pass the 32-bit
    // range before x0 or z0 is added.
    const float z = static_cast<float>(area.z0 + std::int64_t{j} * area.step);
    for (std::int32_t i = 0; i < nx; ++i) {
      const float x = static_cast<float>(area.x0 + std::int64_t{i} * area.step);
      std::uint16_t kind = 0xFFFF;
      const float height = probe.ground(x, static_cast<float>(area.y), z, &kind);
      // At or below -20000 the wall byte is 0 and the wall probe is not called. Otherwise the test
      // point is 60 above the ground found, with radius 50.
      const bool wall = height > -20000.0f && probe.touchingWall(x, height + 60.0f, z, 50.0f);
      std::uint32_t bits;
      // Copies the float's bit pattern; a cast would convert the value and lose its fraction.
      std::memcpy(&bits, &height, 4);
      putLE32(out, bits);
      out.push_back(static_cast<std::uint8_t>(kind));
      out.push_back(static_cast<std::uint8_t>(kind >> 8));
      out.push_back(wall ? 1 : 0);
    }
  }
  return out;
}

// Can be called again: the command list, its done flags and the control count start afresh. Any
// non-null trace text, even an empty one, turns on the general trace, and the words "pos", "move"
// and "item" are found anywhere in it.
void TFrameTooling::configure(const char* trace, const char* debugCalls) {
  mConfigured = true;
  mTrace = trace != nullptr;
  mActionTrace = trace != nullptr && trace[0] == 'a';
  mPositionEveryFrame = trace != nullptr && std::strstr(trace, "pos") != nullptr;
  mMoveTrace = trace != nullptr && std::strstr(trace, "move") != nullptr;
  mAimTrace = trace != nullptr && trace[0] != '\0' && trace[1] == 'i';
  mItemTrace = trace != nullptr && std::strstr(trace, "item") != nullptr;
  // The commands outlive the stage heap that is current when the first frame configures them.
  const platform::MallocScope hostMemory;
  mCommands.clear();
  if (debugCalls != nullptr) {
    const char* p = debugCalls;
    // Each turn takes the text up to the next "|". "flag1f@10|stage105@+5" gives one command for
    // frame 10 and one for 5 frames after the first control.
    while (mCommands.size() < kMaxCommands) {
      const char* end = std::strchr(p, '|');
      std::string text(p, end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p));
      if (text.size() > kMaxCommandLength) text.resize(kMaxCommandLength);
      Command command{text, 0, false};
      const std::size_t at = text.find('@');
      if (at != std::string::npos) {
        command.timed = true;
        // With "@" as the last character, at + 1 equals the text's size, which compare() still
        // accepts; it then compares an empty piece and yields false.
        command.fromControl = text.compare(at + 1, 1, "+") == 0;
        // A frame beyond 32 bits is never reached.
        const unsigned long long frame = std::strtoull(text.c_str() + at + (command.fromControl ? 2 : 1), nullptr, 10);
        // Text without digits after the "@" reads as 0, so such a command is due at the first
        // chance.
        command.frame = static_cast<std::uint32_t>(frame > 0xFFFFFFFFull ? 0xFFFFFFFFull : frame);
      }
      if (!text.empty()) mCommands.push_back(std::move(command));
      if (end == nullptr) break;
      p = end + 1;
    }
  }
  // Both lists are indexed like mCommands and must be resized whenever it changes.
  mDone.assign(mCommands.size(), false);
  mDoneForRun.assign(mCommands.size(), false);
  // Null differs from any in-stage director, so the first stage frame resets mDone.
  mCommandsDirector = nullptr;
  mFramesSinceFirstControl = -1;
}

// An earlier explicit configure() wins, since it has already set mConfigured.
void TFrameTooling::configureFromEnvironment() {
  if (!mConfigured) configure(std::getenv("KVR_PORT_TRACE"), std::getenv("KVR_PORT_DEBUG_CALL"));
}

// A line longer than 511 characters is cut. The sink gets a pointer into this stack buffer, so it
// must copy the text if it wants to keep it.
void TFrameTooling::print(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (mSink != nullptr) {
    mSink(line);
  } else {
    // The finished line goes through "%s" so that a percent sign from a command's text is not
    // taken as a format.
    OSPrintReport("%s", line);
  }
}

// False means that no stage is running, and the shared state is then left as it was.
bool TFrameTooling::run(const ToolingFrame& frame, Shared& shared, TDebugTargets& targets) {
  configureFromEnvironment();
  traceGlobal(frame, shared);
  if (frame.ruvDirector == nullptr || !frame.inStage) return false;
  traceStage(frame);
  markers(frame, shared);
  // Has to follow markers(), which raises control_counter. The frame of first control therefore
  // counts as 0 and the next stage frame as 1, and "@+0" fires in the control frame itself, as
  // debugCommands() comes later.
  if (mFramesSinceFirstControl >= 0) {
    ++mFramesSinceFirstControl;
  } else if (shared.control_counter > 0) {
    mFramesSinceFirstControl = 0;
  }
  conditions(frame, shared);
  steer(frame, shared);
  debugCommands(frame, targets);
  return true;
}

void TFrameTooling::traceGlobal(const ToolingFrame& frame, const Shared& shared) {
  if (!mTrace) return;
  const std::uint32_t word = shared.conditions;
  // The flag makes the first word print even when it is 0. The boss's hp is bits 8 to 15: 0x0301
  // prints hp 3 and "head vulnerable".
  if (!mHaveCondition || word != mLastCondition) {
    mHaveCondition = true;
    mLastCondition = word;
    print("[trace] f%u cond %04x (boss hp %u%s%s)\n", frame.frame, word, (word >> 8) & 0xFFu,
          (word & TFrameTooling::kCondHeadVulnerable) != 0 ? ", head vulnerable" : "",
          (word & TFrameTooling::kCondAsleep) != 0 ? ", asleep" : "");
  }
  // Comparing the quotient instead of testing for multiples of 600 still gives a heartbeat when
  // the frame number jumps over the multiple.
  const std::int64_t beat = frame.frame / 600;
  if (beat != mLastHeartbeat) {
    mLastHeartbeat = beat;
    print("[trace] f%u heartbeat: app state %d, director %p, ruv director %p, goto %d (%d,%d) stick %d,%d camera %p pad "
          "flags %08x\n",
          frame.frame, frame.appState, frame.director, frame.ruvDirector, shared.walk_mode, shared.target_x,
          shared.target_z, shared.walker_x, shared.walker_y, frame.camera, frame.padMode);
  }
}

void TFrameTooling::traceStage(const ToolingFrame& frame) {
  if (!mTrace) return;
  // Bits 13 and 14 of the flags are masked out, so a change in them alone prints no line. The
  // array has no padding, which lets memcmp compare it whole.
  const std::uint32_t record[11] = {frame.dirState, frame.demoState, frame.dirFlags & 0x9FFFu,
                                    frame.hasPlayer ? 1u : 0u, frame.playerHp, frame.lives, frame.shines,
                                    frame.nextArea, frame.nextScenario, frame.demoQueued ? 1u : 0u,
                                    frame.playerStatus};
  if (!mHaveDirRecord || std::memcmp(record, mLastDirRecord, sizeof record) != 0) {
    mHaveDirRecord = true;
    std::memcpy(mLastDirRecord, record, sizeof record);
    print("[trace] f%u dir state %u mode %u flags %04x | ruvio act %08x hp %u | lives %u shines %u next %u/%u demoq %u\n",
          frame.frame, record[0], record[1], record[2], frame.playerStatus, record[4], record[5], record[6], record[7],
          record[8], record[9]);
  }
  // Stands before the player check, so items are traced in a stage without a player too.
  traceItems(frame);
  if (!frame.hasPlayer) return;
  // Without "pos" in the trace text, the position prints once per 120 frames.
  const std::int64_t tick = frame.frame / 120;
  if (mPositionEveryFrame || tick != mLastPositionTick) {
    mLastPositionTick = tick;
    print("[trace] f%u ruvio pos %.0f %.0f %.0f act %08x water %d stick %.2f,%.2f mag %.1f vel %.1f face %d gun %d\n",
          frame.frame, static_cast<double>(frame.playerX), static_cast<double>(frame.playerY),
          static_cast<double>(frame.playerZ), frame.playerStatus, frame.playerWater,
          static_cast<double>(frame.playerStickX), static_cast<double>(frame.playerStickY),
          static_cast<double>(frame.playerStickMagnitude), static_cast<double>(frame.playerSpeed),
          static_cast<int>(frame.playerFacing), frame.playerGunAngle);
  }
}

void TFrameTooling::traceItems(const ToolingFrame& frame) {
  if (!mItemTrace || !frame.hasItems) return;
  // 64 bits hold the signed counters and the unsigned live counts alike without changing a value.
  // beginState() drops the record, so an unchanged one prints again in a new state.
  const std::int64_t record[10] = {frame.coins,      frame.redCoins,     frame.blueCoinsTaken, frame.liveCoins,
                                   frame.liveRedCoins, frame.liveBlueCoins, frame.liveBoxes,      frame.liveNozzles,
                                   frame.liveShines, frame.shineState};
  if (mHaveItemRecord && std::memcmp(record, mLastItemRecord, sizeof record) == 0) return;
  mHaveItemRecord = true;
  std::memcpy(mLastItemRecord, record, sizeof record);
  print("[trace] f%u item coins %d red %d blue %d | live coin %u red %u blue %u box %u nozzle %u shine %u state %x\n",
        frame.frame, frame.coins, frame.redCoins, frame.blueCoinsTaken, frame.liveCoins, frame.liveRedCoins,
        frame.liveBlueCoins, frame.liveBoxes, frame.liveNozzles, frame.liveShines, frame.shineState);
}

// Every value as the game holds it: %.9g gives each float back exactly.
void TFrameTooling::traceMove(const ToolingFrame& frame) {
  // run() does not call this. The switch is false until the tooling is configured, which
  // tracesMoves() takes care of.
  if (!mMoveTrace || !frame.hasPlayer) return;
  const auto d = [](float v) { return static_cast<double>(v); };
  print("[trace] f%u move st %08x pos %.9g %.9g %.9g vel %.9g %.9g %.9g fwd %.9g face %d in %x\n", frame.frame,
        frame.playerStatus, d(frame.playerX), d(frame.playerY), d(frame.playerZ), d(frame.playerVelX),
        d(frame.playerVelY), d(frame.playerVelZ), d(frame.playerSpeed), static_cast<int>(frame.playerFacing),
        frame.playerInput);
  if (frame.playerWater >= 0) {
    print("[trace] f%u gun water %d tank %d kind %u ratio %.9g drops %u\n", frame.frame, frame.playerWater,
          frame.playerTank, frame.playerGunKind, d(frame.playerGunRatio), frame.playerGunDrops);
  }
  // Comes before the view check, so the swing line appears even in a frame without a view.
  traceSwing(frame);
  if (!frame.hasView) return;
  char centre[128] = "";
  if (frame.hasCentre) {
    std::snprintf(centre, sizeof centre, " centre %.9g %.9g %.9g", d(frame.centre[0]), d(frame.centre[1]),
                  d(frame.centre[2]));
  }
  print("[trace] f%u cam eye %.9g %.9g %.9g at %.9g %.9g %.9g up %.9g %.9g %.9g fovy %.9g aspect %.9g%s\n", frame.frame,
        d(frame.viewEye[0]), d(frame.viewEye[1]), d(frame.viewEye[2]), d(frame.viewAt[0]), d(frame.viewAt[1]),
        d(frame.viewAt[2]), d(frame.viewUp[0]), d(frame.viewUp[1]), d(frame.viewUp[2]), d(frame.viewFovy),
        d(frame.viewAspect), centre);
}

// Looks only at hasSwing; traceMove() has tested the move switch before it calls.
void TFrameTooling::traceSwing(const ToolingFrame& frame) {
  if (!frame.hasSwing) return;
  const auto d = [](float v) { return static_cast<double>(v); };
  print("[trace] f%u swing tick %u chest %d %.9g %.9g %.9g gun %d cap %d\n", frame.frame, frame.swingTick,
        frame.swingBody ? 1 : 0, d(frame.chestOffset[0]), d(frame.chestOffset[1]), d(frame.chestOffset[2]),
        frame.swingGun ? 1 : 0, frame.swingCap ? 1 : 0);
}

void TFrameTooling::markers(const ToolingFrame& frame, Shared& shared) {
  // Fires once per application state, as beginState() clears the flag. A control at frame 0 is
  // stored as 1, so control_frame is never 0 after a marker.
  if (!mControlMarked && frame.dirState == 4) {
    mControlMarked = true;
    shared.control_frame = frame.frame > 0 ? frame.frame : 1;
    // The line prints the count before the increase, so the first stage is number 0.
    const std::uint32_t previous = shared.control_counter++;
    print("[port] PADSCRIPT: stage %d control at frame %u (+%d@0)\n", static_cast<int>(previous), shared.control_frame,
          static_cast<int>(previous));
  }
  // Catches the change from nonzero to zero. beginState() does not clear mLastDemo, so a demo
  // still on when a stage is left counts as ended at the next stage frame without one.
  if (mLastDemo != 0 && frame.demoState == 0) {
    shared.event_end_frame = frame.frame;
    const std::uint32_t previous = shared.event_counter++;
    print("[port] PADSCRIPT: demo/talk %d ended at frame %u (+d0)\n", static_cast<int>(previous), frame.frame);
  }
  mLastDemo = frame.demoState;
}

void TFrameTooling::conditions(const ToolingFrame& frame, Shared& shared) {
  // Starts from the shared word, so bits 0 to 15 pass through. With no demo and no held player,
  // 0x03FF0301 becomes 0x00800301: the demo, held, always-clear and six copy bits go, bit 23 and
  // the low half stay.
  std::uint32_t word = shared.conditions;
  word = frame.demoState != 0 ? word | TFrameTooling::kCondDemo : word & ~TFrameTooling::kCondDemo;
  const std::uint32_t status = frame.playerStatus;
  const bool held = frame.hasPlayer && (status == 0x4045C || status == 0x4045E || status == 0x84045D);
  word = held ? word | TFrameTooling::kCondPlayerHeld : word & ~TFrameTooling::kCondPlayerHeld;
  word &= ~TFrameTooling::kCondAlwaysClear;
  // No hero copy exists in any stage yet: its six bits are 0.
  word &= TFrameTooling::kCondCopyKeep;
  shared.conditions = word;
}

// Writes a stick of -100 to 100 per axis. Mode 2 turns on the spot, 3 follows the waypoints, 4
// asks the navigation graph, and other nonzero modes head straight for the target.
void TFrameTooling::steer(const ToolingFrame& frame, Shared& shared) {
  if (shared.walk_mode == 0 || !frame.hasPlayer || frame.camera == nullptr) {
    shared.walker_x = 0;
    shared.walker_y = 0;
    shared.waypoint_cursor = 0;
    return;
  }
  float targetX;
  float targetZ;
  if (shared.walk_mode == 3) {
    const std::int32_t count = shared.waypoint_count < 0 ? 0 : (shared.waypoint_count > 16 ? 16 : shared.waypoint_count);
    // A new list starts at its second point: its first is where the walk began.
    if (count != mLastPointCount || std::memcmp(shared.waypoints, mLastPoints, sizeof mLastPoints) != 0) {
      mLastPointCount = count;
      // All 16 points are compared and kept, so a change beyond the count restarts the walk as
      // well.
      std::memcpy(mLastPoints, shared.waypoints, sizeof mLastPoints);
      shared.waypoint_cursor = count > 1 ? 1 : 0;
    }
    // The cursor is in shared state and indexes the array below, so a negative value must not get
    // through.
    if (shared.waypoint_cursor < 0) shared.waypoint_cursor = 0;
    // Several close points can be passed in one frame. Squares save the root: a point 90 and 120
    // away gives 22500, which is not more than 150 * 150, so it counts as reached.
    while (shared.waypoint_cursor < count) {
      const float dx = static_cast<float>(shared.waypoints[shared.waypoint_cursor][0]) - frame.playerX;
      const float dz = static_cast<float>(shared.waypoints[shared.waypoint_cursor][1]) - frame.playerZ;
      if (dx * dx + dz * dz > 150.0f * 150.0f) break;
      ++shared.waypoint_cursor;
    }
    // The cursor stays at the end, so a finished walk keeps the stick centred until the list
    // changes or the walk is switched off.
    if (shared.waypoint_cursor >= count) {
      shared.walker_x = 0;
      shared.walker_y = 0;
      return;
    }
    targetX = static_cast<float>(shared.waypoints[shared.waypoint_cursor][0]);
    targetZ = static_cast<float>(shared.waypoints[shared.waypoint_cursor][1]);
  } else {
    if (shared.target_x == port::automation::kShadowTarget) {
      shared.walker_x = 0;  // no hero copy to follow
      shared.walker_y = 0;
      return;
    }
    targetX = static_cast<float>(shared.target_x);
    targetZ = static_cast<float>(shared.target_z);
    // Mode 1 takes the graph only to catch up with the hero copy, and no stage has one yet.
    if (shared.walk_mode == 4) {
      // If no graph loads, targetX and targetZ keep the final target and the walk is a straight
      // line.
      port::nav::Graph graph;
      if (port::nav::load(&graph) != 0) {
        port::nav::next_point(graph, {frame.playerX, frame.playerY, frame.playerZ},
                              {targetX, frame.playerY, targetZ}, &targetX, &targetZ);
      }
    }
  }
  const float dx = targetX - frame.playerX;
  const float dz = targetZ - frame.playerZ;
  if (shared.walk_mode == 2) {
    shared.walker_y = 0;
    shared.walker_x = 0;
    // The stick was centred just above, so in any other status the player gets no turn input.
    if (frame.playerStatus != 0x0C008220) return;
    // A full turn is 65536 units and 0 points along +z. The step through 32 bits is needed because
    // half a turn, 32768, does not fit in 16; the second cast wraps it.
    const auto heading = static_cast<std::int16_t>(static_cast<std::int32_t>(std::atan2(dx, dz) * 10430.378f));
    // The 16-bit wrap picks the shorter way round: heading 32000 and facing -32000 differ by
    // 64000, which becomes -1536.
    const std::int32_t e = static_cast<std::int16_t>(heading - frame.playerFacing);
    std::int32_t x;
    // Errors below 150 units, under one degree, count as aligned. From 150 to 1599 the stick is a
    // fixed 40 against the error; from 1600 it is the error over 40, so 1600 gives -40 and 4000
    // gives -100, where the limit sets in.
    if (e > -150 && e < 150) {
      x = 0;
    } else if (e < -1599 || e > 1599) {
      x = e / -40;
    } else {
      x = e >= 40 ? -40 : 40;
    }
    shared.walker_x = x < -100 ? -100 : (x > 100 ? 100 : x);
    return;
  }
  // Stops within 60 units of the target. A waypoint never gets here that close, since the loop
  // above has already passed any within 150.
  if (dx * dx + dz * dz < 3600.0f) {
    shared.walker_x = 0;
    shared.walker_y = 0;
    return;
  }
  const auto heading = static_cast<std::int16_t>(static_cast<std::int32_t>(std::atan2(dx, dz) * 10430.378f));
  // The difference is wrapped to 16 bits before it becomes radians, then turned into
  // camera-relative stick axes. A target straight along the camera angle gives x 0 and y -100; a
  // quarter turn more gives x near 100 and y near 0.
  const float a = static_cast<float>(static_cast<std::int16_t>(heading - frame.cameraAngle)) * 9.58738e-5f;
  shared.walker_x = static_cast<std::int32_t>(std::sin(a) * 100.0f);
  shared.walker_y = static_cast<std::int32_t>(std::cos(a) * -100.0f);
}

void TFrameTooling::debugCommands(const ToolingFrame& frame, TDebugTargets& targets) {
  if (mCommands.empty()) return;
  // A new director means a new stage: "@N" commands become due again, while mDoneForRun keeps the
  // "@+N" ones from repeating.
  if (frame.ruvDirector != mCommandsDirector) {
    mCommandsDirector = frame.ruvDirector;
    mDone.assign(mCommands.size(), false);
  }
  for (std::size_t i = 0; i < mCommands.size(); ++i) {
    const Command& command = mCommands[i];
    if (!command.timed) continue;
    if (command.fromControl) {
      // The count is signed 64-bit, so the 32-bit frame widens to it and -1 is not turned into a
      // huge number.
      if (mDoneForRun[i] || mFramesSinceFirstControl < 0 || mFramesSinceFirstControl < command.frame) continue;
      mDoneForRun[i] = true;
    } else {
      // Not tied to the exact frame: "@100" in a stage that starts at frame 450 runs at 450.
      if (mDone[i] || frame.frame < command.frame) continue;
      // Marked before it runs, so a command that is refused or fails is not tried again in this
      // stage.
      mDone[i] = true;
    }
    runCommand(command.text, frame, targets);
  }
}

// Tests prefixes in order, so "tpshine" has to come before "tp". The text still carries its "@"
// part, where the number parsers stop. Unknown text does nothing.
void TFrameTooling::runCommand(const std::string& text, const ToolingFrame& frame, TDebugTargets& targets) {
  if (startsWith(text, "bathdemo")) {
    // The action happens while the print's arguments are evaluated, so dropping the line would
    // drop the action.
    print("[port] KVR_PORT_DEBUG_CALL: bathdemo, bathtub %p\n", targets.overturnBathtub());
  } else if (startsWith(text, "tpshine") || startsWith(text, "npcs")) {
    // No shine and no talk actor exists in any stage yet.
  } else if (startsWith(text, "tp")) {
    // A player at NaN or infinity (or past the pad scripts' ±1e9 points, where a float's step is
    // 64 units) never comes back: each frame's arithmetic carries it on.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const auto held = [](float v) { return std::isfinite(v) && std::fabs(v) <= 1e9f; };
    // sscanf accepts "nan" and "inf" as numbers, so a count of three alone does not prove the
    // point usable.
    if (std::sscanf(text.c_str() + 2, "%f;%f;%f", &x, &y, &z) != 3 || !held(x) || !held(y) || !held(z)) {
      print("[port] KVR_PORT_DEBUG_CALL: %s refused: tpX;Y;Z takes three numbers from -1e9 to 1e9\n", text.c_str());
    } else if (frame.hasPlayer && targets.movePlayer(x, y, z)) {
      print("[port] KVR_PORT_DEBUG_CALL: tp %.0f %.0f %.0f\n", static_cast<double>(x), static_cast<double>(y),
            static_cast<double>(z));
    }
  } else if (startsWith(text, "flag")) {
    // Hexadecimal: "flag1f@10" sets 0x1f.
    const auto id = static_cast<std::uint32_t>(std::strtoul(text.c_str() + 4, nullptr, 16));
    targets.setFlag(id);
    print("[port] KVR_PORT_DEBUG_CALL: flag %x set\n", id);
  } else if (startsWith(text, "stage")) {
    if (frame.ruvDirector != nullptr) {
      const auto code = static_cast<std::uint32_t>(std::strtoul(text.c_str() + 5, nullptr, 16));
      targets.requestStageChange(static_cast<std::uint16_t>(code));
      print("[port] KVR_PORT_DEBUG_CALL: stage %x\n", code);
    }
  } else if (startsWith(text, "hmap")) {
    const THeightProbe* map = targets.map();
    // The command is already marked done, so it does not wait for a map to load.
    if (map == nullptr) return;
    // The file's bytes are the tooling's own: the current heap is the stage's solid heap, which
    // cannot take them back.
    platform::MallocScope hostMemory;
    const HeightMapArea area = parseHeightMapCommand(text.c_str() + 4);
    char name[96];
    std::snprintf(name, sizeof name, "hmap_%d_%d_%d_f%u.bin", targets.area(), targets.scenario(), area.y, frame.frame);
    // Must come before buildHeightMap(), which reserves and probes every cell. The product is
    // taken in 64 bits because two large counts can exceed 32.
    if (std::int64_t{area.columns()} * area.rows() > kHeightMapMaxCells) {
      print("[port] KVR_PORT_DEBUG_CALL: hmap %s refused: %dx%d cells\n", name, area.columns(), area.rows());
      return;
    }
    const std::vector<std::uint8_t> bytes = buildHeightMap(area, *map);
    FILE* file = std::fopen(name, "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Kept apart from the write test so that the file is closed after a short write too. fclose
    // flushes buffered bytes, so its failure also means an incomplete file.
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed) {
      print("[port] KVR_PORT_DEBUG_CALL: hmap %s could not be written\n", name);
      return;
    }
    print("[port] KVR_PORT_DEBUG_CALL: hmap %s (%dx%d, step %d)\n", name, area.columns(), area.rows(), area.step);
  } else if (startsWith(text, "sunglass")) {
    // The character after the eight-letter name decides: "sunglass0@50" gives false,
    // "sunglass1@50" true, and so does "sunglass@50", where that character is the "@".
    const bool off = text.size() > 8 && text[8] != '0';
    print("[port] KVR_PORT_DEBUG_CALL: sunglass %d at frame %u: %s\n", off ? 1 : 0, frame.frame,
          targets.changeSunglass(off) ? "changing" : "no tint");
  } else if (startsWith(text, "hatch")) {
    print("[port] KVR_PORT_DEBUG_CALL: hatch, egg %p tarbo %p fruit %p\n", static_cast<void*>(nullptr),
          static_cast<void*>(nullptr), static_cast<void*>(nullptr));
  }
}
