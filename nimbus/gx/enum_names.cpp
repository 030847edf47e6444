// Text forms of the GX enumerations.
#include <initializer_list>
#include <utility>

#include "nimbus/gx/gx_enums.h"

namespace nimbus::gx {
namespace {

using Names = std::initializer_list<std::pair<int32_t, const char*>>;

// Matches exact values in a linear scan, so with a duplicated value the first entry would win. The
// list is a view of a temporary array that lives only for the call, which is why the result is an
// owned string. Callers pass their enum directly, relying on its implicit conversion to int32_t; a
// scoped enum would need a cast.
std::string lookup(int32_t value, Names names, const char* type) {
  for (const auto& [v, name] : names) {
    if (v == value) return name;
  }
  // Unnamed values still print usefully, for example GXTevOp(5), so a bad register field shows up
  // in the text instead of failing.
  return fmt::format("{}({})", type, value);
}

}  // namespace

// Values 2-7 have no name, although tev_combine_bits encodes every operation above 1 as a
// comparison. In the comparisons the low bit tells greater-than (even) from equal (odd).
std::string enum_name(GXTevOp value) {
  return lookup(value,
                {{0, "GX_TEV_ADD"},
                 {1, "GX_TEV_SUB"},
                 {8, "GX_TEV_COMP_R8_GT"},
                 {9, "GX_TEV_COMP_R8_EQ"},
                 {10, "GX_TEV_COMP_GR16_GT"},
                 {11, "GX_TEV_COMP_GR16_EQ"},
                 {12, "GX_TEV_COMP_BGR24_GT"},
                 {13, "GX_TEV_COMP_BGR24_EQ"},
                 {14, "GX_TEV_COMP_RGB8_GT"},
                 {15, "GX_TEV_COMP_RGB8_EQ"}},
                "GXTevOp");
}

// The groups match the branches of texgen_word: 0-3 geometry, 4-11 input coordinates, 12-18
// generated coordinates, 19-20 colours. The generated ones stop at 6, since 19 is already colour
// 0.
std::string enum_name(GXTexGenSrc value) {
  return lookup(value,
                {{0, "GX_TG_POS"},        {1, "GX_TG_NRM"},        {2, "GX_TG_BINRM"},      {3, "GX_TG_TANGENT"},
                 {4, "GX_TG_TEX0"},       {5, "GX_TG_TEX1"},       {6, "GX_TG_TEX2"},       {7, "GX_TG_TEX3"},
                 {8, "GX_TG_TEX4"},       {9, "GX_TG_TEX5"},       {10, "GX_TG_TEX6"},      {11, "GX_TG_TEX7"},
                 {12, "GX_TG_TEXCOORD0"}, {13, "GX_TG_TEXCOORD1"}, {14, "GX_TG_TEXCOORD2"}, {15, "GX_TG_TEXCOORD3"},
                 {16, "GX_TG_TEXCOORD4"}, {17, "GX_TG_TEXCOORD5"}, {18, "GX_TG_TEXCOORD6"}, {19, "GX_TG_COLOR0"},
                 {20, "GX_TG_COLOR1"}},
                "GXTexGenSrc");
}

// For the bump kinds the suffix is the value minus 2, the same number texgen_word stores as the
// emboss light.
std::string enum_name(GXTexGenType value) {
  return lookup(value,
                {{0, "GX_TG_MTX3x4"},
                 {1, "GX_TG_MTX2x4"},
                 {2, "GX_TG_BUMP0"},
                 {3, "GX_TG_BUMP1"},
                 {4, "GX_TG_BUMP2"},
                 {5, "GX_TG_BUMP3"},
                 {6, "GX_TG_BUMP4"},
                 {7, "GX_TG_BUMP5"},
                 {8, "GX_TG_BUMP6"},
                 {9, "GX_TG_BUMP7"},
                 {10, "GX_TG_SRTG"}},
                "GXTexGenType");
}

// A bias of 3 is what tev_combine_bits writes for comparisons, so that field read back from such a
// word prints GXTevBias(3).
std::string enum_name(GXTevBias value) {
  return lookup(value, {{0, "GX_TB_ZERO"}, {1, "GX_TB_ADDHALF"}, {2, "GX_TB_SUBHALF"}}, "GXTevBias");
}

// All four values of the two-bit field are named, but the name is meaningful only for add and
// subtract. Operation 10 stores (10 >> 1) & 3 = 1 there, which would print as GX_CS_SCALE_2.
std::string enum_name(GXTevScale value) {
  return lookup(value, {{0, "GX_CS_SCALE_1"}, {1, "GX_CS_SCALE_2"}, {2, "GX_CS_SCALE_4"}, {3, "GX_CS_DIVIDE_2"}},
                "GXTevScale");
}

// The suffix lags the value by one, because 0 is the previous-result register: value 1 prints
// GX_TEVREG0.
std::string enum_name(GXTevRegID value) {
  return lookup(value, {{0, "GX_TEVPREV"}, {1, "GX_TEVREG0"}, {2, "GX_TEVREG1"}, {3, "GX_TEVREG2"}}, "GXTevRegID");
}

// Values 0-7 are the fractions (8 - n)/8, so 3 is 5/8, and 12-15 select whole konstant colours.
// From 16 up, each step of four moves to the next component and the low two bits pick the
// register: 22 = 16 + 4 + 2 is K2_G. Values 8-11 are unnamed.
std::string enum_name(GXTevKColorSel value) {
  return lookup(
      value,
      {{0, "GX_TEV_KCSEL_8_8"},   {1, "GX_TEV_KCSEL_7_8"},   {2, "GX_TEV_KCSEL_6_8"},   {3, "GX_TEV_KCSEL_5_8"},
       {4, "GX_TEV_KCSEL_4_8"},   {5, "GX_TEV_KCSEL_3_8"},   {6, "GX_TEV_KCSEL_2_8"},   {7, "GX_TEV_KCSEL_1_8"},
       {12, "GX_TEV_KCSEL_K0"},   {13, "GX_TEV_KCSEL_K1"},   {14, "GX_TEV_KCSEL_K2"},   {15, "GX_TEV_KCSEL_K3"},
       {16, "GX_TEV_KCSEL_K0_R"}, {17, "GX_TEV_KCSEL_K1_R"}, {18, "GX_TEV_KCSEL_K2_R"}, {19, "GX_TEV_KCSEL_K3_R"},
       {20, "GX_TEV_KCSEL_K0_G"}, {21, "GX_TEV_KCSEL_K1_G"}, {22, "GX_TEV_KCSEL_K2_G"}, {23, "GX_TEV_KCSEL_K3_G"},
       {24, "GX_TEV_KCSEL_K0_B"}, {25, "GX_TEV_KCSEL_K1_B"}, {26, "GX_TEV_KCSEL_K2_B"}, {27, "GX_TEV_KCSEL_K3_B"},
       {28, "GX_TEV_KCSEL_K0_A"}, {29, "GX_TEV_KCSEL_K1_A"}, {30, "GX_TEV_KCSEL_K2_A"}, {31, "GX_TEV_KCSEL_K3_A"}},
      "GXTevKColorSel");
}

// Numbered like the colour selector except that 12-15 have no name here, so the tables cannot be
// merged: 12 prints GXTevKAlphaSel(12).
std::string enum_name(GXTevKAlphaSel value) {
  return lookup(
      value,
      {{0, "GX_TEV_KASEL_8_8"},   {1, "GX_TEV_KASEL_7_8"},   {2, "GX_TEV_KASEL_6_8"},   {3, "GX_TEV_KASEL_5_8"},
       {4, "GX_TEV_KASEL_4_8"},   {5, "GX_TEV_KASEL_3_8"},   {6, "GX_TEV_KASEL_2_8"},   {7, "GX_TEV_KASEL_1_8"},
       {16, "GX_TEV_KASEL_K0_R"}, {17, "GX_TEV_KASEL_K1_R"}, {18, "GX_TEV_KASEL_K2_R"}, {19, "GX_TEV_KASEL_K3_R"},
       {20, "GX_TEV_KASEL_K0_G"}, {21, "GX_TEV_KASEL_K1_G"}, {22, "GX_TEV_KASEL_K2_G"}, {23, "GX_TEV_KASEL_K3_G"},
       {24, "GX_TEV_KASEL_K0_B"}, {25, "GX_TEV_KASEL_K1_B"}, {26, "GX_TEV_KASEL_K2_B"}, {27, "GX_TEV_KASEL_K3_B"},
       {28, "GX_TEV_KASEL_K0_A"}, {29, "GX_TEV_KASEL_K1_A"}, {30, "GX_TEV_KASEL_K2_A"}, {31, "GX_TEV_KASEL_K3_A"}},
      "GXTevKAlphaSel");
}

// Covers every value of a two-bit selector, so the numeric fallback appears only for a value that
// was not masked.
std::string enum_name(GXTevSwapSel value) {
  return lookup(value, {{0, "GX_TEV_SWAP0"}, {1, "GX_TEV_SWAP1"}, {2, "GX_TEV_SWAP2"}, {3, "GX_TEV_SWAP3"}},
                "GXTevSwapSel");
}

// 256 does not fit in a byte: cut down to eight bits it would print as GX_TEXMAP0. Nor is it split
// off as a flag, so 256 | 3 prints GXTexMapID(259).
std::string enum_name(GXTexMapID value) {
  return lookup(value,
                {{0, "GX_TEXMAP0"},
                 {1, "GX_TEXMAP1"},
                 {2, "GX_TEXMAP2"},
                 {3, "GX_TEXMAP3"},
                 {4, "GX_TEXMAP4"},
                 {5, "GX_TEXMAP5"},
                 {6, "GX_TEXMAP6"},
                 {7, "GX_TEXMAP7"},
                 {255, "GX_TEXMAP_NULL"},
                 {256, "GX_TEX_DISABLE"}},
                "GXTexMapID");
}

// These are the one-bit ambient and material source values that channel_control_word packs.
std::string enum_name(GXColorSrc value) { return lookup(value, {{0, "GX_SRC_REG"}, {1, "GX_SRC_VTX"}}, "GXColorSrc"); }

// Ids count matrix rows, so matrix n is 30 + 3n and an id between two matrices, such as 31, falls
// back to the number. All of them lie below 64, where tex_matrix_address multiplies the id by 4.
std::string enum_name(GXTexMtx value) {
  return lookup(value,
                {{30, "GX_TEXMTX0"},
                 {33, "GX_TEXMTX1"},
                 {36, "GX_TEXMTX2"},
                 {39, "GX_TEXMTX3"},
                 {42, "GX_TEXMTX4"},
                 {45, "GX_TEXMTX5"},
                 {48, "GX_TEXMTX6"},
                 {51, "GX_TEXMTX7"},
                 {54, "GX_TEXMTX8"},
                 {57, "GX_TEXMTX9"},
                 {60, "GX_IDENTITY"}},
                "GXTexMtx");
}

// Matrix n is 64 + 3n, up to 121 for n = 19. The identity is 125, one past the regular step, so
// 124 prints as a number.
std::string enum_name(GXPTTexMtx value) {
  return lookup(value, {{64, "GX_PTTEXMTX0"},   {67, "GX_PTTEXMTX1"},   {70, "GX_PTTEXMTX2"},   {73, "GX_PTTEXMTX3"},
                        {76, "GX_PTTEXMTX4"},   {79, "GX_PTTEXMTX5"},   {82, "GX_PTTEXMTX6"},   {85, "GX_PTTEXMTX7"},
                        {88, "GX_PTTEXMTX8"},   {91, "GX_PTTEXMTX9"},   {94, "GX_PTTEXMTX10"},  {97, "GX_PTTEXMTX11"},
                        {100, "GX_PTTEXMTX12"}, {103, "GX_PTTEXMTX13"}, {106, "GX_PTTEXMTX14"}, {109, "GX_PTTEXMTX15"},
                        {112, "GX_PTTEXMTX16"}, {115, "GX_PTTEXMTX17"}, {118, "GX_PTTEXMTX18"}, {121, "GX_PTTEXMTX19"},
                        {125, "GX_PTIDENTITY"}},
                "GXPTTexMtx");
}

// The value is a mask of the outcomes that pass: 1 less, 2 equal, 4 greater. Hence 3 is
// less-or-equal, 5 is not-equal and 7 always passes.
std::string enum_name(GXCompare value) {
  return lookup(value,
                {{0, "GX_NEVER"},
                 {1, "GX_LESS"},
                 {2, "GX_EQUAL"},
                 {3, "GX_LEQUAL"},
                 {4, "GX_GREATER"},
                 {5, "GX_NEQUAL"},
                 {6, "GX_GEQUAL"},
                 {7, "GX_ALWAYS"}},
                "GXCompare");
}

// Every value of the two-bit operation field in alpha_compare_bits has a name.
std::string enum_name(GXAlphaOp value) {
  return lookup(value, {{0, "GX_AOP_AND"}, {1, "GX_AOP_OR"}, {2, "GX_AOP_XOR"}, {3, "GX_AOP_XNOR"}}, "GXAlphaOp");
}

// 255 stands for no coordinate; 8-254 are unnamed and print as numbers.
std::string enum_name(GXTexCoordID value) {
  return lookup(value,
                {{0, "GX_TEXCOORD0"},
                 {1, "GX_TEXCOORD1"},
                 {2, "GX_TEXCOORD2"},
                 {3, "GX_TEXCOORD3"},
                 {4, "GX_TEXCOORD4"},
                 {5, "GX_TEXCOORD5"},
                 {6, "GX_TEXCOORD6"},
                 {7, "GX_TEXCOORD7"},
                 {255, "GX_TEXCOORD_NULL"}},
                "GXTexCoordID");
}

// Unlike texture maps and coordinates, there is no null entry, so 255 prints GXIndTexStageID(255).
std::string enum_name(GXIndTexStageID value) {
  return lookup(value, {{0, "GX_INDTEXSTAGE0"}, {1, "GX_INDTEXSTAGE1"}, {2, "GX_INDTEXSTAGE2"}, {3, "GX_INDTEXSTAGE3"}},
                "GXIndTexStageID");
}

// The suffix is a bit count, not the value: value 1 is the 5-bit format.
std::string enum_name(GXIndTexFormat value) {
  return lookup(value, {{0, "GX_ITF_8"}, {1, "GX_ITF_5"}, {2, "GX_ITF_4"}, {3, "GX_ITF_3"}}, "GXIndTexFormat");
}

// A mask of components, S = 1, T = 2, U = 4, so 5 prints GX_ITB_SU.
std::string enum_name(GXIndTexBiasSel value) {
  return lookup(value,
                {{0, "GX_ITB_NONE"},
                 {1, "GX_ITB_S"},
                 {2, "GX_ITB_T"},
                 {3, "GX_ITB_ST"},
                 {4, "GX_ITB_U"},
                 {5, "GX_ITB_SU"},
                 {6, "GX_ITB_TU"},
                 {7, "GX_ITB_STU"}},
                "GXIndTexBiasSel");
}

// A plain choice, not a mask like the bias selector: 3 means U here, not S and T together.
std::string enum_name(GXIndTexAlphaSel value) {
  return lookup(value, {{0, "GX_ITBA_OFF"}, {1, "GX_ITBA_S"}, {2, "GX_ITBA_T"}, {3, "GX_ITBA_U"}}, "GXIndTexAlphaSel");
}

// The low two bits pick the matrix, counted from 1, and the bits above them the static, S or T
// group: 6 = 4 + 2 is S1. 4 and 8 pick no matrix and have no name.
std::string enum_name(GXIndTexMtxID value) {
  return lookup(value,
                {{0, "GX_ITM_OFF"},
                 {1, "GX_ITM_0"},
                 {2, "GX_ITM_1"},
                 {3, "GX_ITM_2"},
                 {5, "GX_ITM_S0"},
                 {6, "GX_ITM_S1"},
                 {7, "GX_ITM_S2"},
                 {9, "GX_ITM_T0"},
                 {10, "GX_ITM_T1"},
                 {11, "GX_ITM_T2"}},
                "GXIndTexMtxID");
}

// Values 1-5 halve the wrap size each step, 256 >> (n - 1), so 5 is 16. The ends differ: 0 turns
// wrapping off, while 6 is a wrap of 0.
std::string enum_name(GXIndTexWrap value) {
  return lookup(value,
                {{0, "GX_ITW_OFF"},
                 {1, "GX_ITW_256"},
                 {2, "GX_ITW_128"},
                 {3, "GX_ITW_64"},
                 {4, "GX_ITW_32"},
                 {5, "GX_ITW_16"},
                 {6, "GX_ITW_0"}},
                "GXIndTexWrap");
}

// The suffix is 1 << n. Value 8, for 256, needs a fourth bit, so masking to three bits would print
// it as GX_ITS_1.
std::string enum_name(GXIndTexScale value) {
  return lookup(value,
                {{0, "GX_ITS_1"},
                 {1, "GX_ITS_2"},
                 {2, "GX_ITS_4"},
                 {3, "GX_ITS_8"},
                 {4, "GX_ITS_16"},
                 {5, "GX_ITS_32"},
                 {6, "GX_ITS_64"},
                 {7, "GX_ITS_128"},
                 {8, "GX_ITS_256"}},
                "GXIndTexScale");
}

}  // namespace nimbus::gx
