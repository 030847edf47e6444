/*
 * Builds sagging wires from the stage's wire volumes, moves them as an actor hangs on or lets go,
 * and draws them as triangle strips. In the control pass the grips are updated first and press or
 * release their wire. Bouncing wires then advance one step, and last the grips' hit actors are
 * placed using the wire just chosen. Wire positions are addressed by a parameter t, 0 at the start
 * and 1 at the end, and the height formula depends on the wire's state. The contact vector is
 * shared between states: a world position while held, a vertical offset in its y while bouncing.
 */
#include "Map/objects/MapWire.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Camera/CubeVolume.h"
#include "Map/CollisionBody.h"
#include "Player/Ruvio.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Mirror.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/later_subsystems.h"

namespace {

constexpr float kWirePi = 3.14159265358979f;
// Distance along the wire from the contact to each bend, so the level part under a holder is 52
// units long in all.
constexpr float kHeldHalfWidth = 26.0f;
// The phase is multiplied by pi before the cosine, so a full swing is 2.0 and takes about 67
// steps.
constexpr float kPhaseStep = 0.03f;
// Amplitude lost per step when the wire was held at one of its ends. Nearer the middle the loss is
// smaller, see release.
constexpr float kDecayBase = 0.003f;
constexpr float kEndAmplitude = 0.001f;
constexpr float kDecayFactor = 2.0f;
constexpr float kGainPerSpeed = 1.3f;
constexpr float kGainStill = 100.0f;
// The cosine of 90 degrees in single precision, which is not exactly zero. setUp uses it to turn
// the wire's direction sideways.
constexpr float kCos90 = -4.371139e-8f;
constexpr char kFittingModel[] = "/common/map/WireFitting.bmd";
constexpr char kFittingCollision[] = "/common/map/WireFitting.col";
constexpr std::uint32_t kFittingModelFlags = 0x10210000;
constexpr char kGripName[] = "\x83\x41\x83\x4E\x83\x5E\x81\x5B\x95\xE2\x8F\x95";  // アクター補助
constexpr char kItemGroup[] = "\x83\x41\x83\x43\x83\x65\x83\x80\x83\x4F\x83\x8B\x81\x5B\x83\x76";  // アイテムグループ
constexpr std::uint32_t kGripHitFlags = 0x80000000;
// The map objects' static draw buffers in the sun's light.
constexpr char kStaticSunOpaque[] = "DrawBuf StaticMapObj SunOpa";
constexpr char kStaticSunTranslucent[] = "DrawBuf StaticMapObj SunXlu";
// The interpolation treats the points as positions followed by values it leaves alone.
constexpr std::uint32_t kPointStride = sizeof(TMapWireNode) / sizeof(float);
constexpr std::uint32_t kInterpPointFlags = 0x40000000;
// drawInterpolated passes the point array on as plain floats with this stride, so a node may hold
// nothing but floats. A new field changes the stride and has to be matched here.
static_assert(kPointStride == 9, "a wire point is nine floats");
// More wires or grips than any stage; a larger capacity is damaged data.
constexpr std::uint32_t kMaxWires = 256;

// Turns degrees into a 16-bit angle where 32768 is half a turn. The value wraps: 90 gives 16384,
// and 270 gives 49152, which is stored as -16384, the same direction.
std::int16_t tableAngle(float degrees) {
  const float product = degrees / 180.0f * 32768.0f;
  // Only the low 16 bits count: reduce a rotation too large for an int first; an infinite one (or
  // not a number) has no angle.
  if (!(std::fabs(product) < 2147483648.0f)) {
    if (!std::isfinite(product)) return 0;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(std::fmod(static_cast<double>(product), 65536.0)));
  }
  return static_cast<std::int16_t>(static_cast<std::int32_t>(product));
}

