/*
 * Turns a loaded script binary into something the interpreter can read, and keeps the tables that
 * tie scripts to native code and game objects. The constructor checks the whole binary and then
 * swaps it in place; init() must follow, since it hashes the symbol names that bindNative
 * compares. Binding writes a native table index into the symbol record and marks it in mBound.
 * Natives, object handles and kept strings live in fixed-size tables shared by all scripts.
 * Objects are found through an open-addressed slot table, and forgetting one frees its entry under
 * a new generation.
 */
#include "Strategic/script/SpcScript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Strategic/script/SpcNatives.h"
#include "Zcore/ZCOHeap.h"

namespace {

std::uint32_t byteSwap(std::uint32_t v) { return __builtin_bswap32(v); }

// The tables have no lock: only the game thread makes scripts, binds natives and asks for handles.
constexpr std::uint32_t kNativeCapacity = TSpcScript::kNativeCapacity;
SpcNativeFunc sNatives[kNativeCapacity];
// Grows by one per new function and never shrinks, so an index written into a symbol record stays
// valid for the whole run.
std::uint32_t sNativeCount = 0;

constexpr std::uint32_t kHandleCapacity = 4096;
constexpr std::uint32_t kSlotMask = 0x3FFF;
void* sObjects[kHandleCapacity];
std::uint32_t sObjectCount = 0;
// Holds entry + 1, with 0 for an empty slot. There are four times as many slots as entries, so
// every probe reaches an empty slot and ends.
std::uint16_t sSlots[kSlotMask + 1];
// Handle = generation * 4096 + entry + 1: entries of forgotten objects are used again, and a stale
// handle, whose generation has passed, reads as null. Generation 0 gives the handles 1 to 4096.
std::uint32_t sGenerations[kHandleCapacity];
std::uint16_t sFree[kHandleCapacity];
std::uint32_t sFreeCount = 0;
// Keeps the largest handle within a positive 32-bit integer: generation 524286 with entry 4095
// gives 2147479552.
constexpr std::uint32_t kMaxGeneration = (0x7FFFFFFFu - kHandleCapacity) / kHandleCapacity;

// Entry 5 in generation 2 gives 2 * 4096 + 5 + 1 = 8198; splitHandle takes the 1 off again and
// gets 5 and 2 back.
std::uint32_t handleOf(std::uint32_t entry) { return sGenerations[entry] * kHandleCapacity + entry + 1; }

// Success means only that the entry has been used at some time. Callers must still compare the
// generation with the entry's current one.
bool splitHandle(std::int32_t handle, std::uint32_t& entry, std::uint32_t& generation) {
  if (handle < 1) return false;
  entry = static_cast<std::uint32_t>(handle - 1) % kHandleCapacity;
  generation = static_cast<std::uint32_t>(handle - 1) / kHandleCapacity;
  return entry < sObjectCount;
}

std::uint32_t firstSlot(const void* object) {
  std::uint64_t x = reinterpret_cast<std::uintptr_t>(object);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 29;
  return static_cast<std::uint32_t>(x & kSlotMask);
}

}  // namespace

