// The stage's rails over synthetic rail files: the swap to host order (once), the whole-file check
// that refuses a bad file before anything is swapped, the link filters, the null rail, every
// next-node choice, distances, nearest points, ground snapping, the smooth curve of "S_" rails and
// a walker tracing it on open and closed rails.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/CubicSpline.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "port/game_rand.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();

using kvr::fixtures::RailFileLayout;
using kvr::fixtures::RailLink;
using kvr::fixtures::RailNodeSpec;
using kvr::fixtures::RailSpec;

// A rail file the group reads in place, with what it reported while being made.
struct Loaded {
  // Takes the file by value, so each Loaded owns its own bytes and damage or swapping in one test
  // does not reach another's copy.
  explicit Loaded(std::vector<std::uint8_t> file, const char* path = TRailGraphGroup::kDefaultPath)
      : bytes(std::move(file)) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // An empty vector is passed as a null pointer with size 0, which is how the tests stand for a
    // missing file. Only the constructor runs between the start and the end of the capture, so
    // report holds what it printed and nothing from later calls.
    group = std::make_unique<TRailGraphGroup>(bytes.empty() ? nullptr : bytes.data(),
                                              static_cast<std::uint32_t>(bytes.size()), path);
    report = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  }
  // Declared before group because the group points into these bytes: members are destroyed in
  // reverse order, so the group goes first.
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<TRailGraphGroup> group;
  // What went to stdout, followed by what went to stderr; the order in which the two were mixed is
  // lost.
  std::string report;
};

// Builds one node of a rail from its position, the indices of its neighbours and its flags.
RailNodeSpec node(std::int16_t x, std::int16_t y, std::int16_t z, std::vector<std::uint16_t> links,
                  std::uint32_t flags = 0) {
  RailNodeSpec n;
  n.x = x;
  n.y = y;
  n.z = z;
  n.flags = flags;
  // Only the target is given here. A test that needs a particular length sets links[k].length on
  // the result before the file is written.
  for (std::uint16_t j : links) n.links.push_back({j});
  return n;
}

// Asks the graph rather than the file's node, so the list shows the links as they stand after the
// filters, in the order they are kept.
std::vector<std::int32_t> neighbours(const TRailGraph& g, std::int32_t i) {
  std::vector<std::int32_t> out;
  for (std::int32_t k = 0; k < g.getLinkCount(i); ++k) out.push_back(g.getNeighbour(i, k));
  return out;
}

// A seed whose first draw d gives trunc(n * d / 32768) == index (the choices' uniform draw).
std::uint32_t seedDrawing(std::int32_t n, std::int32_t index) {
  // Tries seeds from 1 upwards until the first draw lands on index. With n = 5 and index = 1 a
  // draw from 6554 to 13107 fits, since 5 * 6554 / 32768 is just over 1 and 5 * 13107 / 32768 just
  // under 2. An index outside 0 to n - 1 would keep the loop running.
  for (std::uint32_t seed = 1;; ++seed) {
    port::game_srand(seed);
    if (static_cast<std::int32_t>(static_cast<float>(n) * (static_cast<float>(port::game_rand()) / 32768.0f)) == index) {
      // The trial used up the draw, so the generator is seeded again and the caller's next draw is
      // the one that was found.
      port::game_srand(seed);
      return seed;
    }
  }
}

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RailGroup, ABigEndianFileIsSwappedOnceAndReadAgainAsIs) {
  RailSpec rail{"line", {node(100, -200, 300, {1}), node(-5, 6, 32000, {0})}};
  // The largest 16-bit value: read as signed it would come back as -1 instead of 65535.
  rail.nodes[0].a = 65535;
  rail.nodes[0].b = 250;
  rail.nodes[0].links[0].length = 12.5f;
  rail.nodes[1].flags = 0x80;
  Loaded first(kvr::fixtures::rail_file({rail}));
  ASSERT_EQ(first.group->getGraphCount(), 1) << first.report;
  // The file starts with the first rail's node count. It is copied out because a byte vector is
  // not an array of words; left unswapped, the 2 would read as 33554432 on a little-endian host.
  std::uint32_t count;
  std::memcpy(&count, first.bytes.data(), 4);
  EXPECT_EQ(count, 2u) << "the table is in host order now";
  // A second group over the same bytes, as when the stage is entered again.
  TRailGraphGroup second(first.bytes.data(), static_cast<std::uint32_t>(first.bytes.size()));
  // Both groups look at the same bytes, so a second swap would show in either: the x of 100
  // (0x0064) would become 25600 (0x6400).
  for (TRailGraphGroup* group : {first.group.get(), &second}) {
    TRailGraph* g = group->getGraph("line");
    ASSERT_EQ(g->getNodeCount(), 2);
    Vec p;
    g->getNodePosition(0, &p);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, -200.0f);
    EXPECT_EQ(p.z, 300.0f);
    g->getNodePosition(1, &p);
    EXPECT_EQ(p.z, 32000.0f);
    EXPECT_EQ(g->getNode(0).mNode->mValueA, 65535);
    EXPECT_EQ(g->getNode(0).mNode->mValueB, 250);
    EXPECT_EQ(g->getNode(0).mNode->mLengths[0], 12.5f);
    EXPECT_EQ(g->getNodeFlags(1), 0x80u);
    // This value and the origin node of -1 are the state before any distances have been computed.
    EXPECT_EQ(g->getNode(0).mReserved, -32767);
    EXPECT_EQ(g->mOriginNode, -1);
  }
}

