// The stage's rails: small graphs of nodes with up to 8 weighted links that enemies, lifts, boards
// and cameras walk along, all read from one rail file, and a walker's place on one of them.
//
// The rail file (big-endian on disc, swapped to host order in place on first read): an entry table
// at offset 0 of 12-byte entries {node count, name offset, node array offset}, ended by a count
// of 0; per rail `node count` 68-byte node records (TRailNode). A file that does not hold together
// (anything outside the file, a name without its NUL, more than 8 links, a neighbour past the
// rail's end, a link length that is negative or not finite) is refused whole, with one message
// naming the file, before anything is swapped: the group then has no rails. The table, the node
// arrays and the names may not overlap, since the swap and the link filters rewrite nodes in place.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class TCubicSpline3;

// Node flags read here; other bits belong to the rails' users.
enum : std::uint32_t {
  kRailNodeJunction = 0x1,
  kRailNodeBranchTarget = 0x2,
  kRailNodeDroppedByFilter = 0x4,
  kRailNodeFiltersLinks = 0x8,
  kRailNodeSnapToGround = 0x10,
  kRailNodeOneWay = 0x200,
};
// The flag mask of the choices that lets every neighbour pass.
inline constexpr std::uint32_t kRailAnyNode = 0xFFFFFFFFu;

// One node record as the file holds it (in host order once swapped).
struct TRailNode {
  static constexpr std::int32_t kMaxLinks = 8;
  std::int16_t mX;
  std::int16_t mY;
  std::int16_t mZ;
  std::int16_t mLinkCount;
  std::uint32_t mFlags;
  std::uint16_t mValueA;  // read as A / 65535
  std::uint16_t mValueB;  // read as B * 0.01
  std::uint16_t mValueC;
  std::uint16_t mValueD;
  std::uint16_t mNeighbours[kMaxLinks];
  float mLengths[kMaxLinks];
};
static_assert(sizeof(TRailNode) == 68);

struct TRailGraphNode {
  void getPoint(Vec* out) const {
    *out = {static_cast<float>(mNode->mX), static_cast<float>(mNode->mY), static_cast<float>(mNode->mZ)};
  }
  TRailNode* mNode = nullptr;
  std::int32_t mVisitCount = 0;
  float mDistance = 0.0f;
  std::int16_t mReserved = -32767;
};

class TRailGraph;

// The smooth curve of an "S_" rail. A closed rail's curve runs through the last node, nodes 0 to
// count - 1, node 0 and node 1 (count + 3 points); parameters on it stay in [knot 1, knot count + 1).
class TRailSpline {
public:
  explicit TRailSpline(const TRailGraph& graph);
  ~TRailSpline();
  TRailSpline(const TRailSpline&) = delete;
  TRailSpline& operator=(const TRailSpline&) = delete;

  float wrap(float t) const;
  void getPoint(float t, Vec* out) const;
  // The point and the unit direction of travel at t (zero when none can be found).
  void getPointAndDir(float t, Vec* point, Vec* dir) const;
  float getKnot(std::int32_t i) const;

  TCubicSpline3* mSpline;
  bool mClosed;
};

class TRailGraph {
public:
  // `nodes` null: the built-in null nodes. `count` <= 0: the records up to the first without links.
  TRailGraph(TRailNode* nodes, const char* name, std::int32_t count);
  virtual ~TRailGraph();
  TRailGraph(const TRailGraph&) = delete;
  TRailGraph& operator=(const TRailGraph&) = delete;

  const char* getName() const { return mName; }
  std::int32_t getNodeCount() const { return mNodeCount; }
  TRailGraphNode& getNode(std::int32_t i) const { return mEntries[i]; }
  void getNodePosition(std::int32_t i, Vec* out) const { mEntries[i].getPoint(out); }
  std::uint32_t getNodeFlags(std::int32_t i) const { return mEntries[i].mNode->mFlags; }
  std::int32_t getLinkCount(std::int32_t i) const { return mEntries[i].mNode->mLinkCount; }
  std::int32_t getNeighbour(std::int32_t i, std::int32_t link) const { return mEntries[i].mNode->mNeighbours[link]; }
  bool isNullRail() const { return mNullNodes != nullptr; }
  // A real rail with a node to stand on.
  bool hasNodes() const { return !isNullRail() && mNodeCount > 0; }
  // A node drawn at random (one draw of the game's generator); the graph has nodes.
  std::int32_t getRandomNode() const;
  bool isClosed() const;
  TRailSpline* getSpline() const { return mSpline; }