TSpcScript::TSpcScript(void* binary, std::uint32_t size, const char* fileName)
    : mBinary(static_cast<std::uint8_t*>(binary)), mSize(size) {
  // The copy is cut to 95 characters and always ends in a zero byte.
  std::snprintf(mFileName, sizeof mFileName, "%s", fileName != nullptr ? fileName : "?");
  if (mBinary == nullptr) return;
  if (mSize < kHeaderSize) {
    ZCOReportf("script %s: %u bytes cannot hold the %u-byte header; the script is not run\n", mFileName, mSize,
               kHeaderSize);
    // A null mBinary is how a refused script is marked; init, bindNative and string test for it
    // before they touch the data.
    mBinary = nullptr;
    return;
  }
  // The code offset read in host order doubles as the mark: at most 0xFFFF means already swapped.
  const bool swapped = word(4) <= 0xFFFF;
  // Must come before the swap: it reads the fields in the order the file has them and fills the
  // members that the loops below use as bounds.
  if (!check(swapped)) {
    mBinary = nullptr;
    return;
  }
  // A binary that is already in host order stays as it is, since a second swap would undo the
  // first.
  if (swapped) return;
  // The header's first word is left alone; the swap starts with the code offset at byte 4.
  for (std::uint32_t off = 4; off < kHeaderSize; off += 4) setWord(off, byteSwap(word(off)));
  for (std::uint32_t i = 0; i < mStringCount; ++i) setWord(mStringTable + 4 * i, byteSwap(word(mStringTable + 4 * i)));
  for (std::uint32_t off = mSymbolTable; off < mSymbolTable + kSymbolSize * mSymbolCount; off += 4)
    setWord(off, byteSwap(word(off)));
}

// Copies the bytes because table offsets come from the file and need not be aligned. The range is
// not tested here, so the offset must already have been checked.
std::uint32_t TSpcScript::word(std::uint32_t offset) const {
  std::uint32_t v;
  std::memcpy(&v, mBinary + offset, 4);
  return v;
}

void TSpcScript::setWord(std::uint32_t offset, std::uint32_t value) { std::memcpy(mBinary + offset, &value, 4); }

// Every offset and count is checked against the loaded size before anything is swapped, so a bad
// binary is refused whole and left as it was.
bool TSpcScript::check(bool hostOrder) {
  // Reads a field in either byte order without writing, which lets a refused binary keep its
  // bytes.
  auto field = [&](std::uint32_t off) { return hostOrder ? word(off) : byteSwap(word(off)); };
  mCodeOffset = field(4);
  mStringTable = field(8);
  mStringCount = field(12);
  mSymbolTable = field(16);
  mSymbolCount = field(20);
  mGlobalCount = static_cast<std::int32_t>(field(24));
  // Held in 64 bits so that the sums of offsets and table lengths below cannot wrap.
  const std::uint64_t size = mSize;
  if (mCodeOffset > 0xFFFF || mCodeOffset > size) {
    ZCOReportf("script %s: code offset 0x%x lies outside the file (%u bytes) or above 0xFFFF; the script is not run\n",
               mFileName, mCodeOffset, mSize);
    return false;
  }
  // The offset is tested first, so the subtraction cannot go below zero. Dividing the room left
  // avoids 4 * count, which for 0x40000000 strings would wrap to 0 in 32 bits and pass.
  if (mStringTable > size || (size - mStringTable) / 4 < mStringCount) {
    ZCOReportf("script %s: %u strings at 0x%x run past the end of the file (%u bytes); the script is not run\n",
               mFileName, mStringCount, mStringTable, mSize);
    return false;
  }
  if (mSymbolTable > size || (size - mSymbolTable) / kSymbolSize < mSymbolCount) {
    ZCOReportf("script %s: %u symbols at 0x%x run past the end of the file (%u bytes); the script is not run\n",
               mFileName, mSymbolCount, mSymbolTable, mSize);
    return false;
  }
  // Words in both tables would be swapped twice. Strings at 0x40 with four entries end at 0x50, so
  // a symbol table at 0x48 is refused.
  if (mStringCount != 0 && mSymbolCount != 0 && mStringTable < mSymbolTable + std::uint64_t{kSymbolSize} * mSymbolCount &&
      mSymbolTable < mStringTable + std::uint64_t{4} * mStringCount) {
    ZCOReportf("script %s: the string table (0x%x) and the symbol table (0x%x) overlap; the script is not run\n",
               mFileName, mStringTable, mSymbolTable);
    return false;
  }
  if (mSymbolCount != 0 && mSymbolTable < kHeaderSize) {
    ZCOReportf("script %s: the symbol table (0x%x) overlaps the header; the script is not run\n", mFileName,
               mSymbolTable);
    return false;
  }
  if (mStringCount != 0 && mStringTable < kHeaderSize) {
    ZCOReportf("script %s: the string table (0x%x) overlaps the header; the script is not run\n", mFileName,
               mStringTable);
    return false;
  }
  // A string or name is usable when a zero byte follows its start within the file: every start at
  // or before the last zero byte is.
  std::uint64_t lastZero = 0;
  bool anyZero = false;
  // One backward scan finds the last zero byte, so each string or name below needs just one
  // comparison.
  for (std::uint64_t i = size; i-- > 0;)
    if (mBinary[i] == 0) {
      lastZero = i;
      anyZero = true;
      break;
    }
  auto terminated = [&](std::uint64_t start) { return anyZero && start <= lastZero; };
  // String offsets count from the end of the offset table: a table at 0x40 with three entries puts
  // the pool at 0x4C.
  const std::uint64_t stringPool = mStringTable + std::uint64_t{4} * mStringCount;
  for (std::uint32_t i = 0; i < mStringCount; ++i) {
    const std::uint32_t off = field(mStringTable + 4 * i);
    if (!terminated(stringPool + off)) {
      ZCOReportf("script %s: string %u at pool offset 0x%x has no end within the file (%u bytes); the script is not run\n",
                 mFileName, i, off, mSize);
      return false;
    }
  }
  // Names work the same way, with their pool right after the last symbol record.
  const std::uint64_t namePool = mSymbolTable + std::uint64_t{kSymbolSize} * mSymbolCount;
  for (std::uint32_t i = 0; i < mSymbolCount; ++i) {
    const std::uint32_t off = field(mSymbolTable + kSymbolSize * i + 4);
    if (!terminated(namePool + off)) {
      ZCOReportf("script %s: the name of symbol %u at pool offset 0x%x has no end within the file (%u bytes); the script is not run\n",
                 mFileName, i, off, mSize);
      return false;
    }
  }
  return true;
}

