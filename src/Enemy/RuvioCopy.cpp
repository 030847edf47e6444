// The copy's body: its links file, recordings, set-up, the synthetic input of its states, the node
// decision and the per-frame order it runs of the player's own control.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/ERuvio.h"
#include "Enemy/MinorEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/Pollution.h"
#include "Player/RuvioModel.h"
#include "Sound/Bgm.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"
#include "port/route.h"

// Runs a computer-driven double of the player: each frame a state writes made-up pad input, or a
// recording supplies it, and the player's own status code moves the body from that input. setup
// has to come first, because it loads the settings, node links and recordings that the states
// read. At a rail node chooseRoute picks a link by where the player stands and starts its
// recording; playRecording feeds it frame by frame, and endOfRoute picks what follows. States hand
// over through changeCopyState and share one timer. The owner supplies the rail, the start mode
// and the hit list.
TRuvioCopy* gpRuvioCopy = nullptr;

namespace {

// The story flag that picks the copy's folder and start route.
constexpr std::uint32_t kRuvioCopyFolderFlag = 0x60003;
// readController compares with this cap but scales with a literal 64, so the two have to change
// together.
constexpr std::int32_t kRuvioCopyStickCap = 64;
// In 16-bit angle units, where 65536 is a full turn: 384 is about 2.1 degrees a frame.
constexpr std::int16_t kRuvioCopyTurnStep = 384;
// Compared with a squared length, so points closer than 2^-9 (about 0.002 units) count as one
// point.
constexpr float kRuvioCopyTinySquared = 3.8146973e-6f;  // 2^-18
constexpr std::uint32_t kRuvioCopyEffectChange = 237, kRuvioCopyEffectMoveA = 426, kRuvioCopyEffectMoveB = 427,
                        kRuvioCopyEffectWater = 231;
constexpr std::uint32_t kRuvioCopySoundChange = 6518, kRuvioCopySoundArrive = 6524, kRuvioCopySoundDraw = 6528,
                        kRuvioCopySoundWater = 26626;
constexpr std::int32_t kRuvioCopyAnmFall = 44, kRuvioCopyAnmDown = 318, kRuvioCopyAnmStand = 276,
                       kRuvioCopyAnmGate = 297;
// Nodes H and I of the area-1 route.
constexpr std::int32_t kRuvioCopyNodeH = 7, kRuvioCopyNodeI = 8;
// ハムクリマネージャー: the walkers the copy leaves behind along its rail.
constexpr const char* kRuvioCopyWalkerManager =
    "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";

// Indexed by the same folder number as ruvioCopyFolderPath, but the names run differently: folder
// 1 has its settings in pad2 and its recordings and links in pad1.
const char* const kRuvioCopySettings[3] = {"/../map/pad/Setting.prm", "/../map/pad2/Setting.prm",
                                           "/../map/pad3/Setting.prm"};

// The folder of recordings and links: pad for folder 0, pad1 and pad2 for the others.
void ruvioCopyFolderPath(std::int32_t folder, const char* file, char* out, std::size_t size) {
  if (folder == 0) std::snprintf(out, size, "/scene/map/map/pad/%s", file);
  else std::snprintf(out, size, "/scene/map/map/pad%d/%s", static_cast<int>(folder), file);
}


// Points that coincide give a zero vector instead of a division by zero, so a dot product with the
// result is 0 and not NaN.
Vec ruvioCopyUnit(const Vec& from, const Vec& to) {
  Vec d{to.x - from.x, to.y - from.y, to.z - from.z};
  const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
  if (sq <= kRuvioCopyTinySquared) return {0.0f, 0.0f, 0.0f};
  const float l = std::sqrt(sq);
  return {d.x / l, d.y / l, d.z / l};
}

// The z difference goes first, as in the angle to the player in readController, so both kinds of
// heading can be stored in mFacing and compared.
std::int16_t ruvioCopyHeading(const Vec& from, const Vec& to) { return atan2S16(to.z - from.z, to.x - from.x); }

// A negative scenario matches whatever scenario is running. Without a director no area matches.
bool ruvioCopyArea(std::int32_t area, std::int32_t scenario = -1) {
  const TRuvDirector* d = TRuvDirector::current();
  return d != nullptr && d->mArea == area && (scenario < 0 || d->mScenario == scenario);
}

// Without a flag store the value is 0, which setup treats as a copy that stays gone.
std::int32_t ruvioCopyFlagValue() {
  const TFlagStore* flags = TFlagStore::instance();
  return flags != nullptr ? flags->getValue(kRuvioCopyFolderFlag) : 0;
}

// Pads are numbered from 1 here: number 2 reads mPads[1]. Numbers outside 1 to 4 give null.
TPlayerPad* ruvioCopyDirectorPad(std::int32_t number) {
  const TRuvDirector* d = TRuvDirector::current();
  if (d == nullptr || d->mPads == nullptr || number < 1 || number > 4) return nullptr;
  return d->mPads[number - 1];
}

}  // namespace

// ---- Recordings ----

bool TRuvioCopyRecording::load(const char* path) {
  // Cleared first, so a load that fails on any of the paths below leaves the recording marked
  // absent, even if an earlier load had worked.
  mPresent = false;
  void* data = ZCOFileLoader::getResourceByPath(path);
  if (data == nullptr) return false;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(data, nullptr);
  if (size == 0xFFFFFFFFu) return false;
  mPresent = mPlayer.init(static_cast<std::uint8_t*>(data), size, path);
  return mPresent;
}

// Does nothing for an absent recording and reports nothing, so callers test mPresent themselves
// before they enter a state that plays it.
void TRuvioCopyRecording::start() {
  if (!mPresent) return;
  mPlayer.rewind();
  mPlayer.mState = TPadRecordPlayer::kPlaying;
}

// ---- The body ----

TRuvioCopy::TRuvioCopy(ERuvio* owner) : mOwner(owner) {}

// The global is cleared only when it points at this copy, so destroying another one leaves the
// registered copy reachable.
TRuvioCopy::~TRuvioCopy() {
  if (gpRuvioCopy == this) gpRuvioCopy = nullptr;
}

// The kind set here is provisional; setup settles it from the owner's name.
void TRuvioCopy::initValues() {
  resetBodyState();
  mCopyKind = kShadowCopy;
  initModel();
  // No head gear, no water gun of its own and no ride creature.
  mWaterGun.init();
  mWaterGun.mWater = 0;
  initEffects();
}

// An empty rail counts as no rail. Callers that get a graph may therefore rely on at least one
// node, as the modulo in startDidivuvu does.
TRailGraph* TRuvioCopy::graph() const {
  TRailGraph* g = mOwner != nullptr && mOwner->mTracer != nullptr ? mOwner->mTracer->mGraph : nullptr;
  return g != nullptr && g->getNodeCount() > 0 ? g : nullptr;
}

std::int32_t TRuvioCopy::nearestNode() const {
  const TRailGraph* g = graph();
  return g != nullptr ? g->findNearestNode(mPosition, 0) : -1;
}

