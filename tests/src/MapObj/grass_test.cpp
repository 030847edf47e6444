// Grass groups, the grass manager and the pole manager through the game's factory over synthetic
// scenes: blades scattered from the game's random numbers, the sway and its phase, near and far by
// the camera and area, the refused groups, the scene readers, and the draw's GX state and triangles
// against a golden log of both batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "MapObj/Grass.h"
#include "MapObj/MapObjData.h"
#include "System/Application.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/gx_enums.h"
#include "nimbus/gx/state.h"
#include "port/game_rand.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/scene/scene_writer.h"

#ifndef KVR_MAPOBJ_GOLDEN_DIR
#error "KVR_MAPOBJ_GOLDEN_DIR names the golden folder"
#endif

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace grass_test {

using kvr::fixtures::SceneBlock;
using mapobj_test::Stage;

// 草管理, 旗管理
const std::string kManagerName = "\x91\x90\x8A\xC7\x97\x9D";
const std::string kPoleManagerName = "\x8A\xF8\x8A\xC7\x97\x9D";
// GrassStage seeds with this before loading, and the blade test seeds with it again to replay the
// same numbers. The golden log was recorded from it too, so a new seed means rewriting that file.
constexpr std::uint32_t kSeed = 12345;

SceneBlock managerBlock() { return SceneBlock("MapObjGrassManager", kManagerName); }

// A defaulted group stands at the origin, unscaled, with four blades. The count is 64 bits wide so
// that one field can hold both -1 and the whole unsigned 32-bit range, up to 0xFFFFFFFF.
struct Group {
  std::string name;
  Vec at = {0.0f, 0.0f, 0.0f};
  Vec scale = {1.0f, 1.0f, 1.0f};
  std::int64_t blades = 4;  // -1: the record ends before the count
};

// Writes the fields in the order the record is read: position, three zero angles, scale, string,
// light map, blade count. The count comes last, so leaving it out gives a record that is whole up
// to that point and then ends.
SceneBlock groupBlock(const Group& g) {
  SceneBlock b("MapObjGrassGroup", g.name);
  kvr::fixtures::scene_position(b, g.at.x, g.at.y, g.at.z);
  b.f32(0.0f).f32(0.0f).f32(0.0f).f32(g.scale.x).f32(g.scale.y).f32(g.scale.z).str("");
  kvr::fixtures::scene_light_map(b, {});
  if (g.blades >= 0) b.u32(static_cast<std::uint32_t>(g.blades));
  return b;
}

// A stage of the given blocks (the manager first unless the test says otherwise), in `area`, the
// game's random numbers seeded first.
struct GrassStage {
  explicit GrassStage(const std::vector<SceneBlock>& blocks, std::uint8_t area = 1) : stage(false) {
    gApplication.mCurArea = area;
    // Must run before the load, since groups draw their blades' numbers while the scene is being
    // loaded. Seeding afterwards would leave the blades depending on whatever ran earlier in the
    // process.
    port::game_srand(kSeed);
    SceneBlock root("GroupObj", "root");
    for (const SceneBlock& b : blocks) root.child(b);
    loaded = stage.load(root) != nullptr;
    // The pole test's scene has no grass manager, so that test checks `loaded` by itself. Tests of
    // grass use ASSERT_GRASS, which also requires this pointer.
    manager = stage.find<MapObjGrassManager>(kManagerName);
  }
  // The area lives in the global application object and outlasts the stage, so it goes back to 0
  // here; otherwise the next test would start in this one's area.
  ~GrassStage() { gApplication.mCurArea = 0; }
  MapObjGrassGroup* group(const std::string& name) { return stage.find<MapObjGrassGroup>(name); }
  // Runs one calculation step: the sway is worked out, the phase moves on and groups are sorted
  // into near and far. It follows `manager` unchecked, so ASSERT_GRASS has to come first.
  void calc() {
    TGfxContext context{};
    manager->perform(kZSGPassCalc, context);
  }

  Stage stage;
  bool loaded = false;
  MapObjGrassManager* manager = nullptr;
};

// A macro, not a function, because a failed ASSERT returns from the function it is written in, and
// that has to be the test. It expands to two statements, so it needs braces under an if or a loop.
#define ASSERT_GRASS(s)                                  \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;          \
  ASSERT_NE((s).manager, nullptr) << (s).stage.mReport

// A camera at a point, current while it lives.
struct Camera {
  explicit Camera(const Vec& at) : camera("camera") {
    // The global points into this object, so it must stay alive and in place during the calls that
    // use the camera. The destructor sets null instead of the earlier camera, so two of these must
    // not be nested.
    gpCamera = &camera;
    camera.mPosition = at;
  }
  ~Camera() { gpCamera = nullptr; }
  CPolarSubCamera camera;
};

// ---- Blades ---------------------------------------------------------------------------------------

// Each blade takes three numbers in turn: x, z, then the tip's height, over the placement's area.
TEST(MapObjGrass, BladesScatterOverThePlacementFromTheGameRandomNumbers) {
  // The three scales differ, so a mixed-up axis shows. Blades fall 200 either side of x = 100 and
  // 50 either side of z = -200.
  const Group g{"tuft", {100.0f, 50.0f, -200.0f}, {2.0f, 1.5f, 0.5f}, 7};
  GrassStage s({managerBlock(), groupBlock(g)});
  ASSERT_GRASS(s);
  MapObjGrassGroup* group = s.group("tuft");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->mBladeCount, 7);
  EXPECT_EQ(s.manager->mGroupCount, 1);
  EXPECT_EQ(s.manager->mBladeCount, 7);
  EXPECT_EQ(s.manager->mGroups[0], group);
  // Going back to the seed makes the loop below draw the numbers the load drew. This holds as long
  // as nothing in the load takes a random number before this group's blades do.
  port::game_srand(kSeed);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE("blade " + std::to_string(i));
    const float rx = static_cast<float>(port::game_rand()) / 32768.0f;
    const float rz = static_cast<float>(port::game_rand()) / 32768.0f;
    const float ry = static_cast<float>(port::game_rand()) / 32768.0f;
    // The low edge plus a share of the full width: rx = 0.25 gives 100 - 200 + 2 x 0.25 x 100 x 2
    // = 0, and rx = 0.5 gives the centre, 100.
    const float x = 100.0f - 200.0f + 2.0f * rx * 100.0f * 2.0f;
    const float z = -200.0f - 50.0f + 2.0f * rz * 100.0f * 0.5f;
    // The first 100 units of height are not scaled, only the random part is. With ry = 0.5 the tip
    // is at 50 + 100 + 150 = 300, and the lowest possible tip is 150.
    const float y = 50.0f + 100.0f + ry * 200.0f * 1.5f;
    EXPECT_FLOAT_EQ(group->mBladeTop[i].x, x);
    EXPECT_FLOAT_EQ(group->mBladeTop[i].z, z);
    EXPECT_FLOAT_EQ(group->mBladeTop[i].y, y);
    EXPECT_GE(x, -100.0f);
    EXPECT_LT(x, 300.0f);
    // The 16-bit base shares x and z with the tip, since a blade is upright until the sway is
    // added. Its y is the placement's own height, not a random one.
    EXPECT_EQ(group->mBladeBaseS16[i].x, static_cast<std::int16_t>(group->mBladeTop[i].x));
    EXPECT_EQ(group->mBladeBaseS16[i].y, 50);
    EXPECT_EQ(group->mBladeBaseS16[i].z, static_cast<std::int16_t>(group->mBladeTop[i].z));
    EXPECT_EQ(group->mBladeTopS16[i], static_cast<std::int16_t>(group->mBladeTop[i].y));
  }
}