TEST(RailGroup, UnknownNamesAndMissingFilesGiveTheNullRail) {
  // Rail "b" is a single node without links, which is still a valid rail and must not be mistaken
  // for the null rail.
  Loaded loaded(kvr::fixtures::rail_file({{"a", {node(0, 0, 0, {1}), node(10, 0, 0, {0})}},
                                           {"b", {node(5, 0, 0, {})}}}));
  Loaded none({});
  for (TRailGraphGroup* group : {loaded.group.get(), none.group.get()}) {
    // A null pointer, an unknown name, an empty name and a known name with a space after it:
    // lookup has to match the whole name exactly.
    for (const char* name : {static_cast<const char*>(nullptr), "c", "", "a "}) {
      TRailGraph* g = group->getGraph(name);
      ASSERT_NE(g, nullptr);
      EXPECT_STREQ(g->getName(), "<nullrail>") << (name != nullptr ? name : "(null)");
      EXPECT_TRUE(g->isNullRail());
      // The null rail is a small working rail, two nodes linked to each other at length 1, so code
      // that walks whatever getGraph returns needs no special case for it.
      ASSERT_EQ(g->getNodeCount(), 2);
      EXPECT_EQ(neighbours(*g, 0), std::vector<std::int32_t>{1});
      EXPECT_EQ(neighbours(*g, 1), std::vector<std::int32_t>{0});
      EXPECT_EQ(g->getNode(0).mNode->mLengths[0], 1.0f);
    }
  }
  EXPECT_EQ(none.group->getGraphCount(), 0);
  EXPECT_STREQ(loaded.group->getGraph("b")->getName(), "b");
  EXPECT_FALSE(loaded.group->getGraph("b")->isNullRail());
  EXPECT_EQ(loaded.group->getGraph("a")->getNodeCount(), 2);
}

// Each case damages a good two-rail file in one way; the group refuses it whole with one message
// naming the file, and leaves the bytes as they were.
TEST(RailGroup, AFileThatDoesNotHoldTogetherIsRefusedBeforeAnySwap) {
  const std::vector<RailSpec> rails = {
      {"first", {node(0, 0, 0, {1}), node(10, 0, 0, {0, 2}), node(20, 0, 0, {1})}},
      {"second", {node(0, 5, 0, {1}), node(0, 5, 10, {0})}},
  };
  // Filled in by rail_file with the offsets of each table entry and each node array, so the cases
  // below can aim at one field.
  RailFileLayout at;
  const std::vector<std::uint8_t> good = kvr::fixtures::rail_file(rails, &at);
  const std::uint32_t size = static_cast<std::uint32_t>(good.size());
  // A node takes 68 bytes. The cases below use the link count at +6, eight 16-bit neighbours from
  // +20 and eight float lengths from +36, which end exactly at 68.
  const std::uint32_t node1 = at.nodeOffsets[0] + 68;  // the first rail's node 1
  using File = std::vector<std::uint8_t>;
  // One way of damaging the file. The lambdas capture nothing, so they convert to a plain function
  // pointer and get all they need as arguments.
  struct Case {
    const char* what;
    void (*damage)(File& f, const RailFileLayout& at, std::uint32_t size, std::uint32_t node1);
  } cases[] = {
      {"a file cut inside the table", [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t) { f.resize(20); }},
      // Seven rails of one node each, named "" and read from offset 0, whose table runs off the
      // end of an 80-byte file: only the table's end is wrong.
      {"no end to the table",
       [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t) {
         // The counts are big-endian, so byte 0 is zero and offset 0 reads as an empty name.
         // Entries are 12 bytes long: the seventh starts at 72 and would end at 84, past the 80
         // bytes there are.
         f.assign(80, 0);
         for (std::uint32_t e = 0; e < 7 && e * 12 + 4 <= 80; ++e) kvr::fixtures::rail_poke32(f, e * 12, 1);
       }},
      {"a name past the end",
       [](File& f, const RailFileLayout& at, std::uint32_t size, std::uint32_t) { kvr::fixtures::rail_poke32(f, at.entryOffsets[1] + 4, size); }},
      {"a name without its end",
       [](File& f, const RailFileLayout& at, std::uint32_t size, std::uint32_t) {
         // The name starts on the last byte, which is not zero, so looking for its end would run
         // out of the file.
         f.back() = 'x';
         kvr::fixtures::rail_poke32(f, at.entryOffsets[1] + 4, size - 1);
       }},
      {"nodes past the end",
       [](File& f, const RailFileLayout& at, std::uint32_t size, std::uint32_t) { kvr::fixtures::rail_poke32(f, at.entryOffsets[1] + 8, size - 68); }},
      {"a node count past the end",
       [](File& f, const RailFileLayout& at, std::uint32_t, std::uint32_t) { kvr::fixtures::rail_poke32(f, at.entryOffsets[1], 3); }},
      {"a huge node count",
       [](File& f, const RailFileLayout& at, std::uint32_t, std::uint32_t) { kvr::fixtures::rail_poke32(f, at.entryOffsets[0], 0x3FFFFFFF); }},
      {"nodes not on a word",
       [](File& f, const RailFileLayout& at, std::uint32_t, std::uint32_t) { kvr::fixtures::rail_poke32(f, at.entryOffsets[0] + 8, at.nodeOffsets[0] + 2); }},
      // The last node of the first rail given 9 links to node 0 of length 0, so that only the
      // count is wrong.
      {"nine links",
       [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t n1) {
         // n2 is the node after node 1, the last of the first rail. All eight stored links are
         // made valid first; a ninth neighbour would be read from +36, where the zeroed first
         // length looks like node 0.
         const std::uint32_t n2 = n1 + 68;
         for (std::uint32_t k = 0; k < 8; ++k) {
           kvr::fixtures::rail_poke16(f, n2 + 20 + 2 * k, 0);
           kvr::fixtures::rail_poke32(f, n2 + 36 + 4 * k, 0);
         }
         kvr::fixtures::rail_poke16(f, n2 + 6, 9);
       }},
      {"a negative link count",
       [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t n1) { kvr::fixtures::rail_poke16(f, n1 + 6, 0xFFFF); }},
      {"a neighbour past the rail",
       [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t n1) { kvr::fixtures::rail_poke16(f, n1 + 22, 3); }},
      {"a negative length",
       [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t n1) { kvr::fixtures::rail_poke32(f, n1 + 40, 0xBF800000); }},
      {"two rails on one node array",
       [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t) {
         // Each rail has one node, so the second one fits at the first one's offset and only the
         // sharing is at fault. A node swapped once for each rail that names it would end up back
         // in file order.
         RailFileLayout two;
         f = kvr::fixtures::rail_file({{"a", {node(0, 0, 0, {})}}, {"b", {node(1, 0, 0, {})}}}, &two);
         kvr::fixtures::rail_poke32(f, two.entryOffsets[1] + 8, two.nodeOffsets[0]);
       }},
      {"a name inside the nodes",
       [](File& f, const RailFileLayout& at, std::uint32_t, std::uint32_t n1) { kvr::fixtures::rail_poke32(f, at.entryOffsets[0] + 4, n1 + 8); }},
      {"a name inside the table",
       [](File& f, const RailFileLayout& at, std::uint32_t, std::uint32_t) { kvr::fixtures::rail_poke32(f, at.entryOffsets[0] + 4, 3); }},
      {"a length that is no number",
       [](File& f, const RailFileLayout&, std::uint32_t, std::uint32_t n1) { kvr::fixtures::rail_poke32(f, n1 + 36, 0x7FC00000); }},
  };
  for (const Case& c : cases) {
    File damaged = good;
    c.damage(damaged, at, size, node1);
    // Taken after the damage and before loading, so the last comparison shows whether the group
    // wrote to the bytes it refused.
    const File before = damaged;
    Loaded loaded(damaged, "/scene/map/test.ral");
    EXPECT_TRUE(loaded.group->isRefused()) << c.what;
    EXPECT_EQ(loaded.group->getGraphCount(), 0) << c.what;
    EXPECT_STREQ(loaded.group->getGraph("first")->getName(), "<nullrail>") << c.what;
    EXPECT_EQ(occurrences(loaded.report, "/scene/map/test.ral"), 1) << c.what << ": " << loaded.report;
    // One newline in the whole report means one line of output, even where the damage could upset
    // several checks at once.
    EXPECT_EQ(occurrences(loaded.report, "\n"), 1) << c.what << ": " << loaded.report;
    EXPECT_EQ(loaded.bytes, before) << c.what << ": nothing swapped";
  }
  // The undamaged file must load without a word; otherwise the refusals above could come from the
  // base file and not from the damage.
  Loaded fine(good);
  EXPECT_FALSE(fine.group->isRefused());
  EXPECT_EQ(fine.group->getGraphCount(), 2);
  EXPECT_EQ(fine.report, "");
}

