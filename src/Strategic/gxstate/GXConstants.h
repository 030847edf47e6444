// The GX register, source and selector values the game's own draw set-up passes, by name, so each
// drawing unit spells them the same way.
#pragma once

#include <cstdint>

namespace gxc {

// Colour channels and their sources (colour 0 and alpha 0 apart, then both together).
inline constexpr std::uint32_t kChannelColor0 = 0;
inline constexpr std::uint32_t kChannelAlpha0 = 2;
inline constexpr std::uint32_t kChannelColor0Alpha0 = 4;
inline constexpr std::uint32_t kChannelColor1Alpha1 = 5;
inline constexpr std::uint32_t kSourceRegister = 0;
inline constexpr std::uint32_t kSourceVertex = 1;
inline constexpr std::uint32_t kLight0 = 1;
inline constexpr std::uint32_t kDiffuseNone = 0;
inline constexpr std::uint32_t kDiffuseClamp = 2;
inline constexpr std::uint32_t kAttenuationSpot = 1;
inline constexpr std::uint32_t kAttenuationNone = 2;

// Texture coordinate generation.
inline constexpr std::uint32_t kTexGen3x4 = 0, kTexGen2x4 = 1;
inline constexpr std::uint32_t kSourcePosition = 0, kSourceTex0 = 4;
inline constexpr std::uint32_t kTexMatrix0 = 30;
inline constexpr std::uint32_t kTexMatrixIdentity = 60;
inline constexpr std::uint32_t kPostMatrixIdentity = 125;
inline constexpr std::uint32_t kTexFormatI8 = 1;
// No texture coordinate, texture map or channel.
inline constexpr std::uint32_t kNone = 255;

// TEV: presets, register 0, konst selection, colour inputs (register 0, texture, rasterised,
// zero) and alpha inputs (register 0, texture, rasterised, zero).
inline constexpr std::uint32_t kTevPresetModulate = 0;
inline constexpr std::uint32_t kTevPresetReplace = 3;
inline constexpr std::uint32_t kTevPresetPassColor = 4;
inline constexpr std::uint32_t kTevReg0 = 1;
inline constexpr std::uint32_t kKonstColorSelection = 6;
inline constexpr std::uint32_t kCC0 = 2, kCCTex = 8, kCCRas = 10, kCCZero = 15;
inline constexpr std::uint32_t kCA0 = 1, kCATex = 4, kCARas = 5, kCAKonst = 6, kCAZero = 7;
// Konst alpha selection 8/8: an alpha of 1.
inline constexpr std::uint32_t kKonstAlphaOne = 0;

// Compare functions, alpha combine, culling, blending.
inline constexpr std::uint32_t kCompareLessEqual = 3;
inline constexpr std::uint32_t kCompareGreater = 4;
inline constexpr std::uint32_t kCompareGreaterEqual = 6;
inline constexpr std::uint32_t kCompareAlways = 7;
inline constexpr std::uint32_t kAlphaOpAnd = 0;
inline constexpr std::uint32_t kAlphaOpOr = 1;
inline constexpr std::uint32_t kCullNone = 0, kCullBack = 2;
inline constexpr std::uint32_t kFogNone = 0;
inline constexpr std::uint32_t kBlendBlend = 1, kBlendOne = 1, kBlendSrcAlpha = 4, kBlendInvSrcAlpha = 5;
inline constexpr std::uint32_t kBlendDstAlpha = 6, kBlendInvDstAlpha = 7;
inline constexpr std::uint32_t kLogicCopy = 5;
inline constexpr std::uint32_t kBlendLogic = 2, kBlendZero = 0;

}  // namespace gxc
