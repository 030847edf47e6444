// Waving flags through the game's factory over synthetic scenes: the grid a scale gives, the bend
// and the phase of the wind, the texture groups and their limit, the wind of each area, the
// record readers, the draw's strips and the display-frame interpolation of the cloth rows.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFlag.h"
#include "MapObj/MapObjManager.h"
#include "System/RuvDirector.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/scene/scene_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace flag_test {

using kvr::fixtures::SceneBlock;
using mapobj_test::Stage;

// 旗管理
const std::string kManagerName = "\x8A\xF8\x8A\xC7\x97\x9D";
constexpr float kPi = 3.14159265358979f;

SceneBlock flagManagerBlock(const std::string& word = "flag") {
  SceneBlock b("MapObjFlagManager", kManagerName);
  b.str(word);
  return b;
}

struct Placement {
  Vec at = {0.0f, 0.0f, 0.0f};
  Vec rotation = {0.0f, 0.0f, 0.0f};
  Vec scale = {1.0f, 1.0f, 1.0f};
};

SceneBlock flagBlock(const std::string& name, const std::string& texture, const Placement& p = {}) {
  SceneBlock b("MapObjFlag", name);
  kvr::fixtures::scene_position(b, p.at.x, p.at.y, p.at.z);
  b.f32(p.rotation.x).f32(p.rotation.y).f32(p.rotation.z).f32(p.scale.x).f32(p.scale.y).f32(p.scale.z).str("");
  kvr::fixtures::scene_light_map(b, {});
  b.str(texture);
  return b;
}

// A stage with the manager, then the given flags; the director current in `area`.
struct FlagStage {
  explicit FlagStage(const std::vector<SceneBlock>& flags, std::uint8_t area = 1) : stage(false) {
    ::testing::internal::CaptureStdout();
    director = std::make_unique<TRuvDirector>();
    ::testing::internal::GetCapturedStdout();
    director->mArea = area;
    SceneBlock root("GroupObj", "root");
    root.child(flagManagerBlock());
    for (const SceneBlock& f : flags) root.child(f);
    loaded = stage.load(root) != nullptr;
    manager = stage.find<MapObjFlagManager>(kManagerName);
  }
  MapObjFlag* flag(const std::string& name) { return stage.find<MapObjFlag>(name); }
  void calc() {
    TGfxContext context{};
    manager->perform(kZSGPassCalc, context);
  }

  std::unique_ptr<TRuvDirector> director;
  Stage stage;
  bool loaded = false;
  MapObjFlagManager* manager = nullptr;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---- The grid of a scale -------------------------------------------------------------------------

TEST(MapObjFlag, TheScaleGivesTheGrid) {
  struct Case {
    Vec scale;
    std::int32_t rows, columns;
    float height, length, amplitude, columnStep, rowStep;
  };
  const Case cases[] = {
      // Rows: the integer part 1 is raised to 3; columns: 2 x 1 = 2 stays.
      {{1.0f, 1.0f, 1.0f}, 3, 2, 100.0f, 100.0f, 20.0f, 125.0f, 130.0f},
      // The yacht's sail: rows 2, columns the integer part of 7.6.
      {{1.0f, 2.5f, 3.8f}, 2, 7, 250.0f, 380.0f, 76.0f, 125.0f / 3.8f, 52.0f},
      // Below one, the minimum of 3 on both sides.
      {{1.0f, 0.5f, 0.25f}, 3, 3, 50.0f, 25.0f, 5.0f, 500.0f, 260.0f},
  };
  std::vector<SceneBlock> blocks;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    Placement p;
    p.scale = cases[k].scale;
    blocks.push_back(flagBlock("flag" + std::to_string(k), "flagSun", p));
  }
  FlagStage s(blocks);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ASSERT_NE(s.manager, nullptr);
  ASSERT_EQ(s.manager->mGroups[0].mCount, static_cast<std::int32_t>(std::size(cases)));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE("scale y " + std::to_string(c.scale.y) + " z " + std::to_string(c.scale.z));
    MapObjFlag* f = s.flag("flag" + std::to_string(k));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(s.manager->mGroups[0].mFlags[k], f) << "registered in scene order";
    EXPECT_EQ(f->mActorKind, MapObjFlag::kActorKind);
    EXPECT_EQ(f->mRows, c.rows);
    EXPECT_EQ(f->mColumns, c.columns);
    EXPECT_FLOAT_EQ(f->mHeight, c.height);
    EXPECT_FLOAT_EQ(f->mLength, c.length);
    EXPECT_FLOAT_EQ(f->mAmplitude, c.amplitude);
    EXPECT_FLOAT_EQ(f->mColumnPhaseStep, c.columnStep);
    EXPECT_FLOAT_EQ(f->mRowPhaseStep, c.rowStep);
    EXPECT_EQ(f->mGridStep, 1);
    EXPECT_GE(f->mPhase, 0.0f);
    EXPECT_LT(f->mPhase, 360.0f);
    // Rows rise along y, columns run along z away from the pole, the cloth is flat.
    for (std::int32_t i = 0; i < c.rows; ++i) {
      for (std::int32_t j = 0; j < c.columns; ++j) {
        const Vec& pt = f->mPoints[i][j];
        EXPECT_EQ(pt.x, 0.0f);
        EXPECT_FLOAT_EQ(pt.y, static_cast<float>(i) * c.height / static_cast<float>(c.rows)) << i << "," << j;
        EXPECT_FLOAT_EQ(pt.z, static_cast<float>(j) * c.length / static_cast<float>(c.columns)) << i << "," << j;
      }
    }
  }
}

