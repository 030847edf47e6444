/*
 * Builds one indexed GX_QUADS display list for a batch of quads and draws it with a single call.
 * After init, each frame goes through begin, addQuad, end and draw in that order: begin switches
 * to the other buffer pair, addQuad appends corners and vertex indices, and end fills in the
 * vertex count and the size that draw needs. TColorQuadBatch adds a colour index to each vertex
 * and a colour array per buffer.
 */
#include "Strategic/gxstate/QuadBatch.h"

#include <algorithm>
#include <cstring>

#include "nimbus/gx/gx.h"
#include "port/main.h"

namespace {

// Texture corners (0, 0), (1, 0), (1, 1), (0, 1) as unsigned bytes with 7 fraction bits.
alignas(32) const std::uint8_t kCornerCoords[8] = {0, 0, 128, 0, 128, 128, 0, 128};

// The list opens with two quads whose vertices all use index 0. Their corners coincide, so they
// cover no pixels.
constexpr std::uint32_t kLeadingVertices = 8;
constexpr std::uint32_t kQuadPositionBytes = 4 * 3 * sizeof(float);

std::uint32_t batchRoundUp32(std::uint32_t n) { return (n + 31u) & ~31u; }

// The 3 is the primitive byte and the 16-bit vertex count. One quad at 3 bytes per vertex takes 3
// + 24 + 12 = 39 bytes, which rounds up to 64.
std::uint32_t listBytes(std::uint32_t quads, std::uint32_t bytesPerVertex) {
  return 3 + kLeadingVertices * bytesPerVertex + quads * 4 * bytesPerVertex;
}

void setArrayHostOrder(std::uint32_t attr, const void* data, std::uint32_t size, std::uint32_t stride) {
  GXSetArray(attr, data, size, static_cast<std::uint8_t>(stride), 1);
}

}  // namespace

std::uint32_t TQuadBatch::displayListCapacity() const { return batchRoundUp32(listBytes(mCapacity, mBytesPerVertex)); }

// The primitive byte is written once here, since end and writeQuad leave byte 0 alone. An empty
// batch still gets room for one quad's positions.
void TQuadBatch::allocDisplayLists() {
  const std::uint32_t size = displayListCapacity();
  for (int i = 0; i < 2; ++i) {
    mDisplayLists[i] = makeAligned32(size);
    mPositions[i] = makeAligned32(std::max<std::uint32_t>(mCapacity, 1) * kQuadPositionBytes);
    if (!mDisplayLists[i] || !mPositions[i]) return releaseLists();
    mDisplayLists[i][0] = GX_QUADS;
  }
}

// Short of memory a batch holds nothing: no quad is taken and nothing is drawn.
void TQuadBatch::releaseLists() {
  for (int i = 0; i < 2; ++i) {
    mDisplayLists[i].reset();
    mPositions[i].reset();
  }
  mCapacity = 0;
  mQuadCount = 0;
}

void TQuadBatch::init(std::uint16_t capacity) {
  begin();
  mBytesPerVertex = 3;
  mCapacity = std::min(capacity, kMaxCapacity);
  allocDisplayLists();
}

void TQuadBatch::begin() {
  mQuadCount = 0;
  mBufferIndex ^= 1;
}

// A vertex is the position index, high byte first, then the colour index if there is one, then the
// texture corner. Corner 1 of quad 2 has position index 9 and, with rotation 3, texture corner 0.
void TQuadBatch::writeQuad(const float corners[4][3], std::uint32_t rotation) {
  const std::uint32_t quad = mQuadCount;
  std::memcpy(mPositions[mBufferIndex].get() + quad * kQuadPositionBytes, corners, kQuadPositionBytes);
  std::uint8_t* v = currentList() + 3 + (kLeadingVertices + quad * 4) * mBytesPerVertex;
  for (std::uint32_t k = 0; k < 4; ++k) {
    const std::uint32_t position = quad * 4 + k;
    *v++ = static_cast<std::uint8_t>(position >> 8);
    *v++ = static_cast<std::uint8_t>(position);
    // Colour indices repeat after 64 quads, so quad 70 uses entry 6. This must match the limit of
    // 64 entries in TColorQuadBatch::draw.
    if (mBytesPerVertex == 4) *v++ = static_cast<std::uint8_t>(quad % 64);
    *v++ = static_cast<std::uint8_t>((rotation + k) % 4);
  }
  ++mQuadCount;
}

