// The stage's collision: triangles, the grid of 1024-unit cells with its sorted ground, roof and wall
// lists (static and per-frame), the ground/roof/wall/segment queries, and the sea-surface grid.
#pragma once

#include <cstdint>

class ZSPInputStream;

struct TMapVec {
  float x, y, z;
};

class TCollisionTriangle {
public:
  enum : std::uint16_t { kFlagAlongX = 0x8, kFlagNoGround = 0x10 };
  enum : std::int32_t { kListGround = 0, kListRoof = 1, kListWall = 2 };

  void setFromPoints(const TMapVec& a, const TMapVec& b, const TMapVec& c);
  std::int32_t classify();
  float getValue() const { return static_cast<float>(mAttribute); }
  // The height of the triangle's plane over (x, z).
  float heightAt(float x, float z) const { return -(mNormal.x * x + mNormal.z * z + mD) / mNormal.y; }

  static bool isWaterKind(std::uint16_t kind) { return (kind >= 256 && kind <= 261) || kind == 16644; }
  static bool isDropKind(std::uint16_t kind) { return kind == 266 || kind == 1025 || kind == 2049 || kind == 0x8400; }

  std::uint16_t mKind = 0;
  std::int16_t mAttribute = 0;
  std::uint16_t mFlags = 0;
  std::uint8_t mByte1 = 0;
  std::uint8_t mByte2 = 0;
  float mMinY = 0.0f;
  float mMaxY = 0.0f;
  TMapVec mVertices[3] = {};
  TMapVec mNormal = {};
  float mD = 0.0f;
  void* mOwner = nullptr;
};

// Reported by every query that finds nothing.
const TCollisionTriangle* getNoGroundTriangle();

// A list node: list entries (fixed and per-frame bodies) ignore the previous link, removable
// nodes (switchable bodies) keep it so that a block can be cut out of the middle of a list.
struct TMapCollisionNode {
  virtual ~TMapCollisionNode() = default;
  virtual void setPrevious(TMapCollisionNode*) {}
  TMapCollisionNode* mNext = nullptr;
  TCollisionTriangle* mTriangle = nullptr;
};

struct TMapCollisionRemovableNode final : TMapCollisionNode {
  void setPrevious(TMapCollisionNode* previous) override { mPrevious = previous; }
  TMapCollisionNode* mPrevious = nullptr;
  std::uint16_t mColumn = 0;
  std::uint16_t mRow = 0;
};

struct TMapCollisionCell {
  TMapCollisionNode mLists[3];  // ground, roof, wall
};

struct TWallCheck {
  enum : std::uint32_t { kSkipWater = 1, kNoPush = 2, kDropMode = 4 };
  float mX = 0.0f, mY = 0.0f, mZ = 0.0f;
  float mRadius = 0.0f;
  std::int32_t mMaxResults = 0;
  std::int32_t mResultCount = 0;
  std::uint32_t mFlags = 0;
  const TCollisionTriangle** mResults = nullptr;  // room for mMaxResults
};

class TSurfaceGrid;

class TMapCollisionGrid {
public:
  enum : std::uint32_t { kQuerySkipWater = 1, kQueryDropMode = 4, kLineFrontOnly = 1 };
  enum : std::int32_t { kCategoryFixed = 0, kCategoryPerFrame = 1, kCategoryRemovable = 2 };
  enum : std::uint16_t { kFreeSlot = 9999, kNoSlot = 0xFFFF, kSlotCount = 256 };
  static constexpr float kNoGroundHeight = -32767.0f;
  static constexpr float kNoRoofHeight = 9999999.0f;

  TMapCollisionGrid();
  ~TMapCollisionGrid();
  TMapCollisionGrid(const TMapCollisionGrid&) = delete;
  TMapCollisionGrid& operator=(const TMapCollisionGrid&) = delete;

  // Columns, rows and the three capacities from the scene stream. False (nothing allocated, every
  // point outside) when the stream is short or the sizes are beyond any stage.
  bool init(ZSPInputStream& stream);
  bool init(std::uint32_t columns, std::uint32_t rows, std::uint32_t triangles, std::uint32_t entries,
            std::uint32_t removables);

  // The next n triangles of the pool; null when the pool cannot give them.
  TCollisionTriangle* allocTriangles(std::uint32_t n);
  void addTriangle(TCollisionTriangle* triangle, std::int32_t category);
  std::uint16_t allocSlot();
  void removeSlot(std::uint16_t slot, std::uint32_t count);
  void clearFrameLists();