// A parameter that is not a number (a contact at NaN) goes to the start, so the wire stays finite
// and its bounce can die away.
float clamp01(float t) { return !(t > 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Tests of the program follow the wires' holds and bounces (KVR_PORT_TRACE holding "wire").
bool wireTrace() {
  // The environment is read once, on the first call, and the answer is kept for the rest of the
  // run.
  static const bool trace = [] {
    const char* words = std::getenv("KVR_PORT_TRACE");
    return words != nullptr && std::strstr(words, "wire") != nullptr;
  }();
  return trace;
}

}  // namespace

TMapWire::~TMapWire() {
  delete[] mPoints;
  delete mFittingBodies[0];
  delete mFittingBodies[1];
}

// Derives ends, sag, resting points, sideways direction and fitting matrices from one volume. A
// length of 500 gives 500 / 50 - 1 = 9 points, and one below 100 gives none. When it returns false
// the caller must not use the wire.
bool TMapWire::setUp(const TCubeBox& box) {
  const float l = box.mSize.z, h = box.mSize.y;
  // Truncated before the limit test, so an accepted count is at most 2047. That also keeps it
  // inside the 16-bit point counters.
  const float count = std::trunc(l / 50.0f - 1.0f);
  // A length with no end (or not a number) places no ends.
  if (!std::isfinite(l) || !(count < static_cast<float>(kMaxPoints))) return false;
  const std::uint32_t n = count > 0.0f ? static_cast<std::uint32_t>(count) : 0;
  delete[] mPoints;
  // At least one node is allocated even for a wire without points, so that drawInterpolated can
  // form the address of the first node.
  mPoints = new (std::nothrow) TMapWireNode[n > 0 ? n : 1]();
  if (mPoints == nullptr) return false;
  mBaseCount = mPointCount = static_cast<std::uint16_t>(n);

  mLength = l;
  const float half = l / 2.0f;
  const std::int16_t ax = tableAngle(box.mRotation.x), ay = tableAngle(box.mRotation.y),
                     az = tableAngle(box.mRotation.z);
  const float sx = ZMathSinS16(ax), cx = ZMathCosS16(ax), sy = ZMathSinS16(ay), cy = ZMathCosS16(ay),
              sz = ZMathSinS16(az), cz = ZMathCosS16(az);
  // This is the volume's local Z axis, rotated about X, Y and Z and scaled to half the length.
  // Without rotation it is (0, 0, half), so the ends lie half a length either side of the volume's
  // position.
  const Vec offset = {half * (cx * cz * sy + sx * sz), half * (sz * cx * sy - cz * sx), half * (cx * cy)};
  mStart = vec3Sub(box.mPosition, offset);
  mEnd = vec3Add(box.mPosition, offset);
  // Both ends are raised by the full volume height and the middle hangs half of it lower. With a
  // height of 100 the ends are 100 above the volume's position, and the middle of a level wire is
  // 50 above it.
  mStart.y += h;
  mEnd.y += h;
  mDelta = vec3Sub(mEnd, mStart);
  mSag = h * 0.5f;

  // Parameters run from 1/n to 1, so the last point falls on the wire's end while the start has no
  // point of its own. The rest values stored here are what a bounce steers back to, and neither
  // press nor release changes them.
  for (std::uint32_t j = 1; j <= n; ++j) {
    const float t = static_cast<float>(j) / static_cast<float>(n);
    TMapWireNode& p = mPoints[j - 1];
    p.mPosition = {mStart.x + t * mDelta.x, mStart.y + t * mDelta.y - mSag * std::sin(t * kWirePi),
                   mStart.z + t * mDelta.z};
    p.mRestPosition = p.mPosition;
    p.mParam = p.mRestParam = t;
    p.mStep = 0.0f;
  }

  // Heading in degrees measured from the Z axis. A delta of 100 in both x and z gives 90 - 45 =
  // 45. Equal x at both ends is handled apart because the quotient would divide by zero.
  mYaw = mStart.x == mEnd.x ? 0.0f : 90.0f - std::atan(mDelta.z / mDelta.x) * (180.0f / kWirePi);
  const float horizontal = mDelta.x * mDelta.x + mDelta.z * mDelta.z;
  // The comparison is on the squared length, so the limit is a horizontal run of 1/512 unit. A
  // wire steeper than that gets no sideways direction, and its strips collapse to zero width
  // instead of dividing by almost nothing.
  if (horizontal < 1.0f / 262144.0f) {
    mSideX = mSideZ = 0.0f;
  } else {
    const float length = std::sqrt(horizontal);
    const float ux = mDelta.x / length, uz = mDelta.z / length;
    // The horizontal direction turned a quarter turn about Y. A wire running along +Z gets a side
    // vector of about (-1, 0).
    mSideX = ux * kCos90 - uz;
    mSideZ = uz * kCos90 + ux;
  }

  makeRotTransMtx(mFittingMatrix[0], mStart.x, mStart.y, mStart.z, degToAngle16(box.mRotation.x),
                  degToAngle16(box.mRotation.y), degToAngle16(box.mRotation.z));
  // The same orientation as the first fitting but turned half round about Y, so the two face
  // opposite ways along the wire.
  makeRotTransMtx(mFittingMatrix[1], mEnd.x, mEnd.y, mEnd.z, degToAngle16(box.mRotation.x),
                  degToAngle16(box.mRotation.y + 180.0f), degToAngle16(box.mRotation.z));
  return true;
}

// Projects onto the straight line between the ends, in the horizontal plane only, so the height of
// the point has no influence. For a delta of (300, 0, 400) and a point 150 and 200 from the start,
// t is (45000 + 80000) / 250000 = 0.5. Points beyond an end are clamped to it.
float TMapWire::projectPoint(const Vec& point) const {
  const float dx = mDelta.x, dz = mDelta.z;
  const float lengthSq = dx * dx + dz * dz;
  if (!(lengthSq > 0.0f)) return 0.0f;  // a vertical wire: every point is its start
  const float t = clamp01(((point.x - mStart.x) * dx + (point.z - mStart.z) * dz) / lengthSq);
  const float r = std::sqrt(t * dx * t * dx + t * dz * t * dz) / std::sqrt(lengthSq);
  return std::isfinite(r) ? r : t;  // an overflowing square: the ratio is t itself
}

// Height while resting or bouncing. The sag is scaled by one minus the amplitude, so a fresh
// bounce starts from a straight line and the sag returns as the bounce fades. On top comes a lift
// that is full at mT0 and zero at both ends. With mT0 at 0.25 and t at 0.625, h is 0.5 and the
// lift is 0.75 of mContact.y.
float TMapWire::profileY(float t) const {
  const float line = mStart.y + t * mDelta.y;
  const float sagged = line - mSag * std::sin(t * kWirePi);
  float h;
  // Using >= here keeps mT0 = 0 out of the other branch, which divides by it. The inner test does
  // the same for mT0 = 1.
  if (t >= mT0) {
    h = mT0 < 1.0f ? (t - mT0) / (1.0f - mT0) : 0.0f;
  } else {
    h = 1.0f - t / mT0;
  }
  return (sagged - line) * (1.0f - mAmplitude) + line + (1.0f - h * h) * mContact.y;
}

// Height while held: straight from the start up or down to the left bend, level at the contact
// between the bends, then straight to the end. It expects t within 0 to 1. The left branch then
// implies a bend above 0 and the right one a bend below 1, so neither division is by zero.
void TMapWire::heldY(float t, float* y) const {
  if (t < mLeftBend) {
    *y = mStart.y + (mContact.y - mStart.y) * (t / mLeftBend);
  } else if (t > mRightBend) {
    *y = mContact.y + (mEnd.y - mContact.y) * ((t - mRightBend) / (1.0f - mRightBend));
  } else {
    *y = mContact.y;
  }
}

void TMapWire::getPositionAt(float t, Vec* out) const {
  t = clamp01(t);
  // A held wire is shifted sideways as a whole so that it passes through the contact. Its x and z
  // are therefore measured from the contact and not from the start.
  if (mState == kHeld) {
    out->x = mDelta.x * (t - mT0) + mContact.x;
    out->z = mDelta.z * (t - mT0) + mContact.z;
    heldY(t, &out->y);
    return;
  }
  out->x = mStart.x + t * mDelta.x;
  out->y = profileY(t);
  out->z = mStart.z + t * mDelta.z;
}

// Called again on each update while the hold lasts, so the wire follows the holder. Only the
// translation column of the matrix is read. State, contact, mT0 and both bends must be set before
// the points are placed, because getPositionAt reads them. On a wire 1000 long held at 0.5 the
// bends are at 0.474 and 0.526.
void TMapWire::press(const Mtx playerMatrix) {
  mState = kHeld;
  mContact = {playerMatrix[0][3], playerMatrix[1][3], playerMatrix[2][3]};
  mT0 = projectPoint(mContact);
  mLeftBend = mT0 - kHeldHalfWidth / mLength;
  mRightBend = mT0 + kHeldHalfWidth / mLength;
  if (mPoints == nullptr || mBaseCount < 2) {
    // Too short for the two held bends: only the straight line from the ends is drawn.
    mPointCount = 0;
    return;
  }
  mPointCount = 2;
  TMapWireNode& left = mPoints[0];
  // Closer to the start than the half width, the bend would fall before the wire begins, so the
  // point moves onto the contact itself. The right side mirrors this at the end.
  if (kHeldHalfWidth < mLength * mT0) {
    left.mParam = mLeftBend;
    getPositionAt(mLeftBend, &left.mPosition);
  } else {
    left.mParam = mT0;
    left.mPosition = mContact;
  }
  TMapWireNode& right = mPoints[1];
  if (kHeldHalfWidth < (1.0f - mT0) * mLength) {
    right.mParam = mRightBend;
    getPositionAt(mRightBend, &right.mPosition);
  } else {
    right.mParam = mT0;
    right.mPosition = mContact;
  }
}

// Starts the bounce and spreads the full set of points again, which press had cut down to two.
// Half of them go between the start and mT0 and the others between mT0 and the end. With 9 points
// and mT0 at 0.5, four land at 0.125 to 0.5 and five at 0.6 to 1.0.
void TMapWire::release(float verticalSpeed, float speed) {
  // A wire already bouncing keeps its current swing, so a repeated release does not restart it.
  if (mState == kBouncing) return;
  mState = kBouncing;
  // The contact stops being a world position here and becomes the lift used by profileY. Left as
  // it was, the holder's world height would be added to the wire.
  mContact = {0.0f, 0.0f, 0.0f};
  mPointCount = mBaseCount;
  const std::uint32_t n = mBaseCount, m = n / 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    TMapWireNode& p = mPoints[i];
    if (i < m) {
      p.mPosition = p.mRestPosition;
      p.mParam = static_cast<float>(i + 1) * mT0 / static_cast<float>(m);
    } else {
      p.mParam = mT0 + static_cast<float>(i - m + 1) * (1.0f - mT0) / static_cast<float>(n - m);
    }
    getPositionAt(p.mParam, &p.mPosition);
    // Each point drifts back to its resting parameter in up to 1000 steps. bounceStep finishes the
    // rest at once if the bounce ends earlier.
    p.mStep = (p.mRestParam - p.mParam) / 1000.0f;
  }
  // Letting go while moving up scales the swing with the total speed, so a speed of 50 gives 65.
  // Otherwise the swing is a fixed 100.
  mGain = verticalSpeed > 0.0f ? kGainPerSpeed * speed : kGainStill;
  // The loss grows with the distance from the middle. Held at 0.25 it is 0.25 * 2 * 0.003 = 0.0015
  // per step, which takes about 666 steps to fade; held at an end it takes about 333.
  mDecay = std::fabs(mT0 - 0.5f) * kDecayFactor * kDecayBase;
  // Phase 1 is the lowest point of the cosine, so the wire begins its swing pulled down.
  mPhase = 1.0f;
  mAmplitude = 1.0f;
}