TEST(MapObjGrass, SixteenBitValuesAreTruncatedAndHeldAtTheEnds) {
  // The cut is towards zero, so -12.9 gives -12 and not -13. Converting 40000, an infinity or NaN
  // straight to a 16-bit integer is undefined in C++, which is why those inputs have fixed results
  // here.
  const struct {
    float in;
    std::int16_t out;
  } cases[] = {{0.0f, 0},          {12.9f, 12},          {-12.9f, -12},    {32767.0f, 32767}, {40000.0f, 32767},
               {-32768.0f, -32768}, {-1e9f, -32768},      {INFINITY, 32767}, {-INFINITY, -32768}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(grassS16(c.in), c.out) << c.in;
}

// ---- Sway and phase ------------------------------------------------------------------------------

TEST(MapObjGrass, SwayIsFiftySinesAndThePhaseRestartsAtZeroRatherThanWrapping) {
  const struct {
    float phase, next;
  } cases[] = {
      {0.0f, 0.04f},
      {3.0f, 3.04f},
      {6.24f, 6.24f + 0.04f},  // 6.28: not past 6.28318
      {6.25f, 0.0f},           // 6.29 would be past: 0, not 6.29 - 2 pi
      {6.28318f, 0.0f},
  };
  GrassStage s({managerBlock()});
  ASSERT_GRASS(s);
  for (const auto& c : cases) {
    SCOPED_TRACE("phase " + std::to_string(c.phase));
    // Setting the phase by hand lets one stage serve all the cases, because a step's result
    // depends on the phase it starts with and not on earlier steps.
    s.manager->mSwayPhase = c.phase;
    s.calc();
    EXPECT_FLOAT_EQ(s.manager->mSwayPhase, c.next);
    for (int k = 0; k < MapObjGrassManager::kSwayCount; ++k) {
      // The sines use the phase from before the step: starting at 3.0, entry 0 is 50 x sin(3.0)
      // although the phase is 3.04 by now. Each further entry runs 0.2 radians ahead of the one
      // before.
      const float want = 50.0f * sinf(c.phase + 0.2f * static_cast<float>(k));
      EXPECT_FLOAT_EQ(s.manager->mSway[k], want) << k;
      EXPECT_EQ(s.manager->mSwayS16[k], static_cast<std::int16_t>(want)) << k;
    }
  }
}

// ---- Near and far --------------------------------------------------------------------------------

TEST(MapObjGrass, GroupsAreFarFrom800UnitsOfTheCameraButNeverInArea2) {
  // The limit itself counts as far: 799.9 is near and 800 is far. In area 2 a group stays near
  // even at a million units.
  const struct {
    std::uint8_t area;
    float distance;
    std::uint8_t far;
  } cases[] = {{1, 0.0f, 0},    {1, 799.9f, 0}, {1, 800.0f, 1},  {1, 5000.0f, 1},
               {2, 800.0f, 0},  {2, 1e6f, 0},   {3, 800.0f, 1},  {0, 20000.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area) + " distance " + std::to_string(c.distance));
    GrassStage s({managerBlock(), groupBlock({"g", {300.0f, 200.0f, -100.0f}, {1, 1, 1}, 2})}, c.area);
    ASSERT_GRASS(s);
    // Along a diagonal, so every axis counts.
    const float d = c.distance / std::sqrt(3.0f);
    // The offsets have mixed signs, so the distance must come from squares. For 800 each is about
    // 461.9, and three times its square is 640000, which is 800 squared.
    Camera camera({300.0f - d, 200.0f + d, -100.0f + d});
    s.calc();
    EXPECT_EQ(s.group("g")->mFar, c.far);
  }
}

