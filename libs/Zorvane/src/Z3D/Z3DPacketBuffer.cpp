// The packet buffer: buckets of material packets, their insertion by sort mode and their drawing.
#include "Z3D/Z3DPacketBuffer.h"

#include <atomic>
#include <cmath>
#include <new>

#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexture.h"
#include "Z3D/Z3DTransform.h"

namespace {

// Frame numbers of all buffers; 0 is never given out, so a new packet is in no frame.
std::atomic<std::uint32_t> gNextFrame{1};

// Draws the next stamp from the one counter that all buffers share. fetch_add returns the value
// before the addition, so the first call gives 1. After 0xFFFFFFFF the counter wraps to 0, and the
// second draw skips that value.
std::uint32_t NewFrame() {
  std::uint32_t frame = gNextFrame.fetch_add(1, std::memory_order_relaxed);
  if (frame == 0) frame = gNextFrame.fetch_add(1, std::memory_order_relaxed);
  return frame;
}

// Takes the head by reference, so the same code serves a bucket and a list packet's child chain.
// The old head must be saved in mNext before it is overwritten, and the stamp is what makes a
// second entry in this frame fail.
void LinkAtHead(Z3DPacket*& head, Z3DPacket* packet, std::uint32_t frame) {
  packet->mNext = head;
  packet->mEnteredFrame = frame;
  head = packet;
}

// The texture key of mode 0: the address of texture 0's image header in the current texture set.
std::uint32_t TextureKey(const Z3DMaterialPacket& packet) {
  const Z3DMaterial* m = packet.mMaterial;
  if (m == nullptr || m->mTevBlock == nullptr) return 0;
  const std::uint16_t texture = m->mTevBlock->getTexNo(0);
  const Z3DTextureTable* set = gZ3DSys.mTextureSet;
  if (texture == 0xFFFF || set == nullptr) return 0;
  // Headers are 32 bytes each, so texture 3 has its key 96 bytes past the first header.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(set->mHeaders) + std::uintptr_t{texture} * 32);
}

}  // namespace

// Earlier buckets are not freed here, so call release before setting up a second time.
bool Z3DPacketBuffer::setup(std::uint32_t buckets) {
  // The trailing () zeroes every chain head. The 32-byte alignment obliges release to use the
  // aligned delete.
  mBuckets = buckets != 0 ? new (std::align_val_t{32}, std::nothrow) Z3DPacket*[buckets]() : nullptr;
  mBucketCount = mBuckets != nullptr ? buckets : 0;
  mDrawMode = 0;
  mSortMode = kSortTexture;
  mNear = 1.0f;
  mFar = 10000.0f;
  // 8 buckets give a step of 1249.875. N = 0 takes the whole range and avoids a division by zero.
  mZStep = buckets != 0 ? 9999.0f / static_cast<float>(buckets) : 9999.0f;
  mReference = nullptr;
  mListPacket = nullptr;
  mFrame = NewFrame();
  return mBuckets != nullptr;
}

void Z3DPacketBuffer::release() {
  ::operator delete[](mBuckets, std::align_val_t{32});
  mBuckets = nullptr;
  mBucketCount = 0;
}

// Only the heads are dropped; the packets keep their old links and stamps. The new frame number
// makes those stamps stale, so the same packets can be entered again.
void Z3DPacketBuffer::clear() {
  for (std::uint32_t i = 0; i < mBucketCount; ++i) mBuckets[i] = nullptr;
  mListPacket = nullptr;
  mFrame = NewFrame();
}

void Z3DPacketBuffer::drawAll() const {
  for (std::uint32_t k = 0; k < mBucketCount; ++k) {
    // With 8 buckets, mode 1 turns k = 0 into bucket 7 and k = 7 into bucket 0.
    const std::uint32_t i = mDrawMode == 1 ? mBucketCount - 1 - k : k;
    for (Z3DPacket* p = mBuckets[i]; p != nullptr; p = p->mNext) p->draw();
  }
}

