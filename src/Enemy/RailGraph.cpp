/*
 * Turns a rail file held in memory into graphs of linked nodes and answers the walkers' questions
 * about them: the nearest node, the next node to walk to, the nearest point on a rail. A group
 * checks the file, swaps it to host byte order if needed and builds a graph over each rail's
 * nodes, which stay in the file's memory; that memory must outlive the group. Each graph then
 * filters its links and may get a spline. initGraphs computes distances and snaps nodes to the
 * ground. A tracer holds one walker's previous and current node and its place on the spline.
 */
#include "Enemy/RailGraph.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <new>

#include "Enemy/CubicSpline.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Player/RuvioAccess.h"
#include "Strategic/HostScratch.h"
#include "Strategic/MathHelpers.h"
#include "Zcore/ZCOHeap.h"
#include "port/game_rand.h"

namespace {

// A table entry is three 32-bit words: the node count, the offset of the name and the offset of
// the nodes, both counted from the start of the file. An entry with count 0 ends the table.
constexpr std::uint32_t kEntrySize = 12;
constexpr std::uint32_t kNodeSize = sizeof(TRailNode);
// As a mask this value means no filtering. The searches test for it before any bit test, since as
// plain bits it would match every node that has a flag.
constexpr std::uint32_t kNoMask = 0xFFFFFFFFu;

float dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float distance2(const Vec& a, const Vec& b) {
  const Vec d = sub(a, b);
  return dot(d, d);
}
// Degrees between two unit vectors.
float angleBetween(const Vec& v, const Vec& u) {
  // The cross product's length and the dot product go to atan2, which stays exact near 0 and 180
  // degrees and takes a dot product that rounding pushed past 1, where acos would give NaN. A zero
  // vector gives 0 degrees, so a neighbour lying exactly on the point counts as inside any cone of
  // positive angle.
  const Vec c = {v.y * u.z - v.z * u.y, v.z * u.x - v.x * u.z, v.x * u.y - v.y * u.x};
  return std::atan2(std::sqrt(dot(c, c)), dot(v, u)) * (180.0f / 3.14159265f);
}

std::uint16_t load16(const std::uint8_t* p, bool big) {
  return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}
std::uint32_t load32(const std::uint8_t* p, bool big) {
  // The bytes are widened to unsigned before the shift: a byte of 0x80 or more moved up by 24 bits
  // would not fit a signed int.
  return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
             : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}
void swap16(std::uint8_t* p) { std::swap(p[0], p[1]); }
void swap32(std::uint8_t* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}
bool hostIsBig() {
  const std::uint16_t one = 1;
  std::uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

// Whether the whole file holds together, read in the byte order given; `why` says what does not.
// The table, the node arrays and the names must not overlap: the swap and the link filters change
// the node arrays in place, which must change nothing else that was checked.
bool checkRailFile(const std::uint8_t* data, std::uint32_t size, bool big, const char** why) {
  // The group later reads the table through 32-bit pointers and the nodes through TRailNode
  // pointers, so both the base address and each node offset must be multiples of 4.
  if (reinterpret_cast<std::uintptr_t>(data) % 4 != 0) return *why = "the data is not aligned", false;
  struct Span {
    std::uint64_t begin, end;
  };
  // Working lists live in host memory: the stage's solid heap cannot take their blocks back.
  HostVector<Span> nodeSpans, nameSpans;
  std::uint64_t tableEnd = 0;
  for (std::uint64_t entry = 0;; entry += kEntrySize) {
    // The ending entry must also fit in full, because swapRailFile swaps all three of its words
    // before it looks at the count. With one rail the end entry starts at 12 and tableEnd becomes
    // 24.
    if (entry + kEntrySize > size) return *why = "the rail table runs past the end", false;
    const std::uint32_t count = load32(data + entry, big);
    if (count == 0) {
      tableEnd = entry + kEntrySize;
      break;
    }
    const std::uint32_t name = load32(data + entry + 4, big);
    const std::uint32_t nodes = load32(data + entry + 8, big);
    // The offset is compared with the size first, so the search for the ending zero starts inside
    // the data and stops at its last byte.
    const void* nul = name < size ? std::memchr(data + name, 0, size - name) : nullptr;
    if (nul == nullptr) return *why = "a rail name is outside the file or not ended", false;
    nameSpans.push_back({name, static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(nul) - data) + 1});
    // The sum is done in 64 bits: a large count times the node size would wrap in 32 bits and seem
    // to fit. Passing this test also bounds the loop below.
    if (nodes % 4 != 0 || std::uint64_t{nodes} + std::uint64_t{count} * kNodeSize > size)
      return *why = "a rail's nodes are outside the file", false;
    nodeSpans.push_back({nodes, std::uint64_t{nodes} + std::uint64_t{count} * kNodeSize});
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* node = data + nodes + std::uint64_t{i} * kNodeSize;
      const auto links = static_cast<std::int16_t>(load16(node + 6, big));
      // The count is read as signed, so 0x8000 and above come out negative and are refused. It
      // must be known to be at most 8 before the link slots at 20 and 36 are read. Slots past the
      // count are not checked, and the graph code does not follow them.
      if (links < 0 || links > TRailNode::kMaxLinks) return *why = "a node has a link count outside 0 to 8", false;
      for (std::int32_t k = 0; k < links; ++k) {
        if (load16(node + 20 + 2 * k, big) >= count) return *why = "a link leads past the rail's last node", false;
        const std::uint32_t bits = load32(node + 36 + 4 * k, big);
        float length;
        std::memcpy(&length, &bits, 4);
        // computeDistances relies on this. Round a loop with a negative length the distance would
        // shrink on each lap and its search would not end. A length of zero is allowed.
        if (!std::isfinite(length) || length < 0.0f) return *why = "a link length is negative or not a number", false;
      }
    }
  }
  std::sort(nodeSpans.begin(), nodeSpans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  // Once sorted by start, comparing each span with the one before it is enough: if each begins at
  // or after its predecessor's end, no two can overlap. The first is held against the end of the
  // table, so nodes must come after it.
  for (std::size_t i = 0; i < nodeSpans.size(); ++i) {
    const std::uint64_t before = i == 0 ? tableEnd : nodeSpans[i - 1].end;
    if (nodeSpans[i].begin < before) return *why = "node arrays overlap each other or the rail table", false;
  }
  for (const Span& name : nameSpans) {
    // upper_bound finds the first node span that starts after the name. That span may begin before
    // the name ends, and the one before it may still reach over the name's start: nodes at 24 to
    // 160 overlap a name at 158. Names may share bytes with each other, since nothing writes to
    // them.
    auto after = std::upper_bound(nodeSpans.begin(), nodeSpans.end(), name.begin,
                                  [](std::uint64_t at, const Span& s) { return at < s.begin; });
    const bool inNodes = (after != nodeSpans.end() && after->begin < name.end) ||
                         (after != nodeSpans.begin() && std::prev(after)->end > name.begin);
    if (name.begin < tableEnd || inNodes) return *why = "a rail name overlaps the rail table or the nodes", false;
  }
  return true;
}

// Must run once only, on data that checkRailFile has accepted in the foreign order: it tests no
// bounds itself, and a second run would undo the first. Each word is swapped before it is read, so
// count and nodes are already in host order when used. All eight link slots are swapped, used or
// not.
void swapRailFile(std::uint8_t* data) {
  for (std::uint8_t* entry = data;; entry += kEntrySize) {
    swap32(entry);
    swap32(entry + 4);
    swap32(entry + 8);
    std::uint32_t count, nodes;
    std::memcpy(&count, entry, 4);
    if (count == 0) return;
    std::memcpy(&nodes, entry + 8, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t* node = data + nodes + std::uint64_t{i} * kNodeSize;
      for (std::uint32_t at = 0; at < 8; at += 2) swap16(node + at);  // x, y, z, link count
      swap32(node + 8);                                              // flags
      for (std::uint32_t at = 12; at < 36; at += 2) swap16(node + at);  // values A to D, neighbours
      for (std::uint32_t at = 36; at < 68; at += 4) swap32(node + at);  // lengths
    }
  }
}

}  // namespace