// ---- Refused groups ------------------------------------------------------------------------------

TEST(MapObjGrass, The501stGroupAndAGroupBeforeTheManagerMakeNoBlades) {
  std::vector<SceneBlock> blocks = {groupBlock({"early", {}, {1, 1, 1}, 3}), managerBlock()};
  // This makes g0 to g500. "early" was never registered and takes no place, so g499 gets the 500th
  // and g500 is the first turned away.
  for (int i = 0; i < 501; ++i) blocks.push_back(groupBlock({"g" + std::to_string(i), {}, {1, 1, 1}, 1}));
  GrassStage s(blocks);
  ASSERT_GRASS(s);
  EXPECT_EQ(s.group("early")->mBladeCount, 0);
  EXPECT_EQ(s.group("early")->mBladeTop, nullptr);
  EXPECT_NE(s.stage.mReport.find("early: no grass manager was made before the grass group; it has no blades"),
            std::string::npos)
      << s.stage.mReport;
  EXPECT_EQ(s.manager->mGroupCount, 500);
  // Each group here has one blade, so a total of 500 shows that the refused groups added nothing
  // to the manager's count.
  EXPECT_EQ(s.manager->mBladeCount, 500);
  EXPECT_EQ(s.group("g499")->mBladeCount, 1);
  EXPECT_EQ(s.group("g500")->mBladeCount, 0);
  EXPECT_EQ(s.group("g500")->mBladeTop, nullptr);
  EXPECT_NE(s.stage.mReport.find("g500: the grass manager " + kManagerName + " holds its 500 groups already"),
            std::string::npos)
      << s.stage.mReport;
}

