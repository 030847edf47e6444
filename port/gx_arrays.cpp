/*
 * Tells the graphics layer where vertex arrays, textures and palettes lie, either by a direct
 * GXSetArray call or as commands in a stream. The GXFifoPut calls feed the GX command writers,
 * while the GDWrite calls feed the display list being recorded. Both kinds of command carry the
 * raw 64-bit host address and not the data, so the memory must stay in place for as long as a
 * recorded list is used.
 */
#include "port/gx_arrays.h"

#include <cstdio>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/stream.h"
#include "port/console/gd/gd.h"
#include "platform/memory.h"

namespace port {
namespace {

// One bit per array slot (modulo 32): the unsized warning is written once for each.
std::uint32_t gWarned = 0;

// The array slot of an attribute; the normal-binormal-tangent arrays share the normal's.
std::uint32_t slot_of(std::uint32_t attribute) {
  // Attributes must not lie below kAttrPos: the subtraction is unsigned and would wrap to a huge
  // slot.
  return attribute == nimbus::gx::kAttrNbt ? 1 : attribute - nimbus::gx::kAttrPos;
}

void fifo_u64(std::uint64_t value) {
  // High word first: 0x0000000112345678 goes out as 0x00000001, then 0x12345678.
  GXFifoPutU32(static_cast<std::uint32_t>(value >> 32));
  GXFifoPutU32(static_cast<std::uint32_t>(value));
}

}  // namespace

std::size_t readable_span(const void* base) {
  return platform::readable_span(reinterpret_cast<std::uintptr_t>(base), kMaxUnsizedArray);
}

void gx_set_array_unsized(std::uint32_t attribute, const void* base, std::uint8_t stride) {
  const std::uint32_t bit = 1u << (slot_of(attribute) % 32);
  if ((gWarned & bit) == 0) {
    gWarned |= bit;
    std::fprintf(stderr, "[port] GXSetArray(attr %d) without a size: using the readable span (max 0x%zx)\n",
                 static_cast<int>(attribute), kMaxUnsizedArray);
  }
  // A base outside the console memory gives a size of 0. The final 1 marks host byte order, as in
  // set_array_host_order; disc order passes 0.
  GXSetArray(attribute, base, static_cast<std::uint32_t>(readable_span(base)), stride, 1);
}

void set_array_host_order(std::uint32_t attribute, const void* base, std::uint32_t size, std::uint8_t stride) {
  GXSetArray(attribute, base, size, stride, 1);
}

void set_array_disc_order(std::uint32_t attribute, const void* base, std::uint32_t size, std::uint8_t stride) {
  GXSetArray(attribute, base, size, stride, 0);
}

void gd_write_array_base(std::uint32_t attribute, const void* base, std::uint32_t size) {
  // The fields carry no tags, so their order and widths are the format: command, slot, address,
  // size, byte-order flag. The stride is not among them and goes through gd_write_array_stride.
  GXFifoPutU8(0x50);
  GXFifoPutU16(static_cast<std::uint16_t>(nimbus::gx::GX_NIMBUS_LOAD_ARRAYBASE + slot_of(attribute)));
  fifo_u64(reinterpret_cast<std::uintptr_t>(base));
  GXFifoPutU32(size);
  GXFifoPutU8(1);
}

void load_normal_matrix_indexed(std::uint16_t index, std::uint32_t slot) {
  GXFifoPutU8(0x28);
  GXFifoPutU16(index);
  // Destinations lie 3 apart for neighbouring slots: slot 2 gives 0x8406 and slot 3 gives 0x8409.
  GXFifoPutU16(static_cast<std::uint16_t>(0x8000 + 0x400 + 3 * slot));
}

void gd_write_array_pointer(std::uint32_t attribute, const void* base, std::uint32_t size, std::uint8_t stride) {
  GDWriteArrayPointer(attribute, base, size, stride, 1);
}

void gd_write_array_stride(std::uint32_t attribute, std::uint8_t stride) {
  GDWriteCPRegister(static_cast<std::uint8_t>(nimbus::gx::cp::kArrayStride + slot_of(attribute)), stride);
}

void gd_write_tex_obj(std::uint8_t map, const void* image, std::uint16_t width, std::uint16_t height,
                      std::uint32_t format, std::uint8_t mipmap, std::uint32_t palette) {
  GDWriteSubcommandHeader(0x30);
  GDWriteU8(map);
  GDWriteU64(reinterpret_cast<std::uintptr_t>(image));
  // Width and height arrive as 16 bits but are written as 32-bit fields; narrowing them would
  // shift all that follows.
  GDWriteU32(width);
  GDWriteU32(height);
  GDWriteU32(format);
  GDWriteU32(palette);
  GDWriteU8(mipmap);
  GDWriteU32(0);
  GDWriteU32(0);
}

void gd_write_tlut(std::uint8_t palette, const void* data, std::uint32_t format, std::uint16_t entries) {
  GDWriteSubcommandHeader(0x31);
  GDWriteU8(palette);
  GDWriteU64(reinterpret_cast<std::uintptr_t>(data));
  GDWriteU32(format);
  GDWriteU16(entries);
  GDWriteU32(0);
  GDWriteU32(0);
}

void reset_unsized_warnings() { gWarned = 0; }

}  // namespace port