  // The nearest node (squared distance; first wins) whose flags share no bit with `excludeMask`
  // (-1: none skipped); -1 for an empty graph or when every node is skipped.
  std::int32_t findNearestNode(const Vec& point, std::uint32_t excludeMask) const;
  std::int32_t findNearestNodeInSight(const Vec& point, float yaw, float range, float viewAngle,
                                      std::uint32_t excludeMask) const;

  // Next-node choices. `previous` (-1: none) is never chosen; a neighbour passes `mask` when its
  // flags are 0 or share a bit with it (-1: all pass). A node without passing neighbours gives itself.
  std::int32_t getNearestNextNode(std::int32_t node, std::int32_t previous, std::uint32_t mask) const;
  std::int32_t getRandomNextNode(std::int32_t node, std::int32_t previous, std::uint32_t mask) const;
  // Away from the player, seen from `point`.
  std::int32_t getNextNodeAwayFrom(std::int32_t node, std::int32_t previous, const Vec& point,
                                   std::uint32_t mask) const;
  std::int32_t getNextNodeToward(std::int32_t node, std::int32_t previous, const Vec& direction, const Vec& point,
                                 std::uint32_t mask) const;
  // A uniformly drawn neighbour within `coneAngle` degrees of `direction`, else the one most along it.
  std::int32_t getNextNodeInCone(std::int32_t node, std::int32_t previous, const Vec& direction, const Vec& point,
                                 float coneAngle, std::uint32_t mask) const;
  // Of the neighbours in the cone, the one most away from the player; none in the cone: the one
  // most against `direction`.
  std::int32_t getNextNodeInConeAwayFromRuvio(std::int32_t node, std::int32_t previous, const Vec& direction,
                                              const Vec& point, float coneAngle, std::uint32_t mask) const;
  // A uniformly drawn neighbour other than `previous` whose flags share a bit with `flags`; -1: none.
  std::int32_t getRandomFlaggedNeighbour(std::int32_t node, std::int32_t previous, std::uint32_t flags) const;

  // Path lengths over the links from the node nearest to `point`.
  void computeDistances(const Vec& point);
  // The point on the rail's links nearest to `point` (`point` itself for a rail without links).
  void getNearestPointOnRail(const Vec& point, Vec* out) const;

  TRailGraphNode* mEntries = nullptr;
  TRailNode* mNodes;
  std::int32_t mNodeCount = 0;
  const char* mName;
  std::int32_t mOriginNode = -1;
  TRailSpline* mSpline = nullptr;

private:
  // Neighbour indices of `node` that pass the mask, in link order; returns how many.
  std::int32_t passingNeighbours(std::int32_t node, std::uint32_t mask, std::int32_t out[TRailNode::kMaxLinks]) const;
  void applyLinkFilters();
  TRailNode* mNullNodes = nullptr;
};

class TRailGraphGroup {
public:
  static constexpr const char* kDefaultPath = "/scene/map/scene.ral";

  // `data` (may be null) is the rail file of `size` bytes, swapped to host order in place.
  TRailGraphGroup(void* data, std::uint32_t size, const char* path = kDefaultPath);
  ~TRailGraphGroup();
  TRailGraphGroup(const TRailGraphGroup&) = delete;
  TRailGraphGroup& operator=(const TRailGraphGroup&) = delete;

  // Distances from the origin for each graph not yet done, and ground snapping of the nodes
  // flagged for it.
  void initGraphs();
  // The first rail named `name`; the null rail for a null or unknown name.
  TRailGraph* getGraph(const char* name) const;
  std::int32_t getGraphCount() const { return mGraphCount; }
  TRailGraph* getGraphAt(std::int32_t i) const { return mGraphs[i]; }
  TRailGraph* getNullRail() const { return mNullRail; }
  // Whether the file was refused.
  bool isRefused() const { return mRefused; }

  void* mData;
  std::int32_t mGraphCount = 0;
  TRailGraph** mGraphs = nullptr;
  TRailGraph* mNullRail = nullptr;

private:
  bool mRefused = false;
};

// A walker's place on a graph: the node it heads for, the node it came from, and its parameter on
// the graph's spline.
class TRailGraphTracer {
public:
  void setGraph(TRailGraph* graph) { mGraph = graph; }
  void setTo(std::int32_t node);
  void moveTo(std::int32_t node);
  void refresh();
  // The parameter step that moves `speed` units along the link being walked.
  float calcSplineSpeed(float speed) const;
  // Advances the parameter by `step`; true when the current node's knot was passed.
  bool traceSpline(float step);

  TRailGraph* mGraph = nullptr;
  std::int32_t mCurrent = -1;
  std::int32_t mPrevious = -1;
  float mLeftValue = 100.0f;
  float mRatio = 1.0f;
  float mSplineParam = 0.0f;
};
