// Reads of the file input stream go straight to the file at the stream's position.
#include "Zstream/ZSPFileInputStream.h"

#include "Zcore/ZCOFile.h"

std::int32_t ZSPFileInputStream::length() const { return static_cast<std::int32_t>(mFile->fileSize()); }

std::int32_t ZSPFileInputStream::readRaw(void* destination, std::int32_t count) {
  if (!mFile->isOpen() || count <= 0) return 0;
  const std::uint32_t size = mFile->fileSize();
  const auto at = static_cast<std::uint32_t>(mPosition);
  if (at >= size) return 0;
  if (static_cast<std::uint32_t>(count) > size - at) count = static_cast<std::int32_t>(size - at);
  const std::int32_t got = mFile->readAt(destination, count, at);
  // A failed read delivers nothing; the caller's short count sets the error bit.
  if (got <= 0) return 0;
  mPosition += got;
  return got;
}

std::int32_t ZSPFileInputStream::seekRaw(std::int32_t offset, int origin) {
  const std::int32_t before = mPosition;
  mPosition = ZSPSeekTarget(mPosition, length(), offset, origin);
  return mPosition - before;
}
