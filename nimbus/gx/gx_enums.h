// The GX enumerations of texture-coordinate, colour-channel, TEV, indirect and alpha-compare state
// with their text forms: enum_name gives a value's GX constant name, or "Type(value)" for a value
// without one, and {fmt} prints a value of these types as that text (string options apply).
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

// Gives the integer codes of GX state a named type each and turns them into readable text.
// Formatting goes from fmt to a formatter specialisation, from there to the enum_name overload of
// the same type, and the resulting string then passes through the standard string_view formatter.
// The enumerations are unscoped with a fixed int32_t base, so they convert to integers implicitly
// and can hold a value that has no constant. A new enumeration needs three things kept in step:
// the definition, an enum_name overload and a formatter line.
enum GXTevOp : int32_t {
  GX_TEV_ADD = 0,
  GX_TEV_SUB = 1,
  // The compare operations start at 8, so 2 to 7 have no constant and take the "Type(value)" text
  // form.
  GX_TEV_COMP_R8_GT = 8,
  GX_TEV_COMP_R8_EQ = 9,
  GX_TEV_COMP_GR16_GT = 10,
  GX_TEV_COMP_GR16_EQ = 11,
  GX_TEV_COMP_BGR24_GT = 12,
  GX_TEV_COMP_BGR24_EQ = 13,
  GX_TEV_COMP_RGB8_GT = 14,
  GX_TEV_COMP_RGB8_EQ = 15
};
// Sources of one kind are consecutive, so code can compute them: GX_TG_TEX0 + n for n 0 to 7 gives
// 4 to 11, as GXStartup does with 4 + n. The GX_TG_TEXCOORD run stops at 6, and one step further
// is already GX_TG_COLOR0.
enum GXTexGenSrc : int32_t {
  GX_TG_POS = 0,
  GX_TG_NRM = 1,
  GX_TG_BINRM = 2,
  GX_TG_TANGENT = 3,
  GX_TG_TEX0 = 4,
  GX_TG_TEX1 = 5,
  GX_TG_TEX2 = 6,
  GX_TG_TEX3 = 7,
  GX_TG_TEX4 = 8,
  GX_TG_TEX5 = 9,
  GX_TG_TEX6 = 10,
  GX_TG_TEX7 = 11,
  GX_TG_TEXCOORD0 = 12,
  GX_TG_TEXCOORD1 = 13,
  GX_TG_TEXCOORD2 = 14,
  GX_TG_TEXCOORD3 = 15,
  GX_TG_TEXCOORD4 = 16,
  GX_TG_TEXCOORD5 = 17,
  GX_TG_TEXCOORD6 = 18,
  GX_TG_COLOR0 = 19,
  GX_TG_COLOR1 = 20
};
enum GXTexGenType : int32_t {
  GX_TG_MTX3x4 = 0,
  GX_TG_MTX2x4 = 1,
  GX_TG_BUMP0 = 2,
  GX_TG_BUMP1 = 3,
  GX_TG_BUMP2 = 4,
  GX_TG_BUMP3 = 5,
  GX_TG_BUMP4 = 6,
  GX_TG_BUMP5 = 7,
  GX_TG_BUMP6 = 8,
  GX_TG_BUMP7 = 9,
  GX_TG_SRTG = 10
};
enum GXTevBias : int32_t { GX_TB_ZERO = 0, GX_TB_ADDHALF = 1, GX_TB_SUBHALF = 2 };
// Values 0 to 2 are shift counts, so 2 means 1 << 2 = 4, but 3 breaks the pattern and halves.
enum GXTevScale : int32_t { GX_CS_SCALE_1 = 0, GX_CS_SCALE_2 = 1, GX_CS_SCALE_4 = 2, GX_CS_DIVIDE_2 = 3 };
enum GXTevRegID : int32_t { GX_TEVPREV = 0, GX_TEVREG0 = 1, GX_TEVREG1 = 2, GX_TEVREG2 = 3 };
// Values 0 to 7 stand for the constant (8 - value) / 8, so 6 is 2/8. After a gap at 8 to 11 come
// the four whole registers, then single components at 16 + 4 * component + register: K2_B is 16 +
// 4 * 2 + 2 = 26.
enum GXTevKColorSel : int32_t {
  GX_TEV_KCSEL_8_8 = 0,
  GX_TEV_KCSEL_7_8 = 1,
  GX_TEV_KCSEL_6_8 = 2,
  GX_TEV_KCSEL_5_8 = 3,
  GX_TEV_KCSEL_4_8 = 4,
  GX_TEV_KCSEL_3_8 = 5,
  GX_TEV_KCSEL_2_8 = 6,
  GX_TEV_KCSEL_1_8 = 7,
  GX_TEV_KCSEL_K0 = 12,
  GX_TEV_KCSEL_K1 = 13,
  GX_TEV_KCSEL_K2 = 14,
  GX_TEV_KCSEL_K3 = 15,
  GX_TEV_KCSEL_K0_R = 16,
  GX_TEV_KCSEL_K1_R = 17,
  GX_TEV_KCSEL_K2_R = 18,
  GX_TEV_KCSEL_K3_R = 19,
  GX_TEV_KCSEL_K0_G = 20,
  GX_TEV_KCSEL_K1_G = 21,
  GX_TEV_KCSEL_K2_G = 22,
  GX_TEV_KCSEL_K3_G = 23,
  GX_TEV_KCSEL_K0_B = 24,
  GX_TEV_KCSEL_K1_B = 25,
  GX_TEV_KCSEL_K2_B = 26,
  GX_TEV_KCSEL_K3_B = 27,
  GX_TEV_KCSEL_K0_A = 28,
  GX_TEV_KCSEL_K1_A = 29,
  GX_TEV_KCSEL_K2_A = 30,
  GX_TEV_KCSEL_K3_A = 31
};
// Shares its numbers with GXTevKColorSel for the fractions and single components, but has no
// whole-register choices, so 8 to 15 are unnamed.
enum GXTevKAlphaSel : int32_t {
  GX_TEV_KASEL_8_8 = 0,
  GX_TEV_KASEL_7_8 = 1,
  GX_TEV_KASEL_6_8 = 2,
  GX_TEV_KASEL_5_8 = 3,
  GX_TEV_KASEL_4_8 = 4,
  GX_TEV_KASEL_3_8 = 5,
  GX_TEV_KASEL_2_8 = 6,
  GX_TEV_KASEL_1_8 = 7,
  GX_TEV_KASEL_K0_R = 16,
  GX_TEV_KASEL_K1_R = 17,
  GX_TEV_KASEL_K2_R = 18,
  GX_TEV_KASEL_K3_R = 19,
  GX_TEV_KASEL_K0_G = 20,
  GX_TEV_KASEL_K1_G = 21,
  GX_TEV_KASEL_K2_G = 22,
  GX_TEV_KASEL_K3_G = 23,
  GX_TEV_KASEL_K0_B = 24,
  GX_TEV_KASEL_K1_B = 25,
  GX_TEV_KASEL_K2_B = 26,
  GX_TEV_KASEL_K3_B = 27,
  GX_TEV_KASEL_K0_A = 28,
  GX_TEV_KASEL_K1_A = 29,
  GX_TEV_KASEL_K2_A = 30,
  GX_TEV_KASEL_K3_A = 31
};
enum GXTevSwapSel : int32_t { GX_TEV_SWAP0 = 0, GX_TEV_SWAP1 = 1, GX_TEV_SWAP2 = 2, GX_TEV_SWAP3 = 3 };
// GX_TEX_DISABLE is a flag bit above the map number, not a ninth map: flush_tex_coord_scales masks
// out 0x100 before it compares the rest with GX_TEXMAP_NULL.
enum GXTexMapID : int32_t {
  GX_TEXMAP0 = 0,
  GX_TEXMAP1 = 1,
  GX_TEXMAP2 = 2,
  GX_TEXMAP3 = 3,
  GX_TEXMAP4 = 4,
  GX_TEXMAP5 = 5,
  GX_TEXMAP6 = 6,
  GX_TEXMAP7 = 7,
  GX_TEXMAP_NULL = 255,
  GX_TEX_DISABLE = 256
};
enum GXColorSrc : int32_t { GX_SRC_REG = 0, GX_SRC_VTX = 1 };
// Matrix n sits at 30 + 3 * n, one step for each of its three rows, so GX_TEXMTX4 is 42. The
// identity at 60 continues the same spacing.
enum GXTexMtx : int32_t {
  GX_TEXMTX0 = 30,
  GX_TEXMTX1 = 33,
  GX_TEXMTX2 = 36,
  GX_TEXMTX3 = 39,
  GX_TEXMTX4 = 42,
  GX_TEXMTX5 = 45,
  GX_TEXMTX6 = 48,
  GX_TEXMTX7 = 51,
  GX_TEXMTX8 = 54,
  GX_TEXMTX9 = 57,
  GX_IDENTITY = 60
};
// Matrix n is 64 + 3 * n, which ends at 121 for n = 19. The identity is 125 and not the 124 that
// the spacing would give, so it can't be computed from the formula.
enum GXPTTexMtx : int32_t {
  GX_PTTEXMTX0 = 64,
  GX_PTTEXMTX1 = 67,
  GX_PTTEXMTX2 = 70,
  GX_PTTEXMTX3 = 73,
  GX_PTTEXMTX4 = 76,
  GX_PTTEXMTX5 = 79,
  GX_PTTEXMTX6 = 82,
  GX_PTTEXMTX7 = 85,
  GX_PTTEXMTX8 = 88,
  GX_PTTEXMTX9 = 91,
  GX_PTTEXMTX10 = 94,
  GX_PTTEXMTX11 = 97,
  GX_PTTEXMTX12 = 100,
  GX_PTTEXMTX13 = 103,
  GX_PTTEXMTX14 = 106,
  GX_PTTEXMTX15 = 109,
  GX_PTTEXMTX16 = 112,
  GX_PTTEXMTX17 = 115,
  GX_PTTEXMTX18 = 118,
  GX_PTTEXMTX19 = 121,
  GX_PTIDENTITY = 125
};
// The values work as a mask of accepted outcomes: 1 for less, 2 for equal, 4 for greater.
// GX_GEQUAL is 2 | 4 = 6, and GX_ALWAYS accepts all three with 7.
enum GXCompare : int32_t {
  GX_NEVER = 0,
  GX_LESS = 1,
  GX_EQUAL = 2,
  GX_LEQUAL = 3,
  GX_GREATER = 4,
  GX_NEQUAL = 5,
  GX_GEQUAL = 6,
  GX_ALWAYS = 7
};
enum GXAlphaOp : int32_t { GX_AOP_AND = 0, GX_AOP_OR = 1, GX_AOP_XOR = 2, GX_AOP_XNOR = 3 };
enum GXTexCoordID : int32_t {
  GX_TEXCOORD0 = 0,
  GX_TEXCOORD1 = 1,
  GX_TEXCOORD2 = 2,
  GX_TEXCOORD3 = 3,
  GX_TEXCOORD4 = 4,
  GX_TEXCOORD5 = 5,
  GX_TEXCOORD6 = 6,
  GX_TEXCOORD7 = 7,
  GX_TEXCOORD_NULL = 255
};
enum GXIndTexStageID : int32_t { GX_INDTEXSTAGE0 = 0, GX_INDTEXSTAGE1 = 1, GX_INDTEXSTAGE2 = 2, GX_INDTEXSTAGE3 = 3 };
enum GXIndTexFormat : int32_t { GX_ITF_8 = 0, GX_ITF_5 = 1, GX_ITF_4 = 2, GX_ITF_3 = 3 };
// A mask with one bit per component, S = 1, T = 2 and U = 4, so GX_ITB_SU is 1 | 4 = 5.
enum GXIndTexBiasSel : int32_t {
  GX_ITB_NONE = 0,
  GX_ITB_S = 1,
  GX_ITB_T = 2,
  GX_ITB_ST = 3,
  GX_ITB_U = 4,
  GX_ITB_SU = 5,
  GX_ITB_TU = 6,
  GX_ITB_STU = 7
};
// Unlike the bias selector this is a plain choice and not a mask: 3 means U, not S and T together.
enum GXIndTexAlphaSel : int32_t { GX_ITBA_OFF = 0, GX_ITBA_S = 1, GX_ITBA_T = 2, GX_ITBA_U = 3 };
// The value is the matrix number plus 1, with 4 added for the S forms and 8 for the T forms:
// GX_ITM_S1 is 4 + 1 + 1 = 6. This leaves 4 and 8 unnamed.
enum GXIndTexMtxID : int32_t {
  GX_ITM_OFF = 0,
  GX_ITM_0 = 1,
  GX_ITM_1 = 2,
  GX_ITM_2 = 3,
  GX_ITM_S0 = 5,
  GX_ITM_S1 = 6,
  GX_ITM_S2 = 7,
  GX_ITM_T0 = 9,
  GX_ITM_T1 = 10,
  GX_ITM_T2 = 11
};
// From 1 to 5 the wrap size is 256 >> (value - 1), so 3 gives 64. The ends are special: 0 is no
// wrapping and 6 wraps to 0.
enum GXIndTexWrap : int32_t {
  GX_ITW_OFF = 0,
  GX_ITW_256 = 1,
  GX_ITW_128 = 2,
  GX_ITW_64 = 3,
  GX_ITW_32 = 4,
  GX_ITW_16 = 5,
  GX_ITW_0 = 6
};
enum GXIndTexScale : int32_t {
  GX_ITS_1 = 0,
  GX_ITS_2 = 1,
  GX_ITS_4 = 2,
  GX_ITS_8 = 3,
  GX_ITS_16 = 4,
  GX_ITS_32 = 5,
  GX_ITS_64 = 6,
  GX_ITS_128 = 7,
  GX_ITS_256 = 8
};