const char* TSpcScript::string(std::uint32_t index) const {
  if (mBinary == nullptr || index >= mStringCount) return nullptr;
  return reinterpret_cast<const char*>(mBinary + mStringTable + 4 * mStringCount + word(mStringTable + 4 * index));
}

// Unlike string(), this tests neither the binary nor the index.
const char* TSpcScript::symbolName(std::uint32_t index) const {
  return reinterpret_cast<const char*>(mBinary + mSymbolTable + kSymbolSize * mSymbolCount +
                                       word(mSymbolTable + kSymbolSize * index + 4));
}

// This word is filled in by init(); before that it holds whatever the file had there.
std::uint32_t TSpcScript::symbolHash(std::uint32_t index) const { return word(mSymbolTable + kSymbolSize * index + 12); }

std::uint32_t TSpcScript::symbolNative(std::uint32_t index) const {
  return word(mSymbolTable + kSymbolSize * index + 16);
}

// Each byte counts as signed whatever the platform's char is, so 0x83 adds -125. "ab" gives 97 * 3
// + 98 = 389, and long names wrap in 32 bits.
std::uint32_t TSpcScript::hashName(const char* name) {
  std::uint32_t h = 0;
  for (const char* p = name; *p != 0; ++p)
    h = h * 3 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*p)));
  return h;
}

// The hashes come first because bindNative relies on them. The subclass's natives come last, so
// one that reuses a core name replaces the core binding. bindUserNatives is virtual and would not
// reach the subclass from the base constructor, hence this separate step.
void TSpcScript::init() {
  if (mBinary == nullptr) return;
  for (std::uint32_t i = 0; i < mSymbolCount; ++i) setWord(mSymbolTable + kSymbolSize * i + 12, hashName(symbolName(i)));
  bindCoreNatives();
  bindUserNatives();
}