// One step of the damped swing. With a gain of 100 and a loss of 0.0015, the first step gives
// amplitude 0.9985, phase 1.03 and a lift of about -99.4. The lift must be computed before the
// points, since getPositionAt uses it.
void TMapWire::bounceStep() {
  if (mState != kBouncing) return;
  mAmplitude -= mDecay;
  if (mAmplitude < kEndAmplitude) {
    // Points are put exactly on their rest values, so no rounding or unfinished drift is carried
    // into later holds.
    for (std::uint32_t i = 0; i < mPointCount; ++i) {
      mPoints[i].mPosition = mPoints[i].mRestPosition;
      mPoints[i].mParam = mPoints[i].mRestParam;
    }
    mState = kRest;
    return;
  }
  mPhase += kPhaseStep;
  if (mPhase >= 2.0f) mPhase -= 2.0f;
  mContact.y = mAmplitude * std::cos(mPhase * kWirePi) * mGain;
  for (std::uint32_t i = 0; i < mPointCount; ++i) {
    TMapWireNode& p = mPoints[i];
    const float remaining = p.mRestParam - p.mParam;
    // Stops a point from stepping past its resting parameter. Once there, the remainder is 0 and
    // the point stays.
    if (std::fabs(remaining) <= std::fabs(p.mStep)) {
      p.mParam = p.mRestParam;
    } else {
      p.mParam += p.mStep;
    }
    getPositionAt(p.mParam, &p.mPosition);
  }
}