// A node the rail lacks yields the copy's own position, so a move to it leaves the copy where it
// stands. Node H, for example, needs a rail of at least 8 nodes.
void TRuvioCopy::nodePoint(std::int32_t node, Vec* out) const {
  const TRailGraph* g = graph();
  if (g == nullptr || node < 0 || node >= g->getNodeCount()) {
    *out = mPosition;
    return;
  }
  g->getNodePosition(node, out);
}

// The H-to-I run ignores the route number; the area-1 runs read the alternative table and the rest
// the folder's recordings. The result is null for a route out of range and may also be a recording
// that failed to load, so test mPresent too. Pointers into mRecordings last only until
// loadRecordings resizes it.
TRuvioCopyRecording* TRuvioCopy::recording(std::int32_t route) {
  if (mCopyState == kStateRunHToI) return &mHiRecording;
  if (mUseAltRecordings || mCopyState == kStateRunAreaRoute) {
    return route >= 0 && route < kAltRecordings ? &mAltRecordings[static_cast<std::size_t>(route)] : nullptr;
  }
  return route >= 0 && static_cast<std::size_t>(route) < mRecordings.size() ? &mRecordings[static_cast<std::size_t>(route)]
                                                                            : nullptr;
}

void TRuvioCopy::trace(const char* event) const {
  if (!port::trace_family_on("enemy3")) return;
  char hex[96];
  enemyNameHex(mOwner != nullptr ? mOwner->mName : nullptr, hex, sizeof hex);
  port::trace_family("enemy3", "%s %s state %d route %d water %d at %.3f %.3f %.3f", event, hex,
                     static_cast<int>(mCopyState), static_cast<int>(mRoute), static_cast<int>(mWaterCount), mPosition.x,
                     mPosition.y, mPosition.z);
}

// Restarts the shared timer even when the state stays the same. It doesn't end the caller's work:
// code after the call still runs and may change the state again in the same frame.
void TRuvioCopy::changeCopyState(std::int16_t state) {
  mCopyState = state;
  mStateTimer = 0;
  trace("state");
}

// The flag is inverted: switching checks on clears the no-check bit. Body and owner are switched
// together, so one isn't left hittable while the other is hidden.
void TRuvioCopy::setHitChecks(bool on) {
  for (HitActor* a : {static_cast<HitActor*>(this), static_cast<HitActor*>(mOwner)}) {
    if (a == nullptr) continue;
    if (on) a->mHitFlags &= ~HitActor::kHitNoCheck;
    else a->mHitFlags |= HitActor::kHitNoCheck;
  }
}

// The table is emptied before the file is looked up. When the file can't be found every node is
// without links, and chooseRoute then sends the copy back to waiting.
void TRuvioCopy::loadLinks(std::int32_t folder) {
  mLinks = TRuvioCopyLinks{};
  char path[96];
  ruvioCopyFolderPath(folder, "linkdata.bin", path, sizeof path);
  void* data = ZCOFileLoader::getResourceByPath(path);
  if (data == nullptr) return;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(data, nullptr);
  if (size == 0xFFFFFFFFu) return;
  parseRuvioCopyLinks(static_cast<const std::uint8_t*>(data), size, path, &mLinks);
}

// Needs the kind and the links settled first: a runner takes a fixed number of runs, a shadow copy
// one recording for each route name in the links. A recording that fails to load keeps its slot,
// because the links address recordings by index and a skipped slot would shift the later ones.
void TRuvioCopy::loadRecordings(std::int32_t folder) {
  mRecordings.clear();
  char name[32], path[96];
  if (isRunner()) {
    mRecordings.resize(kRunnerRuns);
    for (std::int32_t i = 0; i < kRunnerRuns; ++i) {
      std::snprintf(name, sizeof name, "tutorialAB%d.pad", static_cast<int>(i));
      ruvioCopyFolderPath(folder, name, path, sizeof path);
      mRecordings[static_cast<std::size_t>(i)].load(path);
    }
    return;
  }
  mRecordings.resize(mLinks.mRouteNames.size());
  for (std::size_t i = 0; i < mLinks.mRouteNames.size(); ++i) {
    std::snprintf(name, sizeof name, "tutorial%s.pad", mLinks.mRouteNames[i].data());
    ruvioCopyFolderPath(folder, name, path, sizeof path);
    mRecordings[i].load(path);
  }
}

