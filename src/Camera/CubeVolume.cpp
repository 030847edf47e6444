// Box volumes, the box records of the scene and the sets that find them.
#include "Camera/CubeVolume.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Camera/CameraHero.h"
#include "Camera/CameraMath.h"
#include "System/Application.h"
#include "System/StageTables.h"
#include "port/console/os/os.h"
#include "Zmath/ZMath.h"

// Tests points against rotated boxes, loads those boxes from scene streams and tells which box of
// a set holds a point. Every test goes through the box's own frame, where the origin is the middle
// of the base. A set's load only gathers pointers to records already loaded into a named table, so
// that table must be reachable from the root first. Searches then run over indexes, with -1 for no
// box, and the free functions near the end ask the global sets.
Vec cubeLocalPoint(const Vec& position, const Vec& rotationDegrees, const Vec& point) {
  float x = point.x - position.x;
  float y = point.y - position.y;
  float z = point.z - position.z;
  // Undoes the box's rotation with negated angles in the order z, y, x, which matches a box turned
  // about x first, then y, then z; another order gives another point. For a z rotation of 90
  // degrees, the offset (0,10,0) becomes (10,0,0).
  if (rotationDegrees.z != 0.0f) {
    const std::int16_t a = degToS16(-rotationDegrees.z);
    const float s = ZMathSinS16(a), c = ZMathCosS16(a);
    const float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
  }
  if (rotationDegrees.y != 0.0f) {
    const std::int16_t a = degToS16(-rotationDegrees.y);
    const float s = ZMathSinS16(a), c = ZMathCosS16(a);
    const float nx = x * c + z * s;
    z = -x * s + z * c;
    x = nx;
  }
  if (rotationDegrees.x != 0.0f) {
    const std::int16_t a = degToS16(-rotationDegrees.x);
    const float s = ZMathSinS16(a), c = ZMathCosS16(a);
    const float ny = y * c - z * s;
    z = y * s + z * c;
    y = ny;
  }
  return {x, y, z};
}

// The comparisons are strict, so a point on a face is outside and a box with a zero side holds
// nothing; the loader relies on this to disable bad records. With size.x 200, a local x of 99
// passes and 100 does not.
bool isPointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point) {
  const Vec l = cubeLocalPoint(position, rotationDegrees, point);
  return -size.x / 2 < l.x && l.x < size.x / 2 && 0.0f < l.y && l.y < size.y && -size.z / 2 < l.z &&
         l.z < size.z / 2;
}

// Gives the point's place as fractions of the box, 0 to 1 from face to face and not clamped
// outside it. With size.x 200, a local x of 50 gives (50 + 100) / 200 = 0.75. A null output is
// skipped, and a zero side gives 0 instead of dividing by it.
void locatePointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point, float* x,
                       float* y, float* z) {
  const Vec l = cubeLocalPoint(position, rotationDegrees, point);
  if (x != nullptr) *x = size.x != 0.0f ? (l.x + size.x / 2) / size.x : 0.0f;
  if (y != nullptr) *y = size.y != 0.0f ? l.y / size.y : 0.0f;
  if (z != nullptr) *z = size.z != 0.0f ? (l.z + size.z / 2) / size.z : 0.0f;
}

// ---- The sets and their records -----------------------------------------------------------------

TCubeVolumeSet* gCubeSets[kCubeKindCount] = {};

namespace {

// Position, rotation and size (three floats each), then three 32-bit words.
constexpr std::int32_t kBoxRecordBytes = 48;
// Stage camera record names are short; a longer one cannot name a record and finds none.
constexpr std::uint32_t kCameraNameBytes = 256;

// Set while a scene file loads, by the thread that loads it.
thread_local const char* gLoadFile = nullptr;

const char* loadFileName() { return gLoadFile != nullptr ? gLoadFile : "the scene"; }

Vec readVec(ZSPInputStream& stream) {
  Vec v;
  v.x = ZSGReadF32(stream);
  v.y = ZSGReadF32(stream);
  v.z = ZSGReadF32(stream);
  return v;
}

}  // namespace

// Remembers the earlier name so that nested loads restore it when the inner object goes away. Only
// the pointer is kept, so the string must outlive this object.
TCubeLoadSource::TCubeLoadSource(const char* file) : mSaved(gLoadFile) { gLoadFile = file; }
TCubeLoadSource::~TCubeLoadSource() { gLoadFile = mSaved; }
const char* TCubeLoadSource::file() { return gLoadFile; }

