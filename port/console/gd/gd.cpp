// The display-list writer's list management, byte writers and command writers.
#include "port/console/gd/gd.h"

#include <cstring>

#include "nimbus/input/address.h"
#include "nimbus/log.h"
#include "port/console/os/os.h"

// Appends big-endian commands to the list that GDCurrentList points to, which must be set before
// any writer runs. Command writers are built from the byte writers, which check room through Room
// and store through Put, moving the cursor towards the end. When an item does not fit, the
// installed overflow handler runs and the check is repeated on whatever list is then current.
GDListObject* GDCurrentList = nullptr;

namespace {

GDOverflowHandler gOverflowHandler = nullptr;

// Relies on the cursor never passing the end; a negative difference would turn into a huge
// unsigned one.
bool Fits(std::uint32_t bytes) {
  return static_cast<std::uintptr_t>(GDCurrentList->end - GDCurrentList->cursor) >= bytes;
}

// Room check of every byte writer: a handler may switch lists, so the item goes to whatever list is
// current once it returns. When even that list has no room the item is dropped: a list that
// overflowed is recorded again by its owner, and nothing may land past a list's end.
inline bool Room(std::uint32_t bytes) {
  if (Fits(bytes)) return true;
  GDReportOverflow();
  return Fits(bytes);
}

// Checks nothing itself: the caller has already made sure of the room.
inline void Put(std::uint8_t value) { *GDCurrentList->cursor++ = value; }

// The last word holds count - 1 in its top four bits and the address in the low twelve: address
// 0x600 with count 12 gives 0xB600. Counts run from 1 to 16.
void WriteXFIndexed(std::uint8_t opcode, std::uint16_t address, std::uint8_t count, std::uint16_t index) {
  GDWriteU8(opcode);
  GDWriteU16(index);
  GDWriteU16(static_cast<std::uint16_t>((address & 0xFFF) | ((count - 1) << 12)));
}

}  // namespace

// Does not clear the buffer or make the list current.
void GDInitListObject(GDListObject* list, void* start, std::uint32_t length) {
  list->start = static_cast<std::uint8_t*>(start);
  list->cursor = list->start;
  list->length = length;
  list->end = list->start + length;
}

// Covers the whole buffer, not just the part written so far.
void GDFlushToMemory() { DCStoreDataRange(GDCurrentList->start, GDCurrentList->length); }

// Aligns the cursor's address, not its offset in the list: an address ending in 0x2D gets 19 zero
// bytes. A full list ends the padding early without a report.
void GDPadTo32Bytes() {
  while ((reinterpret_cast<std::uintptr_t>(GDCurrentList->cursor) & 31) != 0 && Fits(1)) Put(0);
}

// Returns after a handler has run, so the caller must check the room again.
void GDReportOverflow() {
  if (gOverflowHandler != nullptr) {
    gOverflowHandler();
    return;
  }
  static constexpr char kMessage[] = "GDWrite: display list overflowed";
  nimbus::log_write(nimbus::LogLevel::Fatal, "nimbus::gd", kMessage, sizeof(kMessage) - 1);
  nimbus::abort_after_fatal();
}

void GDInstallOverflowHandler(GDOverflowHandler handler) { gOverflowHandler = handler; }
GDOverflowHandler GDGetOverflowHandler() { return gOverflowHandler; }

void GDCheckRoom(std::uint32_t bytes) { Room(bytes); }

// No overflow report, but still never past the end.
void GDWriteRawByte(std::uint8_t value) {
  if (Fits(1)) Put(value);
}

void GDWriteU8(std::uint8_t value) {
  if (Room(1)) Put(value);
}

void GDWriteU16(std::uint16_t value) {
  // Checked for the whole item, so a value is written completely or not at all.
  if (!Room(2)) return;
  Put(static_cast<std::uint8_t>(value >> 8));
  Put(static_cast<std::uint8_t>(value));
}

void GDWriteU32(std::uint32_t value) {
  if (!Room(4)) return;
  for (int shift = 24; shift >= 0; shift -= 8) Put(static_cast<std::uint8_t>(value >> shift));
}

void GDWriteU64(std::uint64_t value) {
  if (!Room(8)) return;
  for (int shift = 56; shift >= 0; shift -= 8) Put(static_cast<std::uint8_t>(value >> shift));
}

void GDWriteF32(float value) {
  std::uint32_t bits;
  // Copies the bit pattern without converting the value: 1.0f is written as 3F 80 00 00.
  std::memcpy(&bits, &value, sizeof(bits));
  GDWriteU32(bits);
}

// Takes five bytes, with room checked per item, so the handler may run between the opcode and the
// value.
void GDWriteBPCommand(std::uint32_t value) {
  GDWriteU8(0x61);
  GDWriteU32(value);
}

void GDWriteCPRegister(std::uint8_t reg, std::uint32_t value) {
  GDWriteU8(0x08);
  GDWriteU8(reg);
  GDWriteU32(value);
}

void GDWriteXFRegister(std::uint16_t address, std::uint32_t value) {
  GDWriteU8(0x10);
  // The count field holds the number of values minus one, here a single value.
  GDWriteU16(0x0000);
  GDWriteU16(address);
  GDWriteU32(value);
}

// Writes only the header; the caller must follow it with count 32-bit values.
void GDWriteXFHeader(std::uint16_t address, std::uint8_t count) {
  GDWriteU8(0x10);
  GDWriteU16(static_cast<std::uint16_t>(count - 1));
  GDWriteU16(address);
}

void GDWriteXFIndexedA(std::uint16_t address, std::uint8_t count, std::uint16_t index) {
  WriteXFIndexed(0x20, address, count, index);
}
void GDWriteXFIndexedB(std::uint16_t address, std::uint8_t count, std::uint16_t index) {
  WriteXFIndexed(0x28, address, count, index);
}
void GDWriteXFIndexedC(std::uint16_t address, std::uint8_t count, std::uint16_t index) {
  WriteXFIndexed(0x30, address, count, index);
}
void GDWriteXFIndexedD(std::uint16_t address, std::uint8_t count, std::uint16_t index) {
  WriteXFIndexed(0x38, address, count, index);
}

void GDWriteSubcommandHeader(std::uint16_t id) {
  GDWriteU8(0x50);
  GDWriteU16(id);
}

void GDWritePhysicalAddress(const void* pointer) {
  GDWriteU32(host_to_physical(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer))));
}
