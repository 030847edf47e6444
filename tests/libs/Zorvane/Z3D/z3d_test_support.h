// Test support of the 3D library: a fresh library state per test, a display list to record into,
// decoding recorded bytes with the GX path's own decoder, and the release of materials that tests
// make (in the game they die with their heap).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOErrorText.h"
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

// 32-byte aligned bytes.
struct AlignedDelete {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{32}); }
};
using AlignedBytes = std::unique_ptr<std::uint8_t[], AlignedDelete>;

// A model file image loaded into a resource, released with the loader's dispose at the end; the
// image is 32-byte aligned like a file read from the disc.
class LoadedModel {
 public:
  LoadedModel(const Bytes& file, std::uint32_t flags, const char* name = "test.bmd");
  ~LoadedModel();
  LoadedModel(const LoadedModel&) = delete;
  LoadedModel& operator=(const LoadedModel&) = delete;

  Z3DModelResource* operator->() const { return mModel; }
  Z3DModelResource* get() const { return mModel; }
  std::uint8_t* image() { return mImage.get(); }
  const char* error() const { return mError.text(); }

 private:
  AlignedBytes mImage;
  Z3DModelResource* mModel = nullptr;
  ZCOErrorText mError;
};

// An instance set up over a resource (one view buffer unless told), released at the end.
struct Instance : Z3DModelInstance {
  explicit Instance(Z3DModelResource* model, std::uint32_t views = 1, std::uint32_t setupFlags = 0);
  ~Instance() override;
};

// A copy of a file image in 32-byte aligned storage (one spare byte after it).
AlignedBytes alignedCopy(const Bytes& file);

// Fresh library state: draw state, hooks, texture sizes, no list, no overflow handler; the shared
// sine table exists.
void resetLibraryState();
// The same, and an empty FIFO block and decoded state.
void resetLibrary();

class Z3DTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The same set-up for a fixture of another kind that holds one as a member.
struct Z3DScope : Z3DTest {
  void TestBody() override {}
  void up() { SetUp(); }
  void down() { TearDown(); }
};

inline GXColor rgba(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
          static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

}  // namespace z3dtest
