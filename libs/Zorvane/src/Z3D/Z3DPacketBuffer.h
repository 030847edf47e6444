// The packet buffer: the material packets entered during a frame, in N buckets of singly linked
// chains (newest first), drawn later in bucket order. The sort mode chooses how a material packet
// is placed: by texture key or secondary key (merging packets of one material), by view depth,
// into a list packet, or unsorted.
//
// Threads: the game's main thread only.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class Z3DPacket;
class Z3DMaterialPacket;

struct Z3DPacketBuffer {
  enum SortMode : std::uint32_t { kSortTexture, kSortSecondary, kSortZ, kSortList, kSortShapeList, kSortNone };

  // Allocates and clears N buckets; draw mode 0, sort mode 0, near 1, far 10000, z step 9999 / N.
  // False (no buckets) for N = 0 or when the heap cannot give them. Modes 0 and 1 need N to be a
  // power of two.
  bool setup(std::uint32_t buckets);
  void clear();
  // Draw mode 0: buckets 0 to N-1; 1: N-1 to 0. Each chain from its head.
  void drawAll() const;
  bool pushPacket(Z3DPacket* packet, std::uint32_t bucket);
  // The insert function of the sort mode; true when the packet was linked in.
  bool insert(Z3DMaterialPacket* packet);
  void release();

  Z3DPacket** mBuckets = nullptr;
  std::uint32_t mBucketCount = 0;
  std::uint32_t mDrawMode = 0;
  std::uint32_t mSortMode = kSortTexture;
  float mNear = 1.0f;
  float mFar = 10000.0f;
  float mZStep = 9999.0f;
  const Mtx* mReference = nullptr;  // its translation column is the position mode 2 sorts by
  Z3DPacket* mListPacket = nullptr;
  // Numbers each frame (from setup or clear to the next) uniquely across all buffers; a packet
  // already linked in this frame is not linked again, which would make it its own successor.
  std::uint32_t mFrame = 0;
};