// The steps depend on each other: the kind and the links come before the recordings, the rail
// before the start node is looked up, and the recordings before the first state is confirmed. The
// state is kept in a local until the end because later steps may override it.
void TRuvioCopy::setup() {
  // 1: the constants, hidden from the hit checks until the settings say otherwise.
  mCopyFlags = kFlagShown;
  mCopyState = kStateLookAtPlayer;
  mWaterCount = 0;
  mAngleToPlayer = mTargetAngle = 0;
  mDistToPlayer = 0.0f;
  mStateTimer = 0;
  mJiggleAmplitude = 2.5f;
  mTouchRadius = 120.0f;
  mFogDuration = 120;
  mTalkCount = 3;
  mMaxJumpSpeed = 15.0f;
  mWarpSpeed = 10.0f;
  mWarpNode = 0;
  mFogTimer = 0;
  setHitChecks(false);

  // 2, 3: the role.
  const char* ownerName = mOwner != nullptr ? mOwner->mName : nullptr;
  mRunnerModel = false;
  // Both the owner's name and the model file are needed; with the name alone the copy is set up as
  // a shadow copy.
  if (ownerName != nullptr && std::strcmp(ownerName, ERuvio::kRunnerName) == 0 &&
      ZCOFileLoader::getResourceByPath("/scene/map/map/pad/didivuvu_model.bmd") != nullptr) {
    mRunnerModel = true;
    mCopyKind = kRunner;
  } else {
    mCopyKind = kShadowCopy;
  }

  // 4: settings by the story flag. Values above 3 have no folder of their own: they take folder 0,
  // so every copy has settings.
  const std::int32_t flag = ruvioCopyFlagValue();
  const std::int32_t folder = flag == 2 ? 1 : flag == 3 ? 2 : 0;
  mSettings = std::make_unique<TRuvioCopyParams>(kRuvioCopySettings[folder]);
  mSettings->load();
  mPadFolder = static_cast<std::uint8_t>(folder);
  // With flag 0 the copy stays out of the hit checks, which goes with the gone state forced on it
  // further down.
  setHitChecks(flag != 0);
  mWaterCount = mSettings->mWaterCtMax.get();

  // 5 to 7: links, the folder's rail, recordings.
  loadLinks(folder);
  // Folder 0 keeps the rail the tracer already has. Flag 3 gives folder 2 and so the rail
  // ruviomodoki2. This has to precede the first use of graph(), or the start node would be taken
  // from the old rail.
  if (folder != 0 && gConductor != nullptr && mOwner != nullptr && mOwner->mTracer != nullptr) {
    char rail[24];
    std::snprintf(rail, sizeof rail, "ruviomodoki%d", static_cast<int>(folder));
    mOwner->mTracer->setGraph(gConductor->getGraphByName(rail));
  }
  loadRecordings(folder);

  // 8, 9: the pad, the first state and the start route.
  mPad = ruvioCopyDirectorPad(2);
  mCopyFlags = kFlagShown;
  const std::uint32_t mode = mOwner != nullptr ? mOwner->mStartMode : 9;
  std::int16_t state = mode == 0 ? kStateWaitAtNode : mode == 1 ? kStateRunRoute : mode == 2 ? kStateCarry
                       : mode == 3 ? kStateAtGoal : kStateGone;
  // The same mapping as the folder: flag 2 reads the owner's second start route, flag 3 the third
  // and other values the first.
  const std::int32_t entry = flag == 3 ? 2 : flag == 2 ? 1 : 0;
  mRoute = mOwner != nullptr ? static_cast<std::int32_t>(mOwner->mStartRoute[entry]) : 0;
  // Overrides the owner's start mode.
  if (flag == 0) state = kStateGone;

  // 10, 11: on the start node, its recording started.
  if (const TRailGraph* g = graph(); g != nullptr && mRoute >= 0 && mRoute < g->getNodeCount()) {
    Vec at;
    g->getNodePosition(mRoute, &at);
    // Body and owner are both put on the node; moving just one would leave the hit list and the
    // rail walk working from another place.
    moveRequest(at);
    if (mOwner != nullptr) mOwner->mPosition = at;
  }
  // Started whatever the first state is. Frames are consumed only in the running states, and
  // chooseRoute rewinds a recording before playing it, so an early start does no harm to a copy
  // that waits.
  if (TRuvioCopyRecording* r = recording(mRoute); r != nullptr && !mRecordings.empty()) r->start();
  // A route without its recording is never played: the copy waits at the node instead.
  if (state == kStateRunRoute && (recording(mRoute) == nullptr || !recording(mRoute)->mPresent)) state = kStateWaitAtNode;

  // 12: the area-1 routes to H and from H to I.
  if (ruvioCopyArea(1, 1)) {
    static const char* const kAlt[] = {"BH", "CH", "DH", "EH", "FH", "GH"};
    char path[96];
    for (std::int32_t i = 0; i < 6; ++i) {
      std::snprintf(path, sizeof path, "/scene/map/map/pad/tutorial%s.pad", kAlt[i]);
      // The slot is the number of the node the run starts from: BH goes into slot 1 and GH into
      // slot 6, just below H at 7. runAwayWarp relies on this when it uses its warp node as the
      // route.
      mAltRecordings[static_cast<std::size_t>(i + 1)].load(path);
    }
    mHiRecording.load("/scene/map/map/pad/tutorialHI.pad");
  }

  // 13: the extra players of area 12 read their pads.
  if (ruvioCopyArea(12)) {
    static const char* const kExtra[] = {"\x83\x8B\x83\x94\x83\x42\x83\x49\x82\x51\x82\x6F",   // ルヴィオ２Ｐ
                                         "\x83\x8B\x83\x94\x83\x42\x83\x49\x82\x52\x82\x6F",   // ルヴィオ３Ｐ
                                         "\x83\x8B\x83\x94\x83\x42\x83\x49\x82\x53\x82\x6F"};  // ルヴィオ４Ｐ
    for (std::int32_t i = 0; i < 3; ++i) {
      if (ownerName != nullptr && std::strcmp(ownerName, kExtra[i]) == 0) {
        // The second player gets kind 3 and pad 2, the fourth kind 5 and pad 4.
        mCopyKind = static_cast<std::uint8_t>(3 + i);
        mPad = ruvioCopyDirectorPad(2 + i);
      }
    }
    // Applies to every copy in this area, also one whose name matched none of the three; that one
    // keeps pad 2. It also replaces the gone state that flag 0 would have given.
    state = kStatePadDriven;
  }

  // 14: drawn, waiting.
  mDisplayFlags |= 0x2u;
  mStatus = mPrevStatus = kStatusWait;
  mCopyState = state;
  mStateTimer = 0;
  trace("setup");
}

// ---- Input ----

float TRuvioCopy::shapeStick(float v) {
  // Values within 8 of the centre are dropped and the rest move 6 toward it. The output therefore
  // starts at 2, not 0: 8 becomes 2, 70 becomes 64 and -20 becomes -14.
  if (v <= -8.0f) return v + 6.0f;
  if (v >= 8.0f) return v - 6.0f;
  return 0.0f;
}

// Builds one frame of input in a fixed order: measure the player, clear the pad, let the state
// write to it, shape the stick, let a recording override the result, then raise the input flags. A
// state writes raw values and leaves shaping to this method.
void TRuvioCopy::readController() {
  const TRuvio* player = gPlayerCurrent;
  // Measured before runState, whose distance tests and turns use these values. Without a player
  // the last ones stay.
  if (player != nullptr) {
    mAngleToPlayer = atan2S16(player->mPosition.z - mPosition.z, player->mPosition.x - mPosition.x);
    const float dx = player->mPosition.x - mPosition.x, dz = player->mPosition.z - mPosition.z;
    mDistToPlayer = std::sqrt(dx * dx + dz * dz);
  }
  // A pad-driven copy takes the player's own path and runs no state, so none of the synthetic
  // input below touches it.
  if (mCopyState == kStatePadDriven) {
    TRuvio::readController();
    return;
  }
  // Saved before the clearing below, because presses are worked out from the difference between
  // this frame's buttons and the last.
  mPrevHeld = mInput.mHeld;
  mInput.mStickX = mInput.mStickY = 0;
  mInput.mHeld = mInput.mPressed = 0;
  mInput.mRightRaw = mInput.mLeftRaw = 0;

  runState();

  float sx = shapeStick(static_cast<float>(mInput.mStickX)), sy = shapeStick(static_cast<float>(mInput.mStickY));
  float length = std::sqrt(sx * sx + sy * sy);
  if (length > static_cast<float>(kRuvioCopyStickCap)) {
    // Both axes are scaled by the same old length, which keeps the direction: 96 and -72 have
    // length 120 and become 51.2 and -38.4, length 64.
    sx = sx * 64.0f / length;
    sy = sy * 64.0f / length;
    length = 64.0f;
  }
  mInput.mShapedX = sx;
  mInput.mShapedY = sy;
  mInput.mLength = length;
  // States usually just hold a button and the press follows from here. A button held in the
  // previous frame too gives no new press, so a state that wants one has to let go for a frame.
  mInput.mPressed = mInput.mHeld & ~mPrevHeld;
  const float ratio = length / 64.0f;
  // A squared curve with its top at 32: a full stick of 64 gives 32, while half a stick gives 8, a
  // quarter of that.
  mStickMagnitude = ratio * ratio * 64.0f * 0.5f;
  // A centred stick has no direction, so the present facing is kept instead of turning the copy to
  // angle 0.
  mStickDirection = mStickMagnitude > 0.0f ? atan2S16(-sy, sx) : mFacing;

  // Comes after runState and the shaping, so the recorded values win. A recording that runState
  // has just started delivers its first frame in this same call.
  if (mCopyState == kStateRunRoute || mCopyState == kStateRunAreaRoute || mCopyState == kStateRunHToI ||
      mCopyState == kStateRunnerRun) {
    playRecording();
  }

  // Worked out after playRecording, which fills in the raw triggers; any earlier and recorded
  // trigger pulls would be lost.
  mInput.mRightLevel = triggerLevel(mInput.mRightRaw);
  mInput.mLeftLevel = triggerLevel(mInput.mLeftRaw);
  mTriggerLevels[0] = mInput.mLeftLevel;
  mTriggerLevels[1] = mInput.mRightLevel;
  if (mStickMagnitude > 0.0f) mInputFlags |= kInStick;
  if ((mInput.mPressed & kButtonA) != 0) mInputFlags |= kInJump;
  if ((mInput.mHeld & kButtonA) != 0) mInputFlags |= kInJumpHeld;
  if ((mInput.mHeld & kButtonB) != 0) mInputFlags |= kInActionHeld;
  if ((mInput.mPressed & kButtonB) != 0) mInputFlags |= kInAction | kInActionAir;
}

