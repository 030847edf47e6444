// The player's copy as an enemy: its links file and the ones it refuses, the node decision's
// weights and the stick shaping, and on a synthetic stage with the real player (copies loaded
// through the game's factory, their recordings, settings and links from a mounted scene archive):
// the folder chosen by the story flag, the start values, routes replayed through the player's own
// movement, the water hits that down it, the talks, the messages that never remove it and the
// builtins that address copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/ERuvio.h"
#include "Enemy/RailGraph.h"
#include "Player/RuvioAccess.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/FlagStore.h"
#include "System/ParamBlock.h"
#include "Zcore/ZCOHeap.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/linkdata_file.h"
#include "tools/fixtures/game_disc/pad_record.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

namespace fx = kvr::fixtures;
using mapobj_test::SceneBlock;

const bool kEruvioSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// ---- Links file ----

std::string eruvioRouteNames(const TRuvioCopyLinks& links) {
  std::string out;
  for (const auto& name : links.mRouteNames) out += std::string(name.data()) + " ";
  return out;
}

TEST(ERuvioLinks, RoutesAreNumberedOverTheFileInNodeOrder) {
  struct Case {
    const char* what;
    std::vector<fx::LinkNodeSpec> nodes;
    std::string names;
    // Per node the three (target, route) pairs; 255 for no link.
    std::vector<std::array<std::uint8_t, 6>> table;
  };
  const Case cases[] = {
      {"A(B, *, C) and B(A)", {{'B', '*', 'C'}, {'A', '*', '*'}, {'*', '*', '*'}}, "AB AC BA ",
       {{1, 0, 255, 255, 2, 1}, {0, 2, 255, 255, 255, 255}, {255, 255, 255, 255, 255, 255}}},
      {"a node without links numbers nothing; the next goes on", {{'*', '*', '*'}, {'C', 'A', '*'}, {'B', 'B', 'A'}},
       "BC BA CB CB CA ", {{255, 255, 255, 255, 255, 255}, {2, 0, 0, 1, 255, 255}, {1, 2, 1, 3, 0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& filler : {std::string(""), std::string("a longer skipped string")}) {
      const std::vector<std::uint8_t> file = fx::linkdata_file(c.nodes, filler);
      TRuvioCopyLinks links;
      ASSERT_TRUE(parseRuvioCopyLinks(file.data(), static_cast<std::uint32_t>(file.size()), "/links.bin", &links));
      EXPECT_EQ(eruvioRouteNames(links), c.names);
      ASSERT_EQ(links.mNodes.size(), c.table.size());
      for (std::size_t n = 0; n < c.table.size(); ++n) {
        for (std::size_t k = 0; k < 3; ++k) {
          EXPECT_EQ(links.mNodes[n][k].mTarget, c.table[n][2 * k]) << "node " << n << " link " << k;
          EXPECT_EQ(links.mNodes[n][k].mRoute, c.table[n][2 * k + 1]) << "node " << n << " link " << k;
        }
      }
    }
  }
}

TEST(ERuvioLinks, ADamagedFileIsRefusedNamingIt) {
  const std::vector<fx::LinkNodeSpec> good = {{'B', '*', '*'}, {'A', '*', '*'}};
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* says;
  };
  // The good file cut to its first `size` bytes.
  const auto cut = [&](std::size_t size) {
    return [&good, size] {
      std::vector<std::uint8_t> f = fx::linkdata_file(good);
      f.resize(size);
      return f;
    };
  };
  const Case cases[] = {
      {"a node count beyond the file's size", [&] { return fx::linkdata_file(good, "node", 4); }, "node count"},
      {"one node more than the file holds", [&] { return fx::linkdata_file(good, "node", 3); }, "ends early"},
      {"a huge node count", [&] { return fx::linkdata_file(good, "node", 0x7FFFFFFF); }, "node count"},
      {"a link to a node past the count", [&] { return fx::linkdata_file({{'C', '*', '*'}, {'A', '*', '*'}}); }, "names no node"},
      {"a link below the first letter", [&] { return fx::linkdata_file({{'@', '*', '*'}, {'A', '*', '*'}}); }, "names no node"},
      {"a file cut inside a node", cut(fx::linkdata_link_offset(1, 1)), "end"},
      {"a file cut inside the header", cut(9), "header"},
      {"a file cut before the node count", cut(26), "header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> file = c.make();
    TRuvioCopyLinks links;
    links.mRouteNames.push_back({'X', 'Y', 0});
    testing::internal::CaptureStdout();
    const bool ok = parseRuvioCopyLinks(file.data(), static_cast<std::uint32_t>(file.size()),
                                        "/scene/map/map/pad/linkdata.bin", &links);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(report.find("/scene/map/map/pad/linkdata.bin"), std::string::npos) << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
    EXPECT_TRUE(links.mNodes.empty());
    EXPECT_TRUE(links.mRouteNames.empty());
  }
}

// ---- Node decision and stick ----

// Weights (1 - c)^pow over the present links, normalised; u picks the first link whose running
// sum reaches it. Worked out: c = (-1, 0, 1) gives 2, 1, 0 (pow 1: 2/3, 1/3, 0; pow 2: 0.8, 0.2, 0).
TEST(ERuvioDecision, LinksAreWeightedAwayFromThePlayer) {
  struct Case {
    const char* what;
    std::array<float, 3> c;
    std::array<bool, 3> present;
    bool random;
    float power, u;
    std::int32_t taken;
  };
  const Case cases[] = {
      {"pow 1, u below 2/3", {-1.0f, 0.0f, 1.0f}, {true, true, true}, true, 1.0f, 0.66f, 0},
      {"pow 1, u above 2/3", {-1.0f, 0.0f, 1.0f}, {true, true, true}, true, 1.0f, 0.67f, 1},
      {"pow 1, u near 1: never the link at the player", {-1.0f, 0.0f, 1.0f}, {true, true, true}, true, 1.0f, 0.99997f, 1},
      {"pow 2, u below 0.8", {-1.0f, 0.0f, 1.0f}, {true, true, true}, true, 2.0f, 0.79f, 0},
      {"pow 2, u above 0.8", {-1.0f, 0.0f, 1.0f}, {true, true, true}, true, 2.0f, 0.81f, 1},
      {"a missing link takes no share", {-1.0f, 0.0f, 0.0f}, {false, true, true}, true, 1.0f, 0.49f, 1},
      {"a missing link takes no share (2)", {-1.0f, 0.0f, 0.0f}, {false, true, true}, true, 1.0f, 0.51f, 2},
      {"the only link straight at the player weighs 0 yet is taken", {0.0f, 1.0f, 0.0f}, {false, true, false}, true, 1.0f, 0.5f, 1},
      {"not random: the smallest c", {0.5f, -0.25f, 0.0f}, {true, true, true}, false, 1.0f, 0.0f, 1},
      {"not random: the first of equal ones", {0.2f, 0.2f, 0.9f}, {true, true, true}, false, 1.0f, 0.0f, 0},
      {"not random: every link at the player still leaves by the first", {1.0f, 1.0f, 1.0f}, {false, true, true}, false, 1.0f, 0.0f, 1},
      {"no link at all", {0.0f, 0.0f, 0.0f}, {false, false, false}, true, 1.0f, 0.5f, -1},
  };
  for (const Case& c : cases) {
    const bool present[3] = {c.present[0], c.present[1], c.present[2]};
    EXPECT_EQ(TRuvioCopy::chooseLink(c.c.data(), present, c.random, c.power, c.u), c.taken) << c.what;
  }
}

TEST(ERuvioInput, StickValuesLoseSixBeyondEight) {
  const std::pair<float, float> cases[] = {{-100.0f, -94.0f}, {-8.0f, -2.0f}, {-7.0f, 0.0f}, {0.0f, 0.0f},
                                           {7.0f, 0.0f},      {8.0f, 2.0f},   {70.0f, 64.0f}};
  for (const auto& [in, out] : cases) EXPECT_EQ(TRuvioCopy::shapeStick(in), out) << in;
}

// ---- The stage ----

// Nodes A (0, 0, 0), B (1000, 0, 0), C (0, 0, 1000) and D (-600, 0, 600) of the copy's rail; the
// links A(B, *, C), B(A), C(A), D(none).
constexpr float kEruvioLeg = 1000.0f;
const std::vector<fx::LinkNodeSpec> kEruvioLinks = {{'B', '*', 'C'}, {'A', '*', '*'}, {'A', '*', '*'}, {'*', '*', '*'}};
const char* const kEruvioRail = "copy rail";

// A recording: `frames` frames of full stick toward `heading` (16-bit), nothing pressed.
std::vector<std::uint8_t> eruvioWalk(std::int16_t heading, std::uint32_t frames) {
  float speed = 32.0f;
  std::uint32_t bits;
  std::memcpy(&bits, &speed, sizeof bits);
  std::vector<fx::PadFrameValues> f(frames, fx::PadFrameValues{bits, static_cast<std::uint16_t>(heading), 0, 0, 0});
  return fx::pad_record_file(fx::pad_record_from_frames(f));
}

fx::ParamFileEntry eruvioS16(const std::string& name, std::int16_t v) {
  return {fx::param_name_hash(name), name, 2, fx::be16(static_cast<std::uint16_t>(v))};
}

// The frames of a walk along one leg (the player's run at full stick covers 1000 in about this).
constexpr std::uint32_t kEruvioLegFrames = 135;

// The disc's names are looked up without case: stored in lower case.
std::string eruvioLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct EruvioFolder {
  std::vector<std::uint8_t> links;
  std::map<std::string, std::vector<std::uint8_t>> files;
};

// Folder "pad" (0), "pad1" (1), "pad2" (2); the settings of the folder n live in "pad", "pad2",
// "pad3" (a Setting.prm each, with mWaterCtMax 64, 7 and 9 to tell them apart).
EruvioFolder eruvioFolder(bool withLinks = true) {
  EruvioFolder f;
  if (withLinks) f.links = fx::linkdata_file(kEruvioLinks);
  f.files["tutorialAB.pad"] = eruvioWalk(0x4000, kEruvioLegFrames);
  f.files["tutorialAC.pad"] = eruvioWalk(0, kEruvioLegFrames);
  f.files["tutorialBA.pad"] = eruvioWalk(static_cast<std::int16_t>(0xC000), kEruvioLegFrames);
  f.files["tutorialCA.pad"] = eruvioWalk(static_cast<std::int16_t>(0x8000), kEruvioLegFrames);
  f.files["tutorialAB0.pad"] = eruvioWalk(0x4000, kEruvioLegFrames);
  return f;
}

struct EruvioStageSpec {
  std::int32_t flag = 1;
  std::vector<SceneBlock> copies;
  std::map<std::string, EruvioFolder> folders = {{"pad", eruvioFolder()}, {"pad1", eruvioFolder()}};
  std::map<std::string, std::vector<fx::ParamFileEntry>> settings = {
      {"pad", {eruvioS16("mWaterCtMax", 64)}}, {"pad2", {eruvioS16("mWaterCtMax", 7)}}, {"pad3", {eruvioS16("mWaterCtMax", 9)}}};
  bool runnerModel = true;
};

// A copy's record: the enemy's, no manager, on the copy rail, then the six start values.
SceneBlock eruvioBlock(const std::string& name, const Vec& at, std::array<std::uint32_t, 4> start,
                       bool complete = true) {
  fx::EnemyBlockSpec spec;
  spec.type = "ERuvio";
  spec.name = name;
  spec.position = {at.x, at.y, at.z};
  spec.manager = "";
  spec.rail = kEruvioRail;
  SceneBlock b = fx::enemy_block(spec);
  for (const std::uint32_t v : start) b.u32(v);
  if (complete) b.u32(77).u32(88);
  return b;
}

class EruvioStage {
public:
  explicit EruvioStage(const EruvioStageSpec& spec)
      : stage(mapobj_test::Stage::defaultTerrain(300.0f, 0), [&](fx::ArchiveBuilder& b, size_t map) {
          b.addDirectory(map, "params");
          const size_t sub = b.addDirectory(map, "map");
          std::map<std::string, size_t> dirs;
          auto dir = [&](const std::string& name) {
            if (dirs.count(name) == 0) dirs[name] = b.addDirectory(sub, name);
            return dirs[name];
          };
          for (const auto& [name, folder] : spec.folders) {
            const size_t d = dir(name);
            if (!folder.links.empty()) b.addFile(d, "linkdata.bin", folder.links);
            for (const auto& [file, bytes] : folder.files) b.addFile(d, eruvioLower(file), bytes);
          }
          for (const auto& [name, entries] : spec.settings) b.addFile(dir(name), "setting.prm", fx::param_file(entries));
          if (spec.runnerModel) b.addFile(dir("pad"), "didivuvu_model.bmd", std::vector<std::uint8_t>(64, 0));
        }) {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
    TFlagStore::instance()->setValue(0x60003, spec.flag);
    TParamBlock::bindArchives();
    conductor = std::make_unique<Conductor>();
    gConductor = conductor.get();
    rails = fx::rail_file({fx::RailSpec{kEruvioRail,
                                        {{0, 0, 0, 0, 0, 0, 0, 0, {{1}, {2}}},
                                         {1000, 0, 0, 0, 0, 0, 0, 0, {{0}}},
                                         {0, 0, 1000, 0, 0, 0, 0, 0, {{0}}},
                                         {-600, 0, 600, 0, 0, 0, 0, 0, {{0}}}}},
                           fx::RailSpec{"ruviomodoki1",
                                        {{0, 0, 0, 0, 0, 0, 0, 0, {{1}}}, {1000, 0, 0, 0, 0, 0, 0, 0, {{0}}}}}});
    conductor->createRailGraphGroup(rails.data(), static_cast<std::uint32_t>(rails.size()));
    SceneBlock root("GroupObj", "copy stage");
    for (const SceneBlock& c : spec.copies) root.child(c);
    loaded = stage.mapReady() && stage.load(root) != nullptr;
    report = stage.mReport;
  }
  ~EruvioStage() {
    clearPlayerGlobals();
    TParamBlock::unbindArchives();
    gConductor = nullptr;
    gpRuvioCopy = nullptr;
  }
  EruvioStage(const EruvioStage&) = delete;
  EruvioStage& operator=(const EruvioStage&) = delete;

  ERuvio* copy(const std::string& name) { return stage.find<ERuvio>(name); }
  TRuvio& player(const Vec& at) { return stage.player(at); }
  // Movement passes of the copy's owner, as the conductor gives them.
  static void frames(ERuvio& e, int n) {
    TGfxContext* none = nullptr;
    for (int i = 0; i < n; ++i) e.perform(kZSGPassControl, *none);
  }
  // Runs until `done` or `limit` frames; the frames run.
  static int framesUntil(ERuvio& e, int limit, const std::function<bool()>& done) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      frames(e, 1);
    }
    return limit;
  }

  mapobj_test::Stage stage;
  std::unique_ptr<Conductor> conductor;
  std::vector<std::uint8_t> rails;
  bool loaded = false;
  std::string report;
};