TEST(RailGroup, AFileAlreadyInHostOrderIsCheckedInHostOrder) {
  RailFileLayout at;
  std::vector<std::uint8_t> file = kvr::fixtures::rail_file({{"r", {node(0, 0, 0, {1}), node(1, 0, 0, {0})}}}, &at);
  { Loaded once(file); file = once.bytes; }  // swapped to host order
  // These bytes are already swapped, so the group has to recognise the order and read them as they
  // are.
  Loaded again(file);
  EXPECT_EQ(again.group->getGraphCount(), 1) << again.report;
  // The second node's first neighbour made 2 (past the rail) in host order.
  const std::uint16_t bad = 2;
  // Offset 68 is the second node and +20 its first neighbour. memcpy stores the value in the
  // host's own order, to match the rest of the file by now.
  std::memcpy(file.data() + at.nodeOffsets[0] + 68 + 20, &bad, 2);
  Loaded refused(file);
  EXPECT_TRUE(refused.group->isRefused());
  EXPECT_EQ(occurrences(refused.report, TRailGraphGroup::kDefaultPath), 1) << refused.report;
  EXPECT_EQ(refused.bytes, file);
}

TEST(RailGraph, LinkFiltersDropFlaggedAndBackwardNeighbours) {
  // 0 (0x8) drops the 0x4 nodes; 2 (0x200) keeps its forward links and its link to itself (an
  // index not lower than its own); 4 (both) keeps 5 only; 3 (0x4 itself) filters nothing.
  std::vector<RailNodeSpec> nodes = {
      node(0, 0, 0, {1, 2, 3, 4}, kRailNodeFiltersLinks), node(1, 0, 0, {0}, kRailNodeDroppedByFilter),
      node(2, 0, 0, {0, 1, 2, 3, 4}, kRailNodeOneWay),      node(3, 0, 0, {0, 1}, kRailNodeDroppedByFilter),
      node(4, 0, 0, {1, 3, 5, 0}, kRailNodeFiltersLinks | kRailNodeOneWay), node(5, 0, 0, {4}),
  };
  // Gives the links to 1, 2, 3 and 4 the lengths 10, 11, 12 and 13, so each length tells which
  // link it came from.
  for (std::size_t k = 0; k < nodes[0].links.size(); ++k) nodes[0].links[k].length = 10.0f + static_cast<float>(k);
  Loaded loaded(kvr::fixtures::rail_file({{"filters", nodes}}));
  const TRailGraph& g = *loaded.group->getGraph("filters");
  const struct {
    std::int32_t node;
    // Node 0 loses 1 and 3, which carry the dropped flag. Node 4 loses 3 to the flag, 0 to the
    // direction and 1 to both, and keeps 5.
    std::vector<std::int32_t> kept;
  } cases[] = {{0, {2, 4}}, {1, {0}}, {2, {2, 3, 4}}, {3, {0, 1}}, {4, {5}}, {5, {4}}};
  for (const auto& c : cases) EXPECT_EQ(neighbours(g, c.node), c.kept) << c.node;
  // The kept links close up to the front: the link to 2 moves from place 1 to 0 and the link to 4
  // from place 3 to 1, taking 11 and 13 along.
  EXPECT_EQ(g.getNode(0).mNode->mLengths[0], 11.0f) << "lengths move with their links";
  EXPECT_EQ(g.getNode(0).mNode->mLengths[1], 13.0f);
}