// A refused count still leaves the group in the scene, just without blades. A null `said` skips
// the search of the report; it does not require the report to be empty.
TEST(MapObjGrass, BladeCountsAboveTheCapOrMissingAreRefusedByName) {
  const struct {
    std::int64_t blades;
    std::int32_t kept;
    const char* said;
  } cases[] = {
      {4096, 4096, nullptr},
      {4097, 0, "big: the grass group's scene record gives more blades than a group holds (at most 4096)"},
      {0xFFFFFFFFll, 0, "big: the grass group's scene record gives more blades than a group holds"},
      {-1, 0, "big: the grass group's scene record ends before its blade count"},
      {0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("blades " + std::to_string(c.blades));
    GrassStage s({managerBlock(), groupBlock({"big", {}, {1, 1, 1}, c.blades})});
    ASSERT_GRASS(s);
    EXPECT_EQ(s.group("big")->mBladeCount, c.kept);
    EXPECT_EQ(s.manager->mBladeCount, c.kept);
    if (c.said != nullptr) { EXPECT_NE(s.stage.mReport.find(c.said), std::string::npos) << s.stage.mReport; }
  }
}

TEST(MapObjGrass, AGroupThatGoesLeavesTheManagersListAndItsBlades) {
  GrassStage s({managerBlock(), groupBlock({"a", {}, {1, 1, 1}, 2}), groupBlock({"b", {}, {1, 1, 1}, 3})});
  ASSERT_GRASS(s);
  MapObjGrassGroup* a = s.group("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(s.manager->mGroupCount, 2);
  // What a group's destructor does (the stage's tree deletes its objects itself).
  s.manager->unregisterGroup(a);
  EXPECT_EQ(s.manager->mGroupCount, 1);
  // The list closes up when a group leaves: b moves from index 1 to 0, and the total falls from 5
  // blades to 3.
  EXPECT_EQ(s.manager->mGroups[0], s.group("b"));
  EXPECT_EQ(s.manager->mBladeCount, 3);
}

// ---- Scene readers -------------------------------------------------------------------------------

std::vector<std::uint8_t> be32s(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words) {
    // The highest byte goes first, as the readers expect: 4096 becomes 0, 0, 0x10, 0. The cast
    // keeps the low eight bits of each shifted word.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(w >> s));
  }
  return out;
}

TEST(MapObjGrassRecord, TheReadersRefuseCutAndOversizedRecords) {
  // Words are an entry count, then a layer and a value for each entry. The row {21} has no entries
  // at all yet is refused for its count, so the count is checked before any entry is read.
  const struct {
    std::vector<std::uint32_t> words;
    // Cutting one byte from the 20-byte record leaves the last value with three. The whole record
    // is then refused and the count is 0, even though its first entry is complete.
    std::size_t cut;  // bytes taken off the end
    bool ok;
    std::uint32_t count;
    const char* why;
  } revival[] = {
      {{2, 3, 30, 0, 7}, 0, true, 2, nullptr},
      {{0}, 0, true, 0, nullptr},
      {{2, 3, 30, 0, 7}, 1, false, 0, "ends inside its entries"},
      {{}, 0, false, 0, "ends before its entry count"},
      {{21}, 0, false, 0, "lists more entries than a stage has goop layers"},
      {{1, 20, 5}, 0, false, 0, "names a goop layer beyond the last a stage can have"},
      {{1, 0xFFFFFFFFu, 5}, 0, false, 0, "names a goop layer beyond the last a stage can have"},
  };
  for (const auto& c : revival) {
    std::vector<std::uint8_t> bytes = be32s(c.words);
    bytes.resize(bytes.size() - c.cut);
    ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    RevivalEntryFields entries[kMaxRevivalEntries];
    // No row expects 99, so a reader that returns without setting the count fails the comparison,
    // on refusal as well as on success.
    std::uint32_t count = 99;
    const char* why = nullptr;
    EXPECT_EQ(readRevivalPollutionFields(stream, entries, &count, &why), c.ok) << c.words.size();
    EXPECT_EQ(count, c.count);
    if (c.why != nullptr) { EXPECT_STREQ(why, c.why); }
    if (c.ok && c.count == 2) {
      EXPECT_EQ(entries[0].layer, 3);
      EXPECT_EQ(entries[0].value, 30u);
      EXPECT_EQ(entries[1].layer, 0);
      EXPECT_EQ(entries[1].value, 7u);
    }
  }
  const struct {
    std::vector<std::uint8_t> bytes;
    bool ok;
    // The bytes spell 4096, the highest count allowed, then 4097, then a word one byte short, then
    // 9.
    std::uint32_t count;
  } blades[] = {{{0, 0, 0x10, 0}, true, 4096}, {{0, 0, 0x10, 1}, false, 0}, {{0, 0, 0}, false, 0}, {{0, 0, 0, 9}, true, 9}};
  for (const auto& c : blades) {
    ZSPMemoryInputStream stream(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    std::uint32_t count = 99;
    const char* why = nullptr;
    EXPECT_EQ(readGrassBladeCount(stream, &count, &why), c.ok);
    EXPECT_EQ(count, c.count);
  }
  const std::vector<std::uint8_t> none;
  ZSPMemoryInputStream cut(none.data(), 0);
  const char* why = nullptr;
  EXPECT_FALSE(readPoleManagerFields(cut, &why));
  EXPECT_STREQ(why, "ends before its string");
}

// ---- The draw ------------------------------------------------------------------------------------

std::int16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The bytes are joined as an int and the cast brings back the sign: 0xFF, 0xD8 is 65496, which
  // becomes -40.
  return static_cast<std::int16_t>(b[at] << 8 | b[at + 1]);
}
float beFloat(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
  // 24 would not fit a signed int. The bits are then copied into the float, since reading them
  // through a cast pointer would break the aliasing rules.
  const std::uint32_t word = std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

// Both vertex layouts end up as floats, which hold any 16-bit value exactly, so near and far draws
// can be checked in the same way.
struct DrawnVertex {
  float x, y, z;
  std::uint8_t colour;
};
// The vertices of a recorded draw: positions of 3 floats (13 bytes a vertex) or 3 s16 (7 bytes),
// then the colour index.
std::vector<DrawnVertex> vertices(const gxtest::RecordedDraw& d) {
  std::vector<DrawnVertex> out;
  // Three 16-bit values and an index byte make 7. Any other size is read as three floats and an
  // index, so a further layout needs a branch of its own.
  const bool s16 = d.vertexSize == 7;
  for (std::uint32_t v = 0; v < d.vertexCount; ++v) {
    const std::size_t at = v * d.vertexSize;
    if (s16) {
      out.push_back({static_cast<float>(be16(d.vertices, at)), static_cast<float>(be16(d.vertices, at + 2)),
                     static_cast<float>(be16(d.vertices, at + 4)), d.vertices[at + 6]});
    } else {
      out.push_back({beFloat(d.vertices, at), beFloat(d.vertices, at + 4), beFloat(d.vertices, at + 8), d.vertices[at + 12]});
    }
  }
  return out;
}

std::string logOf(const std::vector<gxtest::RecordedDraw>& draws) {
  std::ostringstream out;
  char line[160];
  for (const auto& d : draws) {
    std::snprintf(line, sizeof line, "draw primitive 0x%02x format %u vertices %u size %u\n", d.primitive, d.format,
                  d.vertexCount, d.vertexSize);
    out << line;
    for (const DrawnVertex& v : vertices(d)) {
      // Nine significant digits tell any two different floats apart, so even a change in the last
      // bit of a coordinate alters the log.
      std::snprintf(line, sizeof line, "  %.9g %.9g %.9g colour %u\n", v.x, v.y, v.z, v.colour);
      out << line;
    }
  }
  return out.str();
}

class MapObjGrassDraw : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up before the graphics start. What the start-up wrote is flushed and
    // then taken, so that it does not mix with what a test draws.
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::take_written();
  }
};