float eruvioDist(const Vec& a, const Vec& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The folder by the story flag, and with it the settings, links, rail and recordings; the start
// route by the flag; the flag 0 hides the copy for good. Above 3 the copy takes folder 0.
TEST(ERuvioSetup, TheStoryFlagPicksFolderSettingsAndStart) {
  struct Case {
    std::int32_t flag;
    std::uint32_t mode;
    std::int16_t waterMax;
    std::uint8_t folder;
    std::int16_t state;
    Vec at;  // node of the start route (routes 0, 1, 2 for flag 0/1, 2, 3)
    std::size_t recordings;
    bool hitChecks;
  };
  const Case cases[] = {
      {0, 0, 64, 0, TRuvioCopy::kStateGone, {kEruvioLeg, 0, 0}, 4, false},
      {1, 0, 64, 0, TRuvioCopy::kStateWaitAtNode, {kEruvioLeg, 0, 0}, 4, true},
      {1, 1, 64, 0, TRuvioCopy::kStateRunRoute, {kEruvioLeg, 0, 0}, 4, true},
      {1, 3, 64, 0, TRuvioCopy::kStateAtGoal, {kEruvioLeg, 0, 0}, 4, true},
      {1, 7, 64, 0, TRuvioCopy::kStateGone, {kEruvioLeg, 0, 0}, 4, true},
      // Folder 1: settings from pad2, links and recordings from pad1, the rail ruviomodoki1
      // (whose node 0 is A).
      {2, 0, 7, 1, TRuvioCopy::kStateWaitAtNode, {0, 0, 0}, 4, true},
      // Folder 2 has no links file (pad2 holds only settings here): no routes.
      {3, 0, 9, 2, TRuvioCopy::kStateWaitAtNode, {0, 0, 0}, 0, true},
      {6, 0, 64, 0, TRuvioCopy::kStateWaitAtNode, {kEruvioLeg, 0, 0}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flag " + std::to_string(c.flag) + " mode " + std::to_string(c.mode));
    EruvioStageSpec spec;
    spec.flag = c.flag;
    // Start routes 1 (flag 0/1), 0 (flag 2), 255 (flag 3: reads 0).
    spec.copies = {eruvioBlock("shadow", {300.0f, 0.0f, 300.0f}, {c.mode, 1, 0, 255})};
    EruvioStage s(spec);
    ASSERT_TRUE(s.loaded) << s.report;
    ERuvio* e = s.copy("shadow");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->mCopy, nullptr);
    const TRuvioCopy& copy = *e->mCopy;
    EXPECT_EQ(copy.mCopyState, c.state);
    EXPECT_EQ(copy.mPadFolder, c.folder);
    EXPECT_EQ(copy.mWaterCount, c.waterMax);
    EXPECT_EQ(copy.mRecordings.size(), c.recordings);
    EXPECT_EQ(copy.mCopyKind, TRuvioCopy::kShadowCopy);
    EXPECT_LT(eruvioDist(copy.mPosition, c.at), 0.01f) << copy.mPosition.x << " " << copy.mPosition.z;
    EXPECT_EQ((copy.mHitFlags & HitActor::kHitNoCheck) == 0, c.hitChecks);
    EXPECT_EQ((e->mHitFlags & HitActor::kHitNoCheck) == 0, c.hitChecks);
    EXPECT_EQ(gpRuvioCopy, &copy);
    EXPECT_EQ(e->mStartRoute[2], 0u);
  }
}

// A record that ends before the six start values leaves the copy dead, reported by name.
TEST(ERuvioSetup, AShortRecordIsRefused) {
  EruvioStageSpec spec;
  spec.copies = {eruvioBlock("short copy", {0, 0, 0}, {0, 0, 0, 0}, false)};
  EruvioStage s(spec);
  ERuvio* e = s.copy("short copy");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mCopy, nullptr);
  EXPECT_NE(e->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_NE(s.report.find("short copy"), std::string::npos) << s.report;
}

// Waiting at A, the copy notices the player within mSearchDist, chooses a route away from him and
// replays its recording through the player's own walk to the recorded node.
TEST(ERuvioRoutes, ARecordingCarriesTheCopyToItsNode) {
  struct Case {
    const char* what;
    Vec player;
  };
  // West of A: AB has c = -1, AC c = 0; south: AC c = -1, AB c = 0. Either may be drawn; the copy
  // must end at the node of the route it took.
  const Case cases[] = {{"player west", {-600.0f, 0.0f, 0.0f}}, {"player south", {0.0f, 0.0f, -600.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EruvioStageSpec spec;
    spec.copies = {eruvioBlock("shadow", {0, 0, 0}, {0, 0, 0, 0})};
    EruvioStage s(spec);
    ASSERT_TRUE(s.loaded) << s.report;
    ERuvio& e = *s.copy("shadow");
    TRuvioCopy& copy = *e.mCopy;
    s.player(c.player);
    port::game_srand(1234);
    ASSERT_EQ(copy.mCopyState, TRuvioCopy::kStateWaitAtNode);
    EruvioStage::frames(e, 2);
    ASSERT_EQ(copy.mCopyState, TRuvioCopy::kStateRunRoute);
    ASSERT_TRUE(copy.mRoute == 0 || copy.mRoute == 1) << copy.mRoute;
    const Vec target = copy.mRoute == 0 ? Vec{kEruvioLeg, 0, 0} : Vec{0, 0, kEruvioLeg};
    const int n = EruvioStage::framesUntil(e, 400, [&] { return copy.mCopyState != TRuvioCopy::kStateRunRoute; });
    EXPECT_LT(n, 400);
    EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateWaitAtNode);
    EXPECT_LT(eruvioDist(copy.mPosition, target), 200.0f) << copy.mPosition.x << " " << copy.mPosition.z;
    // The owner stands where its body is.
    EXPECT_EQ(e.mPosition.x, copy.mPosition.x);
    EXPECT_EQ(e.mPosition.z, copy.mPosition.z);
  }
}

// Many decisions at A from one seed: the share of each route follows the weights (1 - c)^pow, and
// the route straight at the player is never taken while another exists.
TEST(ERuvioRoutes, SeededDecisionsFollowTheWeights) {
  struct Case {
    const char* what;
    Vec player;
    float share0;  // of AB
  };
  // Player at -x: AB has c = -1 (weight 2), AC c = 0 (weight 1): 2/3. Player at +x: AB c = 1
  // (weight 0), AC weight 1: never AB.
  const Case cases[] = {{"player west", {-900.0f, 0.0f, 0.0f}, 2.0f / 3.0f}, {"player east", {900.0f, 0.0f, 0.0f}, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EruvioStageSpec spec;
    spec.copies = {eruvioBlock("shadow", {0, 0, 0}, {0, 0, 0, 0})};
    EruvioStage s(spec);
    ASSERT_TRUE(s.loaded) << s.report;
    ERuvio& e = *s.copy("shadow");
    TRuvioCopy& copy = *e.mCopy;
    s.player(c.player);
    port::game_srand(99);
    int ab = 0;
    constexpr int kRuns = 600;
    for (int i = 0; i < kRuns; ++i) {
      copy.moveRequest({0.0f, 0.0f, 0.0f});
      copy.changeCopyState(TRuvioCopy::kStateChooseRoute);
      EruvioStage::frames(e, 1);
      ASSERT_EQ(copy.mCopyState, TRuvioCopy::kStateRunRoute);
      if (copy.mRoute == 0) ++ab;
    }
    EXPECT_NEAR(static_cast<float>(ab) / kRuns, c.share0, 0.06f);
    if (c.share0 == 0.0f) { EXPECT_EQ(ab, 0); }
  }
}

// A node without links, or a route whose recording is missing, keeps the copy waiting there.
TEST(ERuvioRoutes, NoLinkOrNoRecordingWaitsAtTheNode) {
  struct Case {
    const char* what;
    Vec start;
    bool dropAB, dropAC;
  };
  const Case cases[] = {{"node D has no links", {-600.0f, 0, 600.0f}, false, false},
                        {"A's recordings are missing", {0, 0, 0}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EruvioStageSpec spec;
    if (c.dropAB) spec.folders["pad"].files.erase("tutorialAB.pad");
    if (c.dropAC) spec.folders["pad"].files.erase("tutorialAC.pad");
    // D: waiting there (mode 0); A: running route 0 (mode 1), whose recording is missing.
    const bool atD = c.start.x < 0.0f;
    spec.copies = {eruvioBlock("shadow", c.start, {atD ? 0u : 1u, atD ? 3u : 0u, 0, 0})};
    EruvioStage s(spec);
    ASSERT_TRUE(s.loaded) << s.report;
    ERuvio& e = *s.copy("shadow");
    TRuvioCopy& copy = *e.mCopy;
    s.player({c.start.x + 300.0f, 0.0f, 0.0f});
    EruvioStage::frames(e, 30);
    EXPECT_TRUE(copy.mCopyState == TRuvioCopy::kStateWaitAtNode || copy.mCopyState == TRuvioCopy::kStateChooseRoute)
        << copy.mCopyState;
    EXPECT_LT(eruvioDist(copy.mPosition, c.start), 1.0f);
  }
}

// 64 water hits while it runs a route use up its water; the next, while it walks with room to lie
// down, fells it (14, then down 15). Elsewhere than area 1 it gets up after mDownTime.
TEST(ERuvioWater, SixtyFourHitsThenTheNextDownsIt) {
  EruvioStageSpec spec;
  spec.settings["pad"].push_back(eruvioS16("mDownTime", 30));
  spec.copies = {eruvioBlock("shadow", {0, 0, 0}, {0, 0, 0, 0})};
  EruvioStage s(spec);
  ASSERT_TRUE(s.loaded) << s.report;
  ERuvio& e = *s.copy("shadow");
  TRuvioCopy& copy = *e.mCopy;
  s.player({-600.0f, 0.0f, 0.0f});
  HitActor drop("water drop");
  drop.mActorKind = 0x1000001;
  EruvioStage::framesUntil(e, 10, [&] { return copy.mCopyState == TRuvioCopy::kStateRunRoute; });
  ASSERT_EQ(copy.mCopyState, TRuvioCopy::kStateRunRoute);
  EruvioStage::framesUntil(e, 30, [&] { return copy.getStatus() == TRuvio::kStatusWalk; });
  ASSERT_EQ(copy.getStatus(), TRuvio::kStatusWalk);
  for (int i = 0; i < 64; ++i) {
    EXPECT_TRUE(e.receiveMessage(&drop, 15));
    EXPECT_EQ(copy.mWaterCount, 63 - i);
    EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateRunRoute) << "hit " << i;
  }
  EXPECT_EQ(copy.mFogTimer, 120);
  EXPECT_TRUE(e.receiveMessage(&drop, 15));
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateFallDown);
  EruvioStage::framesUntil(e, 120, [&] { return copy.mCopyState == TRuvioCopy::kStateDown; });
  ASSERT_EQ(copy.mCopyState, TRuvioCopy::kStateDown);
  // Water does nothing while it is down.
  EXPECT_TRUE(e.receiveMessage(&drop, 15));
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateDown);
  EruvioStage::frames(e, 30);
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateDown);
  EruvioStage::frames(e, 1);
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateRunAway);
  EXPECT_EQ(copy.mWaterCount, 64);
}

