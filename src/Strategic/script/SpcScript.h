// One loaded script binary (".sb"): its tables swapped to host order in place, its symbol names
// hashed and bound to native functions; and the process-wide native and object-handle tables that
// every script shares.
#pragma once

#include <cstdint>

class TSpcInterpreter;

// A builtin: takes its arguments from the interpreter's value stack and leaves one result there.
using SpcNativeFunc = void (*)(TSpcInterpreter* interp, std::uint32_t argCount);

class TSpcScript {
public:
  static constexpr std::uint32_t kHeaderSize = 28;
  static constexpr std::uint32_t kSymbolSize = 20;

  // `size` is the number of bytes loaded and `fileName` names the file in reports. A binary whose
  // offsets or counts do not fit in `size` is reported and left untouched; the script then holds
  // no binary and runs nothing. A null binary is kept and nothing else happens.
  TSpcScript(void* binary, std::uint32_t size, const char* fileName);
  // The binary belongs to the resource loader and is not freed here.
  virtual ~TSpcScript() {}
  virtual void bindUserNatives() {}

  // Hashes every symbol name, then binds the core builtins and the subclass's natives.
  void init();
  void bindCoreNatives();
  // Binds `func` to the first symbol named `name`; a null function removes the binding. A name the
  // script does not use is ignored and the function is not registered.
  void bindNative(const char* name, SpcNativeFunc func);

  static std::uint32_t hashName(const char* name);

  // The checked view the interpreter works on (valid only while binary() is not null).
  std::uint8_t* binary() const { return mBinary; }
  const char* fileName() const { return mFileName; }
  std::uint32_t size() const { return mSize; }
  std::uint32_t codeOffset() const { return mCodeOffset; }
  std::uint32_t stringCount() const { return mStringCount; }
  std::uint32_t symbolCount() const { return mSymbolCount; }
  std::int32_t globalCount() const { return mGlobalCount; }
  // String `index` of the pool, or null when the index is beyond the table.
  const char* string(std::uint32_t index) const;
  // Symbol record `index`'s name and native index; index must be below symbolCount().
  const char* symbolName(std::uint32_t index) const;
  std::uint32_t symbolHash(std::uint32_t index) const;
  std::uint32_t symbolNative(std::uint32_t index) const;
  // Whether this script bound the native of that index. A native index the file itself holds names
  // whatever the table has there, so only natives the script bound may run.
  bool boundNative(std::uint32_t nativeIndex) const {
    return nativeIndex != 0 && nativeIndex <= kNativeCapacity && (mBound[(nativeIndex - 1) / 32] >> ((nativeIndex - 1) % 32) & 1u) != 0;
  }
  static constexpr std::uint32_t kNativeCapacity = 1024;

private:
  bool check(bool hostOrder);
  std::uint32_t word(std::uint32_t offset) const;
  void setWord(std::uint32_t offset, std::uint32_t value);

  std::uint8_t* mBinary;
  std::uint32_t mSize;
  char mFileName[96];  // a copy, so callers may pass a path built on their stack
  std::uint32_t mCodeOffset = 0;
  std::uint32_t mStringTable = 0;
  std::uint32_t mStringCount = 0;
  std::uint32_t mSymbolTable = 0;
  std::uint32_t mSymbolCount = 0;
  std::int32_t mGlobalCount = 0;
  std::uint32_t mBound[kNativeCapacity / 32] = {};
};

// The native table: 1-based indices, each function once. 0 for a null function. A 1025th distinct
// function stops the process.
std::uint32_t SpcPortRegisterNative(SpcNativeFunc func);
// Null for index 0 and for indices beyond the count.
SpcNativeFunc SpcPortGetNative(std::uint32_t index);

// The object-handle table: script values hold 32 bits, so objects travel as 1-based handles. The
// same object keeps its handle while it lives; null gives 0. A 4097th live object stops the process.
std::uint32_t SpcPortPtrToInt(void* object);
// Null for handles below 1, beyond the count, and for handles whose object was forgotten.
void* SpcPortIntToPtr(std::int32_t handle);
// Whether the handle was ever given out (its object may have gone since).
bool SpcPortHandleIssued(std::int32_t handle);
// Called as an object that scripts may hold goes away: its handle then reads as null for good, so a
// script can never reach a destroyed object through it. The entry serves a later object under a new
// handle, so objects that come and go stage after stage never fill the table.
void SpcPortForgetPtr(const void* object);
// Forgets every object whose address lies in [from, to): a heap released whole runs no destructor
// of the objects in it.
void SpcPortForgetRange(const void* from, const void* to);

// A lasting copy of a text that a builtin takes from an object (its name): script values may keep
// it after the object is destroyed or renamed. Equal texts share one copy, kept for the whole run;
// at most 255 bytes are kept. Null and the empty text give "", as does a full table (4096 texts,
// reported once) or a copy that finds no memory (reported). Game thread only.
const char* SpcPortKeepString(const char* text);
