// Text forms of the GX enumerations: names, fallbacks and {fmt}'s string options.
#include "nimbus/gx/gx_enums.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using nimbus::gx::enum_name;

// Checks that enumerators print as their own names, that values without one print as the type and
// number, and that {fmt} applies its string options to the result.
TEST(EnumNamesTest, NamesAndFallbacks) {
  struct Case {
    std::string actual;
    const char* expected;
  };
  // Names belong to each enumeration separately: 256 is named in GXTexMapID but falls back in
  // GXTexCoordID. Fallbacks also cover gaps between named values and negative numbers.
  const Case cases[] = {
      {enum_name(GXTevOp(2)), "GXTevOp(2)"},
      {enum_name(GX_TEV_COMP_RGB8_EQ), "GX_TEV_COMP_RGB8_EQ"},
      {enum_name(GXTevKColorSel(9)), "GXTevKColorSel(9)"},
      {enum_name(GXTevKColorSel(31)), "GX_TEV_KCSEL_K3_A"},
      {enum_name(GXTevKAlphaSel(12)), "GXTevKAlphaSel(12)"},
      {enum_name(GXTevKAlphaSel(1)), "GX_TEV_KASEL_7_8"},
      {enum_name(GXTexMtx(31)), "GXTexMtx(31)"},
      {enum_name(GXTexMtx(60)), "GX_IDENTITY"},
      {enum_name(GXPTTexMtx(124)), "GXPTTexMtx(124)"},
      {enum_name(GXPTTexMtx(125)), "GX_PTIDENTITY"},
      {enum_name(GXPTTexMtx(121)), "GX_PTTEXMTX19"},
      {enum_name(GXTexMapID(256)), "GX_TEX_DISABLE"},
      {enum_name(GXTexCoordID(256)), "GXTexCoordID(256)"},
      {enum_name(GXIndTexMtxID(4)), "GXIndTexMtxID(4)"},
      {enum_name(GXIndTexMtxID(8)), "GXIndTexMtxID(8)"},
      {enum_name(GXCompare(-1)), "GXCompare(-1)"},
      {enum_name(GX_ITS_256), "GX_ITS_256"},
      {enum_name(GX_TG_TEXCOORD6), "GX_TG_TEXCOORD6"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Width and precision act on the finished text: ten characters padded to 12 gain two leading
// spaces, and .6 keeps the first six. The nested braces take the width 11 from the next argument.
TEST(EnumNamesTest, FormattingTakesStringOptions) {
  EXPECT_EQ(fmt::format("{:>12}", GX_TEVREG1), "  GX_TEVREG1");
  EXPECT_EQ(fmt::format("{:.6}", GX_TEVREG1), "GX_TEV");
  EXPECT_EQ(fmt::format("{:<{}}|", GX_AOP_OR, 11), "GX_AOP_OR  |");
  EXPECT_EQ(fmt::format("{}", GXTevBias(7)), "GXTevBias(7)");
}

}  // namespace
