// Raw GX commands that material packet callbacks write right before a shape is drawn, and a base
// class that records a display list of its own, growing its buffer until the list fits.
#pragma once

#include <cstdint>
#include <memory>

#include "Z3D/Z3DMatValues.h"
#include "nimbus/gx/objects.h"
#include "port/console/gd/gd.h"

// A zeroed buffer aligned to 32 bytes, as GX reads display lists and arrays.
struct AlignedFree32 {
  void operator()(std::uint8_t* p) const;
};
using AlignedBytes = std::unique_ptr<std::uint8_t[], AlignedFree32>;
AlignedBytes makeAligned32(std::uint32_t size);

// Material colour of channel (channel & 1), as an XF write.
void writeMatColor(std::uint32_t channel, const GXColor& color);
// TEV colour register `reg` from a signed colour: the blue-green word goes three times, as the
// register needs for the value to settle.
void writeTevColorS10(std::uint32_t reg, const GXColorS10& color);
// Konst colour register `reg` from an RGBA colour.
void writeKonstColor(std::uint32_t reg, const GXColor& color);
// Fog parameters and colour. Equal start and end (or equal near and far) write a fog of A = 0,
// B = 0.5 and C = 0.
void writeFog(std::uint32_t type, float startZ, float endZ, float nearZ, float farZ, const GXColor& color);
// writeFog with the record's values, its range table when enabled, and in every case the range
// register.
void writeFogWithRange(const Z3DFogParams& fog);

// Records the commands of writeCommands into a display list of its own. A list that does not fit
// is recorded again into a buffer of twice the size, as often as needed.
class TDisplayListRecorder {
 public:
  TDisplayListRecorder() = default;
  virtual ~TDisplayListRecorder();
  TDisplayListRecorder(const TDisplayListRecorder&) = delete;
  TDisplayListRecorder& operator=(const TDisplayListRecorder&) = delete;

  // A zeroed, 32-byte aligned buffer of `size` rounded up to 32 bytes.
  void create(std::uint32_t size);
  void record();
  // The buffer is gone (its heap was released): the next record starts from a new buffer.
  void releaseBuffer();

  const std::uint8_t* buffer() const { return mBuffer.get(); }
  std::uint32_t bufferSize() const { return mSize; }
  // Bytes of the last complete recording, padded to 32.
  std::uint32_t listSize() const { return mListSize; }
  bool isRecorded() const { return mRecorded != 0; }

 protected:
  virtual void writeCommands() = 0;

 private:
  static void onOverflow();
  void recordOnce();

  AlignedBytes mBuffer;
  GDListObject mList{};
  std::uint32_t mSize = 0;
  std::uint32_t mListSize = 0;
  std::uint8_t mRecorded = 0;
  std::uint8_t mOverflow = 0;
};
