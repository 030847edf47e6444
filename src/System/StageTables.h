// Named tables of the scene data: arrays of records held by value, arrays of factory-made objects,
// and the four record kinds (stage events, camera set-ups, scenario archive names, named points).
#pragma once

#include <cstdint>
#include <new>

#include "Zcontainer/ZGTPtrVector.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"

// Every record and member takes at least a block header (size, key and type-name length): a count
// above the bytes left over this is one the data cannot hold, and the array is sized to what it
// can.
inline constexpr std::uint32_t kMinimumBlockSize = 8;
std::uint32_t stageTableCapacityFor(std::uint32_t count, const ZSPInputStream& stream);

// An array of records held by value.
template <class TRecord>
class NameRefAryT : public TNameRef {
public:
  NameRefAryT() : TNameRef("<NameRefAryT>") {}
  ~NameRefAryT() override { destroyRecords(); }

  void load(ZSPInputStream& stream) override {
    TNameRef::load(stream);
    const std::uint32_t count = ZSGReadU32(stream);
    resize(stageTableCapacityFor(count, stream));
    for (std::uint32_t i = 0; i < count && !stream.hasError(); ++i) {
      ZSPMemoryInputStream sub;
      char* typeName = TNameRef::readBlockHeader(stream, sub);
      if (typeName == nullptr) break;
      TNameRef::releaseTypeName(typeName);  // a solid heap keeps it
      if (i < size()) mBegin[i].load(sub);
    }
  }
  void afterLoad() override {
    TNameRef::afterLoad();
    for (TRecord* r = mBegin; r != mEnd; ++r) r->afterLoad();
  }
  TNameRef* search(std::uint32_t key, const char* name) override {
    if (TNameRef* self = TNameRef::search(key, name)) return self;
    for (TRecord* r = mBegin; r != mEnd; ++r) {
      if (TNameRef* found = r->search(key, name)) return found;
    }
    return nullptr;
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(mEnd - mBegin); }
  TRecord& at(std::uint32_t index) { return mBegin[index]; }

  // Surplus records are destroyed; missing ones are made with their default name. When the storage
  // cannot grow, the records there are stay.
  void resize(std::uint32_t count) {
    while (size() > count) (--mEnd)->~TRecord();
    if (count <= size()) return;
    if (count > mCapacity) {
      std::uint32_t capacity = static_cast<std::uint32_t>(static_cast<float>(size()) * mGrowthFactor) + mGrowthIncrement;
      if (capacity < count) capacity = count;
      auto* storage = static_cast<TRecord*>(::operator new[](sizeof(TRecord) * capacity, std::nothrow));
      if (storage == nullptr) return;
      TRecord* out = storage;
      for (TRecord* r = mBegin; r != mEnd; ++r, ++out) {
        new (out) TRecord();
        out->takeFields(*r);
        r->~TRecord();
      }
      ::operator delete[](mBegin);
      mEnd = out;
      mBegin = storage;
      mCapacity = capacity;
    }
    while (size() < count) new (mEnd++) TRecord();
  }

  TRecord* mBegin = nullptr;
  TRecord* mEnd = nullptr;
  std::uint32_t mCapacity = 0;
  float mGrowthFactor = 2.0f;
  std::uint32_t mGrowthIncrement = 0;

private:
  void destroyRecords() {
    while (mEnd != mBegin) (--mEnd)->~TRecord();
    ::operator delete[](mBegin);
    mBegin = mEnd = nullptr;
    mCapacity = 0;
  }
};

// An array of factory-made objects of any class; the members are not destroyed with it (they die
// with the heap that holds the stage's objects).
class NameRefPtrAryT : public TNameRef {
public:
  NameRefPtrAryT() : TNameRef("<NameRefPtrAryT>") {}
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  TNameRef* search(std::uint32_t key, const char* name) override;

  std::uint32_t size() const { return static_cast<std::uint32_t>(mMembers.size()); }
  TNameRef* at(std::uint32_t index) const { return static_cast<TNameRef*>(mMembers[index]); }

  ZGTPtrVector mMembers;
};

// An event of the stage's event table, bound to the scene object its second string names.
class StageEventInfo : public TNameRef {
public:
  StageEventInfo() : TNameRef("<StageEventInfo>") {}
  void load(ZSPInputStream& stream) override;
  void takeFields(StageEventInfo& other);

  std::uint32_t mValue = 0;
  char* mStrings[6] = {};
  TNameRef* mBound = nullptr;
};

// A camera set-up: position, rotation as 16-bit angles, kind, flags and blend frames.
class TCameraMapTool : public TNameRef {
public:
  TCameraMapTool() : TNameRef("<TCameraMapTool>") {}
  void load(ZSPInputStream& stream) override;
  void takeFields(TCameraMapTool& other);

  float mPosition[3] = {};
  std::int16_t mRotation[3] = {};
  std::int32_t mCameraKind = 0;
  std::uint32_t mFlags = 0;
  std::int32_t mBlendFrames = 0;
};

// The scene archive of one scenario, relative to "/data/scene".
class ScenarioArchiveName : public TNameRef {
public:
  ScenarioArchiveName() : TNameRef("<ScenarioArchiveName>") {}
  void load(ZSPInputStream& stream) override;
  void takeFields(ScenarioArchiveName& other);

  char* mFileName = nullptr;
};

// A named point.
class StagePositionInfo : public TNameRef {
public:
  StagePositionInfo() : TNameRef("<StagePositionInfo>") {}
  void load(ZSPInputStream& stream) override;
  void takeFields(StagePositionInfo& other);

  float mPosition[3] = {};
};

using EventTable = NameRefAryT<StageEventInfo>;
using CameraMapToolTable = NameRefAryT<TCameraMapTool>;
using ScenarioArchiveNameTable = NameRefAryT<ScenarioArchiveName>;
using PositionHolder = NameRefAryT<StagePositionInfo>;

// The scene archive file of an area and scenario in the stage list's table of areas: null when
// the table or the area's member is not of its kind, or either number lies past its count.
const char* scenarioArchiveFileName(TNameRef* areaTable, std::uint32_t area, std::uint32_t scenario);

// The last camera-map-tool table and position holder made; null before.
extern CameraMapToolTable* gCameraMapToolTable;
extern PositionHolder* gPositionHolder;
