// Goop grids: texel addressing, height maps and the corner rule, initial goop, the goop table. No
// engine heap, so the sanitizer trees run them too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Map/PollutionMask.h"
#include "tools/fixtures/map/goop_writer.h"

namespace {

using kvr::fixtures::goop_image;
using kvr::fixtures::goop_table;
using kvr::fixtures::goop_tiled;
using kvr::fixtures::goop_untiled;
using kvr::fixtures::GoopLayer;
using Bytes = std::vector<uint8_t>;

// A mask over a row-major grid of levels (kept tiled in `tiled`).
struct Mask {
  Mask(const Bytes& rowMajor, int log2W, int log2H, int tolerance = 2, float base = 0.0f, float cell = 32.0f)
      : tiled(goop_tiled(rowMajor, 1u << log2W, 1u << log2H)), tol(tolerance) {
    mask.setup(&tol, base, cell, tiled.data(), log2W, log2H);
  }
  Bytes tiled;
  std::int32_t tol;
  TPollutionMask mask;
};

// ---- Addressing and height maps --------------------------------------------------------------

TEST(GoopGrid, TexelsLieInTilesOfEightByFour) {
  struct Case {
    uint32_t column, row, log2Width, index;
  } cases[] = {
      {9, 5, 6, 297},  // ((1 << 3) + 1) * 32 + 8 + 1
      {0, 0, 3, 0},   {7, 0, 3, 7},    {0, 1, 3, 8},    {7, 3, 3, 31},
      {8, 0, 4, 32},  {0, 4, 4, 64},   {15, 7, 4, 127}, {0, 4, 3, 32},
  };
  for (const Case& c : cases) EXPECT_EQ(goopTexelIndex(c.column, c.row, c.log2Width), c.index) << c.column << "," << c.row;
  // Every cell of a 32 x 8 grid lands where the tile writer puts it.
  Bytes grid(32 * 8);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<uint8_t>(i * 7 + 3);
  const Bytes tiled = goop_tiled(grid, 32, 8);
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 32; ++c) ASSERT_EQ(tiled[goopTexelIndex(c, r, 5)], grid[r * 32 + c]);
}