// The placement matrix is the rotation in degrees turned into table angles, then the position.
TEST(MapObjFlag, ThePlacementMatrixFollowsPositionAndRotation) {
  Placement p;
  p.at = {100.0f, 200.0f, -300.0f};
  p.rotation = {0.0f, 90.0f, 0.0f};
  FlagStage s({flagBlock("turned", "flagWhite", p)});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  MapObjFlag* f = s.flag("turned");
  ASSERT_NE(f, nullptr);
  // A quarter turn about y: +z goes to +x.
  EXPECT_NEAR(f->mMatrix[0][2], 1.0f, 1e-3f);
  EXPECT_NEAR(f->mMatrix[2][0], -1.0f, 1e-3f);
  EXPECT_NEAR(f->mMatrix[1][1], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(f->mMatrix[0][3], 100.0f);
  EXPECT_FLOAT_EQ(f->mMatrix[1][3], 200.0f);
  EXPECT_FLOAT_EQ(f->mMatrix[2][3], -300.0f);
  // Moved later, the next calculation pass rebuilds it.
  f->mPosition = {5.0f, 6.0f, 7.0f};
  s.calc();
  EXPECT_FLOAT_EQ(f->mMatrix[0][3], 5.0f);
  EXPECT_FLOAT_EQ(f->mMatrix[2][3], 7.0f);
}

// Scales that give no grid are refused by name; such a flag is neither moved nor drawn.
TEST(MapObjFlag, ScalesWithoutAGridAreRefused) {
  const float kInf = INFINITY;
  const Vec scales[] = {{1.0f, NAN, 1.0f}, {1.0f, 1.0f, kInf}, {1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f},
                        {1.0f, 1.0f, 500.0f}};
  for (const Vec& scale : scales) {
    SCOPED_TRACE(std::to_string(scale.y) + " " + std::to_string(scale.z));
    Placement p;
    p.scale = scale;
    FlagStage s({flagBlock("odd", "flagSun", p)});
    ASSERT_TRUE(s.loaded);
    MapObjFlag* f = s.flag("odd");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mPoints, nullptr);
    EXPECT_EQ(s.manager->mGroups[0].mCount, 0);
    EXPECT_NE(s.stage.mReport.find("odd: a flag of scale"), std::string::npos) << s.stage.mReport;
  }
}

// ---- The wind ------------------------------------------------------------------------------------