// A near group of 12 blades (the sway index wraps after 10) and a far one of 3 at height 1000,
// drawn through a view turned 0.5 radians about y after a phase that restarts: each vertex is the
// formula's, and the whole call log is the golden one.
TEST_F(MapObjGrassDraw, NearFloatAndFarSixteenBitTrianglesMatchTheFormulaAndTheGoldenLog) {
  GrassStage s({managerBlock(), groupBlock({"near", {10.0f, 20.0f, 30.0f}, {1.0f, 1.0f, 1.0f}, 12}),
                groupBlock({"far", {3000.0f, 1000.0f, -40.0f}, {0.5f, 2.0f, 0.5f}, 3})});
  ASSERT_GRASS(s);
  // From the origin the near group is about 37 units away and the far one about 3162, on either
  // side of the limit of 800.
  Camera camera({0.0f, 0.0f, 0.0f});
  // 6.26 + 0.04 = 6.30 is past the limit, so the phase restarts at 0. The sways of this step still
  // come from 6.26, which is why the formulas below use that number.
  s.manager->mSwayPhase = 6.26f;
  s.calc();
  ASSERT_EQ(s.manager->mSwayPhase, 0.0f);
  MapObjGrassGroup* nearGroup = s.group("near");
  MapObjGrassGroup* farGroup = s.group("far");
  ASSERT_EQ(nearGroup->mFar, 0);
  ASSERT_EQ(farGroup->mFar, 1);

  // What other drawing may have left.
  const Mtx modelMatrix = {{2.0f, 0.0f, 0.0f, 500.0f}, {0.0f, 2.0f, 0.0f, -300.0f}, {0.0f, 0.0f, 2.0f, 700.0f}};
  // Each setting here differs from what the checks below expect, so a state call dropped from the
  // draw shows up. An example is the texture coordinate, which has to be gone from the vertex
  // description afterwards.
  GXUploadPosMatrix(modelMatrix, 0);
  GXSetFaceCulling(2);
  GXSetDepthTest(false, GX_ALWAYS, false);
  GXSetTevStageCount(3);
  GXSetColorChannelCount(0);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXFlushAndWait();
  // Emptied after the flush, so that the two draws counted below are the manager's own.
  gxtest::recorder().draws.clear();

  TGfxContext context{};
  MTXMakeRotation(context.view, 'y', 0.5f);
  s.manager->perform(kZSGPassDraw, context);
  GXFlushAndWait();

  const nimbus::gx::DecodedGXState& st = nimbus::gx::decoded_state();
  // The blades stand in the world through the camera's view, whatever matrix another draw left.
  EXPECT_EQ(st.currentMatrix, 0u);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(st.matrices[0].pos[r][c], context.view[r][c]) << r << "," << c;
  EXPECT_EQ(st.cullMode, 0u);
  EXPECT_EQ(st.depthTestEnabled, 1);
  EXPECT_EQ(st.depthFunc, static_cast<std::uint32_t>(GX_LEQUAL));
  EXPECT_EQ(st.depthUpdateEnabled, 1);
  // One times the source plus zero times the frame: the blade's colour replaces what is there.
  EXPECT_EQ(st.blendMode, 1u);
  EXPECT_EQ(st.blendSrcFactor, 1u);
  EXPECT_EQ(st.blendDstFactor, 0u);
  EXPECT_EQ(st.logicOp, 5u);
  EXPECT_EQ(st.alphaComp0, static_cast<std::uint32_t>(GX_ALWAYS));
  EXPECT_EQ(st.alphaOp, static_cast<std::uint32_t>(GX_AOP_OR));
  EXPECT_EQ(st.alphaComp1, static_cast<std::uint32_t>(GX_ALWAYS));
  EXPECT_EQ(st.tevStageCount, 1);
  EXPECT_EQ(st.texGenCount, 0);
  EXPECT_EQ(st.colorChannelCount, 1);
  EXPECT_EQ(st.channels[0].materialSource, 1u) << "the vertex colour";
  EXPECT_EQ(st.channels[0].lightingEnabled, 0);
  EXPECT_EQ(st.tevStages[0].colorD, 10u) << "the rasterised colour";
  EXPECT_EQ(st.tevStages[0].alphaD, 5u) << "the rasterised alpha";
  EXPECT_EQ(st.vertexDesc[GX_VA_POS], static_cast<std::uint32_t>(GX_DIRECT));
  EXPECT_EQ(st.vertexDesc[GX_VA_CLR0], static_cast<std::uint32_t>(GX_INDEX8));
  EXPECT_EQ(st.vertexDesc[GX_VA_TEX0], 0u) << "nothing else is sent";

  const auto& draws = gxtest::recorder().draws;
  // One batch for all near groups and one for all far ones, near first. With three vertices a
  // blade that is 12 x 3 = 36 and 3 x 3 = 9. The count is asserted because both draws are indexed
  // below.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, static_cast<std::uint32_t>(GX_TRIANGLES));
  EXPECT_EQ(draws[0].vertexCount, 36u);
  EXPECT_EQ(draws[0].vertexSize, 13u) << "three floats and a colour index";
  EXPECT_EQ(draws[1].vertexCount, 9u);
  EXPECT_EQ(draws[1].vertexSize, 7u) << "three 16-bit values and a colour index";

  // The camera's right vector of a turn by 0.5 about y, 12 units long.
  const float ox = 12.0f * std::cos(0.5f), oz = 12.0f * std::sin(0.5f);
  // The offset is about 10.53 in x and 5.75 in z. It is added on one side of the blade and taken
  // off on the other, so the base is 24 units wide and faces the camera.
  EXPECT_NEAR(s.manager->mOffsetXY[0], ox, 1e-4f);
  EXPECT_NEAR(s.manager->mOffsetXY[1], 0.0f, 1e-5f);
  EXPECT_NEAR(s.manager->mOffsetZ, oz, 1e-4f);
  const std::vector<DrawnVertex> nearV = vertices(draws[0]);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE("near blade " + std::to_string(i));
    const Vec& top = nearGroup->mBladeTop[i];
    // Ten sways are shared by all blades of a group in turn, so blade 10 bends as blade 0 does and
    // blade 11 as blade 1.
    const float sway = 50.0f * sinf(6.26f + 0.2f * static_cast<float>(i % 10));
    // A blade is three vertices in a row: left base, tip, right base. The sway moves only the tip,
    // and only along x.
    const DrawnVertex* v = &nearV[3 * i];
    EXPECT_NEAR(v[0].x, top.x - ox, 1e-3f);
    EXPECT_EQ(v[0].y, 20.0f) << "the group's height, no y offset";
    EXPECT_NEAR(v[0].z, top.z - oz, 1e-3f);
    EXPECT_NEAR(v[1].x, top.x + sway, 1e-3f);
    EXPECT_EQ(v[1].y, top.y);
    EXPECT_EQ(v[1].z, top.z);
    EXPECT_NEAR(v[2].x, top.x + ox, 1e-3f);
    EXPECT_NEAR(v[2].z, top.z + oz, 1e-3f);
    EXPECT_EQ(v[0].colour, 1);
    EXPECT_EQ(v[1].colour, 0);
    EXPECT_EQ(v[2].colour, 1);
  }
  const std::vector<DrawnVertex> farV = vertices(draws[1]);
  // Each part is cut to a whole number before the sum, not after. With a tip x of 3010.3 the left
  // base is 3010 - 10 = 3000, while cutting 3010.3 - 10.53 would give 2999.
  const int oxS = static_cast<int>(ox), ozS = static_cast<int>(oz);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("far blade " + std::to_string(i));
    const Vec& top = farGroup->mBladeTop[i];
    const int swayS = static_cast<int>(50.0f * sinf(6.26f + 0.2f * static_cast<float>(i)));
    const DrawnVertex* v = &farV[3 * i];
    EXPECT_EQ(v[0].x, static_cast<float>(static_cast<int>(top.x) - oxS));
    EXPECT_EQ(v[0].y, 1000.0f);
    EXPECT_EQ(v[0].z, static_cast<float>(static_cast<int>(top.z) - ozS));
    EXPECT_EQ(v[1].x, static_cast<float>(static_cast<int>(top.x) + swayS));
    EXPECT_EQ(v[1].y, static_cast<float>(static_cast<int>(top.y))) << "the tip at the near tip's height";
    EXPECT_GT(v[1].y, 1000.0f + 99.0f);
    EXPECT_EQ(v[2].x, static_cast<float>(static_cast<int>(top.x) + oxS));
    EXPECT_EQ(v[2].z, static_cast<float>(static_cast<int>(top.z) + ozS));
  }

  // The log holds the draws and their vertices but not the GX state, which the checks above cover.
  const std::string log = logOf(draws);
  const std::string path = KVR_MAPOBJ_GOLDEN_DIR "/grass_draw.golden";
  if (std::getenv("KVR_UPDATE_GOLDEN") != nullptr) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read back. A run that rewrites the file therefore compares the log with itself; run again
    // without the variable for a real check.
    std::ofstream(path) << log;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path << " (KVR_UPDATE_GOLDEN=1 writes it)";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(log, golden.str()) << "(KVR_UPDATE_GOLDEN=1 rewrites the golden log)";
}

