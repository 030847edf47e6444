// Test support of the 3D library: a fresh library state per test, a display list to record into,
// decoding recorded bytes with the GX path's own decoder, and the release of materials that tests
// make (in the game they die with their heap).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Z3D/Z3DMaterial.h"
#include "nimbus/gx/objects.h"
#include "nimbus/gx/state.h"
#include "port/console/gd/gd.h"

namespace z3dtest {

using Bytes = std::vector<std::uint8_t>;

// A display list over a 32-byte aligned buffer, current while the recorder lives.
class ListRecorder {
 public:
  explicit ListRecorder(std::uint32_t size = 4096);
  ~ListRecorder();
  Bytes written() const;
  GDListObject& list() { return mList; }

 private:
  std::unique_ptr<std::uint8_t[]> mStorage;
  GDListObject mList{};
  GDListObject* mPrevious;
};

// Bytes of one writer call recorded into a fresh list.
template <typename Fn>
Bytes record(Fn&& fn) {
  ListRecorder r;
  fn();
  return r.written();
}

// The decoder's state after the bytes, from a fresh state; a decoding error fails the test.
const nimbus::gx::DecodedGXState& decode(const Bytes& bytes);

// Frees a material made by a test or a factory: its blocks, their texture matrices, fog and lights,
// and its display-list buffer.
struct MaterialDeleter {
  void operator()(Z3DMaterial* m) const;
};
using MaterialPtr = std::unique_ptr<Z3DMaterial, MaterialDeleter>;
// Frees the blocks and buffers of a material object the test owns otherwise.
void releaseParts(Z3DMaterial& m);

// Fresh library state: draw state, hooks, texture sizes, no list, no overflow handler, an empty
// FIFO block and decoded state; the shared sine table exists.
void resetLibrary();

class Z3DTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

inline GXColor rgba(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
          static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

}  // namespace z3dtest