// Replaces the synthetic input with the next recorded frame and, once the recording is over, moves
// to the state that follows. A recording that can't be played counts as over at once, so a running
// state doesn't hang.
void TRuvioCopy::playRecording() {
  TRuvioCopyRecording* r = recording(mRoute);
  TPadRecordFrame frame;
  if (r != nullptr && r->mPresent && r->mPlayer.nextFrame(&frame) == 1) {
    float speed = 0.0f;
    // The stream word holds the bits of a float. They are copied, since a numeric conversion would
    // give a different value and a pointer cast would break aliasing rules.
    std::memcpy(&speed, &frame.mStream0, sizeof speed);
    // A recording is outside data: no number, or one beyond the stick's, is no speed.
    if (!(speed > 0.0f) || !std::isfinite(speed)) speed = 0.0f;
    // The cap is the most that readController's stick curve yields, so a recorded run can't exceed
    // a full stick.
    mStickMagnitude = std::min(speed, 32.0f);
    mStickDirection = static_cast<std::int16_t>(frame.mStream1);
    mInput.mHeld = frame.mHeld;
    mInput.mPressed = frame.mPressed;
    mInput.mRightRaw = frame.mStream3;
    mInput.mLeftRaw = frame.mStream4;
    if (mCopyState == kStateRunRoute && mSettings != nullptr && mSettings->mPolluteFlag.get() == 1)
      stampGoopHere(mSettings->mPolluteSize.get());
  }
  // Tested after the frame was applied, so the input of the last frame still drives the body while
  // the state already changes.
  if (r != nullptr && r->isPlaying()) return;
  switch (mCopyState) {
    case kStateRunRoute: endOfRoute(); break;
    case kStateRunAreaRoute:
    case kStateRunHToI:
      changeStatus(kStatusDownPose, 0, true);
      setAnimation(kRuvioCopyAnmStand, 1.0f);
      // The argument is evaluated before the state is overwritten, so it still sees which run
      // ended: an area route leads to waiting at H, the H-to-I run to the goal.
      changeCopyState(mCopyState == kStateRunAreaRoute ? kStateWaitAtH : kStateReachedGoal);
      break;
    case kStateRunnerRun:
      mCopyFlags |= kFlagReached;
      changeCopyState(kStateAtGoal);
      break;
    default: break;
  }
}

void TRuvioCopy::stampGoopHere(float size) {
  if (TPollution* goop = TPollution::current()) goop->stamp(1, mPosition.x, mPosition.y, mPosition.z, size);
}

void TRuvioCopy::turnTowardPlayer() {
  // The cast wraps the difference to the shorter way round. With the copy at 32000 and the player
  // at -32000 the raw difference is -64000, which wraps to 1536, a small turn across the half-turn
  // mark.
  const std::int32_t diff = static_cast<std::int16_t>(mAngleToPlayer - mFacing);
  // What shrinks toward 0 is the remaining difference. From facing 0 with the player at 1000 it
  // falls to 616, so the new facing is 384; the last step lands exactly on the player's angle.
  mFacing = static_cast<std::int16_t>(mAngleToPlayer - approachS32(diff, 0, kRuvioCopyTurnStep, kRuvioCopyTurnStep));
  mModelYaw = mFacing;
}

// Speed and stick history are dropped along with the move, so nothing left over from the previous
// run carries the copy off the node.
void TRuvioCopy::standAt(const Vec& point) {
  moveRequest(point);
  mVelocity = {0.0f, 0.0f, 0.0f};
  mForwardSpeed = 0.0f;
  clearStickHistory();
  changeStatus(kStatusWait, 0, true);
}

// Makes the copy face the player and press A, but only when the nearest node carries the jump
// flag. Callers use it just before leaving a node.
void TRuvioCopy::nodeJumpCheck() {
  const TRailGraph* g = graph();
  const std::int32_t n = nearestNode();
  if (g == nullptr || n < 0 || (g->getNodeFlags(n) & kNodeJump) == 0) return;
  mFacing = mModelYaw = mAngleToPlayer;
  // Both are set because a call from endOfRoute comes after readController has derived the
  // presses; held alone would raise no jump there.
  mInput.mHeld |= kButtonA;
  mInput.mPressed |= kButtonA;
}

// Picks the link that leads away from the player. A cosine of 1 points straight at the player and
// -1 straight away. Returns the slot number, or -1 when no link is present. Without the random
// choice the smallest cosine wins, and of equal ones the earlier slot.
std::int32_t TRuvioCopy::chooseLink(const float* cosines, const bool* present, bool random, float power, float u) {
  std::int32_t first = -1;
  for (std::int32_t k = 0; k < TRuvioCopyLinks::kLinksPerNode; ++k) {
    if (present[k] && first < 0) first = k;
  }
  if (first < 0) return -1;
  if (random) {
    float weights[TRuvioCopyLinks::kLinksPerNode] = {};
    float sum = 0.0f;
    for (std::int32_t k = 0; k < TRuvioCopyLinks::kLinksPerNode; ++k) {
      if (!present[k]) continue;
      const float base = 1.0f - cosines[k];
      // The clamp matters because rounding can put a cosine just above 1, and a negative base with
      // a fractional power gives NaN. With power 1 a link straight away weighs 2, one sideways 1
      // and one at the player 0.
      weights[k] = std::pow(base > 0.0f ? base : 0.0f, power);
      sum += weights[k];
    }
    // All weights 0 (every link straight at the player): the first link.
    if (!(sum > 0.0f)) return first;
    float running = 0.0f;
    for (std::int32_t k = 0; k < TRuvioCopyLinks::kLinksPerNode; ++k) {
      if (!present[k]) continue;
      running += weights[k] / sum;
      // With weights 2 and 1 the running sum is 0.667 and then 1, so u = 0.5 takes the first link
      // and u = 0.8 the second.
      if (u - running <= 0.0f) return k;
    }
    // Reached when rounding leaves the sum just short of u.
    return first;
  }
  std::int32_t best = -1;
  for (std::int32_t k = 0; k < TRuvioCopyLinks::kLinksPerNode; ++k) {
    if (present[k] && cosines[k] < 1.0f && (best < 0 || cosines[k] < cosines[best])) best = k;
  }
  // Every link straight at the player: the first, so the copy still leaves.
  return best >= 0 ? best : first;
}