// A water hit while it waits wakes it: one unit used, off by the node decision.
TEST(ERuvioWater, AHitWhileWaitingWakesIt) {
  EruvioStageSpec spec;
  spec.copies = {eruvioBlock("shadow", {0, 0, 0}, {0, 0, 0, 0})};
  EruvioStage s(spec);
  ASSERT_TRUE(s.loaded) << s.report;
  ERuvio& e = *s.copy("shadow");
  TRuvioCopy& copy = *e.mCopy;
  // Far beyond mSearchDist: it would wait for ever.
  s.player({-2900.0f, 0.0f, 0.0f});
  EruvioStage::frames(e, 5);
  ASSERT_EQ(copy.mCopyState, TRuvioCopy::kStateWaitAtNode);
  HitActor drop("water drop");
  EXPECT_TRUE(e.receiveMessage(&drop, 15));
  EXPECT_EQ(copy.mWaterCount, 63);
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateChooseRoute);
  EruvioStage::frames(e, 1);
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateRunRoute);
}

// Down, three talks: the first two make it run on (13), the third keeps it down; talks elsewhere
// are not taken. Messages 0 to 2 never remove a copy.
TEST(ERuvioMessages, ThreeTalksAndNoRemoval) {
  EruvioStageSpec spec;
  spec.copies = {eruvioBlock("shadow", {0, 0, 0}, {0, 0, 0, 0})};
  EruvioStage s(spec);
  ASSERT_TRUE(s.loaded) << s.report;
  ERuvio& e = *s.copy("shadow");
  TRuvioCopy& copy = *e.mCopy;
  s.player({-2900.0f, 0.0f, 0.0f});
  HitActor talker("talker");
  EXPECT_FALSE(e.receiveMessage(&talker, 0)) << "not down";
  const std::int16_t after[] = {TRuvioCopy::kStateChooseRoute, TRuvioCopy::kStateChooseRoute, TRuvioCopy::kStateDown};
  for (int i = 0; i < 3; ++i) {
    copy.changeCopyState(TRuvioCopy::kStateDown);
    EXPECT_TRUE(e.receiveMessage(&talker, 0)) << "talk " << i;
    EXPECT_EQ(copy.mCopyState, after[i]) << "talk " << i;
    EXPECT_EQ(copy.mTalkCount, 2 - i);
  }
  for (const std::uint32_t m : {0u, 1u, 2u}) {
    e.receiveMessage(&talker, m);
    EXPECT_EQ(e.mLiveFlag & (TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED), 0u) << "message " << m;
  }
  EruvioStage::frames(e, 3);
  EXPECT_EQ(e.mPosition.x, copy.mPosition.x);
  // A message from the goal's kind sends it to its goal with the reach flag.
  HitActor goal("goal");
  goal.mActorKind = ERuvio::kGoalSenderKind;
  EXPECT_FALSE(e.receiveMessage(&goal, 5));
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateAtGoal);
  EXPECT_NE(copy.mCopyFlags & TRuvioCopy::kFlagReached, 0);
}

