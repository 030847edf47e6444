// The engine's abstract file: what streams and loaders need of a file, whatever holds its bytes.
#pragma once

#include <cstdint>

#include "Zcore/ZCOHeap.h"

// Callers only use the virtual operations, so code that merely reads through a ZCOFile (the file
// stream) needs this header and nothing of the kernel's library.
class ZCOFile : public ZCODisposable {
public:
  ZCOFile() = default;
  ~ZCOFile() override = default;

  // An open file answers true at once.
  virtual bool openPath(const char* path) = 0;
  virtual void close() = 0;
  // Reads exactly `length` bytes at `offset` into `buffer` (never more); returns the count read, or a
  // negative value when the read failed.
  virtual std::int32_t readAt(void* buffer, std::int32_t length, std::uint32_t offset) = 0;
  // -1 when the file cannot be written.
  virtual std::int32_t writeAt(const void* buffer, std::int32_t length, std::uint32_t offset) = 0;
  virtual std::uint32_t fileSize() const = 0;
  virtual bool openEntry(std::int32_t entry) = 0;

  bool isOpen() const { return mOpen; }

  bool mOpen = false;
};