void TSpcScript::bindCoreNatives() {
  bindNative("yield", SpcNativeYield);
  bindNative("exit", SpcNativeExit);
  bindNative("lock", SpcNativeLock);
  bindNative("unlock", SpcNativeUnlock);
  bindNative("print", SpcNativePrint);
  bindNative("dump", SpcNativeDump);
  bindNative("int", SpcNativeInt);
  bindNative("float", SpcNativeFloat);
  bindNative("typeof", SpcNativeTypeof);
}

void TSpcScript::bindNative(const char* name, SpcNativeFunc func) {
  if (mBinary == nullptr) return;
  const std::uint32_t hash = hashName(name);
  for (std::uint32_t i = 0; i < mSymbolCount; ++i) {
    // The hash rules out nearly all symbols cheaply; different names can share one, so the text
    // comparison decides.
    if (symbolHash(i) != hash || std::strcmp(symbolName(i), name) != 0) continue;
    const std::uint32_t index = SpcPortRegisterNative(func);
    setWord(mSymbolTable + kSymbolSize * i + 16, index);
    // One bit per native index: index 33 sets bit 0 of mBound[1]. This is what boundNative reads
    // to tell a real binding from a number that came with the file.
    if (index != 0) mBound[(index - 1) / 32] |= 1u << ((index - 1) % 32);
    return;
  }
}

// Returns the existing index when the function is already known, so several scripts that bind the
// same builtin use up one entry.
std::uint32_t SpcPortRegisterNative(SpcNativeFunc func) {
  if (func == nullptr) return 0;
  for (std::uint32_t i = 0; i < sNativeCount; ++i)
    if (sNatives[i] == func) return i + 1;
  if (sNativeCount >= kNativeCapacity) {
    std::fputs("SpcPortRegisterNative: table full\n", stderr);
    std::abort();
  }
  sNatives[sNativeCount++] = func;
  return sNativeCount;
}

SpcNativeFunc SpcPortGetNative(std::uint32_t index) {
  if (index < 1 || index > sNativeCount) return nullptr;
  return sNatives[index - 1];
}

std::uint32_t SpcPortPtrToInt(void* object) {
  if (object == nullptr) return 0;
  std::uint32_t slot = firstSlot(object);
  // Linear probing: a match returns the handle the object already has, and the empty slot that
  // ends the search is where a new object goes.
  while (sSlots[slot] != 0) {
    const std::uint32_t entry = sSlots[slot] - 1u;
    if (sObjects[entry] == object) return handleOf(entry);
    slot = (slot + 1) & kSlotMask;
  }
  // Entries of forgotten objects are taken first, under their next generation.
  std::uint32_t entry;
  if (sFreeCount > 0) {
    // The entry freed last is used first. Its generation was raised when it was freed, so the
    // handle built from it is new.
    entry = sFree[--sFreeCount];
  } else if (sObjectCount < kHandleCapacity) {
    entry = sObjectCount++;
  } else {
    std::fputs("SpcPortPtrToInt: object handle table full\n", stderr);
    std::abort();
  }
  sObjects[entry] = object;
  sSlots[slot] = static_cast<std::uint16_t>(entry + 1);
  return handleOf(entry);
}

void* SpcPortIntToPtr(std::int32_t handle) {
  std::uint32_t entry, generation;
  // The generation test rejects a handle whose entry now serves another object.
  if (!splitHandle(handle, entry, generation) || generation != sGenerations[entry]) return nullptr;
  return sObjects[entry];
}

bool SpcPortHandleIssued(std::int32_t handle) {
  std::uint32_t entry, generation;
  if (!splitHandle(handle, entry, generation)) return false;
  // A free entry already carries its next generation, which no script has been given yet, so the
  // current generation counts only while an object is in the entry.
  return generation < sGenerations[entry] || (generation == sGenerations[entry] && sObjects[entry] != nullptr);
}

