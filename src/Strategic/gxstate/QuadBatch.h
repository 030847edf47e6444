// Many textured quads (drops, spots, sparks) drawn with one display list per frame. Two lists and
// two position arrays alternate frame by frame, so the list the graphics path may still read is
// never rewritten.
#pragma once

#include <cstdint>

#include "Strategic/gxstate/MatPacketGX.h"

class TQuadBatch {
 public:
  // The list's vertex count is 16 bits: four per quad plus the eight leading ones.
  static constexpr std::uint16_t kMaxCapacity = (0xFFFF - 8) / 4;

  TQuadBatch() = default;
  virtual ~TQuadBatch() = default;
  TQuadBatch(const TQuadBatch&) = delete;
  TQuadBatch& operator=(const TQuadBatch&) = delete;

  virtual void allocDisplayLists();
  virtual void init(std::uint16_t capacity);
  virtual void begin();
  // Corners as four points of three floats. False when the batch is full (nothing changes).
  bool addQuad(const float corners[4][3]);
  virtual void end();
  virtual void draw();

  std::uint16_t bufferIndex() const { return mBufferIndex; }
  std::uint16_t capacity() const { return mCapacity; }
  std::uint16_t quadCount() const { return mQuadCount; }
  const std::uint8_t* displayList(int buffer) const { return mDisplayLists[buffer & 1].get(); }
  const std::uint8_t* positions(int buffer) const { return mPositions[buffer & 1].get(); }
  std::uint32_t displayListSize() const { return mDisplayListSize; }
  // Bytes allocated for each display list.
  std::uint32_t displayListCapacity() const;

 protected:
  bool canAdd() const { return mQuadCount < mCapacity && mDisplayLists[mBufferIndex & 1]; }
  // Copies the corners and writes the quad's four vertices; the caller has checked room.
  void writeQuad(const float corners[4][3], std::uint32_t rotation);
  std::uint8_t* currentList() { return mDisplayLists[mBufferIndex].get(); }
  void callCurrentList();
  void releaseLists();

  std::uint16_t mBufferIndex = 0;
  std::uint16_t mCapacity = 0;
  std::uint16_t mQuadCount = 0;
  std::uint16_t mBytesPerVertex = 3;
  AlignedBytes mDisplayLists[2];
  AlignedBytes mPositions[2];
  std::uint32_t mDisplayListSize = 0;
};

// Quads with one colour each and a rotation of their texture corners. The caller sets the vertex
// descriptor and format (position index 16, colour index 8, texture coordinate index 8).
class TColorQuadBatch : public TQuadBatch {
 public:
  void allocDisplayLists() override;
  void init(std::uint16_t capacity) override;
  // colour: 0xRRGGBBAA. Corner k takes texture corner (rotation + k) modulo 4.
  bool addQuad(const float corners[4][3], std::uint32_t colour, std::uint32_t rotation);
  void draw() override;

  const std::uint8_t* colours(int buffer) const { return mColours[buffer & 1].get(); }

 private:
  AlignedBytes mColours[2];
};