namespace nimbus::gx {

// The overload is picked by static type. A raw integer doesn't convert to any of these
// enumerations, so a register field must be cast to its type before the call.
std::string enum_name(GXTevOp value);
std::string enum_name(GXTexGenSrc value);
std::string enum_name(GXTexGenType value);
std::string enum_name(GXTevBias value);
std::string enum_name(GXTevScale value);
std::string enum_name(GXTevRegID value);
std::string enum_name(GXTevKColorSel value);
std::string enum_name(GXTevKAlphaSel value);
std::string enum_name(GXTevSwapSel value);
std::string enum_name(GXTexMapID value);
std::string enum_name(GXColorSrc value);
std::string enum_name(GXTexMtx value);
std::string enum_name(GXPTTexMtx value);
std::string enum_name(GXCompare value);
std::string enum_name(GXAlphaOp value);
std::string enum_name(GXTexCoordID value);
std::string enum_name(GXIndTexStageID value);
std::string enum_name(GXIndTexFormat value);
std::string enum_name(GXIndTexBiasSel value);
std::string enum_name(GXIndTexAlphaSel value);
std::string enum_name(GXIndTexMtxID value);
std::string enum_name(GXIndTexWrap value);
std::string enum_name(GXIndTexScale value);
}  // namespace nimbus::gx

