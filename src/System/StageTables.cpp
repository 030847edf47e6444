// Loading of the named tables and their records.
#include "System/StageTables.h"

#include <climits>
#include <cstdint>
#include "platform/float_int.h"

// Reads the named tables of the scene data and finds entries in them. Each load lets
// TNameRef::load take the name part, then reads its own fields; the order of the reads is the
// data's layout and must not change. Counts in the data are cut to what the remaining bytes could
// hold before room is made. The takeFields methods serve NameRefAryT::resize, which moves records
// to larger storage.
CameraMapToolTable* gCameraMapToolTable = nullptr;
PositionHolder* gPositionHolder = nullptr;

namespace {

// A float to a 16-bit angle the way the console converts: truncated to 32 bits with saturation
// (NaN gives the most negative value), then the low 16 bits.
std::int16_t angleOf(float units) {
  // 270 degrees arrive as 49152, whose low 16 bits read as -16384, the same direction as -90
  // degrees.
  return static_cast<std::int16_t>(kvr::trunc_saturate<std::int32_t>(units, INT32_MIN));
}

}  // namespace

std::uint32_t stageTableCapacityFor(std::uint32_t count, const ZSPInputStream& stream) {
  const std::int32_t left = stream.remaining();
  // With 80 bytes left, a count of 1000 gives room for 10. A negative remainder gives 0 instead of
  // wrapping to a huge number.
  const std::uint32_t room = left > 0 ? static_cast<std::uint32_t>(left) / kMinimumBlockSize : 0;
  return count < room ? count : room;
}

const char* scenarioArchiveFileName(TNameRef* areaTable, std::uint32_t area, std::uint32_t scenario) {
  // The table and its members come from the disc: their classes are checked, not assumed.
  auto* areas = dynamic_cast<NameRefPtrAryT*>(areaTable);
  // A failed cast, also from a null table, and a number past the end both give null.
  if (areas == nullptr || area >= areas->size()) return nullptr;
  auto* scenarios = dynamic_cast<ScenarioArchiveNameTable*>(areas->at(area));
  if (scenarios == nullptr || scenario >= scenarios->size()) return nullptr;
  return scenarios->at(scenario).mFileName;
}

void NameRefPtrAryT::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const std::uint32_t count = ZSGReadU32(stream);
  mMembers.reserve(stageTableCapacityFor(count, stream));
  for (std::uint32_t i = 0; i < count && !stream.hasError(); ++i) {
    ZSPMemoryInputStream sub;
    TNameRef* member = TNameRef::createFromStream(stream, sub);
    // A block without an object leaves no empty slot, so later members move down one index.
    if (member == nullptr) continue;
    // A member that finds no room is not kept, but still reads its block.
    mMembers.pushBack(member);
    member->load(sub);
  }
}

void NameRefPtrAryT::afterLoad() {
  TNameRef::afterLoad();
  for (std::uint32_t i = 0; i < size(); ++i) at(i)->afterLoad();
}

// The table itself is tried first, then its members in order, each with its own search; with
// duplicates the first match wins.
TNameRef* NameRefPtrAryT::search(std::uint32_t key, const char* name) {
  if (TNameRef* self = TNameRef::search(key, name)) return self;
  for (std::uint32_t i = 0; i < size(); ++i) {
    if (TNameRef* found = at(i)->search(key, name)) return found;
  }
  return nullptr;
}

void StageEventInfo::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mValue = ZSGReadU32(stream);
  for (char*& text : mStrings) text = stream.readStringNew();
}

// Copies the string pointers, not the text. The old record is destroyed right after in resize, so
// records must not free their strings.
void StageEventInfo::takeFields(StageEventInfo& other) {
  mName = other.mName;
  mKey = other.mKey;
  mValue = other.mValue;
  for (int i = 0; i < 6; ++i) mStrings[i] = other.mStrings[i];
  mBound = other.mBound;
}

void TCameraMapTool::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  for (float& v : mPosition) v = ZSGReadF32(stream);
  float degrees[3];
  for (float& v : degrees) v = ZSGReadF32(stream);
  // Pitch is stored the other way round.
  mRotation[0] = angleOf(-degrees[0] * 182.04445f);
  mRotation[1] = angleOf(degrees[1] * 182.04445f);
  mRotation[2] = angleOf(degrees[2] * 182.04445f);
  mCameraKind = ZSGReadS32(stream);
  const std::int32_t flags = ZSGReadS32(stream);
  // Negative flags are read as no flags at all.
  mFlags = flags < 0 ? 0 : static_cast<std::uint32_t>(flags);
  mBlendFrames = ZSGReadS32(stream);
}

void TCameraMapTool::takeFields(TCameraMapTool& other) {
  mName = other.mName;
  mKey = other.mKey;
  for (int i = 0; i < 3; ++i) {
    mPosition[i] = other.mPosition[i];
    mRotation[i] = other.mRotation[i];
  }
  mCameraKind = other.mCameraKind;
  mFlags = other.mFlags;
  mBlendFrames = other.mBlendFrames;
}

void ScenarioArchiveName::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mFileName = stream.readStringNew();
}

void ScenarioArchiveName::takeFields(ScenarioArchiveName& other) {
  mName = other.mName;
  mKey = other.mKey;
  mFileName = other.mFileName;
}

void StagePositionInfo::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  for (float& v : mPosition) v = ZSGReadF32(stream);
  // Six more values follow the point; they are read and dropped.
  for (int i = 0; i < 6; ++i) ZSGReadU32(stream);
}

void StagePositionInfo::takeFields(StagePositionInfo& other) {
  mName = other.mName;
  mKey = other.mKey;
  for (int i = 0; i < 3; ++i) mPosition[i] = other.mPosition[i];
}