bool Z3DPacketBuffer::pushPacket(Z3DPacket* packet, std::uint32_t bucket) {
  if (bucket >= mBucketCount || packet->mEnteredFrame == mFrame) return false;
  LinkAtHead(mBuckets[bucket], packet, mFrame);
  return true;
}

bool Z3DPacketBuffer::insert(Z3DMaterialPacket* packet) {
  Z3DShapePacket* shape = packet->mFirstShape;
  // Must come before the links are reset: clearing mNext of a packet already in a chain would cut
  // off everything behind it.
  if (packet->mEnteredFrame == mFrame || (shape != nullptr && shape->mEnteredFrame == mFrame)) return false;
  packet->mNext = nullptr;
  packet->mFirstChild = nullptr;
  if (shape != nullptr) {
    shape->mNext = nullptr;
    shape->mFirstChild = nullptr;
  }
  if (mBucketCount == 0) return false;

  std::uint32_t mode = mSortMode;
  // Key 0 means no secondary key; the fallback holds for this packet only.
  if (mode == kSortSecondary && packet->mSecondaryKey == 0) mode = kSortTexture;
  switch (mode) {
    case kSortTexture:
    case kSortSecondary: {
      if (mode == kSortTexture && packet->mSortKey < 0) {
        LinkAtHead(mBuckets[0], packet, mFrame);
        return true;
      }
      const std::uint64_t key = mode == kSortTexture ? TextureKey(*packet) : packet->mSecondaryKey;
      // The mask works as a remainder only for a power of two: with 8 buckets, key 0x123 goes to
      // bucket 3.
      Z3DPacket*& head = mBuckets[key & (mBucketCount - 1)];
      for (Z3DPacket* q = head; q != nullptr; q = q->mNext) {
        bool same;
        if (mode == kSortTexture) {
          same = q->isSame(packet);
        } else {
          // pushPacket can put other packet kinds into the same chain; the cast gives null for
          // them.
          const auto* m = dynamic_cast<const Z3DMaterialPacket*>(q);
          same = m != nullptr && m->mSecondaryKey == packet->mSecondaryKey;
        }
        if (same) {
          // Merging hands the shape to the packet already in the chain and stamps the shape alone.
          // The arriving packet stays unlinked, hence false.
          if (shape != nullptr) {
            static_cast<Z3DMaterialPacket*>(q)->addShapePacket(shape);
            shape->mEnteredFrame = mFrame;
          }
          return false;
        }
      }
      LinkAtHead(head, packet, mFrame);
      return true;
    }
    case kSortZ: {
      Vec p = {0, 0, 0};
      if (mReference != nullptr) p = {(*mReference)[0][3], (*mReference)[1][3], (*mReference)[2][3]};
      const float d = -Z3DMatrixDepth(gZ3DSys.mViewMatrix, p);
      std::uint32_t c;
      // Caught first, because converting a NaN or infinite quotient to an integer is undefined.
      if (!std::isfinite(d)) {
        c = mBucketCount - 1;  // no depth: drawn first, with the far ones
      } else if (d <= mNear + mZStep) {
        c = 0;
      } else if (d >= mFar - mZStep) {
        c = mBucketCount - 1;
      } else {
        // With 8 buckets and d = 3000 the quotient is about 2.4, so c = 2 and the packet lands in
        // bucket 5.
        const float q = d / mZStep;
        c = q >= static_cast<float>(mBucketCount - 1) ? mBucketCount - 1 : static_cast<std::uint32_t>(q);
      }
      // Reversed, so draw mode 0 goes from far to near.
      LinkAtHead(mBuckets[mBucketCount - 1 - c], packet, mFrame);
      return true;
    }
    case kSortList:
      // clear and setup reset the list packet, so it has to be set again in each frame before this
      // mode is used.
      if (mListPacket == nullptr) return false;
      LinkAtHead(mListPacket->mFirstChild, packet, mFrame);
      return true;
    case kSortShapeList:
      if (mListPacket == nullptr || shape == nullptr) return false;
      LinkAtHead(mListPacket->mFirstChild, shape, mFrame);
      return true;
    default:
      LinkAtHead(mBuckets[0], packet, mFrame);
      return true;
  }
}