// Inheriting from the string_view formatter brings its parse step, which is what makes width, fill
// and alignment work. The local string must outlive the base format call, since the view passed to
// it only points into that string. The macro has to be expanded at global scope, because it
// specialises a template of namespace fmt.
#define NIMBUS_GX_ENUM_FORMATTER(Type)                                              \
  template <>                                                                       \
  struct fmt::formatter<Type> : fmt::formatter<std::string_view> {                  \
    template <typename Context>                                                     \
    auto format(Type value, Context& ctx) const {                                   \
      const std::string name = nimbus::gx::enum_name(value);                        \
      return fmt::formatter<std::string_view>::format(std::string_view(name), ctx); \
    }                                                                               \
  };

NIMBUS_GX_ENUM_FORMATTER(GXTevOp)
NIMBUS_GX_ENUM_FORMATTER(GXTexGenSrc)
NIMBUS_GX_ENUM_FORMATTER(GXTexGenType)
NIMBUS_GX_ENUM_FORMATTER(GXTevBias)
NIMBUS_GX_ENUM_FORMATTER(GXTevScale)
NIMBUS_GX_ENUM_FORMATTER(GXTevRegID)
NIMBUS_GX_ENUM_FORMATTER(GXTevKColorSel)
NIMBUS_GX_ENUM_FORMATTER(GXTevKAlphaSel)
NIMBUS_GX_ENUM_FORMATTER(GXTevSwapSel)
NIMBUS_GX_ENUM_FORMATTER(GXTexMapID)
NIMBUS_GX_ENUM_FORMATTER(GXColorSrc)
NIMBUS_GX_ENUM_FORMATTER(GXTexMtx)
NIMBUS_GX_ENUM_FORMATTER(GXPTTexMtx)
NIMBUS_GX_ENUM_FORMATTER(GXCompare)
NIMBUS_GX_ENUM_FORMATTER(GXAlphaOp)
NIMBUS_GX_ENUM_FORMATTER(GXTexCoordID)
NIMBUS_GX_ENUM_FORMATTER(GXIndTexStageID)
NIMBUS_GX_ENUM_FORMATTER(GXIndTexFormat)
NIMBUS_GX_ENUM_FORMATTER(GXIndTexBiasSel)
NIMBUS_GX_ENUM_FORMATTER(GXIndTexAlphaSel)
NIMBUS_GX_ENUM_FORMATTER(GXIndTexMtxID)
NIMBUS_GX_ENUM_FORMATTER(GXIndTexWrap)
NIMBUS_GX_ENUM_FORMATTER(GXIndTexScale)
#undef NIMBUS_GX_ENUM_FORMATTER