// Runs every frame until the copy is settled on the node and a link is chosen. The early return in
// the air keeps the state, so the approach continues in the next frame. It ends either in a
// started recording or in waiting.
void TRuvioCopy::chooseRoute() {
  const TRailGraph* g = graph();
  const std::int32_t node = nearestNode();
  if (g == nullptr || node < 0) {
    changeCopyState(kStateWaitAtNode);
    return;
  }
  // 1: jumping off a jump node, the rise capped.
  nodeJumpCheck();
  if ((g->getNodeFlags(node) & kNodeJump) != 0 && mVelocity.y > mMaxJumpSpeed) mVelocity.y = mMaxJumpSpeed;
  // 2, 3: drawn toward the node; still in the air over a jump node, nothing more.
  ++mStateTimer;
  Vec n;
  g->getNodePosition(node, &n);
  // Each step covers a twentieth of the distance left, on all three axes: 5 units when the node is
  // 100 away. The pull eases off near the node, and standAt then closes the rest.
  moveRequest({mPosition.x + (n.x - mPosition.x) * 0.05f, mPosition.y + (n.y - mPosition.y) * 0.05f,
               mPosition.z + (n.z - mPosition.z) * 0.05f});
  const std::int32_t now = nearestNode();
  if (mStatus != kStatusWait && now >= 0 && (g->getNodeFlags(now) & kNodeJump) != 0) return;
  // 4: on the node.
  standAt(n);
  // 5, 6: the link.
  const TRuvio* player = gPlayerCurrent;
  // Taken from the node and not from the body, since the links start there. Without a player all
  // cosines are 0: the plain choice takes the first link and the random one weighs them equally.
  const Vec p = player != nullptr ? ruvioCopyUnit(n, player->mPosition) : Vec{0.0f, 0.0f, 0.0f};
  float cosines[TRuvioCopyLinks::kLinksPerNode] = {};
  bool present[TRuvioCopyLinks::kLinksPerNode] = {};
  if (static_cast<std::size_t>(node) < mLinks.mNodes.size()) {
    const TRuvioCopyLinks::Node& links = mLinks.mNodes[static_cast<std::size_t>(node)];
    for (std::int32_t k = 0; k < TRuvioCopyLinks::kLinksPerNode; ++k) {
      const TRuvioCopyLinks::Link& link = links[static_cast<std::size_t>(k)];
      // A target beyond the rail's last node is skipped like an empty slot, because links and rail
      // come from separate data and need not agree.
      if (link.mTarget == TRuvioCopyLinks::kNoLink || link.mTarget >= g->getNodeCount()) continue;
      Vec t;
      g->getNodePosition(link.mTarget, &t);
      const Vec l = ruvioCopyUnit(n, t);
      cosines[k] = l.x * p.x + l.y * p.y + l.z * p.z;
      present[k] = true;
    }
  }
  const bool random = mSettings != nullptr && mSettings->mRandomFlag.get() == 1;
  const float power = mSettings != nullptr ? mSettings->mRandomPow.get() : 1.0f;
  // Scales the draw to a fraction: 16384 becomes 0.5. It is drawn even when the random choice is
  // off, so the setting doesn't shift the random sequence for later users.
  const float u = static_cast<float>(port::game_rand()) * (1.0f / 32768.0f);
  const std::int32_t k = chooseLink(cosines, present, random, power, u);
  // A node without links (or whose route has no recording) keeps the copy waiting there.
  TRuvioCopyRecording* r = nullptr;
  std::int32_t route = -1;
  if (k >= 0) {
    route = mLinks.mNodes[static_cast<std::size_t>(node)][static_cast<std::size_t>(k)].mRoute;
    r = route < static_cast<std::int32_t>(mRecordings.size()) ? &mRecordings[static_cast<std::size_t>(route)] : nullptr;
  }
  if (r == nullptr || !r->mPresent) {
    changeCopyState(kStateWaitAtNode);
    return;
  }
  // 7: off along it.
  Vec t;
  // Indexing by k is valid here, because a recording was found only if a link had been chosen.
  g->getNodePosition(mLinks.mNodes[static_cast<std::size_t>(node)][static_cast<std::size_t>(k)].mTarget, &t);
  mRoute = route;
  mFacing = mModelYaw = ruvioCopyHeading(n, t);
  standAt(n);
  // Rewound while the copy stands still on the node: a recording holds stick input and not
  // positions, so the run ends in the right place only if it begins there.
  r->start();
  changeCopyState(kStateRunRoute);
}

// The checks are ranked: an empty-handed copy with the carry setting looks for something to pick
// up, then a goal node ends the journey, then the stop setting makes it wait. Otherwise it picks
// the next link.
void TRuvioCopy::endOfRoute() {
  if (mSettings != nullptr && mSettings->mCarryFlag.get() == 1 && mHeldObj == nullptr) {
    changeCopyState(kStateCarry);
    return;
  }
  const TRailGraph* g = graph();
  const std::int32_t node = nearestNode();
  if (g != nullptr && node >= 0 && (g->getNodeFlags(node) & kNodeGoal) != 0) {
    changeCopyState(kStateAtGoal);
  } else if (mSettings != nullptr && mSettings->mStopFlag.get() == 1) {
    changeCopyState(kStateWaitAtNode);
  } else {
    nodeJumpCheck();
    changeCopyState(kStateChooseRoute);
  }
}

void TRuvioCopy::afterRoute() {
  // The flag works once. After the princess has been picked up the copy moves on even with the
  // stop setting on, and the next time that setting counts again.
  if ((mCopyFlags & kFlagCarriedPrincess) != 0) {
    mCopyFlags &= static_cast<std::uint16_t>(~kFlagCarriedPrincess);
  } else if (mSettings != nullptr && mSettings->mStopFlag.get() == 1) {
    changeCopyState(kStateWaitAtNode);
    return;
  }
  nodeJumpCheck();
  changeCopyState(kStateChooseRoute);
}