void TCubeGeneralInfo::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  if (stream.hasError() || stream.remaining() < kBoxRecordBytes) {
    // A box that cannot be read whole holds nothing rather than a box made of whatever arrived.
    OSPrintReport("[port] %s: the box record \"%s\" is cut short (%d of %d bytes); it holds no point\n",
                  loadFileName(), mName != nullptr ? mName : "?", stream.hasError() ? 0 : stream.remaining(),
                  kBoxRecordBytes);
    mBox.mSize = {0.0f, 0.0f, 0.0f};
    // Consuming the rest leaves nothing for a derived load to misread: TCubeCameraInfo sees an
    // empty stream and stops.
    stream.skip(stream.remaining() > 0 ? stream.remaining() : 0);
    return;
  }
  mBox.mPosition = readVec(stream);
  mBox.mRotation = readVec(stream);
  const Vec size = readVec(stream);
  // Sizes are stored in hundreds of units, positions are not: a stored 2.5 becomes 250.
  mBox.mSize = {size.x * 100.0f, size.y * 100.0f, size.z * 100.0f};
  mBox.mTag = static_cast<std::uint16_t>(ZSGReadU32(stream));
  // Read and dropped, to bring the stream to the third word.
  ZSGReadU32(stream);
  mBox.mValue = ZSGReadU32(stream);
  const Vec& p = mBox.mPosition;
  const Vec& s = mBox.mSize;
  if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(s.x) && std::isfinite(s.y) &&
        std::isfinite(s.z))) {
    // An endless box would hold the whole world, and its fractions would be no number.
    OSPrintReport("[port] %s: the box record \"%s\" has a place or size that is no finite number; it holds no point\n",
                  loadFileName(), mName != nullptr ? mName : "?");
    mBox.mSize = {0.0f, 0.0f, 0.0f};
  }
}

void TCubeCameraInfo::load(ZSPInputStream& stream) {
  TCubeGeneralInfo::load(stream);
  // Cleared before any early return, so a repeated load cannot keep an old camera.
  mCamera = nullptr;
  if (stream.remaining() <= 0) return;
  char name[kCameraNameBytes];
  const std::int32_t before = stream.remaining();
  if (stream.readString(name, sizeof name) == nullptr || stream.hasError()) {
    OSPrintReport("[port] %s: the camera box \"%s\" names its camera past the end of its block; it has none\n",
                  loadFileName(), mName != nullptr ? mName : "?");
    return;
  }
  // The buffer keeps the head of a longer name: that head must not find a record of its own.
  if (before - stream.remaining() - 2 >= static_cast<std::int32_t>(kCameraNameBytes)) return;
  const std::uint32_t key = hashName(name);
  mCamera = dynamic_cast<const TCameraMapTool*>(TNameRefFactory::searchRoot(key, name));
  // Also reached when the root holds that name under another class, because the cast then gives
  // null.
  if (mCamera == nullptr && gCameraMapToolTable != nullptr) {
    // The table of the file being read is not under the root yet.
    mCamera = dynamic_cast<const TCameraMapTool*>(gCameraMapToolTable->search(key, name));
  }
}

void TCubeStreamInfo::load(ZSPInputStream& stream) {
  TCubeGeneralInfo::load(stream);
  // The B word comes before the A word in the stream, so these reads must keep their order.
  mStreamB = ZSGReadU32(stream);
  mStreamA = ZSGReadU32(stream);
  mStreamValue = mBox.mValue;
}

// Frees only the array of pointers; the records themselves are not deleted here.
TCubeVolumeSet::~TCubeVolumeSet() { delete[] mRecords; }

void TCubeVolumeSet::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  // The set is emptied first, so each early return below leaves it with no boxes instead of those
  // of an earlier load.
  delete[] mRecords;
  mRecords = nullptr;
  mTable = nullptr;
  mCount = 0;
  if (mTableName == nullptr) return;
  auto* table = dynamic_cast<NameRefPtrAryT*>(TNameRefFactory::searchRoot(hashName(mTableName), mTableName));
  if (table == nullptr) return;
  const std::uint32_t count = table->size();
  if (count != 0) {
    mRecords = new (std::nothrow) const TCubeGeneralInfo*[count];
    if (mRecords == nullptr) {
      OSPrintReport("[port] %s: no memory for the %u boxes of a box set; it stays empty\n", loadFileName(), count);
      return;
    }
    // A member of another class is counted but holds nothing.
    for (std::uint32_t i = 0; i < count; ++i) mRecords[i] = dynamic_cast<const TCubeGeneralInfo*>(table->at(i));
  }
  // Set last, once the array exists. Entries keep the table's order, so an index means the same
  // box in both; the count is a snapshot and does not follow later growth of the table.
  mTable = table;
  mCount = count;
}

const TCubeGeneralInfo* TCubeVolumeSet::record(std::int32_t index) const {
  if (mTable == nullptr || index < 0 || static_cast<std::uint32_t>(index) >= mCount) return nullptr;
  return mRecords[index];
}