// --- TRailSpline

TRailSpline::TRailSpline(const TRailGraph& graph) : mSpline(nullptr), mClosed(graph.isClosed()) {
  const std::int32_t count = graph.getNodeCount();
  HostVector<std::int32_t> order;
  // A closed curve gets count + 3 points, so that it runs on smoothly across the seam. Four nodes
  // give 3, 0, 1, 2, 3, 0, 1. Node i therefore sits at point i + 1, and node 0 appears again at
  // point count + 1; wrap and the tracer depend on this shift. An open curve has node i at point
  // i.
  if (mClosed) {
    order.push_back(count - 1);
    for (std::int32_t i = 0; i < count; ++i) order.push_back(i);
    order.push_back(0);
    order.push_back(count > 1 ? 1 : 0);
  } else {
    for (std::int32_t i = 0; i < count; ++i) order.push_back(i);
  }
  mSpline = new (std::nothrow) TCubicSpline3(static_cast<std::int32_t>(order.size()));
  if (mSpline != nullptr && !mSpline->hasRoom()) {
    delete mSpline;
    mSpline = nullptr;
  }
  // Without room the rail has no curve (its graph drops it).
  if (mSpline == nullptr) return;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(order.size()); ++i) {
    Vec p;
    graph.getNodePosition(order[i], &p);
    mSpline->setPoint(i, p.x, p.y, p.z);
  }
  Vec first;
  mSpline->getPoint(0.0f, &first);
}