// A hub (node 0 at the origin) with five neighbours around it.
//   1 (100, 0, 0)  2 (0, 0, 100)  3 (-100, 0, 0)  4 (0, 0, -60)  5 (70, 0, 70), a branch target
std::vector<std::uint8_t> hubFile() {
  // Besides the hub, "pair" has a middle node with exactly two links, and "lone" has one node with
  // none; both take special paths in the choices.
  return kvr::fixtures::rail_file({{"hub",
                                    {node(0, 0, 0, {1, 2, 3, 4, 5}, kRailNodeJunction), node(100, 0, 0, {0}),
                                     node(0, 0, 100, {0}), node(-100, 0, 0, {0}), node(0, 0, -60, {0}),
                                     node(70, 0, 70, {0}, kRailNodeBranchTarget)}},
                                   {"pair", {node(0, 0, 0, {1}), node(50, 0, 0, {0, 2}), node(90, 0, 0, {1})}},
                                   {"lone", {node(5, 5, 5, {}, kRailNodeBranchTarget)}}});
}

TEST(RailGraph, DeterministicChoicesPickByDistanceAndDirection) {
  Loaded loaded(hubFile());
  const TRailGraph& hub = *loaded.group->getGraph("hub");
  const TRailGraph& pair = *loaded.group->getGraph("pair");
  const Vec origin = {0, 0, 0};
  const std::uint32_t all = 0xFFFFFFFFu;
  // The calls run while this table is being built. The random choices in it have a single possible
  // result, so no seed is set.
  const struct {
    const char* what;
    std::int32_t got, expected;
  } cases[] = {
      {"nearest: 4 is 60 away", hub.getNearestNextNode(0, -1, all), 4},
      {"nearest without the previous: 5 is 99 away", hub.getNearestNextNode(0, 4, all), 5},
      {"nearest, mask 0x2 keeps unflagged and 0x2 nodes", hub.getNearestNextNode(0, -1, 0x2), 4},
      {"nearest, mask 0x40 drops node 5 only", hub.getNearestNextNode(0, 4, 0x40), 1},
      {"one link: it", hub.getNearestNextNode(1, -1, all), 0},
      {"two links and a previous: the other", pair.getRandomNextNode(1, 0, all), 2},
      {"two links and a previous (other side)", pair.getNextNodeToward(1, 2, {1, 0, 0}, origin, all), 0},
      {"no passing neighbour: the node itself", hub.getNearestNextNode(1, -1, 0x2), 1},
      {"toward +z", hub.getNextNodeToward(0, -1, {0, 0, 5}, origin, all), 2},
      {"toward +z without 2", hub.getNextNodeToward(0, 2, {0, 0, 5}, origin, all), 5},
      {"toward -x seen from (0, 0, 100)", hub.getNextNodeToward(0, -1, {-1, 0, 0}, {0, 0, 100}, all), 3},
      {"in cone of 30 around +x", hub.getNextNodeInCone(0, -1, {1, 0, 0}, origin, 30.0f, all), 1},
      {"no neighbour in a cone of 10 around (1, 0, -1): the one most along it",
       hub.getNextNodeInCone(0, -1, {1, 0, -1}, origin, 10.0f, all), 1},
      {"random flagged: only 5 is a branch target", hub.getRandomFlaggedNeighbour(0, -1, 0x2), 5},
      {"random flagged: only the previous is one", hub.getRandomFlaggedNeighbour(0, 5, 0x2), -1},
      {"random flagged: none has the flag", hub.getRandomFlaggedNeighbour(0, -1, 0x20), -1},
      {"random flagged: no links", loaded.group->getGraph("lone")->getRandomFlaggedNeighbour(0, -1, 0xFFFFFFFFu), -1},
      {"no links: the node itself", loaded.group->getGraph("lone")->getRandomNextNode(0, -1, 0xFFFFFFFFu), 0},
      {"nearest node to (90, 0, 10)", hub.findNearestNode({90, 0, 10}, all), 1},
      {"nearest node, unflagged only", hub.findNearestNode({65, 0, 65}, 0x3), 1},
      {"nearest node: ties go to the first", hub.findNearestNode({50, 0, 0}, all), 0},
      {"in sight ahead (+z), the nearer one behind not seen", hub.findNearestNodeInSight({0, 0, 10}, 0.0f, 500.0f, 60.0f, all), 2},
      {"in sight, out of range", hub.findNearestNodeInSight({0, 0, 10}, 0.0f, 50.0f, 60.0f, all), -1},
  };
  // Some expected results rest on small margins or ties. From (0, 0, 10), node 2 is 90 away and
  // node 5 about 92, so 2 wins with node 0 behind. For the direction (1, 0, -1), nodes 1 and 4 are
  // both 45 degrees off, and 1 comes first.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(RailGraph, ConeCandidatesAreDrawnUniformly) {
  Loaded loaded(hubFile());
  const TRailGraph& hub = *loaded.group->getGraph("hub");
  // Around (1, 0, 1) within 50 degrees: 1, 2 and 5; 0 of the previous excluded.
  int seen[6] = {};
  // A fixed seed makes the counts the same on every run.
  port::game_srand(1234);
  for (int i = 0; i < 600; ++i) {
    // Seen from the origin, node 5 lies along (1, 0, 1) and nodes 1 and 2 are 45 degrees to either
    // side, inside the 50; nodes 3 and 4 are at 135 degrees.
    const std::int32_t chosen = hub.getNextNodeInCone(0, -1, {1, 0, 1}, {0, 0, 0}, 50.0f, 0xFFFFFFFFu);
    // The result is used as an index on the next line, so a negative one has to stop the test
    // here.
    ASSERT_GE(chosen, 0);
    ++seen[chosen];
  }
  EXPECT_EQ(seen[3] + seen[4], 0);
  // An even draw gives about 200 of the 600 to each, so 100 leaves wide room for chance and still
  // catches a neighbour that is hardly ever picked.
  for (int n : {1, 2, 5}) EXPECT_GT(seen[n], 100) << n;
  // With the previous among them, the others only.
  for (int i = 0; i < 100; ++i) EXPECT_NE(hub.getNextNodeInCone(0, 5, {1, 0, 1}, {0, 0, 0}, 50.0f, 0xFFFFFFFFu), 5);
}