// The bend of each point against the sine of the flag's angle, worked out here with std::sin; the
// table's resolution allows a small difference.
TEST(MapObjFlag, TheWaveBendsEachPointByItsAngle) {
  Placement p;
  p.scale = {1.0f, 2.5f, 3.8f};
  FlagStage s({flagBlock("sail", "RozuvYacht00", p)});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  MapObjFlag* f = s.flag("sail");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(s.manager->mGroups[13].mCount, 1);
  for (const float phase : {0.0f, 90.0f, 200.0f, 359.0f}) {
    SCOPED_TRACE(phase);
    f->mPhase = phase;
    s.calc();
    for (std::int32_t i = 0; i < f->mRows; ++i) {
      for (std::int32_t j = 0; j < f->mColumns; ++j) {
        const float angle = -static_cast<float>(j) * (125.0f / 3.8f) + static_cast<float>(i) * 52.0f + phase;
        const float expected = static_cast<float>(j) / 7.0f * 76.0f * std::sin(angle * kPi / 180.0f);
        EXPECT_NEAR(f->mPoints[i][j].x, expected, 0.15f) << "row " << i << " column " << j;
        EXPECT_FLOAT_EQ(f->mPoints[i][j].z, static_cast<float>(j) * 380.0f / 7.0f) << "only x bends";
      }
      EXPECT_EQ(f->mPoints[i][0].x, 0.0f) << "the pole's column never moves";
    }
  }
}

// With wind 8: 355, 363 - 360 = 3, 11; exactly 360 stays until the next frame.
TEST(MapObjFlag, ThePhaseWrapsOnlyAbove360) {
  FlagStage s({flagBlock("f", "flagSun")}, 3);
  ASSERT_TRUE(s.loaded);
  ASSERT_FLOAT_EQ(MapObjFlagManager::sWindSpeed, 8.0f);
  MapObjFlag* f = s.flag("f");
  ASSERT_NE(f, nullptr);
  f->mPhase = 355.0f;
  const float steps[] = {3.0f, 11.0f, 19.0f};
  for (const float want : steps) {
    s.calc();
    EXPECT_FLOAT_EQ(f->mPhase, want);
  }
  f->mPhase = 352.0f;
  s.calc();
  EXPECT_FLOAT_EQ(f->mPhase, 360.0f);
  s.calc();
  EXPECT_FLOAT_EQ(f->mPhase, 8.0f);
}

TEST(MapObjFlagManager, TheAreaSetsTheWind) {
  const struct {
    std::uint8_t area;
    float wind;
  } cases[] = {{0, 16.0f}, {1, 8.0f}, {2, 16.0f}, {3, 8.0f}, {4, 12.0f}, {5, 8.0f}, {13, 8.0f}};
  for (const auto& c : cases) {
    MapObjFlagManager::sWindSpeed = 4.0f;
    FlagStage s({}, c.area);
    ASSERT_TRUE(s.loaded);
    EXPECT_FLOAT_EQ(MapObjFlagManager::sWindSpeed, c.wind) << "area " << int{c.area};
  }
}

// ---- Groups --------------------------------------------------------------------------------------

TEST(MapObjFlagManager, EachTextureNameHasItsGroup) {
  const char* const names[] = {
      "flagSun",    "flagWhite",      "flagRedsun",        "flagMonte",     "flagBird",
      "flagHigekuri", "flagBenvenuto", "flagBrenzoNautilo", "flagBrzSun",    "flagBrzSunWelcome",
      "flagRozere", "flagRedarBuoy",  "flagSailMonte",     "RozuvYacht00",  "flagMare"};
  for (std::int32_t g = 0; g < MapObjFlagManager::kGroupCount; ++g) {
    EXPECT_EQ(MapObjFlagManager::groupOf(names[g]), g) << names[g];
  }
  for (const char* other : {"flagsun", "flagSun ", "", "flagMareX", "flag"}) {
    EXPECT_EQ(MapObjFlagManager::groupOf(other), -1) << '"' << other << '"';
  }
}

