// Collision bodies: sets of grid triangles built from a collision file (or by their owner) that
// stay entered (fixed), are re-entered every frame (dynamic) or come and go as a block
// (switchable); and the list of bodies of one object.
#pragma once

#include <cstdint>

#include "Map/MapCollision.h"
#include "port/console/mtx/mtx.h"

// One group of a collision file, converted: pointers into the file.
struct TCollisionGroup {
  std::uint16_t mKind = 0;
  std::uint16_t mTriangleCount = 0;
  std::uint16_t mFlags = 0;
  const std::int16_t* mIndices = nullptr;
  const std::uint8_t* mBytes1 = nullptr;
  const std::uint8_t* mBytes2 = nullptr;
  const std::int16_t* mAttributes = nullptr;
};

// A collision file in memory: checks every size and index against the file, converts it to host
// order in place the first time it is seen, and fills `groups` (group count + 1 records, the last
// zeroed) when given. False, with a report naming the file, when the file is unusable.
//
// Byte order: the header is read both ways, and a reading counts only when every table it names
// lies inside the file, on its alignment, with every vertex index inside the vertex table. A file
// has been converted when the host-order reading is the valid one and the big-endian reading is
// not; the reverse marks a file still as stored. When both readings pass (a header whose words
// read the same either way), the group-table offset decides: read in host order it is 0x1000000 or
// more only in a file not yet converted.
bool colPrepareFile(std::uint8_t* data, std::uint32_t size, const char* name);
// The groups of a prepared file.
std::uint32_t colGroupCount(const std::uint8_t* data);
void colReadGroups(const std::uint8_t* data, TCollisionGroup* groups);

class TCollisionBody {
public:
  enum : std::uint16_t { kInactive = 0x1, kTranslateOnly = 0x8000 };
  enum : std::uint32_t { kBuildNoEnter = 2, kBuildFileVertices = 4, kLoadTranslateOnly = 0x8000 };
  static constexpr std::int16_t kDefaultAttribute = -9999;
  static constexpr std::uint32_t kScratchVertices = 350;

  TCollisionBody();
  virtual ~TCollisionBody();
  TCollisionBody(const TCollisionBody&) = delete;
  TCollisionBody& operator=(const TCollisionBody&) = delete;

  virtual void initFromFile(const char* name, std::uint32_t flags, void* owner) = 0;
  virtual void setMatrix(const Mtx matrix) {}
  virtual void moveTo(const TMapVec& position) {}
  virtual void enter() = 0;
  virtual void enterAt(const TMapVec& position) = 0;
  virtual void leave() {}

  // A body filled by its owner: per-frame, n triangles from the grid. False when the grid has
  // not that many left.
  bool allocTriangles(std::uint32_t n, std::uint16_t kind, std::int16_t attribute, void* owner);
  // Sets triangle i from three points and enters it.
  void setTriangle(std::uint32_t i, const TMapVec& a, const TMapVec& b, const TMapVec& c);
  void setTriangleKind(std::uint16_t kind);
  void setTriangleAttribute(std::int16_t value);
  void setTriangleOwner(void* owner);

  // "/scene/..." path of a body file name.
  static void filePath(const char* name, char* out, std::uint32_t capacity);

  bool isInactive() const { return (mFlags & kInactive) != 0; }
  TCollisionTriangle* triangles() const { return mTriangles; }
  std::uint32_t triangleCount() const { return mTriangleCount; }
  std::uint32_t vertexCount() const { return mVertexCount; }
  std::int32_t category() const { return mCategory; }

  TCollisionTriangle* mTriangles = nullptr;
  std::int32_t mCategory = 0;
  std::uint32_t mTriangleCount = 0;
  std::uint32_t mVertexCount = 0;
  const float* mVertices = nullptr;
  std::uint32_t mGroupCount = 0;
  TCollisionGroup* mGroups = nullptr;
  Mtx mMatrix;
  TMapVec mLastPosition = {};
  std::uint16_t mFlags = 0;

protected:
  // Finds, checks and converts the file; records its tables. False when it cannot be used.
  bool loadFile(const char* name, std::uint32_t flags);
  // Loads from a file already in memory (the mounted archive's copy).
  bool loadData(std::uint8_t* data, std::uint32_t size, const char* name, std::uint32_t flags);
  void build(std::int16_t defaultAttribute, std::uint32_t flags, void* owner);
  void translateTo(const TMapVec& position);
  // The file's vertices through the matrix into the shared scratch, or, for a body larger than the
  // scratch, into its own table made the first time.
  const float* transformedVertices();
  // Sets every triangle from the vertices again and enters it.
  void resetTriangles(const float* vertices);
  void enterAll();
  char mName[128] = "";  // a copy: callers pass paths built on their stack
  Vec* mOwnScratch = nullptr;

  friend class TCollisionBodyList;
};

class TFixedCollisionBody final : public TCollisionBody {
public:
  void initFromFile(const char* name, std::uint32_t flags, void* owner) override;
  void enter() override;
  void enterAt(const TMapVec& position) override;
  // For tests and tools: a file already in memory.
  void initFromData(std::uint8_t* data, std::uint32_t size, const char* name, std::uint32_t flags, void* owner);
  void* mDeferredOwner = nullptr;

private:
  void setUp(bool loaded, std::uint32_t flags, void* owner);
};

class TDynamicCollisionBody final : public TCollisionBody {
public:
  void initFromFile(const char* name, std::uint32_t flags, void* owner) override;
  void initFromData(std::uint8_t* data, std::uint32_t size, const char* name, std::uint32_t flags, void* owner);
  void setMatrix(const Mtx matrix) override;
  void moveTo(const TMapVec& position) override;
  void enter() override;
  void enterAt(const TMapVec& position) override;
  void leave() override;
  // For a mover that holds its body still this frame (a demo, a talk, a pause in its run): the
  // triangles entered again where they stand, as the map empties its per-frame lists every frame.
  // Once a frame, in place of a move; nothing while inactive.
  void enterWhereItStands();

private:
  void setUp(bool loaded, std::uint32_t flags, void* owner);
  void update();
};

class TSwitchableCollisionBody final : public TCollisionBody {
public:
  void initFromFile(const char* name, std::uint32_t flags, void* owner) override;
  void initFromData(std::uint8_t* data, std::uint32_t size, const char* name, std::uint32_t flags, void* owner);
  void enter() override;
  void enterAt(const TMapVec& position) override;
  void leave() override;

  std::uint16_t mSlot = TMapCollisionGrid::kNoSlot;
  std::uint32_t mBlockSize = 0;

private:
  void setUp(bool loaded, std::uint32_t flags, void* owner);
  void openBlock(const TMapVec* position);
};

class TCollisionBodyList {
public:
  enum : std::uint16_t { kHasFixed = 0x8000 };
  TCollisionBodyList(std::uint16_t capacity, const char* folder, void* owner);
  ~TCollisionBodyList();
  TCollisionBodyList(const TCollisionBodyList&) = delete;
  TCollisionBodyList& operator=(const TCollisionBodyList&) = delete;

  // Kind in the low two bits: 0 fixed, 1 dynamic, 2 switchable. Returns the new number of bodies
  // (unchanged when the list is full).
  std::uint16_t addFromFile(const char* name, std::uint32_t kindAndFlags, const char* folder);
  void setActive(std::uint16_t n);

  TCollisionBody** mBodies = nullptr;
  std::uint16_t mCapacity = 0;
  std::uint16_t mCount = 0;
  TCollisionBody* mActive = nullptr;
  const char* mFolder = nullptr;
  void* mOwner = nullptr;
  std::uint16_t mFlags = 0;
};