TEST(RailGraph, TheOnlyConeCandidateMayBeNodeZero) {
  // The centre is node 3, which frees index 0 to be a neighbour. A choice that took 0 to mean
  // "nothing found" would fail only on a layout like this.
  Loaded loaded(kvr::fixtures::rail_file(
      {{"star", {node(100, 0, 0, {3}), node(0, 0, 100, {3}), node(-100, 0, 0, {3}), node(0, 0, 0, {0, 1, 2})}}}));
  const TRailGraph& star = *loaded.group->getGraph("star");
  // With one candidate the draw must not matter, so several seeds have to give the same node.
  for (std::uint32_t seed : {1u, 77u, 4096u}) {
    port::game_srand(seed);
    EXPECT_EQ(star.getNextNodeInCone(3, -1, {1, 0, 0}, {0, 0, 0}, 20.0f, 0xFFFFFFFFu), 0) << seed;
  }
}

TEST(RailGraph, ARandomDrawOfThePreviousTakesTheLastOrTheFirst) {
  Loaded loaded(hubFile());
  const TRailGraph& hub = *loaded.group->getGraph("hub");
  // The hub's passing neighbours with no mask are 1, 2, 3, 4, 5; with 0x40: 1, 2, 3, 4.
  const struct {
    std::uint32_t mask;
    // draw is the index picked among count passing neighbours. In the first case index 1 is node
    // 2, the previous node, so the last neighbour, 5, is taken instead; there is no second draw.
    std::int32_t count, draw, previous, expected;
  } cases[] = {
      {0xFFFFFFFFu, 5, 1, 2, 5},  // the previous at index 1: the last neighbour
      {0xFFFFFFFFu, 5, 4, 5, 1},  // the previous at the last index: the first
      {0xFFFFFFFFu, 5, 3, 2, 4},  // not the previous: as drawn
      {0x40, 4, 1, 2, 4},
      {0x40, 4, 0, -1, 1},
  };
  for (const auto& c : cases) {
    // Seeded anew for each case, because the call under test uses up the draw that was set up.
    seedDrawing(c.count, c.draw);
    EXPECT_EQ(hub.getRandomNextNode(0, c.previous, c.mask), c.expected) << c.draw << " " << c.previous;
  }
  // Three links, the previous drawn at index 1: the last.
  Loaded three(kvr::fixtures::rail_file({{"t", {node(0, 0, 0, {1, 2, 3}), node(1, 0, 0, {0}), node(2, 0, 0, {0}),
                                                node(3, 0, 0, {0})}}}));
  // Index 1 of the links 1, 2, 3 is node 2, which is the previous node, so the result is 3.
  seedDrawing(3, 1);
  EXPECT_EQ(three.group->getGraph("t")->getRandomNextNode(0, 2, 0xFFFFFFFFu), 3);
}

TEST(RailGraph, AwayFromThePlayer) {
  Loaded loaded(hubFile());
  const TRailGraph& hub = *loaded.group->getGraph("hub");
  TRuvio player;
  // The choices read the player through this global. It is put back at the end so that it does not
  // go on pointing at a local object. Only EXPECT checks stand in between: an ASSERT that failed
  // would return before the pointer is restored.
  TRuvio* const saved = gPlayerCurrent;
  gPlayerCurrent = &player;
  const struct {
    Vec player;
    // away is expected from the choice among all neighbours, coneAway from the one limited to 50
    // degrees around +z. With the player north, nodes 2 and 5 are in the cone, and 5 is picked
    // because it lies 45 degrees off north.
    std::int32_t previous, away, coneAway;
  } cases[] = {
      // Player east: away is west (3); in the cone around +z of 50 degrees (2, 5) the one least east: 2.
      {{500, 0, 0}, -1, 3, 2},
      {{500, 0, 0}, 3, 2, 2},  // 2, 4 and 5 are no nearer the player than 1: the first of them
      // Player north: away is south (4); in the cone around +z: 5 is less north than 2.
      {{0, 0, 500}, -1, 4, 5},
  };
  for (const auto& c : cases) {
    player.mPosition = c.player;
    EXPECT_EQ(hub.getNextNodeAwayFrom(0, c.previous, {0, 0, 0}, 0xFFFFFFFFu), c.away) << c.player.x;
    EXPECT_EQ(hub.getNextNodeInConeAwayFromRuvio(0, c.previous, {0, 0, 1}, {0, 0, 0}, 50.0f, 0xFFFFFFFFu), c.coneAway)
        << c.player.x;
  }
  // Nothing in a cone of 10 around (1, 0, -1): the neighbour most against that direction (2 and 3
  // tie; 2 comes first).
  player.mPosition = {500, 0, 0};
  EXPECT_EQ(hub.getNextNodeInConeAwayFromRuvio(0, -1, {1, 0, -1}, {0, 0, 0}, 10.0f, 0xFFFFFFFFu), 2);
  gPlayerCurrent = saved;
}