// Works over several frames: it scans for something to lift, starts the pick-up status and goes on
// once an object is held and that status is over. As long as nothing suitable is touched the copy
// stays in this state.
void TRuvioCopy::pickUp() {
  if (mHeldObj != nullptr && mStatus != kStatusPickUp) {
    afterRoute();
    return;
  }
  if (mOwner == nullptr) return;
  // Touches are read from the owner's hit list, so the owner has to take part in the hit checks
  // for this to find anything.
  for (std::uint16_t i = 0; i < mOwner->mHitCount; ++i) {
    HitActor* a = mOwner->mHitList[i];
    if (a == nullptr) continue;
    const std::uint32_t kind = a->mActorKind;
    const bool item = kind == 0x20000009 || kind == 0x20000022 || kind == 0x2000002A;
    const bool princess = kind == 0x4000018;
    if (!item && !princess) continue;
    if (princess) mCopyFlags |= kFlagCarriedPrincess;
    changeStatus(kStatusPickUp, 0, false);
  }
}

// Driven by the timer: it picks a node and bursts at 0, holds the effect point until 100, then
// moves that point to the node, and at 300 puts the body there and goes on. The body is hidden
// from frame 8 through 299.
void TRuvioCopy::runAwayWarp() {
  if (gParticleManager != nullptr) {
    gParticleManager->emitAndBindToPos(kRuvioCopyEffectMoveA, &mEffectPos, 1, this);
    gParticleManager->emitAndBindToPos(kRuvioCopyEffectMoveB, &mEffectPos, 1, this);
  }
  if (mStateTimer < 8 || mStateTimer > 299) mCopyFlags |= kFlagShown;
  else mCopyFlags &= static_cast<std::uint16_t>(~kFlagShown);
  Vec w;
  nodePoint(mWarpNode, &w);
  switch (mStateTimer) {
    case 0: {
      // Of two equally near nodes the later one.
      const TRailGraph* g = graph();
      if (g != nullptr) {
        float best = 0.0f;
        for (std::int32_t i = 0; i < g->getNodeCount(); ++i) {
          Vec n;
          g->getNodePosition(i, &n);
          const float d = vec3Distance(n, mPosition);
          if (i == 0 || d <= best) {
            best = d;
            mWarpNode = static_cast<std::int16_t>(i);
          }
        }
      }
      mEffectPos = {mPosition.x, mPosition.y + 80.0f, mPosition.z};
      if (gParticleManager != nullptr) gParticleManager->emit(kRuvioCopyEffectChange, &mEffectPos, 0, nullptr);
      startSound(kRuvioCopySoundChange);
      break;
    }
    case 100: {
      const Vec d = ruvioCopyUnit(mEffectPos, w);
      mEffectPos = {mEffectPos.x + d.x * mWarpSpeed, mEffectPos.y + d.y * mWarpSpeed, mEffectPos.z + d.z * mWarpSpeed};
      const float dx = w.x - mEffectPos.x, dz = w.z - mEffectPos.z;
      // Only the horizontal distance counts. With a speed of 10, a point 10 or more units away
      // sets 99, which the increment below turns back into 100, so this case repeats and moves one
      // step a frame.
      mStateTimer = mWarpSpeed * mWarpSpeed > dx * dx + dz * dz ? 200 : 99;
      break;
    }
    case 200: moveRequest({w.x, w.y + 5.0f, w.z}); break;
    case 220:
      if (gParticleManager != nullptr) gParticleManager->emit(kRuvioCopyEffectChange, &mEffectPos, 0, nullptr);
      startSound(kRuvioCopySoundArrive);
      break;
    case 300:
      moveRequest({w.x, w.y + 5.0f, w.z});
      if (ruvioCopyArea(1)) {
        Vec h;
        nodePoint(kRuvioCopyNodeH, &h);
        mFacing = mModelYaw = ruvioCopyHeading(w, h);
        changeStatus(kStatusWait, 0, true);
        // The warp node doubles as the slot in the alternative table, so a copy that warped to
        // node 3 plays the run from D to H.
        mRoute = mWarpNode;
        // Has to be set before recording() is called on the next line, or the lookup would go to
        // the folder's ordinary recordings.
        mUseAltRecordings = true;
        TRuvioCopyRecording* r = recording(mRoute);
        if (r != nullptr && r->mPresent) {
          r->start();
          changeCopyState(kStateRunAreaRoute);
        } else {
          changeCopyState(kStateWaitAtNode);
        }
      } else {
        changeStatus(kStatusWait, 0, true);
        nodeJumpCheck();
        changeCopyState(kStateChooseRoute);
      }
      // Returns ahead of the increment, so the next state begins with its timer at 0.
      return;
    default: break;
  }
  ++mStateTimer;
}

void TRuvioCopy::updateIdle() {
  if (mDistToPlayer < 800.0f) changeCopyState(kStateNear);
  // Beyond 1500 the copy always takes to the rail; nearer, it does so on draws of 135 or less. The
  // draw happens only within 1500. This test can replace the near state set just above.
  if (!(mDistToPlayer <= 1500.0f && port::game_rand() > 135) && mOwner != nullptr) {
    if (mOwner->mTracer != nullptr) mOwner->mTracer->mPrevious = -1;
    mOwner->goToNextGraphNode();
    changeCopyState(kStateAlongRail);
  }
}

