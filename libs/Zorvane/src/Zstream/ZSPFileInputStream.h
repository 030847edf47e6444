// The seekable input stream over an engine file: the ARAM stream and loaders read disc files through it.
#pragma once

#include <cstdint>

#include "Zstream/ZSPStream.h"

class ZCOFile;

// Does not own the file; the file outlives the stream.
class ZSPFileInputStream : public ZSPRandomInputStream {
public:
  explicit ZSPFileInputStream(ZCOFile* file) : mFile(file) {}

  // Nothing from a closed file; a read is cut at the end of the file.
  std::int32_t readRaw(void* destination, std::int32_t count) override;
  std::int32_t length() const override;
  std::int32_t position() const override { return mPosition; }
  std::int32_t seekRaw(std::int32_t offset, int origin) override;

  ZCOFile* mFile;
  std::int32_t mPosition = 0;
};