// Produces two vertices per cross-section: the start, each current point and the end, so 2 *
// (mPointCount + 2) in all. The side strips meet along the centre line, whose last vertex is
// lowered by the end drop, while the ribbon keeps the true end. The order within a pair fixes the
// winding, which matters because draw culls faces.
void TMapWire::stripVertices(std::int32_t strip, const TMapWireLook& look, std::vector<Vec>* out) const {
  out->clear();
  const Vec o = {mSideX * look.mHalfWidth, 0.0f, mSideZ * look.mHalfWidth};
  const Vec dropped = {mEnd.x, mEnd.y - look.mEndDrop, mEnd.z};
  if (strip == 0) {
    out->push_back(vec3Add(mStart, o));
    out->push_back(vec3Sub(mStart, o));
    for (std::uint32_t i = 0; i < mPointCount; ++i) {
      out->push_back(vec3Add(mPoints[i].mPosition, o));
      out->push_back(vec3Sub(mPoints[i].mPosition, o));
    }
    out->push_back(vec3Add(mEnd, o));
    out->push_back(vec3Sub(mEnd, o));
  } else if (strip == 1) {
    out->push_back(vec3Sub(mStart, o));
    out->push_back(mStart);
    for (std::uint32_t i = 0; i < mPointCount; ++i) {
      out->push_back(vec3Sub(mPoints[i].mPosition, o));
      out->push_back(mPoints[i].mPosition);
    }
    out->push_back(vec3Sub(mEnd, o));
    out->push_back(dropped);
  } else {
    out->push_back(mStart);
    out->push_back(vec3Add(mStart, o));
    for (std::uint32_t i = 0; i < mPointCount; ++i) {
      out->push_back(mPoints[i].mPosition);
      out->push_back(vec3Add(mPoints[i].mPosition, o));
    }
    out->push_back(dropped);
    out->push_back(vec3Add(mEnd, o));
  }
}