// One step of the present state. It writes raw buttons into mInput, which readController has
// cleared beforehand and evaluates afterwards, so a button has to be set again each frame to stay
// held.
void TRuvioCopy::runState() {
  const TRuvio* player = gPlayerCurrent;
  switch (mCopyState) {
    case kStateIdle: updateIdle(); break;
    case kStateNear:
      if (mDistToPlayer < 400.0f) {
        mInput.mHeld |= kButtonA;
        changeCopyState(kStateJump);
      }
      if (mDistToPlayer >= 1300.0f) mCopyState = kStateIdle;
      break;
    case kStateJump:
      if ((mStatus & kStatusAirborne) != 0) {
        // A is let go for the first 10 frames of this status, so holding it again afterwards
        // registers as a fresh press.
        if (!(mStatus == 0x8A7 && mStatusTimer < 10)) {
          mInput.mHeld |= kButtonA;
          // Near the top of the arc, where the vertical speed is below 1, draws up to 4094 also
          // press B.
          if (std::fabs(mVelocity.y) < 1.0f && port::game_rand() <= 4094) mInput.mHeld |= kButtonB;
        }
      } else if (mStatus == 0x3800034B && mStatusTimer >= 10) {
        mInput.mHeld |= kButtonA;
      } else if ((mStatus & 0x600) != 0) {
        stampGoopHere(384.0f);
        changeCopyState(kStateIdle);
      }
      break;
    case kStateAway:
      if (mDistToPlayer <= 1500.0f) changeCopyState(kStateIdle);
      break;
    case kStateTurn:
      if (port::game_rand() <= 99) {
        mInput.mHeld |= kButtonA;
        changeCopyState(kStateJump);
      } else if (std::abs(static_cast<std::int32_t>(static_cast<std::int16_t>(mFacing - mTargetAngle))) <= 5462) {
        changeCopyState(kStateIdle);
      }
      break;
    case kStateWander: {
      if (mDistToPlayer < 1500.0f) {
        changeCopyState(kStateIdle);
        break;
      }
      // There is no break here, so the rolls below still run and may replace this state in the
      // same frame; the last change wins.
      if (port::game_rand() <= 9) changeCopyState(kStateAway);
      if (port::game_rand() <= 99) {
        mInput.mHeld |= kButtonA;
        changeCopyState(kStateJump);
        break;
      }
      // Both numbers are drawn before either test; the second serves as the new angle when the
      // first is low, and otherwise as the roll for taking to the rail.
      const std::int32_t r = port::game_rand(), s = port::game_rand();
      if (r <= 99) {
        mTargetAngle = static_cast<std::int16_t>(s);
        changeCopyState(kStateTurn);
        break;
      }
      if (s <= 49) {
        if (mOwner != nullptr) mOwner->goToNextGraphNode();
        changeCopyState(kStateAlongRail);
        break;
      }
      if (port::game_rand() <= 49) {
        stampGoopHere(384.0f);
        changeCopyState(kStateHidden);
      }
      if (mWallPoly != nullptr) {
        mInput.mHeld |= kButtonA;
        changeCopyState(kStateJump);
      }
      break;
    }
    case kStateAlongRail:
      if (mOwner != nullptr) {
        const Vec target = mOwner->getWalkTargetPos();
        // The owner is the one that walks the rail. Within 100 units of its target it gets the
        // next node: a random one when the player is over 3000 away, otherwise one away from the
        // player.
        if (vec3Distance(target, mOwner->mPosition) < 100.0f) {
          if (mDistToPlayer > 3000.0f) mOwner->goToRandomNextGraphNode();
          else mOwner->goToGraphNodeAwayFromRuvio();
        }
      }
      ++mStateTimer;
      // The timer is raised first, so walkers are requested at 100, 200 and so on, but not on
      // entering the state.
      if (mStateTimer % 100 == 0 && gConductor != nullptr) gConductor->makeEnemiesAppear(mPosition, kRuvioCopyWalkerManager, 1, 0);
      break;
    case kStateHidden: {
      setHitChecks(false);
      ++mStateTimer;
      const TPollution* goop = TPollution::current();
      // The copy stays hidden while there is goop under it, for at most 7200 counted frames.
      // Cleaning the spot brings it out early, and without any goop map it comes out at once.
      if (goop != nullptr && goop->isPolluted(mPosition.x, mPosition.y, mPosition.z) && mStateTimer < 7201) break;
      // Serves as the delay of the next state, which waits for it to run down before it turns the
      // hit checks back on.
      mDamageFlash = 120;
      changeCopyState(kStateReappear);
      break;
    }
    case kStateReappear:
      if (mDamageFlash <= 0) {
        changeCopyState(kStateIdle);
        setHitChecks(true);
      }
      break;
    case kStateGone:
      setHitChecks(false);
      mCopyFlags &= static_cast<std::uint16_t>(~kFlagShown);
      mDisplayFlags &= ~0x2u;
      changeStatus(kStatusDownPose, 0, false);
      break;
    case kStateFlyOff:
      if (mStateTimer < 8) mCopyFlags |= kFlagShown;
      else mCopyFlags &= static_cast<std::uint16_t>(~kFlagShown);
      setHitChecks(false);
      if (gParticleManager != nullptr) {
        gParticleManager->emitAndBindToPos(kRuvioCopyEffectMoveA, &mEffectPos, 1, this);
        gParticleManager->emitAndBindToPos(kRuvioCopyEffectMoveB, &mEffectPos, 1, this);
      }
      if (mStateTimer == 0) {
        mEffectPos = mCenterPos;
        if (gParticleManager != nullptr) gParticleManager->emit(kRuvioCopyEffectChange, &mEffectPos, 0, nullptr);
        startSound(kRuvioCopySoundChange);
      }
      if (mStateTimer >= 101) {
        // The step grows with the timer, so the point speeds up: at 101 it rises by about 2.5
        // units and moves about 3 along negative z, at 200 by 5 and 6.
        mEffectPos.y += static_cast<float>(mStateTimer) * 0.025f;
        mEffectPos.z += static_cast<float>(mStateTimer) * -0.03f;
      }
      ++mStateTimer;
      break;
    case kStateWaitAtNode:
      // The player has to be within the search distance and also below a height limit above the
      // copy, so one standing high overhead doesn't set it off.
      if (player != nullptr && mSettings != nullptr &&
          vec3Distance(player->mPosition, mPosition) < mSettings->mSearchDist.get() &&
          player->mPosition.y < mPosition.y + mSettings->mSearchHeight.get()) {
        nodeJumpCheck();
        changeCopyState(kStateChooseRoute);
      }
      break;
    case kStateChooseRoute: chooseRoute(); break;
    case kStateFallDown:
      changeStatus(kStatusDownPose, 0, true);
      setAnimation(kRuvioCopyAnmFall, 1.0f);
      if (!hasBody() || getAnimFrame(0) > 25.0f || playingAnimPasses(25.0f)) changeCopyState(kStateDown);
      break;
    case kStateDown: {
      changeStatus(kStatusDownPose, 0, true);
      setAnimation(kRuvioCopyAnmDown, 1.0f);
      mDownPos = mEffectPos = mPosition;
      const std::int32_t talk = eventMode();
      // In these event modes the frame isn't counted, so a conversation doesn't use up the time
      // the copy stays down.
      if (talk >= 1 && talk <= 4) break;
      ++mStateTimer;
      // In area 1 the copy doesn't get up by itself, however long it lies there.
      if (ruvioCopyArea(1)) break;
      if (mSettings != nullptr && mStateTimer > mSettings->mDownTime.get()) {
        // Refilled before it flees, so it takes the full number of water hits again to bring it
        // down.
        mWaterCount = mSettings->mWaterCtMax.get();
        changeCopyState(kStateRunAway);
      }
      break;
    }
    case kStateRunAway: runAwayWarp(); break;
    case kStateCarry: pickUp(); break;
    case kStatePaintStamp: afterRoute(); break;
    case kStateWaitAtH: {
      Vec h;
      nodePoint(kRuvioCopyNodeH, &h);
      // Requested every frame, which holds the copy on H whatever else moved it.
      moveRequest(h);
      turnTowardPlayer();
      changeStatus(kStatusWait, 0, false);
      interruptWait();
      if (player != nullptr && mSettings != nullptr &&
          vec3Distance(player->mPosition, mPosition) < mSettings->mSearchDist.get() &&
          player->mPosition.y < mPosition.y + mSettings->mSearchHeight.get()) {
        Vec i;
        nodePoint(kRuvioCopyNodeI, &i);
        mFacing = mModelYaw = ruvioCopyHeading(h, i);
        changeStatus(kStatusWait, 0, true);
        mRoute = 0;
        // Without the recording the state stays as it is and the copy goes on waiting at H.
        if (mHiRecording.mPresent) {
          mHiRecording.start();
          changeCopyState(kStateRunHToI);
        }
      }
      break;
    }
    case kStateAtGoal:
      turnTowardPlayer();
      changeStatus(kStatusWait, 0, false);
      interruptWait();
      break;
    case kStateGateDrawing: {
      Vec i;
      nodePoint(kRuvioCopyNodeI, &i);
      moveRequest(i);
      mFacing = mModelYaw = static_cast<std::int16_t>(0x8000);
      if (!hasBody() || isAnimationAtEnd()) {
        mEffectPos = mPosition;
        if (!(ruvioCopyArea(1, 1) || ruvioCopyArea(1, 9))) endEventBgm(0);
        if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kRuvioCopyEffectChange, &mEffectPos, 0, this);
        changeCopyState(kStateFlyOff);
      }
      break;
    }
    case kStateReachedGoal:
    case kStateLookAtPlayer: turnTowardPlayer(); break;
    default: break;
  }
}