  float checkGround(float x, float y, float z, std::uint32_t flags, const TCollisionTriangle** out) const;
  float checkRoof(float x, float y, float z, std::uint32_t flags, const TCollisionTriangle** out) const;
  std::int32_t checkWalls(TWallCheck& record) const;
  const TCollisionTriangle* intersectLine(const TMapVec& from, const TMapVec& to, std::uint32_t flags,
                                          TMapVec* out) const;

  float halfX() const { return mHalfX; }
  float halfZ() const { return mHalfZ; }
  std::int32_t columns() const { return mColumns; }
  std::int32_t rows() const { return mRows; }
  std::uint32_t trianglesUsed() const { return mTrianglesUsed; }
  std::uint32_t triangleCapacity() const { return mTriangleCapacity; }
  std::uint32_t staticEntriesUsed() const { return mStaticUsed; }
  std::uint32_t entryCapacity() const { return mEntryCapacity; }
  std::uint32_t removablesUsed() const { return mRemovableUsed; }
  std::uint16_t slotValue(std::uint16_t slot) const { return slot < kSlotCount ? mSlots[slot] : static_cast<std::uint16_t>(kFreeSlot); }
  std::uint16_t scanPosition() const { return mScan; }
  // Entries refused because a pool was spent (the scene data sizes them; a bad file may not).
  std::uint32_t droppedEntries() const { return mDropped; }

  void setSeaGrid(const TSurfaceGrid* sea) { mSeaGrid = sea; }
  const TSurfaceGrid* seaGrid() const { return mSeaGrid; }

  // The list head of one cell (its entries follow mNext); null outside the grid.
  const TMapCollisionNode* cellList(std::int32_t column, std::int32_t row, std::int32_t list, bool perFrame) const {
    if (column < 0 || column >= mColumns || row < 0 || row >= mRows || list < 0 || list > 2) return nullptr;
    const TMapCollisionCell* cells = perFrame ? mFrameCells : mStaticCells;
    return cells != nullptr ? &cells[column + row * mColumns].mLists[list] : nullptr;
  }

  // The grid of the current stage.
  static TMapCollisionGrid* current() { return sCurrent; }
  static void forgetCurrent() { sCurrent = nullptr; }

private:
  void release();
  std::int32_t cellOf(float x, float z) const;
  void insertIntoCell(std::int32_t column, std::int32_t row, std::int32_t list, TCollisionTriangle* triangle,
                      std::int32_t category);
  bool touchesSquare(const TCollisionTriangle& t, float x0, float z0, float x1, float z1) const;
  void noteDrop();

  float mHalfX = 0.0f;
  float mHalfZ = 0.0f;
  std::int32_t mColumns = 0;
  std::int32_t mRows = 0;
  std::int32_t mCellCount = 0;
  TMapCollisionCell* mStaticCells = nullptr;
  TMapCollisionCell* mFrameCells = nullptr;
  std::uint32_t mTriangleCapacity = 0;
  std::uint32_t mEntryCapacity = 0;
  std::uint32_t mRemovableCapacity = 0;
  TCollisionTriangle* mTriangles = nullptr;
  TMapCollisionNode* mEntries = nullptr;
  TMapCollisionRemovableNode* mRemovables = nullptr;
  std::uint32_t mTrianglesUsed = 0;
  std::uint32_t mStaticUsed = 0;
  std::int64_t mNextFrameEntry = -1;
  std::uint32_t mRemovableUsed = 0;
  std::uint16_t mSlots[kSlotCount];
  std::uint16_t mScan = 0;
  const TSurfaceGrid* mSeaGrid = nullptr;
  std::uint32_t mDropped = 0;

  static TMapCollisionGrid* sCurrent;
};

// A square grid of triangles following a moving water surface; never entered into the cell lists.
class TSurfaceGrid {
public:
  TSurfaceGrid() = default;
  ~TSurfaceGrid();
  TSurfaceGrid(const TSurfaceGrid&) = delete;
  TSurfaceGrid& operator=(const TSurfaceGrid&) = delete;

  // Registers the grid as the current collision grid's sea surface.
  void init(std::int32_t columns, std::int32_t rows, float cellSize);
  TCollisionTriangle* getTriangle(std::int32_t column, std::int32_t row, std::int32_t which);
  float getHeight(float x, float y, float z, const TCollisionTriangle** out) const;

  std::int32_t mColumns = 0;
  std::int32_t mRows = 0;
  float mCellSize = 0.0f;
  float mInvCellSize = 0.0f;
  float mExtent = 0.0f;
  float mHalf = 0.0f;
  TCollisionTriangle* mTriangles = nullptr;
};
