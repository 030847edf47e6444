// The 3D library's hooks into the PC layer and their headless defaults.
#include "Z3D/Z3DPort.h"

#include <cstdint>

#include "Z3D/Z3DGDWriters.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/stream.h"
#include "port/console/gd/gd.h"

namespace {

// Holds the table of hooks through which the 3D library reaches its platform, and the default
// functions behind it. Z3DPort hands out the live table for callers to use or change, and
// resetZ3DPort copies the defaults back over it. The default writers use two routes: texture and
// palette records go into the current display list through Z3DReserveRoom, while array bases and
// indexed normal matrices are appended to the FIFO. Both routes store multi-byte values with the
// high byte first.
std::uint8_t* PutU8(std::uint8_t* p, std::uint32_t v) {
  *p = static_cast<std::uint8_t>(v);
  return p + 1;
}

std::uint8_t* PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
  return p + 2;
}

// Upper half first; 64 bits hold a host address whole.
std::uint8_t* PutU64(std::uint8_t* p, std::uint64_t v) {
  return Z3DPutU32(Z3DPutU32(p, static_cast<std::uint32_t>(v >> 32)), static_cast<std::uint32_t>(v));
}

// These 3 bytes, the opcode and a 16-bit id, are the leading 3 in the room sums below.
std::uint8_t* PutSubcommand(std::uint8_t* p, std::uint32_t id) { return PutU16(PutU8(p, nimbus::gx::kOpNimbus), id); }

void CallNothing(const void*, std::uint32_t) {}
void CaptureNothing(const Z3DModelInstance*, const Z3DTexMatrix*, const void*, std::uint32_t, bool,
                    const Z3DTexSRT*, const Mtx, const Mtx) {}
void ModelMatrixNothing(const Mtx) {}
void RecordingNothing(std::uint32_t) {}
void SettingNothing(std::uint32_t, std::uint32_t) {}
void RegionNothing(Z3DTexCacheRegion*) {}

// The array slot of an attribute: positions 0 to texture coordinates 7 at 11, the matrix arrays
// 12 and 13; NBT shares the normals' slot 1.
std::uint32_t ArraySlot(std::uint32_t attr) { return attr == GX_VA_NBT ? 1 : attr - GX_VA_POS; }

// The stride is cut to 8 bits, so it must stay below 256; the matrix arrays use 48 and 36.
void ArrayHostOrder(std::uint32_t attr, const void* base, std::uint32_t size, std::uint32_t stride) {
  GXSetArray(attr, base, size, static_cast<std::uint8_t>(stride), 1);
}

// Headless: no readable span is known, so the array is bound empty.
void ArrayUnsized(std::uint32_t attr, const void* base, std::uint32_t stride) {
  GXSetArray(attr, base, 0, static_cast<std::uint8_t>(stride), 1);
}

void GdArraySized(std::uint32_t attr, const void* base, std::uint32_t size, std::uint32_t stride) {
  GDWriteArrayPointer(attr, base, size, static_cast<std::uint8_t>(stride), 1);
}

// Writes only the stride register and no base. Attribute 13, texture coordinate 0, is slot 4.
void GdArrayNull(std::uint32_t attr, std::uint32_t stride) {
  GDWriteCPRegister(static_cast<std::uint8_t>(nimbus::gx::cp::kArrayStride + ArraySlot(attr)), stride);
}

std::uint32_t CaptureJointsNothing(Z3DModelInstance*, Mtx*, std::uint32_t, Mtx*, std::uint32_t) { return 0; }
void ApplyNothing(Z3DModelInstance*, Mtx*, std::uint32_t, Z3DSys*) {}
void RestoreNothing(Z3DModelInstance*, Mtx*, std::uint32_t, Mtx*, std::uint32_t) {}
bool ProfilerOff() { return false; }
std::uint64_t NoTime() { return 0; }
void AddNothing(std::uint32_t, std::uint64_t) {}

// Filled by position, so the order must follow the members of Z3DPortHooks. Some neighbours share
// a signature, such as setArrayHostOrder and gdSetArraySized, and swapping those would still
// compile.
constexpr Z3DPortHooks kDefaults = {
    CallNothing,        GDInitListObject, Z3DWriteTextureHost, Z3DWriteTlutHost, CaptureNothing,
    ModelMatrixNothing, RecordingNothing, SettingNothing,      RegionNothing,    Z3DWriteArrayBase,
    ArrayHostOrder,     ArrayUnsized,     GdArraySized,        GdArrayNull,      Z3DWriteNrmMatrixIndexed,
    CaptureJointsNothing, ApplyNothing,   RestoreNothing,      ProfilerOff,      NoTime,
    AddNothing,
};

