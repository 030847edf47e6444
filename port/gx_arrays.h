// Vertex arrays with their byte size and byte order, and the display-list writers that name
// arrays, texture objects and palettes in the graphics layer's private subcommands. Game thread
// (or the thread that records the display list).
#pragma once

#include <cstddef>
#include <cstdint>

namespace port {

// Arrays set without a size read at most this far.
inline constexpr std::size_t kMaxUnsizedArray = 0x10000;

// Bytes readable from `base` in the console memory, at most 0x10000; 0 for null or outside it.
std::size_t readable_span(const void* base);
// The game's array call without a size: the readable span, host byte order. Warns once per array.
void gx_set_array_unsized(std::uint32_t attribute, const void* base, std::uint8_t stride);
void set_array_host_order(std::uint32_t attribute, const void* base, std::uint32_t size, std::uint8_t stride);
void set_array_disc_order(std::uint32_t attribute, const void* base, std::uint32_t size, std::uint8_t stride);

// Through the GX command writers (the FIFO, or the GX display list being recorded).
void gd_write_array_base(std::uint32_t attribute, const void* base, std::uint32_t size);
void load_normal_matrix_indexed(std::uint16_t index, std::uint32_t slot);
// Into the display list being recorded.
void gd_write_array_pointer(std::uint32_t attribute, const void* base, std::uint32_t size, std::uint8_t stride);
void gd_write_array_stride(std::uint32_t attribute, std::uint8_t stride);
void gd_write_tex_obj(std::uint8_t map, const void* image, std::uint16_t width, std::uint16_t height,
                      std::uint32_t format, std::uint8_t mipmap, std::uint32_t palette);
void gd_write_tlut(std::uint8_t palette, const void* data, std::uint32_t format, std::uint16_t entries);

// Tests: the warnings start again.
void reset_unsized_warnings();

}  // namespace port