// Boxes come from the table's records if there is a table, otherwise from the set's own array,
// which is also bounded by kOwnMost. Null means a bad index or a table member that is no box
// record.
const TCubeVolumeSet::Box* TCubeVolumeSet::cube(std::int32_t index) const {
  if (index < 0 || static_cast<std::uint32_t>(index) >= mCount) return nullptr;
  if (mTable != nullptr) {
    const TCubeGeneralInfo* r = mRecords[index];
    return r != nullptr ? &r->mBox : nullptr;
  }
  return static_cast<std::uint32_t>(index) < kOwnMost ? &mCubes[index] : nullptr;
}

bool TCubeVolumeSet::isInCube(const Vec& point, std::int32_t index) const {
  const Box* box = cube(index);
  return box != nullptr && isPointInCube(box->mPosition, box->mRotation, box->mSize, point);
}

// The lowest index wins where boxes overlap, so the order of the records matters. A count above
// the set's own is cut down to it.
std::int32_t TCubeVolumeSet::findCubeAmong(const Vec& point, std::uint32_t count) const {
  const std::uint32_t n = count < mCount ? count : mCount;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (isInCube(point, static_cast<std::int32_t>(i))) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t TCubeVolumeSet::findCube(const Vec& point) const { return findCubeAmong(point, mCount); }

// All bits set stands for no box; a box that stores this very value looks the same to the caller.
std::uint32_t TCubeVolumeSet::getCubeValue(std::int32_t index) const {
  const Box* box = cube(index);
  return box != nullptr ? box->mValue : 0xFFFFFFFFu;
}

bool TCubeIndexedSet::isVisibleFromCurrent(const Vec& point) const {
  const std::int32_t at = findCube(point);
  // Also true when the point is in no box and mCurrent is -1.
  if (at == mCurrent) return true;
  if (gApplication.mCurArea != 7 || at < 0 || record(at) == nullptr || record(mCurrent) == nullptr) return false;
  // Floor names: "３階", "２階", "１階".
  static constexpr char kThird[] = "\x82R\x8AK", kSecond[] = "\x82Q\x8AK", kFirst[] = "\x82P\x8AK";
  const char* from = record(mCurrent)->mName;
  const char* to = record(at)->mName;
  // Sight goes only downwards: from the third floor to the second and first, from the second to
  // the first, and from the first to no other.
  if (std::strcmp(from, kThird) == 0) return std::strcmp(to, kSecond) == 0 || std::strcmp(to, kFirst) == 0;
  if (std::strcmp(from, kSecond) == 0) return std::strcmp(to, kFirst) == 0;
  return false;
}

// Needs both a current box and a box around the point; a point outside all boxes gives false.
bool TCubeIndexedSet::isInOtherCube(const Vec& point) const {
  if (mCurrent == -1) return false;
  const std::int32_t at = findCube(point);
  return at >= 0 && at != mCurrent;
}

bool isInOtherFastCube(const Vec& point) {
  if (gCameraStage.mPlayMode == 3 || gCameraStage.mPlayMode == 4) return false;
  for (const std::uint32_t kind : {kCubeFastA, kCubeFastB, kCubeFastC}) {
    const auto* set = dynamic_cast<const TCubeIndexedSet*>(gCubeSets[kind]);
    if (set == nullptr) continue;
    const std::int32_t at = set->findCube(point);
    // Unlike isInOtherCube, a point in no box of the set (-1) counts as other here, provided the
    // set has a current box.
    if (set->mCurrent == -1 || at == set->mCurrent) continue;
    return true;
  }
  return false;
}

bool isInHeroCameraCube(const Vec& point) {
  const TCubeVolumeSet* set = gCubeSets[kCubeCamera];
  if (set == nullptr) return false;
  std::int32_t hero = -1;
  if (gpCameraHero != nullptr) {
    const Vec& p = gpCameraHero->mPosition;
    // Looks up the hero 75 units above its position, so a hero standing exactly on a box's base,
    // which is outside by the strict test, can still be found in it.
    hero = set->findCube({p.x, p.y + 75.0f, p.z});
  }
  const std::int32_t at = set->findCube(point);
  // The check on at keeps two misses, both -1, from passing as the same box.
  return at >= 0 && at == hero;
}

// Without a box the outputs stay untouched, so the caller must give them values beforehand.
void TCubeVolumeSet::locateInCube(const Vec& point, std::int32_t index, float* x, float* y, float* z) const {
  const Box* box = cube(index);
  if (box == nullptr) return;
  locatePointInCube(box->mPosition, box->mRotation, box->mSize, point, x, y, z);
}
