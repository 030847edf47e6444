// GX texel data to GPU texel data: the tiled big-endian GX formats and palettes decoded on the CPU,
// the GPU format each GX format gets, the data sizes of GX textures, and the check for mip levels
// that are not plain reductions of the base level. Pure functions over byte views, no device: the
// fuzzer and the benchmarks use them alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nimbus::gfx {

// GX texture formats the conversion knows by value.
enum : uint32_t {
  kGxI4 = 0,
  kGxI8 = 1,
  kGxIA4 = 2,
  kGxIA8 = 3,
  kGxRGB565 = 4,
  kGxRGB5A3 = 5,
  kGxRGBA8 = 6,
  kGxPal4 = 8,
  kGxPal8 = 9,
  kGxPal14X2 = 10,
  kGxCMPR = 14,
  kGxZ8 = 17,
  kGxZ16 = 19,
  kGxZ24X8 = 22,
  kGxCopyR8 = 40,
  kGxR8Pc = 65,
  kGxRG8Pc = 67,
  kGxRGBA8Pc = 70,
  kGxBC1Pc = 78,
  kGxRawData = 0xFFFFFFFF,  // a texture record's format when its data needed no conversion
};

// Palette formats.
enum : uint32_t { kTlutIA8 = 0, kTlutRGB565 = 1, kTlutRGB5A3 = 2 };

// The name of a GX texture or copy format ("GX_TF_RGB5A3", "GX_CTF_R8", ...); nullptr for a value
// without one.
const char* gx_format_name(uint32_t format);
// A texture format as the conversion's messages print it: "I4", "RGB5A3", "PAL8", "R8_PC", ...;
// "unknown (0x28)" for a value that is no texture format (copy formats included).
std::string texture_format_label(uint32_t gxFormat);
// A palette format likewise: "IA8", "RGB565", "RGB5A3" or "unknown (0x3)".
std::string tlut_format_label(uint32_t tlutFormat);

struct ConvertedTexture {
  uint32_t format = 0;  // WGPUTextureFormat
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipCount = 1;
  // All levels, level 0 first, rows packed. Empty: upload the source bytes unchanged.
  std::vector<uint8_t> data;
  bool mipsDiffer = false;
};

// Block width, height, bytes per block and the compressed flag (blocks larger than 1 x 1) of a
// WebGPU format; empty for a format outside the table.
struct TextureFormatInfo {
  uint32_t blockWidth;
  uint32_t blockHeight;
  uint32_t blockBytes;
  bool compressed;
};
std::optional<TextureFormatInfo> find_texture_format_info(uint32_t format);
// Bytes of levels 0 to levels - 1 of a texture in a WebGPU format, whole blocks of every level
// (level l is max(1, width >> l) x max(1, height >> l)); empty for a format outside the table or a
// sum that does not fit 64 bits, which outside data (image file headers) can ask for.
std::optional<uint64_t> checked_texture_data_size(uint32_t format, uint32_t width, uint32_t height, uint32_t levels);

// The device features the host formats depend on; set once the device exists (default: none).
void set_texture_device_features(bool componentSwizzle, bool bcCompression);

// The GPU format a GX format is sampled from (WGPUTextureFormat), for a texture of whole 4 x 4
// blocks.
uint32_t gpu_format_of(uint32_t gxFormat);
// The same for a texture of this size: a compressed host format whose size is no whole number of
// blocks is decoded on the CPU, since the device makes block-compressed textures only of such sizes.
uint32_t gpu_format_of(uint32_t gxFormat, uint32_t width, uint32_t height);
// True for a host format whose bytes are uploaded unchanged on this device at this size.
bool host_format_is_native(uint32_t gxFormat, uint32_t width, uint32_t height);
bool is_palette_format(uint32_t gxFormat);
// Bytes a GX texture of `levels` levels occupies, whole tiles of every level, levels counted past
// 1 x 1; 0 for a zero size or a format without a row here. The depth formats count as the colour
// formats of their texel size.
uint64_t gx_texture_data_size(uint32_t gxFormat, uint32_t width, uint32_t height, uint32_t levels);
inline uint64_t tlut_data_size(uint32_t entries) { return uint64_t{entries} * 2; }

// Source bytes are bounded by the span: a source shorter than its levels need is decoded as far as
// it goes, the rest reads as zero bytes, with a warning. An unknown format is fatal.
ConvertedTexture convert_texture(uint32_t gxFormat, uint32_t width, uint32_t height, uint32_t mipCount,
                                 std::span<const uint8_t> source);
// Paletted indices resolved against the palette on the CPU: RGBA8, indices past the palette read
// as transparent black. An empty result (format 0, no data) when either conversion gives nothing.
ConvertedTexture convert_texture_with_palette(uint32_t gxFormat, uint32_t width, uint32_t height, uint32_t mipCount,
                                              std::span<const uint8_t> source, uint32_t tlutFormat,
                                              uint16_t entryCount, std::span<const uint8_t> palette);
// GX_TL_IA8, GX_TL_RGB565, GX_TL_RGB5A3 to the texture format of their entries; fatal otherwise.
uint32_t tlut_texture_format(uint32_t tlutFormat);
// Entries of texture format 3, 4 or 5 in plain order: RGBA8, entryCount x 1; fatal otherwise.
ConvertedTexture convert_tlut(uint32_t textureFormat, uint16_t entryCount, std::span<const uint8_t> palette);
// RGBA8 levels back to back (level n: max(1, w >> n) x max(1, h >> n)).
bool mips_differ(const uint8_t* levels, uint32_t width, uint32_t height, uint32_t mipCount);

}  // namespace nimbus::gfx