// ---- The grip -----------------------------------------------------------------------------------

namespace {

// The model's base matrix of the actor holding on; its position alone while it has no model.
// What an actor holds: the player keeps its own hold links, as the live actors do.
const HitActor* heldObjectOf(const HitActor& actor) {
  // The player hangs on the grip through its holder link; what it carries is its held object.
  if (const auto* player = dynamic_cast<const TRuvio*>(&actor)) return player->mHolder != nullptr ? player->mHolder : player->mHeldObj;
  if (const auto* live = dynamic_cast<const TLiveActor*>(&actor)) return live->mHeldObj;
  return nullptr;
}

// Both users take just the translation column from the result, so the plain translation is enough
// for an actor without a root matrix.
void holderMatrix(const HitActor& actor, Mtx out) {
  const auto* live = dynamic_cast<const TLiveActor*>(&actor);
  const float(*root)[4] = live != nullptr ? live->getRootMtx() : nullptr;
  if (root != nullptr) {
    MTXCopyMatrix(root, out);
    return;
  }
  MTXMakeTranslation(out, actor.mPosition.x, actor.mPosition.y, actor.mPosition.z);
}

// Let go of a wire: the bounce grows with the owner's speed when it moves up.
void releaseWire(TMapWire& wire, const HitActor* owner, std::int32_t index) {
  const auto* player = dynamic_cast<const TRuvio*>(owner);
  // An owner that is not the player counts as standing still and gives the fixed swing.
  const Vec v = player != nullptr ? player->mVelocity : Vec{0.0f, 0.0f, 0.0f};
  const bool wasBouncing = wire.mState == TMapWire::kBouncing;
  wire.release(v.y, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
  if (wireTrace() && !wasBouncing)
    OSPrintReport("[trace] wire %d release t %.9g vel %.9g %.9g %.9g gain %.9g decay %.9g points %u\n", index, wire.mT0,
                  v.x, v.y, v.z, wire.mGain, wire.mDecay, static_cast<unsigned>(wire.mPointCount));
}

void pressWire(TMapWire& wire, const Mtx matrix, std::int32_t index) {
  wire.press(matrix);
  if (!wireTrace()) return;
  Vec left = wire.mContact, right = wire.mContact;
  if (wire.mPointCount == 2) left = wire.mPoints[0].mPosition, right = wire.mPoints[1].mPosition;
  OSPrintReport("[trace] wire %d held t %.9g at %.9g %.9g %.9g left %.9g %.9g %.9g right %.9g %.9g %.9g\n", index,
                wire.mT0, wire.mContact.x, wire.mContact.y, wire.mContact.z, left.x, left.y, left.z, right.x, right.y,
                right.z);
}

}  // namespace

TMapWireGripActor::TMapWireGripActor(TMapWireGrip* grip) : TLiveActor(kGripName), mGrip(grip) {
  setupHit(kActorKind, 1, kGripHitFlags, kRadius, kRadius, kRadius, kRadius);
}

// Accepts the message from the attached actor alone. The wire is not touched here; the flag makes
// the next update release it.
bool TMapWireGripActor::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != TMapWireGrip::kMessageLetGo || sender == nullptr || sender != mGrip->mAttached) return false;
  mGrip->mAttached = nullptr;
  mGrip->mReleased = true;
  return true;
}

// The hit actor receives this grip before the later fields are initialised, which works because
// its constructor merely stores the pointer.
TMapWireGrip::TMapWireGrip(HitActor* owner) : mOwner(owner), mHit(this) {}