TEST(RailGraph, DistancesFollowTheShortestLinksFromTheNearestNode) {
  // 0 - 1 - 2 - 3 in a row 100 apart, and a long link 0 - 3 of 250 seen first from 0.
  std::vector<RailNodeSpec> nodes = {node(0, 0, 0, {3, 1}), node(100, 0, 0, {0, 2}), node(200, 0, 0, {1, 3}),
                                     node(300, 0, 0, {2, 0}), node(300, 0, 400, {})};
  // Links are stored per direction, so both ends of the long link get the length. Going 0, 3, 2
  // reaches node 2 at 350 first, and this must be replaced by 200 once the way through node 1 is
  // found.
  nodes[0].links[0].length = 250.0f;
  nodes[3].links[1].length = 250.0f;
  Loaded loaded(kvr::fixtures::rail_file({{"row", nodes}}));
  TRailGraph& g = *loaded.group->getGraph("row");
  const struct {
    Vec from;
    std::int32_t origin;
    // Distances start at the nearest node, not at the given point: from (-10, 0, 0) node 0 has 0
    // and not 10.
    float distances[4];
  } cases[] = {
      {{-10, 0, 0}, 0, {0, 100, 200, 250}},
      {{290, 0, 0}, 3, {250, 200, 100, 0}},
      {{190, 0, 30}, 2, {200, 100, 0, 100}},
  };
  // All cases run on the same graph, so each call also shows that nothing of the previous call's
  // distances is left.
  for (const auto& c : cases) {
    g.computeDistances(c.from);
    EXPECT_EQ(g.mOriginNode, c.origin);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(g.getNode(i).mDistance, c.distances[i]) << c.origin << " " << i;
    EXPECT_EQ(g.getNode(4).mVisitCount, 0) << "unlinked";
    EXPECT_GE(g.getNode(c.origin).mVisitCount, 1);
  }
}

TEST(RailGraph, TheNearestPointOnTheLinks) {
  Loaded loaded(kvr::fixtures::rail_file({{"bend", {node(0, 0, 0, {1}), node(100, 0, 0, {0, 2}), node(100, 0, 100, {1})}},
                                           {"lone", {node(5, 5, 5, {})}}}));
  const TRailGraph& bend = *loaded.group->getGraph("bend");
  const struct {
    Vec p, expected;
  } cases[] = {
      {{50, 30, 10}, {50, 0, 0}},   {{-40, 0, 0}, {0, 0, 0}},    {{130, 0, 60}, {100, 0, 60}},
      {{200, 0, 300}, {100, 0, 100}}, {{90, 0, 10}, {90, 0, 0}},
  };
  // The points cover a drop onto the middle of a link, height included, and stops at both ends of
  // the rail. (90, 0, 10) is 10 away from both links, and the first one wins.
  for (const auto& c : cases) {
    Vec out;
    bend.getNearestPointOnRail(c.p, &out);
    EXPECT_NEAR(out.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(out.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(out.z, c.expected.z, 1e-3f);
  }
  Vec out;
  // The node at (5, 5, 5) is not used as a fallback: without links the input is handed back.
  loaded.group->getGraph("lone")->getNearestPointOnRail({1, 2, 3}, &out);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.z, 3.0f) << "no links: the point itself";
}

TEST(RailGroup, InitGraphsSnapsFlaggedNodesToTheGround) {
  TMap map("map");
  ASSERT_TRUE(map.mGrid.init(4, 4, 1024, 4096, 256));
  kvr::fixtures::ColFile floor;
  // A floor at height 40 that reaches 500 from the origin in x and z, so it lies under nodes 0 and
  // 1 but not under node 2 at x = 1500.
  kvr::fixtures::col_add_floor(floor, 0, -500, -500, 500, 500, 40.0f);
  std::vector<std::uint8_t> col = kvr::fixtures::col_file(floor);
  TFixedCollisionBody body;
  body.initFromData(col.data(), static_cast<std::uint32_t>(col.size()), "floor.col", 0, nullptr);
  ASSERT_FALSE(body.isInactive());
  Loaded loaded(kvr::fixtures::rail_file({{"g",
                                           {node(0, 300, 0, {1}, kRailNodeSnapToGround), node(100, 300, 0, {0, 2}),
                                            node(1500, 300, 0, {1}, kRailNodeSnapToGround)}}}));
  // Does the ground snapping and then computes the distances, both of which are checked below.
  loaded.group->initGraphs();
  TRailGraph& g = *loaded.group->getGraph("g");
  Vec p;
  const float expected[3] = {40, 300, 300};  // over the floor; not flagged; no ground below
  for (int i = 0; i < 3; ++i) {
    g.getNodePosition(i, &p);
    EXPECT_EQ(p.y, expected[i]) << i;
  }
  EXPECT_EQ(g.mOriginNode, 0) << "distances from the origin";
  // 100 + 1400 by the lengths in the file. Node 0 has dropped to 40, which puts it about 279 from
  // node 1 in a straight line, so the lengths are not measured again after snapping.
  EXPECT_FLOAT_EQ(g.getNode(2).mDistance, 1500.0f);
}

// --- the smooth curve and the tracer

TEST(RailSpline, OnlySRailsGetACurveAndAClosedOneHasCountPlusThreePoints) {
  const std::vector<std::array<std::int16_t, 3>> square = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
  // The last argument closes the chain from the last node to the first. "loop" and "s_low" have
  // the same shape as "S_loop", so only the name, capital letter included, decides whether a curve
  // is made.
  Loaded loaded(kvr::fixtures::rail_file({kvr::fixtures::rail_chain("S_loop", square, true),
                                          kvr::fixtures::rail_chain("S_open", square, false),
                                          kvr::fixtures::rail_chain("loop", square, true),
                                          kvr::fixtures::rail_chain("s_low", square, true)}));
  const TRailGraph& loop = *loaded.group->getGraph("S_loop");
  const TRailGraph& open = *loaded.group->getGraph("S_open");
  EXPECT_TRUE(loop.isClosed());
  EXPECT_FALSE(open.isClosed());
  EXPECT_TRUE(loaded.group->getGraph("loop")->isClosed());
  EXPECT_EQ(loaded.group->getGraph("loop")->getSpline(), nullptr);
  EXPECT_EQ(loaded.group->getGraph("s_low")->getSpline(), nullptr);
  ASSERT_NE(loop.getSpline(), nullptr);
  ASSERT_NE(open.getSpline(), nullptr);
  EXPECT_TRUE(loop.getSpline()->mClosed);
  // Four nodes plus three repeated ones; the open rail keeps just its four.
  EXPECT_EQ(loop.getSpline()->mSpline->getCount(), 7);
  EXPECT_EQ(open.getSpline()->mSpline->getCount(), 4);
  EXPECT_TRUE(loop.getSpline()->mSpline->isReady()) << "built with the rail";
  // The closed curve's points: the last node, nodes 0 to 3, node 0, node 1.
  const int order[7] = {3, 0, 1, 2, 3, 0, 1};
  const TCubicSpline3& s = *loop.getSpline()->mSpline;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(s.mX[i], square[order[i]][0]) << i;
    EXPECT_EQ(s.mZ[i], square[order[i]][2]) << i;
  }
  // Wrapped parameters stay in [k1, k5); the point at a wrapped parameter is the point a span on.
  const TRailSpline& spline = *loop.getSpline();
  // With the last node put in front, node i sits at knot i + 1. Knots 1 and 5 are both node 0, one
  // full round apart.
  const float k1 = spline.getKnot(1), k5 = spline.getKnot(5), span = k5 - k1;
  // Includes both ends of the range, where k5 itself has to become k1, and values several rounds
  // away on either side.
  for (float t : {-3.0f, -0.2f, 0.0f, k1, 0.4f, k5, 0.95f, 1.0f, 2.7f, 100.0f}) {
    const float w = spline.wrap(t);
    EXPECT_GE(w, k1) << t;
    EXPECT_LT(w, k5) << t;
    // The remainder is near zero only if wrapping moved the parameter by whole rounds.
    EXPECT_NEAR(std::remainder(w - t, span), 0.0f, 1e-4f) << t;
  }
  EXPECT_EQ(open.getSpline()->wrap(1.7f), 1.7f) << "open rails are not wrapped";
  Vec p, dir;
  spline.getPointAndDir(k1, &p, &dir);
  EXPECT_NEAR(p.x, 0.0f, 1e-2f);
  EXPECT_NEAR(p.z, 0.0f, 1e-2f);
  EXPECT_NEAR(std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z), 1.0f, 1e-4f);
  // The curve rounds the corner at node 0, so the heading there need not be exactly +x.
  EXPECT_GT(dir.x, 0.5f) << "heading for node 1";
}