TRailSpline::~TRailSpline() { delete mSpline; }

float TRailSpline::getKnot(std::int32_t i) const { return mSpline->getKnot(i); }

float TRailSpline::wrap(float t) const {
  if (!mClosed) return t;
  const std::int32_t points = mSpline->getCount();
  // One lap runs from node 0 at point 1 to node 0 again at the last point but one; the points
  // outside only shape the curve.
  const float lo = getKnot(1), hi = getKnot(points - 2);
  const float span = hi - lo;
  if (!(span > 0.0f) || !std::isfinite(t)) return lo;
  if (t >= lo && t < hi) return t;
  // fmod keeps the sign of t - lo, so a t below the lap needs one span added. With lo 0.2 and hi
  // 0.8, t = 0.1 leaves -0.1, giving 0.1 and then 0.7. Rounding can still land on hi, which is the
  // same place as lo, so the last test sends it there.
  float w = lo + std::fmod(t - lo, span);
  if (w < lo) w += span;
  if (!(w < hi) || w < lo) w = lo;
  return w;
}

void TRailSpline::getPoint(float t, Vec* out) const { mSpline->getPoint(wrap(t), out); }

void TRailSpline::getPointAndDir(float t, Vec* point, Vec* dir) const {
  if (mClosed) t = wrap(t);
  Vec p = {0.0f, 0.0f, 0.0f};
  // The direction is taken from two points on the curve, with the gap doubling from 0.01 up to
  // 0.64 until they are more than 1/512 unit apart. This gets past stretches where nodes coincide.
  // If no gap is enough, the direction is zero and callers must cope with that.
  for (float d = 0.01f; d <= 1.0f; d *= 2.0f) {
    // Near the end the pair is moved back to keep the second point at or below 1: t = 0.995 with a
    // gap of 0.01 becomes 0.99. The point returned is the one at the moved t.
    if (t + d > 1.0f) t = 1.0f - d;
    Vec q;
    getPoint(t, &p);
    getPoint(t + d, &q);
    const Vec step = sub(q, p);
    if (dot(step, step) > 1.0f / 262144.0f) {
      *point = p;
      *dir = vec3NormalisedOrZero(step);
      return;
    }
  }
  *point = p;
  *dir = {0.0f, 0.0f, 0.0f};
}

// --- TRailGraph

TRailGraph::TRailGraph(TRailNode* nodes, const char* name, std::int32_t count) : mNodes(nodes), mName(name) {
  if (mNodes == nullptr) {
    // Two nodes at the origin linked to each other, then the record that ends them.
    // Without room the graph stays empty (no nodes), like every graph below whose entries find none.
    mNullNodes = new (std::nothrow) TRailNode[3]();
    if (mNullNodes == nullptr) return;
    for (std::int32_t i = 0; i < 2; ++i) {
      mNullNodes[i].mLinkCount = 1;
      mNullNodes[i].mNeighbours[0] = static_cast<std::uint16_t>(1 - i);
      mNullNodes[i].mLengths[0] = 1.0f;
    }
    mNodes = mNullNodes;
  }
  // A count of zero or less, as the group passes for its null rail, means counting nodes up to the
  // first record without links.
  if (count <= 0) {
    count = 0;
    while (mNodes[count].mLinkCount > 0) ++count;
  }
  mEntries = new (std::nothrow) TRailGraphNode[count > 0 ? count : 1];
  if (mEntries == nullptr) return;
  // Set only once the entries exist, so that a graph without room for them has no nodes for its
  // loops to visit.
  mNodeCount = count;
  for (std::int32_t i = 0; i < count; ++i) mEntries[i].mNode = &mNodes[i];
  // The filters must come before the spline: its constructor asks isClosed, which reads the links
  // that are left.
  applyLinkFilters();
  if (mName != nullptr && mName[0] == 'S' && mName[1] == '_' && mNodeCount > 0) {
    mSpline = new (std::nothrow) TRailSpline(*this);
    // A curve that found no room for its points leaves the rail without one.
    if (mSpline != nullptr && mSpline->mSpline == nullptr) {
      delete mSpline;
      mSpline = nullptr;
    }
  }
}

// Nodes that came from a file belong to the file's memory and are not freed here; only the null
// rail's own nodes are.
TRailGraph::~TRailGraph() {
  delete mSpline;
  delete[] mEntries;
  delete[] mNullNodes;
}