// A name outside the table registers nothing: the flag is set up but never moves.
TEST(MapObjFlagManager, AnUnknownTextureLeavesTheFlagStill) {
  FlagStage s({flagBlock("lost", "flagMoon"), flagBlock("known", "flagMare")});
  ASSERT_TRUE(s.loaded);
  MapObjFlag* lost = s.flag("lost");
  MapObjFlag* known = s.flag("known");
  ASSERT_NE(lost, nullptr);
  ASSERT_NE(known, nullptr);
  ASSERT_NE(lost->mPoints, nullptr) << "set up all the same";
  std::int32_t total = 0;
  for (const auto& g : s.manager->mGroups) total += g.mCount;
  EXPECT_EQ(total, 1);
  lost->mPhase = known->mPhase = 90.0f;
  for (int n = 0; n < 3; ++n) s.calc();
  EXPECT_FLOAT_EQ(lost->mPhase, 90.0f);
  EXPECT_EQ(lost->mPoints[0][1].x, 0.0f);
  EXPECT_FLOAT_EQ(known->mPhase, 90.0f + 3 * 8.0f);
  EXPECT_NE(known->mPoints[0][1].x, 0.0f);
}

// Twenty flags fill a group; the 21st and later are refused, said once, and neither move nor draw.
TEST(MapObjFlagManager, TheTwentyFirstFlagOfAGroupIsRefused) {
  std::vector<SceneBlock> blocks;
  for (int k = 0; k < 22; ++k) blocks.push_back(flagBlock("f" + std::to_string(k), "flagBird"));
  blocks.push_back(flagBlock("other", "flagSun"));
  FlagStage s(blocks);
  ASSERT_TRUE(s.loaded);
  const MapObjFlagManager::Group& bird = s.manager->mGroups[4];
  ASSERT_EQ(bird.mCount, 20);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(bird.mFlags[k], s.flag("f" + std::to_string(k)));
  EXPECT_EQ(s.manager->mGroups[0].mCount, 1) << "another group still takes flags";
  EXPECT_EQ(occurrences(s.stage.mReport, "holds its 20 flags already"), 1u) << s.stage.mReport;
  EXPECT_NE(s.stage.mReport.find("f20 and later ones"), std::string::npos) << s.stage.mReport;
  MapObjFlag* late = s.flag("f21");
  ASSERT_NE(late, nullptr);
  late->mPhase = 10.0f;
  s.calc();
  EXPECT_FLOAT_EQ(late->mPhase, 10.0f);
}

// ---- The stage's manager -------------------------------------------------------------------------

// The manager of the last stage went with its heap: a flag of a stage without a manager stays out
// of every group and says why instead of registering with a dangling manager.
TEST(MapObjFlagManager, ThePointerGoesWithItsStage) {
  auto* leftOver = new MapObjFlagManager("old stage");
  ASSERT_EQ(MapObjFlagManager::instance(), leftOver);
  forgetMapObjStage();
  EXPECT_EQ(MapObjFlagManager::instance(), nullptr);
  Stage stage(false);
  SceneBlock root("GroupObj", "root");
  root.child(flagBlock("orphan", "flagSun"));
  ASSERT_NE(stage.load(root), nullptr);
  MapObjFlag* orphan = stage.find<MapObjFlag>("orphan");
  ASSERT_NE(orphan, nullptr);
  EXPECT_NE(stage.mReport.find("orphan: no flag manager"), std::string::npos) << stage.mReport;
  EXPECT_EQ(leftOver->mGroups[0].mCount, 0);
  delete leftOver;  // the heap would have taken it; its destructor leaves the pointer alone
  EXPECT_EQ(MapObjFlagManager::instance(), nullptr);
}

// ---- Records -------------------------------------------------------------------------------------

std::vector<std::uint8_t> bodyOf(const SceneBlock& block) {
  std::vector<std::uint8_t> bytes = block.build();
  // The block header (size, type key and type name) is the loader's; keep what the object reads.
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  ZSPMemoryInputStream body;
  char* type = TNameRef::readBlockHeader(stream, body);
  EXPECT_NE(type, nullptr);
  TNameRef::releaseTypeName(type);
  return std::vector<std::uint8_t>(body.mBuffer + body.mPosition, body.mBuffer + body.mLength);
}