// A walker as the enemies walk: step by the link's speed and, when the current node's knot is
// passed, head for the next node. Returns the nodes arrived at.
std::vector<std::int32_t> walk(TRailGraphTracer& tracer, int steps, bool forward, float speed,
                               std::vector<float>* params = nullptr) {
  std::vector<std::int32_t> arrived;
  const std::int32_t n = tracer.mGraph->getNodeCount();
  for (int i = 0; i < steps; ++i) {
    // The speed is worked out anew for every step, because it depends on the link being walked,
    // and it is negative when the walk goes down the knots. The rail must have a curve: the code
    // below reads getSpline() unchecked.
    if (tracer.traceSpline(tracer.calcSplineSpeed(speed))) {
      arrived.push_back(tracer.mCurrent);
      const std::int32_t next = forward ? tracer.mCurrent + 1 : tracer.mCurrent - 1;
      // Adding n first keeps the index positive: backward from node 0, next is -1 and (-1 + 4) % 4
      // is 3, where -1 % 4 would stay -1 in C++. On an open rail the walk ends at the last node,
      // with mCurrent still on it.
      if (tracer.mGraph->getSpline()->mClosed) tracer.moveTo((next + n) % n);
      else if (next >= 0 && next < n) tracer.moveTo(next);
      else break;
    }
    if (params != nullptr) params->push_back(tracer.mSplineParam);
  }
  return arrived;
}