void SpcPortForgetPtr(const void* object) {
  if (object == nullptr) return;
  std::uint32_t hole = firstSlot(object);
  for (; sSlots[hole] != 0; hole = (hole + 1) & kSlotMask)
    if (sObjects[sSlots[hole] - 1u] == object) break;
  // The object never had a handle, so there is nothing to forget.
  if (sSlots[hole] == 0) return;
  const std::uint32_t entry = sSlots[hole] - 1u;
  // Cleared even when the entry is retired below: its generation then stays the same, and this
  // null is what makes the old handle read as null.
  sObjects[entry] = nullptr;
  // A new generation keeps the old handle null once the entry names another object; an entry
  // whose generations are used up is retired.
  if (sGenerations[entry] < kMaxGeneration) {
    ++sGenerations[entry];
    sFree[sFreeCount++] = static_cast<std::uint16_t>(entry);
  }
  // Close the hole in the probe run: later slots whose home lies outside (hole, slot] move into it.
  sSlots[hole] = 0;
  for (std::uint32_t slot = (hole + 1) & kSlotMask; sSlots[slot] != 0; slot = (slot + 1) & kSlotMask) {
    const std::uint32_t home = firstSlot(sObjects[sSlots[slot] - 1u]);
    // With the hole at 5 and an object at slot 7, a home of 6 stays, while a home of 5 must move
    // or its probe would stop at the hole. The second form covers runs that wrap past the last
    // slot.
    const bool stays = hole < slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
    if (stays) continue;
    sSlots[hole] = sSlots[slot];
    sSlots[slot] = 0;
    hole = slot;
  }
}

void SpcPortForgetRange(const void* from, const void* to) {
  const auto lo = reinterpret_cast<std::uintptr_t>(from), hi = reinterpret_cast<std::uintptr_t>(to);
  // Forgetting during the walk is fine, since it rearranges slots and leaves the entries in place.
  for (std::uint32_t entry = 0; entry < sObjectCount; ++entry) {
    const auto at = reinterpret_cast<std::uintptr_t>(sObjects[entry]);
    if (sObjects[entry] != nullptr && lo <= at && at < hi) SpcPortForgetPtr(sObjects[entry]);
  }
}

namespace {

constexpr std::uint32_t kKeptCapacity = 4096;
constexpr std::uint32_t kKeptSlots = 8192;  // twice the capacity: probes stay short
constexpr std::size_t kKeptMaxLength = 255;
const char* sKept[kKeptSlots];
std::uint32_t sKeptCount = 0;
bool sKeptFullReported = false;

// Covers just the kept length, so a text longer than 255 bytes finds the copy made from its first
// 255.
std::uint32_t keptHash(const char* text, std::size_t length) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) h = (h ^ static_cast<std::uint8_t>(text[i])) * 16777619u;
  return h;
}

}  // namespace

const char* SpcPortKeepString(const char* text) {
  if (text == nullptr || *text == '\0') return "";
  const std::size_t length = strnlen(text, kKeptMaxLength);
  std::uint32_t slot = keptHash(text, length) & (kKeptSlots - 1);
  for (; sKept[slot] != nullptr; slot = (slot + 1) & (kKeptSlots - 1)) {
    // The check for the end byte keeps "Bo" from matching a kept "Box".
    if (std::strncmp(sKept[slot], text, length) == 0 && sKept[slot][length] == '\0') return sKept[slot];
  }
  // Tested after the search, so texts kept earlier are still found when the table is full.
  if (sKeptCount >= kKeptCapacity) {
    if (!sKeptFullReported) std::fputs("SpcPortKeepString: table full, further names read as empty\n", stderr);
    sKeptFullReported = true;
    return "";
  }
  // The process heap: no stage heap released under the scripts takes the copies with it.
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  // Nothing has been stored at this point, so a later call with the same text tries again.
  if (copy == nullptr) {
    std::fputs("SpcPortKeepString: out of memory, the name reads as empty\n", stderr);
    return "";
  }
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  sKept[slot] = copy;
  ++sKeptCount;
  return copy;
}