// Without the hero's body files the copy has no animation to wait for.
bool TRuvioCopy::hasBody() const { return mModelSet != nullptr && mModelSet->mBody != nullptr; }

// ---- Messages and builtins ----

void TRuvioCopy::onWaterHit(HitActor* sender) {
  if (isRunner() || mSettings == nullptr || mSettings->mInvincibleFlag.get() != 0) return;
  // Water counts only while the copy runs a route, waits or chooses; in the other states a hit
  // changes nothing.
  if (mCopyState != kStateRunRoute && mCopyState != kStateWaitAtNode && mCopyState != kStateChooseRoute) return;
  // Tested before the count is lowered. With a count of 3 the first three hits bring it to 0 and
  // the fourth can knock the copy down, but only while it walks on a suitable spot; elsewhere that
  // hit has no effect and a later one may succeed.
  if (mWaterCount <= 0) {
    if (mStatus == kStatusWalk && isGoodSleepSpot()) {
      // Let go before the fall begins, so the copy doesn't lie down with something in its hands.
      if (mHeldObj != nullptr) releaseHeldActor();
      trace("down");
      changeCopyState(kStateFallDown);
    }
    return;
  }
  --mWaterCount;
  const Vec at = sender != nullptr ? sender->mPosition : mPosition;
  if (gParticleManager != nullptr) gParticleManager->emit(kRuvioCopyEffectWater, &at, 0, nullptr);
  startSoundAt(kRuvioCopySoundWater, &at);
  mFogTimer = mFogDuration;
  trace("water");
  // A waiting copy is startled into leaving, without the player having to come within the search
  // distance.
  if (mCopyState == kStateWaitAtNode) {
    emitSleepEffect();
    nodeJumpCheck();
    changeCopyState(kStateChooseRoute);
  }
}

// From a count of 3 the first two talks send the copy off to choose a route, and the third leaves
// it lying. Returns true whenever the copy was down to be talked to, also once the count is used
// up.
bool TRuvioCopy::onTalk() {
  if (isRunner() || mCopyState != kStateDown) return false;
  --mTalkCount;
  trace("talk");
  if (mTalkCount > 0) changeCopyState(kStateChooseRoute);
  return true;
}

void TRuvioCopy::reachGoal() {
  mCopyFlags |= kFlagReached;
  changeCopyState(kStateAtGoal);
}

// The animation is set before the state changes, because the gate state ends as soon as the
// current animation is over.
void TRuvioCopy::startGateDrawing() {
  changeStatus(kStatusDownPose, 0, true);
  setAnimation(kRuvioCopyAnmGate, 1.0f);
  changeCopyState(kStateGateDrawing);
  startSound(kRuvioCopySoundDraw);
}

// The effect is bound to the address of mEffectPos, so the position is written before it is
// emitted. The music is left alone in scenarios 1 and 9 of area 1.
void TRuvioCopy::startDisappear(std::int16_t state) {
  mEffectPos = mPosition;
  if (!(ruvioCopyArea(1, 1) || ruvioCopyArea(1, 9))) endEventBgm(0);
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kRuvioCopyEffectChange, &mEffectPos, 0, this);
  changeCopyState(state);
}

// A run number out of range or a recording that failed to load changes nothing at all. Otherwise
// the runner is lined up on the nearest node before the recording starts.
void TRuvioCopy::startDidivuvu(std::int32_t run) {
  if (run < 0 || static_cast<std::size_t>(run) >= mRecordings.size() ||
      !mRecordings[static_cast<std::size_t>(run)].mPresent) {
    return;
  }
  const TRailGraph* g = graph();
  const std::int32_t node = nearestNode();
  if (g != nullptr && node >= 0) {
    Vec n, next;
    g->getNodePosition(node, &n);
    // Wraps at the end of the rail: on the last of 5 nodes, number 4, the runner faces node 0.
    g->getNodePosition((node + 1) % g->getNodeCount(), &next);
    mFacing = mModelYaw = ruvioCopyHeading(n, next);
    moveRequest(n);
  }
  mVelocity = {0.0f, 0.0f, 0.0f};
  mForwardSpeed = 0.0f;
  clearStickHistory();
  changeStatus(kStatusWait, 0, true);
  mRoute = run;
  // Cleared so that the end of this run can be told from the end of an earlier one; playRecording
  // sets it again.
  mCopyFlags &= static_cast<std::uint16_t>(~kFlagReached);
  mRecordings[static_cast<std::size_t>(run)].start();
  changeCopyState(kStateRunnerRun);
}

// ---- Per frame ----

void TRuvioCopy::control() {
  // Facing and position are saved before anything moves, so they hold the values from the start of
  // the frame.
  mPrevFacing = mFacing;
  mPrevPosition = mPosition;
  mDisplayFlags &= ~0x8u;
  // The input has to be ready before the status loop, which acts on it. The area, water and ground
  // checks follow so that they see the position after the move.
  updateInput();
  runStatusLoop();
  updateSprayWhileMoving();
  checkArea();
  checkWaterSurface();
  checkSpecialGround();
  updateFallHeight();
  updateTimers();
  updateLocalPosition();
  shedWetDrops();
}

void TRuvioCopy::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x1) != 0) {
    control();
    updateJointPositions();
    // Written on every such pass, so a change made to these sizes elsewhere lasts only until the
    // next one. They are set before the bound radius is worked out.
    mAttackRadius = 800.0f;
    mAttackHeight = 150.0f;
    mDamageRadius = 60.0f;
    mDamageHeight = 40.0f;
    calcBoundRadius();
    --mFogTimer;
    // Keeps the timer from running below 0 and drops the last step: from 120 it counts down to 2
    // and then goes straight to 0.
    if (mFogTimer < 2) mFogTimer = 0;
  }
  // The body is posed (its joints and the centre the effects follow) but never drawn: the owner
  // shows its own model in its place.
  if ((passFlags & 0x2) != 0) {
    performModel(0x2, context);
    updateGroundSound();
  }
}