TEST(RailTracer, ClosedRailsAreWalkedRoundWithEachArrivalOnce) {
  const std::vector<std::array<std::int16_t, 3>> square = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
  Loaded loaded(kvr::fixtures::rail_file({kvr::fixtures::rail_chain("S_loop", square, true)}));
  TRailGraph* loop = loaded.group->getGraph("S_loop");
  const TRailSpline& spline = *loop->getSpline();
  const float k1 = spline.getKnot(1), k5 = spline.getKnot(5);
  const struct {
    bool forward;
    std::int32_t from, to;
    std::vector<std::int32_t> arrivals;
  } cases[] = {
      {true, 0, 1, {1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {true, 3, 0, {0, 1, 2, 3, 0, 1, 2, 3, 0}},   // starting on the wrap's link
      {false, 1, 0, {0, 3, 2, 1, 0, 3, 2, 1, 0}},
      {false, 0, 3, {3, 2, 1, 0, 3, 2, 1, 0, 3}},  // backward across the wrap first
  };
  for (const auto& c : cases) {
    TRailGraphTracer tracer;
    tracer.setGraph(loop);
    tracer.setTo(c.from);
    tracer.moveTo(c.to);
    // setTo and moveTo only choose the nodes here; the parameter is placed by hand on the starting
    // node, whose knot on a closed rail is one higher than its index.
    tracer.mSplineParam = spline.wrap(spline.getKnot(c.from + 1));
    std::vector<float> params;
    // At speed 3 a link of 100 takes roughly 34 steps, so 2000 steps go round many times, well
    // past the nine arrivals compared.
    std::vector<std::int32_t> arrived = walk(tracer, 2000, c.forward, 3.0f, &params);
    // Cuts the list to the expected length but does not lengthen it. A plain resize would fill a
    // short list with zeros, which are valid node numbers.
    arrived.resize(std::min<std::size_t>(arrived.size(), c.arrivals.size()));
    EXPECT_EQ(arrived, c.arrivals) << c.from << "->" << c.to;
    for (float t : params) {
      ASSERT_GE(t, k1);
      ASSERT_LT(t, k5);
    }
  }
}

TEST(RailTracer, SplineSpeedIsTheKnotSpanOverTheLinkLength) {
  const std::vector<std::array<std::int16_t, 3>> points = {{0, 0, 0}, {100, 0, 0}, {100, 0, 300}, {0, 0, 300}};
  Loaded loaded(kvr::fixtures::rail_file({kvr::fixtures::rail_chain("S_open", points, false),
                                          kvr::fixtures::rail_chain("S_loop", points, true),
                                          kvr::fixtures::rail_chain("plain", points, false)}));
  TRailGraph* open = loaded.group->getGraph("S_open");
  TRailGraph* loop = loaded.group->getGraph("S_loop");
  const TRailSpline& o = *open->getSpline();
  const TRailSpline& l = *loop->getSpline();
  const struct {
    const char* what;
    TRailGraph* graph;
    std::int32_t previous, current;
    // Speed times the knot difference, divided by the link's length; the links used here are 300
    // long. Across the closing link the knots are 0 and 1, because knot 0 is the copy of the last
    // node, so the sign still follows the direction.
    float expected;
  } cases[] = {
      {"open forward", open, 1, 2, 2.0f * (o.getKnot(2) - o.getKnot(1)) / 300.0f},
      {"open backward", open, 2, 1, 2.0f * (o.getKnot(1) - o.getKnot(2)) / 300.0f},
      {"closed", loop, 1, 2, 2.0f * (l.getKnot(3) - l.getKnot(2)) / 300.0f},
      {"closed, last to 0", loop, 3, 0, 2.0f * (l.getKnot(1) - l.getKnot(0)) / 300.0f},
      {"closed, 0 to last", loop, 0, 3, 2.0f * (l.getKnot(0) - l.getKnot(1)) / 300.0f},
      {"no previous", open, -1, 2, 0.001f},
      {"no curve", loaded.group->getGraph("plain"), 1, 2, 0.001f},
  };
  for (const auto& c : cases) {
    TRailGraphTracer tracer;
    tracer.setGraph(c.graph);
    // Without a previous node only setTo is called, which leaves the tracer with no link to
    // measure; a rail without a curve gives the same small fixed speed of 0.001.
    tracer.setTo(c.previous >= 0 ? c.previous : c.current);
    if (c.previous >= 0) tracer.moveTo(c.current);
    EXPECT_FLOAT_EQ(tracer.calcSplineSpeed(2.0f), c.expected) << c.what;
  }
  EXPECT_GT(l.getKnot(1) - l.getKnot(0), 0.0f);
}

TEST(RailTracer, AnOpenRailIsWalkedToItsEndAndBack) {
  const std::vector<std::array<std::int16_t, 3>> points = {{0, 0, 0}, {100, 0, 0}, {100, 0, 300}, {0, 0, 300}};
  Loaded loaded(kvr::fixtures::rail_file({kvr::fixtures::rail_chain("S_open", points, false)}));
  TRailGraph* open = loaded.group->getGraph("S_open");
  TRailGraphTracer tracer;
  tracer.setGraph(open);
  tracer.setTo(0);
  tracer.moveTo(1);
  // The rail is 500 long, so 5000 steps are far more than needed, and the walk ends by itself at
  // node 3.
  EXPECT_EQ(walk(tracer, 5000, true, 4.0f), (std::vector<std::int32_t>{1, 2, 3}));
  // The parameter of an open rail ends at about 1; the tolerance allows for where the last step
  // lands.
  EXPECT_NEAR(tracer.mSplineParam, 1.0f, 0.02f);
  // The walk stopped with node 3 as the current node, so this makes 3 the previous one and turns
  // the tracer round without resetting its parameter.
  tracer.moveTo(2);
  EXPECT_EQ(walk(tracer, 5000, false, 4.0f), (std::vector<std::int32_t>{2, 1, 0}));
  // A tracer with nothing to follow reports no arrival, both before it has a graph and on a rail
  // that has no curve.
  TRailGraphTracer bare;
  EXPECT_FALSE(bare.traceSpline(0.5f)) << "no graph";
  bare.setGraph(loaded.group->getNullRail());
  EXPECT_FALSE(bare.traceSpline(0.5f)) << "no curve";
}

TEST(RailTracer, MovingKeepsTheNodesValues) {
  std::vector<RailNodeSpec> nodes = {node(0, 0, 0, {1}), node(10, 0, 0, {0, 2}), node(20, 0, 0, {1})};
  nodes[0].a = 0;
  nodes[0].b = 250;
  nodes[1].a = 65535;
  nodes[1].b = 50;
  // The ratio is a / 65535, so 13107 gives exactly one fifth; the left value is b / 100, so 250
  // gives 2.5.
  nodes[2].a = 13107;
  Loaded loaded(kvr::fixtures::rail_file({{"v", nodes}}));
  TRailGraphTracer t;
  EXPECT_EQ(t.mCurrent, -1);
  EXPECT_EQ(t.mPrevious, -1);
  EXPECT_EQ(t.mLeftValue, 100.0f);
  EXPECT_EQ(t.mRatio, 1.0f);
  t.setGraph(loaded.group->getGraph("v"));
  // Even without a node the ratio changes, from its initial 1 to 0.
  t.setTo(-1);
  EXPECT_EQ(t.mRatio, 0.0f);
  t.setTo(0);
  EXPECT_EQ(t.mRatio, 0.0f);
  EXPECT_EQ(t.mLeftValue, 100.0f) << "no node left yet";
  t.moveTo(1);
  EXPECT_EQ(t.mPrevious, 0);
  EXPECT_EQ(t.mRatio, 1.0f);
  // The left value comes from the node just left (node 0, b = 250), while the ratio comes from the
  // node now headed for (node 1, a = 65535).
  EXPECT_FLOAT_EQ(t.mLeftValue, 2.5f);
  t.moveTo(-1);
  EXPECT_EQ(t.mCurrent, 1) << "no node: no move";
  t.moveTo(2);
  EXPECT_FLOAT_EQ(t.mRatio, 0.2f);
  EXPECT_FLOAT_EQ(t.mLeftValue, 0.5f);
  // Overwritten with values no node here would give, so refresh has to work both out again from
  // the current and the previous node.
  t.mRatio = t.mLeftValue = 9.0f;
  t.refresh();
  EXPECT_FLOAT_EQ(t.mRatio, 0.2f);
  EXPECT_FLOAT_EQ(t.mLeftValue, 0.5f);
}

}  // namespace