// Picks the wire from the owner's position, then settles who holds on, then presses or releases.
// The previous wire is kept aside because a release concerns the wire that was current before this
// update.
void TMapWireGrip::update(MapWireManager& manager) {
  TMapWire* const previous = mWire;
  // Outside the wire volumes the index is -1, which wireAt turns into null.
  mWire = manager.wireAt(findWireCube(mOwner->mPosition));
  if (mAttached != nullptr) {
    // Catches a hold that ended without a message, for instance when the actor's link now names
    // something else.
    if (heldObjectOf(*mAttached) != &mHit) {
      mAttached = nullptr;
      mReleased = true;
    }
  }
  if (mWire != nullptr) {
    for (std::uint16_t i = 0; i < mHit.mHitCount; ++i) {
      HitActor* actor = mHit.mHitList[i];
      // The actor must agree: it becomes attached only when it answers the take message with true.
      if (actor != nullptr && actor->mActorKind == kPlayerKind && actor->receiveMessage(&mHit, kMessageTake)) {
        mAttached = actor;
      }
    }
  }
  if (previous != nullptr) {
    // Moving out of the old wire's volume counts as letting go of it. The early return means that
    // a newly entered wire is pressed on the following update at the earliest.
    if (mWire != previous || mReleased) {
      releaseWire(*previous, mOwner, manager.indexOf(previous));
      mReleased = false;
      return;
    }
  } else if (mReleased) {
    mReleased = false;
    return;
  }
  if (mAttached != nullptr) {
    Mtx matrix;
    holderMatrix(*mAttached, matrix);
    if (mWire != nullptr) pressWire(*mWire, matrix, manager.indexOf(mWire));
    if (previous != nullptr && previous != mWire) pressWire(*previous, matrix, manager.indexOf(previous));
  } else if (mWire == nullptr && previous != nullptr) {
    releaseWire(*previous, mOwner, manager.indexOf(previous));
  }
}

void TMapWireGrip::placeHit() {
  if (mWire == nullptr) {
    mHit.mHitFlags |= HitActor::kHitNoCheck;
    return;
  }
  mHit.mHitFlags &= ~HitActor::kHitNoCheck;
  Mtx matrix;
  holderMatrix(*mOwner, matrix);
  mHit.mPosition = {matrix[0][3], matrix[1][3], matrix[2][3]};
}

float TMapWireGrip::getWireParam() const { return mWire != nullptr ? mWire->projectPoint(mHit.mPosition) : 0.0f; }

bool TMapWireGrip::getWireEnds(Vec* start, Vec* end) const {
  if (mWire == nullptr) return false;
  *start = mWire->mStart;
  *end = mWire->mEnd;
  return true;
}

// ---- The manager --------------------------------------------------------------------------------

MapWireManager* MapWireManager::sInstance = nullptr;
bool (*MapWireManager::sCapturePoints)(const void*, float*, std::uint32_t, std::uint32_t,
                                       std::uint32_t) = &port::interp::capture_points;
void (*MapWireManager::sRestorePoints)(const void*, float*) = &port::interp::restore_points;

MapWireManager::MapWireManager(const char* name) : TViewObj(name) { sInstance = this; }

MapWireManager::~MapWireManager() {
  clearGrips();
  delete[] mWires;
  // A newer manager may already have registered itself, and destroying an older one must not clear
  // that entry.
  if (sInstance == this) sInstance = nullptr;
}

void MapWireManager::forgetCurrent() { sInstance = nullptr; }

// The fields are read in stream order before anything is judged. The old wires and grips are
// dropped before the checks, so a refused block leaves an empty manager and not a half-replaced
// one.
void MapWireManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  char ignored[64];
  stream.readString(ignored, sizeof ignored);
  const std::uint32_t wires = ZSGReadU32(stream);
  const std::uint32_t grips = ZSGReadU32(stream);
  const float halfWidth = ZSGReadF32(stream);
  const float endDrop = ZSGReadF32(stream);
  std::uint32_t colour[6];
  for (std::uint32_t& c : colour) c = ZSGReadU32(stream);
  // A second block replaces what the first one built.
  clearGrips();
  delete[] mWires;
  mWires = nullptr;
  mWireCount = 0;
  mWireCapacity = mGripCapacity = 0;
  if (stream.hasError()) {
    std::fprintf(stderr, "MapWireManager: its scene data is cut short; no wires\n");
    return;
  }
  if (wires > kMaxWires || grips > kMaxWires) {
    std::fprintf(stderr, "MapWireManager: %u wires and %u grips in the scene file, more than %u; no wires\n", wires,
                 grips, kMaxWires);
    return;
  }
  mLook.mHalfWidth = halfWidth;
  mLook.mEndDrop = endDrop;
  for (int i = 0; i < 3; ++i) {
    // Each component arrives as 32 bits and keeps its low 8. Alpha is not in the stream and stays
    // at its default of 255.
    mLook.mColor1[i] = static_cast<std::uint8_t>(colour[i]);
    mLook.mColor2[i] = static_cast<std::uint8_t>(colour[3 + i]);
  }
  mWireCapacity = wires;
  mGripCapacity = grips;
  mWires = wires > 0 ? new (std::nothrow) TMapWire[wires] : nullptr;
  if (mWires == nullptr) mWireCapacity = 0;
  mGrips = grips > 0 ? new (std::nothrow) TMapWireGrip*[grips]() : nullptr;
  if (mGrips == nullptr) mGripCapacity = 0;
  // The wire volumes must already be in gCubeSets at this point, otherwise no wires are built.
  buildWires();
}