// A group at height 1000 drawn near, then far: the tips stand at the same height both ways.
TEST_F(MapObjGrassDraw, AGroupAt1000KeepsItsTipHeightWhenFar) {
  GrassStage s({managerBlock(), groupBlock({"high", {0.0f, 1000.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 5})});
  ASSERT_GRASS(s);
  std::vector<float> tips[2];
  for (int pass = 0; pass < 2; ++pass) {
    // The first camera is at the group itself and the second 5000 units off, so `pass` is also the
    // expected value of mFar.
    Camera camera({pass == 0 ? 0.0f : 5000.0f, 1000.0f, 0.0f});
    s.calc();
    ASSERT_EQ(s.group("high")->mFar, pass);
    gxtest::recorder().draws.clear();
    TGfxContext context{};
    MTXMakeIdentity(context.view);
    s.manager->perform(kZSGPassDraw, context);
    GXFlushAndWait();
    const auto& draws = gxtest::recorder().draws;
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<DrawnVertex> v = vertices(draws[0]);
    ASSERT_EQ(v.size(), 15u);
    // Index 1 of each three is the tip. Its x is left out because every calculation step moves the
    // sway on, so it differs between the passes.
    for (int i = 0; i < 5; ++i) tips[pass].push_back(v[3 * i + 1].y);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tips[1][i], std::trunc(tips[0][i])) << i;
    EXPECT_GE(tips[1][i], 1100.0f) << i;
  }
}