TEST(GoopGrid, HeightQueries) {
  Bytes levels(8 * 4, 0);
  levels[1 * 8 + 2] = 255;
  levels[2 * 8 + 5] = 3;
  Mask m(levels, 3, 2, 2, 100.0f, 32.0f);
  EXPECT_EQ(m.mask.sampleHeight(2, 1), -9999.0f);
  EXPECT_EQ(m.mask.sampleHeight(5, 2), 3 * 32.0f + 100.0f);  // the cell size, not 40 per level
  EXPECT_EQ(m.mask.worldToCell(-31.0f), 0);
  EXPECT_EQ(m.mask.worldToCell(-33.0f), -1);
  // Far points saturate instead of wrapping into the grid.
  EXPECT_EQ(m.mask.worldToCell(1e12f), INT32_MAX);
  EXPECT_EQ(m.mask.worldToCell(-1e12f), INT32_MIN);
  EXPECT_FALSE(m.mask.isLevelNear(0, 0, 1e12f));

  struct Case {
    int column, row;
    float depth;
    bool near;
  } cases[] = {
      {0, 0, 100.0f - 119.9f, true}, {0, 0, 100.0f + 119.9f, true}, {0, 0, 100.0f + 120.0f, false},
      {0, 0, 100.0f - 120.0f, false}, {2, 1, 100.0f, false},          {-1, 0, 100.0f, false},
      {8, 0, 100.0f, false},          {0, 4, 100.0f, false},          {5, 2, 100.0f + 5 * 40.0f, true},
      {5, 2, 100.0f + 6 * 40.0f, false}, {5, 2, 100.0f + 40.0f, true}, {5, 2, 100.0f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m.mask.isLevelNear(c.column, c.row, c.depth), c.near) << c.column << "," << c.row << " at " << c.depth;
  m.tol = 20;  // walls
  EXPECT_TRUE(m.mask.isLevelNear(5, 2, 100.0f + 23 * 40.0f));
  EXPECT_FALSE(m.mask.isLevelNear(5, 2, 100.0f + 24 * 40.0f));

  EXPECT_TRUE(m.mask.isNoSurface(2, 1));
  EXPECT_TRUE(m.mask.isNoSurface(-1, 0));
  EXPECT_FALSE(m.mask.isNoSurface(0, 0));
  EXPECT_EQ(m.mask.countNoSurfaceNeighbours(1, 0), 1);
  EXPECT_EQ(m.mask.countNoSurfaceNeighbours(2, 1), 0);
  EXPECT_EQ(m.mask.countNoSurfaceNeighbours(9, 9), 0);
}

// The corner rule: the four corner probes form a chain g1 -> g3 -> g2 -> g4; a step above 30
// anywhere in it leaves the cell without a surface.
TEST(GoopGrid, CellLevelFollowsTheGroundUnderItsCorners) {
  struct Ground {
    float g1, g2, g3, g4, centre;
  };
  auto probe = [](void* context, float x, float z) {
    const auto* g = static_cast<const Ground*>(context);
    // Cell (1, 2) of 32 units from (0, 0): corners at x 27 / 69, z 59 / 101; centre (48, 80).
    if (x == 48.0f && z == 80.0f) return g->centre;
    if (z < 60.0f) return x < 30.0f ? g->g1 : g->g2;
    return x < 30.0f ? g->g3 : g->g4;
  };
  Mask m(Bytes(8 * 4, 0), 3, 2, 2, 0.0f, 32.0f);
  struct Case {
    Ground ground;
    uint8_t level;
  } cases[] = {
      {{100, 100, 100, 100, 100}, 2},    // 100 * 0.025
      {{0, 60, 30, 90, 150}, 3},         // every step exactly 30
      {{0, 30, 30.5f, 30, 100}, 255},    // g3 off g1
      {{0, 60.5f, 30, 60, 100}, 255},    // g2 off g3
      {{0, 30, 30, 60.5f, 100}, 255},    // g4 off g2
      {{0, 30, 30, 0, 40 * 254 + 20}, 254},  // the highest level a cell holds
      // Levels a byte cannot hold are no surface rather than a level wrapped onto another height.
      {{0, 30, 30, 0, -90}, 255},            // level -2, below the base
      {{0, 30, 30, 0, 40 * 300 + 20}, 255},  // level 300
      {{-32767, -32767, -32767, -32767, -32767}, 255},  // no ground under the cell at all
      {{-INFINITY, -INFINITY, -INFINITY, -INFINITY, -INFINITY}, 255},
      {{NAN, NAN, NAN, NAN, NAN}, 255},
  };
  for (const Case& c : cases) {
    Ground g = c.ground;
    EXPECT_EQ(m.mask.computeCellLevel(1, 2, 0.0f, 0.0f, probe, &g), c.level) << g.g1 << " " << g.g2 << " " << g.g3;
  }
}

// ---- Initial goop ---------------------------------------------------------------------------

TEST(GoopInitial, ImageBytesLessFiftyPerEdgeNeighbourOnEightBits) {
  Bytes levels(8 * 4, 0);
  levels[0 * 8 + 3] = 255;                 // no surface at (3, 0)
  levels[2 * 8 + 6] = levels[3 * 8 + 6] = 255;
  Mask m(levels, 3, 2);
  Bytes image(8 * 4, 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) image[r * 8 + c] = static_cast<uint8_t>(100 + 10 * r);  // rows tell apart
  image[0 * 8 + 4] = 30;   // next to (3, 0): 30 - 50 wraps to 236
  image[0 * 8 + 3] = 200;  // no surface: 0
  image[1 * 8 + 1] = 0;    // 0 stays 0
  image[2 * 8 + 5] = 120;  // next to both cells of column 6: 120 - 100
  image[1 * 8 + 5] = 10;   // next to (6, 2): 10 - 50 = 216
  const Bytes file = goop_image(image, 8, 4);
  Bytes texels(32, 0xEE);
  ASSERT_TRUE(readInitialGoop(m.mask, texels.data(), file.data(), static_cast<uint32_t>(file.size()), false));
  const Bytes got = goop_untiled(texels, 8, 4);
  const Bytes want = {
      100, 100, 50,  0,   236, 100, 100, 100,  //
      110, 0,   60,  60,  60,  216, 60,  60,   // (1, 1) is 0 in the image
      120, 120, 120, 120, 120, 20,  0,   20,   //
      130, 130, 130, 130, 130, 30,  0,   30,
  };
  EXPECT_EQ(got, want);

  // Too short for the grid: refused, texels untouched.
  Bytes untouched(32, 0xEE);
  EXPECT_FALSE(readInitialGoop(m.mask, untouched.data(), file.data(), static_cast<uint32_t>(file.size() - 1), false));
  EXPECT_EQ(untouched, Bytes(32, 0xEE));
}

TEST(GoopInitial, AreaNineLeavesACleanFrame) {
  Mask m(Bytes(8 * 4, 0), 3, 2);
  const Bytes file = goop_image(Bytes(8 * 4, 255), 8, 4);
  Bytes texels(32, 0);
  ASSERT_TRUE(readInitialGoop(m.mask, texels.data(), file.data(), static_cast<uint32_t>(file.size()), true));
  const Bytes got = goop_untiled(texels, 8, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) {
      const bool border = r == 0 || r == 3 || c == 0 || c == 7;
      EXPECT_EQ(got[r * 8 + c], border ? 0 : 255) << c << "," << r;
    }
}

// ---- The goop table -------------------------------------------------------------------------

GoopLayer floorLayer(uint16_t kind = 0) {
  GoopLayer l;
  l.kind = kind;
  l.cellSize = 32.0f;
  l.minU = 0.0f, l.minV = 0.0f, l.maxU = 256.0f, l.maxV = 256.0f;
  l.log2Width = 3, l.log2Height = 3;
  return l;
}

TEST(GoopTable, ConvertedOnceWhicheverOrderItCameIn) {
  GoopLayer a = floorLayer(7);
  a.flags = 3, a.type = 4, a.depthBase = -12.5f, a.cellSize = 16.0f, a.minU = -100.0f, a.minV = 5.0f;
  a.maxU = 412.0f, a.maxV = 133.0f, a.log2Width = 5, a.log2Height = 3, a.extra = 0xA1B2C3D4;
  a.levels.assign(32 * 8, 9);
  a.levels[3] = 255;
  GoopLayer b = floorLayer(1);
  for (bool hostOrder : {false, true}) {
    Bytes file = goop_table({a, b}, hostOrder);
    for (int pass = 0; pass < 2; ++pass) {  // the second reads the file as already converted
      TPollutionLayerInfo info[3];
      ASSERT_EQ(convertPollutionTable(file.data(), static_cast<uint32_t>(file.size()), info, 20, nullptr), 2);
      EXPECT_EQ(info[0].mKind, 7);
      EXPECT_EQ(info[0].mFlags, 3);
      EXPECT_EQ(info[0].mType, 4);
      EXPECT_EQ(info[0].mDepthBase, -12.5f);
      EXPECT_EQ(info[0].mCellSize, 16.0f);
      EXPECT_EQ(info[0].mMinU, -100.0f);
      EXPECT_EQ(info[0].mMaxV, 133.0f);
      EXPECT_EQ(info[0].mLog2Width, 5);
      EXPECT_EQ(info[0].mLog2Height, 3);
      EXPECT_EQ(info[0].mExtra, 0xA1B2C3D4u);
      EXPECT_EQ(info[0].mHeightMap, file.data() + 8 + 2 * 44);
      EXPECT_EQ(info[0].mHeightMap[3], 255);
      EXPECT_EQ(info[0].mHeightMap[goopTexelIndex(4, 0, 5)], 9);
      EXPECT_EQ(info[1].mKind, 1);
      EXPECT_EQ(info[1].mHeightMap, file.data() + 8 + 2 * 44 + 32 * 8);
    }
  }
}

TEST(GoopTable, DamagedTablesAreRefusedAndLeftAsTheyWere) {
  auto patch32 = [](Bytes& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  auto patch16 = [](Bytes& f, size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v >> 8);
    f[at + 1] = static_cast<uint8_t>(v);
  };
  const Bytes good = goop_table({floorLayer(), floorLayer()});
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  };
  static decltype(patch32)* p32;
  static decltype(patch16)* p16;
  p32 = &patch32;
  p16 = &patch16;
  const Case cases[] = {
      {"short header", [](Bytes& f) { f.resize(7); }},
      {"records past the end", [](Bytes& f) { f.resize(8 + 44 + 20); }},
      {"records over the header", [](Bytes& f) { (*p32)(f, 4, 4); }},
      {"height map past the end", [](Bytes& f) { f.pop_back(); }},
      {"height map over the records", [](Bytes& f) { (*p32)(f, 8 + 40, 8 + 44); }},
      {"height map offset wraps", [](Bytes& f) { (*p32)(f, 8 + 40, 0xFFFFFFF0u); }},
      {"grid too narrow", [](Bytes& f) { (*p16)(f, 8 + 32, 2); }},
      {"grid too low", [](Bytes& f) { (*p16)(f, 8 + 34, 1); }},
      {"grid too wide", [](Bytes& f) { (*p16)(f, 8 + 32, 11); }},
      {"unknown type", [](Bytes& f) { (*p16)(f, 8 + 4, 7); }},
      {"zero cell size", [](Bytes& f) { (*p32)(f, 8 + 12, 0); }},
      {"negative cell size", [](Bytes& f) { (*p32)(f, 8 + 12, 0xC2000000u); }},
      {"not a number", [](Bytes& f) { (*p32)(f, 8 + 44 + 16, 0x7FC00000u); }},
      {"more layers than names", [](Bytes& f) { (*p16)(f, 0, 21); }},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    c.damage(file);
    const Bytes before = file;
    TPollutionLayerInfo info[22];
    const char* reason = nullptr;
    EXPECT_EQ(convertPollutionTable(file.data(), static_cast<uint32_t>(file.size()), info, 20, &reason), -1) << c.what;
    EXPECT_NE(reason, nullptr) << c.what;
    EXPECT_EQ(file, before) << c.what;
  }
  // Cut at every length short of the whole: refused, whichever byte order.
  for (bool hostOrder : {false, true}) {
    const Bytes whole = goop_table({floorLayer(), floorLayer()}, hostOrder);
    for (size_t length = 0; length < whole.size(); ++length) {
      Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      const Bytes before = cut;
      TPollutionLayerInfo info[22];
      EXPECT_EQ(convertPollutionTable(cut.data(), static_cast<uint32_t>(length), info, 20, nullptr), -1) << length;
      EXPECT_EQ(cut, before) << length;
    }
  }
  // Layer counts: none, as many as the names, one more, the most a count below 256 can say.
  struct Count {
    size_t layers;
    int32_t answer;
  } counts[] = {{0, 0}, {20, 20}, {21, -1}, {255, -1}};
  for (const Count& c : counts) {
    Bytes file = goop_table(std::vector<GoopLayer>(c.layers, floorLayer()));
    TPollutionLayerInfo info[22];
    EXPECT_EQ(convertPollutionTable(file.data(), static_cast<uint32_t>(file.size()), info, 20, nullptr), c.answer)
        << c.layers;
  }
  // A layer is redrawn in a frame-buffer area of its size: 512 a side at most (the frame buffer is
  // 640 x 528), whatever the file holds.
  struct Side {
    uint16_t log2Width, log2Height;
    int32_t answer;
  } sides[] = {{9, 9, 1}, {10, 2, -1}, {3, 10, -1}};
  for (const Side& s : sides) {
    GoopLayer l = floorLayer();
    l.log2Width = s.log2Width, l.log2Height = s.log2Height;
    Bytes file = goop_table({l});
    const Bytes before = file;
    TPollutionLayerInfo one[22];
    EXPECT_EQ(convertPollutionTable(file.data(), static_cast<uint32_t>(file.size()), one, 20, nullptr), s.answer)
        << s.log2Width << "x" << s.log2Height;
    if (s.answer < 0) {
      EXPECT_EQ(file, before);
    }
  }
  // The area-9 name table holds 9 names.
  Bytes ten = goop_table(std::vector<GoopLayer>(10, floorLayer()));
  TPollutionLayerInfo info[22];
  EXPECT_EQ(convertPollutionTable(ten.data(), static_cast<uint32_t>(ten.size()), info, 9, nullptr), -1);
  EXPECT_EQ(convertPollutionTable(ten.data(), static_cast<uint32_t>(ten.size()), info, 20, nullptr), 10);
}

}  // namespace