TEST(MapObjFlagRecord, TheReadersRefuseCutRecords) {
  const std::string longName(70, 'n');
  const std::vector<std::uint8_t> whole = bodyOf(flagBlock("f", "flagSun"));
  const std::vector<std::uint8_t> longer = bodyOf(flagBlock("f", longName));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool ok;
    std::string name;
    const char* why;
  };
  // The name's length and bytes close the record; 9 bytes before its end the actor block is whole.
  const Case cases[] = {
      {"whole", whole, true, "flagSun", nullptr},
      {"a name cut short", {whole.begin(), whole.end() - 3}, false, "", "ends before its texture name"},
      {"no name", {whole.begin(), whole.end() - 9}, false, "", "ends before its texture name"},
      {"cut in the placement", {whole.begin(), whole.begin() + 20}, false, "", "ends inside its placement"},
      {"a name of 70 bytes", longer, true, std::string(64, 'n'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSPMemoryInputStream stream(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    MapObjFlag probe("probe");
    probe.TSceneActor::load(stream);
    char name[kFlagTextureBytes + 1] = "junk";
    const char* why = nullptr;
    EXPECT_EQ(readFlagFields(stream, name, &why), c.ok);
    EXPECT_EQ(std::string(name), c.name);
    if (c.why != nullptr) {
      ASSERT_NE(why, nullptr);
      EXPECT_STREQ(why, c.why);
    }
  }
  const struct {
    std::vector<std::uint8_t> bytes;
    bool ok;
  } words[] = {{{0, 4, 'f', 'l', 'a', 'g'}, true}, {{0, 12, 'a', 'b'}, false}, {{0}, false}, {{}, false}};
  for (const auto& w : words) {
    ZSPMemoryInputStream stream(w.bytes.data(), static_cast<std::int32_t>(w.bytes.size()));
    const char* why = nullptr;
    EXPECT_EQ(readFlagManagerFields(stream, &why), w.ok) << w.bytes.size() << " bytes";
    if (!w.ok) {
      EXPECT_STREQ(why, "ends before its word");
    }
  }
}

// A flag record that ends before its texture name is named and left unset; a manager's record
// without its word still sets the area's wind.
TEST(MapObjFlagRecord, CutRecordsAreSaidByName) {
  std::vector<std::uint8_t> cut = bodyOf(flagBlock("cut", "flagSun"));
  cut.resize(cut.size() - 9);
  SceneBlock shortFlag = SceneBlock::raw("MapObjFlag", cut);
  SceneBlock bareManager("MapObjFlagManager", kManagerName);
  SceneBlock root("GroupObj", "root");
  root.child(bareManager).child(shortFlag);
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  director->mArea = 4;
  MapObjFlagManager::sWindSpeed = 4.0f;
  Stage stage(false);
  ASSERT_NE(stage.load(root), nullptr);
  EXPECT_NE(stage.mReport.find("the flag manager's scene record ends before its word"), std::string::npos)
      << stage.mReport;
  EXPECT_FLOAT_EQ(MapObjFlagManager::sWindSpeed, 12.0f);
  EXPECT_NE(stage.mReport.find("cut: the flag's scene record ends before its texture name"), std::string::npos)
      << stage.mReport;
  MapObjFlag* f = stage.find<MapObjFlag>("cut");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->mPoints, nullptr);
}

// ---- Drawing -------------------------------------------------------------------------------------

float beFloat(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  const std::uint32_t word = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                             std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

// A display frame between logic frames moves every point 10 units sideways; the logic frame's
// points come back after the draw.
struct FakeInterpolation {
  static inline bool between = false;
  static inline std::vector<const void*> keys;
  static inline std::vector<const void*> restored;
  static inline std::map<const void*, std::vector<float>> logic;
  static bool capture(const void* key, float* points, std::uint32_t count, std::uint32_t stride, std::uint32_t flags) {
    EXPECT_EQ(stride, 3u);
    EXPECT_EQ(flags, 0x40000000u) << "no velocities, velocity scale 2";
    EXPECT_EQ(static_cast<const void*>(points), key) << "keyed by the row";
    keys.push_back(key);
    logic[key].assign(points, points + count * stride);
    if (!between) return false;
    for (std::uint32_t i = 0; i < count; ++i) points[i * stride] += 10.0f;
    return true;
  }
  static void restore(const void* key, float* points) {
    restored.push_back(key);
    const std::vector<float>& saved = logic[key];
    std::copy(saved.begin(), saved.end(), points);
  }
};

class MapObjFlagDraw : public gxtest::GxFixture {};

// Strips of 2 x columns vertices per pair of rows, each vertex its point and (s, t): s from 0 at
// the pole to 1 at the free edge, t 1 at the bottom row; rows offered to the interpolation.
TEST_F(MapObjFlagDraw, StripsCarryThePointsAndAnUprightTexture) {
  Placement p;
  p.scale = {1.0f, 1.0f, 1.0f};  // 3 rows, 2 columns: two strips of 4
  FlagStage s({flagBlock("a", "flagSun", p), flagBlock("b", "flagMare", p)});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  MapObjFlag* a = s.flag("a");
  ASSERT_NE(a, nullptr);
  a->mPhase = 90.0f;
  s.calc();
  const auto savedCapture = MapObjFlagManager::sCapturePoints;
  const auto savedRestore = MapObjFlagManager::sRestorePoints;
  MapObjFlagManager::sCapturePoints = &FakeInterpolation::capture;
  MapObjFlagManager::sRestorePoints = &FakeInterpolation::restore;
  for (const bool between : {false, true}) {
    SCOPED_TRACE(between ? "between logic frames" : "a logic frame");
    FakeInterpolation::between = between;
    FakeInterpolation::keys.clear();
    FakeInterpolation::restored.clear();
    gxtest::recorder().draws.clear();
    TGfxContext context{};
    MTXMakeIdentity(context.view);
    s.manager->perform(kZSGPassDraw, context);
    GXFlushAndWait();
    const auto& draws = gxtest::recorder().draws;
    ASSERT_EQ(draws.size(), 4u) << "two flags of two strips";
    const std::vector<const void*> rows = {a->mPoints[0], a->mPoints[1], a->mPoints[2]};
    ASSERT_GE(FakeInterpolation::keys.size(), 3u);
    EXPECT_EQ(std::vector<const void*>(FakeInterpolation::keys.begin(), FakeInterpolation::keys.begin() + 3), rows)
        << "group 0 first, every row of the flag";
    if (between) {
      EXPECT_EQ(FakeInterpolation::restored.size(), 6u) << "every row of both flags after its draw";
    } else {
      EXPECT_TRUE(FakeInterpolation::restored.empty());
    }
    const float shift = between ? 10.0f : 0.0f;
    for (int strip = 0; strip < 2; ++strip) {
      const auto& d = draws[strip];
      EXPECT_EQ(d.primitive, static_cast<std::uint32_t>(GX_TRIANGLESTRIP));
      ASSERT_EQ(d.vertexCount, 4u);
      ASSERT_EQ(d.vertexSize, 20u);
      const float tTop = strip == 0 ? 1.0f : 0.5f, tBottom = strip == 0 ? 0.5f : 0.0f;
      const struct {
        int row, column;
        float s, t;
      } want[4] = {{strip, 0, 0.0f, tTop}, {strip + 1, 0, 0.0f, tBottom}, {strip, 1, 1.0f, tTop},
                   {strip + 1, 1, 1.0f, tBottom}};
      for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE("strip " + std::to_string(strip) + " vertex " + std::to_string(v));
        const Vec& pt = a->mPoints[want[v].row][want[v].column];
        EXPECT_FLOAT_EQ(beFloat(d.vertices, v * 20 + 0), pt.x + shift) << "the logic frame's point is back";
        EXPECT_FLOAT_EQ(beFloat(d.vertices, v * 20 + 4), pt.y);
        EXPECT_FLOAT_EQ(beFloat(d.vertices, v * 20 + 8), pt.z);
        EXPECT_FLOAT_EQ(beFloat(d.vertices, v * 20 + 12), want[v].s);
        EXPECT_FLOAT_EQ(beFloat(d.vertices, v * 20 + 16), want[v].t);
      }
    }
    EXPECT_EQ(draws[0].state.colorChannelCount, 0u);
    EXPECT_EQ(draws[0].state.depthFunc, 3u) << "less or equal";
  }
  MapObjFlagManager::sCapturePoints = savedCapture;
  MapObjFlagManager::sRestorePoints = savedRestore;
}

}  // namespace flag_test