// The pole manager reads its string, draws nothing and leaves a textured, alpha-tested state.
TEST_F(MapObjGrassDraw, ThePoleManagerSetsItsStateAndDrawsNoPole) {
  SceneBlock pole("MapObjPoleManager", kPoleManagerName);
  pole.str("pole");
  GrassStage s({pole});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* manager = s.stage.find<MapObjPoleManager>(kPoleManagerName);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(MapObjPoleManager::instance(), manager);
  EXPECT_EQ(manager->mPoleCount, 0);
  // This message would appear if the record's string could not be read, so its absence shows that
  // the read succeeded.
  EXPECT_EQ(s.stage.mReport.find("pole manager's scene record"), std::string::npos) << s.stage.mReport;
  gxtest::recorder().draws.clear();
  TGfxContext context{};
  MTXMakeIdentity(context.view);
  manager->perform(kZSGPassDraw, context);
  GXFlushAndWait();
  EXPECT_TRUE(gxtest::recorder().draws.empty());
  const nimbus::gx::DecodedGXState& st = nimbus::gx::decoded_state();
  // With this comparison a pixel whose alpha is not above the reference is dropped, whereas the
  // grass lets every pixel through.
  EXPECT_EQ(st.alphaComp0, static_cast<std::uint32_t>(GX_GREATER));
  EXPECT_EQ(st.alphaComp1, static_cast<std::uint32_t>(GX_GREATER));
  EXPECT_EQ(st.texGenCount, 1);
  EXPECT_EQ(st.colorChannelCount, 0);
  EXPECT_EQ(st.tevStages[0].colorD, 8u) << "the texture's colour";
  EXPECT_EQ(st.vertexDesc[GX_VA_TEX0], static_cast<std::uint32_t>(GX_DIRECT));
}

}  // namespace grass_test