// The working copy; kDefaults itself stays constant, so a reset has something to copy from.
Z3DPortHooks gHooks = kDefaults;

}  // namespace

// Returns a reference, so an entry assigned through it counts from the next call that looks it up.
Z3DPortHooks& Z3DPort() { return gHooks; }
void resetZ3DPort() { gHooks = kDefaults; }

// Texture objects of a model carry no id: the graphics layer keys them by their contents.
void Z3DWriteTextureHost(std::uint32_t map, const void* image, std::uint32_t width, std::uint32_t height,
                         std::uint32_t format, bool mipmapped, std::uint32_t tlutName) {
  // 37 bytes: header 3, map 1, address 8, four words 16, mipmap flag 1 and two words 8. The sum
  // must match the bytes put below.
  std::uint8_t* p = Z3DReserveRoom(3 + 1 + 8 + 4 * 4 + 1 + 4 + 4);
  p = PutU8(PutSubcommand(p, nimbus::gx::GX_NIMBUS_LOAD_TEXOBJ), map);
  // The record holds the image's address, not its pixels, so the image must stay in place for as
  // long as the list may run.
  p = PutU64(p, reinterpret_cast<std::uintptr_t>(image));
  // The innermost call writes first, giving width, height, format, palette name.
  p = Z3DPutU32(Z3DPutU32(Z3DPutU32(Z3DPutU32(p, width), height), format), tlutName);
  p = PutU8(p, mipmapped ? 1 : 0);
  Z3DPutU32(Z3DPutU32(p, 0), 0);  // id, data generation
}

void Z3DWriteTlutHost(std::uint32_t map, const void* palette, std::uint32_t format, std::uint32_t entryCount) {
  // 26 bytes: header 3, map 1, address 8, format 4, entry count 2 and two words 8.
  std::uint8_t* p = Z3DReserveRoom(3 + 1 + 8 + 4 + 2 + 4 + 4);
  p = PutU8(PutSubcommand(p, nimbus::gx::GX_NIMBUS_LOAD_TLUT), map);
  p = PutU64(p, reinterpret_cast<std::uintptr_t>(palette));
  // The entry count gets only 16 bits, unlike the sizes in the texture record.
  p = PutU16(Z3DPutU32(p, format), entryCount);
  Z3DPutU32(Z3DPutU32(p, 0), 0);
}

// Each FIFO writer below is one append: one room check, then its bytes.
void Z3DWriteArrayBase(std::uint32_t attr, const void* base, std::uint32_t size) {
  namespace fifo = nimbus::gx::fifo;
  const std::uint64_t address = reinterpret_cast<std::uintptr_t>(base);
  // The slot is part of the subcommand id, so the record needs no separate attribute field.
  const auto id = static_cast<std::uint16_t>(nimbus::gx::GX_NIMBUS_LOAD_ARRAYBASE + ArraySlot(attr));
  // 16 bytes: opcode 1, id 2, address 8, size 4 and a last byte. The size in the template must
  // match the offsets written.
  fifo::append<16>([=](std::uint8_t* d) {
    d[0] = nimbus::gx::kOpNimbus;
    fifo::store_be16(d + 1, id);
    fifo::store_be32(d + 3, static_cast<std::uint32_t>(address >> 32));
    fifo::store_be32(d + 7, static_cast<std::uint32_t>(address));
    fifo::store_be32(d + 11, size);
    d[15] = 1;
  });
}

// Command 0x28: nine words of the normal-matrix array entry into XF 0x400 + 3 id.
void Z3DWriteNrmMatrixIndexed(std::uint16_t index, std::uint32_t id) {
  namespace fifo = nimbus::gx::fifo;
  fifo::append<5>([=](std::uint8_t* d) {
    d[0] = nimbus::gx::kOpLoadIndexedNrm;
    fifo::store_be16(d + 1, index);
    // The low 12 bits hold the XF address and the top 4 the word count less one. Id 3 gives 0x400
    // + 9 with 8 above it, so 0x8409.
    fifo::store_be16(d + 3, static_cast<std::uint16_t>(((0x400 + 3 * id) & 0xFFF) | (8u << 12)));
  });
}