void MapWireManager::clearGrips() {
  for (std::int32_t i = 0; i < mGripCount; ++i) delete mGrips[i];
  delete[] mGrips;
  mGrips = nullptr;
  mGripCount = 0;
}

void MapWireManager::afterLoad() {
  if (gPlayerCurrent == nullptr) return;
  TMapWireGrip* grip = addGrip(gPlayerCurrent);
  if (grip == nullptr) return;
  // The hit checks find the grip in the item group.
  TNameRef* group = TNameRefFactory::searchRoot(TNameRef::hashName(kItemGroup), kItemGroup);
  if (auto* list = dynamic_cast<TViewObjPtrListT*>(group)) list->append(&grip->mHit);
}

// The manager owns the grip it returns and deletes it in clearGrips.
TMapWireGrip* MapWireManager::addGrip(HitActor* owner) {
  if (owner == nullptr || mGrips == nullptr || static_cast<std::uint32_t>(mGripCount) >= mGripCapacity) {
    std::fprintf(stderr, "MapWireManager: room for %u grips; no grip for %s\n", mGripCapacity,
                 owner != nullptr && owner->mName != nullptr ? owner->mName : "(none)");
    return nullptr;
  }
  auto* grip = new (std::nothrow) TMapWireGrip(owner);
  if (grip != nullptr) mGrips[mGripCount++] = grip;
  return grip;
}

void MapWireManager::buildWires() {
  const TCubeVolumeSet* set = gCubeSets[kCubeWire];
  if (set == nullptr) return;
  for (std::uint32_t i = 0; i < set->mCount; ++i) {
    const TCubeBox* box = set->cube(static_cast<std::int32_t>(i));
    if (box == nullptr) continue;
    if (static_cast<std::uint32_t>(mWireCount) >= mWireCapacity) {
      std::fprintf(stderr, "MapWireManager: %u wire volumes, room for %u wires; the rest are left out\n", set->mCount,
                   mWireCapacity);
      return;
    }
    TMapWire& wire = mWires[mWireCount];
    if (!wire.setUp(*box)) {
      std::fprintf(stderr, "MapWireManager: wire volume %u is %.0f long, more than a wire can be; left out\n", i,
                   box->mSize.z);
      continue;
    }
    makeFittings(wire);
    for (int end = 0; end < 2; ++end) {
      auto* body = new (std::nothrow) TFixedCollisionBody();
      if (body == nullptr) continue;
      // The wire owns these bodies and deletes them in its destructor. If an allocation fails,
      // that end goes without collision.
      body->initFromFile(kFittingCollision, 2 | TCollisionBody::kBuildNoEnter, nullptr);
      MTXCopyMatrix(wire.mFittingMatrix[end], body->mMatrix);
      body->enter();
      wire.mFittingBodies[end] = body;
    }
    ++mWireCount;
  }
}

void MapWireManager::makeFittings(TMapWire& wire) {
  Z3DModelInstance* first = createModel(kFittingModel, kFittingModelFlags);
  if (first == nullptr) return;
  auto* second = new (std::nothrow) Z3DModelInstance(first->mModel, kFittingModelFlags, 1);
  if (second != nullptr) second->mFlags = kFittingModelFlags;
  wire.mFittings[0] = first;
  wire.mFittings[1] = second;
  for (int end = 0; end < 2; ++end) {
    Z3DModelInstance* model = wire.mFittings[end];
    if (model == nullptr) continue;
    MTXCopyMatrix(wire.mFittingMatrix[end], model->mBaseMatrix);
    // Entered once: the fittings never move, only their view matrices follow the camera.
    entryModelToDrawBuffers(model, kStaticSunOpaque, kStaticSunTranslucent);
  }
}

// The point is found by horizontal projection and then placed on the wire's current shape, so the
// result follows a hold or a bounce.
bool MapWireManager::getPointOnWire(std::int32_t index, const Vec& point, Vec* out) const {
  if (index < 0 || index >= mWireCount) return false;
  const TMapWire& wire = mWires[index];
  wire.getPositionAt(wire.projectPoint(point), out);
  return true;
}