void TRailGraph::applyLinkFilters() {
  for (std::int32_t i = 0; i < mNodeCount; ++i) {
    TRailNode& node = mNodes[i];
    // Packs the kept links to the front of the node's own arrays, in the file's memory. The write
    // index never passes the read index, so no unread link is overwritten. Running the filters
    // again on the same nodes changes nothing.
    auto keepIf = [&node](auto keep) {
      std::int32_t kept = 0;
      for (std::int32_t k = 0; k < node.mLinkCount; ++k) {
        if (!keep(node.mNeighbours[k])) continue;
        node.mNeighbours[kept] = node.mNeighbours[k];
        node.mLengths[kept] = node.mLengths[k];
        ++kept;
      }
      node.mLinkCount = static_cast<std::int16_t>(kept);
    };
    if (node.mFlags & kRailNodeFiltersLinks)
      keepIf([this](std::uint16_t j) { return (mNodes[j].mFlags & kRailNodeDroppedByFilter) == 0; });
    // Keeps links to the node itself or to higher numbers: node 3 with links 2, 4, 5 is left with
    // 4, 5. A one-way last node also loses its link back to node 0, which makes the rail open for
    // isClosed.
    if (node.mFlags & kRailNodeOneWay) keepIf([i](std::uint16_t j) { return j >= i; });
  }
}

bool TRailGraph::isClosed() const {
  if (mNodeCount < 1) return false;
  const std::int32_t last = mNodeCount - 1;
  auto linksTo = [this](std::int32_t from, std::int32_t to) {
    const TRailNode& node = *mEntries[from].mNode;
    // An end node with more than two links is a junction, and the rail then counts as open. Both
    // ends must link to each other, so two nodes linked both ways count as closed.
    if (node.mLinkCount > 2) return false;
    for (std::int32_t k = 0; k < node.mLinkCount; ++k) {
      if (node.mNeighbours[k] == to) return true;
    }
    return false;
  };
  return linksTo(0, last) && linksTo(last, 0);
}

