// The display-list writer: encodes GX commands, big-endian, into a caller's buffer. The list
// management, byte writers and command writers; the state writers build on these.
#pragma once

#include <cstdint>

struct GDListObject {
  std::uint8_t* start;
  std::uint32_t length;
  std::uint8_t* cursor;
  std::uint8_t* end;
};

using GDOverflowHandler = void (*)();

// The list every writer appends to. Callers set and read it directly; lists are recorded from one
// emulated thread at a time and a recorder that switches lists restores the previous one.
extern GDListObject* GDCurrentList;

void GDInitListObject(GDListObject* list, void* start, std::uint32_t length);
void GDFlushToMemory();
void GDPadTo32Bytes();
// With a handler installed, runs it; without one the overflow is fatal ("nimbus::gd").
void GDReportOverflow();
void GDInstallOverflowHandler(GDOverflowHandler handler);
GDOverflowHandler GDGetOverflowHandler();

void GDCheckRoom(std::uint32_t bytes);
void GDWriteRawByte(std::uint8_t value);
void GDWriteU8(std::uint8_t value);
void GDWriteU16(std::uint16_t value);
void GDWriteU32(std::uint32_t value);
void GDWriteU64(std::uint64_t value);
void GDWriteF32(float value);

void GDWriteBPCommand(std::uint32_t value);
void GDWriteCPRegister(std::uint8_t reg, std::uint32_t value);
void GDWriteXFRegister(std::uint16_t address, std::uint32_t value);
void GDWriteXFHeader(std::uint16_t address, std::uint8_t count);
void GDWriteXFIndexedA(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteXFIndexedB(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteXFIndexedC(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteXFIndexedD(std::uint16_t address, std::uint8_t count, std::uint16_t index);
void GDWriteSubcommandHeader(std::uint16_t id);
void GDWritePhysicalAddress(const void* pointer);