void MapWireManager::draw(const Mtx view) const {
  GXEnableColorWrite(true);
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(4, false, 0, 0, 0, 0, 2);  // colour 0 and alpha from the material colour
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0xff, 0xff, 4);
  GXSetTevStagePreset(0, 4);  // pass the colour
  GXSetLineThickness(24, 0);
  GXSetFaceCulling(2);  // back faces
  GXSetAlphaTest(7, 0, 0, 7, 0);
  GXSetDepthTest(true, 3, true);
  GXSetBlendState(1, 4, 5, 0);  // source alpha over the frame
  std::vector<Vec> vertices;
  auto drawStrip = [&](const TMapWire& wire, std::int32_t strip) {
    // stripVertices clears the vector first, so one buffer serves all strips. The count given to
    // GXBegin must equal the vertices sent; at 2047 points it is 4098, well within 16 bits.
    wire.stripVertices(strip, mLook, &vertices);
    GXBegin(GX_TRIANGLESTRIP, 0, static_cast<std::uint16_t>(vertices.size()));
    for (const Vec& v : vertices) GXVtxPos3f32(v.x, v.y, v.z);
    GXEnd();
  };
  const auto colour = [](const std::uint8_t (&c)[4]) { return GXColor{c[0], c[1], c[2], c[3]}; };
  // The material colour applies to whatever is drawn after it. Drawing all ribbons first and all
  // side strips second needs two colour changes however many wires there are.
  GXSetChannelMaterial(4, colour(mLook.mColor1));
  for (std::int32_t i = 0; i < mWireCount; ++i) drawStrip(mWires[i], 0);
  GXSetChannelMaterial(4, colour(mLook.mColor2));
  for (std::int32_t i = 0; i < mWireCount; ++i) {
    drawStrip(mWires[i], 1);
    drawStrip(mWires[i], 2);
  }
}

// Swaps display-frame points into the wires' own arrays, draws, and puts the logic points back.
// Without the restore the next bounce step or hold would work from interpolated values.
void MapWireManager::drawInterpolated(const Mtx view) {
  bool replaced = false;
  for (std::int32_t i = 0; i < mWireCount; ++i) {
    TMapWire& wire = mWires[i];
    if (wire.mPoints == nullptr) continue;
    // The |= does not short-circuit, so the capture runs for each wire with points even after one
    // has reported a replacement. The wire's address is the key and must be the same one at the
    // restore.
    replaced |= sCapturePoints(&wire, &wire.mPoints[0].mPosition.x, wire.mPointCount, kPointStride, kInterpPointFlags);
  }
  draw(view);
  if (!replaced) return;
  for (std::int32_t i = 0; i < mWireCount; ++i) {
    if (mWires[i].mPoints != nullptr) sRestorePoints(&mWires[i], &mWires[i].mPoints[0].mPosition.x);
  }
}

void MapWireManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) {
    // Grips go before the wires so that a wire released now takes its first bounce step in this
    // same pass. That step also recomputes the point heights with the fresh amplitude and lift.
    for (std::int32_t i = 0; i < mGripCount; ++i) mGrips[i]->update(*this);
    for (std::int32_t i = 0; i < mWireCount; ++i) {
      TMapWire& wire = mWires[i];
      if (wire.mState != TMapWire::kBouncing) continue;
      wire.bounceStep();
      if (!wireTrace()) continue;
      if (wire.mState == TMapWire::kRest) {
        OSPrintReport("[trace] wire %d rest\n", i);
        continue;
      }
      // The point of the middle of the wire's list: with the amplitude it shows the bounce's shape.
      const std::uint32_t k = wire.mPointCount / 2;
      const TMapWireNode* p = k < wire.mPointCount ? &wire.mPoints[k] : nullptr;
      OSPrintReport("[trace] wire %d bounce amplitude %.9g phase %.9g lift %.9g point %u t %.9g y %.9g\n", i,
                    wire.mAmplitude, wire.mPhase, wire.mContact.y, k, p != nullptr ? p->mParam : 0.0f,
                    p != nullptr ? p->mPosition.y : 0.0f);
    }
    // Placed last, from the wire that update chose, so the hit actor is switched off as soon as
    // the owner is outside the wire volumes.
    for (std::int32_t i = 0; i < mGripCount; ++i) mGrips[i]->placeHit();
  }
  if ((passFlags & kZSGPassDraw) != 0 && mWireCount > 0) drawInterpolated(context.view);
  if ((passFlags & kZSGPassEntry) != 0) {
    for (std::int32_t i = 0; i < mWireCount; ++i) {
      for (Z3DModelInstance* fitting : mWires[i].mFittings) {
        if (fitting != nullptr) fitting->calcView();
      }
    }
  }
}

std::int32_t findWireCube(const Vec& point) {
  const TCubeVolumeSet* set = gCubeSets[kCubeWire];
  return set != nullptr ? set->findCube(point) : -1;
}