bool TQuadBatch::addQuad(const float corners[4][3]) {
  if (!canAdd()) return false;
  writeQuad(corners, 0);
  return true;
}

void TQuadBatch::end() {
  std::uint8_t* list = currentList();
  if (list == nullptr) return;
  // At kMaxCapacity, 16381 quads, this is 65532, which still fits the two count bytes.
  const std::uint32_t vertices = mQuadCount * 4u + kLeadingVertices;
  list[1] = static_cast<std::uint8_t>(vertices >> 8);
  list[2] = static_cast<std::uint8_t>(vertices);
  const std::uint32_t used = listBytes(mQuadCount, mBytesPerVertex);
  // The call covers the size rounded up to 32, so the tail is zeroed to no-operation commands;
  // otherwise bytes from an earlier, longer list would be run.
  std::memset(list + used, 0, batchRoundUp32(used) - used);
  mDisplayListSize = used;
}

void TQuadBatch::callCurrentList() {
  // The arrays are rewritten in place, so vertices cached from their earlier contents must be
  // dropped before the call.
  GXDiscardVtxCache();
  port::call_display_list(currentList(), batchRoundUp32(mDisplayListSize));
}

// Needs end to have run for this frame, as the list's size and vertex count come from there.
void TQuadBatch::draw() {
  if (mQuadCount == 0) return;
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_INDEX16);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_INDEX8);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U8, 7);
  setArrayHostOrder(GX_VA_POS, mPositions[mBufferIndex].get(), mQuadCount * kQuadPositionBytes, 12);
  setArrayHostOrder(GX_VA_TEX0, kCornerCoords, sizeof kCornerCoords, 2);
  // The leading vertices stay index 0 whatever was written over them.
  std::memset(currentList() + 3, 0, kLeadingVertices * mBytesPerVertex);
  callCurrentList();
}

// If the base class ran short of memory, the capacity is already 0 and these arrays get their
// smallest size.
void TColorQuadBatch::allocDisplayLists() {
  TQuadBatch::allocDisplayLists();
  for (auto& colours : mColours) {
    colours = makeAligned32(std::max<std::uint32_t>(mCapacity, 1) * 4);
    if (!colours) releaseLists();
  }
}

void TColorQuadBatch::init(std::uint16_t capacity) {
  begin();
  mBytesPerVertex = 4;
  mCapacity = std::min(capacity, kMaxCapacity);
  allocDisplayLists();
}

bool TColorQuadBatch::addQuad(const float corners[4][3], std::uint32_t colour, std::uint32_t rotation) {
  if (!canAdd()) return false;
  // The colour goes in before writeQuad, which advances mQuadCount. 0x11223344 is stored as the
  // bytes 11 22 33 44.
  std::uint8_t* c = mColours[mBufferIndex].get() + mQuadCount * 4;
  c[0] = static_cast<std::uint8_t>(colour >> 24);
  c[1] = static_cast<std::uint8_t>(colour >> 16);
  c[2] = static_cast<std::uint8_t>(colour >> 8);
  c[3] = static_cast<std::uint8_t>(colour);
  writeQuad(corners, rotation);
  return true;
}

void TColorQuadBatch::draw() {
  if (mQuadCount == 0) return;
  setArrayHostOrder(GX_VA_POS, mPositions[mBufferIndex].get(), mQuadCount * kQuadPositionBytes, 12);
  setArrayHostOrder(GX_VA_CLR0, mColours[mBufferIndex].get(), std::min<std::uint32_t>(mQuadCount, 64) * 4, 4);
  setArrayHostOrder(GX_VA_TEX0, kCornerCoords, sizeof kCornerCoords, 2);
  callCurrentList();
}