// Returns -1 when the graph is empty or the mask excludes every node. On a tie the lower index
// wins.
std::int32_t TRailGraph::findNearestNode(const Vec& point, std::uint32_t excludeMask) const {
  std::int32_t best = -1;
  float bestDistance = 0.0f;
  for (std::int32_t i = 0; i < mNodeCount; ++i) {
    if (excludeMask != kNoMask && (getNodeFlags(i) & excludeMask) != 0) continue;
    Vec p;
    getNodePosition(i, &p);
    const float d = distance2(p, point);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

std::int32_t TRailGraph::findNearestNodeInSight(const Vec& point, float yaw, float range, float viewAngle,
                                                std::uint32_t excludeMask) const {
  std::int32_t best = -1;
  float bestDistance = 0.0f;
  const float from[3] = {point.x, point.y, point.z};
  for (std::int32_t i = 0; i < mNodeCount; ++i) {
    if (excludeMask != kNoMask && (getNodeFlags(i) & excludeMask) != 0) continue;
    Vec p;
    getNodePosition(i, &p);
    const float target[3] = {p.x, p.y, p.z};
    if (!isInSightFan(from, yaw, target, range, viewAngle, 0.0f)) continue;
    const float d = distance2(p, point);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

std::int32_t TRailGraph::passingNeighbours(std::int32_t node, std::uint32_t mask,
                                           std::int32_t out[TRailNode::kMaxLinks]) const {
  const TRailNode& record = *mEntries[node].mNode;
  std::int32_t n = 0;
  for (std::int32_t k = 0; k < record.mLinkCount && k < TRailNode::kMaxLinks; ++k) {
    const std::int32_t j = record.mNeighbours[k];
    const std::uint32_t flags = getNodeFlags(j);
    // A neighbour without flags passes any mask; one with flags needs a bit in common. With mask
    // 4, flags 0 and 6 pass and flags 2 do not.
    if (mask == kNoMask || flags == 0 || (flags & mask) != 0) out[n++] = j;
  }
  return n;
}

namespace {

// The choices' common start: no neighbour gives the node, one gives it, two with a previous give
// the other. Returns whether it decided.
bool simpleChoice(std::int32_t node, std::int32_t previous, const std::int32_t* list, std::int32_t n,
                  std::int32_t* out) {
  if (n == 0) return *out = node, true;
  // A single neighbour is taken even if it is the previous node, so a walker at a dead end turns
  // back.
  if (n == 1) return *out = list[0], true;
  if (n == 2 && previous >= 0) return *out = list[0] != previous ? list[0] : list[1], true;
  return false;
}

}  // namespace

// With three or more ways on, or two and no previous node, picks the closest neighbour by straight
// distance between the nodes, not by the stored link length. The previous node is skipped; -1
// comes back only if every listed link leads to it.
std::int32_t TRailGraph::getNearestNextNode(std::int32_t node, std::int32_t previous, std::uint32_t mask) const {
  std::int32_t list[TRailNode::kMaxLinks];
  const std::int32_t n = passingNeighbours(node, mask, list);
  std::int32_t chosen;
  if (simpleChoice(node, previous, list, n, &chosen)) return chosen;
  Vec at;
  getNodePosition(node, &at);
  chosen = -1;
  float best = 0.0f;
  for (std::int32_t k = 0; k < n; ++k) {
    if (list[k] == previous) continue;
    Vec p;
    getNodePosition(list[k], &p);
    const float d = distance2(p, at);
    if (chosen < 0 || d < best) {
      chosen = list[k];
      best = d;
    }
  }
  return chosen;
}

std::int32_t TRailGraph::getRandomNode() const {
  const auto node = static_cast<std::int32_t>(gameRandUnit() * static_cast<float>(mNodeCount));
  // Keeps a draw that reaches the count within range. An empty graph gives -1.
  return node < mNodeCount ? node : mNodeCount - 1;
}

std::int32_t TRailGraph::getRandomNextNode(std::int32_t node, std::int32_t previous, std::uint32_t mask) const {
  std::int32_t list[TRailNode::kMaxLinks];
  const std::int32_t n = passingNeighbours(node, mask, list);
  std::int32_t chosen;
  if (simpleChoice(node, previous, list, n, &chosen)) return chosen;
  std::int32_t i = static_cast<std::int32_t>(static_cast<float>(n) * gameRandUnit());
  if (i >= n) i = n - 1;
  // A draw that hits the previous node is replaced by the last entry, or by the first if it was
  // the last. With 4, 7, 9 and previous 7, draws 0, 1, 2 give 4, 9, 9.
  if (list[i] == previous) return i == n - 1 ? list[0] : list[n - 1];
  return list[i];
}

namespace {

// The neighbour (other than the previous) whose direction from `point` has the smallest
// (`largest` false) or largest dot product with `u`; -1 when none.
template <class Graph>
std::int32_t extremeAlong(const Graph& graph, const std::int32_t* list, std::int32_t n, std::int32_t previous,
                          const Vec& point, const Vec& u, bool largest) {
  std::int32_t chosen = -1;
  float best = 0.0f;
  for (std::int32_t k = 0; k < n; ++k) {
    if (list[k] == previous) continue;
    Vec p;
    graph.getNodePosition(list[k], &p);
    const float d = dot(vec3NormalisedOrZero(sub(p, point)), u);
    if (chosen < 0 || (largest ? d > best : d < best)) {
      chosen = list[k];
      best = d;
    }
  }
  return chosen;
}

Vec awayFromPlayer(const Vec& point) {
  // The vector points from `point` to the player; the callers get away from him by taking the
  // smallest dot product with it. With no player it is zero, all the products tie and the first
  // neighbour that is not the previous one wins.
  const Vec* player = currentPlayerPosition();
  return vec3NormalisedOrZero(player != nullptr ? sub(*player, point) : Vec{0.0f, 0.0f, 0.0f});
}

}  // namespace

std::int32_t TRailGraph::getNextNodeAwayFrom(std::int32_t node, std::int32_t previous, const Vec& point,
                                             std::uint32_t mask) const {
  std::int32_t list[TRailNode::kMaxLinks];
  const std::int32_t n = passingNeighbours(node, mask, list);
  std::int32_t chosen;
  if (simpleChoice(node, previous, list, n, &chosen)) return chosen;
  return extremeAlong(*this, list, n, previous, point, awayFromPlayer(point), false);
}

std::int32_t TRailGraph::getNextNodeToward(std::int32_t node, std::int32_t previous, const Vec& direction,
                                           const Vec& point, std::uint32_t mask) const {
  std::int32_t list[TRailNode::kMaxLinks];
  const std::int32_t n = passingNeighbours(node, mask, list);
  std::int32_t chosen;
  if (simpleChoice(node, previous, list, n, &chosen)) return chosen;
  return extremeAlong(*this, list, n, previous, point, vec3NormalisedOrZero(direction), true);
}

std::int32_t TRailGraph::getNextNodeInCone(std::int32_t node, std::int32_t previous, const Vec& direction,
                                           const Vec& point, float coneAngle, std::uint32_t mask) const {
  std::int32_t list[TRailNode::kMaxLinks];
  const std::int32_t n = passingNeighbours(node, mask, list);
  std::int32_t chosen;
  if (simpleChoice(node, previous, list, n, &chosen)) return chosen;
  const Vec u = vec3NormalisedOrZero(direction);
  chosen = -1;
  std::int32_t candidates = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (list[k] == previous) continue;
    Vec p;
    getNodePosition(list[k], &p);
    if (!(angleBetween(vec3NormalisedOrZero(sub(p, point)), u) < coneAngle)) continue;
    ++candidates;
    // Chooses among the neighbours in the cone in one pass, without a list: the nth candidate
    // replaces the choice with chance 1/n. For three and an even draw, the first survives with 1/2
    // times 2/3, so each ends up with 1/3.
    if (1.0f / static_cast<float>(candidates) > gameRandUnit()) chosen = list[k];
  }
  // With nobody in the cone, the neighbour closest to the wanted direction is taken instead.
  if (candidates == 0) return extremeAlong(*this, list, n, previous, point, u, true);
  return chosen;
}

std::int32_t TRailGraph::getNextNodeInConeAwayFromRuvio(std::int32_t node, std::int32_t previous,
                                                        const Vec& direction, const Vec& point, float coneAngle,
                                                        std::uint32_t mask) const {
  std::int32_t list[TRailNode::kMaxLinks];
  const std::int32_t n = passingNeighbours(node, mask, list);
  std::int32_t chosen;
  if (simpleChoice(node, previous, list, n, &chosen)) return chosen;
  const Vec u = vec3NormalisedOrZero(direction);
  std::int32_t cone[TRailNode::kMaxLinks];
  std::int32_t candidates = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (list[k] == previous) continue;
    Vec p;
    getNodePosition(list[k], &p);
    if (angleBetween(vec3NormalisedOrZero(sub(p, point)), u) < coneAngle) cone[candidates++] = list[k];
  }
  // With an empty cone the player plays no part: the neighbour pointing most against `direction`
  // is taken. Otherwise the choice is the one in the cone that leads most away from him.
  if (candidates == 0) return extremeAlong(*this, list, n, previous, point, u, false);
  return extremeAlong(*this, cone, candidates, previous, point, awayFromPlayer(point), false);
}

std::int32_t TRailGraph::getRandomFlaggedNeighbour(std::int32_t node, std::int32_t previous,
                                                   std::uint32_t flags) const {
  const TRailNode& record = *mEntries[node].mNode;
  std::int32_t list[TRailNode::kMaxLinks];
  std::int32_t n = 0;
  for (std::int32_t k = 0; k < record.mLinkCount && k < TRailNode::kMaxLinks; ++k) {
    const std::int32_t j = record.mNeighbours[k];
    if (j != previous && (getNodeFlags(j) & flags) != 0) list[n++] = j;
  }
  // Unlike the other choices this one never falls back on the node itself or the previous one, so
  // callers must expect -1.
  if (n == 0) return -1;
  std::int32_t i = static_cast<std::int32_t>(static_cast<float>(n) * gameRandUnit());
  if (i >= n) i = n - 1;
  return list[i];
}

void TRailGraph::computeDistances(const Vec& point) {
  mOriginNode = findNearestNode(point, kNoMask);
  for (std::int32_t i = 0; i < mNodeCount; ++i) mEntries[i].mVisitCount = 0;
  if (mOriginNode < 0) return;
  mEntries[mOriginNode].mVisitCount += 1;
  mEntries[mOriginNode].mDistance = 0.0f;
  // Depth first from the origin, as a loop: each frame is a node and the next of its links.
  struct Frame {
    std::int32_t node;
    std::int32_t link;
  };
  HostVector<Frame> stack;
  stack.push_back({mOriginNode, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const TRailNode& record = *mEntries[top.node].mNode;
    if (top.link >= record.mLinkCount) {
      stack.pop_back();
      continue;
    }
    // The link index moves on before anything is pushed, because push_back may move the frames and
    // leave `top` dangling.
    const std::int32_t k = top.link++;
    const std::int32_t j = record.mNeighbours[k];
    const float x = mEntries[top.node].mDistance + record.mLengths[k];
    TRailGraphNode& next = mEntries[j];
    // A node is entered again whenever a shorter way to it turns up, and its links are then walked
    // anew with the new distance. With links 0-1 of 10, 0-2 of 3 and 2-1 of 4, node 1 first gets
    // 10 and later 7. The strict comparison stops the search from circling on loops of length
    // zero. Nodes that cannot be reached keep a visit count of 0 and whatever distance they had.
    if (next.mVisitCount == 0 || next.mDistance > x) {
      next.mVisitCount += 1;
      next.mDistance = x;
      stack.push_back({j, 0});
    }
  }
}

void TRailGraph::getNearestPointOnRail(const Vec& point, Vec* out) const {
  Vec result = point;
  bool found = false;
  float best = 0.0f;
  for (std::int32_t i = 0; i < mNodeCount; ++i) {
    const TRailNode& record = *mEntries[i].mNode;
    Vec a;
    getNodePosition(i, &a);
    for (std::int32_t k = 0; k < record.mLinkCount; ++k) {
      Vec b;
      getNodePosition(record.mNeighbours[k], &b);
      const Vec ab = sub(b, a);
      const float length2 = dot(ab, ab);
      // s is how far along the link the foot of the perpendicular lies, held to 0 to 1 so the
      // result stays on the link. From (0,0,0) to (10,0,0), the point (12,5,0) gives 1.2, cut to
      // 1, and so the end (10,0,0). Coincident nodes use 0. A rail without links returns the point
      // unchanged.
      float s = length2 > 0.0f ? dot(sub(point, a), ab) / length2 : 0.0f;
      if (s < 0.0f) s = 0.0f;
      if (s > 1.0f) s = 1.0f;
      const Vec candidate = {a.x + s * ab.x, a.y + s * ab.y, a.z + s * ab.z};
      const float d = distance2(candidate, point);
      if (!found || d < best) {
        found = true;
        best = d;
        result = candidate;
      }
    }
  }
  *out = result;
}

// --- TRailGraphGroup

TRailGraphGroup::TRailGraphGroup(void* data, std::uint32_t size, const char* path) : mData(data) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  if (bytes != nullptr) {
    // A first word above 0xFFFF in host order is a big-endian file not yet swapped.
    const bool big = hostIsBig();
    // The first word is the first rail's node count. A count of 3 in the other byte order reads as
    // 0x03000000, well above the limit. Data already swapped by an earlier group passes as host
    // order and is not swapped again. Data too short for the word skips the read and is refused by
    // the check.
    const bool swapped = size < 4 || load32(bytes, big) <= 0xFFFFu;
    const char* why = nullptr;
    if (!checkRailFile(bytes, size, swapped ? big : !big, &why)) {
      ZCOReportf("rail file %s refused: %s\n", path != nullptr ? path : "(unnamed)", why);
      mRefused = true;
      // A refused file is left unswapped and yields no graphs; the group then has only its null
      // rail.
      bytes = nullptr;
    } else if (!swapped) {
      swapRailFile(bytes);
    }
  }
  if (bytes != nullptr) {
    std::int32_t count = 0;
    while (reinterpret_cast<const std::uint32_t*>(bytes)[count * 3] != 0) ++count;
    // Without room for them the group keeps the graphs made so far.
    mGraphs = new (std::nothrow) TRailGraph*[count > 0 ? count : 1];
    for (std::int32_t i = 0; mGraphs != nullptr && i < count; ++i) {
      const auto* entry = reinterpret_cast<const std::uint32_t*>(bytes) + i * 3;
      mGraphs[i] = new (std::nothrow) TRailGraph(reinterpret_cast<TRailNode*>(bytes + entry[2]),
                                                 reinterpret_cast<const char*>(bytes + entry[1]),
                                                 static_cast<std::int32_t>(entry[0]));
      if (mGraphs[i] == nullptr) break;
      // Raised one by one, so that after a failed allocation the count covers only graphs that
      // exist, which the destructor and getGraph rely on.
      mGraphCount = i + 1;
    }
  }
  mNullRail = new (std::nothrow) TRailGraph(nullptr, "<nullrail>", -1);
}

TRailGraphGroup::~TRailGraphGroup() {
  for (std::int32_t i = 0; i < mGraphCount; ++i) delete mGraphs[i];
  delete[] mGraphs;
  delete mNullRail;
}

void TRailGraphGroup::initGraphs() {
  const TMap* map = TMap::current();
  for (std::int32_t g = 0; g < mGraphCount; ++g) {
    TRailGraph& graph = *mGraphs[g];
    // An origin node marks a graph that has already been through here, so calling this again does
    // not repeat the work.
    if (graph.mOriginNode >= 0) continue;
    graph.computeDistances({0.0f, 0.0f, 0.0f});
    if (map == nullptr) continue;
    for (std::int32_t i = 0; i < graph.mNodeCount; ++i) {
      TRailNode& node = *graph.mEntries[i].mNode;
      if ((node.mFlags & kRailNodeSnapToGround) == 0) continue;
      const TCollisionTriangle* triangle = nullptr;
      const float ground = map->checkGround(node.mX, node.mY, node.mZ, &triangle);
      if (triangle != nullptr && (triangle->mFlags & TCollisionTriangle::kFlagNoGround) != 0) continue;
      // The height must fit the node's 16-bit field; a NaN fails both comparisons and is skipped
      // too. The cast drops the fraction, so 12.9 becomes 12.
      if (!(ground > -32768.0f && ground < 32768.0f)) continue;
      node.mY = static_cast<std::int16_t>(ground);
    }
  }
}

// The first graph with the name wins. An unknown or null name gives the null rail, so a caller
// gets a small usable graph; the pointer is null only if that rail found no room.
TRailGraph* TRailGraphGroup::getGraph(const char* name) const {
  if (name == nullptr) return mNullRail;
  for (std::int32_t i = 0; i < mGraphCount; ++i) {
    if (std::strcmp(mGraphs[i]->getName(), name) == 0) return mGraphs[i];
  }
  return mNullRail;
}

// --- TRailGraphTracer

namespace {

bool validNode(const TRailGraph* graph, std::int32_t node) {
  return graph != nullptr && node >= 0 && node < graph->getNodeCount();
}

}  // namespace

// Places the walker afresh: without a previous node the next choice may take any neighbour.
// Neither this nor moveTo changes mSplineParam, so the walker's place on the curve must be set
// separately.
void TRailGraphTracer::setTo(std::int32_t node) {
  mPrevious = -1;
  mCurrent = node;
  mRatio = validNode(mGraph, node) ? mGraph->getNode(node).mNode->mValueA / 65535.0f : 0.0f;
}

void TRailGraphTracer::moveTo(std::int32_t node) {
  // Lets the -1 of a failed choice be passed straight in: the walker just keeps its nodes.
  if (node < 0) return;
  mPrevious = mCurrent;
  mCurrent = node;
  refresh();
}

void TRailGraphTracer::refresh() {
  // The ratio comes from the node being walked to, the left value from the node just left, stored
  // in hundredths: 250 gives 2.5. A missing node leaves the old value in place.
  if (validNode(mGraph, mCurrent)) mRatio = mGraph->getNode(mCurrent).mNode->mValueA / 65535.0f;
  if (validNode(mGraph, mPrevious)) mLeftValue = mGraph->getNode(mPrevious).mNode->mValueB * 0.01f;
}

float TRailGraphTracer::calcSplineSpeed(float speed) const {
  const TRailSpline* spline = mGraph != nullptr ? mGraph->getSpline() : nullptr;
  if (spline == nullptr || !validNode(mGraph, mPrevious) || !validNode(mGraph, mCurrent)) return 0.001f;
  Vec from, to;
  mGraph->getNodePosition(mPrevious, &from);
  mGraph->getNodePosition(mCurrent, &to);
  const float length = std::sqrt(distance2(to, from));
  if (!(length > 0.0f)) return 0.001f;
  // Turns a speed in world units into a step of the curve's parameter, using the straight distance
  // between the nodes. Speed 5 over 100 units with knots 0.2 and 0.3 gives 0.005. Walking towards
  // a lower knot makes it negative, which traceSpline takes as going backwards.
  if (!spline->mClosed) return speed * (spline->getKnot(mCurrent) - spline->getKnot(mPrevious)) / length;
  const std::int32_t last = mGraph->getNodeCount() - 1;
  // Between the last node and node 0 the curve runs over its first span, k[0] to k[1].
  if (mPrevious == last && mCurrent == 0) return speed * (spline->getKnot(1) - spline->getKnot(0)) / length;
  if (mPrevious == 0 && mCurrent == last) return speed * (spline->getKnot(0) - spline->getKnot(1)) / length;
  return speed * (spline->getKnot(mCurrent + 1) - spline->getKnot(mPrevious + 1)) / length;
}

bool TRailGraphTracer::traceSpline(float step) {
  const TRailSpline* spline = mGraph != nullptr ? mGraph->getSpline() : nullptr;
  if (spline == nullptr) return false;
  const float a = mSplineParam;
  const float c = a + step;
  // Both ends count, and the bounds change places when the step is negative. From 0.48 a step of
  // 0.05 covers 0.48 to 0.53 and so passes a knot at 0.5.
  auto within = [&](float b) { return step >= 0.0f ? (a <= b && b <= c) : (c <= b && b <= a); };
  bool passed = false;
  if (validNode(mGraph, mCurrent)) {
    if (!spline->mClosed) {
      // A link between coincident nodes has no span on the curve: the walker, already at or past
      // that knot, is there at once (else it would walk past the node for ever).
      passed = within(spline->getKnot(mCurrent)) ||
               (validNode(mGraph, mPrevious) && spline->getKnot(mPrevious) == spline->getKnot(mCurrent));
    } else {
      // Node 0 is also the curve's point count + 1 (reached forward, just before the wrap) and the
      // last node also its point 0, so that the arrival across the wrap is seen once.
      const std::int32_t count = mGraph->getNodeCount();
      passed = within(spline->getKnot(mCurrent + 1));
      if (mCurrent == 0) passed = passed || within(spline->getKnot(count + 1));
      if (mCurrent == count - 1) passed = passed || within(spline->getKnot(0));
    }
  }
  // Wrapped only after the tests above, which need the plain a to c interval: once wrapped, a step
  // across the seam would no longer contain the knot it passed. The return value only reports the
  // arrival at mCurrent; choosing the next node and calling moveTo is left to the caller.
  mSplineParam = spline->mClosed ? spline->wrap(c) : c;
  return passed;
}