// ---- Builtins ----

TSpcValue eruvioRunScript(const std::function<void(fx::ScriptAsm&)>& body) {
  fx::ScriptAsm a;
  body(a);
  a.op(fx::kOpEnd);
  std::vector<std::uint8_t> image = a.build();
  TSpcEventScript script(image.data(), static_cast<std::uint32_t>(image.size()), "copy.sb");
  script.init();
  TSpcInterpreter interp(&script, nullptr, 100000, 32, 32, 32);
  interp.run();
  return interp.mValues.top();
}

// The builtins by name: the state queries, the run-away, the disappearance, and the runner's run
// with its reach flag; without their actor or a "vivad" they give 0 and change nothing.
TEST(ERuvioBuiltins, TheSevenBuiltinsAddressTheCopies) {
  EruvioStageSpec spec;
  spec.copies = {eruvioBlock("shadow", {0, 0, 0}, {0, 0, 0, 0}), eruvioBlock("vivad", {0, 0, 0}, {3, 0, 0, 0})};
  EruvioStage s(spec);
  ASSERT_TRUE(s.loaded) << s.report;
  ERuvio& shadow = *s.copy("shadow");
  ERuvio& runner = *s.copy("vivad");
  s.player({-2900.0f, 0.0f, 0.0f});
  ASSERT_TRUE(runner.mCopy->isRunner());
  ASSERT_EQ(runner.mCopy->mCopyKind, TRuvioCopy::kRunner);
  ASSERT_EQ(runner.mCopy->mRecordings.size(), 3u);
  TRuvioCopy& copy = *shadow.mCopy;
  auto query = [&](const char* builtin, const char* actor) {
    return eruvioRunScript([&](fx::ScriptAsm& a) { a.pushString(actor).native(builtin, 1); }).mInt;
  };
  copy.changeCopyState(TRuvioCopy::kStateReachedGoal);
  EXPECT_EQ(query("isERuvioReachedToGoal", "shadow"), 1);
  EXPECT_EQ(query("isERuvioDownWaitingToTalk", "shadow"), 0);
  copy.changeCopyState(TRuvioCopy::kStateDown);
  EXPECT_EQ(query("isERuvioReachedToGoal", "shadow"), 0);
  EXPECT_EQ(query("isERuvioDownWaitingToTalk", "shadow"), 1);
  EXPECT_EQ(query("isERuvioDownWaitingToTalk", "nobody"), 0);
  // Without their actor the actions change nothing.
  for (const char* b : {"startERuvioRunAway", "startERuvioGateDrawing", "startERuvioDisappear"}) {
    EXPECT_EQ(query(b, "nobody"), 0) << b;
    EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateDown) << b;
  }
  query("startERuvioRunAway", "shadow");
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateRunAway);
  EXPECT_EQ(copy.mStateTimer, 0);
  query("startERuvioDisappear", "shadow");
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateGone);
  query("startERuvioGateDrawing", "shadow");
  EXPECT_EQ(copy.mCopyState, TRuvioCopy::kStateGateDrawing);
  EXPECT_EQ(copy.getStatus(), TRuvioCopy::kStatusDownPose);

  // The runner: a run sets the reach flag at its end; the flag builtin reads it.
  EXPECT_EQ(eruvioRunScript([](fx::ScriptAsm& a) { a.native("didivUvuReachFlag", 0); }).mInt, 0);
  eruvioRunScript([](fx::ScriptAsm& a) { a.pushInt(0).native("startDidivuvu", 1); });
  ASSERT_EQ(runner.mCopy->mCopyState, TRuvioCopy::kStateRunnerRun);
  EruvioStage::framesUntil(runner, 400, [&] { return runner.mCopy->mCopyState != TRuvioCopy::kStateRunnerRun; });
  EXPECT_EQ(runner.mCopy->mCopyState, TRuvioCopy::kStateAtGoal);
  EXPECT_EQ(eruvioRunScript([](fx::ScriptAsm& a) { a.native("didivUvuReachFlag", 0); }).mInt, 1);
  EXPECT_LT(eruvioDist(runner.mCopy->mPosition, {kEruvioLeg, 0, 0}), 200.0f);
  // A run without a recording changes nothing.
  const std::int16_t before = runner.mCopy->mCopyState;
  eruvioRunScript([](fx::ScriptAsm& a) { a.pushInt(2).native("startDidivuvu", 1); });
  EXPECT_EQ(runner.mCopy->mCopyState, before);
  // Water never touches the runner.
  HitActor drop("water drop");
  runner.mCopy->changeCopyState(TRuvioCopy::kStateRunRoute);
  runner.receiveMessage(&drop, 15);
  EXPECT_EQ(runner.mCopy->mWaterCount, 64);
}

// Without a "vivad" in the scene the runner's builtins give 0 and change nothing.
TEST(ERuvioBuiltins, WithoutARunnerTheyGiveZero) {
  EruvioStageSpec spec;
  spec.copies = {eruvioBlock("shadow", {0, 0, 0}, {0, 0, 0, 0})};
  EruvioStage s(spec);
  ASSERT_TRUE(s.loaded) << s.report;
  const TRuvioCopy& copy = *s.copy("shadow")->mCopy;
  const std::int16_t state = copy.mCopyState;
  EXPECT_EQ(eruvioRunScript([](fx::ScriptAsm& a) { a.native("didivUvuReachFlag", 0); }).mInt, 0);
  EXPECT_EQ(eruvioRunScript([](fx::ScriptAsm& a) { a.pushInt(0).native("startDidivuvu", 1); }).mInt, 0);
  EXPECT_EQ(copy.mCopyState, state);
}

}  // namespace
